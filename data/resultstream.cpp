/*
 * Streams a statement's rows on a side session opened on first use by session(). count() runs its
 * own counting query, and next() starts the statement on its first call. Each next() then fetches
 * one row under the connection's fetch wait and fills m_row from the libpq result when there is
 * one, else from the driver's values. After the end or a failure, m_done makes every later next()
 * return false.
 */
#include "data/resultstream.h"

#include "data/cellvalue.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/sidesession.h"
#include "data/textutil.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <charconv>
#include <libpq-fe.h>

ResultStream::ResultStream(Connection &connection, const QString &sql, const QVector<schema::Kind> &kinds,
                           const QVector<int> &columns)
    : m_connection(connection), m_sql(sql), m_kinds(kinds), m_columns(columns), m_row(columns.size())
{
}

ResultStream::~ResultStream()
{
    // The query is finished and destroyed before the side session it runs on.
    if (m_query)
        m_query->finish();
    m_query.reset();
    m_side.reset();
}

Connection &ResultStream::session()
{
    if (!m_side)
        m_side = std::make_unique<SideSession>(m_connection);
    return m_side->connection();
}

qint64 ResultStream::count()
{
    Connection &connection = session();
    connection.beforeStatement();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool counted = false;
    connection.wait([&] {
        // The statement becomes a subquery on a separate QSqlQuery, so m_query is not started and
        // no rows travel.
        counted = query.exec(QStringLiteral("select count(*) from (%1) as counted").arg(m_sql)) && query.next();
    });
    if (!counted)
        throw DbError(query.lastError().text());
    return query.value(0).toLongLong();
}

void ResultStream::start()
{
    Connection &connection = session();
    connection.beforeStatement();
    m_query = std::make_unique<QSqlQuery>(connection.database());
    // Forward only: the driver keeps one row (PostgreSQL: single-row mode).
    m_query->setForwardOnly(true);
    bool ran = false;
    connection.wait([&] { ran = m_query->exec(m_sql); });
    if (!ran)
        throw DbError(m_query->lastError().text());
}

bool ResultStream::next()
{
    if (m_done)
        return false;
    // Started lazily, so count() can run before it.
    if (!m_query)
        start();
    bool fetched = false;
    session().wait([&] { fetched = m_query->next(); }, Connection::Wait::Fetch);
    if (!fetched) {
        const QSqlError error = m_query->lastError();
        m_query->finish();
        // Set before throwing, so a failed statement is not fetched from again.
        m_done = true;
        if (error.isValid())
            throw DbError(error.text());
        return false;
    }
    if (PGresult *result = cellvalue::pgResult(*m_query)) {
        // In single-row mode each result holds only the current row, at index 0. Otherwise the
        // whole result is held, and at() indexes it: the sixth row is at 5.
        const int r = PQntuples(result) == 1 ? 0 : m_query->at();
        for (int i = 0; i < m_columns.size(); ++i)
            m_row[i] = cellvalue::fromPg(result, r, m_columns[i], m_kinds.value(m_columns[i]));
    } else {
        for (int i = 0; i < m_columns.size(); ++i)
            m_row[i] = cellvalue::normalise(m_query->value(m_columns[i]), m_kinds.value(m_columns[i]));
    }
    return true;
}
