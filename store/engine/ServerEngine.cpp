#include "store/engine/ServerEngine.h"

#include "store/engine/Errors.h"
#include "store/schema/ServerSchema.h"
#include "store/text/Texts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <libpq-fe.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Type numbers of the server's built-in types (pg_type.oid).
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

DbError parameterMismatch(int wanted, qsizetype given) {
    return DbError(QStringLiteral("参数个数不符：语句需要 %1 个，给出 %2 个").arg(wanted).arg(given));
}

// The server's refusal of a statement. Waiting for another till and a lost connection are said in the
// user's words, naming the server and database, with the server's own text in brackets; refusals of a
// statement's text (programming faults) keep the server's words.
QString serverText(const PGresult* result, const ServerConnection& connection) {
    pg_conn* conn = connection.handle();
    const QString server = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    const QString where = connection.address().describe();
    QString text;
    if (code == "55P03" || code == "40P01" || code == "40001")
        // lock_not_available (the lock timeout ran out), deadlock_detected, serialization_failure
        text = QStringLiteral("另一台收银机正在修改数据库服务器 %1 上的同一条记录，等了5秒仍未完成。"
                              "这次操作没有保存，请稍后再试。")
                   .arg(where);
    else if (PQstatus(conn) == CONNECTION_BAD || code.startsWith("08") || code.startsWith("57P"))
        // connection exceptions and an administrator's shutdown
        text = ServerEngine::lostText(where);
    else if (code == "53100")
        text = QStringLiteral("数据库服务器 %1 的磁盘已满，这次操作没有保存。请联系管理员腾出空间。").arg(where);
    else if (code.startsWith("53"))
        text = QStringLiteral("数据库服务器 %1 的资源不足（内存或连接数），这次操作没有保存，请稍后再试。").arg(where);
    else if (code == "42501")
        text = QStringLiteral("数据库服务器 %1 上的用户 %2 没有做这件事的权限，这次操作没有保存。请联系管理员。")
                   .arg(where, connection.address().user);
    else if (code == "58030")
        text = QStringLiteral("数据库服务器 %1 读写磁盘出错，这次操作没有保存。请联系管理员。").arg(where);
    else
        return server;
    return server.isEmpty() ? text : text + QStringLiteral("（%1）").arg(server);
}

// One value of a result row in the binary form, as the server sent it.
struct Cell {
    const char* v;
    int length;
    Oid type;
    bool null;
};

bool isNumber(Oid type) {
    return type == BoolOid || type == Int2Oid || type == Int4Oid || type == Int8Oid || type == Float4Oid ||
           type == Float8Oid || type == NumericOid;
}

char* writeDay(char* out, const QDate& day) {
    return out + std::snprintf(out, 16, "%04d-%02d-%02d", day.year(), day.month(), day.day());
}

// A numeric in the binary form: digit count, weight, sign, scale, then base-10000 digits.
double numeric(const char* v) {
    const int digits = qFromBigEndian<qint16>(v);
    const int weight = qFromBigEndian<qint16>(v + 2);
    const quint16 sign = qFromBigEndian<quint16>(v + 4);
    if (sign == 0xC000)
        return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    for (int d = 0; d < digits; ++d)
        value += qFromBigEndian<qint16>(v + 8 + 2 * d) * std::pow(10000.0, weight - d);
    return sign == 0x4000 ? -value : value;
}

EngineStatement::Kind cellKind(const Cell& c) {
    if (c.null)
        return EngineStatement::Kind::Null;
    switch (c.type) {
    case BoolOid:
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return EngineStatement::Kind::Integer;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return EngineStatement::Kind::Float;
    case ByteaOid:
        return EngineStatement::Kind::Blob;
    default:
        return EngineStatement::Kind::Text;
    }
}

qint64 cellInteger(const Cell& c);

// A null reads as 0 and as an empty text, as on the file.
double cellNumber(const Cell& c) {
    if (c.null)
        return 0;
    switch (c.type) {
    case Float8Oid:
        return std::bit_cast<double>(qFromBigEndian<quint64>(c.v));
    case Float4Oid:
        return std::bit_cast<float>(qFromBigEndian<quint32>(c.v));
    case NumericOid:
        return numeric(c.v);
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
    case ByteaOid:
        return 0;
    default:
        if (!isNumber(c.type)) // a text, read as the file engine reads one
            return std::strtod(QByteArray(c.v, c.length).constData(), nullptr);
        return double(cellInteger(c));
    }
}

qint64 cellInteger(const Cell& c) {
    if (c.null)
        return 0;
    switch (c.type) {
    case BoolOid:
        return *c.v ? 1 : 0;
    case Int2Oid:
        return qFromBigEndian<qint16>(c.v);
    case Int4Oid:
        return qFromBigEndian<qint32>(c.v);
    case Int8Oid:
        return qFromBigEndian<qint64>(c.v);
    case Float8Oid:
    case Float4Oid:
    case NumericOid:
        return qint64(cellNumber(c));
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
    case ByteaOid:
        return 0;
    default:
        return std::strtoll(QByteArray(c.v, c.length).constData(), nullptr, 10);
    }
}

