// 收费统计: a year's collections by month and fee kind, the refunds beside
// them, the table under the chart, the owners in arrears by building, and
// the printout, on both engines.
#include "fixtures.h"
#include "testdb.h"
#include "uiscript.h"

#include "data/clock.h"
#include "data/desksession.h"
#include "printing/pagemodel.h"
#include "printing/reportpreview.h"
#include "reports/collectionstats.h"
#include "reports/collectionstatswindow.h"
#include "reports/dailyreport.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using fixture::addLine;
using fixture::addOwner;
using fixture::addVoucher;
using fixture::control;
using fixture::pdfText;

namespace {

// The fixture: charged vouchers of one or more lines, across months, fee
// kinds and payment methods, around the year's bounds.
struct Line
{
    // Fee kind as the window's column titles name it; a name outside those titles lands only in
    // 合计.
    const char *fee;
    // Decimal text with at most two decimals, read by cents() for the expected sums and handed as
    // it stands to addLine.
    const char *amount;
};
struct Charge
{
    const char *at; // empty: drawn up, never charged
    // Only 现金, 银行卡 and 二维码 count toward 合计; 微信 and the empty method of the uncharged voucher do
    // not.
    const char *method;
    QList<Line> lines;
};
// Charges sit on both sides of each year bound (2025-12-31 23:59:59, 2027-01-01 00:00:00), so any
// off-by-a-second month or year filter shifts a cell.
const QList<Charge> &charges()
{
    static const QList<Charge> all = {
        {"2025-12-31 23:59:59", "现金", {{"物业费(住宅)", "999.99"}}},
        {"2026-01-01 00:00:00", "现金", {{"物业费(住宅)", "1200.50"}, {"垃圾清理费", "0.10"}}},
        {"2026-01-15 10:00:00", "银行卡", {{"物业费(住宅)", "0.10"}, {"垃圾清理费", "0.10"}, {"垃圾清理费", "0.10"}}},
        {"2026-02-28 09:00:00", "二维码", {{"水费(商业)", "88.88"}, {"证卡押金", "200"}}},
        {"2026-03-10 16:30:00", "现金", {{"装修证卡工本费", "15"}, {"其他费", "50"}}},
        {"2026-05-05 08:00:00", "微信", {{"水费(住宅)", "12.34"}}},
        {"2026-07-31 23:59:59", "银行卡", {{"电费(住宅)", "321.09"}, {"押金(商业)", "1000"}}},
        {"2026-12-31 23:59:59", "现金", {{"物业费(商业)", "2345.67"}}},
        {"2027-01-01 00:00:00", "现金", {{"物业费(商业)", "7.77"}}},
        {"", "", {{"物业费(住宅)", "500"}}},
    };
    return all;
}
struct Refund
{
    const char *at;
    const char *amount;
};
// Refunds straddle the bound between January and February and the ends of 2025 and 2026; January
// 2026 sums to 100.10 and the whole of 2026 to 180.60.
const QList<Refund> &refunds()
{
    static const QList<Refund> all = {
        {"2025-12-31 23:59:59", "9"},  {"2026-01-20 11:00:00", "100"},  {"2026-01-31 23:59:59", "0.10"},
        {"2026-02-01 00:00:00", "50"}, {"2026-12-31 23:59:59", "30.5"},
    };
    return all;
}

// Cents from a decimal text of at most two decimals, without the client's
// own arithmetic.
qint64 cents(const QString &amount)
{
    // Worked examples: "30.5" gives 3000 + "50" = 3050, "200" gives 20000 + "00" = 20000, "0.10"
    // gives 0 + 10 = 10.
    const QStringList parts = amount.split('.');
    const qint64 whole = parts[0].toLongLong() * 100;
    // Padding with "00" and keeping two characters turns a missing fraction into 00 and a single
    // tenth such as "5" into 50.
    const QString fraction = (parts.value(1) + "00").left(2);
    return whole + fraction.toLongLong();
}
QString text(qint64 c)
{
    // Pads the remainder to two digits, so 120090 reads "1200.90" and 5 reads "0.05"; the amounts
    // in the fixture are never negative.
    return QString("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QChar('0'));
}

// The table the window must show for a year, added up here line by line:
// a month's fee column adds that fee's lines, 退费 its refunds, 合计 the lines
// paid in 现金, 银行卡 or 二维码 (as the daily report's total); the last row
// adds each column over the year.
QList<QStringList> expectedTable(int year)
{
    // The window's own titles fix the column order: 月份 first, the fee kinds, then 退费, with 合计
    // last.
    const QStringList titles = collectionstats::columnTitles();
    // Rows 0 to 11 hold the months and row 12 the year's totals, all in cents.
    QList<QList<qint64>> sums(13, QList<qint64>(titles.size(), 0));
    // Any other year gives -1, and so does the uncharged voucher's empty date, since "" reads as
    // year 0; both are then skipped.
    auto monthOf = [year](const QString &at) { return at.left(4).toInt() == year ? at.mid(5, 2).toInt() - 1 : -1; };
    for (const Charge &charge : charges()) {
        const int month = monthOf(charge.at);
        if (month < 0)
            continue;
        for (const Line &line : charge.lines) {
            const int column = titles.indexOf(QString(line.fee));
            // indexOf gives -1 for a fee with no column, such as 其他费, and column 0 is the month
            // label, so only real fee columns are filled.
            if (column > 0)
                sums[month][column] += cents(line.amount);
            // The total counts every line of a charge paid by one of the three methods, including
            // lines with no column of their own.
            if (QStringList({"现金", "银行卡", "二维码"}).contains(charge.method))
                sums[month][titles.size() - 1] += cents(line.amount);
        }
    }
    for (const Refund &refund : refunds())
        if (const int month = monthOf(refund.at); month >= 0)
            sums[month][titles.indexOf("退费")] += cents(refund.amount);
    QList<QStringList> rows;
    // Month rows are added into row 12 before it is printed, so by the time month reaches 12 the
    // totals row is complete.
    for (int month = 0; month < 13; ++month) {
        QStringList row{month < 12 ? QString("%1月").arg(month + 1) : QString("合计")};
        for (int c = 1; c < titles.size(); ++c) {
            if (month < 12)
                sums[12][c] += sums[month][c];
            row << text(sums[month][c]);
        }
        rows << row;
    }
    return rows;
}

// Reads every cell of the grid as its display text, row by row, in the form expectedTable returns.
QList<QStringList> gridRows(QTableView *grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            row << grid->model()->index(r, c).data().toString();
        rows << row;
    }
    return rows;
}

// Collects the horizontal header texts in column order.
QStringList gridTitles(QTableView *grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// The share of a picture's pixels that are not white: an empty chart
// (nothing laid out) has none but its background.
double inked(const QImage &image)
{
    qint64 inked = 0, all = 0;
    // Samples every third pixel in each direction to keep the count cheap on large images.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3, ++all)
            if ((image.pixel(x, y) & 0xffffff) != 0xffffff)
                ++inked;
    // An image with no pixels gives 0 rather than dividing by zero.
    return all ? double(inked) / all : 0;
}

} // namespace

class TestCollectionStats : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Both are rebuilt in init and dropped in cleanup, so each test function starts on a fresh
    // database and a fresh record of windows and messages.
    std::unique_ptr<UiScript> ui;

