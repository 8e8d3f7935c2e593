// What the operator sees: each list window opened (or searched) as the
// operator would, through its window class with a logged-in desk session,
// under the offscreen platform, on the benchmark's data set:
//   bench_firstpaint [--runs N] [--only TEXT] CONNECTION
//   bench_firstpaint sqlite:/tmp/bench.db
//   bench_firstpaint 'postgresql:host=127.0.0.1 port=5432 dbname=bench user=postgres'
// For each window: the time from the action (opening it, or 查询) to the first
// paint of its grid with rows, to its totals shown (where it has any), and the
// process's peak memory with the window open; then the grid read to its end
// by Ctrl+End (time and peak memory). The data set is bench_windows's
// (benchdata.h), generated on the first run.
#include "admin/ownerswindow.h"
#include "bench/benchdata.h"
#include "bench/processmemory.h"
#include "data/desksession.h"
#include "data/dberror.h"
#include "data/keptmemory.h"
#include "reports/arrearswindow.h"
#include "reports/chargedetailswindow.h"
#include "reports/collectionstatswindow.h"
#include "reports/dailyreportwindow.h"
#include "reports/logwindow.h"
#include "reports/receivableswindow.h"
#include "reports/refunddetailswindow.h"
#include "reports/voucherlookupwindow.h"
#include "ui/grid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <malloc.h>

namespace {

// Buffered; main flushes it after the header and after each window's line, and before an error
// goes to stderr, so the table appears as it grows and ahead of the message.
QTextStream out(stdout);

// Turns the kilobytes that processmemory::statusKb reports into megabytes: 524288 kB gives 512.0.
double mb(qint64 kb)
{
    return kb / 1024.0;
}

// Notes the first paint of a grid's viewport that shows rows.
class PaintWatch : public QObject
{
public:
    // The filter goes on the viewport, not the view, because a scroll area's contents are painted
    // there.
    explicit PaintWatch(QTableView *view) : m_view(view) { view->viewport()->installEventFilter(this); }
    // Set once and never reset: each measurement makes a watch of its own.
    bool painted = false;

protected:
    // A paint counts only if the model already has a row, so the empty grid painted before the
    // data arrives is not taken for the first paint. Returning false lets every paint go through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_view->model() && m_view->model()->rowCount() > 0)
            painted = true;
        return false;
    }

private:
    QTableView *m_view;
};

