#include "analysis/AgeingFigures.h"

#include "analysis/TextPool.h"

#include "store/engine/Database.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <thread>

namespace AgeingFigures {

QString title(Group group) {
    switch (group) {
    case Group::Category:
        return QStringLiteral("类别");
    case Group::Supplier:
        return QStringLiteral("供货商");
    case Group::Style:
        return QStringLiteral("款式");
    }
    return {};
}

QString bandTitle(int band) {
    static const char* const titles[bands] = {"0–30天", "31–90天", "91–180天", "181–365天", "365天以上"};
    return QString::fromUtf8(titles[band]);
}

int bandOf(int days) {
    if (days <= 30)
        return 0;
    if (days <= 90)
        return 1;
    if (days <= 180)
        return 2;
    if (days <= 365)
        return 3;
    return 4;
}

double Row::totalQuantity() const {
    double sum = 0;
    for (double q : quantity)
        sum += q;
    return sum;
}

qint64 Row::totalAmount() const {
    qint64 sum = 0;
    for (qint64 a : amount)
        sum += a;
    return sum;
}

int daysAsleep(const Record& record, const QDate& today) {
    const QDate since = record.lastSale.isValid() ? record.lastSale : record.stockIn;
    return since.isValid() ? int(since.daysTo(today)) : 0;
}

namespace {

// Each stock record's last sale (a return is none), from the sales' index by stock record; false when cancelled.
bool readLastSales(Database& db, QHash<qint64, QDate>& lastSale, const std::atomic<bool>* cancel) {
    Statement st =
        db.prepare(Sql("select [9], max([day1]) from [data1] where [9] is not null and [3] > 0 group by [9]"));
    int read = 0;
    while (st.step()) {
        if (++read % 4096 == 0 && cancel && cancel->load())
            return false;
        lastSale.insert(st.integer(0), st.day(1));
    }
    return true;
}

} // namespace

Figures compute(Database& db, const QDate& today, const std::atomic<bool>* cancel, Database* apart) {
    Figures figures;
    figures.today = today;
    auto cancelled = [&] { return cancel && cancel->load(); };
    // With a second connection the last sales are read on a thread of their own while the stock is read here.
    QHash<qint64, QDate> lastSale;
    bool lastRead = false;
    std::exception_ptr lastFailed;
    std::thread lastReader;
    if (apart)
        lastReader = std::thread([&] {
            try {
                lastRead = readLastSales(*apart, lastSale, cancel);
            } catch (...) {
                lastFailed = std::current_exception();
            }
        });
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable())
                t.join();
        }
    } join{lastReader};
    if (!apart && !readLastSales(db, lastSale, cancel))
        return {};
    std::vector<qint64> keys; // each record's key, for its last sale
    TextPool pool;
    // The styles' names by key, read whole (a shop has a few thousand): a record names its style by key.
    QHash<qint64, int> styles;
    const int none = pool.idOf(nullptr, 0);
    {
        Statement names = db.prepare(Sql("select [id], [style_no], [name] from [styles]"));
        while (names.step())
            styles.insert(names.integer(0),
                          pool.idOf(QStringList{Texts::trimControl(names.text(1)), Texts::trimControl(names.text(2))}
                                        .join(QLatin1Char(' '))
                                        .trimmed()));
    }
    Statement st = db.prepare(
        Sql("select s.[rowkey], s.[a], s.[b], trim(s.[d]), trim(s.[g]), v.[style], s.[7], s.[8], s.[day1] from "
            "[data] s left join [style_stock] ss on ss.[stock] = s.[rowkey] left join [variants] v on v.[id] = "
            "ss.[variant] where s.[7] > 0"));
    int read = 0;
    while (st.step()) {
        if (++read % 4096 == 0 && cancelled())
            return {};
        Record r;
        r.name = pool.column(st, 1);
        r.model = pool.column(st, 2);
        r.category = pool.column(st, 3);
        r.supplier = pool.column(st, 4);
        const qint64 style = st.integer(5);
        r.style = style ? styles.value(style, none) : none;
        r.stock = st.number(6);
        r.amount = Money::cents(st.number(7));
        r.stockIn = st.day(8);
        keys.push_back(st.integer(0));
        figures.records.push_back(r);
    }
    st = Statement();
    if (apart) {
        lastReader.join();
        if (lastFailed)
            std::rethrow_exception(lastFailed);
        if (!lastRead)
            return {};
    }
    for (size_t i = 0; i < keys.size(); ++i)
        figures.records[i].lastSale = lastSale.value(keys[i]);
    const int unnamed = pool.idOf(QStringLiteral("（未填）")), noStyle = pool.idOf(QStringLiteral("（非款式商品）"));
    for (int g = 0; g < 3; ++g) {
        QHash<int, int> index;
        std::vector<Row>& out = figures.groups[g];
        for (const Record& r : figures.records) {
            int name = g == 0 ? r.category : g == 1 ? r.supplier : r.style;
            if (pool.text(name).isEmpty())
                name = g == 2 ? noStyle : unnamed;
            auto at = index.constFind(name);
            if (at == index.cend()) {
                at = index.insert(name, int(out.size()));
                out.emplace_back();
                out.back().name = pool.text(name);
            }
            Row& row = out[size_t(at.value())];
            const int band = bandOf(r.stockIn.isValid() ? int(r.stockIn.daysTo(today)) : 0);
            row.quantity[size_t(band)] += r.stock;
            row.amount[size_t(band)] += r.amount;
        }
        // The oldest stock first: by the amount in the oldest band, then the next.
        std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
            for (int band = bands - 1; band >= 0; --band)
                if (a.amount[size_t(band)] != b.amount[size_t(band)])
                    return a.amount[size_t(band)] > b.amount[size_t(band)];
            return a.name < b.name;
        });
    }
    figures.texts = pool.take();
    return figures;
}

std::vector<const Record*> asleep(const Figures& figures, int days) {
    std::vector<std::pair<int, const Record*>> found; // with the days asleep, worked out once
    for (const Record& r : figures.records)
        if (const int d = daysAsleep(r, figures.today); d >= days)
            found.emplace_back(d, &r);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Record*> out;
    out.reserve(found.size());
    for (const auto& [d, r] : found)
        out.push_back(r);
    return out;
}

} // namespace AgeingFigures