// Texts as they are; numbers, days and times written as the server writes them in text, into `scratch`.
const char* cellText(const Cell& c, std::array<char, 40>& scratch, int* length) {
    if (c.null || (!isNumber(c.type) && c.type != DateOid && c.type != TimestampOid && c.type != TimestampTzOid)) {
        *length = c.null ? 0 : c.length;
        return c.null ? "" : c.v;
    }
    char* out = scratch.data();
    char* end = out;
    switch (c.type) {
    case DateOid: {
        // Days since 2000-01-01.
        end = writeDay(out, QDate(2000, 1, 1).addDays(qFromBigEndian<qint32>(c.v)));
        break;
    }
    case TimestampOid:
    case TimestampTzOid: {
        // Microseconds since 2000-01-01 00:00:00; shown to the second.
        const qint64 micro = qFromBigEndian<qint64>(c.v);
        qint64 seconds = micro / 1000000 - (micro % 1000000 < 0 ? 1 : 0);
        qint64 days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
        seconds -= days * 86400;
        end = writeDay(out, QDate(2000, 1, 1).addDays(days));
        end +=
            std::snprintf(end, 16, " %02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
        break;
    }
    case Float8Oid:
    case Float4Oid:
    case NumericOid:
        end = std::to_chars(out, out + scratch.size(), cellNumber(c)).ptr;
        break;
    default:
        end = std::to_chars(out, out + scratch.size(), cellInteger(c)).ptr;
    }
    *length = int(end - out);
    return out;
}

// Values as the server reads them in text: numbers, days and times written out; a null flagged.
void serverValues(const QVariantList& values, std::vector<QByteArray>& texts, std::vector<bool>& nulls) {
    texts.clear();
    nulls.clear();
    for (const QVariant& v : values) {
        QByteArray text;
        bool null = v.isNull();
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            null = true;
            break;
        case QMetaType::Bool:
            text = v.toBool() ? "1" : "0";
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            text = QByteArray::number(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            text = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QDate:
            null = !v.toDate().isValid();
            text = Texts::date(v.toDate()).toUtf8();
            break;
        case QMetaType::QDateTime:
            text = Texts::dateTime(v.toDateTime()).toUtf8();
            break;
        default:
            text = v.toString().toUtf8();
        }
        texts.push_back(text);
        nulls.push_back(null);
    }
}

class ServerStatement final : public EngineStatement {
public:
    // A statement in the server's own dialect with `parameters` numbered placeholders; nothing in it is read
    // again.
    ServerStatement(ServerEngine& engine, const QString& sql, int parameters)
        : m_engine(engine), m_sql(sql.toUtf8()), m_parameters(parameters) {}
    ~ServerStatement() override { PQclear(m_result); }

    void bind(const QVariantList& values) override {
        if (values.size() != m_parameters)
            throw parameterMismatch(m_parameters, qsizetype(values.size()));
        reset();
        serverValues(values, m_values, m_null);
    }

    bool step() override {
        if (!m_result) {
            if (m_values.size() != size_t(m_parameters))
                throw parameterMismatch(m_parameters, qsizetype(m_values.size()));
            std::vector<const char*> values;
            for (size_t i = 0; i < m_values.size(); ++i)
                values.push_back(m_null[i] ? nullptr : m_values[i].constData());
            if (m_engine.hasPrefetched())
                m_result = m_engine.takePrefetched(ServerEngine::keyOf(m_sql, m_values, m_null));
            if (!m_result)
                m_result = m_engine.execute(m_sql.constData(), m_parameters, values.data());
            const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                const QString text = serverText(m_result, m_engine.connection());
                PQclear(m_result);
                m_result = nullptr;
                throw DbError(text);
            }
            // Rows written, also by a write that answers rows ("returning"); not the rows a select read.
            const char* command = PQcmdStatus(m_result);
            const bool write =
                command && (std::strncmp(command, "INSERT", 6) == 0 || std::strncmp(command, "UPDATE", 6) == 0 ||
                            std::strncmp(command, "DELETE", 6) == 0);
            const char* rows = PQcmdTuples(m_result);
            m_engine.noteChanges(write && rows && *rows ? std::atoi(rows) : 0);
            m_row = -1;
            // One buffer per column, made before any is handed out, so none moves afterwards.
            m_scratch.resize(size_t(PQnfields(m_result)));
        }
        if (m_row + 1 >= PQntuples(m_result)) {
            m_row = PQntuples(m_result);
            return false;
        }
        ++m_row;
        return true;
    }

    void reset() override {
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
    }

    int columnCount() const override { return m_result ? PQnfields(m_result) : describe().columns; }
    QString columnName(int i) const override {
        return QString::fromUtf8(PQfname(m_result ? m_result : describe().result, i));
    }
    QString columnDeclaredType(int i) const override {
        switch (PQftype(m_result ? m_result : describe().result, i)) {
        case BoolOid:
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
            return QStringLiteral("INTEGER");
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            return QStringLiteral("REAL");
        case DateOid:
            return QStringLiteral("DATE");
        case TimestampOid:
        case TimestampTzOid:
            return QStringLiteral("DATETIME");
        case ByteaOid:
            return QStringLiteral("BLOB");
        default:
            return QStringLiteral("TEXT");
        }
    }
    Kind kind(int i) const override { return cellKind(cell(i)); }
    // A null reads as 0 and as an empty text, as on the file.
    double number(int i) const override { return cellNumber(cell(i)); }
    qint64 integer(int i) const override { return cellInteger(cell(i)); }
    // Texts as they are; numbers, days and times written as the server writes them in text.
    const char* textData(int i, int* length) const override { return cellText(cell(i), m_scratch[i], length); }

private:
    Cell cell(int i) const {
        return {PQgetvalue(m_result, m_row, i), PQgetlength(m_result, m_row, i), PQftype(m_result, i),
                bool(PQgetisnull(m_result, m_row, i))};
    }

    // The shape of the result before the statement ran: the server describes the prepared statement.
    struct Description {
        PGresult* result = nullptr;
        int columns = 0;
    };

public:
    // The server's type of a result column, and the statement's text in the server's dialect.
    Oid columnTypeId(int i) const { return PQftype(m_result ? m_result : describe().result, i); }
    const QByteArray& serverSql() const { return m_sql; }

private:
    const Description& describe() const {
        if (!m_description.result) {
            m_engine.claimConnection();
            pg_conn* conn = m_engine.connection().handle();
            PGresult* prepared = PQprepare(conn, "", m_sql.constData(), m_parameters, nullptr);
            const bool ok = prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK;
            const QString text = ok ? QString() : serverText(prepared, m_engine.connection());
            PQclear(prepared);
            if (!ok)
                throw DbError(text);
            m_description.result = PQdescribePrepared(conn, "");
            if (!m_description.result || PQresultStatus(m_description.result) != PGRES_COMMAND_OK)
                throw DbError(serverText(m_description.result, m_engine.connection()));
            m_description.columns = PQnfields(m_description.result);
        }
        return m_description;
    }

    ServerEngine& m_engine;
    mutable std::vector<std::array<char, 40>> m_scratch; // numbers, days and times written as text
    QByteArray m_sql;
    int m_parameters = 0;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    PGresult* m_result = nullptr;
    int m_row = -1;
    mutable Description m_description;
};

