// The stock list's columns as the main window shows them.
#include "support/ShopTest.h"

#include "app/core/Edition.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "store/DataModule.h"

#include <QtTest>

class StockTest : public ShopTest {
    Q_OBJECT

private slots:
    void stockListColumns() {
        fixture->addStock(QStringLiteral("衬衫"), 10, 4, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->data().loadStock(ZeroStock::Shown);
        ListGrid* grid = shop->mainForm().grid();
        QStringList titles, cells;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            titles << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            cells << grid->model()->index(0, c).data().toString();
        }
        const QString goods = currentEditionTexts().goodsTitle;
        QCOMPARE(titles,
                 (QStringList{goods + "|名 称", goods + "|规格型号", goods + "|编 码", goods + "|类 别", "进 货|数 量",
                              "进 货|单 价", "进 货|金 额", "销 售|数 量", "销 售|单 价", "销 售|金 额", "存 货|数 量",
                              "存 货|金 额", "备 注|入库日期", "备 注|供货商", "备 注|备 注"}));
        // Each column shows its own field of the record.
        QCOMPARE(cells,
                 (QStringList{"衬衫", "", "", "", "10", "", "100", "6", "", "72", "4", "40", "2024-01-01", "", ""}));
        QCOMPARE(grid->footerText(0), QStringLiteral("总计"));
        QCOMPARE(grid->footerText(10), QStringLiteral("4"));
    }
};

QTEST_MAIN(StockTest)
#include "test_stock.moc"
