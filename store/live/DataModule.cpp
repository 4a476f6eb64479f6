#include "store/live/DataModule.h"

#include "store/Tickets.h"

#include "store/copies/ShopFiles.h"
#include "store/copies/ShopLocation.h"
#include "store/live/ApartLoad.h"
#include "store/live/ChangeWatch.h"
#include "store/live/CodeLookup.h"
#include "store/live/SummaryGroups.h"
#include "store/live/ValueLists.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// More changed records than this (beyond a share of the loaded ones) are read faster by a full load.
bool worthApplying(size_t changed, size_t loaded) { return changed <= 1000 + loaded / 20; }

} // namespace

DataModule::DataModule(const QString& path, const QString& key, QObject* parent) : QObject(parent) {
    m_db.open(path, key, Schema::tables());
    setUp();
}

DataModule::DataModule(const ServerAddress& server, QObject* parent) : QObject(parent) {
    m_db.open(server, Schema::tables());
    setUp();
}

DataModule::DataModule(const ShopLocation& shop, QObject* parent) : QObject(parent) {
    if (shop.server)
        m_db.open(*shop.server, Schema::tables());
    else
        m_db.open(shop.file, shop.key, Schema::tables());
    setUp();
}

void DataModule::setUp() {
    setObjectName(QStringLiteral("dmfm"));
    Schema::checkColumns(m_db);
    // A file shop's backups go into the folder beside it.
    m_upgradeBackup = Schema::checkVersion(m_db, ShopFiles::backupFolder(QFileInfo(m_db.path()).absolutePath()));
    Schema::ensureIndexes(m_db);
    using namespace Schema;

    m_stockList = new Dataset(m_db, QStringLiteral("ADOQuery15"), this);
    m_stockList->setSql(listSelect(Stock::table));
    m_stockList->setWriteTarget(Stock::table, Stock::key, true);
    m_stock = std::make_unique<KeptTable>(*m_stockList, Stock::table, Stock::key, Stock::day);
    m_stockList->setStreamed(true);

    m_stockAppend = new Dataset(m_db, QStringLiteral("ADOTable5"), this);
    m_stockAppend->setSql(QStringLiteral("select * from data where 1=0"));
    m_stockAppend->setWriteTarget(Stock::table, Stock::key, true);

    m_salesList = new Dataset(m_db, QStringLiteral("ADOQuery13"), this);
    m_salesList->setSql(listSelect(Sale::table));
    m_salesList->setWriteTarget(Sale::table, Sale::id, false);
    m_sales = std::make_unique<KeptTable>(*m_salesList, Sale::table, Sale::id, Sale::day);
    m_book = std::make_unique<CustomerBook>(*m_sales);
    m_salesList->setStreamed(true);

    m_saleAppend = new Dataset(m_db, QStringLiteral("ADOTable2"), this);
    m_saleAppend->setSql(QStringLiteral("select * from data1 where 1=0"));
    m_saleAppend->setWriteTarget(Sale::table, Sale::id, false);
    m_saleAppend->setRequiredFields(saleColumns());

    m_summary = new Dataset(m_db, QStringLiteral("ADOQuery12"), this);
    m_summary->setStreamed(true);
    m_groups = std::make_unique<SummaryGroups>(*m_summary, *m_stockList);
    m_command = new Dataset(m_db, QStringLiteral("ADOQuery1"), this);
    m_command->setSql(QStringLiteral("select * from data1"));
    m_kept = {
        {.table = m_stock.get(),
         .loaded = &m_preload.stockDone,
         .follow =
             [this](const KeptTable::Step& step) {
                 if (m_groups->isKept())
                     m_groups->follow(step.before, step.after);
             },
         .forget = [this] { m_groups->forget(); },
         .reshow =
             [this] {
                 showStock();
                 if (m_groups->isKept())
                     m_groups->reshow();
             },
         .later = [] { return false; },
         .prepare = [this](const std::vector<KeptTable::Step>& steps) { prefetchGroups(steps); }},
        {.table = m_sales.get(),
         .loaded = &m_preload.salesDone,
         .follow = [this](const KeptTable::Step& step) { m_book->follow(step); },
         .forget = [this] { m_book->forget(); },
         .reshow = [this] { showSales(); },
         .later = [this] { return bool(m_apart); }},
    };
    m_lists = std::make_unique<ValueLists>(m_db, *m_command, [this](const QString& table) -> KeptTable* {
        for (const Kept& k : m_kept)
            if (k.table->table() == table)
                return k.table;
        return nullptr;
    });
    startFeed();
}