// A load of a whole list: its rows come as the server's binary COPY stream, each decoded as it arrives,
// so the server's reading and this program's decoding overlap and no whole result waits in memory. A
// statement with bound values runs as any other (COPY takes none).
class ServerStreamStatement final : public EngineStatement, public ServerStream {
public:
    ServerStreamStatement(ServerEngine& engine, const QString& sql, int parameters)
        : m_engine(engine), m_plain(engine, sql, parameters) {}
    ~ServerStreamStatement() override { stop(); }

    void bind(const QVariantList& values) override {
        stop();
        m_fallback = !values.isEmpty();
        m_plain.bind(values);
    }
    bool step() override {
        if (m_fallback)
            return m_plain.step();
        if (!m_started)
            start();
        for (;;) {
            if (m_done)
                return false;
            if (!nextMessage())
                return false;
            if (parse())
                return true;
        }
    }
    void reset() override {
        stop();
        m_plain.reset();
        m_started = m_done = m_headerRead = false;
    }
    int columnCount() const override { return m_plain.columnCount(); }
    QString columnName(int i) const override { return m_plain.columnName(i); }
    QString columnDeclaredType(int i) const override { return m_plain.columnDeclaredType(i); }
    Kind kind(int i) const override { return m_fallback ? m_plain.kind(i) : cellKind(m_cells[i]); }
    double number(int i) const override { return m_fallback ? m_plain.number(i) : cellNumber(m_cells[i]); }
    qint64 integer(int i) const override { return m_fallback ? m_plain.integer(i) : cellInteger(m_cells[i]); }
    const char* textData(int i, int* length) const override {
        return m_fallback ? m_plain.textData(i, length) : cellText(m_cells[i], m_scratch[i], length);
    }

    // Another statement needs the connection: the rest of the stream is read into memory first.
    void drain() override {
        while (m_live) {
            char* data = nullptr;
            const int n = PQgetCopyData(m_engine.connection().handle(), &data, 0);
            if (n > 0) {
                m_buffered.emplace_back(data, n);
                PQfreemem(data);
            } else {
                finishLive(n);
            }
        }
    }

private:
    void start() {
        const int columns = m_plain.columnCount();
        m_types.resize(size_t(columns));
        for (int i = 0; i < columns; ++i)
            m_types[size_t(i)] = m_plain.columnTypeId(i);
        m_cells.assign(size_t(columns), Cell{"", 0, 0, true});
        m_scratch.resize(size_t(columns));
        m_engine.sendAhead();
        pg_conn* conn = m_engine.connection().handle();
        const QByteArray copy = "copy (" + m_plain.serverSql() + ") to stdout (format binary)";
        PGresult* r = PQexec(conn, copy.constData());
        if (!r || PQresultStatus(r) != PGRES_COPY_OUT) {
            const QString text = serverText(r, m_engine.connection());
            PQclear(r);
            throw DbError(text);
        }
        PQclear(r);
        m_started = true;
        m_live = true;
        m_engine.setStream(this);
    }

    // The next message of the stream into m_message; false at its end.
    bool nextMessage() {
        releaseMessage();
        if (!m_buffered.empty()) {
            m_kept = std::move(m_buffered.front());
            m_buffered.pop_front();
            m_message = m_kept.constData();
            m_length = int(m_kept.size());
            return true;
        }
        if (!m_live) {
            m_done = true;
            return false;
        }
        char* data = nullptr;
        const int n = PQgetCopyData(m_engine.connection().handle(), &data, 0);
        if (n > 0) {
            m_owned = data;
            m_message = data;
            m_length = n;
            return true;
        }
        finishLive(n);
        m_done = m_buffered.empty();
        return !m_done && nextMessage();
    }

    // The stream's end on the connection: its closing result, checked.
    void finishLive(int status) {
        pg_conn* conn = m_engine.connection().handle();
        m_live = false;
        m_engine.setStream(nullptr);
        QString error;
        if (status == -2)
            error = serverText(nullptr, m_engine.connection());
        while (PGresult* r = PQgetResult(conn)) {
            if (error.isEmpty() && PQresultStatus(r) != PGRES_COMMAND_OK)
                error = serverText(r, m_engine.connection());
            PQclear(r);
        }
        if (!error.isEmpty()) {
            m_buffered.clear();
            m_done = true;
            throw DbError(error);
        }
    }

    // One row of the message into m_cells; false when the message held no row (the header or the end).
    bool parse() {
        const char* p = m_message;
        const char* end = m_message + m_length;
        auto broken = [] { return DbError(QStringLiteral("数据库服务器发来的数据不完整")); };
        if (!m_headerRead) {
            static const char signature[] = "PGCOPY\n\377\r\n";
            if (m_length < 19 || std::memcmp(p, signature, 11) != 0)
                throw broken();
            const qint32 extension = qFromBigEndian<qint32>(p + 15);
            p += 19 + extension;
            m_headerRead = true;
        }
        if (p + 2 > end)
            return false;
        const qint16 fields = qFromBigEndian<qint16>(p);
        p += 2;
        if (fields == -1)
            return false; // the end of the data
        if (fields != qint16(m_cells.size()))
            throw broken();
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (p + 4 > end)
                throw broken();
            const qint32 length = qFromBigEndian<qint32>(p);
            p += 4;
            if (length < 0) {
                m_cells[i] = {"", 0, m_types[i], true};
                continue;
            }
            if (p + length > end)
                throw broken();
            m_cells[i] = {p, length, m_types[i], false};
            p += length;
        }
        return true;
    }

    void releaseMessage() {
        if (m_owned)
            PQfreemem(m_owned);
        m_owned = nullptr;
        m_message = nullptr;
    }

    // Ends a stream not read to its end: the server is asked to stop, and what it sent meanwhile goes.
    void stop() {
        releaseMessage();
        m_buffered.clear();
        if (!m_live)
            return;
        pg_conn* conn = m_engine.connection().handle();
        if (PGcancel* cancel = PQgetCancel(conn)) {
            char errors[256];
            PQcancel(cancel, errors, sizeof errors);
            PQfreeCancel(cancel);
        }
        char* data = nullptr;
        int n = 0;
        while ((n = PQgetCopyData(conn, &data, 0)) > 0)
            PQfreemem(data);
        m_live = false;
        m_engine.setStream(nullptr);
        while (PGresult* r = PQgetResult(conn))
            PQclear(r);
    }

    ServerEngine& m_engine;
    ServerStatement m_plain;
    bool m_fallback = false;
    bool m_started = false;
    bool m_live = false; // rows still arriving on the connection
    bool m_done = false;
    bool m_headerRead = false;
    std::vector<Oid> m_types;
    std::vector<Cell> m_cells;
    mutable std::vector<std::array<char, 40>> m_scratch;
    std::deque<QByteArray> m_buffered; // read ahead because another statement needed the connection
    QByteArray m_kept;
    char* m_owned = nullptr;
    const char* m_message = nullptr;
    int m_length = 0;
};

} // namespace

