/*
 * Builds the benchmarks' fixed data set and gives direct access to the same database through the
 * engine's C API. open() parses the connection string and opens both the client Connection and the
 * matching RawEngine: SqliteRaw on the file, or PostgresRaw on a conninfo built from the parsed
 * parts. ensure() then reads the bench_dataset marker through the raw side; when the marker is
 * missing or names another set, generate() rebuilds the schema through the client and streams rows
 * from a seeded Generator through Loader into each table, all inside one raw transaction. The
 * marker is written last, so a fill that stops part way is redone on the next run.
 */
#pragma once
// The benchmarks' data set: three years of a front desk (20,000 owners with
// paid-until dates, about 2 million charge lines on 740,000 vouchers, some
// left open, 100,000 refunds, a million log entries), generated once into the
// benchmark database through the engine's own C API and reused; and that API
// itself (RawEngine), which bench_windows also times statements through.
//   benchdata::open(CONNECTION, &client) opens both sides on one database;
//   benchdata::ensure(client, raw) generates the data set when it is missing.
#include "bench/benchconnection.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/textutil.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace benchdata {

// What the data set is; a database holding another one is filled afresh.
inline const char *const DataSetName =
    "owners 20000, lines ~2000000 over 2023-12-13..2026-12-12, refunds 100000, log 1000000, v1";
// An inclusive range of days: generate() spreads vouchers, refunds and log entries over
// FirstDay.daysTo(LastDay) + 1 = 1096 days, and owners are paid until LastDay plus 0 to 364 days.
inline const QDate FirstDay(2023, 12, 13);
inline const QDate LastDay(2026, 12, 12);
// These are the defaults for Sizes, and DataSetName spells them out; change the name along with
// any of them, or an existing database holding the old set is reused as it is.
constexpr int Owners = 20000;
constexpr int TargetLines = 2000000;
constexpr int Refunds = 100000;
constexpr int LogEntries = 1000000;

// Fractional milliseconds from the timer's nanoseconds; for example, 1,500,000 ns gives 1.5.
inline double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// ---------------------------------------------------------------------------
// The engine's own C API on the same database.

class RawEngine
{
public:
    // Both implementations here throw DbError carrying the engine's message whenever a statement
    // fails to prepare, run or step.
    virtual ~RawEngine() = default;
    // Runs the statement and reads every row, touching every cell; returns the rows.
    virtual qint64 rows(const QByteArray &sql) = 0;
    // Runs the statement, reads `wanted` rows (or all when fewer) and returns the
    // milliseconds that took; the rest of the result is dropped outside the time.
    virtual double firstRows(const QByteArray &sql, int wanted, qint64 *read) = 0;
    // The first cell of the first row as text (empty without a row).
    virtual QByteArray value(const QByteArray &sql) = 0;
    // Each row's cells as texts, for walks that add up values.
    virtual void each(const QByteArray &sql, const std::function<void(const std::vector<const char *> &)> &row) = 0;
    // Runs a statement whose rows, if any, are not needed.
    virtual void exec(const QByteArray &sql) = 0;
};

// A second connection to the same SQLite file the client has open, so its statements meet the
// client's locks and see its committed data.
class SqliteRaw final : public RawEngine
{
public:
    // The file is opened read-write without SQLITE_OPEN_CREATE, so it must already exist; open()
    // has the client create it first.
    explicit SqliteRaw(const QString &file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        // Waits up to 10,000 ms for a lock held by the client's connection instead of failing with
        // SQLITE_BUSY at once.
        sqlite3_busy_timeout(m_db, 10000);
        exec("pragma synchronous=NORMAL"); // as the client's connection runs
    }
    ~SqliteRaw() override { sqlite3_close(m_db); }
    sqlite3 *handle() const { return m_db; }