    // Opens the window from its command's route, chooses the year and the
    // day of the arrears and presses 查询; then runs `look`.
    void inWindow(int year, const QDate &day, const std::function<void(QDialog *)> &look)
    {
        // The handler is registered first so that it is in place when modal::open shows the
        // window; it sets the year, the arrears day and runs the query before `look` reads
        // anything.
        ui->onWindow("CollectionStatsWindow", [&](QDialog *window) {
            control<QSpinBox>(window, "spn1")->setValue(year);
            control<QDateEdit>(window, "dtp1")->setDate(day);
            control<QPushButton>(window, "btn1")->click();
            look(window);
        });
        modal::open<CollectionStatsWindow>(nullptr);
        // Confirms the first window opened was this one, which also fails the test if the handler
        // never ran.
        QCOMPARE(ui->windowsOpened.value(0), QString("CollectionStatsWindow"));
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = "收费员";
        // The fixed clock makes 2026 and 2026-07-01 the window's defaults and keeps the arrears
        // cases stable.
        appclock::pin(QDateTime(QDate(2026, 7, 1), QTime(9, 0)));
        // Each voucher and refund belongs to this owner, who is paid until 2026-12-31 and so is in
        // arrears only on 2027-01-01.
        const qint64 payer = addOwner("王一", "1-101", "80", "2026-12-31");
        // Owners without a fourth argument have no paid-until date and are in arrears on any day.
        addOwner("王二", "1-102", "90");
        addOwner("王三", "2-201", "100", "2026-06-30");
        addOwner("王四", "10-1001", "110", "2025-01-31");
        addOwner("王五", "商铺", "120");
        for (const Charge &charge : charges()) {
            // The uncharged voucher gets an empty date and method, which expectedTable leaves out
            // of every month.
            const qint64 voucher = addVoucher(payer, charge.at, "0", charge.method);
            for (const Line &line : charge.lines)
                addLine(voucher, line.fee, line.amount, line.amount);
        }
        // Refunds are written straight into tuifei with the fixture's date and amount text, all
        // paid back in 现金 by 收费员.
        for (const Refund &refund : refunds())
            testdb::exec(
                QString("insert into tuifei (操作人, 日期, 用户id, 金额, 退费方式) values ('收费员', '%1', %2, "
                        "%3, '现金')")
                    .arg(refund.at)
                    .arg(payer)
                    .arg(refund.amount));
    }
    void cleanup()
    {
        // Pins a null QDateTime in place of the fixed morning, then drops ui before session.
        appclock::pin(QDateTime());
        ui.reset();
        session.reset();
    }