DataModule::~DataModule() {
    stopAside();
    m_db.setAfterTransaction({});
    m_db.setBeforeTransaction({});
}

void DataModule::stopAside() {
    dropSalesApart();
    m_pruner.wait();
    if (m_watch)
        m_watch->stop();
}

// ---- loading in steps

namespace {
constexpr int kRowsPerStep = 5000;
// The value lists the windows fill, loaded last.
const std::pair<const QString*, const QString*> kPreloadedLists[] = {
    {&Schema::Stock::table, &Schema::Stock::category}, {&Schema::Stock::table, &Schema::Stock::name},
    {&Schema::Stock::table, &Schema::Stock::model},    {&Schema::Stock::table, &Schema::Stock::code},
    {&Schema::Stock::table, &Schema::Stock::supplier}, {&Schema::Sale::table, &Schema::Sale::category},
    {&Schema::Sale::table, &Schema::Sale::customer}};
} // namespace

void DataModule::preloadLists() {
    m_preload = {};
    m_preload.running = true;
    // The sale records are read alongside the stock records, on a thread of their own.
    if (m_seen.feed && m_db.isOpen())
        loadSalesApart();
    schedulePreload();
}

void DataModule::loadSalesApart() {
    if (m_apart)
        return;
    m_sales->forget();
    using namespace Schema;
    m_apart = std::make_unique<ApartLoad>(
        m_db.opener(), ApartLoad::Table{Sale::table, Sale::id, Sale::day, m_salesList->objectName(), false, true}, this,
        m_apartHook, [this] { salesArrived(); });
}

void DataModule::salesArrived() {
    QElapsedTimer took;
    took.start();
    takeSalesOver();
    noteStep("sales records taken over", took);
}

void DataModule::takeSalesOver() {
    if (!m_apart)
        return; // taken over already
    if (m_db.inTransaction()) {
        // A write of this program is under way (a question asked in its middle): taken over after it.
        QTimer::singleShot(10, this, [this] { salesArrived(); });
        return;
    }
    const std::unique_ptr<ApartLoad> load = std::move(m_apart);
    load->wait();
    m_preload.salesDone = true;
    if (!load->rows() || !m_db.isOpen()) {
        // Read again when shown, which tells the user what went wrong.
        forgetSales();
    } else {
        m_sales->adopt(*load->rows());
        if (load->customers())
            m_book->adopt(*load->customers());
        m_salesView = {};
        bringSalesUpToDateFrom(load->mark());
    }
    // The windows that waited for them (see salesArriving()) show them now.
    tell({false, {Schema::Sale::table}});
    schedulePreload();
}

void DataModule::bringSalesUpToDateFrom(const FeedMark& mark) {
    // Entries after the load's moment are applied now; those this connection's mark has not reached yet
    // are applied again with the next look, which reads the same records again.
    try {
        m_db.begin(Database::Begin::Reading);
        try {
            // Nothing written since: nothing to read (a feed read from where it stands tells nothing).
            const FeedRead read = m_db.feedMark() == mark ? FeedRead{true, {}, mark} : m_db.readFeed(mark);
            if (!read.known)
                forgetSales();
            else
                applyKeys(*m_sales, FeedKeys(read.entries, Schema::Sale::table));
            m_db.commit();
        } catch (...) {
            m_db.rollback();
            throw;
        }
    } catch (...) {
        forgetSales();
    }
}

void DataModule::dropSalesApart() { m_apart.reset(); }

void DataModule::schedulePreload() {
    if (!m_preload.running || m_preload.scheduled)
        return;
    m_preload.scheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { preloadStep(); }, Qt::QueuedConnection);
}

