// Times "导出到Excel…" of the big lists on the benchmarks' data set
// (benchdata.h; generated on the first run of any benchmark): the operation log (a million
// entries) and the receivables (all unrefunded lines), each opened as its
// window opens it (a first page) and exported the way the grid's export does
// (the statement again as a stream, every column), to .xlsx and to CSV.
// Prints rows per second, the file's size and the peak memory of the export.
// A CSV export is set against the engine's own tool writing the same
// statement to a CSV file (sqlite3 -csv; psql's \copy (statement) to FILE
// csv), alternating, with --runs runs of each (medians, min and max).
//
//   bench_export [--only TEXT] [--folder DIR] [--runs N] CONNECTION
#include "bench/benchconnection.h"
#include "bench/benchdata.h"
#include "bench/processmemory.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/datasetexport.h"
#include "data/dberror.h"
#include "data/sheetwriter.h"
#include "reports/receivables.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

using processmemory::resetPeak;
using processmemory::statusKb;

// A list's name is printed in the table and matched by --only, together with the statement its
// window opens.
struct List
{
    QString name;
    QString sql;
};

// The engine's own tool writing the statement's rows to a CSV file; returns
// the seconds it took, process start included.
double toolCsv(const ConnectionSpec &database, const QString &sql, const QString &path)
{
    QProcess tool;
    QStringList arguments;
    QString program;
    // sqlite3 prints CSV to its standard output, which is redirected into path. psql's \copy
    // writes the file itself from the client side.
    if (database.engine == Engine::Sqlite) {
        program = QStringLiteral("sqlite3");
        arguments << QStringLiteral("-csv") << QStringLiteral("-header") << database.database << sql;
        tool.setStandardOutputFile(path);
    } else {
        program = QStringLiteral("psql");
        // Host, port and user are passed only when the connection gives them, otherwise psql uses
        // its own defaults.
        if (!database.host.isEmpty())
            arguments << QStringLiteral("-h") << database.host;
        if (database.port > 0)
            arguments << QStringLiteral("-p") << QString::number(database.port);
        if (!database.user.isEmpty())
            arguments << QStringLiteral("-U") << database.user;
        arguments << QStringLiteral("-d") << database.database << QStringLiteral("-qc")
                  << QStringLiteral("\\copy (%1) to '%2' csv header").arg(sql, path);
    }
    // The timer starts before start(), so launching the process and connecting count in the
    // seconds returned.
    QElapsedTimer timer;
    timer.start();
    tool.start(program, arguments);
    // waitForFinished(-1) waits with no time limit. A crash or a nonzero exit code throws with the
    // tool's standard error.
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw DbError(
            QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(tool.readAllStandardError())));
    return timer.elapsed() / 1000.0;
}

struct Spread
{
    double min = 0, median = 0, max = 0;
};

// The list is taken by value, so sorting leaves the caller's list as it was. With an even count
// the median is the mean of the two middle values: 1.0, 1.2, 1.4, 2.0 gives 1.3.
Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.back()};
}

