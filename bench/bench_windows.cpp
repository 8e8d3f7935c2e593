// Times every window's statements on years of data, each one through the
// client's own classes and through the engine's C API (sqlite3 / libpq) on the
// same database in the same run, alternating:
//   bench_windows [--runs N] [--regenerate] [--only TEXT] CONNECTION
//   bench_windows sqlite:build/bench.db
//   bench_windows 'postgresql:host=127.0.0.1 port=5432 dbname=bench user=postgres'
// The data set (20,000 owners, about 2 million charge lines over three years,
// 100,000 refunds, a million log entries) is generated on the first run and
// reused; --regenerate makes it afresh. The database is replaced then.
//
// A window's statement is one line of statements() below.
#include "bench/benchconnection.h"
#include "charge/receipt.h"
#include "charge/voucher.h"
#include "bench/processmemory.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/textutil.h"
#include "reports/chargedetails.h"
#include "reports/dailyreport.h"
#include "reports/receivables.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

QTextStream out(stdout);

// What the data set is; a database holding another one is filled afresh.
const char *const DataSetName = "owners 20000, lines ~2000000 over 2023-12-13..2026-12-12, refunds 100000, log 1000000, v1";
const QDate FirstDay(2023, 12, 13);
const QDate LastDay(2026, 12, 12);
constexpr int Owners = 20000;
constexpr int TargetLines = 2000000;
constexpr int Refunds = 100000;
constexpr int LogEntries = 1000000;

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// ---------------------------------------------------------------------------
// The engine's own C API on the same database.

class RawEngine
{
public:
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
    virtual void exec(const QByteArray &sql) = 0;
};

class SqliteRaw final : public RawEngine
{
public:
    explicit SqliteRaw(const QString &file)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        sqlite3_busy_timeout(m_db, 10000);
        exec("pragma synchronous=NORMAL"); // as the client's connection runs
    }
    ~SqliteRaw() override { sqlite3_close(m_db); }
    sqlite3 *handle() const { return m_db; }

    qint64 rows(const QByteArray &sql) override
    {
        sqlite3_stmt *stmt = prepare(sql);
        const qint64 n = walk(stmt, -1);
        sqlite3_finalize(stmt);
        return n;
    }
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
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error);
            sqlite3_free(error);
            throw DbError(QStringLiteral("sqlite3: ") + text);
        }
    }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail();
        return stmt;
    }
    [[noreturn]] void fail() const { throw DbError(QStringLiteral("sqlite3: ") + QString::fromUtf8(sqlite3_errmsg(m_db))); }
    [[noreturn]] void failStep(sqlite3_stmt *stmt) const
    {
        const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        throw DbError(QStringLiteral("sqlite3: ") + text);
    }

private:
    qint64 walk(sqlite3_stmt *stmt, qint64 limit)
    {
        const int columns = sqlite3_column_count(stmt);
        qint64 n = 0;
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

    sqlite3 *m_db = nullptr;
    qint64 m_sink = 0;
};

class PostgresRaw final : public RawEngine
{
public:
    explicit PostgresRaw(const QByteArray &conninfo) : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail();
        exec("set standard_conforming_strings = on");
    }
    ~PostgresRaw() override { PQfinish(m_conn); }
    PGconn *handle() const { return m_conn; }

    qint64 rows(const QByteArray &sql) override
    {
        PGresult *result = run(sql);
        const int n = PQntuples(result), columns = PQnfields(result);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < columns; ++c)
                if (!PQgetisnull(result, r, c))
                    m_sink += PQgetlength(result, r, c) + *PQgetvalue(result, r, c);
        PQclear(result);
        return n;
    }
    double firstRows(const QByteArray &sql, int wanted, qint64 *read) override
    {
        QElapsedTimer timer;
        timer.start();
        if (!PQsendQuery(m_conn, sql.constData()) || !PQsetSingleRowMode(m_conn))
            fail();
        qint64 n = 0;
        double ms = -1;
        QString error;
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
    QByteArray value(const QByteArray &sql) override
    {
        PGresult *result = run(sql);
        QByteArray text;
        if (PQntuples(result) > 0 && PQnfields(result) > 0)
            text = QByteArray(PQgetvalue(result, 0, 0));
        PQclear(result);
        return text;
    }
    void each(const QByteArray &sql, const std::function<void(const std::vector<const char *> &)> &row) override
    {
        PGresult *result = run(sql);
        const int n = PQntuples(result), columns = PQnfields(result);
        std::vector<const char *> cells(columns);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < columns; ++c)
                cells[c] = PQgetisnull(result, r, c) ? nullptr : PQgetvalue(result, r, c);
            row(cells);
        }
        PQclear(result);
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
    [[noreturn]] void fail() const { throw DbError(QStringLiteral("libpq: ") + QString::fromUtf8(PQerrorMessage(m_conn))); }

    PGconn *m_conn;
    qint64 m_sink = 0;
};

