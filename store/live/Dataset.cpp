/*
 * Runs a statement and keeps its result in memory column by column, then presents it through two
 * index lists: m_order turns a shown row into a stored row, and m_fields turns a visible field
 * into a stored column. A load runs whole through open(), or in parts through beginOpen() and
 * repeated openStep() calls, and shows no row until its last part. Sorting, filtering and removing
 * rearrange m_order and leave the columns alone, while a record read again is appended as a new
 * stored row. Cached totals follow m_order, so they are adjusted or dropped wherever it changes.
 * Changes to the shown rows are announced by paired signals, one before and one after, and the
 * current row is told afterwards.
 */
#include "store/live/Dataset.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/text/Texts.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

Dataset::Dataset(Database& db, const QString& objectName, QObject* parent) : QObject(parent), m_db(db) {
    setObjectName(objectName);
}

Dataset::~Dataset() = default;

// The new statement is not run here; open() or beginOpen() does that. Closing first keeps rows of
// the old statement from standing under the new one.
void Dataset::setSql(const Sql& sql, const QVariantList& values) {
    close();
    m_sql = sql;
    m_values = values;
}

// The key column is looked up, and hidden if asked, while beginOpen() reads the column names, so a
// change made here shows at the next load.
void Dataset::setWriteTarget(const QString& table, const QString& keyField, bool hideKey) {
    m_table = table;
    m_keyName = keyField;
    m_hideKey = hideKey;
}

// Emits nothing itself: callers wrap it in aboutToReset and didReset where views must hear of it.
void Dataset::clear() {
    m_keep.clear();
    forgetTotals();
    // The size of the last load that had rows becomes the hint for the next one. Clearing an
    // already empty dataset leaves the earlier hint standing.
    if (m_storedRows > 0) {
        m_hintRows = m_storedRows;
        m_hintBytes.clear();
        for (const DatasetColumn& c : m_cols)
            m_hintBytes << c.bytes.size();
    }
    // The emptied columns keep their buffers for the next load of the same statement: a reload then
    // neither allocates nor touches fresh memory.
    for (DatasetColumn& c : m_cols)
        c.empty();
    // A second clear() in a row, as when setSql() is followed by open(), finds no columns and must
    // not replace the spare buffers with nothing.
    if (!m_cols.empty())
        m_spare = std::move(m_cols);
    m_cols.clear();
    m_fields.clear();
    m_order.clear();
    m_keyCol = -1;
    m_storedRows = 0;
    ++m_loads;
    m_current = -1;
    m_pastEnd = false;
    m_open = false;
    m_loading.reset();
}

// Closing moves the columns into m_spare, so the spare buffers can be freed only after it.
void Dataset::releaseMemory() {
    close();
    m_spare.clear();
    m_spare.shrink_to_fit();
    m_order.shrink_to_fit();
}

// One step with the largest possible row limit, so the load runs until the statement has no more
// rows.
void Dataset::open() {
    beginOpen();
    openStep(std::numeric_limits<int>::max());
}