void DataModule::preloadStep() {
    QElapsedTimer took;
    took.start();
    const char* what = preloadStepOnce();
    noteStep(what, took);
}

void DataModule::noteStep(const char* what, const QElapsedTimer& took) {
    if (!what)
        return;
    const double ms = took.nsecsElapsed() / 1e6;
    ++m_steps.count;
    if (ms > m_steps.longestMs) {
        m_steps.longestMs = ms;
        m_steps.longest = QLatin1String(what);
    }
}

const char* DataModule::preloadStepOnce() {
    m_preload.scheduled = false;
    if (!m_preload.running || !m_db.isOpen())
        return nullptr;
    const char* what = "stock records";
    try {
        if (!m_preload.stockDone) {
            if (!m_stock->isLoading())
                m_stock->beginLoad();
            if (!m_stock->loadStep(kRowsPerStep)) {
                schedulePreload();
                return "stock records";
            }
            m_preload.stockDone = true;
            m_stockView = {};
            // Loaded, not shown: the list shows once someone has logged in and it is asked for.
            m_stockList->showStoredRows({});
        } else if (!m_preload.salesDone) {
            if (m_apart)
                return nullptr; // salesArrived() goes on
            if (m_seen.feed && !m_sales->isLoading()) {
                loadSalesApart();
                return "sales records read apart";
            }
            if (!m_sales->isLoading())
                m_sales->beginLoad();
            if (!m_sales->loadStep(kRowsPerStep)) {
                schedulePreload();
                return "sales records";
            }
            m_preload.salesDone = true;
            m_salesView = {};
            what = "sales records";
        } else if (!m_preload.summaryDone) {
            if (!m_summary->isLoading())
                beginSummaryLoad();
            if (!m_summary->openStep(kRowsPerStep)) {
                schedulePreload();
                return "summary";
            }
            finishSummaryLoad();
            m_preload.summaryDone = true;
            what = "summary";
        } else if (m_preload.valueListsDone < int(std::size(kPreloadedLists))) {
            // Counted and sorted on threads of their own; taken over as each is done, so that no step of this
            // thread waits for one.
            if (!m_preload.valueListsStarted) {
                m_preload.valueListsStarted = true;
                for (const auto& [table, column] : kPreloadedLists)
                    m_lists->prepare(*table, *column);
                what = "value lists started";
            } else {
                what = "value lists taken over";
            }
            // A moment's wait for one, then the events go on: the thread waits in the engine, not in a loop.
            if (m_lists->collect(std::chrono::milliseconds(3)) > 0) {
                schedulePreload();
                return what;
            }
            m_preload.valueListsDone = int(std::size(kPreloadedLists));
        }
    } catch (...) {
        // The lists load when they are shown, which tells the user what went wrong.
        m_preload.running = false;
        forgetAll();
        return "a load that failed";
    }
    if (m_preload.valueListsDone < int(std::size(kPreloadedLists))) {
        schedulePreload();
        return what;
    }
    m_preload.running = false;
    emit listsLoaded();
    return what;
}

bool DataModule::salesLoaded() const { return m_sales->isCurrent() && !m_sales->isLoading(); }

bool DataModule::salesArriving() const { return m_apart != nullptr; }

void DataModule::setValueListHook(std::function<void()> hook) { m_lists->setApartHook(std::move(hook)); }

void DataModule::completeStockLoad() {
    if (!m_stock->isLoading())
        return;
    m_stock->loadStep(std::numeric_limits<int>::max());
    m_preload.stockDone = true;
    m_stockView = {};
    m_stockList->showStoredRows({});
}

void DataModule::completeSalesLoad() {
    if (m_apart) {
        m_apart->wait();
        salesArrived();
        return;
    }
    if (!m_sales->isLoading())
        return;
    m_sales->loadStep(std::numeric_limits<int>::max());
    m_preload.salesDone = true;
    m_salesView = {};
}

