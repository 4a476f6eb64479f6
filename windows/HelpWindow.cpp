/*
 * Builds a separate help window around fixed text: the constructor joins the strings from lines()
 * with newlines and shows them in a read-only box on a single tab. Callers reach that box through
 * text().
 */
#include "windows/HelpWindow.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

// An empty entry becomes a blank line once joined; the one at the end makes the text finish with a
// newline.
QStringList HelpWindow::lines() {
    return {
        QStringLiteral("1、入库："),
        QStringLiteral("选择右下角的新建入库按钮，或在表格上右键新建入库；"),
        QStringLiteral("入库窗口对已经入库的内容有记忆功能，可以下拉选择；"),
        QStringLiteral("直接点击已经输入好的记录，自动填充入库窗口中，稍加修改就可以入库。"),
        QStringLiteral("2、销售："),
        QStringLiteral("双击进货表格中待销售的记录行，直接弹出销售窗口；"),
        QStringLiteral("销售价格可以根据实际情况进行修改；"),
        QStringLiteral("客户编号以当前日期加上序号产生，为了打印销售单使用。"),
        QStringLiteral("比如：一个客户购买几件商品，销售的这几件商品就可以用同一个客户编号。"),
        QStringLiteral("可以在销售明细中查询每一笔销售记录。"),
        QStringLiteral("3、库存："),
        QStringLiteral("软件主窗体为入库明细，也可以查看商品销售和库存，通过汇总统计可以总体查询。"),
        QStringLiteral("小于库存报警数字的记录显示为红色，此数字可以自行设置，点表格后生效。"),
        QString(),
        QStringLiteral("小技巧："),
        QStringLiteral("1、入库窗口可以利用回车键在输入框中切换"),
        QStringLiteral("2、在表格中点每列字段名称可以进行排序"),
        QStringLiteral("3、查询中商品名称和规格型号支持拼音字母查询"),
        QStringLiteral("4、右键点击表格可以对表格进行各种隐藏设置，具有记忆功能"),
        QStringLiteral("5、超级管理员有最高权限，其他新增用户没有入库，查看入库单价和金额功能。"),
        QStringLiteral("6、支持各种查询结果导出Excel和打印功能"),
        QString(),
    };
}

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("chhform"));
    setWindowTitle(QStringLiteral("使用帮助"));
    auto* tabs = new QTabWidget(this);
    // Created without a parent; addTab() below puts it in the widget tree, which then deletes it,
    // so m_text must not be deleted by hand.
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setReadOnly(true);
    // Must follow setReadOnly(), which resets these flags; the keyboard flag allows selecting with
    // the keys.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setPlainText(lines().join(QLatin1Char('\n')));
    tabs->addTab(m_text, QStringLiteral("快速使用"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    resize(560, 460);
    // Needs the size set by resize() first. On a 1920x1040 available area at 0,0 the centres are
    // (959,519) and (279,229), so the window goes to (680,290).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}
