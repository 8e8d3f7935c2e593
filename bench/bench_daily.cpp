// Times the daily report on the benchmarks' data set (benchdata.h; generated
// when the database does not hold it, else left as it is):
//   bench_daily [--from yyyy-MM-dd] [--days N] [--runs N] [--pdf FILE] CONNECTION
// - the listing statement read raw through Qt SQL (the engine's own time),
// - the same listing through the client's dataset with the report totals and
//   the refunds statement (what "查询" does, without the grid),
// - the exact totals against the engine's sum(金额) of the same rows,
// - the report paginated over the listing, its first page laid out and
//   painted (what the preview shows first), and its export to PDF laid out
//   page by page; with the process's peak memory (VmHWM) after each.
#include "bench/benchdata.h"
#include "bench/processmemory.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "printing/pagepainter.h"
#include "printing/report.h"
#include "reports/dailyreport.h"
#include "reports/dailyreporttemplate.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

QTextStream out(stdout);

// Holds one measurement. The median and worst values come from the wall clock, and cpuMs comes
// from the same run that gave the median.
struct Timing
{
    double medianMs;
    double worstMs;
    double cpuMs; // the process's CPU time in the run of the median
};

// The process's CPU time: on a machine shared with builds the wall clock
// also counts the time spent waiting for a core.
double cpuMs()
{
    // The process CPU clock counts every thread of the process. Seconds and nanoseconds are
    // combined into milliseconds: 2 s plus 500000000 ns gives 2500 ms.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Sorting the pairs orders them by wall time first. Index size/2 then gives the median wall time
// together with that run's CPU time, and last() gives the slowest run; with 5 runs the median is
// index 2.
Timing timeIt(int runs, const std::function<void()> &action)
{
    QList<std::pair<double, double>> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        // CPU time is read just before the timer starts and again right after the action, so both
        // clocks cover the same span.
        const double cpu = cpuMs();
        timer.start();
        action();
        ms << std::pair(timer.nsecsElapsed() / 1e6, cpuMs() - cpu);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2].first, ms.last().first, ms[ms.size() / 2].second};
}

void row(const QString &what, const Timing &t, const QString &note = QString())
{
    // The name is left-aligned in 44 characters and each time is right-aligned in 10 characters
    // with one decimal. The note follows after two spaces.
    out << QStringLiteral("%1 %2 %3 %4  %5\n")
               .arg(what, -44)
               .arg(t.medianMs, 10, 'f', 1)
               .arg(t.worstMs, 10, 'f', 1)
               .arg(t.cpuMs, 10, 'f', 1)
               .arg(note);
    out.flush();
}

QString memory()
{
    // VmHWM is the process's peak resident size and VmRSS its current size. Both are read in
    // kilobytes from processmemory and shown as whole megabytes.
    return QStringLiteral("peak %1 MB, now %2 MB")
        .arg(processmemory::statusKb("VmHWM:") / 1024.0, 0, 'f', 0)
        .arg(processmemory::statusKb("VmRSS:") / 1024.0, 0, 'f', 0);
}

} // namespace