// Runs the event loop until the condition holds (or a minute has passed).
bool waitFor(const std::function<bool()> &condition)
{
    // The limit is 60,000 ms over the whole wait. A condition that already holds returns at once,
    // without processing events.
    QElapsedTimer limit;
    limit.start();
    while (!condition()) {
        if (limit.elapsed() > 60000)
            return false;
        // Blocks for events instead of spinning, and returns after at most 50 ms, so the condition
        // and the limit are checked again.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One measured window: open builds it; act, when set, is the timed search run after the opening
// settles; totals names a QLabel child and totalsShown decides when its text is the finished
// totals.
struct Case
{
    QString name;
    std::function<FormDialog *()> open;
    std::function<void(FormDialog *)> act; // the search measured; none: the opening is measured
    const char *totals = nullptr; // the totals label, when the window has one
    std::function<bool(const QString &)> totalsShown;
};

// The defaults let a window measured only by its opening be written with a name and a constructor.
Case makeCase(const QString &name, std::function<FormDialog *()> open, std::function<void(FormDialog *)> act = nullptr,
              const char *totals = nullptr, std::function<bool(const QString &)> totalsShown = nullptr)
{
    Case c;
    c.name = name;
    c.open = std::move(open);
    c.act = std::move(act);
    c.totals = totals;
    c.totalsShown = std::move(totalsShown);
    return c;
}

// Unlike child, this returns nullptr when the name is not found.
QDateEdit *dateEdit(QWidget *w, const char *name)
{
    return w->findChild<QDateEdit *>(QLatin1String(name));
}

// Throwing DbError means a control that is not found ends the program through main's catch with
// exit code 1.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        throw DbError(QStringLiteral("no control %1").arg(QLatin1String(name)));
    return found;
}

QList<Case> cases()
{
    using benchdata::LastDay;
    // The whole calendar month before LastDay's month; monthEnd is its last day, one month on less
    // one day.
    const QDate monthStart(LastDay.year(), LastDay.month() - 1, 1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    // Builds an act: both date edits are set before the query button is clicked, so the search
    // uses them.
    auto dailyBetween = [](QDate from, QDate to) {
        return [from, to](FormDialog *w) {
            dateEdit(w, "dtp1")->setDate(from);
            dateEdit(w, "dtp11")->setDate(to);
            child<QPushButton>(w, "btn1")->click();
        };
    };
    // The prefix is five characters; a size over 6 needs at least two more after it, so a label
    // holding only the prefix does not count.
    auto dailyTotals = [](const QString &text) {
        return text.startsWith(QStringLiteral("现金合计:")) && text.size() > 6;
    };
    return {
        makeCase(
            QStringLiteral("应收查询 (receivables), opened"), [] { return new ReceivablesWindow(nullptr); }, nullptr,
            "lbl11", [](const QString &text) { return text.contains(QStringLiteral("总计为:")); }),
        makeCase(
            QStringLiteral("报表查询 (daily report), a month"), [] { return new DailyReportWindow(nullptr); },
            dailyBetween(monthStart, monthEnd), "lbl2", dailyTotals),
        makeCase(
            QStringLiteral("报表查询 (daily report), a year"), [] { return new DailyReportWindow(nullptr); },
            dailyBetween(LastDay.addYears(-1).addDays(1), LastDay), "lbl2", dailyTotals),
        makeCase(
            QStringLiteral("单据查询 (voucher lookup), empty box"), [] { return new VoucherLookupWindow(nullptr); },
            [](FormDialog *w) { child<QPushButton>(w, "btn3")->click(); }),
        makeCase(QStringLiteral("系统日志 (operation log), opened"), [] { return new LogWindow(nullptr); }),
        makeCase(QStringLiteral("业主管理 (owner register), opened"), [] { return new OwnersWindow(nullptr); }),
        makeCase(QStringLiteral("收费明细 (charge details), opened"), [] { return new ChargeDetailsWindow(nullptr); }),
        makeCase(
            QStringLiteral("退费明细 (refund details), a month"), [] { return new RefundDetailsWindow(nullptr); },
            [monthStart, monthEnd](FormDialog *w) {
                dateEdit(w, "dtp1")->setDate(monthStart);
                dateEdit(w, "dtp2")->setDate(monthEnd);
                child<QPushButton>(w, "btn2")->click();
            }),
        // A year and a day after the data set was made every one of the
        // 20,000 owners owes; the totals price every row.
        makeCase(
            QStringLiteral("欠费查询 (owners in arrears), all 20,000"), [] { return new ArrearsWindow(nullptr); },
            [](FormDialog *w) {
                dateEdit(w, "dtp1")->setDate(QDate::currentDate().addYears(1).addDays(1));
                child<QPushButton>(w, "btn2")->click();
            },
            "lbl11", [](const QString &text) { return text.startsWith(QStringLiteral("欠费业主")); }),
        // The year's chart and its table (this year's), and the owners in
        // arrears by building: all of it is there when the table paints.
        makeCase(QStringLiteral("收费统计 (a year's chart), opened"),
                 [] { return new CollectionStatsWindow(nullptr); }),
    };
}

// -1 means not measured; totals stays -1 for windows without a totals label, and main keeps only
// values >= 0.
struct Run
{
    double firstPaint = -1;
    double totals = -1;
    double peakMb = 0;
};

// processEvents runs what the close and the deletion left queued; malloc_trim then hands freed
// heap back to the system, so the next run starts from what the process holds without this window.
void closeWindow(FormDialog *w)
{
    w->close();
    delete w;
    QCoreApplication::processEvents();
    malloc_trim(0);
    keptmemory::giveBackAll(); // each window's memory is its own
}

// The outputs behind the three pointers are written only when toTheEnd is set; otherwise they keep
// their values.
Run measureOnce(const Case &c, bool toTheEnd, double *endMs, double *endPeakMb, int *endRows)
{
    // Lets the peak of an opening-only case count from the moment the window is built.
    processmemory::resetPeak();
    QElapsedTimer clock;
    FormDialog *w = nullptr;
    std::unique_ptr<PaintWatch> watch;
    if (c.act) {
        w = c.open();
        w->show();
        QCoreApplication::processEvents();
        // Found before the wait, so a grid that is missing ends the run at once.
        QTableView *view = child<QTableView>(w, "dbgrd1");
        // What the opening shows is not measured; only the search is.
        waitFor([&] { return !c.totals || !child<QLabel>(w, c.totals)->text().contains(QStringLiteral("正在合计")); });
        // The peak is reset again so the opening's memory is not counted in the search's figure.
        processmemory::resetPeak();
        // Made only now, so paints from the opening are not noted.
        watch = std::make_unique<PaintWatch>(view);
        clock.start();
        c.act(w);
    } else {
        // The clock starts before the constructor, so building and showing the window are part of
        // the time.
        clock.start();
        w = c.open();
        w->show();
        // Installed after show() but before the event loop runs again.
        watch = std::make_unique<PaintWatch>(child<QTableView>(w, "dbgrd1"));
    }
    Run run;
    if (!waitFor([&] { return watch->painted; }))
        throw DbError(c.name + QStringLiteral(": no rows painted"));
    // nsecsElapsed gives fractions of a millisecond: 12,345,678 ns gives 12.345678 ms.
    run.firstPaint = clock.nsecsElapsed() / 1e6;
    if (c.totals) {
        QLabel *label = child<QLabel>(w, c.totals);
        if (!waitFor([&] { return c.totalsShown(label->text()); }))
            throw DbError(c.name + QStringLiteral(": no totals (%1)").arg(label->text()));
        // The same clock as the first paint, so this figure includes the time to the first paint.
        run.totals = clock.nsecsElapsed() / 1e6;
    }
    // One more pass so pending work is done before the peak since the last reset is read.
    QCoreApplication::processEvents();
    run.peakMb = mb(processmemory::statusKb("VmHWM:"));
    // Only the last run of a window reads to the end, so the earlier runs' figures are not
    // affected by it.
    if (toTheEnd) {
        QTableView *view = child<QTableView>(w, "dbgrd1");
        view->setFocus();
        QElapsedTimer end;
        end.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        // sendEvent delivers the key press synchronously to the view.
        QApplication::sendEvent(view, &press);
        QCoreApplication::processEvents();
        *endMs = end.nsecsElapsed() / 1e6;
        *endPeakMb = mb(processmemory::statusKb("VmHWM:"));
        *endRows = view->currentIndex().row() + 1;
    }
    closeWindow(w);
    return run;
}

struct Spread
{
    double min = 0, median = 0, max = 0;
};

// values is taken by copy, so sorting leaves the caller's list alone; an empty list gives all
// zeros. With 1, 2, 3, 4 the median is (2 + 3) / 2 = 2.5.
Spread spread(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return {};
    const qsizetype n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.first(), median, values.last()};
}

QString ms(const Spread &s)
{
    // One decimal below 10 ms and none from there: 7.34 gives "7.3" and 123.6 gives "124".
    auto f = [](double v) { return QString::number(v, 'f', v < 10 ? 1 : 0); };
    return QStringLiteral("%1 / %2 / %3").arg(f(s.min), f(s.median), f(s.max));
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is only the default; a platform already set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's note on each window shown is no figure.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            previous(type, context, message);
    });
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"), QStringLiteral("the benchmark database"));
    QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs of each window (at least 7)"),
                                  QStringLiteral("n"), QStringLiteral("7"));
    QCommandLineOption onlyOption(QStringLiteral("only"), QStringLiteral("only windows whose name contains the text"),
                                  QStringLiteral("text"));
    parser.addOptions({runsOption, onlyOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    // At least 7 runs: "3" gives 7, and text that is not a number reads as 0, which also gives 7.
    const int runs = std::max(7, parser.value(runsOption).toInt());

    try {
        // The windows find their database through this logged-in session.
        DeskSession desk;
        const std::unique_ptr<benchdata::RawEngine> raw =
            benchdata::open(parser.positionalArguments().first(), desk.connection);
        out << desk.connection.description() << ", TZ "
            << (qEnvironmentVariableIsSet("TZ") ? qEnvironmentVariable("TZ") : QStringLiteral("unset")) << "\n";
        // ensure returns the seconds spent generating, or 0 when the data set is already there.
        if (const double took = benchdata::ensure(desk.connection, *raw); took > 0)
            out << "data set generated in " << took << " s\n";
        shared.currentOperator = QStringLiteral("admin");
        out << "process before any window: " << mb(processmemory::statusKb("VmRSS:")) << " MB\n";
        // A negative width pads on the right, so the names are left-aligned in 44 columns.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(QStringLiteral("window (min / median / max of ") + QString::number(runs) +
                            QStringLiteral(" runs)"),
                        -44)
                   .arg(QStringLiteral("first paint ms"), 22)
                   .arg(QStringLiteral("totals ms"), 22)
                   .arg(QStringLiteral("peak MB"), 8)
                   .arg(QStringLiteral("Ctrl+End ms"), 12)
                   .arg(QStringLiteral("peak MB at end (rows)"), 24);
        out.flush();
        for (const Case &c : cases()) {
            if (parser.isSet(onlyOption) && !c.name.contains(parser.value(onlyOption)))
                continue;
            QList<double> paints, totals, peaks;
            double endMs = 0, endPeak = 0;
            int endRows = 0;
            for (int i = 0; i < runs; ++i) {
                // i == runs - 1 asks only the last run to read the grid to its end.
                const Run r = measureOnce(c, i == runs - 1, &endMs, &endPeak, &endRows);
                paints << r.firstPaint;
                if (r.totals >= 0)
                    totals << r.totals;
                peaks << r.peakMb;
            }
            // The peak column is the median of the runs; the Ctrl+End figures come from the last
            // run alone.
            out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                       .arg(c.name, -44)
                       .arg(ms(spread(paints)), 22)
                       .arg(totals.isEmpty() ? QStringLiteral("-") : ms(spread(totals)), 22)
                       .arg(spread(peaks).median, 8, 'f', 0)
                       .arg(endMs, 12, 'f', 0)
                       .arg(QStringLiteral("%1 (%2)").arg(endPeak, 0, 'f', 0).arg(endRows), 24);
            out.flush();
        }
    } catch (const DbError &e) {
        out.flush();
        QTextStream(stderr) << "bench_firstpaint: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
