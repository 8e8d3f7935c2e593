// Times the read-only browsers' statements on a database holding years of
// data, through the client's classes and through the raw engine:
//   bench_browsers [--log N] [--runs N] CONNECTION
// Run bench_charge on the database first; this adds operation-log entries up
// to N (default one million) and changes nothing else.
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "reports/chargedetails.h"
#include "reports/receivables.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <sys/resource.h>

namespace {

// Every result line goes through this stream. The row lambda flushes it after each line, so
// results appear while later statements are still running.
QTextStream out(stdout);
// What a grid shows at once, read by the raw engine for comparison.
constexpr int FirstRows = 256;

// Runs the action `runs` times and passes the run's index, so each run can pick different data. It
// sorts the wall-clock times in milliseconds and returns the middle one; with the default 20 runs
// that is index 10, the 11th fastest.
double medianMs(int runs, const std::function<void(int)> &action)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        action(i);
        // nsecsElapsed divided by 1e6 keeps fractions of a millisecond, which elapsed() would
        // round away.
        ms << timer.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The raw engine: the statement run and up to `rows` rows read, every value touched.
int raw(Connection &c, const QString &sql, int rows = INT_MAX)
{
    QSqlQuery q(c.database());
    // Forward-only lets the driver drop each row once it is read instead of keeping it for
    // scrolling back.
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw DbError(q.lastError().text());
    int n = 0;
    // The values that q.value returns are thrown away, but calling it still makes the driver fetch
    // and convert every column, and the timing is meant to include that work.
    const int columns = q.record().count();
    // The limit is checked before next(), so with FirstRows the 257th row is never fetched.
    while (n < rows && q.next()) {
        for (int col = 0; col < columns; ++col)
            q.value(col);
        ++n;
    }
    return n;
}

// Expects at least one row and returns its first column as text. An empty result also throws, with
// whatever lastError holds at that point.
QString rawFirstValue(Connection &c, const QString &sql)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        throw DbError(q.lastError().text());
    return q.value(0).toString();
}