    qint64 rows(const QByteArray &sql) override
    {
        sqlite3_stmt *stmt = prepare(sql);
        // A negative limit tells walk() to step to the end of the result.
        const qint64 n = walk(stmt, -1);
        sqlite3_finalize(stmt);
        return n;
    }
    // Preparation falls inside the timed span, so planning cost counts. A wanted of 0 reads no
    // row, and a negative one reads every row.
    double firstRows(const QByteArray &sql, int wanted, qint64 *read) override
    {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *stmt = prepare(sql);
        *read = walk(stmt, wanted);
        const double ms = msSince(timer);
        sqlite3_finalize(stmt);
        return ms;
    }
    // A NULL first cell comes back from sqlite3_column_text as a null pointer, which gives an
    // empty QByteArray, the same as no row at all.
    QByteArray value(const QByteArray &sql) override
    {
        sqlite3_stmt *stmt = prepare(sql);
        QByteArray result;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            result = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        else if (rc != SQLITE_DONE)
            failStep(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) { // a write with returning completes at its end
        }
        sqlite3_finalize(stmt);
        return result;
    }
    // NULL cells arrive as null pointers. The pointers are only valid until the next step, so the
    // callback must copy anything it keeps.
    void each(const QByteArray &sql, const std::function<void(const std::vector<const char *> &)> &row) override
    {
        sqlite3_stmt *stmt = prepare(sql);
        const int columns = sqlite3_column_count(stmt);
        std::vector<const char *> cells(columns);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i)
                cells[i] = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
            row(cells);
        }
        if (rc != SQLITE_DONE)
            failStep(stmt);
        sqlite3_finalize(stmt);
    }
    void exec(const QByteArray &sql) override
    {
        char *error = nullptr;
        // The error text is allocated by SQLite; it is copied into a QString before sqlite3_free
        // releases it.
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error);
            sqlite3_free(error);
            throw DbError(QStringLiteral("sqlite3: ") + text);
        }
    }
    // Public because Loader binds its own inserts through it. Only the first statement in sql is
    // compiled, and the caller owns the statement and must finalize it.
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail();
        return stmt;
    }
    [[noreturn]] void fail() const
    {
        throw DbError(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    // The message is copied before the statement is finalized, so the throw leaves no statement
    // behind.
    [[noreturn]] void failStep(sqlite3_stmt *stmt) const
    {
        const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        throw DbError(QStringLiteral("sqlite3: ") + text);
    }

private:
    // Each cell is fetched and folded into m_sink by its type, so every value is really read.
    // Integers and floats add their value and text or blobs add their byte length. A row (5, 2.7,
    // 'ab') adds 5 + 2 + 2 = 9.
    qint64 walk(sqlite3_stmt *stmt, qint64 limit)
    {
        const int columns = sqlite3_column_count(stmt);
        qint64 n = 0;
        // Stops after limit rows, or at SQLITE_DONE when the result is shorter.
        while (limit < 0 || n < limit) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                failStep(stmt);
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    m_sink += sqlite3_column_int64(stmt, i);
                    break;
                case SQLITE_FLOAT:
                    m_sink += qint64(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sqlite3_column_text(stmt, i);
                    m_sink += sqlite3_column_bytes(stmt, i);
                }
            }
            ++n;
        }
        return n;
    }

    // Owned: closed in the destructor.
    sqlite3 *m_db = nullptr;
    // Only written, as the sum of everything walk() reads.
    qint64 m_sink = 0;
};

