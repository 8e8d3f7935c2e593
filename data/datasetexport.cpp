#include "data/datasetexport.h"

#include "data/cellvalue.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/resultstream.h"
#include "data/textutil.h"

#include <QSqlDriver>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

// A CSV export writes its lines into a buffer of this size before handing
// them to the file: one write per megabyte, not per row.
constexpr std::size_t CsvBuffer = 1 << 20;

// Appends a text cell, quoted when it holds a comma, a quote or a line
// break (quotes doubled), as SheetWriter does.
void appendText(std::string &out, const char *text, std::size_t length)
{
    bool quote = false;
    for (std::size_t i = 0; i < length && !quote; ++i) {
        const char c = text[i];
        quote = c == ',' || c == '"' || c == '\n' || c == '\r';
    }
    if (!quote) {
        out.append(text, length);
        return;
    }
    out += '"';
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

void appendInteger(std::string &out, qint64 value)
{
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, std::size_t(end - digits));
}

// A number as the grid shows it (textutil::general: 15 significant digits,
// no trailing zeros).
void appendDouble(std::string &out, double value)
{
    if (value == 0) {
        out += '0';
        return;
    }
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::trunc(value)) {
        appendInteger(out, qint64(value));
        return;
    }
    if (!std::isfinite(value)) {
        out += textutil::general(value).toStdString();
        return;
    }
    char digits[40];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
    out.append(digits, std::size_t(end - digits));
}

// A date-time in the engine's wall-clock form: the date alone at midnight.
void appendWallClock(std::string &out, const char *text)
{
    out.append(text, std::memcmp(text + 11, "00:00:00", 8) == 0 ? 10 : 19);
}

// Any other cell: through the value the dataset layer would hold, and the
// sheet writer's own rendering of it.
void appendValue(std::string &out, const QVariant &value, schema::Kind kind)
{
    out += SheetWriter::csvCell(value, kind).toStdString();
}

PGconn *pgHandle(const Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    const char *type = handle.typeName();
    if (!handle.isValid() || !type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The rows of a statement as CSV lines, read past Qt's driver: cells go from
// the engine's own buffers (SQLite's values, libpq's texts) to the line with
// no QVariant or UTF-16 string per cell. Each cell reads as it would through
// ResultStream and SheetWriter::addRow; the few that take another form
// (a date-time in another spelling, a text in a number column) go that way.
class CsvLines
{
public:
    CsvLines(Connection &session, const QString &sql, const QVector<schema::Kind> &kinds, const QVector<int> &columns)
        : m_session(session), m_kinds(kinds), m_columns(columns)
    {
        const QByteArray text = sql.toUtf8();
        if (session.engine() == Engine::Sqlite)
            m_db = session.sqliteHandle();
        else if (session.engine() == Engine::Postgres)
            m_pg = pgHandle(session);
        if (m_db) {
            session.beforeStatement();
            if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral(" Unable to execute statement"));
        } else if (m_pg) {
            session.beforeStatement();
            bool sent = false;
            session.wait([&] { sent = PQsendQuery(m_pg, text.constData()) && PQsetSingleRowMode(m_pg); });
            if (!sent)
                throw DbError(QString::fromUtf8(PQerrorMessage(m_pg)));
            m_reading = true;
        }
    }
    ~CsvLines()
    {
        if (m_statement)
            sqlite3_finalize(m_statement);
        if (m_reading) {
            // Stopped early: the server is asked to stop sending, and what
            // is on its way is read, so the session is free for the next one.
            if (PGcancel *cancel = PQgetCancel(m_pg)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
            while (PGresult *result = PQgetResult(m_pg))
                PQclear(result);
        }
    }
    CsvLines(const CsvLines &) = delete;
    CsvLines &operator=(const CsvLines &) = delete;

    // False when the statement cannot be read past the driver.
    bool usable() const { return m_statement || m_pg; }

    // Appends the next row's line; false at the end. Throws DbError.
    bool appendNext(std::string &out)
    {
        if (m_statement)
            return appendSqlite(out);
        return appendPostgres(out);
    }

private:
    bool appendSqlite(std::string &out)
    {
        const int step = sqlite3_step(m_statement);
        if (step == SQLITE_DONE)
            return false;
        if (step != SQLITE_ROW)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral(" Unable to fetch row"));
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i)
                out += ',';
            const int c = m_columns[i];
            const schema::Kind kind = m_kinds.value(c);
            switch (sqlite3_column_type(m_statement, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(m_statement, c);
                if (kind == schema::Kind::Decimal)
                    appendDouble(out, double(v));
                else if (kind == schema::Kind::DateTime)
                    appendValue(out, cellvalue::normalise(v, kind), kind);
                else
                    appendInteger(out, v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(m_statement, c);
                if (kind == schema::Kind::Decimal || kind == schema::Kind::Text)
                    appendDouble(out, v);
                else
                    appendValue(out, cellvalue::normalise(v, kind), kind);
                break;
            }
            case SQLITE_TEXT: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c));
                const int length = sqlite3_column_bytes(m_statement, c);
                if (kind == schema::Kind::Text)
                    appendText(out, text, std::size_t(length));
                else if (kind == schema::Kind::DateTime && cellvalue::isWallClock(text, length))
                    appendWallClock(out, text);
                else
                    appendValue(out, cellvalue::normalise(QString::fromUtf8(text, length), kind), kind);
                break;
            }
            default: {
                const char *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, c));
                const int length = sqlite3_column_bytes(m_statement, c);
                appendValue(out, cellvalue::normalise(QByteArray(bytes, length), kind), kind);
            }
            }
        }
        out += "\r\n";
        return true;
    }

    bool appendPostgres(std::string &out)
    {
        if (!m_reading)
            return false;
        PGresult *result = nullptr;
        // A row already received is taken at once; otherwise the wait is
        // the connection's (the desk learns that it waits, the limit holds).
        m_session.wait([&] { result = PQgetResult(m_pg); }, Connection::Wait::Fetch);
        if (!result) {
            m_reading = false;
            return false;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_SINGLE_TUPLE) {
            const QString error = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK
                                      ? QString()
                                      : QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
            while (PGresult *rest = PQgetResult(m_pg))
                PQclear(rest);
            m_reading = false;
            if (!error.isEmpty())
                throw DbError(error);
            return false;
        }
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i)
                out += ',';
            const int c = m_columns[i];
            if (PQgetisnull(result, 0, c))
                continue;
            const schema::Kind kind = m_kinds.value(c);
            const char *text = PQgetvalue(result, 0, c);
            const int length = PQgetlength(result, 0, c);
            if (kind == schema::Kind::Text) {
                appendText(out, text, std::size_t(length));
                continue;
            }
            if (kind == schema::Kind::DateTime && cellvalue::isWallClock(text, length)) {
                appendWallClock(out, text);
                continue;
            }
            const cellvalue::ParsedText parsed = cellvalue::parseText(text, length, kind);
            switch (parsed.is) {
            case cellvalue::ParsedText::Is::Integer:
                appendInteger(out, parsed.integer);
                break;
            case cellvalue::ParsedText::Is::Decimal:
                appendDouble(out, parsed.decimal);
                break;
            case cellvalue::ParsedText::Is::Canonical:
                appendValue(out, parsed.canonical, kind);
                break;
            case cellvalue::ParsedText::Is::Kept:
                appendValue(out, QString::fromUtf8(text, length), kind);
                break;
            }
        }
        PQclear(result);
        out += "\r\n";
        return true;
    }

    Connection &m_session;
    QVector<schema::Kind> m_kinds;
    QVector<int> m_columns;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    PGconn *m_pg = nullptr;
    bool m_reading = false; // PostgreSQL: the result is still arriving
};

} // namespace

