#include "store/DataModule.h"

#include "store/Schema.h"

DataModule::DataModule(const QString& path, const QString& key, QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmfm"));
    m_db.open(path, key);

    m_stockList = new Dataset(m_db, QStringLiteral("ADOQuery15"), this);
    m_stockList->setSql(QStringLiteral("select * from data"));
    m_stockList->setWriteTarget(QStringLiteral("data"), Schema::stockKey(), true);

    m_stockAppend = new Dataset(m_db, QStringLiteral("ADOTable5"), this);
    m_stockAppend->setSql(QStringLiteral("select * from data where 0"));
    m_stockAppend->setWriteTarget(QStringLiteral("data"), Schema::stockKey(), true);

    m_salesList = new Dataset(m_db, QStringLiteral("ADOQuery13"), this);
    m_salesList->setSql(QStringLiteral("select * from data1"));
    m_salesList->setWriteTarget(QStringLiteral("data1"), QStringLiteral("ID"), false);
    m_salesList->setRequiredFields(Schema::saleColumns());

    m_saleAppend = new Dataset(m_db, QStringLiteral("ADOTable2"), this);
    m_saleAppend->setSql(QStringLiteral("select * from data1 where 0"));
    m_saleAppend->setWriteTarget(QStringLiteral("data1"), QStringLiteral("ID"), false);
    m_saleAppend->setRequiredFields(Schema::saleColumns());

    m_summary = new Dataset(m_db, QStringLiteral("ADOQuery12"), this);
    m_command = new Dataset(m_db, QStringLiteral("ADOQuery1"), this);
    m_command->setSql(QStringLiteral("select * from data1"));
}

DataModule::~DataModule() = default;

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