void DataModule::pauseLoads() {
    // The stock records are wanted next anyway; the sales records start again after the write.
    completeStockLoad();
    if (m_sales->isLoading()) {
        m_salesList->close();
        m_preload.salesDone = false;
        schedulePreload();
    }
    if (m_summary->isLoading()) {
        m_summary->close();
        m_preload.summaryDone = false;
        schedulePreload();
    }
}

// ---- statements

Sql DataModule::stockStatement(ZeroStock mode) {
    // Ties of a day go by key, so that a list brought up to date record by record ends in the order
    // of a load.
    return StockSearch::allRecords(mode).statement() + Sql::orderBy({{"day1"}, {"rowkey"}});
}

Sql DataModule::salesStatement() {
    return Sql(Schema::listSelect(Schema::Sale::table)) + Sql::orderBy({{"day1"}, {"ID"}});
}

Sql DataModule::summaryStatement() { return SummaryGroups::statement(); }
Sql DataModule::summaryGroupStatement(const QVariantList& item) { return SummaryGroups::groupStatement(item); }

// ---- the change feed

void DataModule::startFeed() {
    m_db.setAfterTransaction({});
    m_db.setBeforeTransaction({});
    m_seen = {};
    m_seen.feed = Schema::ensureFeed(m_db);
    if (m_seen.feed) {
        m_pruner.pruneIfLong(m_db);
        // The mark and the stamp of one moment.
        m_db.begin(Database::Begin::Reading);
        try {
            m_seen.mark = m_db.feedMark();
            m_seen.stamp = m_db.changeStamp();
            m_db.commit();
        } catch (...) {
            try {
                m_db.rollback();
            } catch (...) {
            }
            throw;
        }
    } else {
        m_seen.stamp = m_db.changeStamp();
    }
    if (m_seen.feed) {
        if (!m_watch) {
            m_watch = new ChangeWatch(
                m_db, [this] { followChanges(); }, [this] { return loadsInSteps(); }, this);
            connect(m_watch, &ChangeWatch::away, this, &DataModule::serverAway);
            connect(m_watch, &ChangeWatch::back, this, &DataModule::serverBack);
        }
        m_watch->start();
    }
    m_db.setBeforeTransaction([this] { pauseLoads(); });
    m_db.followFeed(m_seen.feed ? std::optional<FeedMark>(m_seen.mark) : std::nullopt);
    // The one way a loaded list changes: after every transaction of this program, what the feed recorded
    // since the last look is applied — this program's own writes and those of other tills alike. A rollback
    // leaves nothing of its own to undo, but it may have met another till's write (a record found gone),
    // which then shows at once. Over a broken connection the lists wait for the reconnection.
    m_db.setAfterTransaction([this](bool committed) {
        if (!committed && m_db.connectionLost())
            return;
        try {
            bringUpToDate(true, !committed);
        } catch (...) {
            // The write itself is in the shop; the lists are read again when next shown.
            forgetAll();
        }
    });
}

void DataModule::catchUp() { bringUpToDate(true); }

bool DataModule::loadsInSteps() const { return m_stock->isLoading() || m_sales->isLoading() || m_summary->isLoading(); }

void DataModule::followChanges() {
    try {
        bringUpToDate(true);
    } catch (...) {
        // Busy or unreachable now: the lists are read again when next shown.
        forgetAll();
    }
}

void DataModule::forgetStock() { forget(*m_stock); }

void DataModule::forgetSales() { forget(*m_sales); }

void DataModule::forgetAll() {
    for (Kept& k : m_kept)
        forget(*k.table);
    ++m_counts.forgotten;
}

DataModule::Kept& DataModule::keptOf(KeptTable& table) {
    for (Kept& k : m_kept)
        if (k.table == &table)
            return k;
    Q_UNREACHABLE();
}

void DataModule::follow(QObject* owner, const QStringList& tables, std::function<void(const FeedNews&)> changed) {
    m_followers.push_back({owner, tables, std::move(changed), false, {}});
}