int main(int argc, char **argv)
{
    // The variable is set before QGuiApplication is built, so the program runs without a display
    // while the offscreen platform still provides fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the layout and the PDF
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"), QStringLiteral("the benchmark database"));
    QCommandLineOption fromOption(QStringLiteral("from"), QStringLiteral("first day"), QStringLiteral("day"),
                                  QStringLiteral("2020-01-01"));
    QCommandLineOption daysOption(QStringLiteral("days"), QStringLiteral("days in the range"), QStringLiteral("n"),
                                  QStringLiteral("31"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs per measurement"), QStringLiteral("n"),
                                  QStringLiteral("5"));
    QCommandLineOption pdfOption(QStringLiteral("pdf"), QStringLiteral("keep the report's PDF as this file"),
                                 QStringLiteral("file"));
    parser.addOptions({fromOption, daysOption, runsOption, pdfOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const int runs = parser.value(runsOption).toInt();

    try {
        Connection c(QStringLiteral("bench"));
        // open connects c and returns the raw engine for that database; ensure then generates the
        // data set only when the database lacks it.
        const std::unique_ptr<benchdata::RawEngine> engine = benchdata::open(parser.positionalArguments().first(), c);
        benchdata::ensure(c, *engine);
        dailyreport::Choice choice;
        choice.start = QDate::fromString(parser.value(fromOption), QStringLiteral("yyyy-MM-dd"));
        // The range includes both ends: with --days 31 the end is the start plus 30 days.
        choice.end = choice.start.addDays(parser.value(daysOption).toInt() - 1);
        const QString sql = dailyreport::listStatement(choice);

        int lines = 0;
        const Timing raw = timeIt(runs, [&] {
            QSqlQuery q(c.database());
            q.setForwardOnly(true);
            if (!q.exec(sql))
                throw DbError(QStringLiteral("listing failed"));
            const int columns = q.record().count();
            // lines is reset on every run, so after the last run it holds one run's count, which
            // is printed below.
            lines = 0;
            while (q.next()) {
                for (int i = 0; i < columns; ++i)
                    q.value(i);
                ++lines;
            }
        });
        out << c.description() << ": " << choice.start.toString(Qt::ISODate) << " … "
            << choice.end.toString(Qt::ISODate) << ", " << lines << " lines\n";
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(QStringLiteral("measurement"), -44)
                   .arg(QStringLiteral("median ms"), 10)
                   .arg(QStringLiteral("worst ms"), 10)
                   .arg(QStringLiteral("cpu ms"), 10);
        row(QStringLiteral("listing, raw Qt SQL"), raw);

        DataSet listing(c);
        dailyreport::Totals totals;
        // A fresh Totals on every run keeps sums from adding up across runs, and the refunds
        // dataset is rebuilt on every run too.
        const Timing listed = timeIt(runs, [&] {
            listing.open(sql);
            totals = dailyreport::Totals();
            totals.addRows(listing);
            DataSet refunds(c);
            refunds.open(dailyreport::refundsStatement(choice.start, choice.end));
            // The refunds total comes from the 金额 of the refunds dataset's current row after
            // opening.
            totals.setRefunds(dailyreport::Money::fromValue(refunds.value(QStringLiteral("金额"))));
        });
        row(QStringLiteral("listing + totals + refunds (查询)"), listed,
            QStringLiteral("%1x raw").arg(listed.medianMs / raw.medianMs, 0, 'f', 2));
        out << "  " << totals.line() << "\n";
        // The open and the totals pass are timed again on their own. The pass reads the listing as
        // the last open left it.
        row(QStringLiteral("  of which the dataset's open"), timeIt(runs, [&] { listing.open(sql); }));
        row(QStringLiteral("  of which the totals pass"), timeIt(runs, [&] {
                dailyreport::Totals pass;
                pass.addRows(listing);
            }));

        // The engine's exact sums of the same rows, by method.
        DataSet sums(c);
        // The listing statement is wrapped as a subquery and grouped by 收费方式, so the engine adds
        // up exactly the rows the client totalled.
        sums.open(QStringLiteral("select t.收费方式 as 收费方式, sum(t.金额) as 金额 from (") + sql +
                  QStringLiteral(") as t group by t.收费方式"));
        bool same = true;
        for (sums.first(); !sums.eof(); sums.next()) {
            const QString method = sums.asText(QStringLiteral("收费方式"));
            const QString engine = dailyreport::Money::fromValue(sums.value(QStringLiteral("金额"))).fixed2();
            // Each engine group is matched against the three methods by name. A group whose name
            // matches none of them is skipped and does not affect `same`.
            for (auto m : {dailyreport::Method::Cash, dailyreport::Method::BankCard, dailyreport::Method::QrCode})
                if (dailyreport::methodName(m) == method) {
                    out << "  " << method << ": client " << totals.method(m).fixed2() << ", engine sum " << engine
                        << "\n";
                    // The sums are compared as two-decimal text, so "yes" means they agree to the
                    // cent.
                    same = same && totals.method(m).fixed2() == engine;
                }
        }
        out << "  totals equal the engine's sums to the cent: " << (same ? "yes" : "NO") << "\n";

        DataSet summary(c);
        // A summary row is appended to ribaoidx and filled from the totals, so the report's
        // huizong binding has data. Its id is kept so the row can be deleted at the end.
        summary.openForAppend(QStringLiteral("ribaoidx"));
        const qint64 id = dailyreport::createSummary(summary);
        dailyreport::writeSummary(summary, totals, choice.start, choice.end);
        out << "  after the listing: " << memory() << "\n";
        printing::Report report(dailyreporttemplate::load());
        report.bind(QStringLiteral("mingxi"), &listing);
        report.bind(QStringLiteral("huizong"), &summary);
        for (const auto &[name, value] : dailyreport::reportVariables(totals))
            report.setVariable(name, value);

        // What the preview shows first: page 1 laid out and painted at 100 %,
        // before the page breaks are all known.
        const Timing firstPage = timeIt(runs, [&] {
            const std::unique_ptr<printing::ReportPages> pages = report.pages();
            pages->paginate(1);
            // 794 × 1123 pixels is an A4 sheet at 96 dpi (210 and 297 mm times 96/25.4, about 3.78
            // pixels per millimetre), the same factor passed to paintPage.
            QImage sheet(794, 1123, QImage::Format_RGB32);
            sheet.fill(Qt::white);
            QPainter painter(&sheet);
            printing::paintPage(painter, pages->page(0), 96 / 25.4);
        });
        row(QStringLiteral("preview's first page laid out and painted"), firstPage, memory());

        // pageCount keeps the last run's count and is used below to turn times into pages per
        // second.
        int pageCount = 0;
        const Timing paginated = timeIt(runs, [&] {
            const std::unique_ptr<printing::ReportPages> pages = report.pages();
            pages->paginateAll();
            pageCount = pages->pageCount();
        });
        row(QStringLiteral("report paginated (page count known)"), paginated,
            QStringLiteral("%1 pages, %2").arg(pageCount).arg(memory()));

        // The full layout and the export get at most three runs, because each covers the whole
        // report.
        const Timing laidOut = timeIt(std::min(runs, 3), [&] {
            const std::unique_ptr<printing::ReportPages> pages = report.pages();
            pages->paginateAll();
            for (int i = 0; i < pages->pageCount(); ++i)
                pages->page(i);
        });
        // The rate is pages divided by median seconds: 600 pages in 2000 ms gives 300 pages/s. The
        // CPU figure uses the same run's CPU time.
        row(QStringLiteral("every page laid out, one at a time"), laidOut,
            QStringLiteral("%1 pages/s (%2 of cpu), %3")
                .arg(pageCount / (laidOut.medianMs / 1000), 0, 'f', 0)
                .arg(pageCount / (laidOut.cpuMs / 1000), 0, 'f', 0)
                .arg(memory()));

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("ribao.pdf"));
        // A failed export throws with the exporter's message and ends the program like a database
        // failure.
        const Timing exported = timeIt(std::min(runs, 3), [&] {
            QString error;
            const std::unique_ptr<printing::ReportPages> pages = report.pages();
            if (!printing::exportPdf(*pages, pdf, &error))
                throw DbError(error);
        });
        row(QStringLiteral("PDF export (laid out page by page)"), exported,
            QStringLiteral("%1 pages/s (%2 of cpu), %3 MB, %4")
                .arg(pageCount / (exported.medianMs / 1000), 0, 'f', 0)
                .arg(pageCount / (exported.cpuMs / 1000), 0, 'f', 0)
                .arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 1)
                .arg(memory()));
        if (parser.isSet(pdfOption)) {
            // The old file is removed first, because QFile::copy does not overwrite an existing
            // destination.
            QFile::remove(parser.value(pdfOption));
            QFile::copy(pdf, parser.value(pdfOption));
        }
        // Deletes the summary row that createSummary added above.
        c.exec(dailyreport::deleteSummaryStatement(id));
    } catch (const Failure &e) {
        // Any Failure caught here ends the program with its message on standard error and exit
        // code 1.
        QTextStream(stderr) << "bench_daily: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
