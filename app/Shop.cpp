#include "app/Shop.h"

#include "app/Clock.h"
#include "app/Dialogs.h"
#include "app/Edition.h"
#include "app/Guarded.h"
#include "app/Hints.h"
#include "app/ListGrid.h"
#include "app/MainForm.h"
#include "app/Settings.h"
#include "stock/StockListColumns.h"
#include "store/DataModule.h"
#include "store/Errors.h"

#include <QApplication>

Shop::Shop(InstallSettings install, std::unique_ptr<Settings> settings, QString dataFile)
    : m_install(std::move(install)), m_settings(std::move(settings)), m_dataFile(std::move(dataFile)) {}

Shop::~Shop() {
    // Windows go before the data module whose datasets they show.
    m_mainForm.reset();
    m_data.reset();
}

bool Shop::start() {
    QApplication::setApplicationName(applicationTitle());
    const EditionTexts edition = currentEditionTexts();

    m_mainForm = std::make_unique<MainForm>(edition.caption, m_install);
    try {
        m_data = std::make_unique<DataModule>(m_dataFile, m_install.databasePassword());
    } catch (const DbError& e) {
        dialogs().error(nullptr, QStringLiteral("无法打开数据库文件 %1：\n%2").arg(m_dataFile, e.text()));
        m_mainForm.reset();
        return false;
    }

    ListGrid* grid = m_mainForm->grid();
    grid->setColumns(stockListColumns(edition.goodsTitle));
    grid->setDataset(&m_data->stockList());
    grid->setHint(QStringLiteral("点列标题进行排序，双击记录进行销售"));
    grid->sortOnTitleClick();

    connect(m_mainForm.get(), &MainForm::firstShown, this, [this] { firstShow(); });
    m_mainForm->show();
    return true;
}

void Shop::firstShow() {
    MainForm* form = m_mainForm.get();
    // The sales list is loaded once at the start, like its own all-records command does.
    runGuarded(form, [this] {
        Dataset& sales = m_data->salesList();
        sales.setSql(QStringLiteral("select * from data1 order by day1"));
        sales.open();
    });
    runGuarded(form, [this] { m_data->openAppendTables(); });
    installHints(form->statusPanel(0));
    // Dates are written "yyyy-mm-dd" everywhere (store/Texts), so no global format needs setting here.
    form->showToday(currentClock().today());
}