void DataModule::tell(const FeedNews& news) {
    bool any = false;
    for (Follower& f : m_followers) {
        if (!f.owner)
            continue;
        QStringList changed;
        for (const QString& t : news.tables)
            if (f.tables.contains(t))
                changed << t;
        if (!news.everything && changed.isEmpty())
            continue;
        f.due = true;
        f.news.everything = f.news.everything || news.everything;
        for (const QString& t : news.everything ? f.tables : changed)
            if (!f.news.tables.contains(t))
                f.news.tables << t;
        any = true;
    }
    if (any && !m_newsScheduled) {
        m_newsScheduled = true;
        QMetaObject::invokeMethod(
            this, [this] { deliverNews(); }, Qt::QueuedConnection);
    }
}

void DataModule::deliverNews() {
    m_newsScheduled = false;
    std::erase_if(m_followers, [](const Follower& f) { return !f.owner; });
    // A follower may write, and so bring news of its own, or make another follower: told in a later round.
    std::vector<std::pair<QPointer<QObject>, size_t>> due;
    for (size_t i = 0; i < m_followers.size(); ++i)
        if (m_followers[i].due)
            due.emplace_back(m_followers[i].owner, i);
    for (const auto& [owner, i] : due) {
        if (!owner || i >= m_followers.size() || m_followers[i].owner != owner || !m_followers[i].due)
            continue;
        const FeedNews news = std::exchange(m_followers[i].news, {});
        m_followers[i].due = false;
        const std::function<void(const FeedNews&)> changed = m_followers[i].changed;
        changed(news);
    }
}

void DataModule::bringUpToDate(bool reshow, bool afterRollback) {
    if (!m_db.isOpen() || m_db.inTransaction())
        return;
    const bool due = m_reshowDue.stock || m_reshowDue.sales || m_reshowDue.summary;
    // A write of this connection is known without asking the engine whether another one wrote.
    if (!due && m_db.ownChanges() == m_seen.stamp.changes && m_db.changeStamp() == m_seen.stamp)
        return;
    // What is shown now, so that a list that must be forgotten is shown again, loaded afresh.
    const bool stockShown = reshow && ((m_stock->isCurrent() && !m_stock->isLoading()) || m_reshowDue.stock);
    const bool salesShown = reshow && ((m_sales->isCurrent() && !m_sales->isLoading()) || m_reshowDue.sales);
    const bool summaryShown = reshow && ((m_groups->isKept() && !m_summary->isLoading()) || m_reshowDue.summary);
    if (reshow)
        m_reshowDue = {stockShown, salesShown, summaryShown}; // until this catch-up has succeeded
    if (!m_seen.feed) {
        // The shop changed and nothing tells what: every list that follows it reads itself again.
        forgetAll();
        tell({true, {}});
        m_seen.stamp = m_db.changeStamp();
        reloadForgotten(stockShown, salesShown, summaryShown);
        if (reshow)
            m_reshowDue = {};
        return;
    }
    // One read transaction: the feed, the stamp and the records read again all show one moment of the
    // shop, however the other tills write meanwhile.
    m_db.begin(Database::Begin::Reading);
    m_groupsAsked.clear();
    std::vector<bool> changed(m_kept.size(), false);
    FeedNews news;
    try {
        FeedRead read = m_db.readFeed(m_seen.mark);
        const Database::ChangeStamp stamp = m_db.changeStamp();
        // Writes this connection rolled back move its count of changes and leave no entry: with no other
        // connection's write and no new entry, nothing changed.
        if (!read.known && afterRollback && read.next == m_seen.mark && stamp.version == m_seen.stamp.version)
            read.known = true;
        std::vector<FeedKeys> keys(m_kept.size());
        if (read.known)
            for (size_t i = 0; i < m_kept.size(); ++i)
                keys[i] = FeedKeys(read.entries, m_kept[i].table->table());
        // A load in steps reads the shop as it was when it began: one whose table changed begins again.
        for (size_t i = 0; i < m_kept.size(); ++i)
            if (m_kept[i].table->isLoading() && (!read.known || !keys[i].empty())) {
                m_kept[i].table->rows().close();
                *m_kept[i].loaded = false;
                keys[i].clear();
                schedulePreload();
            }
        // The summary is read from the stock records.
        if (m_summary->isLoading() && (!read.known || !FeedKeys(read.entries, Schema::Stock::table).empty())) {
            m_summary->close();
            m_preload.summaryDone = false;
            schedulePreload();
        }
        for (size_t i = 0; i < m_kept.size(); ++i)
            if (m_kept[i].later())
                keys[i].clear();
        if (!read.known) {
            forgetAll();
            news.everything = true;
        } else {
            prefetchRecords(keys);
            for (size_t i = 0; i < m_kept.size(); ++i)
                changed[i] = applyKeys(*m_kept[i].table, keys[i]);
            for (const FeedEntry& e : read.entries)
                if (!e.table.isEmpty() && !news.tables.contains(e.table))
                    news.tables << e.table;
        }
        m_db.commit();
        m_seen.mark = std::move(read.next);
        m_seen.stamp = stamp;
        m_db.followFeed(m_seen.mark);
    } catch (...) {
        try {
            m_db.rollback();
        } catch (...) {
        }
        forgetAll();
        throw;
    }
    // A failure above leaves the lists forgotten but tells nobody: a window would only meet the same failure.
    if (news.everything || !news.tables.isEmpty())
        tell(news);
    if (reshow) {
        for (size_t i = 0; i < m_kept.size(); ++i)
            if (changed[i] && m_kept[i].table->isCurrent())
                m_kept[i].reshow();
        reloadForgotten(stockShown, salesShown, summaryShown);
        m_reshowDue = {};
    }
}