    // The window opens on this year and today; its table holds every month
    // and the totals, as added up here from the fixture.
    void tableEqualsTheLinesAddedUp_data()
    {
        QTest::addColumn<int>("year");
        QTest::newRow("2026: lines of nine fee kinds, refunds") << 2026;
        // 2025 holds only the 999.99 cash charge and the 9 refund of its last second, both in 12月.
        QTest::newRow("2025: the last second of the year only") << 2025;
        // No charge or refund falls in 2024, so every cell should read 0.00.
        QTest::newRow("2024: nothing charged") << 2024;
    }
    void tableEqualsTheLinesAddedUp()
    {
        QFETCH(int, year);
        QList<QStringList> shown;
        QStringList titles;
        inWindow(year, QDate(2026, 7, 1), [&](QDialog *window) {
            auto *grid = control<QTableView>(window, "dbgrd1");
            shown = gridRows(grid);
            titles = gridTitles(grid);
        });
        // Titles are checked literally, so a reordered column fails here rather than passing
        // through expectedTable, which takes its order from the same list.
        QCOMPARE(titles, QStringList({"月份", "水费(住宅)", "水费(商业)", "电费(住宅)", "电费(商业)", "物业费(住宅)",
                                      "物业费(商业)", "押金(住宅)", "押金(商业)", "垃圾清理费", "装修证卡工本费",
                                      "证卡押金", "退费", "合计"}));
        const QList<QStringList> expected = expectedTable(year);
        QCOMPARE(shown.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(shown[r], expected[r]);
    }

    // A few cells worked out by hand, so that the sums above cannot share a
    // mistake with the window: exact tenths, the year's bounds, a fee outside
    // the eleven (in 合计 only), a method outside the three (in its fee only).
    void cellsWorkedOutByHand_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("shown");
        // 1200.50 + 0.10 from the first charge of the year, at 00:00:00 on 1 January.
        QTest::newRow("first second of the year") << "1月"
                                                  << "物业费(住宅)"
                                                  << "1200.60";
        QTest::newRow("three tenths") << "1月"
                                      << "垃圾清理费"
                                      << "0.30";
        // 1200.50 + 0.10 in cash plus three 0.10 lines by card.
        QTest::newRow("January total") << "1月"
                                       << "合计"
                                       << "1200.90";
        QTest::newRow("January refunds to its last second") << "1月"
                                                            << "退费"
                                                            << "100.10";
        QTest::newRow("February refunds from its first second") << "2月"
                                                                << "退费"
                                                                << "50.00";
        // 15 for 装修证卡工本费 plus 50 for 其他费, which has no column but is paid in cash.
        QTest::newRow("a fee outside the eleven counts in the total") << "3月"
                                                                      << "合计"
                                                                      << "65.00";
        QTest::newRow("a method outside the three: its fee") << "5月"
                                                             << "水费(住宅)"
                                                             << "12.34";
        QTest::newRow("a method outside the three: not in the total") << "5月"
                                                                      << "合计"
                                                                      << "0.00";
        QTest::newRow("last second of the year") << "12月"
                                                 << "物业费(商业)"
                                                 << "2345.67";
        QTest::newRow("year's refunds") << "合计"
                                        << "退费"
                                        << "180.60";
        // 1200.90 + 288.88 + 65 + 1321.09 + 2345.67; May's 微信 charge and both 2025 and 2027
        // charges stay out.
        QTest::newRow("year's total") << "合计"
                                      << "合计"
                                      << "5221.54";
        QTest::newRow("year's deposits") << "合计"
                                         << "押金(商业)"
                                         << "1000.00";
    }
    void cellsWorkedOutByHand()
    {
        QFETCH(QString, month);
        QFETCH(QString, column);
        QFETCH(QString, shown);
        QString cell;
        inWindow(2026, QDate(2026, 7, 1), [&](QDialog *window) {
            auto *grid = control<QTableView>(window, "dbgrd1");
            // Column and row are found by their titles, so the cases hold whatever the layout; c >
            // 0 keeps the month column out.
            const int c = fixture::columnTitled(grid, column);
            const int r = fixture::gridColumn(grid, 0).indexOf(month);
            QVERIFY(c > 0 && r >= 0);
            cell = grid->model()->index(r, c).data().toString();
        });
        QCOMPARE(cell, shown);
    }

