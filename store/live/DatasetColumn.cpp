#include "store/live/DatasetColumn.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/text/Texts.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const double NullNumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

FieldType fieldTypeFromDeclaration(const QString& decl, bool* known) {
    *known = true;
    if (decl.isEmpty()) {
        *known = false;
        return FieldType::Text;
    }
    if (decl.startsWith(QLatin1String("DATETIME")) || decl.startsWith(QLatin1String("TIMESTAMP")))
        return FieldType::DateTime;
    if (decl.startsWith(QLatin1String("DATE")))
        return FieldType::Date;
    if (decl.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA")) ||
        decl.contains(QLatin1String("DOUB")) || decl.contains(QLatin1String("NUM")))
        return FieldType::Number;
    return FieldType::Text;
}

namespace {

// Room for what the previous load held and the writes after it, so that neither a load of the same
// list nor the first rows written after it copy a whole column.
size_t withSlack(size_t size) { return size + size / 16 + 1024; }

// A vector that is full grows by half: a load without a hint copies each row a few times at most, and
// a column after its load never doubles.
template <class T> void roomForOne(std::vector<T>& v) {
    if (v.size() == v.capacity())
        v.reserve(v.size() + v.size() / 2 + 1024);
}

// Gives back what growth left beyond the slack.
template <class T> void trimToSlack(std::vector<T>& v) {
    if (v.capacity() <= withSlack(v.size()) + v.size() / 16)
        return;
    std::vector<T> kept;
    kept.reserve(withSlack(v.size()));
    kept.insert(kept.end(), v.begin(), v.end());
    v.swap(kept);
}

} // namespace

void DatasetColumn::allocate(int rows) {
    const size_t want = withSlack(size_t(std::max<qsizetype>(rows, hintRows)));
    if (isText()) {
        ends.reserve(want);
        ends.assign(rows, kNullText);
        bytes.reserve(qsizetype(withSlack(size_t(hintBytes))));
    } else {
        nums.reserve(want);
        nums.assign(rows, NullNumber);
    }
}

void DatasetColumn::pushNull() {
    if (!allocated())
        return;
    if (isText()) {
        roomForOne(ends);
        ends.push_back(quint32(bytes.size()) | kNullText);
    } else {
        roomForOne(nums);
        nums.push_back(NullNumber);
    }
}

// The stored number of a cell that is not null; notes a value the column's type does not expect.
double DatasetColumn::valueOf(const Statement& st, int i, Statement::Kind kind) {
    if (type == FieldType::Date) {
        int n = 0;
        const char* s = st.textData(i, &n);
        const QDate day = Texts::tryDate(s, n);
        if (kind != Statement::Kind::Text || n != 10 || !day.isValid())
            irregular = true;
        return day.isValid() ? double(day.toJulianDay()) : NullNumber;
    }
    if (kind != Statement::Kind::Integer && kind != Statement::Kind::Float)
        irregular = true;
    return st.number(i);
}

void DatasetColumn::pushText(int row, const Statement& st, int i, Statement::Kind kind) {
    if (kind == Statement::Kind::Blob)
        irregular = true;
    int n = 0;
    const char* s = st.textData(i, &n);
    if (!allocated())
        allocate(row);
    roomForOne(ends);
    if (bytes.size() + n > bytes.capacity())
        bytes.reserve(bytes.size() + n + bytes.size() / 2 + 1024);
    if (quint64(bytes.size()) + quint64(n) >= kNullText)
        throw DbError(QStringLiteral("列表的文字超过 2 GiB，无法载入。"));
    bytes.append(s, n);
    ends.push_back(quint32(bytes.size()));
}

void DatasetColumn::push(int row, const Statement& st, int i) {
    const Statement::Kind kind = st.kind(i);
    if (kind == Statement::Kind::Null) {
        pushNull();
        return;
    }
    if (!typeKnown) {
        // An expression column takes the type of its first value.
        type =
            (kind == Statement::Kind::Integer || kind == Statement::Kind::Float) ? FieldType::Number : FieldType::Text;
        typeKnown = true;
    }
    if (isText()) {
        pushText(row, st, i, kind);
        return;
    }
    const double v = valueOf(st, i, kind);
    if (std::isnan(v)) {
        pushNull();
        return;
    }
    if (!allocated())
        allocate(row);
    roomForOne(nums);
    nums.push_back(v);
}

bool DatasetColumn::isNull(int row) const {
    if (!allocated())
        return true;
    return isText() ? (ends[size_t(row)] & kNullText) != 0 : std::isnan(nums[row]);
}

double DatasetColumn::number(int row) const {
    if (isText()) {
        if (isNull(row))
            return 0;
        const std::string_view v = view(row);
        return QByteArray::fromRawData(v.data(), qsizetype(v.size())).toDouble();
    }
    return isNull(row) ? 0 : nums[row];
}

QString DatasetColumn::text(int row) const {
    if (isNull(row))
        return QString();
    switch (type) {
    case FieldType::Text:
    case FieldType::DateTime:
        return QString::fromUtf8(view(row));
    case FieldType::Date:
        return Texts::date(QDate::fromJulianDay(qint64(nums[row])));
    case FieldType::Integer:
        return QString::number(qint64(nums[row]));
    case FieldType::Number:
        return Texts::general(nums[row]);
    }
    return QString();
}

void DatasetColumn::empty() {
    irregular = false;
    nums.clear();
    ends.clear();
    bytes.truncate(0);
}

void DatasetColumn::shrink() {
    // What is left beyond the slack goes back; the slack stays for the rows written after the load.
    trimToSlack(nums);
    trimToSlack(ends);
    if (size_t(bytes.capacity()) > withSlack(size_t(bytes.size())) + size_t(bytes.size()) / 16) {
        QByteArray kept;
        kept.reserve(qsizetype(withSlack(size_t(bytes.size()))));
        kept.append(bytes);
        bytes = std::move(kept);
    }
}

qint64 DatasetColumn::memory() const {
    return qint64(nums.capacity() * sizeof(double) + ends.capacity() * sizeof(quint32) + bytes.capacity());
}