ServerEngine::ServerEngine(const ServerAddress& address) : m_connection(address) {
    // Another till's lock is waited for as long as the file engine waits for its write lock.
    setUpSession();
}

ServerEngine::~ServerEngine() = default;

std::unique_ptr<EngineStatement> ServerEngine::prepare(const Sql& sql) {
    return std::make_unique<ServerStatement>(*this, sql.render(Sql::Dialect::Server), sql.parameters());
}

std::unique_ptr<EngineStatement> ServerEngine::prepareLoad(const Sql& sql) {
    return std::make_unique<ServerStreamStatement>(*this, sql.render(Sql::Dialect::Server), sql.parameters());
}

void ServerEngine::claimConnection() {
    if (m_stream)
        m_stream->drain();
    readUnread();
}

QByteArray ServerEngine::keyOf(const QByteArray& sql, const std::vector<QByteArray>& values,
                               const std::vector<bool>& null) {
    QByteArray key = sql;
    for (size_t i = 0; i < values.size(); ++i) {
        key += '\0';
        key += null[i] ? QByteArray("\1") : values[i];
    }
    return key;
}

ServerEngine::Piece ServerEngine::Owned::piece() {
    pointers.clear();
    for (size_t i = 0; i < values.size(); ++i)
        pointers.push_back(null[i] ? nullptr : values[i].constData());
    return {sql.constData(), int(values.size()), pointers.data()};
}

ServerEngine::Owned ServerEngine::own(const QString& serverSql, int parameters, const QVariantList& values) {
    if (values.size() != parameters)
        throw parameterMismatch(parameters, qsizetype(values.size()));
    Owned o;
    o.sql = serverSql.toUtf8();
    serverValues(values, o.values, o.null);
    return o;
}

std::vector<PGresult*> ServerEngine::exchange(const std::vector<Piece>& pieces) {
    pg_conn* conn = m_connection.handle();
    std::vector<PGresult*> answers(pieces.size(), nullptr);
    // Results come in the binary form: numbers as they are stored, with no text to write on the server
    // and read back here.
    ++m_roundTrips;
    if (pieces.size() == 1) {
        answers[0] = PQexecParams(conn, pieces[0].sql, pieces[0].count, nullptr, pieces[0].values, nullptr, nullptr, 1);
        return answers;
    }
    if (!PQenterPipelineMode(conn)) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                ++m_roundTrips;
            answers[i] =
                PQexecParams(conn, pieces[i].sql, pieces[i].count, nullptr, pieces[i].values, nullptr, nullptr, 1);
            const ExecStatusType status = answers[i] ? PQresultStatus(answers[i]) : PGRES_FATAL_ERROR;
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                break;
        }
        return answers;
    }
    bool sent = true;
    for (const Piece& p : pieces)
        sent = sent && PQsendQueryParams(conn, p.sql, p.count, nullptr, p.values, nullptr, nullptr, 1);
    if (sent && PQpipelineSync(conn)) {
        // Each statement's results end with a null; the pipeline's end comes as its own result. More nulls
        // than statements mean the connection broke: nothing more will come.
        size_t statement = 0;
        while (statement <= pieces.size()) {
            PGresult* r = PQgetResult(conn);
            if (!r) {
                ++statement;
                continue;
            }
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (statement < pieces.size() && !answers[statement])
                answers[statement] = r;
            else
                PQclear(r);
        }
    }
    PQexitPipelineMode(conn);
    return answers;
}

std::vector<ServerEngine::Piece> ServerEngine::aheadPieces(Ahead& ahead) {
    std::vector<Piece> pieces;
    ahead = {};
    if (!m_heldBegin.isEmpty()) {
        ahead.begin = std::exchange(m_heldBegin, QByteArray());
        pieces.push_back({ahead.begin.constData(), 0, nullptr});
        // A writing transaction also asks for its id, by which a commit whose answer the connection lost
        // is looked up.
        if (m_writing) {
            ahead.askedId = true;
            pieces.push_back({"select pg_current_xact_id()::text", 0, nullptr});
        }
    }
    ahead.writes = std::move(m_later);
    m_later.clear();
    for (Owned& w : ahead.writes)
        pieces.push_back(w.piece());
    return pieces;
}

PGresult* ServerEngine::takeAhead(const Ahead& ahead, std::vector<PGresult*>& answers) {
    size_t at = 0;
    PGresult* failure = nullptr;
    bool failed = false;
    auto check = [&](PGresult* r) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (ok || failed) {
            PQclear(r);
            return ok;
        }
        failed = true;
        failure = r ? r : PQmakeEmptyPGresult(m_connection.handle(), PGRES_FATAL_ERROR);
        return false;
    };
    if (!ahead.begin.isEmpty())
        check(std::exchange(answers[at++], nullptr));
    if (ahead.askedId) {
        PGresult* id = std::exchange(answers[at++], nullptr);
        if (failed)
            PQclear(id);
        else
            noteXid(id);
    }
    for (size_t i = 0; i < ahead.writes.size(); ++i) {
        PGresult* w = std::exchange(answers[at++], nullptr);
        const char* rows = w && !failed && PQresultStatus(w) == PGRES_COMMAND_OK ? PQcmdTuples(w) : nullptr;
        if (rows && *rows)
            m_totalChanges += std::atoi(rows);
        check(w);
    }
    return failure;
}