void DataModule::reloadForgotten(bool stockShown, bool salesShown, bool summaryShown) {
    if (stockShown && !m_stock->isCurrent()) {
        m_stock->load();
        if (m_stock->isCurrent())
            showStock();
    }
    if (salesShown && !m_sales->isCurrent()) {
        m_sales->load();
        if (m_sales->isCurrent())
            showSales();
    }
    if (summaryShown && !m_groups->isKept()) {
        if (!m_stock->isCurrent())
            m_stock->load();
        loadSummary();
    }
}

bool DataModule::willApply(const KeptTable& kept, const FeedKeys& changes) const {
    return !changes.keys.empty() && kept.isCurrent() && worthApplying(changes.keys.size(), kept.order().size());
}

void DataModule::prefetchRecords(const std::vector<FeedKeys>& keys) {
    // The records read again, and the summary's groups of the stock records as they were (a sale leaves
    // its record's item as it was), asked of the engine all at once: a server answers them in one round
    // trip instead of one each.
    std::vector<std::pair<Sql, QVariantList>> statements;
    for (size_t i = 0; i < m_kept.size(); ++i) {
        KeptTable& kept = *m_kept[i].table;
        if (!willApply(kept, keys[i]))
            continue;
        const bool summed = &kept == m_stock.get() && m_groups->isKept();
        for (qint64 key : keys[i].keys) {
            if (!keys[i].isGone(key))
                statements.push_back(kept.rows().rowStatement(key));
            if (summed)
                askGroup(kept.storedRowOfKey(key), statements);
        }
    }
    m_db.prefetch(statements);
}

void DataModule::askGroup(int stockRow, std::vector<std::pair<Sql, QVariantList>>& statements) {
    if (stockRow < 0)
        return;
    const QVariantList item = m_groups->itemOf(stockRow);
    // The item as one text (a null apart from an empty text), so that each group is asked once.
    QString key;
    for (const QVariant& v : item)
        key += (v.isNull() ? QStringLiteral("\x01") : v.toString()) + QChar(0x1f);
    if (m_groupsAsked.contains(key))
        return;
    m_groupsAsked.insert(key);
    statements.push_back(SummaryGroups::groupOf(item));
}

void DataModule::prefetchGroups(const std::vector<KeptTable::Step>& steps) {
    if (!m_groups->isKept())
        return;
    std::vector<std::pair<Sql, QVariantList>> statements;
    for (const KeptTable::Step& step : steps)
        for (int row : {step.before, step.after})
            askGroup(row, statements);
    m_db.prefetch(statements);
}

