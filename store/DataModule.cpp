#include "store/DataModule.h"

#include "store/Schema.h"
#include "store/Texts.h"

DataModule::DataModule(const QString& path, const QString& key, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmfm"));
    m_db.open(path, key, Schema::tables());
    using namespace Schema;

    m_stockList = new Dataset(m_db, QStringLiteral("ADOQuery15"), this);
    m_stockList->setSql(QStringLiteral("select * from data"));
    m_stockList->setWriteTarget(Stock::table, Stock::key, true);

    m_stockAppend = new Dataset(m_db, QStringLiteral("ADOTable5"), this);
    m_stockAppend->setSql(QStringLiteral("select * from data where 0"));
    m_stockAppend->setWriteTarget(Stock::table, Stock::key, true);

    m_salesList = new Dataset(m_db, QStringLiteral("ADOQuery13"), this);
    m_salesList->setSql(QStringLiteral("select * from data1"));
    m_salesList->setWriteTarget(Sale::table, Sale::id, false);
    m_salesList->setRequiredFields(saleColumns());

    m_saleAppend = new Dataset(m_db, QStringLiteral("ADOTable2"), this);
    m_saleAppend->setSql(QStringLiteral("select * from data1 where 0"));
    m_saleAppend->setWriteTarget(Sale::table, Sale::id, false);
    m_saleAppend->setRequiredFields(saleColumns());

    m_summary = new Dataset(m_db, QStringLiteral("ADOQuery12"), this);
    m_command = new Dataset(m_db, QStringLiteral("ADOQuery1"), this);
    m_command->setSql(QStringLiteral("select * from data1"));
}

DataModule::~DataModule() = default;

QString DataModule::stockStatement(ZeroStock mode) {
    return mode == ZeroStock::Hidden ? QStringLiteral("select * from data where [7]<>0 order by day1")
                                     : QStringLiteral("select * from data order by day1");
}

QString DataModule::salesStatement() { return QStringLiteral("select * from data1 order by day1"); }

QString DataModule::summaryStatement() {
    return QStringLiteral(
        "sELECT a,b,c,d, sum([2]) AS 进货数量,sum([3]) AS 进货金额,sum([5]) AS 销售数量,"
        "sum([6]) AS 销售金额, sum([7]) AS 库存数量,sum([8]) AS 库存金额 FROM data GROUP BY a,b,c,d ");
}

void DataModule::loadStock(ZeroStock mode) {
    m_stockBase.valid = false;
    const Database::ChangeStamp stamp = m_db.changeStamp();
    m_stockList->setSql(stockStatement(mode));
    m_stockList->open();
    m_stockBase = {true, mode, stamp, m_stockList->loadCount(), {}};
}

bool DataModule::stockBaseIsCurrent(ZeroStock mode) {
    return m_stockBase.valid && m_stockBase.mode == mode && m_stockBase.load == m_stockList->loadCount() &&
           m_stockBase.stamp == m_db.changeStamp();
}

void DataModule::searchStock(ZeroStock mode, const StockSearch& search) {
    if (!stockBaseIsCurrent(mode))
        loadStock(mode);
    if (!m_stockList->isRegular()) {
        // Some stored value differs from what the engine compares (an odd imported cell): let the
        // engine run the search itself.
        m_stockBase.valid = false;
        m_stockList->setSql(search.statement(mode), search.values(mode));
        m_stockList->open();
        return;
    }
    if (m_stockBase.byKey.empty() && m_stockList->storedRowCount() > 0)
        m_stockBase.byKey = m_stockList->storedRowsByKey();
    m_stockList->showStoredRows(search.filter(*m_stockList, mode, m_stockBase.byKey));
}

void DataModule::loadSales() {
    m_salesList->setSql(salesStatement());
    m_salesList->open();
}

void DataModule::searchSales(const SaleSearch& search) {
    m_salesList->setSql(search.statement(), search.values());
    m_salesList->open();
}

void DataModule::loadSalesOfCustomerNumber(const QString& text) {
    m_salesList->setSql(QStringLiteral("select * from data1 where z like ?"),
                        {QStringLiteral("%") + Texts::trimControl(text) + QStringLiteral("%")});
    m_salesList->open();
}

void DataModule::loadSummary() {
    m_summary->setSql(summaryStatement());
    m_summary->open();
}

void DataModule::openAppendTables() {
    m_stockAppend->open();
    m_saleAppend->open();
}

void DataModule::closeConnection() {
    for (Dataset* d : {m_stockList, m_stockAppend, m_salesList, m_saleAppend, m_summary, m_command})
        d->releaseMemory();
    m_db.close();
}

void DataModule::reopenConnection() { m_db.reopen(); }