void ServerEngine::sendWithoutWaiting(const char* sql) {
    claimConnection();
    pg_conn* conn = m_connection.handle();
    if (PQstatus(conn) != CONNECTION_OK)
        return;
    if (PQenterPipelineMode(conn)) {
        if (PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 1) && PQpipelineSync(conn)) {
            m_unread = 1;
            return;
        }
        PQexitPipelineMode(conn);
    }
    PQclear(exchange({{sql, 0, nullptr}})[0]);
}

void ServerEngine::sendAhead() {
    if (!m_inTransaction)
        settle();
    claimConnection();
    if (m_heldBegin.isEmpty() && m_later.empty())
        return;
    ensureConnected();
    Ahead ahead;
    std::vector<PGresult*> answers = exchange(aheadPieces(ahead));
    if (PGresult* failed = takeAhead(ahead, answers)) {
        const QString text = serverText(failed, m_connection);
        PQclear(failed);
        throw DbError(text);
    }
}

void ServerEngine::readUnread() {
    if (m_unread == 0)
        return;
    const int statements = std::exchange(m_unread, 0);
    pg_conn* conn = m_connection.handle();
    int statement = 0;
    while (statement <= statements) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            ++statement;
            continue;
        }
        const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (end)
            break;
    }
    PQexitPipelineMode(conn);
}

void ServerEngine::clearPrefetched() {
    for (auto& [key, result] : m_prefetched)
        PQclear(result);
    m_prefetched.clear();
}

PGresult* ServerEngine::takePrefetched(const QByteArray& key) {
    for (auto it = m_prefetched.begin(); it != m_prefetched.end(); ++it)
        if (it->first == key) {
            PGresult* r = it->second;
            m_prefetched.erase(it);
            return r;
        }
    return nullptr;
}

void ServerEngine::executeLater(const Sql& sql, const QVariantList& values) {
    // Outside a transaction nothing is sent ahead: a write there is its own transaction and waits.
    if (!m_inTransaction) {
        Engine::executeLater(sql, values);
        return;
    }
    if (m_lostInTransaction)
        throw DbError(lostText(m_connection.address().describe()));
    m_later.push_back(own(sql.render(Sql::Dialect::Server), sql.parameters(), values));
}

void ServerEngine::prefetch(const std::vector<std::pair<Sql, QVariantList>>& statements) {
    // Answers kept ahead are of one transaction's moment: outside one, each statement asks when it runs.
    if (!m_inTransaction)
        return;
    // The answers wait in memory; a few dozen statements at a time stay well within what the connection
    // buffers both ways while the pipeline is sent.
    constexpr size_t kAtOnce = 64;
    for (size_t from = 0; from < statements.size(); from += kAtOnce) {
        claimConnection();
        ensureConnected();
        std::vector<Owned> owned;
        std::vector<QByteArray> keys;
        for (size_t i = from; i < std::min(statements.size(), from + kAtOnce); ++i) {
            const auto& [sql, values] = statements[i];
            owned.push_back(own(sql.render(Sql::Dialect::Server), sql.parameters(), values));
            keys.push_back(keyOf(owned.back().sql, owned.back().values, owned.back().null));
        }
        Ahead ahead;
        std::vector<Piece> pieces = aheadPieces(ahead);
        const size_t first = pieces.size();
        for (Owned& o : owned)
            pieces.push_back(o.piece());
        std::vector<PGresult*> answers = exchange(pieces);
        PGresult* failed = takeAhead(ahead, answers);
        for (size_t i = 0; i < owned.size(); ++i) {
            PGresult* r = answers[first + i];
            const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            // A statement that failed keeps its answer too: stepped, it tells its own failure. Those the
            // failure aborted, and all after a failure sent ahead, run again when stepped.
            if (!failed && r && status != PGRES_PIPELINE_ABORTED)
                m_prefetched.emplace_back(keys[i], r);
            else
                PQclear(r);
        }
        if (failed) {
            const QString text = serverText(failed, m_connection);
            PQclear(failed);
            if (PQstatus(m_connection.handle()) != CONNECTION_OK)
                m_lostInTransaction = m_inTransaction;
            throw DbError(text);
        }
    }
}

void ServerEngine::readAfterCommit(const FeedMark* since) {
    if (since && m_feed != 0)
        m_followHorizon = since->horizon;
    else
        m_followHorizon.reset();
}

void ServerEngine::settle() {
    m_followHorizon.reset();
    if (!m_readBegun)
        return;
    m_readBegun = false;
    clearPrefetched();
    sendWithoutWaiting("rollback");
}

QString ServerEngine::lostText(const QString& where) {
    return QStringLiteral("与数据库服务器 %1 的连接已断开，这次操作没有保存。程序会自动重新连接，请稍后再试。")
        .arg(where);
}

QString ServerEngine::uncertainText(const QString& where) {
    return QStringLiteral("与数据库服务器 %1 的连接在保存时断开，还不能确定这次操作是否已经保存。"
                          "请等连接恢复后查看记录再决定是否重做，以免重复。")
        .arg(where);
}

void ServerEngine::begin(bool writing) {
    // The read transaction a commit began ahead for the follower (see readAfterCommit).
    if (!writing && m_readBegun && !m_inTransaction) {
        m_readBegun = false;
        m_inTransaction = true;
        m_writing = false;
        m_xid.clear();
        noteSnapshot(true);
        return;
    }
    settle();
    // A transaction that only reads sees one moment throughout and writes nothing.
    const QByteArray sql =
        writing ? QByteArray("begin") : QByteArray("begin isolation level repeatable read read only");
    noteSnapshot(!writing);
    if (!beginHeld()) {
        PQclear(holdBegin(sql, writing));
        return;
    }
    prepare(QString::fromLatin1(sql))->step();
}