bool DataModule::applyKeys(KeptTable& kept, const FeedKeys& changes) {
    if (changes.keys.empty())
        return false;
    if (!willApply(kept, changes)) {
        forget(kept);
        return false;
    }
    // Every record first, then what follows them (the summary's groups asked of the engine at once).
    std::vector<KeptTable::Step> steps;
    steps.reserve(changes.keys.size());
    for (qint64 key : changes.keys) {
        steps.push_back(kept.apply(key, changes.isGone(key)));
        ++m_counts.applied;
    }
    Kept& k = keptOf(kept);
    k.prepare(steps);
    for (const KeptTable::Step& step : steps) {
        m_lists->follow(kept, step);
        k.follow(step);
    }
    // Each change leaves a stored row behind: a list that has doubled is loaded afresh.
    if (kept.deadRows() > 1000 + int(kept.order().size()))
        forget(kept);
    return true;
}

void DataModule::forget(KeptTable& kept) {
    kept.forget();
    keptOf(kept).forget();
    m_lists->forget(kept);
}

// ---- the summary

void DataModule::beginSummaryLoad() { m_groups->beginLoad(); }

void DataModule::finishSummaryLoad() { m_groups->finishLoad(m_stock->isCurrent()); }

void DataModule::completeSummaryLoad() {
    if (!m_groups->isLoading())
        return;
    m_summary->openStep(std::numeric_limits<int>::max());
    finishSummaryLoad();
    m_preload.summaryDone = true;
}

void DataModule::loadSummary() {
    beginSummaryLoad();
    completeSummaryLoad();
}

void DataModule::showSummary() {
    completeStockLoad();
    completeSummaryLoad();
    bringUpToDate(false);
    if (!m_groups->isKept() || !m_stock->isCurrent()) {
        if (!m_stock->isCurrent())
            m_stock->load(); // the stock list's view is shown again with it below
        loadSummary();
        if (m_stock->isCurrent())
            showStock();
        return;
    }
    m_groups->reshow();
}

int DataModule::summaryRowOf(const QVariantList& item) { return m_groups->storedRowOf(item); }

// ---- the stock list

void DataModule::showStock() { m_stockList->reshowStoredRows(m_stockView.rows(*m_stock)); }

void DataModule::loadStock(ZeroStock mode) {
    completeStockLoad();
    m_groups->forget(); // it follows the stock records it was kept with
    m_stock->load();
    m_stockView = {false, mode, {}};
    m_stockList->showStoredRows(m_stockView.rows(*m_stock));
}

void DataModule::showAllStock(ZeroStock mode) {
    completeStockLoad();
    bringUpToDate(false);
    if (!m_stock->isCurrent()) {
        loadStock(mode);
        return;
    }
    m_stockView = {false, mode, {}};
    m_stockList->showStoredRows(m_stockView.rows(*m_stock));
}

void DataModule::searchStock(ZeroStock mode, const StockSearch& search) {
    completeStockLoad();
    bringUpToDate(false);
    if (!m_stock->isCurrent())
        loadStock(mode);
    if (!m_stock->isCurrent()) {
        // Some stored value differs from what the engine compares (an odd imported cell): let the
        // engine run the search itself.
        forgetStock();
        m_stockList->setSql(search.statement(mode), search.values(mode));
        m_stockList->open();
        return;
    }
    m_stockView = {true, mode, search};
    m_stockList->showStoredRows(m_stockView.rows(*m_stock));
}

// ---- the sales list

void DataModule::showSales() {
    m_salesList->reshowStoredRows(m_salesView.rows(*m_sales),
                                  [this](qint64 key) { return m_sales->storedRowOfKey(key); });
}

void DataModule::loadSales() {
    completeSalesLoad();
    m_sales->load();
    m_salesView = {};
    m_salesList->showStoredRows(m_salesView.rows(*m_sales));
}

void DataModule::showAllSales() {
    completeSalesLoad();
    bringUpToDate(false);
    if (!m_sales->isCurrent()) {
        loadSales();
        return;
    }
    m_salesView = {};
    m_salesList->showStoredRows(m_salesView.rows(*m_sales));
}