// Prepares the statement and lays out the columns without reading a row; openStep() then reads
// them. On failure the dataset is left empty and the exception goes on to the caller.
void Dataset::beginOpen() {
    emit aboutToReset();
    clear();
    m_sortOrder.clear();
    try {
        auto st = std::make_unique<Statement>(m_streamed ? m_db.prepareLoad(m_sql) : m_db.prepare(m_sql));
        st->bind(m_values);
        const int n = st->columnCount();
        QStringList names;
        m_cols.resize(n);
        for (int i = 0; i < n; ++i) {
            DatasetColumn& c = m_cols[i];
            // A spare buffer is taken over when the column at the same position has the same name;
            // otherwise the column starts afresh.
            if (i < int(m_spare.size()) && m_spare[i].name == st->columnName(i))
                c = std::move(m_spare[i]);
            c.hintRows = m_hintRows;
            c.hintBytes = i < m_hintBytes.size() ? m_hintBytes[i] : 0;
            c.name = st->columnName(i);
            c.type = fieldTypeFromDeclaration(st->columnDeclaredType(i), &c.typeKnown);
            names << c.name;
            if (!m_keyName.isEmpty() && c.name.compare(m_keyName, Qt::CaseInsensitive) == 0)
                m_keyCol = i;
            // m_keyCol is set just above in the same pass, so the key is recognised in time to be
            // left out. Without a key column it is -1 and each column stays visible.
            if (!(m_hideKey && i == m_keyCol))
                m_fields.push_back(i);
        }
        // All missing fields are gathered before throwing, so that the message names them
        // together.
        QStringList missing;
        for (const QString& f : m_required)
            if (!names.contains(f, Qt::CaseInsensitive))
                missing << f;
        if (!missing.isEmpty())
            throw DbError(QStringLiteral("数据表缺少字段：%1").arg(missing.join(QLatin1String(", "))));
        m_loading = std::move(st);
    } catch (...) {
        // The reset announced at the top has to be completed before the exception leaves, or views
        // would wait for a didReset that does not come.
        clear();
        emit didReset();
        emit currentRowChanged(-1);
        throw;
    }
    // Until the last step the dataset shows no row.
    emit didReset();
    emit currentRowChanged(-1);
}

// Returns true when the load is complete or none is under way, false when it must be called again.
// With steps of 2, a result of 5 rows ends in the third call; one of 4 rows also needs a third
// call, because the end shows only when the next row is asked for.
bool Dataset::openStep(int rows) {
    if (!m_loading)
        return true;
    try {
        Statement& st = *m_loading;
        const int n = int(m_cols.size());
        for (int read = 0; read < rows; ++read) {
            if (!st.step()) {
                m_loading.reset();
                break;
            }
            // The columns are filled at the same row index, and the count goes up after the last
            // of them, so a row counts once it is whole.
            for (int i = 0; i < n; ++i)
                m_cols[i].push(m_storedRows, st, i);
            ++m_storedRows;
        }
        if (m_loading)
            return false;
        for (DatasetColumn& c : m_cols)
            c.shrink();
        m_spare.clear();
    } catch (...) {
        // A load that breaks off midway drops the rows already read; a partial list is not shown.
        emit aboutToReset();
        clear();
        emit didReset();
        emit currentRowChanged(-1);
        throw;
    }
    emit aboutToReset();
    forgetTotals();
    // The rows are first shown in the order the engine gave them.
    m_order.resize(m_storedRows);
    for (int r = 0; r < m_storedRows; ++r)
        m_order[r] = r;
    m_open = true;
    m_current = m_storedRows > 0 ? 0 : -1;
    emit didReset();
    emit currentRowChanged(m_current);
    return true;
}

// Takes over the finished load of another dataset by moving its columns, without copying values.
// The write target and the required fields stay this dataset's own. The source ends up empty and
// emits no signal about it.
void Dataset::adoptLoad(Dataset& from) {
    emit aboutToReset();
    clear();
    m_sortOrder.clear();
    m_spare.clear(); // the adopted columns come with buffers of their own
    m_sql = from.m_sql;
    m_values = from.m_values;
    m_cols = std::move(from.m_cols);
    m_fields = std::move(from.m_fields);
    m_keyCol = from.m_keyCol;
    m_storedRows = from.m_storedRows;
    m_order = std::move(from.m_order);
    forgetTotals();
    m_open = from.m_open;
    m_current = m_order.empty() ? -1 : 0;
    from.clear();
    emit didReset();
    emit currentRowChanged(m_current);
}

// For statements that give no rows: whatever was loaded is closed first, and the database's own
// count is returned.
int Dataset::execute() {
    close();
    return m_db.execute(m_sql, m_values);
}

// Closing twice is silent. A load still in steps counts as something to close, even though it
// shows no rows yet.
void Dataset::close() {
    if (!m_open && m_cols.empty() && !m_loading)
        return;
    emit aboutToReset();
    clear();
    emit didReset();
    emit currentRowChanged(-1);
}

QString Dataset::fieldName(int field) const { return m_cols[m_fields[field]].name; }
FieldType Dataset::fieldType(int field) const { return m_cols[m_fields[field]].type; }