    // The chart: one set per fee kind, named as the daily report names it,
    // with the values of the table's column; the refunds a series of their own.
    void chartHoldsTheTablesFigures()
    {
        QStringList setNames;
        QList<QStringList> setValues;
        QStringList refundValues;
        QStringList categories;
        QList<QStringList> table;
        inWindow(2026, QDate(2026, 7, 1), [&](QDialog *window) {
            table = gridRows(control<QTableView>(window, "dbgrd1"));
            QChart *chart = control<QChartView>(window, "cht1")->chart();
            QStackedBarSeries *fees = nullptr;
            QLineSeries *refundLine = nullptr;
            // The chart is expected to hold one stacked bar series for the fees and one line
            // series for the refunds; if either kind repeats, the last one found is kept.
            for (QAbstractSeries *series : chart->series()) {
                if (auto *s = qobject_cast<QStackedBarSeries *>(series))
                    fees = s;
                if (auto *s = qobject_cast<QLineSeries *>(series))
                    refundLine = s;
            }
            QVERIFY(fees && refundLine);
            for (QBarSet *set : fees->barSets()) {
                setNames << set->label();
                QStringList values;
                for (int m = 0; m < set->count(); ++m)
                    values << QString::number(set->at(m), 'f', 2);
                setValues << values;
            }
            QCOMPARE(refundLine->name(), QString("退费"));
            for (const QPointF &point : refundLine->points())
                refundValues << QString::number(point.y(), 'f', 2);
            // The month labels come from the category axis on the horizontal side.
            for (QAbstractAxis *axis : chart->axes(Qt::Horizontal))
                if (auto *months = qobject_cast<QBarCategoryAxis *>(axis))
                    categories = months->categories();
        });
        QStringList feeNames;
        for (const dailyreport::FeeKind &kind : dailyreport::feeKinds())
            feeNames << kind.name;
        // Bar sets must follow the daily report's fee order, which the column loop below relies on
        // to pair set k with table column k + 1.
        QCOMPARE(setNames, feeNames);
        QCOMPARE(categories,
                 QStringList({"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}));
        // Twelve months plus the totals row; the chart plots only the months.
        QCOMPARE(table.size(), 13);
        for (int kind = 0; kind < feeNames.size(); ++kind) {
            QStringList column;
            for (int m = 0; m < 12; ++m)
                column << table[m][kind + 1];
            QCOMPARE(setValues[kind], column);
        }
        QStringList refundColumn;
        // Column 12 is 退费 in the titles checked above.
        for (int m = 0; m < 12; ++m)
            refundColumn << table[m][12];
        QCOMPARE(refundValues, refundColumn);
    }

    // Each month's row is what the daily report gives for that month's
    // first to last day.
    void monthEqualsTheDailyReport_data()
    {
        QTest::addColumn<int>("month");
        for (int month = 1; month <= 12; ++month)
            QTest::newRow(qPrintable(QString("%1月").arg(month))) << month;
    }
    void monthEqualsTheDailyReport()
    {
        QFETCH(int, month);
        // Goes to collectionstats directly, with no window, on the session's connection.
        const QList<QStringList> rows =
            collectionstats::tableRows(collectionstats::yearOf(deskSession()->connection, 2026));
        dailyreport::Choice choice;
        choice.start = QDate(2026, month, 1);
        // One month ahead less a day gives the month's last day, such as 2026-02-28 for February.
        choice.end = choice.start.addMonths(1).addDays(-1);
        const dailyreport::Totals daily = dailyreport::totalsOf(deskSession()->connection, choice);
        QStringList expected{QString("%1月").arg(month)};
        // Builds the row the daily report gives: each fee kind in order, then refunds, then its
        // grand total, all with two decimals.
        for (int kind = 0; kind < dailyreport::FeeKindCount; ++kind)
            expected << daily.fee(kind).fixed2();
        expected << daily.refunds().fixed2() << daily.grandTotal().fixed2();
        QCOMPARE(rows[month - 1], expected);
    }

    // Owners in arrears by building at the chosen day: no paid-until date,
    // or one before that day; buildings in their natural order.
    void arrearsByBuilding_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("bars");
        QTest::addColumn<QString>("caption");
        // On 2026-07-01 王二 and 王五 have no date and 王三 (2026-06-30) and 王四 (2025-01-31) are past
        // theirs; building 10 sorts after 2.
        QTest::newRow("a day after a paid-until date")
            << QDate(2026, 7, 1) << QStringList({"1:1", "2:1", "10:1", "商铺:1"})
            << "欠费户数(截至 2026-07-01):共 4 户";
        // 王三's date equals the day, which is not before it, so building 2 drops out.
        QTest::newRow("on the paid-until date itself")
            << QDate(2026, 6, 30) << QStringList({"1:1", "10:1", "商铺:1"}) << "欠费户数(截至 2026-06-30):共 3 户";
        // 王一's 2026-12-31 has now passed, adding a second owner in building 1.
        QTest::newRow("next year") << QDate(2027, 1, 1) << QStringList({"1:2", "2:1", "10:1", "商铺:1"})
                                   << "欠费户数(截至 2027-01-01):共 5 户";
    }
    void arrearsByBuilding()
    {
        QFETCH(QDate, day);
        QFETCH(QStringList, bars);
        QFETCH(QString, caption);
        QStringList shown;
        QString label;
        QString title;
        inWindow(2026, day, [&](QDialog *window) {
            QChart *chart = control<QChartView>(window, "cht2")->chart();
            // The arrears chart must hold one bar series with a single set, one bar per building.
            auto *series = qobject_cast<QBarSeries *>(chart->series().value(0));
            QVERIFY(series && series->count() == 1);
            QStringList categories;
            for (QAbstractAxis *axis : chart->axes(Qt::Horizontal))
                if (auto *buildings = qobject_cast<QBarCategoryAxis *>(axis))
                    categories = buildings->categories();
            QBarSet *owners = series->barSets().first();
            // Each building category must pair with exactly one bar value.
            QCOMPARE(categories.size(), owners->count());
            for (int i = 0; i < owners->count(); ++i)
                shown << QString("%1:%2").arg(categories[i]).arg(owners->at(i));
            label = control<QLabel>(window, "lbl3")->text();
            title = chart->title();
        });
        QCOMPARE(shown, bars);
        QCOMPARE(label, caption);
        // The label under the chart and the chart's title both carry the same caption.
        QCOMPARE(title, caption);
    }

    // An empty paid-until date that SQLite holds as '' (older databases)
    // counts as no date at all.
    void emptyTextPaidUntilIsInArrears()
    {
        // Other engines keep no empty text in a date column, so the case does not arise there.
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("only SQLite keeps an empty text in a date column");
        testdb::exec("insert into yonghu (姓名, 房号, 截止日期) values ('王六', '2-202', '')");
        const auto buildings = collectionstats::arrearsByBuilding(deskSession()->connection, QDate(2026, 7, 1));
        // On 2026-07-01 the second building in order is 2, which now counts 王三 and 王六.
        QCOMPARE(buildings.value(1), std::make_pair(QString("2"), 2));
    }

    // Saved as PDF: the printout's title and table as text; as PNG: the
    // chart; anything else is refused with a message and nothing is written.
    void savesThePrintoutOrTheChart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("PDF") << "统计.pdf"
                             << "";
        QTest::newRow("PNG") << "统计.png"
                             << "";
        QTest::newRow("another kind of file") << "统计.txt"
                                              << "只能保存为 PNG 图片或 PDF 文件";
    }
    void savesThePrintoutOrTheChart()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QString proposed;
        // The handler records the name the dialog proposes, then types the chosen path and
        // accepts.
        ui->onWindow("saveFileDialog", [&](QDialog *d) {
            auto *files = qobject_cast<QFileDialog *>(d);
            QVERIFY(files);
            proposed = QFileInfo(files->selectedFiles().value(0)).fileName();
            control<QLineEdit>(files, "fileNameEdit")->setText(path);
            d->accept();
        });
        inWindow(2026, QDate(2026, 7, 1), [&](QDialog *window) { control<QPushButton>(window, "btn3")->click(); });
        // The dialog proposes a PNG name carrying the year whatever the user then types.
        QCOMPARE(proposed, QString("收费统计_2026.png"));
        if (!message.isEmpty()) {
            QCOMPARE(ui->messages.size(), 1);
            QVERIFY2(ui->messages[0].text.startsWith(message), qPrintable(ui->messages[0].text));
            // A refused name must leave no file behind, not even an empty one.
            QVERIFY(!QFile::exists(path));
            return;
        }
        QVERIFY2(ui->messages.isEmpty(), qPrintable(ui->shown().join("\n")));
        if (name.endsWith(".png")) {
            const QImage image(path);
            QVERIFY(!image.isNull());
            // The saved chart is wider than it is tall.
            QVERIFY(image.width() > image.height());
            // More than 3% of the sampled pixels must be inked, which a chart with nothing laid
            // out does not reach.
            QVERIFY2(inked(image) > 0.03, qPrintable(QString::number(inked(image))));
            return;
        }
        // The PDF is read back as layout text to find the title, a fee column, the year's total
        // and the arrears caption.
        const QString pdf = pdfText(path, {"-layout"});
        QVERIFY2(pdf.contains("2026年收费统计"), qPrintable(pdf));
        QVERIFY2(pdf.contains("装修证卡工本费"), qPrintable(pdf));
        QVERIFY2(pdf.contains("5221.54"), qPrintable(pdf));
        QVERIFY2(pdf.contains("欠费户数(截至 2026-07-01):共 4 户"), qPrintable(pdf));
    }

