#pragma once
#include "data/connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The tables as the client uses them: the one description from which the
// tables are created on each engine and by which the dataset layer converts
// values written as text.
namespace schema {

enum class Kind { Integer, Text, Decimal, DateTime };

struct Column
{
    QString name;
    Kind kind;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QString key; // column assigned by the database, empty when none
};

const QList<Table> &tables();
const Table *findTable(const QString &name); // Latin letters without regard to case

// Kind of a column of a table; without a table, the kind that every table
// naming such a column agrees on (for joined results).
std::optional<Kind> columnKind(const QString &table, const QString &column);
std::optional<Kind> columnKindAnywhere(const QString &column);

// The title a grid (and a sheet exported from it) gives a result column: the
// few columns named in Latin letters get their Chinese word, every other
// column is titled by its name.
QString columnTitle(const QString &column);
// True for a date-time column that holds days (a due date): a day shows as
// the date alone, while every other date-time column shows its time of day.
bool holdsDays(const QString &column);

// The statements that create the tables, their indexes and, on PostgreSQL,
// the operators the client's statements need.
QStringList createStatements(Engine engine);

// What `velmora-setup --upgrade` adds to a database of the release before:
// the shift-close tables and their indexes, and the index of open vouchers.
// Each statement leaves alone what is there already.
QStringList upgradeStatements(Engine engine);

// True when the database already has the table yonghu.
bool hasTables(Connection &connection);
// True when the database has this table (Latin letters without regard to case).
bool hasTable(Connection &connection, const QString &table);

} // namespace schema