void ServerEngine::commit() { finish(true); }
void ServerEngine::rollback() { finish(false); }

void ServerEngine::finish(bool commit) {
    noteSnapshot(false);
    PGresult* r = endTransaction(commit ? QByteArray("commit") : QByteArray("rollback"), commit);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK) {
        const QString text = serverText(r, connection());
        PQclear(r);
        throw DbError(text);
    }
    PQclear(r);
}

PGresult* ServerEngine::holdBegin(const QByteArray& sql, bool writing) {
    ensureConnected();
    m_heldBegin = sql;
    m_inTransaction = true;
    m_writing = writing;
    m_xid.clear();
    return PQmakeEmptyPGresult(m_connection.handle(), PGRES_COMMAND_OK);
}

void ServerEngine::ensureConnected() {
    if (PQstatus(m_connection.handle()) == CONNECTION_OK && !m_lostInTransaction)
        return;
    // A transaction whose connection broke is gone on the server: nothing more of it may run, least of all
    // on a new connection, where it would run outside any transaction.
    if (m_inTransaction) {
        m_lostInTransaction = true;
        throw DbError(lostText(m_connection.address().describe()));
    }
    if (!reconnect(false))
        throw DbError(lostText(m_connection.address().describe()));
}

bool ServerEngine::connectionLost() const {
    return PQstatus(m_connection.handle()) != CONNECTION_OK || m_lostInTransaction;
}

bool ServerEngine::reconnect(bool now) {
    if (m_inTransaction)
        return false;
    if (PQstatus(m_connection.handle()) == CONNECTION_OK)
        return true;
    const qint64 clock = QDateTime::currentMSecsSinceEpoch();
    if (!now && clock < m_nextAttempt)
        return false;
    if (m_stream) // a stream on a broken connection ends with it
        m_stream->drain();
    if (std::exchange(m_unread, 0) > 0) // answers that will not come
        PQexitPipelineMode(m_connection.handle());
    if (!m_connection.reset(3000)) {
        // Tried again after a while that doubles up to ten seconds: no loop that keeps the machine busy.
        m_backoff = std::min(m_backoff * 2, 10000);
        m_nextAttempt = clock + m_backoff;
        return false;
    }
    m_backoff = 500;
    m_nextAttempt = 0;
    ++m_generation;
    m_heldBegin.clear();
    m_later.clear();
    clearPrefetched();
    m_readBegun = false;
    m_followHorizon.reset();
    m_inSnapshot = false;
    m_snapshotFeed.reset();
    setUpSession();
    if (m_listening)
        prepare(QStringLiteral("listen %1").arg(ServerSchema::changeChannel))->step();
    // What became of a write whose commit could not be confirmed.
    if (!m_uncertainXid.isEmpty()) {
        const QByteArray xid = std::exchange(m_uncertainXid, QByteArray());
        const std::optional<bool> saved = committed(xid);
        if (saved)
            m_notice = *saved ? QStringLiteral("连接断开前的那次操作已经保存。")
                              : QStringLiteral("连接断开前的那次操作没有保存。");
    }
    return true;
}

void ServerEngine::setUpSession() {
    // Dates and times in the form the program reads and writes.
    prepare(QStringLiteral("set datestyle to 'ISO, YMD'"))->step();
    prepare(QStringLiteral("set client_min_messages to warning"))->step();
    prepare(QStringLiteral("set lock_timeout = %1").arg(m_lockTimeout))->step();
}

std::optional<bool> ServerEngine::committed(const QByteArray& xid) {
    claimConnection();
    const char* values[] = {xid.constData()};
    // The server ends the transaction of a connection that went as soon as it notices: a transaction still
    // running is asked about again for a few seconds.
    for (int attempt = 0; attempt < 30; ++attempt) {
        PGresult* r = PQexecParams(m_connection.handle(), "select pg_xact_status($1::xid8)", 1, nullptr, values,
                                   nullptr, nullptr, 0);
        QByteArray status;
        if (r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0))
            status = PQgetvalue(r, 0, 0);
        PQclear(r);
        if (status == "committed")
            return true;
        if (status == "aborted")
            return false;
        if (status != "in progress")
            return std::nullopt;
        QThread::msleep(100);
    }
    return std::nullopt;
}

