#include "data/rowwriter.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/textutil.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace rowwriter {
namespace {

// Runs a write to its end and checks how it ended: SQLite finishes (and, out
// of a transaction, commits) a statement only when it is stepped to its end,
// so a failure such as a full disk shows there and nowhere else.
QVector<QVariant> runToEnd(Connection &connection, QSqlQuery &query, const QString *sql)
{
    struct Reset
    {
        QSqlQuery &query;
        ~Reset() { query.finish(); }
    } reset{query};
    bool ran = false;
    QVector<QSqlRecord> rows; // a write returns one row; the rest are read to the end
    connection.wait([&] {
        ran = sql ? query.exec(*sql) : query.exec();
        if (!ran)
            return;
        while (query.next())
            if (rows.isEmpty())
                rows << query.record();
    });
    if (!ran || query.lastError().isValid())
        throw DbError(query.lastError().text());
    QVector<QVariant> row;
    if (!rows.isEmpty()) {
        const QSqlRecord &record = rows.first();
        row.resize(record.count());
        for (int i = 0; i < record.count(); ++i)
            row[i] = record.value(i);
    }
    return row;
}

} // namespace

QVariant bindValue(schema::Kind kind, const QVariant &value)
{
    if (value.isNull())
        return QVariant(QMetaType(QMetaType::QString)); // NULL
    switch (kind) {
    case schema::Kind::Integer:
        return value.toLongLong();
    case schema::Kind::Decimal:
        return value.metaType().id() == QMetaType::Double ? textutil::general(value.toDouble()) : value.toString();
    case schema::Kind::DateTime:
    case schema::Kind::Text:
        return value.toString();
    }
    return value;
}

QString insertStatement(const QString &table, const QStringList &names, const QStringList &marks)
{
    if (names.isEmpty())
        return QStringLiteral("insert into %1 default values").arg(table);
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

QString updateStatement(const QString &table, const QStringList &names, const QStringList &marks, const QString &key)
{
    QStringList sets;
    for (int i = 0; i < names.size(); ++i)
        sets << names[i] + QLatin1Char('=') + marks[i];
    return QStringLiteral("update %1 set %2 where %3=?").arg(table, sets.join(QLatin1Char(',')), key);
}

QString deleteStatement(const QString &table, const QString &key)
{
    return QStringLiteral("delete from %1 where %2=?").arg(table, key);
}

QVector<QVariant> run(Connection &connection, const QString &sql, const QVariantList &values)
{
    if (connection.engine() == Engine::Postgres) {
        const QSqlDriver *driver = connection.database().driver();
        QString text;
        int next = 0;
        for (const QChar c : sql) {
            if (c == u'?' && next < values.size()) {
                const QVariant &v = values[next++];
                QSqlField field(QString(), v.metaType());
                field.setValue(v);
                text += driver->formatValue(field);
            } else {
                text += c;
            }
        }
        connection.beforeStatement();
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        return runToEnd(connection, query, &text);
    }
    QSqlQuery &query = connection.prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    return runToEnd(connection, query, nullptr);
}

} // namespace rowwriter
