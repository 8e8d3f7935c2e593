#pragma once
#include "data/schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Connection;

// Writing a dataset's row back: the statements and how they are run. A value
// is marked "?" in a statement and bound, or stands as an SQL expression of
// its own (a mark that is not "?").
namespace rowwriter {

// The value a cell is bound with for its column's kind: NULL as a null text,
// a decimal as its text (PostgreSQL keeps the exact number), a date-time as
// wall-clock text (no engine or driver shifts it by a time zone).
QVariant bindValue(schema::Kind kind, const QVariant &value);

// "insert into TABLE (names) values (marks)", or with default values when
// no column is given.
QString insertStatement(const QString &table, const QStringList &names, const QStringList &marks);
// "update TABLE set name=mark,… where KEY=?"
QString updateStatement(const QString &table, const QStringList &names, const QStringList &marks, const QString &key);
// "delete from TABLE where KEY=?"
QString deleteStatement(const QString &table, const QString &key);

// Runs a write with its values to its end and checks how it ended; returns
// the first row it returned as the driver gives it (empty when none). Throws
// DbError. On SQLite the statement is prepared once per text on the
// engine's handle and bound; on
// PostgreSQL the values become literals by the driver's own quoting, so the
// text alone reaches the server in one round trip.
QVector<QVariant> run(Connection &connection, const QString &sql, const QVariantList &values);

} // namespace rowwriter