// ---------------------------------------------------------------------------
// The data set.

const std::array<const char *, 11> FeeNames = {"水费(住宅)", "水费(商业)", "电费(住宅)", "电费(商业)",
                                                "物业费(住宅)", "物业费(商业)", "押金(住宅)", "押金(商业)",
                                                "垃圾清理费", "装修证卡工本费", "证卡押金"};
// Per mille of lines of each fee, in the order above.
const std::array<int, 11> FeeWeights = {200, 40, 200, 40, 300, 50, 30, 10, 100, 15, 15};
const std::array<const char *, 3> Methods = {"现金", "银行卡", "二维码"};
const std::array<const char *, 5> Operators = {"收费员", "王丽", "张敏", "李娜", "陈静"};
const char *const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char *const GivenNames[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞", "平", "刚", "桂英", "建华", "海燕"};

std::string stamp(const QDate &day, int secondOfDay)
{
    return textutil::wallClock(day, QTime(0, 0).addSecs(secondOfDay)).toStdString();
}

std::string money(qint64 cents)
{
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

// Rows as lists of optional texts, handed to the engine's loader.
using Row = std::vector<std::optional<std::string>>;

struct Generator
{
    std::mt19937_64 random{20231213};
    int pick(int below) { return int(random() % quint64(below)); }
    int fee()
    {
        int r = pick(1000);
        for (int i = 0; i < int(FeeWeights.size()); ++i) {
            if (r < FeeWeights[i])
                return i;
            r -= FeeWeights[i];
        }
        return 0;
    }
    std::string name() { return std::string(Surnames[pick(20)]) + GivenNames[pick(25)] + (pick(3) ? GivenNames[pick(25)] : ""); }
};

// Fills the tables through the engine's C API: SQLite with one prepared insert
// per table in one transaction, PostgreSQL with COPY.
class Loader
{
public:
    Loader(RawEngine &raw, Engine engine) : m_raw(raw), m_engine(engine) {}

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
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
        } else {
            qint64 n = 0;
            static_cast<PostgresRaw &>(m_raw).copyIn(
                "copy " + QByteArray(table) + " (" + names + ") from stdin", [&](std::string &chunk) {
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

bool hasDataSet(RawEngine &raw)
{
    try {
        return raw.value("select name from bench_dataset") == DataSetName;
    } catch (const DbError &) {
        return false;
    }
}

void generate(Connection &client, RawEngine &raw)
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
    loader.load("yonghu", {"id", "姓名", "手机", "房号", "面积", "截止日期"}, Owners, [&](qint64 n) -> Row {
        const int building = int(n / 400) + 1, floor = int(n % 400) / 20 + 1, flat = int(n % 20) + 1;
        char room[32];
        std::snprintf(room, sizeof room, "%d-%d%02d", building, floor, flat);
        char phone[16];
        std::snprintf(phone, sizeof phone, "13%09d", g.pick(1000000000));
        return {std::to_string(n + 1), g.name(), std::string(phone), std::string(room),
                money(5000 + g.pick(15000)), stamp(LastDay.addDays(g.pick(365)), 0)};
    });

    // Vouchers of one to five lines over three years, ids in the order of their days.
    const int days = int(FirstDay.daysTo(LastDay)) + 1;
    std::vector<int> lineCounts;
    qint64 lines = 0;
    while (lines < TargetLines) {
        const int r = g.pick(100);
        const int count = r < 25 ? 1 : r < 50 ? 2 : r < 70 ? 3 : r < 85 ? 4 : 5;
        lineCounts.push_back(count);
        lines += count;
    }
    const qint64 vouchers = qint64(lineCounts.size());
    std::vector<qint64> voucherCents(vouchers, 0);
    qint64 lineId = 0, voucher = 0, left = 0;
    loader.load("bill", {"id", "单号", "费用", "金额", "单价", "截止日期", "是否退费"}, lines, [&](qint64) -> Row {
        if (left == 0)
            left = lineCounts[voucher++];
        --left;
        const int fee = g.fee();
        const std::string feeName = FeeNames[fee];
        qint64 unitCents = 0, cents = 0;
        std::optional<std::string> due, refunded;
        const QDate day = FirstDay.addDays(qint64(voucher - 1) * days / vouchers);
        switch (fee) {
        case 4: case 5: { // property fees: months × unit price × area, paid for a year
            unitCents = fee == 4 ? 150 : 350;
            cents = unitCents * (1 + g.pick(12)) * (60 + g.pick(100));
            due = stamp(day.addDays(365), 0);
            break;
        }
        case 6: case 7: case 10: // deposits, some refunded
            unitCents = fee == 6 ? 100000 : fee == 7 ? 300000 : 5000;
            cents = unitCents;
            if (g.pick(10) < 3)
                refunded = "是";
            break;
        default:
            unitCents = 100 + g.pick(600);
            cents = unitCents * (5 + g.pick(200)) / 10;
        }
        voucherCents[voucher - 1] += cents;
        return {std::to_string(++lineId), std::to_string(voucher), feeName, money(cents), money(unitCents), due, refunded};
    });
    loader.load("dlyndx", {"id", "用户id", "状态", "收费日期", "收费金额", "收费方式", "收费人员"}, vouchers,
                [&](qint64 n) -> Row {
                    const std::string op = Operators[g.pick(int(Operators.size()))];
                    const std::string owner = std::to_string(g.pick(Owners) + 1);
                    if (g.pick(200) == 0) // left uncharged by a desk that went down
                        return {std::to_string(n + 1), owner, std::nullopt, std::nullopt, std::nullopt, std::nullopt, op};
                    const QDate day = FirstDay.addDays(n * days / vouchers);
                    const int r = g.pick(100);
                    const char *method = r < 40 ? Methods[0] : r < 65 ? Methods[1] : Methods[2];
                    return {std::to_string(n + 1), owner, std::string("1"), stamp(day, 8 * 3600 + g.pick(10 * 3600)),
                            money(voucherCents[n]), std::string(method), op};
                });
    loader.load("tuifei", {"操作人", "日期", "用户id", "金额", "退费方式"}, Refunds, [&](qint64 n) -> Row {
        const char *const ways[] = {"现金", "微信", "支付宝"};
        const QDate day = FirstDay.addDays(n * days / Refunds);
        return {std::string(Operators[g.pick(int(Operators.size()))]), stamp(day, 8 * 3600 + g.pick(10 * 3600)),
                std::to_string(g.pick(Owners) + 1), money(g.pick(3) ? 100000 : 5000), std::string(ways[g.pick(3)])};
    });
    loader.load("log", {"content", "datetime"}, LogEntries, [&](qint64 n) -> Row {
        const std::string op = Operators[g.pick(int(Operators.size()))];
        const int kind = g.pick(10);
        std::string action = kind < 6 ? "进行了物业费的收取:" + g.name()
                             : kind < 9 ? std::string("登录系统")
                                        : "删除了单据:" + std::to_string(g.pick(700000) + 1);
        const QDate day = FirstDay.addDays(n * days / LogEntries);
        return {op + ",进行了" + action + "的操作!", stamp(day, 8 * 3600 + int(n % 1000) * 36)};
    });
    raw.exec("commit");
    if (engine == Engine::Postgres) {
        // The identity columns continue after the loaded keys.
        for (const char *table : {"yonghu", "dlyndx", "bill"})
            raw.exec(QByteArray("select setval(pg_get_serial_sequence('") + table + "', 'id'), (select max(id) from " +
                     table + "))");
        raw.exec("vacuum analyze");
    } else {
        raw.exec("analyze");
        raw.exec("pragma optimize");
    }
    raw.exec("create table bench_dataset (name text)");
    raw.exec(QByteArray("insert into bench_dataset values ('") + DataSetName + "')");
}

// ---------------------------------------------------------------------------
// Memory.

using processmemory::resetPeak;
using processmemory::statusKb;

QString memoryLine(const QString &when)
{
    return QStringLiteral("%1: peak %2 MB, now %3 MB")
        .arg(when, -64)
        .arg(statusKb("VmHWM:") / 1024.0, 0, 'f', 1)
        .arg(statusKb("VmRSS:") / 1024.0, 0, 'f', 1);
}

// ---------------------------------------------------------------------------
// Statements.

struct Statement
{
    QString name;
    int runs = 0; // 0: the --runs given
    // Both return the rows they read.
    std::function<qint64(int run)> client;
    std::function<qint64(int run)> raw;
    // Grids: milliseconds to the first page of rows.
    std::function<double(int run)> clientFirst;
    std::function<double(int run)> rawFirst;
};

struct Figures
{
    QString name;
    double client = 0, raw = 0, clientFirst = -1, rawFirst = -1;
    qint64 rows = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template<typename F>
double timed(F &&action, qint64 *rows = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 n = action();
    const double ms = msSince(timer);
    if (rows)
        *rows = n;
    return ms;
}

Figures measure(const Statement &s, int runs)
{
    QList<double> client, raw, clientFirst, rawFirst;
    Figures f;
    f.name = s.name;
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first, so neither always finds the caches warm.
        qint64 clientRows = 0, rawRows = 0;
        auto runClient = [&] { client << timed([&] { return s.client(i); }, &clientRows); };
        auto runRaw = [&] { raw << timed([&] { return s.raw(i); }, &rawRows); };
        if (i % 2) {
            runRaw();
            runClient();
        } else {
            runClient();
            runRaw();
        }
        if (clientRows != rawRows)
            throw DbError(QStringLiteral("%1: the client read %2 rows, the engine %3").arg(s.name).arg(clientRows).arg(rawRows));
        f.rows = clientRows;
        if (s.clientFirst) {
            if (i % 2) {
                rawFirst << s.rawFirst(i);
                clientFirst << s.clientFirst(i);
            } else {
                clientFirst << s.clientFirst(i);
                rawFirst << s.rawFirst(i);
            }
        }
    }
    f.client = median(client);
    f.raw = median(raw);
    if (!clientFirst.isEmpty()) {
        f.clientFirst = median(clientFirst);
        f.rawFirst = median(rawFirst);
    }
    return f;
}

class Bench
{
public:
    Bench(Connection &client, RawEngine &raw) : c(client), raw(raw) {}

    // A grid: the first page as the window shows it, and every row as a grid
    // scrolled to its end reads them.
    Statement grid(const QString &name, std::function<QString(int)> sql, int runs = 0)
    {
        Statement s;
        s.name = name;
        s.runs = runs;
        s.client = [this, sql](int i) {
            DataSet q(c);
            q.open(sql(i));
            while (q.hasMoreRows())
                q.fetchMore();
            return qint64(q.fetchedCount());
        };
        s.raw = [this, sql](int i) { return raw.rows(sql(i).toUtf8()); };
        s.clientFirst = [this, sql](int i) {
            DataSet q(c);
            QElapsedTimer timer;
            timer.start();
            q.open(sql(i));
            return msSince(timer);
        };
        s.rawFirst = [this, sql](int i) {
            qint64 read = 0;
            return raw.firstRows(sql(i).toUtf8(), DataSet::PageRows, &read);
        };
        return s;
    }

    QList<Statement> statements();

    Connection &c;
    RawEngine &raw;
};

QString room(int i)
{
    return QStringLiteral("%1-%2%3").arg(i % 50 + 1).arg(i % 20 + 1).arg(i % 20 + 1, 2, 10, QLatin1Char('0'));
}

QString q(const QString &value)
{
    return textutil::quote(value);
}

QByteArray qb(const QByteArray &value)
{
    return textutil::quote(QString::fromUtf8(value)).toUtf8();
}

// A month of the last year, one per run.
std::pair<QDate, QDate> month(int i)
{
    const QDate first = QDate(LastDay.year(), LastDay.month(), 1).addMonths(-1 - i % 11);
    return {first, first.addMonths(1).addDays(-1)};
}

QString dailyListSql(int i)
{
    const auto [start, end] = month(i);
    return QStringLiteral("select ind.id as id,ind.收费日期,yonghu.姓名,yonghu.面积,yonghu.房号,ind.收费人员,ind.收费方式,"
                          "bill.费用,bill.单价,bill.金额 from dlyndx as ind join bill as bill  on ind.id=bill.单号 join "
                          "yonghu on ind.用户id=yonghu.id where 收费日期>=") +
           q(textutil::dayStart(start)) + QStringLiteral(" and 收费日期<=") + q(textutil::dayEnd(end));
}

QString refundsSumSql(int i)
{
    const auto [start, end] = month(i);
    return QStringLiteral("select sum(金额) as 金额 from tuifei where 日期>=") + q(textutil::dayStart(start)) +
           QStringLiteral(" and ") + QStringLiteral("日期<=") + q(textutil::dayEnd(end));
}

// The daily report's fifteen totals, added up in one pass over the listing.
struct DailyTotals
{
    std::array<double, 3> methods{};
    std::array<double, 11> fees{};
    double refunds = 0;
    void add(const QString &method, const QString &fee, double amount)
    {
        for (int m = 0; m < 3; ++m)
            if (method == QString::fromUtf8(Methods[m]))
                methods[m] += amount;
        for (int k = 0; k < 11; ++k)
            if (fee == QString::fromUtf8(FeeNames[k]))
                fees[k] += amount;
    }
    void add(const char *method, const char *fee, double amount)
    {
        for (int m = 0; m < 3; ++m)
            if (method && std::strcmp(method, Methods[m]) == 0)
                methods[m] += amount;
        for (int k = 0; k < 11; ++k)
            if (fee && std::strcmp(fee, FeeNames[k]) == 0)
                fees[k] += amount;
    }
};

QList<Statement> Bench::statements()
{
    QList<Statement> list;
    const QString ownerPrefix = QStringLiteral("select * from yonghu where 房号 like ");

    // 前台收费 (FrontDeskWindow)
    list << grid(QStringLiteral("front desk search, full room"),
                 [=](int i) { return ownerPrefix + textutil::likePattern(room(i)); });
    list << grid(QStringLiteral("front desk search, one digit"),
                 [=](int i) { return ownerPrefix + textutil::likePattern(QString::number(i % 10)); });

    // 物业收费 (ChargeVoucherWindow) with 费用选择 (FeeLineWindow)
    const QByteArray voucherColumns = " returning id,用户id,状态,收费日期,收费金额,收费方式,收费人员";
    const QByteArray lineColumns = " returning id,单号,费用,金额,单价,截止日期,是否退费";
    const QByteArray ownerColumns = " returning id,姓名,手机,房号,面积,截止日期";
    {
        Statement s;
        s.name = QStringLiteral("voucher window opened and closed");
        s.client = [this](int i) {
            DataSet owner(c);
            Voucher v(c, owner);
            v.loadOwner(QString::number(i * 7919 % Owners + 1));
            v.create();
            v.refresh();
            v.discardIfOpen();
            return qint64(1);
        };
        s.raw = [=, this](int i) {
            const QByteArray owner = qb(QByteArray::number(i * 7919 % Owners + 1));
            raw.rows("select * from yonghu where id=" + owner);
            const QByteArray id = qb(raw.value("insert into dlyndx (用户id) values (" + owner + ")" + voucherColumns));
            raw.value("select sum(金额) as jine from bill where 单号=" + id);
            raw.rows("select * from bill where 单号=" + id);
            raw.exec("begin");
            raw.exec("delete from dlyndx where id=" + id);
            raw.exec("delete from bill where 单号=" + id);
            raw.exec("commit");
            return qint64(1);
        };
        list << s;
    }
    {
        Statement s;
        s.name = QStringLiteral("full charge: voucher, 2 lines, refresh, charge");
        s.client = [this](int i) {
            DataSet owner(c);
            Voucher v(c, owner);
            v.loadOwner(QString::number(i * 7919 % Owners + 1));
            v.create();
            DataSet appender(c);
            appender.openForAppend(QStringLiteral("bill"));
            appendLine(appender, {v.id(), QStringLiteral("物业费(住宅)"), QStringLiteral("1341"),
                                         QStringLiteral("1.5"), QDate(2027, 12, 12)});
            appendLine(appender, {v.id(), QStringLiteral("水费(住宅)"), QStringLiteral("35"),
                                         QStringLiteral("3.5"), std::nullopt});
            v.refresh();
            v.charge(QStringLiteral("现金"), QStringLiteral("1376"), QStringLiteral("bench"),
                     QDateTime(QDate(2026, 12, 12), QTime(9, 30)));
            return qint64(1);
        };
        s.raw = [=, this](int i) {
            const QByteArray owner = qb(QByteArray::number(i * 7919 % Owners + 1));
            raw.rows("select * from yonghu where id=" + owner);
            const QByteArray id = qb(raw.value("insert into dlyndx (用户id) values (" + owner + ")" + voucherColumns));
            raw.exec("begin");
            raw.value("update yonghu set 截止日期='2027-12-12 00:00:00' where id=" + owner + ownerColumns);
            raw.value("insert into bill (单号,费用,金额,单价,截止日期) values (" + id +
                      ",'物业费(住宅)','1341','1.5','2027-12-12 00:00:00')" + lineColumns);
            raw.exec("commit");
            raw.exec("begin");
            raw.value("insert into bill (单号,费用,金额,单价) values (" + id + ",'水费(住宅)','35','3.5')" + lineColumns);
            raw.exec("commit");
            raw.value("select sum(金额) as jine from bill where 单号=" + id);
            raw.rows("select * from bill where 单号=" + id);
            raw.value("update dlyndx set 状态='1',收费日期='2026-12-12 09:30:00',收费金额='1376',收费方式='现金',"
                      "收费人员='bench' where id=" + id + voucherColumns);
            return qint64(1);
        };
        list << s;
    }
    {
        // The receipt, printed after a charge and again from the voucher lookup.
        Statement s;
        s.name = QStringLiteral("receipt queries (voucher, lines, owner)");
        auto voucherId = [](int i) { return QString::number(qint64(i) * 9973 % 700000 + 1); };
        s.client = [=, this](int i) {
            receipt::Sources sources(c);
            receipt::load(sources, voucherId(i));
            return qint64(sources.lines.recordCount());
        };
        s.raw = [=, this](int i) {
            const QByteArray id = qb(voucherId(i).toUtf8());
            QByteArray owner;
            raw.each("select * from dlyndx where id =" + id,
                     [&](const std::vector<const char *> &row) { owner = row[1]; });
            const qint64 lines = raw.rows("select * from bill where 单号 =" + id);
            raw.rows("select * from yonghu where id =" + qb(owner));
            return lines;
        };
        list << s;
    }

    // 单据查询 (VoucherLookupWindow)
    const QString lookup = QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                          "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                          "yonghu.房号 like  ");
    list << grid(QStringLiteral("voucher lookup by room"), [=](int i) { return lookup + textutil::likePattern(room(i)); });
    list << grid(QStringLiteral("voucher lookup, empty box"), [=](int) { return lookup + textutil::likePattern(QString()); }, 3);

    // 报表统计 (DailyReportWindow): a month's lines, then their totals and the refunds.
    list << grid(QStringLiteral("daily report, a month's lines"), dailyListSql, 5);
    {
        Statement s;
        s.name = QStringLiteral("daily report, a month's totals (one pass)");
        s.runs = 5;
        s.client = [this](int i) {
            DataSet lines(c);
            lines.open(dailyListSql(i));
            DailyTotals totals;
            const int method = lines.fieldIndex(QStringLiteral("收费方式"));
            const int fee = lines.fieldIndex(QStringLiteral("费用"));
            const int amount = lines.fieldIndex(QStringLiteral("金额"));
            const int n = lines.recordCount();
            for (int r = 0; r < n; ++r)
                totals.add(textutil::trim(lines.textAt(r, method)), textutil::trim(lines.textAt(r, fee)),
                           lines.valueAt(r, amount).toDouble());
            DataSet refunds(c);
            refunds.open(refundsSumSql(i));
            totals.refunds = refunds.asFloat(QStringLiteral("金额"));
            return qint64(n);
        };
        s.raw = [this](int i) {
            DailyTotals totals;
            qint64 n = 0;
            raw.each(dailyListSql(i).toUtf8(), [&](const std::vector<const char *> &row) {
                totals.add(row[6], row[7], row[9] ? std::strtod(row[9], nullptr) : 0.0);
                ++n;
            });
            const QByteArray refunds = raw.value(refundsSumSql(i).toUtf8());
            totals.refunds = std::strtod(refunds.constData(), nullptr);
            return n;
        };
        list << s;
    }

    // What the window runs: the listing's first page, then on a session
    // beside it the totals added up by the database per method and fee, and
    // the refunds. A month, and a year (the first page alone, as the
    // operator sees it before the totals follow).
    const auto year = [](int) {
        const QDate last(LastDay.year(), LastDay.month(), 1);
        return std::pair<QDate, QDate>{last.addYears(-1), last.addDays(-1)};
    };
    for (const bool wholeYear : {false, true}) {
        const std::function<std::pair<QDate, QDate>(int)> range = wholeYear ? std::function(year) : std::function(month);
        const auto choiceOf = [range](int i) {
            dailyreport::Choice choice;
            std::tie(choice.start, choice.end) = range(i);
            return choice;
        };
        Statement s;
        s.name = wholeYear ? QStringLiteral("daily report, a year: first page, then totals")
                           : QStringLiteral("daily report, a month as the window opens it");
        s.runs = wholeYear ? 3 : 5;
        s.client = [this, choiceOf](int i) {
            const dailyreport::Choice choice = choiceOf(i);
            DataSet lines(c);
            lines.open(dailyreport::listStatement(choice));
            dailyreport::totalsOf(c, choice);
            return qint64(lines.fetchedCount());
        };
        s.raw = [this, choiceOf](int i) {
            const dailyreport::Choice choice = choiceOf(i);
            qint64 n = 0;
            raw.firstRows(dailyreport::listStatement(choice).toUtf8(), DataSet::PageRows, &n);
            // The engine's own sum stands for exact_sum, which only the client registers.
            const QByteArray groups = (QStringLiteral("select 收费方式,费用,sum(金额) from (") +
                                       dailyreport::listStatement(choice) + QStringLiteral(") lines group by 收费方式,费用"))
                                          .toUtf8();
            raw.each(groups, [](const std::vector<const char *> &) {});
            raw.value(dailyreport::refundsStatement(choice.start, choice.end).toUtf8());
            return n;
        };
        s.clientFirst = [this, choiceOf](int i) {
            QElapsedTimer timer;
            timer.start();
            DataSet lines(c);
            lines.open(dailyreport::listStatement(choiceOf(i)));
            return timer.nsecsElapsed() / 1e6;
        };
        s.rawFirst = [this, choiceOf](int i) {
            qint64 n = 0;
            return raw.firstRows(dailyreport::listStatement(choiceOf(i)).toUtf8(), DataSet::PageRows, &n);
        };
        list << s;
    }

    // 收费明细 (ChargeDetailsWindow): owners, the vouchers of one, the lines of one voucher.
    list << grid(QStringLiteral("charge details, all owners"), [](int) { return chargedetails::ownersSql(QString()); });
    {
        Statement s;
        s.name = QStringLiteral("charge details, owner -> vouchers -> lines");
        auto ownersSql = [](int i) { return chargedetails::ownersSql(room(i)); };
        s.client = [=, this](int i) {
            DataSet owners(c), vouchers(c), lines(c);
            owners.open(ownersSql(i));
            vouchers.open(chargedetails::vouchersSql(owners.asText(QStringLiteral("id"))));
            lines.open(chargedetails::linesSql(vouchers.asText(QStringLiteral("id"))));
            return qint64(owners.recordCount() + vouchers.recordCount() + lines.recordCount());
        };
        s.raw = [=, this](int i) {
            // Rows counted and the first row's id kept, as the grids above show it.
            auto read = [this](const QByteArray &sql, QByteArray *firstId) {
                qint64 n = 0;
                raw.each(sql, [&](const std::vector<const char *> &row) {
                    if (n++ == 0)
                        *firstId = row[0];
                });
                return n;
            };
            QByteArray owner, voucher, line;
            const qint64 owners = read(ownersSql(i).toUtf8(), &owner);
            const qint64 vouchers = read(chargedetails::vouchersSql(QString::fromUtf8(owner)).toUtf8(), &voucher);
            return owners + vouchers + read(chargedetails::linesSql(QString::fromUtf8(voucher)).toUtf8(), &line);
        };
        list << s;
    }

    // 退费明细 (RefundDetailsWindow): a month's refunds.
    list << grid(QStringLiteral("refund details, a month"), [](int i) {
        const auto [start, end] = month(i);
        return QStringLiteral("select yh.姓名,tuifei.日期,tuifei.操作人,tuifei.金额,tuifei.退费方式 from tuifei join "
                              "yonghu as yh on tuifei.用户id=yh.id where 日期>=") +
               q(textutil::dayStart(start)) + QStringLiteral(" and 日期<=") + q(textutil::dayEnd(end));
    });

    // 应收查询 (ReceivablesWindow): the lines not refunded, and their exact total.
    list << grid(QStringLiteral("receivables, all lines"), [](int) { return receivables::listSql(QString()); }, 3);
    list << grid(QStringLiteral("receivables by voucher number"), [](int i) {
        return receivables::listSql(QString::number(35 + i % 60));
    }, 3);
    {
        Statement s;
        s.name = QStringLiteral("receivables total (engine adds up)");
        s.runs = 3;
        // The client's exact sum (exact_sum on SQLite) against the engine's own sum.
        const QString sql = QStringLiteral("select sum(金额) as total from bill where 是否退费 is NULL");
        s.client = [=, this](int) {
            receivables::total(c, QString());
            return qint64(1);
        };
        s.raw = [=, this](int) {
            raw.value(sql.toUtf8());
            return qint64(1);
        };
        list << s;
    }

    // 系统日志 (LogWindow)
    list << grid(QStringLiteral("operation log"), [](int) { return QStringLiteral("select * from log"); }, 3);

    // 业主管理 (OwnersWindow)
    list << grid(QStringLiteral("owner register search"), [](int i) {
        const QString p = textutil::likePattern(QString::number(10 + i % 90));
        return QStringLiteral("select * from yonghu  where 姓名 like ") + p + QStringLiteral(" or 手机 like ") + p +
               QStringLiteral(" or 房号 like ") + p;
    });

    // 人员管理 (OperatorsWindow)
    list << grid(QStringLiteral("operator list"), [](int) { return QStringLiteral("select 编号,用户名,密码 from users"); });
    return list;
}

// Peak memory with the biggest grids showing their first pages, as windows
// left open would hold them.
void measureMemory(Bench &bench)
{
    resetPeak();
    out << memoryLine(QStringLiteral("client before any grid")) << "\n";
    {
        DataSet lookup(bench.c);
        lookup.open(QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                   "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                   "yonghu.房号 like  ") +
                    textutil::likePattern(QString()));
        out << memoryLine(QStringLiteral("voucher lookup with an empty box open")) << "\n";
        DataSet log(bench.c), receivables(bench.c), owners(bench.c), daily(bench.c);
        log.open(QStringLiteral("select * from log"));
        receivables.open(receivables::listSql(QString()));
        owners.open(QStringLiteral("select * from yonghu "));
        daily.open(dailyListSql(0));
        for (DataSet *grid : {&lookup, &log, &receivables, &owners, &daily})
            for (int page = 0; page < 10; ++page)
                grid->fetchMore();
        out << memoryLine(QStringLiteral("and log, receivables, owners, daily report: 10 pages each")) << "\n";
    }
    out << memoryLine(QStringLiteral("all closed")) << "\n";

    // One window at a time, its grid scrolled to the very end: every row
    // read is kept. The peak counts from what the process holds before it.
    const QList<std::pair<QString, QString>> grids = {
        {QStringLiteral("voucher lookup, empty box"),
         QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,dlyndx.收费人员 from "
                        "dlyndx join yonghu on dlyndx.用户ID=yonghu.id where yonghu.房号 like  ") +
             textutil::likePattern(QString())},
        {QStringLiteral("operation log"), QStringLiteral("select * from log")},
        {QStringLiteral("receivables, all lines"), receivables::listSql(QString())},
        {QStringLiteral("daily report, a month's lines"), dailyListSql(0)},
    };
    for (const auto &[name, sql] : grids) {
        const double before = statusKb("VmRSS:") / 1024.0;
        resetPeak();
        {
            DataSet grid(bench.c);
            grid.open(sql);
            while (grid.hasMoreRows())
                grid.fetchMore();
            out << memoryLine(name + QStringLiteral(" read to its end (%1 rows, %2 MB before)")
                                         .arg(grid.fetchedCount())
                                         .arg(before, 0, 'f', 1))
                << "\n";
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"), QStringLiteral("the benchmark database"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs of a quick statement (slow ones run 3 or 5 times)"),
                                  QStringLiteral("n"), QStringLiteral("21"));
    QCommandLineOption regenerateOption(QStringLiteral("regenerate"), QStringLiteral("fill the database afresh"));
    QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("only statements whose name contains the text"),
                                  QStringLiteral("text"));
    parser.addOptions({runsOption, regenerateOption, onlyOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    try {
        const ConnectionSpec spec = benchconnection::spec(parser.positionalArguments().first());
        Connection c(QStringLiteral("bench"));
        std::unique_ptr<RawEngine> raw;
        if (spec.engine == Engine::Sqlite) {
            // Both sides open the same file, a relative name taken from here.
            c.open(QStringLiteral("sqlite:") + spec.database, Connection::MissingFile::Create);
            raw = std::make_unique<SqliteRaw>(spec.database);
        } else {
            c.open(parser.positionalArguments().first());
            QStringList conninfo;
            auto add = [&](const char *key, const QString &value) {
                if (!value.isEmpty())
                    conninfo << QStringLiteral("%1='%2'").arg(QLatin1String(key), QString(value).replace(QLatin1Char('\''), QStringLiteral("\\'")));
            };
            add("host", spec.host);
            add("port", spec.port > 0 ? QString::number(spec.port) : QString());
            add("dbname", spec.database);
            add("user", spec.user);
            add("password", spec.password);
            conninfo << spec.options;
            raw = std::make_unique<PostgresRaw>(conninfo.join(QLatin1Char(' ')).toUtf8());
        }
        out << c.description() << ", TZ " << (qEnvironmentVariableIsSet("TZ") ? qEnvironmentVariable("TZ") : QStringLiteral("unset"))
            << ", /etc/localtime -> " << QFile::symLinkTarget(QStringLiteral("/etc/localtime")) << "\n";
        if (parser.isSet(regenerateOption) || !hasDataSet(*raw)) {
            QElapsedTimer filling;
            filling.start();
            generate(c, *raw);
            out << "data set generated in " << filling.elapsed() / 1000.0 << " s\n";
        }
        out << "owners " << raw->value("select count(*) from yonghu") << ", vouchers "
            << raw->value("select count(*) from dlyndx") << ", lines " << raw->value("select count(*) from bill")
            << ", refunds " << raw->value("select count(*) from tuifei") << ", log entries "
            << raw->value("select count(*) from log") << "\n";
        out.flush();

        Bench bench(c, *raw);
        measureMemory(bench);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QStringLiteral("statement"), -48)
                   .arg(QStringLiteral("client ms"), 10)
                   .arg(QStringLiteral("raw ms"), 10)
                   .arg(QStringLiteral("ratio"), 6)
                   .arg(QStringLiteral("rows"), 9)
                   .arg(QStringLiteral("1st page client"), 16)
                   .arg(QStringLiteral("1st page raw"), 13);
        out.flush();
        for (const Statement &s : bench.statements()) {
            if (parser.isSet(onlyOption) && !s.name.contains(parser.value(onlyOption)))
                continue;
            const Figures f = measure(s, s.runs ? std::min(s.runs, runs) : runs);
            auto ms = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', v < 10 ? 2 : 1); };
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                       .arg(f.name, -48)
                       .arg(ms(f.client), 10)
                       .arg(ms(f.raw), 10)
                       .arg(f.client / f.raw, 6, 'f', 2)
                       .arg(f.rows, 9)
                       .arg(ms(f.clientFirst), 16)
                       .arg(ms(f.rawFirst), 13);
            out.flush();
        }
        out << memoryLine(QStringLiteral("after every statement")) << "\n";
    } catch (const DbError &e) {
        out.flush();
        QTextStream(stderr) << "bench_windows: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
