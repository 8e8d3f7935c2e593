/*
 * Wraps a forward-only QSqlQuery as a RowReader. open executes the statement and hands the query
 * to DriverReader, which records the result's column names and driver types. On each read it then
 * fetches up to limit rows, normalises each value to the caller's column kind and appends the row
 * to the RowStore.
 */
#include "data/driverreader.h"

#include "data/cellvalue.h"
#include "data/connection.h"
#include "data/dberror.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace driverreader {
namespace {

class DriverReader : public RowReader
{
public:
    DriverReader(Connection &connection, std::unique_ptr<QSqlQuery> query)
        : m_connection(connection), m_query(std::move(query))
    {
        const QSqlRecord record = m_query->record();
        for (int i = 0; i < record.count(); ++i) {
            m_names << record.fieldName(i);
            m_driverTypes << record.field(i).metaType().id();
        }
    }
    ~DriverReader() override { m_query->finish(); }

    int read(RowStore &store, const QVector<schema::Kind> &kinds, int limit) override
    {
        int count = 0;
        const int columns = int(kinds.size());
        QVector<QVariant> row(columns);
        // Once the end is reached, m_atEnd stops later calls from touching the query, so they
        // return 0.
        while (count < limit && !m_atEnd) {
            bool fetched = false;
            m_connection.wait([&] { fetched = m_query->next(); }, Connection::Wait::Fetch);
            if (!fetched) {
                m_atEnd = true;
                const QSqlError error = m_query->lastError();
                // A false next() means either the end or a failure; only a valid lastError makes
                // it a failure, and m_atEnd is set in both cases.
                if (error.isValid())
                    throw DbError(error.text());
                break;
            }
            for (int i = 0; i < columns; ++i)
                row[i] = cellvalue::normalise(m_query->value(i), kinds[i]);
            // One row buffer is reused, and every cell is overwritten before each append.
            store.append(row);
            ++count;
        }
        return count;
    }

private:
    Connection &m_connection;
    std::unique_ptr<QSqlQuery> m_query;
};

} // namespace

std::unique_ptr<RowReader> open(Connection &connection, const QString &sql)
{
    auto query = std::make_unique<QSqlQuery>(connection.database());
    query->setForwardOnly(true);
    bool ran = false;
    connection.wait([&] { ran = query->exec(sql); });
    if (!ran)
        throw DbError(query->lastError().text());
    return std::make_unique<DriverReader>(connection, std::move(query));
}

} // namespace driverreader
