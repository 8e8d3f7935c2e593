#include "data/rowwriter.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/postgresreader.h"
#include "data/sqlitereader.h"
#include "data/textutil.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

namespace rowwriter {
namespace {

// Runs a write through the driver to its end (a result's rows past the
// first are read too) and checks how it ended.
QVector<QVariant> runToEnd(Connection &connection, QSqlQuery &query, const QString &sql)
{
    struct Reset
    {
        QSqlQuery &query;
        ~Reset() { query.finish(); }
    } reset{query};
    bool ran = false;
    QVector<QSqlRecord> rows; // a write returns one row; the rest are read to the end
    connection.wait([&] {
        ran = query.exec(sql);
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

// The values a dataset binds (see bindValue) as the engine takes them; any
// other value as its text, as Qt's driver binds it.
void bindAll(sqlite3_stmt *statement, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        const int at = i + 1;
        if (v.isNull()) {
            sqlite3_bind_null(statement, at);
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
            sqlite3_bind_int64(statement, at, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(statement, at, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(statement, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

// A cell of the returned row as Qt's driver gives it.
QVariant cell(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QVariant();
    }
}

// The SQLite write on the engine's handle, its statement prepared once per
// text: Qt's driver turns every value into UTF-16 and back and builds a
// record per row, which cost a charge of six writes a quarter of its time.
// It is stepped to its end and checked there: SQLite finishes (and, out of
// a transaction, commits) a statement only then, so a failure such as a
// full disk shows there and nowhere else.
QVector<QVariant> runOnHandle(Connection &connection, sqlite3_stmt *statement, const QVariantList &values)
{
    struct Reset
    {
        sqlite3_stmt *statement;
        ~Reset()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};
    bindAll(statement, values);
    QVector<QVariant> row;
    int step = SQLITE_DONE;
    connection.wait([&] {
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            if (row.isEmpty()) {
                const int columns = sqlite3_column_count(statement);
                row.resize(columns);
                for (int i = 0; i < columns; ++i)
                    row[i] = cell(statement, i);
            }
    });
    if (step != SQLITE_DONE)
        throw sqlitereader::engineError(sqlite3_db_handle(statement), "Unable to fetch row");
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
        // On the session itself, from this thread: handing each write to the
        // waiting thread cost two thread wake-ups a statement.
        if (auto done = postgresreader::execute(connection, text, "Unable to create query"))
            return done->firstRow;
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        return runToEnd(connection, query, text);
    }
    return runOnHandle(connection, connection.sqlitePrepared(sql), values);
}

} // namespace rowwriter