PGresult* ServerEngine::endTransaction(const QByteArray& sql, bool commit) {
    claimConnection();
    pg_conn* conn = m_connection.handle();
    const QString where = m_connection.address().describe();
    const bool lost = m_lostInTransaction || PQstatus(conn) != CONNECTION_OK;
    const std::optional<qint64> follow = std::exchange(m_followHorizon, std::nullopt);
    const bool writing = m_writing;
    auto ended = [&] {
        m_inTransaction = false;
        m_lostInTransaction = false;
        m_writing = false;
        m_xid.clear();
        m_heldBegin.clear();
        m_later.clear();
        clearPrefetched();
    };
    // Nothing of a rolled-back transaction needs to reach the server that it has not had yet; a begin
    // still held back means nothing did.
    if (!commit)
        m_later.clear();
    if (!m_heldBegin.isEmpty() && m_later.empty()) {
        ended();
        return PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
    }
    if (lost) {
        ended();
        if (!commit) // the server rolled back what it had when the connection went
            return PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
        throw DbError(lostText(where));
    }
    // The end of a transaction whose answer nobody needs waits for nothing: a rollback, or the commit of
    // one that only read. The server has ended it before it reads the next statement.
    if (!commit || (!writing && m_later.empty())) {
        ended();
        sendWithoutWaiting(sql.constData());
        return PQmakeEmptyPGresult(conn, PGRES_COMMAND_OK);
    }
    // Writes whose begin is still held go first, with the transaction's id: a commit sent in the same
    // exchange as the begin could not be looked up when the connection broke before the id came.
    if (!m_heldBegin.isEmpty()) {
        Ahead first;
        std::vector<Piece> pieces = aheadPieces(first);
        std::vector<PGresult*> answers = exchange(pieces);
        if (PGresult* failed = takeAhead(first, answers)) {
            const bool broke = PQstatus(conn) != CONNECTION_OK;
            if (!broke)
                sendWithoutWaiting("rollback");
            ended();
            if (broke) {
                PQclear(failed);
                throw DbError(lostText(where));
            }
            return failed;
        }
    }
    // The commit goes with the writes still kept and, for the follower that reads right after it, the
    // begin of its read transaction and its read of the feed: one round trip for all.
    Ahead ahead;
    std::vector<Piece> pieces = aheadPieces(ahead);
    const size_t at = pieces.size();
    pieces.push_back({sql.constData(), 0, nullptr});
    Owned feed;
    const QByteArray readBegin("begin isolation level repeatable read read only");
    if (follow) {
        feed = own(feedStatement().render(Sql::Dialect::Server), 1, {*follow});
        pieces.push_back({readBegin.constData(), 0, nullptr});
        pieces.push_back(feed.piece());
    }
    const QByteArray xid = m_xid;
    std::vector<PGresult*> answers = exchange(pieces);
    PGresult* failedAhead = takeAhead(ahead, answers);
    PGresult* r = answers[at];
    const bool ok = !failedAhead && r && PQresultStatus(r) == PGRES_COMMAND_OK;
    const bool broke = !ok && PQstatus(conn) != CONNECTION_OK;
    ended();
    if (follow) {
        PGresult* began = answers[at + 1];
        PGresult* read = answers[at + 2];
        const bool readOk =
            ok && began && PQresultStatus(began) == PGRES_COMMAND_OK && read && PQresultStatus(read) == PGRES_TUPLES_OK;
        PQclear(began);
        if (readOk) {
            m_readBegun = true;
            m_prefetched.emplace_back(keyOf(feed.sql, feed.values, feed.null), read);
        } else {
            PQclear(read);
            if (ok && began && PQresultStatus(began) == PGRES_COMMAND_OK && PQstatus(conn) == CONNECTION_OK)
                sendWithoutWaiting("rollback");
        }
    }
    if (failedAhead && !broke) {
        // A write sent with the commit failed: the transaction stays open, aborted, until it is rolled back.
        PQclear(r);
        sendWithoutWaiting("rollback");
        return failedAhead;
    }
    PQclear(failedAhead);
    if (!broke)
        return r;
    // The connection broke around the commit: the server may have committed or not. A new connection asks
    // it what became of the transaction.
    PQclear(r);
    if (!writing || xid.isEmpty())
        throw DbError(lostText(where));
    if (!reconnect(true)) {
        m_uncertainXid = xid;
        throw DbError(uncertainText(where));
    }
    const std::optional<bool> saved = committed(xid);
    if (!saved) {
        m_uncertainXid = xid;
        throw DbError(uncertainText(where));
    }
    if (!*saved)
        throw DbError(lostText(where));
    return PQmakeEmptyPGresult(m_connection.handle(), PGRES_COMMAND_OK);
}

PGresult* ServerEngine::execute(const char* sql, int count, const char* const* values) {
    if (!m_inTransaction)
        settle();
    claimConnection();
    ensureConnected();
    // A begin held back, and writes kept for later, go in one pipeline with this statement: one round
    // trip for all. A begin in a pipeline opens a transaction that outlasts the pipeline's end, as one
    // sent alone does.
    Ahead ahead;
    std::vector<Piece> pieces = aheadPieces(ahead);
    pieces.push_back({sql, count, values});
    std::vector<PGresult*> answers = exchange(pieces);
    if (PGresult* failed = takeAhead(ahead, answers)) {
        PQclear(answers.back());
        return failed;
    }
    return answers.back();
}

void ServerEngine::noteXid(PGresult* id) {
    if (id && PQresultStatus(id) == PGRES_TUPLES_OK && PQntuples(id) == 1)
        m_xid = QByteArray(PQgetvalue(id, 0, 0));
    PQclear(id);
}

QString ServerEngine::takeNotice() { return std::exchange(m_notice, QString()); }

void ServerEngine::noteChanges(int rows) {
    m_changes = rows;
    m_totalChanges += rows;
}

std::unique_ptr<EngineStatement> ServerEngine::prepareInsert(const Sql& insert, const QString& key) {
    // The insert answers its new key itself: one round trip, and no sequence to look up afterwards.
    return prepare(insert + Sql(" returning ") + Sql::name(key));
}

qint64 ServerEngine::dataVersion() {
    if (m_feed < 0) {
        auto has = prepare(QStringLiteral("select to_regclass('changefeed') is not null"));
        has->step();
        m_feed = has->integer(0) != 0 ? 1 : 0;
    }
    if (m_feed == 0)
        return 0;
    // The server's snapshot changes with every transaction that writes, wherever it commits in the order
    // of the feed's numbers; a restore renews the epoch.
    const Position at = position();
    return qint64(qHash(at.snapshot)) ^ (qint64(qHash(at.epoch)) << 20);
}

namespace {
// The feed's position as the epoch row and the server's snapshot tell it (see ServerEngine::positionOf).
constexpr char kPositionColumns[] = "epoch, pruned, pg_snapshot_xmin(pg_current_snapshot())::text::bigint, "
                                    "pg_current_snapshot()::text";
} // namespace

Sql ServerEngine::feedStatement() {
    // The position and the entries since the mark in one round trip: the epoch row beside every entry (or
    // alone, with none); the entries count only when the position says they follow on from the mark.
    return QStringLiteral("select %1, f.seq, f.tbl, f.rowkey, f.tx, f.kind from (select * from "
                          "changefeed_epoch limit 1) e left join changefeed f on f.tx >= ? order by f.seq")
        .arg(QLatin1String(kPositionColumns));
}

ServerEngine::Position ServerEngine::position() {
    // Inside a transaction that reads one moment of the shop the answer holds until it ends.
    if (m_snapshotFeed)
        return *m_snapshotFeed;
    auto st = prepare(QStringLiteral("select %1 from changefeed_epoch limit 1").arg(QLatin1String(kPositionColumns)));
    return keepPosition(st->step() ? positionOf(*st) : Position());
}