// ru_maxrss is the peak resident size, in kilobytes on Linux, so the division gives whole
// megabytes, rounded down.
long maxRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"), QStringLiteral("a database filled by bench_charge"));
    QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("log entries"), QStringLiteral("n"),
                                 QStringLiteral("1000000"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs per statement"), QStringLiteral("n"),
                                  QStringLiteral("20"));
    parser.addOptions({logOption, runsOption});
    parser.process(app);
    // Anything but exactly one connection argument prints the help and exits with code 2.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    // toInt() gives 0 for text that is not a number, so "--log x" adds no log entries.
    const int logEntries = parser.value(logOption).toInt();
    const int runs = parser.value(runsOption).toInt();

    try {
        Connection c(QStringLiteral("bench"));
        c.open(parser.positionalArguments().first());
        const bool pg = c.engine() == Engine::Postgres;
        const int have = rawFirstValue(c, QStringLiteral("select count(*) from log")).toInt();
        // Only the shortfall is inserted: with 400000 entries present and the default of one
        // million, 600000 rows are added, and a second run inserts nothing.
        if (have < logEntries) {
            // PostgreSQL builds the numbered series with generate_series. SQLite gets the same
            // series from a recursive common table expression counting from 1 up to %1. Both name
            // it s with column n, so one insert text serves both engines.
            const QString series = pg ? QStringLiteral("generate_series(1, %1) as s(n)")
                                      : QStringLiteral("(with recursive s(n) as (select 1 union all select n + 1 "
                                                       "from s where n < %1) select n from s) as s");
            // Entry n gets a time n times 300 seconds after a fixed start, written in each
            // engine's own date syntax.
            const QString stamp = pg ? QStringLiteral("timestamp '2016-01-01 08:00:00' + (n * interval '300 seconds')")
                                     : QStringLiteral("datetime('2016-01-01 08:00:00', '+' || (n * 300) || ' seconds')");
            Transaction t(c);
            // stamp fills %1, and the series fills %2 after its own %1 has been replaced by the
            // number of missing entries.
            c.exec(QStringLiteral("insert into log (content, datetime) select '收费员,进行了登陆操作的操作!', %1 from %2")
                       .arg(stamp, series.arg(logEntries - have)));
            t.commit();
        }
        const QString owners = rawFirstValue(c, QStringLiteral("select count(*) from yonghu"));
        const QString open = rawFirstValue(c, QStringLiteral("select count(*) from bill where 是否退费 is NULL"));
        out << c.description() << ": " << owners << " owners, " << open << " unrefunded lines, "
            << rawFirstValue(c, QStringLiteral("select count(*) from log")) << " log entries\n";
        // A negative field width left-aligns the statement name in 52 characters; the other
        // columns are right-aligned, with the same widths the row lambda uses.
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(QStringLiteral("statement"), -52)
                   .arg(QStringLiteral("client ms"), 10)
                   .arg(QStringLiteral("raw ms"), 10)
                   .arg(QStringLiteral("ratio"), 7);
        // The ratio is client / rawMs, so a value above 1 means the client's classes took longer
        // than the raw engine.
        auto row = [](const QString &what, double client, double rawMs) {
            out << QStringLiteral("%1 %2 %3 %4\n")
                       .arg(what, -52)
                       .arg(client, 10, 'f', 2)
                       .arg(rawMs, 10, 'f', 2)
                       .arg(client / rawMs, 7, 'f', 2);
            out.flush();
        };
        // ownerId maps run i to (i * 7919) % ownerCount + 1. With 1000 owners, runs 0, 1 and 2
        // pick owners 1, 920 and 839.
        const int ownerCount = owners.toInt();

        // Charge details: another owner becomes current.
        auto ownerId = [&](int i) { return QString::number((i * 7919) % ownerCount + 1); };
        {
            DataSet vouchers(c), lines(c);
            // On the client side the vouchers dataset opens first, and the id of its current row
            // builds the lines statement.
            const double client = medianMs(runs, [&](int i) {
                vouchers.open(chargedetails::vouchersSql(ownerId(i)));
                lines.open(chargedetails::linesSql(vouchers.asText(QStringLiteral("id"))));
            });
            // The raw side runs the vouchers statement twice, once read fully and once for the
            // first id, and both runs count in its time.
            const double rawMs = medianMs(runs, [&](int i) {
                raw(c, chargedetails::vouchersSql(ownerId(i)));
                const QString first = rawFirstValue(c, chargedetails::vouchersSql(ownerId(i)));
                raw(c, chargedetails::linesSql(first));
            });
            row(QStringLiteral("charge details: owner's vouchers and first lines"), client, rawMs);
            DataSet all(c);
            // Both sides use ownersSql with empty text. The client times a full DataSet open,
            // while the raw side stops after FirstRows rows.
            row(QStringLiteral("charge details: every owner (first rows)"),
                medianMs(runs, [&](int) { all.open(chargedetails::ownersSql(QString())); }),
                medianMs(runs, [&](int) { raw(c, chargedetails::ownersSql(QString()), FirstRows); }));
        }
        // Receivables: first rows, then the total.
        {
            DataSet list(c);
            // These statements always get three runs whatever --runs says, so the median is the
            // second fastest.
            row(QStringLiteral("receivables: every unrefunded line (first rows)"),
                medianMs(3, [&](int) { list.open(receivables::listSql(QString())); }),
                medianMs(3, [&](int) { raw(c, receivables::listSql(QString()), FirstRows); }));
            // Closing the listing releases its rows before the total is timed.
            list.close();
            QString exact;
            // exact keeps the client's total from the last run and is printed beside the engine's
            // own sum.
            row(QStringLiteral("receivables: exact total of every line"),
                medianMs(3, [&](int) { exact = receivables::total(c, QString()); }),
                medianMs(3, [&](int) { rawFirstValue(c, QStringLiteral("select sum(金额) from bill where 是否退费 is NULL")); }));
            out << "  total " << exact << ", engine sum "
                << rawFirstValue(c, QStringLiteral("select sum(金额) from bill where 是否退费 is NULL")) << "\n";
            // The client's total and listing for "35" are set against a hand-written sum over
            // lines whose 单号 contains 35, plus the first rows of the same listing.
            row(QStringLiteral("receivables: search '35' with total"),
                medianMs(3, [&](int) {
                    receivables::total(c, QStringLiteral("35"));
                    list.open(receivables::listSql(QStringLiteral("35")));
                }),
                medianMs(3, [&](int) {
                    rawFirstValue(c, QStringLiteral("select sum(金额) from bill where 是否退费 is NULL and 单号 like '%35%'"));
                    raw(c, receivables::listSql(QStringLiteral("35")), FirstRows);
                }));
        }
        // Operation log.
        {
            DataSet log(c);
            row(QStringLiteral("operation log: every entry (first rows)"),
                medianMs(3, [&](int) { log.open(QStringLiteral("select * from log")); }),
                medianMs(3, [&](int) { raw(c, QStringLiteral("select * from log"), FirstRows); }));
        }
        // The peak covers the whole process, including the log insert and every statement above.
        out << "peak memory " << maxRssMb() << " MB\n";
    } catch (const DbError &e) {
        // A database error at any step ends the run with exit code 1; rows already printed stay on
        // standard output.
        QTextStream(stderr) << "bench_browsers: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