class PostgresRaw final : public RawEngine
{
public:
    // PQconnectdb returns a connection object even on failure, so its status is checked and fail()
    // reports libpq's message.
    explicit PostgresRaw(const QByteArray &conninfo) : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail();
        // With this set, a backslash inside the string literals of these statements is an ordinary
        // character.
        exec("set standard_conforming_strings = on");
    }
    ~PostgresRaw() override { PQfinish(m_conn); }
    PGconn *handle() const { return m_conn; }

    // Rows stream in libpq's single-row mode, the fastest way libpq 15 reads
    // a result as it arrives: no result is held whole, every cell is touched.
    qint64 rows(const QByteArray &sql) override
    {
        // For each non-NULL cell, the sum takes the cell's length plus its first byte, so the
        // value itself is touched; 'ab' adds 2 + 97.
        qint64 n = 0;
        stream(sql, [&](PGresult *row) {
            const int columns = PQnfields(row);
            for (int c = 0; c < columns; ++c)
                if (!PQgetisnull(row, 0, c))
                    m_sink += PQgetlength(row, 0, c) + *PQgetvalue(row, 0, c);
            ++n;
        });
        return n;
    }
    // The clock stops at the wanted-th row. When the result has fewer rows, it stops at the
    // closing PGRES_TUPLES_OK instead. A statement that returns no row set never reaches either
    // point, so it returns -1.
    double firstRows(const QByteArray &sql, int wanted, qint64 *read) override
    {
        QElapsedTimer timer;
        timer.start();
        if (!PQsendQuery(m_conn, sql.constData()) || !PQsetSingleRowMode(m_conn))
            fail();
        qint64 n = 0;
        double ms = -1;
        QString error;
        // Every result is fetched and cleared until libpq returns null, because the connection
        // takes no new query before then. An error is only remembered here, so the connection is
        // drained before the throw.
        while (PGresult *result = PQgetResult(m_conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                for (int c = 0; c < PQnfields(result); ++c)
                    m_sink += PQgetlength(result, 0, c);
                if (++n == wanted)
                    ms = msSince(timer);
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                error = QString::fromUtf8(PQresultErrorMessage(result));
            }
            if (ms < 0 && status == PGRES_TUPLES_OK)
                ms = msSince(timer);
            PQclear(result);
        }
        if (!error.isEmpty())
            throw DbError(QStringLiteral("libpq: ") + error);
        *read = std::min<qint64>(n, wanted);
        return ms;
    }
    // Reads the whole result in one go. libpq gives an empty string for a NULL cell, so NULL, no
    // row and no column all come back empty.
    QByteArray value(const QByteArray &sql) override
    {
        PGresult *result = run(sql);
        QByteArray text;
        if (PQntuples(result) > 0 && PQnfields(result) > 0)
            text = QByteArray(PQgetvalue(result, 0, 0));
        PQclear(result);
        return text;
    }
    // The vector is reused for every row. Its pointers belong to a one-row result that is cleared
    // right after the callback, so they must not be kept.
    void each(const QByteArray &sql, const std::function<void(const std::vector<const char *> &)> &row) override
    {
        std::vector<const char *> cells;
        stream(sql, [&](PGresult *result) {
            const int columns = PQnfields(result);
            cells.resize(columns);
            for (int c = 0; c < columns; ++c)
                cells[c] = PQgetisnull(result, 0, c) ? nullptr : PQgetvalue(result, 0, c);
            row(cells);
        });
    }
    void exec(const QByteArray &sql) override { PQclear(run(sql)); }

    // COPY of generated rows: tab-separated text, \N for NULL.
    void copyIn(const QByteArray &statement, const std::function<bool(std::string &)> &nextRows)
    {
        PGresult *start = PQexec(m_conn, statement.constData());
        if (PQresultStatus(start) != PGRES_COPY_IN) {
            PQclear(start);
            fail();
        }
        PQclear(start);
        std::string chunk;
        bool more = true;
        while (more) {
            chunk.clear();
            more = nextRows(chunk);
            if (!chunk.empty() && PQputCopyData(m_conn, chunk.data(), int(chunk.size())) != 1)
                fail();
        }
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            fail();
        PGresult *end = PQgetResult(m_conn);
        const bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
        PQclear(end);
        while (PGresult *rest = PQgetResult(m_conn))
            PQclear(rest);
        if (!ok)
            fail();
    }

private:
    // Sends the statement and hands over each row as a one-row result.
    template <typename F> void stream(const QByteArray &sql, F &&onRow)
    {
        if (!PQsendQuery(m_conn, sql.constData()) || !PQsetSingleRowMode(m_conn))
            fail();
        QString error;
        while (PGresult *result = PQgetResult(m_conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE)
                onRow(result);
            else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                error = QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
        }
        if (!error.isEmpty())
            throw DbError(QStringLiteral("libpq: ") + error);
    }
    // Anything other than a row set or a completed command is thrown, with the result cleared
    // first. On success, the caller must PQclear the result.
    PGresult *run(const QByteArray &sql)
    {
        PGresult *result = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString text = QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
            throw DbError(QStringLiteral("libpq: ") + text);
        }
        return result;
    }
    [[noreturn]] void fail() const
    {
        throw DbError(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(m_conn)));
    }

    // Owned: finished in the destructor.
    PGconn *m_conn;
    qint64 m_sink = 0;
};

// ---------------------------------------------------------------------------
// The data set.