void DataModule::searchSales(const SaleSearch& search) {
    completeSalesLoad();
    bringUpToDate(false);
    if (!m_sales->isCurrent())
        loadSales();
    if (!m_sales->isCurrent()) {
        forgetSales();
        m_salesList->setSql(search.statement(), search.values());
        m_salesList->open();
        return;
    }
    m_salesView = {SalesView::Kind::Search, search, {}, {}};
    m_salesList->showStoredRows(m_salesView.rows(*m_sales));
}

void DataModule::loadSalesOfCustomerNumber(const QString& text) {
    completeSalesLoad();
    const Search search = SaleSearch::ofCustomerNumber(text);
    const QVariantList values = search.values(); // refuses an over-long text before anything runs
    bringUpToDate(false);
    if (!m_sales->isCurrent())
        loadSales();
    if (!m_sales->isCurrent()) {
        forgetSales();
        m_salesList->setSql(search.statement(), values);
        m_salesList->open();
        return;
    }
    m_salesView = {SalesView::Kind::CustomerNumber, {}, text, {}};
    m_salesList->showStoredRows(m_salesView.rows(*m_sales));
}

bool DataModule::loadSalesOfTicket(const QString& number) {
    completeSalesLoad();
    const std::vector<qint64> ids = Tickets::saleIds(m_db, number);
    if (ids.empty())
        return false;
    bringUpToDate(false);
    if (!m_sales->isCurrent())
        loadSales();
    if (!m_sales->isCurrent()) {
        forgetSales();
        QStringList marks;
        QVariantList values;
        for (qint64 id : ids) {
            marks << QStringLiteral("?");
            values << id;
        }
        m_salesList->setSql(Sql(Schema::listSelect(Schema::Sale::table) +
                                QStringLiteral(" where ID in (%1)").arg(marks.join(QLatin1Char(',')))) +
                                Sql::orderBy({{"ID"}}),
                            values);
        m_salesList->open();
        return true;
    }
    m_salesView = {SalesView::Kind::Ticket, {}, {}, ids};
    m_salesList->showStoredRows(m_salesView.rows(*m_sales));
    return true;
}

// ---- looking a code up

std::vector<DataModule::CodedStock> DataModule::stockWithCode(const QString& code) {
    const CodeLookup lookup(code);
    if (lookup.empty())
        return {};
    completeStockLoad();
    bringUpToDate(false);
    if (!m_stock->isCurrent())
        loadStock(m_stockView.mode);
    // Some stored value is one the kept records cannot order as the engine does: the engine reads them.
    return m_stock->isCurrent() ? lookup.among(*m_stock) : lookup.fromEngine(m_db);
}

// ---- customers

CustomerBook* DataModule::customerBook() {
    completeSalesLoad();
    bringUpToDate(false);
    if (!m_sales->isCurrent())
        loadSales();
    if (!m_sales->isCurrent())
        return nullptr;
    m_book->settle();
    return m_book.get();
}

std::vector<DataModule::CustomerTotals> DataModule::customerTotals() {
    if (CustomerBook* book = customerBook())
        return book->totals();
    // Some stored value the kept records cannot read as the engine does: the engine sums.
    return CustomerBook::countedByEngine(m_db);
}

// ---- value lists

std::shared_ptr<const QStringList> DataModule::valueList(const QString& table, const QString& column) {
    if (table == Schema::Stock::table)
        completeStockLoad();
    else if (table == Schema::Sale::table)
        completeSalesLoad();
    bringUpToDate(false);
    return m_lists->get(table, column);
}

// ---- connection

void DataModule::openAppendTables() {
    m_stockAppend->open();
    m_saleAppend->open();
}

void DataModule::closeConnection() {
    stopAside();
    m_preload.running = false;
    for (Dataset* d : {m_stockList, m_stockAppend, m_salesList, m_saleAppend, m_summary, m_command})
        d->releaseMemory();
    forgetAll();
    m_db.close();
}

void DataModule::reopenConnection() {
    m_db.setAfterTransaction({});
    m_db.reopen();
    Schema::checkColumns(m_db);
    Schema::ensureIndexes(m_db);
    forgetAll();
    startFeed();
}