ServerEngine::Position ServerEngine::positionOf(const EngineStatement& st) {
    Position at;
    int length = 0;
    const char* text = st.textData(0, &length);
    at.epoch = QString::fromUtf8(text, length);
    at.pruned = st.integer(1);
    at.horizon = st.integer(2);
    text = st.textData(3, &length);
    at.snapshot = QByteArray(text, length);
    return at;
}

ServerEngine::Position ServerEngine::keepPosition(const Position& at) {
    if (m_inSnapshot)
        m_snapshotFeed = at;
    return at;
}

FeedMark ServerEngine::feedMark() {
    const Position at = position();
    FeedMark mark;
    mark.epoch = at.epoch;
    mark.horizon = at.horizon;
    // Entries of transactions that may still be running at the next look are remembered as applied.
    auto st = prepare(QStringLiteral("select seq from changefeed where tx >= ? order by seq"));
    st->bind({at.horizon});
    while (st->step())
        mark.applied.push_back(st->integer(0));
    return mark;
}

FeedRead ServerEngine::readFeed(const FeedMark& since) {
    // Transactions commit in any order, whatever feed numbers they drew. Every transaction older than the
    // oldest one running at this moment has ended, so its entries are all visible now; younger ones'
    // entries are read again next time, and those already applied are skipped.
    FeedRead read;
    auto note = [&](const Position& at) {
        read.next.epoch = at.epoch;
        read.next.horizon = std::max(at.horizon, since.horizon);
        read.known = at.epoch == since.epoch && at.pruned < since.horizon;
    };
    auto entry = [&](EngineStatement& st, int at) {
        const qint64 seq = st.integer(at);
        if (st.integer(at + 3) >= read.next.horizon)
            read.next.applied.push_back(seq);
        if (std::binary_search(since.applied.begin(), since.applied.end(), seq))
            return;
        int length = 0, kindLength = 0;
        const char* table = st.textData(at + 1, &length);
        const QString tableName = QString::fromUtf8(table, length);
        const char* kind = st.textData(at + 4, &kindLength);
        read.entries.push_back({seq, tableName, st.integer(at + 2), FeedEntry::kindOf(kind, kindLength)});
    };
    if (m_snapshotFeed) {
        note(*m_snapshotFeed);
        if (!read.known)
            return read;
        auto st =
            prepare(QStringLiteral("select seq, tbl, rowkey, tx, kind from changefeed where tx >= ? order by seq"));
        st->bind({since.horizon});
        while (st->step())
            entry(*st, 0);
        return read;
    }
    auto st = prepare(feedStatement());
    st->bind({since.horizon});
    bool first = true;
    while (st->step()) {
        if (std::exchange(first, false))
            note(keepPosition(positionOf(*st)));
        if (read.known && st->kind(4) != EngineStatement::Kind::Null)
            entry(*st, 4);
    }
    if (first)
        note(keepPosition({})); // no epoch row: nothing is known
    return read;
}

void ServerEngine::noteSnapshot(bool begins) {
    m_inSnapshot = begins;
    m_snapshotFeed.reset();
}

void ServerEngine::copyIn(const QString& table, const QStringList& columns,
                          const std::function<bool(QByteArray& line)>& nextLine) {
    claimConnection();
    pg_conn* conn = m_connection.handle();
    auto fail = [&](PGresult* r) {
        const QString text = serverText(r, m_connection);
        PQclear(r);
        throw DbError(text);
    };
    sendAhead();
    QStringList names;
    for (const QString& c : columns)
        names << QLatin1Char('"') + QString(c).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    const QByteArray sql =
        QStringLiteral("copy \"%1\" (%2) from stdin").arg(table.toLower(), names.join(QLatin1Char(','))).toUtf8();
    PGresult* started = PQexec(conn, sql.constData());
    if (!started || PQresultStatus(started) != PGRES_COPY_IN)
        fail(started);
    PQclear(started);
    QByteArray line;
    bool sent = true;
    qint64 rows = 0;
    while (sent && nextLine(line)) {
        line.append('\n');
        sent = PQputCopyData(conn, line.constData(), int(line.size())) == 1;
        ++rows;
    }
    PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent");
    PGresult* done = PQgetResult(conn);
    if (!done || PQresultStatus(done) != PGRES_COMMAND_OK)
        fail(done);
    PQclear(done);
    while (PGresult* more = PQgetResult(conn))
        PQclear(more);
    noteChanges(int(rows));
}

int ServerEngine::changeSocket() {
    if (PQstatus(m_connection.handle()) != CONNECTION_OK)
        return -1;
    if (!m_listening) {
        prepare(QStringLiteral("listen %1").arg(ServerSchema::changeChannel))->step();
        m_listening = true;
    }
    return PQsocket(m_connection.handle());
}

bool ServerEngine::takeChangeNotes() {
    pg_conn* conn = m_connection.handle();
    // While a list's rows stream in, the announcements wait: the stream is not read here.
    if (PQstatus(conn) != CONNECTION_OK || m_stream)
        return false;
    readUnread();
    // Announcements that came in with the answers to other statements wait in libpq's queue; new ones
    // are read from the socket without waiting.
    PQconsumeInput(conn);
    bool announced = false;
    while (PGnotify* note = PQnotifies(conn)) {
        announced = true;
        PQfreemem(note);
    }
    return announced;
}

void ServerEngine::setBusyTimeout(int milliseconds) {
    // How long a statement waits for another till's lock.
    m_lockTimeout = qMax(0, milliseconds);
    prepare(QStringLiteral("set lock_timeout = %1").arg(m_lockTimeout))->step();
}

QStringList ServerEngine::tableColumns(const QString& table) {
    auto st = prepare(QStringLiteral("select column_name from information_schema.columns where table_schema = "
                                     "current_schema() and table_name = ? order by ordinal_position"));
    st->bind({table});
    QStringList names;
    while (st->step()) {
        int n = 0;
        const char* s = st->textData(0, &n);
        names << QString::fromUtf8(s, n);
    }
    return names;
}