const std::array<const char *, 11> FeeNames = {"水费(住宅)",   "水费(商业)",     "电费(住宅)", "电费(商业)",
                                               "物业费(住宅)", "物业费(商业)",   "押金(住宅)", "押金(商业)",
                                               "垃圾清理费",   "装修证卡工本费", "证卡押金"};
// Per mille of lines of each fee, in the order above.
const std::array<int, 11> FeeWeights = {200, 40, 200, 40, 300, 50, 30, 10, 100, 15, 15};
// Vouchers take these as 40, 25 and 35 percent.
const std::array<const char *, 3> Methods = {"现金", "银行卡", "二维码"};
// Each is inserted as a user in generate(), and vouchers, refunds and log entries pick their
// operator from the same list.
const std::array<const char *, 5> Operators = {"收费员", "王丽", "张敏", "李娜", "陈静"};
// Generator::name() picks with pick(20) here and pick(25) in GivenNames, so both counts must stay
// in step with these arrays.
const char *const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char *const GivenNames[] = {"伟", "芳", "娜", "秀英", "敏", "静",   "丽", "强", "磊", "军",   "洋",   "勇",  "艳",
                                  "杰", "娟", "涛", "明",   "超", "秀兰", "霞", "平", "刚", "桂英", "建华", "海燕"};

// Seconds since midnight on that day, written by textutil::wallClock. Callers stay below 86,400,
// the latest being 8 × 3600 + 35,999, which is 17:59:59.
inline std::string stamp(const QDate &day, int secondOfDay)
{
    return textutil::wallClock(day, QTime(0, 0).addSecs(secondOfDay)).toStdString();
}