QString seconds(const Spread &s)
{
    return QStringLiteral("%1 / %2 / %3").arg(s.min, 0, 'f', 2).arg(s.median, 0, 'f', 2).arg(s.max, 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"), QStringLiteral("the benchmark database"));
    QCommandLineOption onlyOption(QStringLiteral("only"),
                                  QStringLiteral("only lists or formats whose name contains the text"),
                                  QStringLiteral("text"));
    QCommandLineOption folderOption(QStringLiteral("folder"),
                                    QStringLiteral("where the files are written (a temporary folder)"),
                                    QStringLiteral("dir"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs of each export (3)"),
                                  QStringLiteral("n"), QStringLiteral("3"));
    parser.addOptions({onlyOption, folderOption, runsOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    try {
        Connection c(QStringLiteral("bench"));
        const std::unique_ptr<benchdata::RawEngine> raw = benchdata::open(parser.positionalArguments().first(), c);
        benchdata::ensure(c, *raw);
        QTemporaryDir temporary;
        const QString folder = parser.isSet(folderOption) ? parser.value(folderOption) : temporary.path();
        out << c.description() << ", files in " << folder << "\n";
        const ConnectionSpec database = benchconnection::spec(parser.positionalArguments().first());
        // At least one run, so spread always receives values: with one CSV run the tool still runs
        // once, after the client.
        const int runs = std::max(1, parser.value(runsOption).toInt());
        out << "seconds min / median / max over " << runs << " runs; the tool: "
            << (database.engine == Engine::Sqlite ? "sqlite3 -csv -header"
                                                  : "psql \\copy (statement) to FILE csv header")
            << "\n";
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                   .arg(QStringLiteral("export"), -36)
                   .arg(QStringLiteral("rows"), 9)
                   .arg(QStringLiteral("client s"), 20)
                   .arg(QStringLiteral("rows/s"), 9)
                   .arg(QStringLiteral("MB file"), 8)
                   .arg(QStringLiteral("peak MB (before)"), 18)
                   .arg(QStringLiteral("tool s"), 20)
                   .arg(QStringLiteral("ratio"), 6);
        out.flush();

        const QList<List> lists = {
            {QStringLiteral("operation log"), QStringLiteral("select * from log")},
            {QStringLiteral("receivables, all lines"), receivables::listSql(QString())},
        };
        for (const List &list : lists) {
            for (const QString &format : {QStringLiteral("xlsx"), QStringLiteral("csv")}) {
                const QString name = list.name + QStringLiteral(", ") + format;
                // The text is matched as a substring of names such as "operation log, csv", so
                // "--only csv" keeps both CSV exports.
                if (parser.isSet(onlyOption) && !name.contains(parser.value(onlyOption)))
                    continue;
                const bool csv = format == QLatin1String("csv");
                const QString path = QDir(folder).filePath(QStringLiteral("export.") + format);
                const QString toolPath = QDir(folder).filePath(QStringLiteral("tool.csv"));
                QList<double> client, tool;
                qint64 written = 0;
                double peak = 0, before = 0, fileMb = 0;
                for (int run = 0; run < runs; ++run) {
                    // Odd runs start with the tool and even runs end with it, so the order
                    // alternates and the tool runs as often as the client.
                    if (csv && run % 2)
                        tool << toolCsv(database, list.sql, toolPath);
                    {
                        // The window: its list open on a first page.
                        DataSet rows(c);
                        // The list is opened as its window opens it before the timer starts, so
                        // the open is not part of the client's time.
                        rows.open(list.sql);
                        // Every column is exported, in the dataset's order, with the field name as
                        // its heading.
                        QList<DataSetExport::Column> columns;
                        for (int i = 0; i < rows.fieldNames().size(); ++i)
                            columns << DataSetExport::Column{i, rows.fieldNames().at(i)};
                        // The peak is reset before the baseline is read, so VmHWM afterwards
                        // reflects this export. peak keeps the highest value over all runs, and
                        // before keeps the last run's baseline.
                        resetPeak();
                        before = statusKb("VmHWM:") / 1024.0;
                        QElapsedTimer timer;
                        timer.start();
                        DataSetExport exporter(rows, columns);
                        // The count is taken before writing and checked against the rows actually
                        // written once the file is finished.
                        const qint64 total = exporter.count();
                        {
                            // The writer's scope closes before the time is read, so finishing and
                            // destroying the writer count in the client's seconds.
                            SheetWriter writer(path);
                            written = exporter.write(writer, list.name);
                            writer.finish();
                        }
                        client << timer.elapsed() / 1000.0;
                        peak = std::max(peak, statusKb("VmHWM:") / 1024.0);
                        if (written != total)
                            throw DbError(
                                QStringLiteral("%1: %2 rows written, %3 counted").arg(name).arg(written).arg(total));
                    }
                    // The file's size is measured in MiB from each run's file, and the file is
                    // removed so the next run writes a new one.
                    fileMb = QFileInfo(path).size() / 1048576.0;
                    QFile::remove(path);
                    if (csv && run % 2 == 0)
                        tool << toolCsv(database, list.sql, toolPath);
                    QFile::remove(toolPath);
                }
                const Spread c = spread(client);
                // xlsx runs have no tool times; these placeholders are never printed, because
                // their columns show "-".
                const Spread t = csv ? spread(tool) : Spread{-1, -1, -1};
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                           .arg(name, -36)
                           .arg(written, 9)
                           .arg(seconds(c), 20)
                           .arg(qRound64(written / c.median), 9)
                           .arg(fileMb, 8, 'f', 1)
                           .arg(QStringLiteral("%1 (%2)").arg(peak, 0, 'f', 1).arg(before, 0, 'f', 1), 18)
                           .arg(csv ? seconds(t) : QStringLiteral("-"), 20)
                           .arg(csv ? QString::number(c.median / t.median, 'f', 2) : QStringLiteral("-"), 6);
                out.flush();
            }
        }
    } catch (const Failure &e) {
        // Result rows are flushed before the error message, so standard output is complete up to
        // the failure.
        out.flush();
        QTextStream(stderr) << "bench_export: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
