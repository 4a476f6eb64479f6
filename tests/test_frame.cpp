// The main window frame: tool bar, menus, status bar, the resize rule and the web address item.
#include "support/ShopTest.h"

#include "app/core/Edition.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "store/DataModule.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {
// Catches the addresses the program asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

QMenu* menu(const MainForm& form, const char* name) { return form.findChild<QMenu*>(QLatin1String(name)); }
QAction* item(const MainForm& form, const char* name) { return form.findChild<QAction*>(QLatin1String(name)); }

QString menuText(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        QString item = a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (!a->shortcut().isEmpty())
            item += QLatin1Char('[') + a->shortcut().toString() + QLatin1Char(']');
        items << item;
    }
    return items.join(QLatin1Char(' '));
}
} // namespace

class FrameTest : public ShopTest {
    Q_OBJECT

private slots:
    void toolBarAndMenus() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QCOMPARE(form.windowTitle(), currentEditionTexts().caption);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Velorin进销存"));
        QToolBar* bar = form.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
        QVERIFY(bar);
        QCOMPARE(bar->iconSize(), QSize(32, 32));
        QStringList buttons;
        for (QAction* a : bar->actions()) {
            auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            QVERIFY(b);
            buttons << b->objectName() + QLatin1Char('=') + b->text();
        }
        QCOMPARE(buttons.join(' '), QStringLiteral("ToolButton7=新建入库 ToolButton19=销售明细 ToolButton22=汇总统计 "
                                                   "ToolButton17=数据备份 ToolButton18=设 置 ToolButton1=技术支持"));
        QCOMPARE(form.buttons().newStock->menu(), menu(form, "PopupMenu5"));
        QCOMPARE(form.buttons().settings->menu(), menu(form, "PopupMenu1"));
        QCOMPARE(form.buttons().support->menu(), menu(form, "PopupMenu4"));

        QCOMPARE(menuText(menu(form, "PopupMenu1")),
                 QStringLiteral("N15=修改密码 N13=用户管理 N1=- N19=黑色经典(皮肤) N26=蓝色幻想(皮肤) "
                                "N32=梦幻天空(皮肤) N42=黑色遐想(皮肤) N52=梦想成真(皮肤)"));
        QCOMPARE(menuText(menu(form, "PopupMenu3")),
                 QStringLiteral("N20=新建入库 N11=汇总统计[Ctrl+H] N27=销售明细[Ctrl+X] N12=- N2=修 改(退货) N3=删 除 "
                                "N8=全部记录 EXCEL1=导出Excel[Ctrl+E] N16=打 印[Ctrl+D] N4=- N5=隐藏进货单价 "
                                "N31=隐藏销售单价 N6=隐藏金额 N9=隐藏日期 N10=隐藏供货商 N7=隐藏备注信息"));
        QCOMPARE(menuText(menu(form, "PopupMenu4")),
                 QStringLiteral("N34=使用帮助 N28=软件升级 N21=官方网站 N29=客服QQ：%1 N30=关于...")
                     .arg(fixture->install().supportContactNumber()));
        QCOMPARE(menuText(menu(form, "PopupMenu5")), QStringLiteral("N35=新建入库 Excel2=Excel导入"));
        QCOMPARE(form.grid()->contextMenu(), menu(form, "PopupMenu3"));
        // Items of commands that are not there yet are shown disabled, never silently dead.
        QVERIFY(!item(form, "N28")->isEnabled());
        QVERIFY(item(form, "N21")->isEnabled());
        QVERIFY(item(form, "N29")->isEnabled());
    }

    void statusBarAndResize() {
        auto shop = fixture->startWithoutLogin();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int widths[4] = {250, 100, 200, 300};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(form.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->width(), widths[i]);
        QCOMPARE(form.operatorPanel()->text(), QStringLiteral("操作员："));
        TestShop::logIn(*shop, QStringLiteral("超级管理员"), fixture->install().defaultPassword());
        QCOMPARE(form.operatorPanel()->text(), QStringLiteral("超级管理员")); // the name alone
        QCOMPARE(form.todayPanel()->text(), QStringLiteral("今天：2026-03-15"));
        QCOMPARE(form.webPanel()->text(), fixture->install().webAddress());
        QCOMPARE(form.webPanel()->alignment() & Qt::AlignRight, Qt::AlignRight);
        // The date stays what it was at first show.
        fixture->clock().set(QDateTime(QDate(2026, 3, 16), QTime(0, 1)));
        form.hide();
        form.show();
        QCOMPARE(form.todayPanel()->text(), QStringLiteral("今天：2026-03-15"));

        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        form.resize(900, 600);
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        // The rule never keeps the window from being made smaller.
        QVERIFY(form.minimumSizeHint().height() < 206);
        form.resize(900, 260);
        QCOMPARE(form.height(), 260);
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        form.resize(900, 120);
        QCOMPARE(form.height(), 120);
        QCOMPARE(form.grid()->height(), 0);
        // First show loaded the sales list and opened the append tables.
        QVERIFY(shop->data().salesList().isOpen());
        QVERIFY(shop->data().stockAppend().isOpen());
        QVERIFY(shop->data().saleAppend().isOpen());
    }

    void webAddressItemOpensTheConfiguredAddress() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        item(shop->mainForm(), "N21")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(fixture->install().webAddress())});
        item(shop->mainForm(), "N29")->trigger(); // the contact item does nothing
    }
};

QTEST_MAIN(FrameTest)
#include "test_frame.moc"
