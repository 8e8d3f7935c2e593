// Owners in arrears (欠费查询) and their reminder notices (催缴通知单), on both
// engines: months and amounts for a table of owners, the filters and the
// totals line through the window, the notices' PDF read back, the amount in
// Chinese capitals, and the one log entry that printing writes.
#include "testdb.h"
#include "fixtures.h"
#include "shellsupport.h"
#include "uiscript.h"

#include "data/clock.h"
#include "data/dataset.h"
#include "data/desksession.h"
#include "printing/pagepainter.h"
#include "printing/reportpreview.h"
#include "reports/arrears.h"
#include "reports/arrearswindow.h"
#include "reports/chinesecapital.h"
#include "reports/remindernotices.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

const QDate Day(2026, 6, 15);
const QDate Start(2026, 1, 1);

// Everything but the log, to see that looking and printing write nothing.
QString everythingButTheLog()
{
    return (testdb::column("select cast(id as text) || '|' || coalesce(cast(截止日期 as text), '-') from yonghu "
                           "order by id") +
            testdb::column("select cast(count(*) as text) from dlyndx") +
            testdb::column("select cast(count(*) as text) from bill"))
        .join(QLatin1Char(';'));
}

// The totals label once the list is added up (it is added up a slice at a
// time after the rows show).
QString totalsOnceAddedUp(QWidget *w)
{
    auto *label = w->findChild<QLabel *>(QStringLiteral("lbl11"));
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents();
    while (label->text() == QStringLiteral("正在合计…") && clock.elapsed() < 10000);
    return label->text();
}

} // namespace