DataSetExport::DataSetExport(DataSet &rows, const QList<Column> &columns) : m_rows(rows), m_columns(columns)
{
    if (!rows.hasMoreRows())
        return;
    if (rows.state() == DataSet::State::Edit || rows.state() == DataSet::State::Insert) {
        rows.fetchMore(std::numeric_limits<int>::max());
        return;
    }
    for (int c = 0; c < rows.fieldNames().size(); ++c)
        m_kinds << rows.kindAt(c);
    for (const Column &column : columns)
        m_chosen << column.source;
    m_stream = std::make_unique<ResultStream>(rows.connection(), rows.sql(), m_kinds, m_chosen);
}

DataSetExport::~DataSetExport() = default;

qint64 DataSetExport::count()
{
    return m_stream ? m_stream->count() : m_rows.fetchedCount();
}

qint64 DataSetExport::write(SheetWriter &writer, const QString &sheetName, const Progress &progress)
{
    QList<SheetWriter::Column> titles;
    for (const Column &column : std::as_const(m_columns))
        titles << SheetWriter::Column{column.title, m_rows.kindAt(column.source)};
    writer.addSheet(sheetName, titles);

    qint64 written = 0;
    auto step = [&] { return !progress || written % ProgressStep != 0 || progress(written); };
    if (m_stream && writer.writesCsv()) {
        CsvLines lines(m_stream->session(), m_stream->sql(), m_kinds, m_chosen);
        if (lines.usable()) {
            std::string buffer;
            buffer.reserve(CsvBuffer + 4096);
            while (lines.appendNext(buffer)) {
                ++written;
                if (buffer.size() >= CsvBuffer) {
                    writer.addCsvLines(buffer.data(), qsizetype(buffer.size()));
                    buffer.clear();
                }
                if (!step())
                    return -1;
            }
            writer.addCsvLines(buffer.data(), qsizetype(buffer.size()));
            if (progress && !progress(written))
                return -1;
            return written;
        }
    }
    if (m_stream) {
        while (m_stream->next()) {
            writer.addRow(m_stream->row());
            ++written;
            if (!step())
                return -1;
        }
    } else {
        QVector<QVariant> values(m_columns.size());
        const int held = m_rows.fetchedCount();
        for (int r = 0; r < held; ++r) {
            for (int i = 0; i < m_columns.size(); ++i) {
                const int c = m_columns[i].source;
                // A date-time as its wall-clock text: no time-zone lookup per cell.
                values[i] =
                    m_rows.kindAt(c) == schema::Kind::DateTime ? QVariant(m_rows.textAt(r, c)) : m_rows.valueAt(r, c);
                if (values[i].typeId() == QMetaType::QString && values[i].toString().isEmpty() &&
                    m_rows.kindAt(c) == schema::Kind::DateTime)
                    values[i] = QVariant();
            }
            writer.addRow(values);
            ++written;
            if (!step())
                return -1;
        }
    }
    if (progress && !progress(written))
        return -1;
    return written;
}
