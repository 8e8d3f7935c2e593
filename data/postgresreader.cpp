#include "data/postgresreader.h"

#include "data/cellvalue.h"
#include "data/connection.h"
#include "data/dberror.h"

#include <libpq-fe.h>

namespace postgresreader {
namespace {

// Type oids of the server's catalogue, and the type Qt's driver reports for
// each (columns the schema does not know take their kind from it).
int driverType(Oid type)
{
    switch (type) {
    case 16: // bool
        return QMetaType::Bool;
    case 20: // int8
        return QMetaType::LongLong;
    case 21: // int2
    case 23: // int4
        return QMetaType::Int;
    case 26: // oid
        return QMetaType::UInt;
    case 700: // float4
    case 701: // float8
    case 1700: // numeric
        return QMetaType::Double;
    case 1082: // date
        return QMetaType::QDate;
    case 1114: // timestamp
    case 1184: // timestamptz
        return QMetaType::QDateTime;
    case 17: // bytea
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

// The error in the driver's form ("<server's words>(<SQLSTATE>) QPSQL: …"),
// which the messages for the operator are told from.
QString errorText(PGconn *pg, const PGresult *result, const char *what)
{
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(pg));
    if (result)
        if (const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            text += QStringLiteral("(%1)").arg(QString::fromLatin1(state));
    return text + QStringLiteral(" QPSQL: ") + QString::fromLatin1(what);
}

class PostgresReader : public RowReader
{
public:
    PostgresReader(Connection &connection, PGconn *pg) : m_connection(connection), m_pg(pg) {}
    ~PostgresReader() override
    {
        PQclear(m_result);
        // A result left unread holds the session: the rest is read and
        // dropped, as the driver does with a query it finishes.
        if (!m_drained)
            while (PGresult *rest = PQgetResult(m_pg))
                PQclear(rest);
    }

    // Waits for the first result: its columns, and its first row if any.
    void start()
    {
        if (!next())
            return;
        const int columns = PQnfields(m_result);
        for (int i = 0; i < columns; ++i) {
            m_names << QString::fromUtf8(PQfname(m_result, i));
            m_driverTypes << driverType(PQftype(m_result, i));
        }
    }

    int read(RowStore &store, const QVector<schema::Kind> &kinds, int limit) override
    {
        int count = 0;
        const int columns = int(kinds.size());
        while (count < limit && !m_atEnd) {
            if (m_row >= PQntuples(m_result) && !next())
                break;
            if (m_row >= PQntuples(m_result))
                continue; // the result's end, or a result of no rows
            store.beginRow(columns);
            for (int i = 0; i < columns; ++i) {
                // Only an empty cell can be NULL: asked for those alone.
                const int length = PQgetlength(m_result, m_row, i);
                if (length == 0 && PQgetisnull(m_result, m_row, i))
                    store.addNull();
                else
                    cellvalue::storeText(store, PQgetvalue(m_result, m_row, i), length, kinds[i]);
            }
            store.endRow();
            ++m_row;
            ++count;
        }
        return count;
    }

private:
    // The next result of the statement (a row, in single-row mode); false at
    // its end, the session idle again. Throws DbError with the server's error
    // once the session is idle too (it stays in step for the next statement).
    bool next()
    {
        PQclear(m_result);
        m_result = nullptr;
        m_row = 0;
        for (;;) {
            m_connection.wait([] {}, Connection::Wait::Fetch);
            PGresult *result = PQgetResult(m_pg);
            if (!result) {
                m_atEnd = true;
                m_drained = true;
                if (!m_error.isEmpty())
                    throw DbError(m_error);
                return false;
            }
            const ExecStatusType status = PQresultStatus(result);
            const bool rows = status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
            if (!rows && m_error.isEmpty())
                m_error = errorText(m_pg, result, m_seenRows ? "Unable to get result" : "Unable to create query");
            if (rows && !m_rowsEnded && m_error.isEmpty()) {
                // One row at a time in single-row mode, then a result of none
                // that ends them; all at once otherwise.
                if (status != PGRES_SINGLE_TUPLE)
                    m_rowsEnded = true;
                if (status == PGRES_SINGLE_TUPLE || !m_seenRows) {
                    m_seenRows = true;
                    m_result = result;
                    return true;
                }
            }
            // Past the rows (a second statement's results) or an error: read
            // to the session's end and dropped.
            PQclear(result);
        }
    }

    Connection &m_connection;
    PGconn *m_pg;
    PGresult *m_result = nullptr;
    int m_row = 0;
    bool m_seenRows = false;
    bool m_rowsEnded = false;
    bool m_drained = false;
    QString m_error;
};

// A returned cell as Qt's driver gives it, but for date-times, which stay
// their text (the wall clock, without any zone conversion).
QVariant driverValue(const PGresult *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return QVariant();
    const QByteArray text(PQgetvalue(result, row, column), PQgetlength(result, row, column));
    switch (driverType(PQftype(result, column))) {
    case QMetaType::Bool:
        return text == "t";
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return text.toLongLong();
    case QMetaType::Double:
        return text.toDouble();
    default:
        return QString::fromUtf8(text);
    }
}

} // namespace

std::optional<Executed> execute(Connection &connection, const QString &sql, const char *what)
{
    PGconn *pg = connection.postgresHandle();
    if (!pg)
        return std::nullopt;
    if (!PQsendQuery(pg, sql.toUtf8().constData()))
        throw DbError(errorText(pg, nullptr, what));
    Executed done;
    QString error;
    bool first = true;
    // Every result is read, to the session's end, before anything is thrown:
    // the session stays in step for the next statement.
    for (;;) {
        connection.wait([] {}, Connection::Wait::Fetch);
        PGresult *result = PQgetResult(pg);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            if (first) {
                first = false;
                done.affected = QByteArray(PQcmdTuples(result)).toInt();
                done.status = QByteArray(PQcmdStatus(result));
                if (PQntuples(result) > 0) {
                    done.firstRow.resize(PQnfields(result));
                    for (int i = 0; i < done.firstRow.size(); ++i)
                        done.firstRow[i] = driverValue(result, 0, i);
                }
            }
        } else if (error.isEmpty()) {
            error = errorText(pg, result, what);
        }
        PQclear(result);
    }
    if (!error.isEmpty())
        throw DbError(error);
    return done;
}

std::unique_ptr<RowReader> open(Connection &connection, const QString &sql)
{
    PGconn *pg = connection.postgresHandle();
    if (!pg)
        return nullptr;
    if (!PQsendQuery(pg, sql.toUtf8().constData()))
        throw DbError(errorText(pg, nullptr, "Unable to create query"));
    PQsetSingleRowMode(pg);
    auto reader = std::make_unique<PostgresReader>(connection, pg);
    reader->start();
    return reader;
}

} // namespace postgresreader
