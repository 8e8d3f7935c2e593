// Times "导出到Excel…" of the big lists on the benchmarks' data set
// (benchdata.h; generated on the first run of any benchmark): the operation log (a million
// entries) and the receivables (all unrefunded lines), each opened as its
// window opens it (a first page) and exported the way the grid's export does
// (the statement again as a stream, every column), to .xlsx and to CSV.
// Prints rows per second, the file's size and the peak memory of the export.
//
//   bench_export [--only TEXT] [--folder DIR] CONNECTION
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
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QTextStream out(stdout);

using processmemory::resetPeak;
using processmemory::statusKb;

struct List
{
    QString name;
    QString sql;
};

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
    parser.addOptions({onlyOption, folderOption});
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
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(QStringLiteral("export"), -36)
                   .arg(QStringLiteral("rows"), 9)
                   .arg(QStringLiteral("s"), 7)
                   .arg(QStringLiteral("rows/s"), 9)
                   .arg(QStringLiteral("MB file"), 8)
                   .arg(QStringLiteral("peak MB (before)"), 18);
        out.flush();

        const QList<List> lists = {
            {QStringLiteral("operation log"), QStringLiteral("select * from log")},
            {QStringLiteral("receivables, all lines"), receivables::listSql(QString())},
        };
        for (const List &list : lists) {
            for (const QString &format : {QStringLiteral("xlsx"), QStringLiteral("csv")}) {
                const QString name = list.name + QStringLiteral(", ") + format;
                if (parser.isSet(onlyOption) && !name.contains(parser.value(onlyOption)))
                    continue;
                // The window: its list open on a first page.
                DataSet rows(c);
                rows.open(list.sql);
                QList<DataSetExport::Column> columns;
                for (int i = 0; i < rows.fieldNames().size(); ++i)
                    columns << DataSetExport::Column{i, rows.fieldNames().at(i)};
                const QString path = QDir(folder).filePath(QStringLiteral("export.") + format);
                resetPeak();
                const double before = statusKb("VmHWM:") / 1024.0;
                QElapsedTimer timer;
                timer.start();
                DataSetExport exporter(rows, columns);
                const qint64 total = exporter.count();
                qint64 written = 0;
                {
                    SheetWriter writer(path);
                    written = exporter.write(writer, list.name);
                    writer.finish();
                }
                const double seconds = timer.elapsed() / 1000.0;
                if (written != total)
                    throw DbError(QStringLiteral("%1: %2 rows written, %3 counted").arg(name).arg(written).arg(total));
                out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                           .arg(name, -36)
                           .arg(written, 9)
                           .arg(seconds, 7, 'f', 1)
                           .arg(qRound64(written / seconds), 9)
                           .arg(QFileInfo(path).size() / 1048576.0, 8, 'f', 1)
                           .arg(QStringLiteral("%1 (%2)")
                                    .arg(statusKb("VmHWM:") / 1024.0, 0, 'f', 1)
                                    .arg(before, 0, 'f', 1),
                                18);
                out.flush();
                QFile::remove(path);
            }
        }
    } catch (const Failure &e) {
        out.flush();
        QTextStream(stderr) << "bench_export: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
