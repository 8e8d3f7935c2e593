#include "data/resultstream.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/textutil.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <charconv>
#include <libpq-fe.h>

namespace {

// The PostgreSQL result of the current row, to take each cell's text as the
// server sent it (the driver would build a QDateTime per date-time, a time
// zone lookup each).
PGresult *pgResult(const QSqlQuery &query)
{
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(handle.constData());
}

QVariant fromPg(PGresult *result, int row, int column, schema::Kind kind)
{
    if (PQgetisnull(result, row, column))
        return QVariant();
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (kind) {
    case schema::Kind::Integer: {
        qint64 v = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, v); error == std::errc() && end == text + length)
            return v;
        double d = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, d); error == std::errc() && end == text + length)
            return qint64(d);
        break;
    }
    case schema::Kind::Decimal: {
        double d = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, d); error == std::errc() && end == text + length)
            return d;
        break;
    }
    case schema::Kind::DateTime: {
        const QString raw = QString::fromLatin1(text, length);
        const QString canonical = textutil::wallClock(raw);
        return canonical.isNull() ? raw : canonical;
    }
    case schema::Kind::Text:
        break;
    }
    return QString::fromUtf8(text, length);
}

// A value from the driver (SQLite) as the dataset layer keeps it.
QVariant normalised(const QVariant &raw, schema::Kind kind)
{
    if (raw.isNull())
        return QVariant();
    const int type = raw.metaType().id();
    switch (kind) {
    case schema::Kind::Integer: {
        bool ok = false;
        const qint64 v = raw.toLongLong(&ok);
        if (ok)
            return v;
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(qint64(d)) : raw;
    }
    case schema::Kind::Decimal: {
        bool ok = false;
        const double v = raw.toDouble(&ok);
        return ok ? QVariant(v) : raw;
    }
    case schema::Kind::DateTime: {
        if (type == QMetaType::QDateTime)
            return textutil::wallClock(raw.toDateTime().date(), raw.toDateTime().time());
        if (type == QMetaType::QDate)
            return textutil::wallClock(raw.toDate(), QTime(0, 0));
        const QString text = raw.toString();
        const QString canonical = textutil::wallClock(text);
        return canonical.isNull() ? QVariant(text) : QVariant(canonical);
    }
    case schema::Kind::Text:
        if (type == QMetaType::Double)
            return textutil::general(raw.toDouble());
        if (type == QMetaType::QDateTime)
            return textutil::wallClock(raw.toDateTime().date(), raw.toDateTime().time());
        return raw.toString();
    }
    return raw;
}

} // namespace

ResultStream::ResultStream(Connection &connection, const QString &sql, const QVector<schema::Kind> &kinds,
                           const QVector<int> &columns)
    : m_connection(connection), m_sql(sql), m_kinds(kinds), m_columns(columns), m_row(columns.size())
{
}

ResultStream::~ResultStream()
{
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
    if (!query.exec(QStringLiteral("select count(*) from (%1) as counted").arg(m_sql)) || !query.next())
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
    if (!m_query->exec(m_sql))
        throw DbError(m_query->lastError().text());
}

bool ResultStream::next()
{
    if (m_done)
        return false;
    if (!m_query)
        start();
    if (!m_query->next()) {
        const QSqlError error = m_query->lastError();
        m_query->finish();
        m_done = true;
        if (error.isValid())
            throw DbError(error.text());
        return false;
    }
    if (PGresult *result = pgResult(*m_query)) {
        const int r = PQntuples(result) == 1 ? 0 : m_query->at();
        for (int i = 0; i < m_columns.size(); ++i)
            m_row[i] = fromPg(result, r, m_columns[i], m_kinds.value(m_columns[i]));
    } else {
        for (int i = 0; i < m_columns.size(); ++i)
            m_row[i] = normalised(m_query->value(m_columns[i]), m_kinds.value(m_columns[i]));
    }
    return true;
}