// Non-negative cents as units with two decimals: 12345 gives "123.45" and 1205 gives "12.05".
inline std::string money(qint64 cents)
{
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

// Rows as lists of optional texts, handed to the engine's loader.
using Row = std::vector<std::optional<std::string>>;

// The fixed seed makes each run with the same Sizes draw the same numbers in the same order, as
// long as the order of the calls in generate() stays the same.
struct Generator
{
    std::mt19937_64 random{20231213};
    // Uniform enough for these small ranges: the 64-bit draw modulo below, giving 0 to below − 1.
    int pick(int below) { return int(random() % quint64(below)); }
    int fee()
    {
        // FeeWeights add up to 1000, so one of the eleven always matches and the final return is
        // not reached. For r = 450, subtracting 200, 40 and 200 leaves 10, which is under 40, so
        // the fee is index 3.
        int r = pick(1000);
        for (int i = 0; i < int(FeeWeights.size()); ++i) {
            if (r < FeeWeights[i])
                return i;
            r -= FeeWeights[i];
        }
        return 0;
    }
    std::string name()
    {
        // A surname and one given name, with a second given name in two draws out of three, since
        // pick(3) is non-zero in those.
        return std::string(Surnames[pick(20)]) + GivenNames[pick(25)] + (pick(3) ? GivenNames[pick(25)] : "");
    }
};

// Fills the tables through the engine's C API: SQLite with one prepared insert
// per table in one transaction, PostgreSQL with COPY.
class Loader
{
public:
    // engine must match the concrete type of raw, since load() casts to SqliteRaw or PostgresRaw
    // by it.
    Loader(RawEngine &raw, Engine engine) : m_raw(raw), m_engine(engine) {}

    // make(n) is called for n = 0 to count − 1 and must return one entry per column, in the order
    // of columns; nullopt becomes NULL. The SQLite branch opens no transaction of its own and
    // relies on the caller's.
    void load(const char *table, const std::vector<const char *> &columns, qint64 count,
              const std::function<Row(qint64)> &make)
    {
        QByteArray names;
        for (const char *c : columns)
            names += QByteArray(names.isEmpty() ? "" : ",") + c;
        if (m_engine == Engine::Sqlite) {
            auto &lite = static_cast<SqliteRaw &>(m_raw);
            QByteArray marks;
            for (size_t i = 0; i < columns.size(); ++i)
                marks += i ? ",?" : "?";
            sqlite3_stmt *stmt =
                lite.prepare("insert into " + QByteArray(table) + " (" + names + ") values (" + marks + ")");
            for (qint64 n = 0; n < count; ++n) {
                const Row row = make(n);
                for (size_t i = 0; i < row.size(); ++i) {
                    if (row[i])
                        sqlite3_bind_text(stmt, int(i + 1), row[i]->data(), int(row[i]->size()), SQLITE_TRANSIENT);
                    else
                        sqlite3_bind_null(stmt, int(i + 1));
                }
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    lite.failStep(stmt);
                // Resets the statement for the next row. Every parameter is bound again each time,
                // so no value carries over.
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
        } else {
            qint64 n = 0;
            static_cast<PostgresRaw &>(m_raw).copyIn("copy " + QByteArray(table) + " (" + names + ") from stdin",
                                                     [&](std::string &chunk) {
                                                         // Rows are appended until the chunk reaches 1 MiB,
                                                         // so the last row may push it a little past. Values
                                                         // go in unescaped, so generated texts must hold no
                                                         // tab, newline or backslash.
                                                         while (n < count && chunk.size() < (1 << 20)) {
                                                             const Row row = make(n++);
                                                             for (size_t i = 0; i < row.size(); ++i) {
                                                                 if (i)
                                                                     chunk += '\t';
                                                                 chunk += row[i] ? *row[i] : std::string("\\N");
                                                             }
                                                             chunk += '\n';
                                                         }
                                                         return n < count;
                                                     });
        }
    }

private:
    RawEngine &m_raw;
    Engine m_engine;
};

// A missing marker table throws DbError and so reads as false, the same as a marker naming another
// data set.
inline bool hasDataSet(RawEngine &raw)
{
    try {
        return raw.value("select name from bench_dataset") == DataSetName;
    } catch (const DbError &) {
        return false;
    }
}

// How much of each the generator makes: the benchmarks' full three years, or
// a part of them for a test (the same days, fewer rows).
struct Sizes
{
    int owners = Owners;
    int lines = TargetLines;
    int refunds = Refunds;
    int logEntries = LogEntries;
};

// The schema is rebuilt by dbsetup through the client with replace set, and the old marker is
// dropped first. Everything after that goes through the raw side in one transaction.
inline void generate(Connection &client, RawEngine &raw, const Sizes &sizes = {})
{
    dbsetup::Options options;
    options.replace = true;
    dbsetup::setUp(client, options);
    client.exec(QStringLiteral("drop table if exists bench_dataset"));
    const Engine engine = client.engine();
    Loader loader(raw, engine);
    Generator g;
    raw.exec("begin");

    // Operators: the ones who charge, and one who only looks.
    for (const char *name : Operators)
        raw.exec(QByteArray("insert into users (用户名, 密码, 开票) values ('") + name + "', '', '是')");
    raw.exec("insert into users (用户名, 密码, 开票) values ('查询员', '', '否')");

    // Owners: 50 buildings, 20 floors, 20 flats a floor; all have paid until a day.
    loader.load("yonghu", {"id", "姓名", "手机", "房号", "面积", "截止日期"}, sizes.owners, [&](qint64 n) -> Row {
        // 400 owners per building and 20 per floor: n = 425 gives building 2, floor 2, flat 6, so
        // the room is "2-206". Areas run from 50.00 to 199.99.
        const int building = int(n / 400) + 1, floor = int(n % 400) / 20 + 1, flat = int(n % 20) + 1;
        char room[32];
        std::snprintf(room, sizeof room, "%d-%d%02d", building, floor, flat);
        char phone[16];
        // "13" followed by nine zero-padded digits gives 11 characters, which fits the buffer.
        std::snprintf(phone, sizeof phone, "13%09d", g.pick(1000000000));
        return {std::to_string(n + 1),       g.name(),
                std::string(phone),          std::string(room),
                money(5000 + g.pick(15000)), stamp(LastDay.addDays(g.pick(365)), 0)};
    });

    // Vouchers of one to five lines over three years, ids in the order of their days.
    const int days = int(FirstDay.daysTo(LastDay)) + 1;
    std::vector<int> lineCounts;
    qint64 lines = 0;
    // Shares of 25, 25, 20, 15 and 15 percent give a mean of 2.7 lines, so 2,000,000 lines make
    // about 740,000 vouchers. The total can overshoot sizes.lines by up to 4, and the bill table
    // gets the real total.
    while (lines < sizes.lines) {
        const int r = g.pick(100);
        const int count = r < 25 ? 1 : r < 50 ? 2 : r < 70 ? 3 : r < 85 ? 4 : 5;
        lineCounts.push_back(count);
        lines += count;
    }
    const qint64 vouchers = qint64(lineCounts.size());
    // Each voucher's total, summed while the bill lines are made, so each dlyndx amount equals the
    // sum of its lines; bill must therefore be loaded before dlyndx.
    std::vector<qint64> voucherCents(vouchers, 0);
    // left counts the lines still owed to the current voucher, and voucher is the 1-based id of
    // that voucher.
    qint64 lineId = 0, voucher = 0, left = 0;
    loader.load("bill", {"id", "单号", "费用", "金额", "单价", "截止日期", "是否退费"}, lines, [&](qint64) -> Row {
        if (left == 0)
            left = lineCounts[voucher++];
        --left;
        const int fee = g.fee();
        const std::string feeName = FeeNames[fee];
        qint64 unitCents = 0, cents = 0;
        std::optional<std::string> due, refunded;
        // Vouchers are spread evenly by id, about 675 a day. dlyndx uses the same formula with n =
        // voucher − 1, so a line's day is its voucher's charge day.
        const QDate day = FirstDay.addDays(qint64(voucher - 1) * days / vouchers);
        switch (fee) {
        case 4:
        case 5: { // property fees: months × unit price × area, paid for a year
            unitCents = fee == 4 ? 150 : 350;
            // For example, unit 150, 3 months and area 100 give 45,000 cents, or "450.00", paid
            // until a year after the voucher's day.
            cents = unitCents * (1 + g.pick(12)) * (60 + g.pick(100));
            due = stamp(day.addDays(365), 0);
            break;
        }
        case 6:
        case 7:
        case 10: // deposits, some refunded
            // Fixed amounts, with three in ten marked as refunded; the others leave that column
            // NULL.
            unitCents = fee == 6 ? 100000 : fee == 7 ? 300000 : 5000;
            cents = unitCents;
            if (g.pick(10) < 3)
                refunded = "是";
            break;
        default:
            unitCents = 100 + g.pick(600);
            // Quantity is 0.5 to 20.4 in tenths, rounded down in cents: unit 250 at 5.0 gives
            // 1250, or "12.50".
            cents = unitCents * (5 + g.pick(200)) / 10;
        }
        voucherCents[voucher - 1] += cents;
        return {
            std::to_string(++lineId), std::to_string(voucher), feeName, money(cents), money(unitCents), due, refunded};
    });
    loader.load("dlyndx", {"id", "用户id", "状态", "收费日期", "收费金额", "收费方式", "收费人员"}, vouchers,
                [&](qint64 n) -> Row {
                    const std::string op = Operators[g.pick(int(Operators.size()))];
                    // The operator and owner are drawn before the open check, so open and charged
                    // vouchers take the same number of draws up to that point.
                    const std::string owner = std::to_string(g.pick(sizes.owners) + 1);
                    if (g.pick(200) == 0) // left uncharged by a desk that went down
                        return {std::to_string(n + 1), owner, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt,          op};
                    // Charged vouchers get a state of "1" and a time from 08:00:00 to 17:59:59 on
                    // their spread day.
                    const QDate day = FirstDay.addDays(n * days / vouchers);
                    const int r = g.pick(100);
                    const char *method = r < 40 ? Methods[0] : r < 65 ? Methods[1] : Methods[2];
                    return {std::to_string(n + 1),
                            owner,
                            std::string("1"),
                            stamp(day, 8 * 3600 + g.pick(10 * 3600)),
                            money(voucherCents[n]),
                            std::string(method),
                            op};
                });
    loader.load("tuifei", {"操作人", "日期", "用户id", "金额", "退费方式"}, sizes.refunds, [&](qint64 n) -> Row {
        const char *const ways[] = {"现金", "微信", "支付宝"};
        const QDate day = FirstDay.addDays(n * days / sizes.refunds);
        // Refunds are 1000.00 in two draws of three and 50.00 otherwise. No id column is supplied
        // here.
        return {std::string(Operators[g.pick(int(Operators.size()))]), stamp(day, 8 * 3600 + g.pick(10 * 3600)),
                std::to_string(g.pick(sizes.owners) + 1), money(g.pick(3) ? 100000 : 5000),
                std::string(ways[g.pick(3)])};
    });
    loader.load("log", {"content", "datetime"}, sizes.logEntries, [&](qint64 n) -> Row {
        const std::string op = Operators[g.pick(int(Operators.size()))];
        const int kind = g.pick(10);
        // Six in ten entries record a charge for a generated name, three a login and one the
        // deletion of a voucher numbered 1 to 700,000.
        std::string action = kind < 6   ? "进行了物业费的收取:" + g.name()
                             : kind < 9 ? std::string("登录系统")
                                        : "删除了单据:" + std::to_string(g.pick(700000) + 1);
        const QDate day = FirstDay.addDays(n * days / sizes.logEntries);
        // The time of day depends only on n: 08:00 plus (n mod 1000) × 36 seconds, so it never
        // passes 17:59:24.
        return {op + ",进行了" + action + "的操作!", stamp(day, 8 * 3600 + int(n % 1000) * 36)};
    });
    raw.exec("commit");
    if (engine == Engine::Postgres) {
        // The identity columns continue after the loaded keys.
        for (const char *table : {"yonghu", "dlyndx", "bill"})
            raw.exec(QByteArray("select setval(pg_get_serial_sequence('") + table + "', 'id'), (select max(id) from " +
                     table + "))");
        // VACUUM cannot run inside a transaction block, which is why this comes after the commit.
        raw.exec("vacuum analyze");
    } else {
        // Refreshes the planner's statistics after the bulk load, so timed statements see the
        // loaded tables as they are.
        raw.exec("analyze");
        raw.exec("pragma optimize");
    }
    // Written only after everything else succeeded, so hasDataSet() stays false for a fill that
    // stopped part way.
    raw.exec("create table bench_dataset (name text)");
    raw.exec(QByteArray("insert into bench_dataset values ('") + DataSetName + "')");
}

// Opens the client's connection and the engine's C API on the benchmark
// database (an SQLite file is created when missing).
inline std::unique_ptr<RawEngine> open(const QString &connectionString, Connection &client)
{
    const ConnectionSpec spec = benchconnection::spec(connectionString);
    if (spec.engine == Engine::Sqlite) {
        // The client must create the file before SqliteRaw opens it, since SqliteRaw opens without
        // create.
        client.open(QStringLiteral("sqlite:") + spec.database, Connection::MissingFile::Create);
        return std::make_unique<SqliteRaw>(spec.database);
    }
    client.open(connectionString);
    QStringList conninfo;
    // Empty values are left out, so libpq's defaults apply. Single quotes are backslash-escaped
    // inside the quoted value; host "db" and port 5432 give "host='db' port='5432'".
    auto add = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            conninfo << QStringLiteral("%1='%2'").arg(QLatin1String(key),
                                                      QString(value).replace(QLatin1Char('\''), QStringLiteral("\\'")));
    };
    add("host", spec.host);
    add("port", spec.port > 0 ? QString::number(spec.port) : QString());
    add("dbname", spec.database);
    add("user", spec.user);
    add("password", spec.password);
    // The client's own session settings (its timeouts, JIT off): the same
    // server work on both sides.
    conninfo << spec.driverOptions();
    return std::make_unique<PostgresRaw>(conninfo.join(QLatin1Char(' ')).toUtf8());
}

// Generates the data set when the database does not hold it (or always, when
// asked); returns the seconds it took, 0 when it was there.
inline double ensure(Connection &client, RawEngine &raw, bool regenerate = false)
{
    double took = 0;
    // Always uses the full default Sizes; smaller sets come only from calling generate() directly.
    if (regenerate || !hasDataSet(raw)) {
        QElapsedTimer filling;
        filling.start();
        generate(client, raw);
        took = filling.elapsed() / 1000.0;
    }
    // As an upgraded database has it: the open vouchers' own index, which
    // the desks' clean-up of open vouchers reads instead of every voucher.
    raw.exec("create index if not exists dlyndx_open on dlyndx (id) where 状态 is null or 状态=''");
    return took;
}

} // namespace benchdata
