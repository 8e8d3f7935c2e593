// Times what waiting through the worker thread costs a quick statement:
//   bench_wait [--runs N] CONNECTION
// The same statements on the same connection, alternating: through the
// client (Connection::exec, DataSet, which hand each call that may wait to
// the worker) and through Qt SQL on the calling thread. Medians in µs.
#include "bench/benchconnection.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/serverwait.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);

// For an even count this takes the upper of the two middle values, without averaging: 1, 2, 3, 4
// gives 3. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The time includes calling through std::function, on both sides alike; nanoseconds divided by
// 1000 give µs.
double micros(const std::function<void()> &action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.nsecsElapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // Defaults to 2000; the value is not checked, and 0 runs give medians of 0.
    parser.addOption({"runs", "Runs of each statement.", "N", "2000"});
    parser.addPositionalArgument("connection", "Connection string.");
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);
    const int runs = parser.value("runs").toInt();
    try {
        Connection connection("bench");
        connection.open(benchconnection::resolved(parser.positionalArguments().first()));
        // One statement done two ways: client goes through the program's classes, raw through Qt
        // SQL on this thread.
        struct Case
        {
            const char *name;
            std::function<void()> client;
            std::function<void()> raw;
        };
        const QString one = QStringLiteral("select 1");
        const QString rows = QStringLiteral("select n from generate_series(1, 100) as s(n)");
        const std::function<void()> nothing = [] {};
        const QList<Case> cases = {
            {"hand-off alone (an empty call)", [&] { serverwait::run(nothing); }, [&] { nothing(); }},
            {"select 1 (exec)", [&] { connection.exec(one); },
             [&] {
                 // Forward-only, with every row read by next(), so the raw side also reads the
                 // whole result.
                 QSqlQuery q(connection.database());
                 q.setForwardOnly(true);
                 q.exec(one);
                 while (q.next()) {}
             }},
            {"100 rows (dataset, read to the end)",
             [&] {
                 DataSet d(connection);
                 d.open(rows);
                 d.recordCount();
             },
             [&] {
                 QSqlQuery q(connection.database());
                 q.setForwardOnly(true);
                 q.exec(rows);
                 while (q.next()) {}
             }},
            {"begin + commit",
             [&] {
                 connection.begin();
                 connection.commit();
             },
             [&] {
                 // Both sides use the same database connection, so they run on the same session.
                 QSqlDatabase db = connection.database();
                 db.transaction();
                 db.commit();
             }},
        };
        out << "statement | client µs | calling thread µs | difference µs\n";
        for (const Case &c : cases) {
            QList<double> client;
            QList<double> raw;
            // Client and raw alternate inside each run, so a slow stretch of the machine falls on
            // both.
            for (int i = 0; i < runs; ++i) {
                client << micros(c.client);
                raw << micros(c.raw);
            }
            // The difference is taken between the two medians, not as the median of the
            // differences.
            out << c.name << " | " << QString::number(median(client), 'f', 1) << " | "
                << QString::number(median(raw), 'f', 1) << " | "
                << QString::number(median(client) - median(raw), 'f', 1) << "\n";
        }
    } catch (const DbError &e) {
        out << e.message() << "\n";
        return 1;
    }
    return 0;
}
