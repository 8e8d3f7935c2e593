/*
 * Copies every schema table from an SQLite source into a PostgreSQL target and proves the copy by
 * comparing both sides. copy() checks the engines and that the target holds only set-up rows. It
 * opens a read transaction on the source and one transaction on the target, deletes the set-up
 * rows, streams each table through COPY in copyTable, then advances each key sequence. It then
 * runs compare() while the target transaction is still open and commits only when every table
 * matches. figures() sums amount columns with exact_sum on SQLite and sum()::text on PostgreSQL,
 * and canonical() makes both texts comparable as strings.
 */
#include "reports/ledgercopy.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "data/transaction.h"
#include "reports/exactsum.h"

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <string>

namespace ledgercopy {
namespace {

// The rows the set-up tool writes itself: replaced by the site's.
const QStringList SetUpTables = {QStringLiteral("piao"), QStringLiteral("shoufeitype"), QStringLiteral("system"),
                                 QStringLiteral("users")};
// The one account checkEmpty lets the target's users table hold, matched against its 用户名 column.
const QString SetUpAdministrator = QStringLiteral("系统管理员");

// Rows per step of the progress report.
constexpr qint64 ProgressEvery = 20000;
// Bytes sent to the server at a time.
constexpr size_t ChunkBytes = 1 << 20;

// Reaches the raw sqlite3 pointer behind the Qt connection. The driver's handle is a QVariant
// whose type name must read sqlite3*; otherwise, or when it is invalid, the copy stops with
// DbError.
sqlite3 *sqliteHandle(Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("源数据库没有 SQLite 的连接"));
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The same for the target's libpq connection. Both PGconn* and pg_conn* are accepted as the
// handle's type name; any other name, a missing one or an invalid handle throws.
PGconn *pgHandle(Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    const char *type = handle.typeName();
    if (!handle.isValid() || !type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        throw DbError(QStringLiteral("目标数据库没有 PostgreSQL 的连接"));
    return *static_cast<PGconn *const *>(handle.constData());
}

// Decimal columns in schema order. Each name's index is both its s0, s1… alias in figures and the
// position of its sum in TableFigures::sums.
QStringList amountColumns(const schema::Table &table)
{
    QStringList names;
    for (const schema::Column &c : table.columns)
        if (c.kind == schema::Kind::Decimal)
            names << c.name;
    return names;
}

QStringList columnNames(const schema::Table &table)
{
    QStringList names;
    for (const schema::Column &c : table.columns)
        names << c.name;
    return names;
}

// A sum as the one canonical decimal text, whichever engine wrote it.
QString canonical(const QString &sum)
{
    // Both engines give NULL, read as empty, when a column has no non-NULL amount, so empty counts
    // as 0. Any other text is re-added through ExactSum so the two engines' spellings agree:
    // PostgreSQL's 12.50 and SQLite's 12.5 both come out 12.5.
    if (sum.isEmpty())
        return QStringLiteral("0");
    ExactSum exact;
    if (!exact.addText(sum))
        return sum; // shown as it came; it then differs from the other side
    return exact.text();
}

TableFigures figures(Connection &connection, const schema::Table &table)
{
    // One aggregate query per table and side. On SQLite each amount goes through exact_sum with
    // the label 'table.column ' and the rowid, e.g. exact_sum(金额, 'bill.金额 ', rowid) as s0, so a
    // non-numeric amount fails naming its place. On PostgreSQL the sum and the key's maximum are
    // cast to text, so both sides read as text.
    const bool lite = connection.engine() == Engine::Sqlite;
    QStringList parts{QStringLiteral("count(*) as n")};
    const QStringList amounts = amountColumns(table);
    for (qsizetype i = 0; i < amounts.size(); ++i)
        parts << (lite ? QStringLiteral("exact_sum(%1, '%2 ', rowid) as s%3")
                             .arg(amounts.at(i), table.name + QLatin1Char('.') + amounts.at(i))
                             .arg(i)
                       : QStringLiteral("sum(%1)::text as s%2").arg(amounts.at(i)).arg(i));
    if (!table.key.isEmpty())
        parts << (lite ? QStringLiteral("max(%1) as k").arg(table.key)
                       : QStringLiteral("max(%1)::text as k").arg(table.key));
    DataSet row(connection);
    row.open(QStringLiteral("select %1 from %2").arg(parts.join(QStringLiteral(", ")), table.name));
    TableFigures f;
    f.rows = row.asInteger(QStringLiteral("n"));
    for (qsizetype i = 0; i < amounts.size(); ++i)
        f.sums << canonical(row.asText(QStringLiteral("s%1").arg(i)));
    if (!table.key.isEmpty())
        f.highestKey = row.asText(QStringLiteral("k"));
    return f;
}

// Runs a query whose single row carries the number under the alias n; every caller here names its
// result that way.
qint64 count(Connection &connection, const QString &sql)
{
    DataSet row(connection);
    row.open(sql);
    return row.asInteger(QStringLiteral("n"));
}

// The highest key SQLite ever handed out for the table (a deleted voucher's
// number is never given again), or the highest key there now.
qint64 highestIssued(Connection &source, const schema::Table &table)
{
    // Starts from the largest key present (0 for an empty table) and raises it to the table's
    // sqlite_sequence entry when there is one.
    qint64 highest =
        count(source, QStringLiteral("select coalesce(max(%1), 0) as n from %2").arg(table.key, table.name));
    DataSet known(source);
    // SQLite creates sqlite_sequence only once some table uses AUTOINCREMENT, so its presence is
    // checked in sqlite_master first; a query on it would fail where it does not exist.
    known.open(QStringLiteral("select count(*) as n from sqlite_master where name='sqlite_sequence'"));
    if (known.asInteger(QStringLiteral("n")) > 0)
        highest = std::max(highest, count(source, QStringLiteral("select coalesce(max(seq), 0) as n from "
                                                                 "sqlite_sequence where name='%1'")
                                                      .arg(table.name)));
    return highest;
}

// One value in COPY's text format.
void appendCell(std::string &out, sqlite3_stmt *statement, int column)
{
    // NULL goes as \N, the null marker of COPY's text format.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    // The text SQLite gives for a number is the decimal it stores (at most 15
    // significant digits for a real): what goes over, never a double.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // Backslash, tab, newline and carriage return have meaning in COPY's text format, so each is
    // escaped: a value holding a tab arrives as one cell, not two.
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

QString pgError(PGconn *pg, PGresult *result)
{
    // Takes the result's message, and falls back to the connection's when there is no result or
    // the result's message is empty.
    const char *text = result ? PQresultErrorMessage(result) : PQerrorMessage(pg);
    return QString::fromUtf8(text && *text ? text : PQerrorMessage(pg)).trimmed();
}

// The server's answer at the end of a COPY; empty when it took every row.
QString copyOutcome(Connection &target, PGconn *pg)
{
    // libpq needs every pending result read with PQgetResult until it returns null before the
    // connection takes another command, so the loop drains them all even after an error. Only the
    // first non-COMMAND_OK message is kept.
    QString failure;
    for (;;) {
        PGresult *result = nullptr;
        target.wait([&] { result = PQgetResult(pg); });
        if (!result)
            break;
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = pgError(pg, result);
        PQclear(result);
    }
    return failure;
}

void copyTable(Connection &source, Connection &target, const schema::Table &table, const Progress &progress)
{
    const QString columns = columnNames(table).join(QStringLiteral(", "));
    // The count gives the progress total. An empty table is reported once as 0 of 0 and never
    // starts a COPY.
    const qint64 total = count(source, QStringLiteral("select count(*) as n from %1").arg(table.name));
    if (progress)
        progress(table.name, 0, total);
    if (total == 0)
        return;

    sqlite3 *lite = sqliteHandle(source);
    sqlite3_stmt *statement = nullptr;
    // Rows are read in ascending key order, or rowid order for a table without a key.
    const QByteArray select = QStringLiteral("select %1 from %2 order by %3")
                                  .arg(columns, table.name, table.key.isEmpty() ? QStringLiteral("rowid") : table.key)
                                  .toUtf8();
    if (sqlite3_prepare_v2(lite, select.constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw DbError(
            QStringLiteral("读取源数据库的表 %1 失败:%2").arg(table.name, QString::fromUtf8(sqlite3_errmsg(lite))));
    // Finalizes the statement on every exit, including each throw below.
    struct Finalize
    {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{statement};

    target.beforeStatement();
    PGconn *pg = pgHandle(target);
    // COPY names the columns in schema order, the same order the SELECT reads them, so each
    // tab-separated cell lands in its own column. The server must answer COPY_IN before any data
    // is sent.
    const QByteArray start = QStringLiteral("copy %1 (%2) from stdin").arg(table.name, columns).toUtf8();
    PGresult *begun = nullptr;
    target.wait([&] { begun = PQexec(pg, start.constData()); });
    if (PQresultStatus(begun) != PGRES_COPY_IN) {
        const QString message = pgError(pg, begun);
        PQclear(begun);
        throw DbError(QStringLiteral("向目标数据库写入表 %1 失败:%2").arg(table.name, message));
    }
    PQclear(begun);

    const int width = int(table.columns.size());
    std::string chunk;
    // A row is appended before the size check, so a chunk can pass ChunkBytes by up to one row;
    // the extra room covers that without reallocating in most cases.
    chunk.reserve(ChunkBytes + 4096);
    qint64 done = 0;
    QString failure;
    // PQputCopyData returns 1 when the data is queued. Any other value records the connection's
    // message, which stops the loop. The chunk is cleared either way.
    auto send = [&] {
        int sent = 0;
        target.wait([&] { sent = PQputCopyData(pg, chunk.data(), int(chunk.size())); });
        chunk.clear();
        if (sent != 1)
            failure = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    };
    int rc;
    // Ends at the first send failure, at SQLITE_DONE, or at a read error, which rc keeps for the
    // check below.
    while (failure.isEmpty() && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < width; ++c) {
            if (c)
                chunk += '\t';
            appendCell(chunk, statement, c);
        }
        chunk += '\n';
        ++done;
        if (chunk.size() >= ChunkBytes)
            send();
        // Reports every 20000 rows but never at the last row, which the call after the COPY
        // reports once. With 45000 rows the reports are 0, 20000, 40000, 45000; with 40000 rows
        // they are 0, 20000, 40000.
        if (progress && done % ProgressEvery == 0 && done < total)
            progress(table.name, done, total);
    }
    if (failure.isEmpty() && rc != SQLITE_DONE)
        failure = QStringLiteral("读取源数据库失败:") + QString::fromUtf8(sqlite3_errmsg(lite));
    // The tail below ChunkBytes goes only when nothing failed; after a failure it is dropped,
    // since the COPY is then ended with an error.
    if (failure.isEmpty() && !chunk.empty())
        send();
    // A failure on either side ends the COPY with an error: the server keeps none of it.
    const QByteArray abort = failure.toUtf8();
    int ended = 0;
    // A non-null message given to PQputCopyEnd makes the server fail the COPY with that text.
    target.wait([&] { ended = PQputCopyEnd(pg, failure.isEmpty() ? nullptr : abort.constData()); });
    // The results are drained even after a failure, so the connection is left idle. Of the
    // messages, a local read or send failure wins, then PQputCopyEnd's, then the server's.
    const QString outcome = copyOutcome(target, pg);
    if (failure.isEmpty() && ended != 1)
        failure = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    if (failure.isEmpty())
        failure = outcome;
    if (!failure.isEmpty())
        throw DbError(QStringLiteral("向目标数据库写入表 %1 失败:%2").arg(table.name, failure));
    if (progress)
        progress(table.name, done, total);
}

// The target holds only what the set-up tool put there: no owner, voucher,
// line, refund, log entry or report row, and no account but the administrator.
void checkEmpty(Connection &target)
{
    // A target without the schema's tables is refused before any row is counted.
    if (!schema::hasTables(target))
        throw DbError(
            QStringLiteral("目标数据库还没有本系统的数据表:请先用 velmora-setup 建好它(不加 --demo),再复制。"));
    QStringList holding;
    // Every schema table other than the set-up ones must be empty. users is one of the set-up
    // tables and is skipped here; the query below allows it only the set-up administrator.
    for (const schema::Table &table : schema::tables()) {
        if (SetUpTables.contains(table.name))
            continue;
        if (count(target, QStringLiteral("select count(*) as n from %1").arg(table.name)) > 0)
            holding << table.name;
    }
    if (count(target, QStringLiteral("select count(*) as n from users where 用户名 <> %1")
                          .arg(textutil::quote(SetUpAdministrator))) > 0)
        holding << QStringLiteral("users");
    if (!holding.isEmpty())
        throw DbError(
            QStringLiteral("目标数据库里已经有数据(表 %1),没有复制。请复制到一个刚由 velmora-setup 建好的空数据库。")
                .arg(holding.join(QStringLiteral("、"))));
}

} // namespace

bool TableComparison::equal() const
{
    // Sums compare position by position; both sides list them in the same order because figures
    // reads both from one schema table.
    return source.rows == target.rows && source.sums == target.sums && source.highestKey == target.highestKey;
}

QString TableComparison::line() const
{
    // Writes both values with = or ≠ between them: rows 100 and 99 give 行数 100 ≠ 99.
    const auto pair = [](const QString &a, const QString &b) {
        return QStringLiteral("%1 %2 %3").arg(a, a == b ? QStringLiteral("=") : QStringLiteral("≠"), b);
    };
    QStringList parts{table.leftJustified(12),
                      QStringLiteral("行数 ") + pair(QString::number(source.rows), QString::number(target.rows))};
    // value(i) yields an empty text, not a failure, when a side has fewer sums.
    for (qsizetype i = 0; i < amountColumns.size(); ++i)
        parts << amountColumns.at(i) + QLatin1Char(' ') + pair(source.sums.value(i), target.sums.value(i));
    // The key part appears only for a table with a key and rows on at least one side.
    if (!source.highestKey.isEmpty() || !target.highestKey.isEmpty())
        parts << QStringLiteral("最大编号 ") + pair(source.highestKey, target.highestKey);
    parts << (equal() ? QStringLiteral("一致") : QStringLiteral("不一致"));
    return parts.join(QStringLiteral("  "));
}

bool Comparison::equal() const
{
    // A comparison with no tables counts as equal.
    for (const TableComparison &t : tables)
        if (!t.equal())
            return false;
    return true;
}

QStringList Comparison::lines() const
{
    QStringList all;
    for (const TableComparison &t : tables)
        all << t.line();
    return all;
}

Comparison compare(Connection &source, Connection &target)
{
    // Both connections get exact_sum before figures runs; only the SQLite query calls it.
    exactsum::install(source);
    exactsum::install(target);
    Comparison comparison;
    for (const schema::Table &table : schema::tables()) {
        TableComparison t;
        t.table = table.name;
        t.amountColumns = amountColumns(table);
        t.source = figures(source, table);
        t.target = figures(target, table);
        comparison.tables << t;
    }
    return comparison;
}

Comparison copy(Connection &source, Connection &target, const Progress &progress)
{
    // Engines and the target's emptiness are checked before any transaction opens, so a refusal
    // changes nothing.
    if (source.engine() != Engine::Sqlite)
        throw DbError(QStringLiteral("复制的来源应是嵌入式数据库(sqlite:文件)"));
    if (target.engine() != Engine::Postgres)
        throw DbError(QStringLiteral("复制的目标应是 PostgreSQL 数据库(postgresql:…)"));
    checkEmpty(target);

    // The source is read as of one moment, the target written all or nothing.
    source.begin();
    // Rolls the source's read transaction back on every exit, normal or thrown. Nothing is written
    // to the source, so this only ends the read.
    struct EndRead
    {
        Connection &c;
        ~EndRead() { c.rollback(); }
    } endRead{source};
    Transaction transaction(target);
    // The set-up tool's rows are deleted first so the site's own rows, with their ids, go in in
    // their place.
    for (const QString &table : SetUpTables)
        target.exec(QStringLiteral("delete from ") + table);
    for (const schema::Table &table : schema::tables())
        copyTable(source, target, table, progress);
    // New rows continue after every key the source ever handed out.
    for (const schema::Table &table : schema::tables()) {
        if (table.key.isEmpty())
            continue;
        const qint64 highest = highestIssued(source, table);
        const QString sequence = QStringLiteral("pg_get_serial_sequence('%1', '%2')").arg(table.name, table.key);
        // setval with true makes the next value highest+1: 55012 gives 55013. A table that never
        // issued a key gets setval(…, 1, false), so its first value is 1, since 0 lies below a
        // default sequence's minimum.
        target.exec(highest > 0 ? QStringLiteral("select setval(%1, %2, true)").arg(sequence).arg(highest)
                                : QStringLiteral("select setval(%1, 1, false)").arg(sequence));
    }
    // The comparison runs inside the open target transaction, so it sees the uncommitted copy. A
    // difference throws, and the commit below is never reached.
    const Comparison comparison = compare(source, target);
    if (!comparison.equal())
        throw DbError(QStringLiteral("复制后两边不一致,已全部撤销:\n") + comparison.lines().join(QLatin1Char('\n')));
    transaction.commit();
    // Statistics are refreshed only once the copy has committed.
    dbsetup::analyse(target);
    return comparison;
}

} // namespace ledgercopy