    // The printout through the preview: the chart as a picture over the
    // table, then the arrears chart with its total.
    void printsThroughThePreview()
    {
        printing::PageModel shown;
        ui->onWindow("reportPreview",
                     [&](QDialog *d) { shown = static_cast<printing::ReportPreview *>(d)->pageModel(); });
        inWindow(2026, QDate(2026, 7, 1), [&](QDialog *window) { control<QPushButton>(window, "btn2")->click(); });
        // Preview is the only window opened after the statistics window.
        QCOMPARE(ui->windowsOpened, QStringList({"CollectionStatsWindow", "reportPreview"}));
        QCOMPARE(shown.pages.size(), 2);
        // Landscape A4, 297 by 210.
        QCOMPARE(shown.paperSize, QSizeF(297, 210));
        QCOMPARE(shown.pages[0].images.size(), 1);
        QVERIFY2(inked(shown.pages[0].images[0].image) > 0.03, "the chart is drawn");
        const QStringList texts = fixture::texts(shown.pages[0]);
        QCOMPARE(texts.value(0), QString("2026年收费统计"));
        // The last fourteen texts on the first page are the totals row: 合计 and its thirteen
        // figures, the same as expectedTable's last row.
        const QStringList totals = texts.mid(texts.size() - 14);
        QCOMPARE(totals, expectedTable(2026).last());
        QCOMPARE(shown.pages[1].images.size(), 1);
        // The arrears chart has only a few bars, so its threshold is lower than the first chart's.
        QVERIFY2(inked(shown.pages[1].images[0].image) > 0.01, "the arrears chart is drawn");
        QVERIFY(fixture::texts(shown.pages[1]).contains("欠费户数(截至 2026-07-01):共 4 户"));
    }
};

// Runs each private slot as a test, with init before and cleanup after each one.
QTEST_MAIN(TestCollectionStats)
#include "tst_reports_collectionstats.moc"