class TestArrears : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    std::unique_ptr<UiScript> ui;

    // The owners of the table: no date, a day past, years past,
    // paid ahead, paid to the day, 住宅 and 商业 lines.
    void addOwners()
    {
        addOwner("甲", "1-101", "100"); // no date, no lines: 住宅 from the start date
        const qint64 b = addOwner("乙", "1-102", "80.5", "2026-06-14"); // a day past, 商业
        addLine(addVoucher(b, "2025-06-14 09:00:00", "2898"), "物业费(商业)", "3", "2898", "2026-06-14");
        const qint64 c = addOwner("丙", "2-101", "89.37", "2023-03-31"); // years past: 商业 then 住宅
        addLine(addVoucher(c, "2021-03-01 09:00:00", "100"), "物业费(商业)", "3", "100", "2022-03-31");
        const qint64 cLater = addVoucher(c, "2022-03-01 09:00:00", "200");
        addLine(cLater, "水费(住宅)", "3.5", "35");
        addLine(cLater, "物业费(住宅)", "1.5", "165", "2023-03-31");
        addOwner("丁", "2-102", "120", "2027-01-31"); // paid ahead
        addOwner("戊", "3-101", "60", "2026-06-15"); // paid to the chosen day
        // 住宅 then 商业, and a newer voucher never charged (住宅): 商业 counts.
        const qint64 f = addOwner("己", "3-102", "75.25", "2026-03-31");
        addLine(addVoucher(f, "2024-03-01 09:00:00", "100"), "物业费(住宅)", "1.5", "100", "2025-03-31");
        addLine(addVoucher(f, "2025-03-01 09:00:00", "100"), "物业费(商业)", "3", "100", "2026-03-31");
        addLine(addVoucher(f), "物业费(住宅)", "1.5", "100", "2027-03-31");
        addOwner("庚", "3-103", "50", "2025-06-15"); // a year to the day
    }

    QList<arrears::Row> listed(const arrears::Filter &filter)
    {
        DataSet rows(deskSession()->connection);
        const arrears::Prices prices = arrears::prices(deskSession()->connection);
        rows.open(arrears::listSql(deskSession()->connection.engine(), filter));
        QList<arrears::Row> all;
        for (int i = 0; i < rows.recordCount(); ++i)
            all << arrears::rowAt(rows, i, prices);
        return all;
    }

    static arrears::Filter filterOf(const QString &room = QString(), int minMonths = 0)
    {
        return {Day, Start, room, minMonths};
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = QStringLiteral("收费员");
        appclock::pin(QDateTime(Day, QTime(9, 30)));
        // The set-up's prices: 物业费(住宅) 1.5, 物业费(商业) 3.
        QCOMPARE(testdb::column("select cast(价格 as text) from piao where 票种 like '物业费%' order by 价格").size(),
                 2);
        addOwners();
    }
    void cleanup()
    {
        appclock::pin(QDateTime());
        ui.reset();
        session.reset();
    }

    // Months begun since the paid-until date and the fee dialog's price.
    void monthsAndAmounts_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("expected"); // name|paid until|kind|price|months|amount, "" when not listed
        QTest::newRow("no date: from the start date") << "1-101"
                                                      << "甲||住宅|1.5|6|900.00";
        QTest::newRow("a day past, 商业") << "1-102"
                                          << "乙|2026-06-14|商业|3|1|241.50";
        QTest::newRow("years past, latest line 住宅") << "2-101"
                                                      << "丙|2023-03-31|住宅|1.5|39|5228.15";
        QTest::newRow("paid ahead") << "2-102"
                                    << "";
        QTest::newRow("paid to the day") << "3-101"
                                         << "";
        QTest::newRow("latest charged line 商业") << "3-102"
                                                  << "己|2026-03-31|商业|3|3|677.25";
        QTest::newRow("a year to the day") << "3-103"
                                           << "庚|2025-06-15|住宅|1.5|12|900.00";
    }
    void monthsAndAmounts()
    {
        QFETCH(QString, room);
        QFETCH(QString, expected);
        QStringList got;
        for (const arrears::Row &row : listed(filterOf()))
            if (row.room == room)
                got << QStringList{row.name,
                                   row.paidUntil,
                                   row.kind,
                                   textutilFree(row.unitPrice),
                                   QString::number(row.months),
                                   row.amount}
                           .join('|');
        QCOMPARE(got, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // Added up a slice at a time (a zero budget: one page per step), the
    // totals equal those added up at once, also with rows a grid fetched
    // in between.
    void totalsInSlices()
    {
        for (int i = 0; i < 600; ++i)
            addOwner(QStringLiteral("业主%1").arg(i), QStringLiteral("9-%1").arg(1000 + i), "33.33", "2026-01-31");
        Connection &connection = deskSession()->connection;
        const arrears::Prices prices = arrears::prices(connection);
        DataSet all(connection);
        all.open(arrears::listSql(connection.engine(), filterOf()));
        const arrears::Totals once = arrears::totals(all, prices);
        QCOMPARE(once.owners, 605);
        DataSet sliced(connection);
        sliced.open(arrears::listSql(connection.engine(), filterOf()));
        arrears::TotalsRun run(sliced, prices);
        int steps = 0;
        while (!run.step(0)) {
            ++steps;
            if (steps == 1)
                sliced.fetchMore(); // a grid scrolled meanwhile
        }
        QVERIFY2(steps >= 1, "600 owners in one step: nothing was sliced");
        QCOMPARE(arrears::totalsText(run.result()), arrears::totalsText(once));
    }

    // The totals are the rows as the grid shows them added up: amounts that
    // round at a half cent, a blank area, fractions of a square metre.
    void totalsAreTheRowsShown()
    {
        const char *areas[] = {"33.33", "0.01", "0.1", "", "120.005", "89.37", "1e2", "7.777", "1234.5"};
        const char *paidUntil[] = {"2026-05-31", "2024-01-15", "2026-06-14", "2019-12-31", "2025-11-30"};
        for (int i = 0; i < 45; ++i)
            addOwner(QStringLiteral("业主%1").arg(i), QStringLiteral("8-%1").arg(100 + i), areas[i % 9],
                     paidUntil[i % 5]);
        Connection &connection = deskSession()->connection;
        DataSet rows(connection);
        rows.open(arrears::listSql(connection.engine(), filterOf()));
        const arrears::Totals totals = arrears::totals(rows, arrears::prices(connection));
        ExactSum shown;
        qint64 months = 0;
        const QList<arrears::Row> all = listed(filterOf());
        for (const arrears::Row &row : all) {
            QVERIFY2(shown.addText(row.amount), qPrintable(row.room));
            months += row.months;
        }
        QCOMPARE(totals.owners, int(all.size()));
        QCOMPARE(totals.amount, shown.text());
        QCOMPARE(totals.months, months);
    }

    // On SQLite a unit price that is no number fails the step that reaches
    // the row, naming the item, the price and the room.
    void unpriceableRowFailsTheTotals()
    {
        if (testdb::engine() == Engine::Postgres)
            QSKIP("a numeric column there holds no text");
        Connection &connection = deskSession()->connection;
        testdb::exec("update piao set 价格='一块五' where 票种='物业费(住宅)'");
        DataSet unpriced(connection);
        unpriced.open(arrears::listSql(connection.engine(), filterOf()));
        arrears::TotalsRun failing(unpriced, arrears::prices(connection));
        try {
            failing.step(1000);
            QFAIL("an unpriceable row was added up");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("费用“物业费(住宅)”的单价“一块五”不是数字,无法计算1-101的欠费金额"));
        }
    }

    // The window: its boxes narrow the list, the totals line adds it up.
    void windowFiltersAndTotals_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("minMonths");
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QString>("totals");
        QTest::newRow("everyone") << "" << 0 << QStringList({"1-101", "1-102", "2-101", "3-102", "3-103"})
                                  << "欠费业主 5 户,合计 61 个月,欠费金额 7,946.90 元";
        QTest::newRow("building 3") << "3-" << 0 << QStringList({"3-102", "3-103"})
                                    << "欠费业主 2 户,合计 15 个月,欠费金额 1,577.25 元";
        QTest::newRow("at least 6 months")
            << "" << 6 << QStringList({"1-101", "2-101", "3-103"}) << "欠费业主 3 户,合计 57 个月,欠费金额 7,028.15 元";
        QTest::newRow("building 1, at least 2")
            << " 1- " << 2 << QStringList({"1-101"}) << "欠费业主 1 户,合计 6 个月,欠费金额 900.00 元";
        QTest::newRow("nobody") << "9-" << 0 << QStringList() << "欠费业主 0 户,合计 0 个月,欠费金额 0.00 元";
    }
    void windowFiltersAndTotals()
    {
        QFETCH(QString, room);
        QFETCH(int, minMonths);
        QFETCH(QStringList, rooms);
        QFETCH(QString, totals);
        const QString before = everythingButTheLog();
        const QStringList logBefore = shelltest::logContents();
        QStringList shownRooms;
        QString shownTotals;
        QString firstTotals;
        ui->onWindow("ArrearsWindow", [&](QDialog *w) {
            firstTotals = totalsOnceAddedUp(w); // today's list, opened with the window
            control<QDateEdit>(w, "dtp1")->setDate(Day);
            control<QDateEdit>(w, "dtp2")->setDate(Start);
            control<QLineEdit>(w, "edt1")->setText(room);
            control<QSpinBox>(w, "sed1")->setValue(minMonths);
            control<QPushButton>(w, "btn2")->click();
            shownTotals = totalsOnceAddedUp(w);
            auto *grid = control<QTableView>(w, "dbgrd1");
            shownRooms = gridColumn(grid, columnTitled(grid, "房号"));
        });
        modal::open<ArrearsWindow>(nullptr);
        QCOMPARE(ui->shown(), QStringList());
        QCOMPARE(firstTotals, QString("欠费业主 5 户,合计 61 个月,欠费金额 7,946.90 元"));
        QCOMPARE(shownRooms, rooms);
        QCOMPARE(shownTotals, totals);
        QCOMPARE(everythingButTheLog(), before);
        QCOMPARE(shelltest::logContents(), logBefore);
    }

    // A start date after the chosen date is refused and the list stays.
    void startAfterDateRefused()
    {
        QStringList shownRooms;
        ui->onWindow("ArrearsWindow", [&](QDialog *w) {
            control<QDateEdit>(w, "dtp2")->setDate(Day.addDays(1));
            control<QLineEdit>(w, "edt1")->setText("3-");
            control<QPushButton>(w, "btn2")->click();
            auto *grid = control<QTableView>(w, "dbgrd1");
            shownRooms = gridColumn(grid, columnTitled(grid, "房号"));
        });
        modal::open<ArrearsWindow>(nullptr);
        QCOMPARE(ui->shown(), QStringList({"提示信息|起算日期不能晚于查询日期"}));
        QCOMPARE(shownRooms, QStringList({"1-101", "1-102", "2-101", "3-102", "3-103"}));
    }

    // The notices of the selected owners through the preview: one page each,
    // and exactly one log entry naming the count and the filter.
    void printSelectedWritesOneLogEntry()
    {
        const QString before = everythingButTheLog();
        const QStringList logBefore = shelltest::logContents();
        printing::PageModel shown;
        ui->onWindow("reportPreview",
                     [&](QDialog *d) { shown = qobject_cast<printing::ReportPreview *>(d)->pageModel(); });
        ui->onWindow("ArrearsWindow", [&](QDialog *w) {
            control<QDateEdit>(w, "dtp1")->setDate(Day);
            control<QDateEdit>(w, "dtp2")->setDate(Start);
            control<QLineEdit>(w, "edt1")->setText("3-");
            control<QPushButton>(w, "btn2")->click();
            auto *grid = control<QTableView>(w, "dbgrd1");
            grid->selectAll();
            control<QPushButton>(w, "btn3")->click();
        });
        modal::open<ArrearsWindow>(nullptr);
        QCOMPARE(ui->shown(), QStringList());
        QCOMPARE(ui->windowsOpened, QStringList({"ArrearsWindow", "reportPreview"}));
        QCOMPARE(shown.pages.size(), 2);
        QVERIFY(texts(shown.pages.at(0)).contains("人民币陆佰柒拾柒元贰角伍分"));
        QVERIFY(texts(shown.pages.at(1)).contains("人民币玖佰元整"));
        QCOMPARE(everythingButTheLog(), before);
        QCOMPARE(shelltest::logContents(),
                 logBefore + QStringList{"收费员,进行了打印催缴通知单2份(截至2026-06-15,房号含“3-”,"
                                         "无截止日期者自2026-01-01起)的操作!"});
    }

    // Nothing selected: a message, no notice, no log entry.
    void printSelectedWithoutSelection()
    {
        const QStringList logBefore = shelltest::logContents();
        ui->onWindow("ArrearsWindow", [&](QDialog *w) {
            control<QTableView>(w, "dbgrd1")->clearSelection();
            control<QPushButton>(w, "btn3")->click();
        });
        modal::open<ArrearsWindow>(nullptr);
        QCOMPARE(ui->shown(), QStringList({"提示信息|请先在列表中选择业主"}));
        QCOMPARE(ui->windowsOpened, QStringList({"ArrearsWindow"}));
        QCOMPARE(shelltest::logContents(), logBefore);
    }

    // The grid's export writes every owner listed with the months and amounts
    // the grid shows.
    void exportWritesTheList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("欠费.csv");
        ui->onWindow("exportFileDialog", [&](QDialog *d) {
            control<QLineEdit>(d, "fileNameEdit")->setText(path);
            d->accept();
        });
        ui->onWindow("ArrearsWindow", [&](QDialog *w) {
            control<QLineEdit>(w, "edt1")->setText("3-");
            control<QPushButton>(w, "btn2")->click();
            for (QAction *action : control<QTableView>(w, "dbgrd1")->actions())
                if (action->text() == "导出到Excel…")
                    action->trigger();
        });
        modal::open<ArrearsWindow>(nullptr);
        QCOMPARE(ui->shown(), QStringList({"导出到Excel|已导出 2 行到\n" + path}));
        const QList<QStringList> rows = readCsv(path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], arrears::Model::titles());
        QCOMPARE(rows[1].mid(0, 2), QStringList({"3-102", "己"}));
        QCOMPARE(rows[1].mid(4, 2), QStringList({"2026-03-31", "商业"}));
        QCOMPARE(rows[1][7], QString("3"));
        QCOMPARE(rows[1][8].toDouble(), 677.25);
        QCOMPARE(rows[2].mid(0, 2), QStringList({"3-103", "庚"}));
        QCOMPARE(rows[2][7], QString("12"));
        QCOMPARE(rows[2][8].toDouble(), 900.0);
    }

    // Two notices as one PDF, read back: each on its own page with the
    // owner, the months, the amount and the amount in capitals in Chinese.
    void pdfOfTwoNotices()
    {
        QList<arrears::Row> two;
        for (const arrears::Row &row : listed(filterOf()))
            if (row.room == "1-101" || row.room == "2-101")
                two << row;
        QCOMPARE(two.size(), 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("notices.pdf");
        QString error;
        QVERIFY2(printing::exportPdf(remindernotices::layout(two, Day), path, &error), qPrintable(error));
        // VELMORA_SCREENSHOTS=FOLDER keeps the PDF to look at (the README's picture).
        if (qEnvironmentVariableIsSet("VELMORA_SCREENSHOTS"))
            QFile::copy(path, qEnvironmentVariable("VELMORA_SCREENSHOTS") + "/cuijiao.pdf");
        const QString text = pdfText(path, {"-layout"});
        const QStringList pages = text.split(QChar('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        const QStringList first = {"物业费催缴通知单", "尊敬的甲业主",   "1-101",      "(无记录)", "6个月",
                                   "900.00",           "人民币玖佰元整", "2026-06-15", "经办人"};
        const QStringList second = {"物业费催缴通知单",
                                    "尊敬的丙业主",
                                    "2-101",
                                    "2023-03-31",
                                    "39个月",
                                    "5228.15",
                                    "人民币伍仟贰佰贰拾捌元壹角伍分",
                                    "住宅 1.5"};
        for (const QString &s : first)
            QVERIFY2(pages.at(0).contains(s), qPrintable(s + " missing from\n" + pages.at(0)));
        for (const QString &s : second)
            QVERIFY2(pages.at(1).contains(s), qPrintable(s + " missing from\n" + pages.at(1)));
        QVERIFY(!pages.at(0).contains("丙"));
    }

    void capitals_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("capitals");
        QTest::newRow("fen only") << "0.05"
                                  << "伍分";
        QTest::newRow("jiao only") << "0.5"
                                   << "伍角";
        QTest::newRow("nothing") << "0"
                                 << "零元整";
        QTest::newRow("ten") << "10"
                             << "壹拾元整";
        QTest::newRow("jiao after yuan") << "100.50"
                                         << "壹佰元伍角";
        QTest::newRow("zero jiao before fen") << "1000000.01"
                                              << "壹佰万元零壹分";
        QTest::newRow("zero inside") << "1409.02"
                                     << "壹仟肆佰零玖元零贰分";
        QTest::newRow("zeros closed by 万") << "107000.53"
                                            << "壹拾万柒仟元伍角叁分";
        QTest::newRow("zero after 万") << "10500"
                                       << "壹万零伍佰元整";
        QTest::newRow("empty 万 group") << "100000001"
                                        << "壹亿零壹元整";
        QTest::newRow("亿 and 万") << "100010000"
                                   << "壹亿零壹万元整";
        QTest::newRow("twelve digits") << "123456789012"
                                       << "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元整";
        QTest::newRow("twelve nines") << "999999999999.99"
                                      << "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分";
        QTest::newRow("a thousand 亿") << "100000000000"
                                       << "壹仟亿元整";
        QTest::newRow("half a fen rounds up") << "2.005"
                                              << "贰元零壹分";
        QTest::newRow("thirteen digits") << "1000000000000"
                                         << "";
        QTest::newRow("negative") << "-5"
                                  << "";
        QTest::newRow("not a number") << "12元"
                                      << "";
    }
    void capitals()
    {
        QFETCH(QString, amount);
        QFETCH(QString, capitals);
        QCOMPARE(chinesecapital::amount(amount), capitals);
    }

private:
    static QString textutilFree(const QString &price)
    {
        // PostgreSQL gives numeric "1.5", SQLite a double "1.5"; "3.0" and "3" alike.
        return QString::number(price.toDouble());
    }
};

QTEST_MAIN(TestArrears)
#include "tst_reports_arrears.moc"
