#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// Moving a site from its embedded (SQLite) database to a PostgreSQL server:
// every table of the ledger copied into a database the set-up tool made, and
// both sides compared table by table. Its place is beside the reports because
// the comparison adds up every amount column exactly, as the reports do.
namespace ledgercopy {

// One table on both sides: row counts, the exact decimal sum of each amount
// column, the highest key.
struct TableFigures
{
    qint64 rows = 0;
    QStringList sums; // one per amount column, exact decimal text ("0" when none)
    QString highestKey; // empty for a table without a key or without rows
};

struct TableComparison
{
    QString table;
    QStringList amountColumns;
    TableFigures source;
    TableFigures target;
    bool equal() const;
    // "bill  行数 55012 = 55012  金额 12.5 = 12.5  …  最大id 55012 = 55012  一致"
    QString line() const;
};

struct Comparison
{
    QList<TableComparison> tables;
    bool equal() const;
    QStringList lines() const;
};

// Called as rows go over: the table, rows copied so far, rows it has.
using Progress = std::function<void(const QString &table, qint64 done, qint64 total)>;

// Compares the two databases by the figures above.
Comparison compare(Connection &source, Connection &target);

// Copies every table of `source` (SQLite) into `target` (PostgreSQL, made by
// the set-up tool, holding none of a site's rows: the set-up tool's own fee
// items, payment methods, version and administrator are replaced by the
// site's) in one transaction: every id kept, the key sequences advanced past
// the highest id the source ever handed out, amounts as the decimal text the
// source stores, date-times to the second. Before committing it compares
// both sides; a difference rolls everything back. Returns the comparison of
// a copy that committed. Throws DbError (a refusal, a failure, a difference:
// the message says which) and leaves the target as it was.
Comparison copy(Connection &source, Connection &target, const Progress &progress = {});

} // namespace ledgercopy