// Searches the visible fields, ignoring case; a hidden key gives -1 here, though storeIndex()
// finds it.
int Dataset::fieldIndex(const QString& name) const {
    for (int f = 0; f < int(m_fields.size()); ++f)
        if (m_cols[m_fields[f]].name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return -1;
}

// Searches the stored columns, the hidden key included, and throws for an unknown name instead of
// returning -1.
int Dataset::storeIndex(const QString& field) const {
    for (int i = 0; i < int(m_cols.size()); ++i)
        if (m_cols[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    throw DbError(QStringLiteral("找不到字段：%1").arg(field));
}

const DatasetColumn& Dataset::column(int field) const { return m_cols[m_fields[field]]; }

// A row outside the range is brought to the nearest one: of 5 rows, 9 becomes 4 and -3 becomes 0.
// The value -1 is accepted as no current row, and is the result when nothing is shown.
void Dataset::setCurrentRow(int row) {
    m_pastEnd = false;
    if (row < -1 || row >= rowCount())
        row = rowCount() > 0 ? std::clamp(row, 0, rowCount() - 1) : -1;
    // The past-the-end mark is already taken back above, even when the row stays the same and no
    // signal goes out.
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(m_current);
}

// On the last row the current row stays and m_pastEnd is set instead, which is how a loop over the
// rows can tell that it is done.
void Dataset::next() {
    if (m_current < 0)
        return;
    if (m_current + 1 < rowCount()) {
        ++m_current;
        emit currentRowChanged(m_current);
    } else {
        m_pastEnd = true;
    }
}

void Dataset::checkCurrent() const {
    if (m_current < 0)
        throw DbError(QStringLiteral("没有当前记录"));
}

QString Dataset::text(const QString& field) const {
    checkCurrent();
    return m_cols[storeIndex(field)].text(m_order[m_current]);
}

double Dataset::number(const QString& field) const {
    checkCurrent();
    return m_cols[storeIndex(field)].number(m_order[m_current]);
}

// A null gives an invalid date. Date columns hold Julian day numbers; a column of another type is
// read as text and parsed.
QDate Dataset::date(const QString& field) const {
    checkCurrent();
    const DatasetColumn& c = m_cols[storeIndex(field)];
    const int r = m_order[m_current];
    if (c.isNull(r))
        return QDate();
    if (c.type == FieldType::Date)
        return QDate::fromJulianDay(qint64(c.nums[r]));
    const QByteArray t = c.text(r).toUtf8();
    return Texts::tryDate(t.constData(), int(t.size()));
}

bool Dataset::isNull(const QString& field) const {
    checkCurrent();
    return m_cols[storeIndex(field)].isNull(m_order[m_current]);
}

QVariant Dataset::value(const QString& field) const {
    checkCurrent();
    const int s = storeIndex(field);
    // A visible field keeps its type through valueAt(). What is left over is the hidden key, which
    // is returned as a number.
    for (int f = 0; f < fieldCount(); ++f)
        if (m_fields[f] == s)
            return valueAt(m_current, f);
    return m_cols[s].isNull(m_order[m_current]) ? QVariant() : QVariant(m_cols[s].number(m_order[m_current]));
}

// These take a shown row and a visible field, and do not check either against its range.
bool Dataset::isNullAt(int row, int field) const { return column(field).isNull(m_order[row]); }
QString Dataset::textAt(int row, int field) const { return column(field).text(m_order[row]); }
double Dataset::numberAt(int row, int field) const { return column(field).number(m_order[row]); }

QVariant Dataset::valueAt(int row, int field) const {
    const DatasetColumn& c = column(field);
    const int r = m_order[row];
    if (c.isNull(r))
        return QVariant();
    switch (c.type) {
    case FieldType::Number:
    case FieldType::Integer:
        return c.nums[r];
    case FieldType::Date:
        return QDate::fromJulianDay(qint64(c.nums[r]));
    default:
        return c.text(r);
    }
}

qint64 Dataset::keyAt(int row) const {
    if (m_keyCol < 0)
        throw DbError(QStringLiteral("此数据集不能修改：没有记录键"));
    return qint64(m_cols[m_keyCol].number(m_order[row]));
}

namespace {

// A number as whole ten-thousandths, when it is exactly that many.
bool toUnits(double v, qint64& units) {
    // Below 9e14 the scaled value stays below 9e18, which fits in a qint64. Written as a negation,
    // the test also turns away NaN, for which each comparison is false.
    if (!(std::fabs(v) < 9e14))
        return false;
    const double scaled = std::nearbyint(v * 10000);
    // Dividing back shows whether anything was lost: 12.35 gives 123500 and returns to 12.35,
    // while a third gives 3333, returns as 0.3333 and is refused.
    if (scaled / 10000 != v)
        return false;
    units = qint64(scaled);
    return true;
}

} // namespace

// Sums the shown rows, skipping nulls. Values that are whole ten-thousandths are added as
// integers, so 0.1 and 0.2 give 1000 + 2000 = 3000 units and exactly 0.3. One value that does not
// fit sends the whole column to the compensated sum. The result is kept per stored column until
// the shown rows change; text columns are summed at each call.
double Dataset::sum(int field) const {
    const int s = m_fields[field];
    const DatasetColumn& c = m_cols[s];
    // No storage was ever needed for the column, so each value is null.
    if (!c.allocated())
        return 0;
    // Compensated (Neumaier) summation: the rounding error of each addition is carried along, so a
    // total of 300,000 amounts in cents shows its cents and not a tail of rounding digits.
    auto compensated = [&] {
        double total = 0, carry = 0;
        for (int r : m_order) {
            const double v = c.isText() ? c.number(r) : c.nums[r];
            if (std::isnan(v))
                continue;
            const double t = total + v;
            // The smaller operand is the one that loses digits. Adding 1 to 1e16 leaves t at 1e16,
            // and (total - t) + v recovers the lost 1.
            carry += std::fabs(total) >= std::fabs(v) ? (total - t) + v : (v - t) + total;
            total = t;
        }
        return total + carry;
    };
    if (c.isText())
        return compensated();
    if (m_totals.size() != m_cols.size())
        m_totals.assign(m_cols.size(), Total());
    Total& t = m_totals[size_t(s)];
    if (!t.known) {
        t = Total();
        t.known = t.exact = true;
        for (int r : m_order) {
            qint64 units = 0;
            if (std::isnan(c.nums[r]))
                continue;
            if (!toUnits(c.nums[r], units)) {
                t.exact = false;
                break;
            }
            t.units += units;
        }
        if (!t.exact)
            t.value = compensated();
    }
    return t.exact ? double(t.units) / 10000 : t.value;
}

// Adjusts the known totals for one shown row that changes from stored row `was` to `now`, with -1
// for no row on that side. Replacing 12.5 by 13 adds 130000 - 125000 = 5000 units.
void Dataset::changeTotals(int was, int now) {
    for (size_t s = 0; s < m_totals.size(); ++s) {
        Total& t = m_totals[s];
        if (!t.known)
            continue;
        const DatasetColumn& c = m_cols[s];
        qint64 a = 0, b = 0;
        // A null leaves its side at 0 units. A total that was not exact cannot be adjusted and is
        // dropped.
        const bool fits = t.exact && (was < 0 || std::isnan(c.nums[was]) || toUnits(c.nums[was], a)) &&
                          (now < 0 || std::isnan(c.nums[now]) || toUnits(c.nums[now], b));
        if (fits)
            t.units += __int128(b) - a;
        else
            t = Total(); // summed again when asked
    }
}

// Compares the shown rows with `rows` as sets, ignoring order, and gives up beyond 64 differences.
// Both output lists must come in empty, since their sizes are counted; after false they may be
// partly filled.
bool Dataset::rowsThatDiffer(const std::vector<int>& rows, std::vector<int>& gone, std::vector<int>& come) const {
    constexpr size_t most = 64;
    if (rows.size() + most < m_order.size() || m_order.size() + most < rows.size())
        return false;
    // Each stored row shows at most once: a count per stored row tells those that came and went.
    std::vector<signed char> count(size_t(m_storedRows), 0);
    // With 0, 1, 2 shown and 0, 2, 3 wanted, row 1 ends at 1 and is gone, row 3 ends at -1 and has
    // come, and the others cancel to 0.
    for (int r : m_order)
        ++count[size_t(r)];
    for (int r : rows)
        --count[size_t(r)];
    for (int r = 0; r < m_storedRows && gone.size() + come.size() <= most; ++r)
        if (count[size_t(r)] > 0)
            gone.push_back(r);
        else if (count[size_t(r)] < 0)
            come.push_back(r);
    return gone.size() + come.size() <= most;
}

// Must run before m_order is replaced, because it works out the difference from the rows still
// shown.
void Dataset::changeTotalsTo(const std::vector<int>& rows) {
    if (m_totals.empty())
        return;
    std::vector<int> gone, come;
    if (!rowsThatDiffer(rows, gone, come))
        return forgetTotals();
    for (int r : gone)
        changeTotals(r, -1);
    for (int r : come)
        changeTotals(-1, r);
}

// The current record stays current and its row number changes with it. Records kept in place lose
// their hold and are sorted with the rest.
void Dataset::sort(const QString& order) {
    m_keep.clear();
    const int currentStore = m_current < 0 ? -1 : m_order[m_current];
    m_pastEnd = false;
    emit aboutToReset();
    sortRows(m_order, order);
    if (currentStore >= 0)
        m_current = int(std::find(m_order.begin(), m_order.end(), currentStore) - m_order.begin());
    m_sortOrder = order;
    emit didReset();
    emit currentRowChanged(m_current);
}

// The order is a field name, optionally followed by DESC in either case. Rows of equal value keep
// the order they come in, in both directions.
void Dataset::sortRows(std::vector<int>& rows, const QString& order) const {
    QString name = order.trimmed();
    bool descending = false;
    if (name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
        descending = true;
        name = name.left(name.size() - 5).trimmed();
    }
    const DatasetColumn& c = m_cols[storeIndex(name)];
    if (!c.allocated()) {
        // Every value is null: all rows are equal, the order stays.
    } else if (!c.isText()) {
        // The values sorted beside their rows, not looked up through them: the sort reads memory in order.
        std::vector<std::pair<double, int>> keyed(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keyed[i] = {c.nums[size_t(rows[i])], rows[i]};
        auto less = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
            const bool na = std::isnan(a.first), nb = std::isnan(b.first);
            // NaN stands for null and compares false with everything, so it needs a rule of its
            // own to give the sort a consistent order; two nulls count as equal.
            if (na || nb)
                return na && !nb; // nulls first
            return a.first < b.first;
        };
        if (descending)
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(b, a); });
        else
            std::stable_sort(keyed.begin(), keyed.end(), less);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = keyed[i].second;
    } else {
        // Texts sort the way a Chinese reader expects (pinyin order for Chinese characters). Names repeat
        // over the rows: each distinct text is ranked once (texts the collator finds equal share a
        // rank), and the rows sort by the ranks of their texts. A null sorts as an empty text.
        std::unordered_map<std::string_view, int> distinct;
        std::vector<std::string_view> texts;
        std::vector<int> textOfRow(m_storedRows);
        for (int r = 0; r < m_storedRows; ++r) {
            const std::string_view t = c.isNull(r) ? std::string_view() : c.view(r);
            const auto [at, added] = distinct.try_emplace(t, int(texts.size()));
            if (added)
                texts.push_back(t);
            textOfRow[r] = at->second;
        }
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        // The collator's work is done once per distinct text; the sort then compares ready-made
        // keys.
        for (const std::string_view t : texts)
            keys.push_back(collator.sortKey(QString::fromUtf8(t.data(), qsizetype(t.size()))));
        std::vector<int> inOrder(texts.size());
        for (int i = 0; i < int(inOrder.size()); ++i)
            inOrder[i] = i;
        std::sort(inOrder.begin(), inOrder.end(), [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
        std::vector<int> rank(texts.size());
        // Texts whose keys compare equal get the same rank: sorted keys k1, k1, k2 get ranks 0, 0,
        // 1.
        for (size_t i = 0, next = 0; i < inOrder.size(); ++i) {
            if (i > 0 && keys[inOrder[i - 1]].compare(keys[inOrder[i]]) != 0)
                ++next;
            rank[inOrder[i]] = int(next);
        }
        // The ranks are few small numbers: a stable counting sort places each row in one pass.
        const int ranks = inOrder.empty() ? 0 : rank[inOrder.back()] + 1;
        // From here the list holds each row's rank instead of its text number. Descending turns
        // the ranks round, so of three ranks 0 becomes 2, and equal rows still keep their order.
        for (int& r : textOfRow)
            r = descending ? ranks - 1 - rank[r] : rank[r];
        // Counts are entered one slot further on, so that the running sum gives each rank its
        // first place. Ranks 1, 0, 1 give 0, 1, 3: the rows go to places 1, 0 and 2.
        std::vector<int> start(size_t(ranks) + 1, 0);
        for (int r : rows)
            ++start[size_t(textOfRow[r]) + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        std::vector<int> sorted(rows.size());
        for (int r : rows)
            sorted[size_t(start[size_t(textOfRow[r])]++)] = r;
        rows = std::move(sorted);
    }
}

// Sorts `rows` by fitting the few new ones into the order already shown, which must be sorted by
// m_sortOrder. Returns false with `rows` unchanged when records are kept in place or too many rows
// differ; the caller then sorts in full.
bool Dataset::sortLikeShown(std::vector<int>& rows) const {
    // Records kept in place stand outside the sorted order.
    if (!m_keep.empty())
        return false;
    std::vector<int> gone, come;
    if (!rowsThatDiffer(rows, gone, come))
        return false;
    // The sort is stable: rows of equal values keep the order they are given in.
    std::vector<int> given(size_t(m_storedRows), -1);
    // Holds each stored row's position in the list as given, or -1 when it is not in it. It
    // settles ties and marks the rows that are gone.
    for (size_t i = 0; i < rows.size(); ++i)
        given[size_t(rows[i])] = int(i);
    QString name = m_sortOrder.trimmed();
    const bool descending = name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    if (descending)
        name = name.left(name.size() - 5).trimmed();
    const DatasetColumn& c = m_cols[storeIndex(name)];
    const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    // -1, 0, 1 as the values of two stored rows sort (nulls first, texts as a Chinese reader expects).
    auto compareValues = [&](int a, int b) {
        if (!c.allocated())
            return 0;
        if (!c.isText()) {
            const double x = c.nums[size_t(a)], y = c.nums[size_t(b)];
            const bool nx = std::isnan(x), ny = std::isnan(y);
            if (nx || ny)
                return nx == ny ? 0 : (nx ? -1 : 1);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        const int order = collator.compare(c.isNull(a) ? QString() : c.text(a), c.isNull(b) ? QString() : c.text(b));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    };
    // Equal values fall back on the given position, as the stable sort in sortRows() would place
    // them. No two rows tie, so each new row has one definite place.
    auto before = [&](int a, int b) {
        const int order = descending ? -compareValues(a, b) : compareValues(a, b);
        return order != 0 ? order < 0 : given[size_t(a)] < given[size_t(b)];
    };
    std::vector<int> sorted;
    sorted.reserve(rows.size());
    // Rows that remain keep their shown sequence, so no comparison is spent on them.
    for (int r : m_order)
        if (given[size_t(r)] >= 0)
            sorted.push_back(r);
    for (int r : come)
        sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), r, before), r);
    rows = std::move(sorted);
    return true;
}

void Dataset::checkWritable() const {
    if (m_table.isEmpty() || m_keyCol < 0)
        throw DbError(QStringLiteral("此数据集不能修改：没有记录键"));
}

// Names the stored columns in stored order, the hidden key included, because a row read again is
// filled in by position.
QString Dataset::columnList() const {
    QStringList names;
    for (const DatasetColumn& c : m_cols)
        names << sqlName(c.name);
    return names.join(QLatin1Char(','));
}

std::pair<Sql, QVariantList> Dataset::rowStatement(qint64 key) const {
    return {QStringLiteral("select %1 from %2 where %3=?").arg(columnList(), sqlName(m_table), sqlName(m_keyName)),
            {key}};
}

// Appends the record's present state as a new stored row and returns its index, or -1 when the
// record no longer exists. The shown rows do not change.
int Dataset::readRowFromFile(qint64 key) {
    const auto [sql, values] = rowStatement(key);
    return storeRowFromStatement(sql, values);
}

// The statement must give the dataset's columns in their stored order; only their number is
// checked.
int Dataset::storeRowFromStatement(const Sql& sql, const QVariantList& values) {
    Statement st = m_db.prepare(sql);
    st.bind(values);
    return storeFirstRow(st);
}

int Dataset::storeFirstRow(Statement& st) {
    if (!st.step())
        return -1;
    // Checked before the first push, so that a wrong statement cannot leave some columns longer
    // than others.
    if (st.columnCount() != int(m_cols.size()))
        throw DbError(QStringLiteral("查询结果的列与数据集不符"));
    for (int i = 0; i < int(m_cols.size()); ++i)
        m_cols[i].push(m_storedRows, st, i);
    return m_storedRows++;
}

int Dataset::tryStoreRowFromFile(qint64 key) {
    checkWritable();
    return readRowFromFile(key);
}

// Takes the row out of the view; its values remain stored. Of 5 rows with row 3 current, removing
// row 1 makes row 2 current, the same record. Removing the current row passes to the one after it,
// or to the new last row at the end, or to -1 when none is left.
void Dataset::removeShownRow(int row) {
    emit aboutToRemoveRow(row);
    // Has to come before the erase, while m_order still tells which stored row is leaving.
    changeTotals(m_order[row], -1);
    m_order.erase(m_order.begin() + row);
    if (m_current > row || m_current >= rowCount())
        m_current = std::max(-1, std::min(m_current - (m_current > row ? 1 : 0), rowCount() - 1));
    m_pastEnd = false;
    emit rowRemoved(row);
    emit currentRowChanged(m_current);
}

// Unlike storeIndex(), an unknown name gives nullptr. The pointer leads into m_cols and does not
// outlast the load.
const DatasetColumn* Dataset::storedColumn(const QString& field) const {
    for (const DatasetColumn& c : m_cols)
        if (c.name.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool Dataset::isRegular() const {
    return std::none_of(m_cols.begin(), m_cols.end(), [](const DatasetColumn& c) { return c.irregular; });
}

// Returns true once the shown rows equal `rows`, or false with nothing changed when the difference
// is too large and the caller must reset.
bool Dataset::changeShownRowsInPlace(std::vector<int>& rows) {
    // A few rows replaced where they stand, or one row more or less, is told row by row: a view keeps
    // its place and nothing is laid out again.
    const size_t n = m_order.size();
    if (rows.size() == n) {
        std::vector<int> changed;
        for (size_t i = 0; i < n && changed.size() <= 64; ++i)
            if (rows[i] != m_order[i])
                changed.push_back(int(i));
        if (changed.size() > 64)
            return false;
        for (int i : changed) {
            changeTotals(m_order[i], rows[i]);
            m_order[i] = rows[i];
            emit rowChanged(i);
        }
        return true;
    }
    if (rows.size() == n + 1 || rows.size() + 1 == n) {
        const std::vector<int>& longer = rows.size() > n ? rows : m_order;
        const std::vector<int>& shorter = rows.size() > n ? m_order : rows;
        // The first difference is where the extra row stands. With 4, 7, 9 shown and 4, 5, 7, 9
        // wanted it is place 1, and the rest must match one place further on. The shorter list
        // leads, so that the comparison stays within both.
        const size_t at = size_t(std::mismatch(shorter.begin(), shorter.end(), longer.begin()).first - shorter.begin());
        if (!std::equal(shorter.begin() + qsizetype(at), shorter.end(), longer.begin() + qsizetype(at) + 1))
            return false;
        if (rows.size() > n) {
            emit aboutToInsertRow(int(at));
            changeTotals(-1, rows[at]);
            m_order.insert(m_order.begin() + qsizetype(at), rows[at]);
            // An insertion at or before the current row pushes its record down by one, and the
            // current row goes along.
            if (m_current >= int(at))
                ++m_current;
            emit rowInserted(int(at));
        } else {
            removeShownRow(int(at));
        }
        return true;
    }
    return false;
}

// Starts a new view: the sort and the kept records are dropped and the first row becomes current.
// Changing in place is tried only when no sort was active.
void Dataset::showStoredRows(std::vector<int> rows) {
    m_keep.clear();
    m_pastEnd = false;
    if (m_sortOrder.isEmpty() && changeShownRowsInPlace(rows)) {
        setCurrentRow(m_order.empty() ? -1 : 0);
        return;
    }
    emit aboutToReset();
    forgetTotals();
    m_order = std::move(rows);
    m_sortOrder.clear();
    m_current = m_order.empty() ? -1 : 0;
    emit didReset();
    emit currentRowChanged(m_current);
}

// Refreshes the present view after records changed: unlike showStoredRows(), it keeps the sort,
// the current record and the records kept in place. `liveRow` gives the stored row that now holds
// a key, or a negative number when there is none.
void Dataset::reshowStoredRows(std::vector<int> rows, const std::function<int(qint64 key)>& liveRow) {
    // The key is taken before anything moves, since the current row number may soon belong to
    // another record.
    const qint64 key = (m_keyCol >= 0 && m_current >= 0) ? keyAt(m_current) : -1;
    const int row = m_current;
    if (!m_sortOrder.isEmpty() && !sortLikeShown(rows))
        sortRows(rows, m_sortOrder);
    // A record kept in place goes back where it was shown, whatever the search and sort now say of it.
    if (!m_keep.empty()) {
        std::map<int, int> places; // where each kept record was shown: its live stored row now
        std::unordered_set<qint64> keys;
        for (int r = 0; r < rowCount(); ++r) {
            const qint64 k = keyAt(r);
            if (std::find(m_keep.begin(), m_keep.end(), k) == m_keep.end())
                continue;
            const int live = liveRow ? liveRow(k) : -1;
            if (live >= 0) {
                places[r] = live;
                keys.insert(k);
            }
        }
        // Records that no longer exist lose their hold here.
        std::erase_if(m_keep, [&](qint64 k) { return !keys.count(k); });
        // Kept records are taken out of the new rows first, or they would show twice after being
        // put back.
        std::erase_if(rows, [&](int stored) { return keys.count(qint64(m_cols[m_keyCol].number(stored))) > 0; });
        // The places come in ascending order, so a later insertion does not shift an earlier one:
        // kept records from places 1 and 3 among a, b, c give a, K, b, K, c. A place past the end
        // becomes the end.
        for (const auto& [place, live] : places)
            rows.insert(rows.begin() + std::min<qsizetype>(place, qsizetype(rows.size())), live);
    }
    m_pastEnd = false;
    if (!changeShownRowsInPlace(rows)) {
        emit aboutToReset();
        changeTotalsTo(rows);
        m_order = std::move(rows);
        m_current = std::min(m_current, rowCount() - 1);
        emit didReset();
        emit currentRowChanged(m_current);
    }
    placeCurrent(key, row);
}

// Finds the record by its key. When it is gone, or there was no key, the same row number is used,
// brought into range by setCurrentRow().
void Dataset::placeCurrent(qint64 key, int row) {
    if (key >= 0) {
        // Mostly the record stayed where it was, or moved by the one row added or removed before it.
        for (int r : {row, row - 1, row + 1})
            if (r >= 0 && r < rowCount() && keyAt(r) == key) {
                setCurrentRow(r);
                return;
            }
        for (int r = 0; r < rowCount(); ++r)
            if (keyAt(r) == key) {
                setCurrentRow(r);
                return;
            }
    }
    setCurrentRow(row);
}

// Counts the reserved size of the shown order and the memory of the loaded columns; spare buffers
// and cached totals are left out.
qint64 Dataset::memoryBytes() const {
    qint64 total = qint64(m_order.capacity() * sizeof(int));
    for (const DatasetColumn& c : m_cols)
        total += c.memory();
    return total;
}
