// The daily report window: a day's charge lines listed and totalled, the
// summary row's life in ribaoidx, printing and the administrator's deletion.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "app/mainwindow.h"
#include "data/backgroundquery.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/errortext.h"
#include "printing/pagepainter.h"
#include "printing/reportpreview.h"
#include "reports/dailyreportwindow.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

// Drives DailyReportWindow through Qt Test: each slot builds the window over the database of a
// testdb::Session opened in init and reset in cleanup, works its controls by object name, and
// checks the grid, the totals label, the print preview's page model and the tables afterwards.
// init pins the clock to 2025-09-12 10:00 and seeds three owners and six vouchers placed on and
// just beside that day, so the opening query lists five lines and totals cash 1235.50 plus bank
// card 80.00, overall 1315.50. UiScript catches message boxes and named windows, scripting their
// answers and collecting what they showed. The helpers wait for the background totals, compare
// voucher ids as sorted strings, and snapshot the tables so a refused action can be shown to
// change nothing.
class TestDailyReport : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Owner ids returned by addOwner in init, so they are new for every test.
    qint64 li = 0, wang = 0, brien = 0;
    // Voucher ids from init, named for where each falls against the pinned day: today at its first
    // second, lastSecond at its last, nextDay and dayBefore one second outside it, unknownMethod
    // paid by 微信, and open never charged.
    qint64 today = 0, lastSecond = 0, nextDay = 0, dayBefore = 0, open = 0, unknownMethod = 0;

    static QTableView *grid(QWidget *w) { return control<QTableView>(w, "dbgrd1"); }
    // The totals follow the listing from the background: the line once they
    // have arrived (or failed).
    static QString totalsLine(QWidget *w)
    {
        // lbl2 reads 正在合计… while the background totals are pending and is replaced by the totals
        // line or the failure sentence.
        QLabel *label = control<QLabel>(w, "lbl2");
        // The 20-second wait only warns on timeout, so the caller's comparison then fails and
        // reports the text still shown.
        if (!QTest::qWaitFor([label] { return label->text() != QStringLiteral("正在合计…"); }, 20000))
            qWarning("the totals did not come");
        return label->text();
    }
    static QStringList listedVouchers(QWidget *w)
    {
        // Column 0 holds the voucher id of each listed line, so a voucher with two lines appears
        // twice; sorting makes the comparison independent of grid order.
        QStringList ids = gridColumn(grid(w), 0);
        ids.sort();
        return ids;
    }
    static QStringList ids(std::initializer_list<qint64> list)
    {
        // Built the same way as listedVouchers: one text per id, duplicates kept, sorted, so
        // ids({today, today}) matches a voucher listed with two lines.
        QStringList texts;
        for (qint64 id : list)
            texts << QString::number(id);
        texts.sort();
        return texts;
    }
    static void query(QWidget *w, const QDate &start, const QDate &end, const QString &search = QString(),
                      std::initializer_list<int> boxes = {})
    {
        // Sets both pickers and the search text before the query button is clicked, because the
        // window reads them only when the query runs.
        control<QDateEdit>(w, "dtp1")->setDate(start);
        control<QDateEdit>(w, "dtp11")->setDate(end);
        control<QLineEdit>(w, "edt1")->setText(search);
        // Boxes are only ticked, never unticked, so a test that queries twice keeps the earlier
        // ticks.
        for (int box : boxes)
            control<QCheckBox>(w, qPrintable(QString("chk%1").arg(box)))->setChecked(true);
        // Clicking btn1 runs the query; the totals then follow in the background, so callers read
        // them through totalsLine.
        control<QPushButton>(w, "btn1")->click();
    }
    static void addRefund(const QString &at, const QString &amount)
    {
        // The amount is spliced in unquoted, so callers pass a plain decimal such as "100"; the
        // operator, user id and method are fixed.
        testdb::exec("insert into tuifei (操作人,日期,用户id,金额,退费方式) values ('张三','" + at + "',1," + amount +
                     ",'现金')");
    }
    // Many equal lines of one voucher in one statement.
    static void addLines(qint64 voucher, const QString &fee, const QString &amount, int count)
    {
        // Each tuple uses the amount for both 金额 and 单价; for voucher 42 and "0.10" one tuple reads
        // (42,'水费(商业)',0.10,0.10).
        QStringList values;
        for (int i = 0; i < count; ++i)
            values << QString("(%1,'%2',%3,%3)").arg(voucher).arg(fee, amount);
        // A single insert keeps thousands of lines quick to add.
        testdb::exec("insert into bill (单号,费用,金额,单价) values " + values.join(','));
    }
    // Ids of ribaoidx rows in creation order, used to see which windows still own a summary row.
    static QStringList summaryIds() { return testdb::column("select id from ribaoidx order by id"); }
    static QString state()
    {
        // Voucher ids, line count and log count joined with '|', so any deleted voucher, line or
        // new log entry alters the snapshot.
        return testdb::column("select id from dlyndx order by id").join(',') + '|' +
               testdb::column("select count(*) from bill").join(',') + '|' +
               testdb::column("select count(*) from log").join(',');
    }

private slots:
    void init()
    {
        // Resets process-wide state such as the current operator before each test.
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        // Pinning the clock makes the pickers open on 2025-09-12, the day the fixture vouchers
        // surround.
        appclock::pin(QDateTime(QDate(2025, 9, 12), QTime(10, 0)));
        li = addOwner("李四", "1-1-101");
        // wang's area is 60, which the grid shows in the 面积 column.
        wang = addOwner("王五", "2-1-101", "60");
        // The apostrophe in O'Brien tests that searching with a quote is handled.
        brien = addOwner("O'Brien", "3-1-301");
        // today's two lines add up to 1200 + 35.5 = 1235.5, all paid in 现金.
        today = addVoucher(li, "2025-09-12 00:00:00", "1235.5", "现金", "张三");
        addLine(today, "物业费(住宅)", "1.5", "1200");
        addLine(today, "水费(住宅)", "3.5", "35.5");
        // 23:59:59 is the last second the end picker's day still covers.
        lastSecond = addVoucher(wang, "2025-09-12 23:59:59", "80", "银行卡", "赵六");
        addLine(lastSecond, "垃圾清理费", "0.85", "80");
        // 微信 is a method no total counts, so its 27 appears in the list but not in 总合计.
        unknownMethod = addVoucher(brien, "2025-09-12 12:00:00", "27", "微信", "张三");
        addLine(unknownMethod, "停车费", "7", "7");
        addLine(unknownMethod, "证卡押金", "20", "20");
        // nextDay and dayBefore fall one second outside the pinned day and appear only when a
        // wider range is queried.
        nextDay = addVoucher(wang, "2025-09-13 00:00:00", "20", "二维码", "张三");
        addLine(nextDay, "装修证卡工本费", "20", "20");
        dayBefore = addVoucher(li, "2025-09-11 23:59:59", "5", "现金", "张三");
        addLine(dayBefore, "水费(商业)", "5", "5");
        // A voucher with no charge date; its line stays out of every listing.
        open = addVoucher(li); // never charged
        addLine(open, "水费(住宅)", "3.5", "7");
    }
    // Dropping the session after each test lets init start over with a new one.
    void cleanup() { session.reset(); }

    void layout()
    {
        DailyReportWindow w(nullptr);
        QCOMPARE(w.windowTitle(), QString("报表统计"));
        // The window opens maximized with a 16-px panel font and a larger 20-px totals label.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        QCOMPARE(control<QWidget>(&w, "pnl1")->font().pixelSize(), 16);
        QCOMPARE(control<QLabel>(&w, "lbl2")->font().pixelSize(), 20);
        // Before show no query has run, so totalsLine returns only the bare 现金合计: prefix.
        QCOMPARE(totalsLine(&w), QString("现金合计:"));
        QCOMPARE(control<QLabel>(&w, "lbl1")->text(), QString("开始时间"));
        QCOMPARE(control<QLabel>(&w, "lbl1")->buddy(), control<QDateEdit>(&w, "dtp1"));
        QCOMPARE(control<QLabel>(&w, "lbl11")->text(), QString("结束时间"));
        QCOMPARE(control<QLabel>(&w, "lbl11")->buddy(), control<QDateEdit>(&w, "dtp11"));
        QCOMPARE(control<QLabel>(&w, "lbl3")->text(), QString("查询内容(姓名,房号,操作员,收费项目)"));
        QCOMPARE(control<QLabel>(&w, "lbl3")->buddy(), control<QLineEdit>(&w, "edt1"));
        QVERIFY(control<QLineEdit>(&w, "edt1")->text().isEmpty());
        const QStringList names = {"水费(住宅)",   "水费(商业)",     "电费(住宅)", "电费(商业)",
                                   "物业费(住宅)", "物业费(商业)",   "押金(住宅)", "押金(商业)",
                                   "垃圾清理费",   "装修证卡工本费", "证卡押金"};
        // Two rows, each kind for homes above its kind for shops: the start
        // day's row and the end day's, left to right in the kinds' order.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Vertical centre of a widget in window coordinates, used to decide which row a control
        // sits on.
        auto row = [&](QWidget *widget) { return widget->mapTo(&w, widget->rect().center()).y(); };
        const int firstLine = row(control<QDateEdit>(&w, "dtp1"));
        const int secondLine = row(control<QDateEdit>(&w, "dtp11"));
        QVERIFY(firstLine < secondLine);
        int left = 0;
        // Odd boxes sit on the start picker's row and even boxes on the end picker's; each even
        // box shares the x of the odd box before it, and each odd box lies right of the previous
        // pair.
        for (int box = 1; box <= 11; ++box) {
            auto *check = control<QCheckBox>(&w, qPrintable(QString("chk%1").arg(box)));
            QCOMPARE(check->text(), names[box - 1]);
            QVERIFY(!check->isChecked());
            QCOMPARE(row(check), box % 2 == 1 ? firstLine : secondLine);
            const int x = check->mapTo(&w, QPoint(0, 0)).x();
            QVERIFY(box % 2 == 0 ? x == left : x > left); // a shop's kind under its home's
            left = x;
        }
        QStringList buttons;
        for (const char *name : {"btn1", "btn11", "btn3", "btn2"})
            buttons << control<QPushButton>(&w, name)->text();
        // Buttons listed in the order btn1, btn11, btn3, btn2: query, print, delete, close.
        QCOMPARE(buttons, QStringList({"查询", "打印", "删除", "关闭"}));
        QCOMPARE(grid(&w)->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid(&w)->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // "报表查询" in the menu and on the tool bar: a fresh window with the
    // day's totals and its own summary row, gone with the window.
    void openedFromTheMainWindow_data()
    {
        // Runs once with the menu action and once with the tool button; both must open the same
        // window.
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("menu 报表查询") << true;
        QTest::newRow("tool button 报表查询") << false;
    }
    void openedFromTheMainWindow()
    {
        QFETCH(bool, fromMenu);
        UiScript ui;
        QStringList seen;
        // The callback runs while TForm16 is open, so it sees that window's totals and its one
        // summary row; after it closes, ribaoidx is empty again.
        ui.onWindow("TForm16",
                    [&](QDialog *report) { seen << totalsLine(report) << QString::number(summaryIds().size()); });
        MainWindow window;
        if (fromMenu)
            control<QAction>(&window, "N7")->trigger();
        else
            control<QAbstractButton>(&window, "btn3")->click();
        // Exactly one window opens per trigger.
        QCOMPARE(ui.windowsOpened, QStringList({"TForm16"}));
        QCOMPARE(seen, QStringList({"现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:0.00  总合计:1315.50", "1"}));
        QCOMPARE(summaryIds(), QStringList());
        QVERIFY(window.findChildren<QDialog *>("TForm16").isEmpty());
    }

    // The day of the clock, from its first to its last second; other days and
    // vouchers never charged stay out.
    void showingListsTheDaysLines()
    {
        DailyReportWindow w(nullptr);
        w.show();
        // Both pickers start on the clock's day, so the opening query covers 00:00:00 to 23:59:59.
        QCOMPARE(control<QDateEdit>(&w, "dtp1")->date(), QDate(2025, 9, 12));
        QCOMPARE(control<QDateEdit>(&w, "dtp11")->date(), QDate(2025, 9, 12));
        // The SQL is compared character for character, including the double space before on and
        // the inclusive end at 23:59:59.
        QCOMPARE(control<DataSet>(&w, "qry1")->sql(),
                 QString("select ind.id as id,ind.收费日期,yonghu.姓名,yonghu.面积,yonghu.房号,ind.收费人员,"
                         "ind.收费方式,bill.费用,bill.单价,bill.金额 from dlyndx as ind join bill as bill  on "
                         "ind.id=bill.单号 join yonghu on ind.用户id=yonghu.id where 收费日期>='2025-09-12 00:00:00' "
                         "and 收费日期<='2025-09-12 23:59:59'"));
        // Five lines: today twice, lastSecond once and unknownMethod twice; nextDay, dayBefore and
        // open stay out.
        QCOMPARE(listedVouchers(&w), ids({today, today, lastSecond, unknownMethod, unknownMethod}));
        // 微信 counts in no method total; 停车费 in no fee kind.
        QCOMPARE(totalsLine(&w), QString("现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:0.00  总合计:1315.50"));

        QAbstractItemModel *m = grid(&w)->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString().toLower();
        QCOMPARE(titles, QStringList({"编号", "收费日期", "姓名", "面积", "房号", "收费人员", "收费方式", "费用",
                                      "单价", "金额"}));
        QHeaderView *header = grid(&w)->horizontalHeader();
        // Column 0 carries the id for deletion and sorting in tests but is hidden from view.
        QVERIFY(header->isSectionHidden(0));
        // Every column as wide as its title and texts, all ten in view together
        // (the old 200-px columns pushed 单价 and 金额 out of a 1024-px screen).
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int c = 1; c < m->columnCount(); ++c) {
            // A column counts as wide enough when it is at least the larger of its content hint
            // and its header hint.
            const int needed =
                std::max(static_cast<QAbstractItemView *>(grid(&w))->sizeHintForColumn(c), header->sectionSizeHint(c));
            QVERIFY2(header->sectionSize(c) >= needed, qPrintable(titles[c]));
        }
        // The right edge of the last column must fit inside the viewport, so no column is pushed
        // off screen.
        QVERIFY(header->sectionViewportPosition(m->columnCount() - 1) + header->sectionSize(m->columnCount() - 1) <=
                grid(&w)->viewport()->width());
        // The first row is current after a query, which is the row a delete without a click acts
        // on.
        QCOMPARE(control<DataSet>(&w, "qry1")->currentRow(), 0);
        // The row is found by id because the grid's order is not fixed by these tests.
        const int row = int(gridColumn(grid(&w), 0).indexOf(QString::number(lastSecond)));
        QStringList shown;
        for (int c = 1; c < m->columnCount(); ++c)
            shown << m->index(row, c).data().toString();
        QCOMPARE(shown, QStringList({"2025-09-12 23:59:59", "王五", "60", "2-1-101", "赵六", "银行卡", "垃圾清理费",
                                     "0.85", "80"}));
    }

    void queries_data()
    {
        // Each row gives the pickers' days, the search text and the boxes to tick, with the
        // expected voucher ids and totals line.
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("boxes");
        QTest::addColumn<QStringList>("vouchers");
        QTest::addColumn<QString>("line");
        const QDate d11(2025, 9, 11), d12(2025, 9, 12), d13(2025, 9, 13);
        // d12 to d13 adds nextDay's 20 in 二维码, total 1315.50 + 20 = 1335.50; refunds on the 12th
        // and 13th give 100 + 50 = 150, while the one at 2025-09-14 00:00:00 stays out.
        QTest::newRow("two days, refunds of both")
            << d12 << d13 << "" << QList<int>{}
            << ids({today, today, lastSecond, unknownMethod, unknownMethod, nextDay})
            << "现金合计:1235.50银行卡:80.00二维码合计:20.00 其中退费:150.00  总合计:1335.50";
        // With the start after the end, every figure is zero, refunds included.
        QTest::newRow("start after end: nothing, all 0.00")
            << d13 << d12 << "" << QList<int>{} << QStringList()
            << "现金合计:0.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:0.00";
        // Box 2 matches no line on the 12th, yet the day's 100 refund is still reported because
        // refunds ignore the fee filter.
        QTest::newRow("refunds shown with an empty list")
            << d12 << d12 << "" << QList<int>{2} << QStringList()
            << "现金合计:0.00银行卡:0.00二维码合计:0.00 其中退费:100.00  总合计:0.00";
        // Boxes 5, 9 and 11 keep today's 1200, lastSecond's 80 and unknownMethod's 20; the 微信 line
        // counts in no method, so the total is 1200 + 80 = 1280.
        QTest::newRow("fee kinds ticked")
            << d11 << d13 << "" << QList<int>{5, 9, 11} << ids({today, lastSecond, unknownMethod})
            << "现金合计:1200.00银行卡:80.00二维码合计:0.00 其中退费:150.00  总合计:1280.00";
        // The blanks round 李四 are ignored; today and dayBefore give cash 1235.50 + 5 = 1240.50.
        QTest::newRow("search by name") << d11 << d13 << " 李四 " << QList<int>{} << ids({today, today, dayBefore})
                                        << "现金合计:1240.50银行卡:0.00二维码合计:0.00 其中退费:150.00  总合计:1240.50";
        QTest::newRow("search with a quote")
            << d12 << d12 << "O'B" << QList<int>{} << ids({unknownMethod, unknownMethod})
            << "现金合计:0.00银行卡:0.00二维码合计:0.00 其中退费:100.00  总合计:0.00";
        // Only lastSecond was charged by 赵六, so only the bank card total remains.
        QTest::newRow("search by operator") << d12 << d13 << "赵六" << QList<int>{} << ids({lastSecond})
                                            << "现金合计:0.00银行卡:80.00二维码合计:0.00 其中退费:150.00  总合计:80.00";
        QTest::newRow("search by fee name") << d12 << d13 << "工本" << QList<int>{} << ids({nextDay})
                                            << "现金合计:0.00银行卡:0.00二维码合计:20.00 其中退费:150.00  总合计:20.00";
        QTest::newRow("percent is a wildcard")
            << d12 << d12 << "%" << QList<int>{} << ids({today, today, lastSecond, unknownMethod, unknownMethod})
            << "现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:100.00  总合计:1315.50";
        // A search of blanks only lists the same as an empty one.
        QTest::newRow("blanks only count as empty")
            << d12 << d12 << "   " << QList<int>{} << ids({today, today, lastSecond, unknownMethod, unknownMethod})
            << "现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:100.00  总合计:1315.50";
        // The search and ticked boxes combine: of 李四's lines only the two 水费 ones remain, 35.50 +
        // 5 = 40.50.
        QTest::newRow("search and fee kind together")
            << d11 << d13 << "李" << QList<int>{1, 2} << ids({today, dayBefore})
            << "现金合计:40.50银行卡:0.00二维码合计:0.00 其中退费:150.00  总合计:40.50";
    }
    void queries()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, search);
        QFETCH(QList<int>, boxes);
        // Refunds at 09:00 on the 12th, at the last second of the 13th and at the first second of
        // the 14th test both edges of the range.
        addRefund("2025-09-12 09:00:00", "100");
        addRefund("2025-09-13 23:59:59", "50");
        addRefund("2025-09-14 00:00:00", "1000");
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        control<QDateEdit>(&w, "dtp1")->setDate(start);
        control<QDateEdit>(&w, "dtp11")->setDate(end);
        control<QLineEdit>(&w, "edt1")->setText(search);
        for (int box : boxes)
            control<QCheckBox>(&w, qPrintable(QString("chk%1").arg(box)))->setChecked(true);
        // Nothing changes before the query runs; Enter in the search box runs it.
        QCOMPARE(totalsLine(&w),
                 QString("现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:100.00  总合计:1315.50"));
        // Enter in the search box runs the query without clicking btn1.
        QTest::keyClick(control<QLineEdit>(&w, "edt1"), Qt::Key_Return);
        QTEST(listedVouchers(&w), "vouchers");
        QTEST(totalsLine(&w), "line");
        QCOMPARE(ui.messages.size(), 0);
    }

    // Thirty-three hundred lines of 0.10: a binary sum would drift. The grid
    // shows its first page before the totals are added up, and adding them up
    // does not read the rest of the listing.
    void amountsAddUpExactly()
    {
        // 3300 lines of 0.10 must add to exactly 330.00, which repeated binary addition of 0.1
        // would miss.
        const qint64 many = addVoucher(li, "2025-09-12 15:00:00", "330", "二维码", "张三");
        addLines(many, "水费(商业)", "0.10", 3300);
        DailyReportWindow w(nullptr);
        w.show();
        auto *lines = control<DataSet>(&w, "qry1");
        // Right after show the totals are still pending while the grid already has rows.
        QCOMPARE(control<QLabel>(&w, "lbl2")->text(), QString("正在合计…"));
        // Only the first page of DataSet::PageRows rows is fetched before the totals arrive.
        QCOMPARE(grid(&w)->model()->rowCount(), DataSet::PageRows);
        QCOMPARE(totalsLine(&w),
                 QString("现金合计:1235.50银行卡:80.00二维码合计:330.00 其中退费:0.00  总合计:1645.50"));
        // Still one page fetched after the totals, with 3305 = 5 + 3300 records counted, so the
        // sum did not page through the listing.
        QCOMPARE(lines->fetchedCount(), DataSet::PageRows);
        QCOMPARE(lines->recordCount(), 3305);
    }

    // The totals cannot be added up (a table they need is gone): the error
    // box as everywhere, and the totals line says the totals failed instead
    // of waiting for ever. The next query adds them up again.
    void failedTotalsSaySo()
    {
        // Renaming tuifei away makes the refund part of the totals fail.
        testdb::exec("alter table tuifei rename to tuifei_away");
        UiScript ui;
        DailyReportWindow w(nullptr);
        w.show();
        QCOMPARE(control<QLabel>(&w, "lbl2")->text(), QString("正在合计…"));
        QCOMPARE(totalsLine(&w), QString("合计失败:这次查询的合计没有算出来(原因见出错提示),请重新查询。"));
        // One error box, whose text starts with the NotSetUp sentence.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, QString("错误"));
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QVERIFY2(ui.messages[0].text.startsWith(errortext::sentence(errortext::Cause::NotSetUp)),
                 qPrintable(ui.messages[0].text));
        // The listing still appears even though its totals failed.
        QCOMPARE(listedVouchers(&w), ids({today, today, lastSecond, unknownMethod, unknownMethod}));

        testdb::exec("alter table tuifei_away rename to tuifei");
        // After the table is back, a new query adds up again without another error box.
        control<QPushButton>(&w, "btn1")->click();
        QCOMPARE(totalsLine(&w), QString("现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:0.00  总合计:1315.50"));
        QCOMPARE(ui.messages.size(), 1);
    }

    // A newer query before the totals of the last one have come: only the
    // newer totals are shown, however the answers cross.
    void newerQueryDropsTheOlderTotals()
    {
        // 3000 more lines of 0.10 on today make the 12th's totals slower and raise its cash to
        // 1535.50.
        addLines(today, "水费(商业)", "0.10", 3000); // the day's totals take a little longer
        UiScript ui;
        DailyReportWindow w(nullptr);
        w.show();
        QLabel *label = control<QLabel>(&w, "lbl2");
        QStringList seen;
        // Three rounds, each firing the 12th and then the 11th without waiting, so the 12th's
        // answer may come after the 11th's query began.
        for (int i = 0; i < 3; ++i) {
            query(&w, QDate(2025, 9, 12), QDate(2025, 9, 12));
            QCOMPARE(label->text(), QString("正在合计…"));
            query(&w, QDate(2025, 9, 11), QDate(2025, 9, 11));
            QCOMPARE(label->text(), QString("正在合计…"));
            // Records every distinct label text until the BackgroundQuery stops, so any moment
            // showing the 12th's totals is caught.
            QVERIFY(QTest::qWaitFor([&] {
                if (seen.isEmpty() || seen.last() != label->text())
                    seen << label->text();
                return !w.findChild<BackgroundQuery *>()->isRunning();
            }));
            // Delivers any result still queued once the worker has stopped, before the label is
            // checked.
            QCoreApplication::processEvents();
            QCOMPARE(label->text(), QString("现金合计:5.00银行卡:0.00二维码合计:0.00 其中退费:0.00  总合计:5.00"));
        }
        // 1535.50 is the 12th's cash; seeing it at any moment would mean an outdated answer was
        // shown.
        for (const QString &line : seen)
            QVERIFY2(!line.contains("1535.50"), qPrintable(seen.join(" | ")));
        QCOMPARE(listedVouchers(&w), ids({dayBefore}));
        QCOMPARE(ui.messages.size(), 0);
    }

    // Closing (or destroying) the window while its totals are being added
    // up: they are dropped, nothing is shown, its summary row goes.
    void closedDuringTheTotals_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("关闭") << false;
        QTest::newRow("window destroyed") << true;
    }
    void closedDuringTheTotals()
    {
        QFETCH(bool, destroyed);
        // The extra 3000 lines keep the totals pending long enough to close the window first.
        addLines(today, "水费(商业)", "0.10", 3000);
        const QStringList before = summaryIds();
        UiScript ui;
        auto *w = new DailyReportWindow(nullptr);
        w->show();
        QLabel *label = control<QLabel>(w, "lbl2");
        QCOMPARE(label->text(), QString("正在合计…"));
        if (destroyed) {
            delete w;
        } else {
            // After clicking close the BackgroundQuery is no longer running and the window is
            // hidden.
            control<QPushButton>(w, "btn2")->click();
            QVERIFY(!w->isVisible());
            QVERIFY(!w->findChild<BackgroundQuery *>()->isRunning());
        }
        // Twenty rounds of events give any late totals a chance to arrive.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (!destroyed) {
            // Label still pending: results arriving after closing are dropped.
            QCOMPARE(label->text(), QString("正在合计…"));
            delete w;
        }
        // The closed window's summary row is gone and no other row was touched.
        QCOMPARE(summaryIds(), before);
        QCOMPARE(ui.messages.size(), 0);
        DailyReportWindow again(nullptr);
        again.show();
        // A new window adds everything up: cash 1235.50 + 300 = 1535.50, total 1535.50 + 80 =
        // 1615.50.
        QCOMPARE(totalsLine(&again),
                 QString("现金合计:1535.50银行卡:80.00二维码合计:0.00 其中退费:0.00  总合计:1615.50"));
    }

    // Printing before the totals have come adds them up there and then.
    void printingBeforeTheTotalsCame()
    {
        UiScript ui;
        QStringList cash;
        // Captures the cash figure from the footer of the preview's last page.
        ui.onWindow("reportPreview", [&](QDialog *d) {
            const printing::PageModel &model = qobject_cast<printing::ReportPreview *>(d)->pageModel();
            cash << text(model.pages.last(), "pageFooter", "现金")->text;
        });
        DailyReportWindow w(nullptr);
        w.show();
        QCOMPARE(control<QLabel>(&w, "lbl2")->text(), QString("正在合计…"));
        control<QPushButton>(&w, "btn11")->click();
        // The preview already holds 1235.50, so printing computed the totals itself instead of
        // waiting.
        QCOMPARE(cash, QStringList({"1235.50"}));
        // The label is set by the printing path as soon as it returns.
        QCOMPARE(control<QLabel>(&w, "lbl2")->text(),
                 QString("现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:0.00  总合计:1315.50"));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        // Late background results after printing leave the label unchanged.
        QCOMPARE(control<QLabel>(&w, "lbl2")->text(),
                 QString("现金合计:1235.50银行卡:80.00二维码合计:0.00 其中退费:0.00  总合计:1315.50"));
        QCOMPARE(ui.messages.size(), 0);
    }

    // A stored amount that is no number (a text column on PostgreSQL, a text
    // in the number column on SQLite) does not count as 0: the totals fail
    // with a sentence naming the amount (and on SQLite its voucher).
    void amountThatIsNoNumberFailsTheTotals()
    {
        const bool pg = testdb::engine() == Engine::Postgres;
        // On PostgreSQL the column is first made text so 12元 can be stored; SQLite accepts text in
        // its number column.
        if (pg)
            testdb::exec("alter table bill alter column 金额 type text");
        testdb::exec(QString("update bill set 金额='12元' where 单号=%1 and 费用='水费(住宅)'").arg(today));
        UiScript ui;
        DailyReportWindow w(nullptr);
        w.show();
        QCOMPARE(totalsLine(&w), QString("合计失败:这次查询的合计没有算出来(原因见出错提示),请重新查询。"));
        QVERIFY(!ui.messages.isEmpty());
        const prompt::Request &shown = ui.messages.last();
        QCOMPARE(shown.icon, QMessageBox::Critical);
        // Only on SQLite does the message name the voucher; on PostgreSQL the part is empty.
        const QString named = pg ? QString() : QString("(单号 %1)").arg(today);
        QVERIFY2(shown.text.startsWith("数据库里的金额“12元”不是数字" + named + ",无法合计"), qPrintable(shown.text));
    }

    // Whatever closes the window, its own row goes and nothing else.
    void summaryRowLivesAsLongAsTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        // Four ways to end: the close button, the title bar, Escape then close, and destruction
        // without ever being shown.
        for (const char *how : {"关闭", "title bar", "Escape, then 关闭", "never shown"})
            QTest::newRow(how) << QString::fromUtf8(how);
    }
    void summaryRowLivesAsLongAsTheWindow()
    {
        QFETCH(QString, how);
        // A row left by another desk must survive this window's whole life.
        testdb::exec("insert into ribaoidx (微信收款) values (5)"); // left by a desk that ended abruptly
        const QStringList before = summaryIds();
        {
            DailyReportWindow w(nullptr);
            const QStringList during = summaryIds();
            // Building the window adds exactly one row, the last id, with 微信收款 at 0.
            QCOMPARE(during.size(), before.size() + 1);
            const QString own = during.last();
            QCOMPARE(testdb::scalar("select 微信收款 from ribaoidx where id=" + own).toDouble(), 0.0);
            UiScript ui;
            if (how == "关闭") {
                w.show();
                control<QPushButton>(&w, "btn2")->click();
            } else if (how == "title bar") {
                w.show();
                w.close();
            } else if (how == "Escape, then 关闭") {
                w.show();
                // Escape does not close this window, and its summary row stays.
                QTest::keyClick(&w, Qt::Key_Escape); // closes nothing in a function window
                QVERIFY(w.isVisible());
                QCOMPARE(summaryIds(), during);
                control<QPushButton>(&w, "btn2")->click();
            }
            // Whichever way a shown window closes, its own row is gone at once, before
            // destruction.
            if (how != "never shown") {
                QVERIFY(!w.isVisible());
                QCOMPARE(summaryIds(), before);
            }
            QCOMPARE(ui.messages.size(), 0);
        }
        // After destruction only the pre-existing row remains, including when never shown.
        QCOMPARE(summaryIds(), before);
    }

    // Two desks at once: each prints its own figures from its own row, and
    // closing one leaves the other's row.
    void twoWindowsKeepTheirOwnRows()
    {
        UiScript ui;
        QStringList cash;
        auto capture = [&](QDialog *d) {
            const printing::PageModel &model = qobject_cast<printing::ReportPreview *>(d)->pageModel();
            // Each capture pairs the last page's cash with the first page's start date to tell
            // which window printed.
            cash << text(model.pages.last(), "pageFooter", "现金")->text + "/" +
                        text(model.pages.first(), "reportTitle", "startDate")->text;
        };
        // Three previews are expected, so the capture is registered three times.
        for (int i = 0; i < 3; ++i)
            ui.onWindow("reportPreview", capture);
        auto *first = new DailyReportWindow(nullptr);
        first->show();
        auto *second = new DailyReportWindow(nullptr);
        second->show();
        // Each window creates its own summary row on construction.
        QCOMPARE(summaryIds().size(), 2);
        query(second, QDate(2025, 9, 11), QDate(2025, 9, 11));
        control<QPushButton>(first, "btn11")->click();
        control<QPushButton>(second, "btn11")->click();
        // first prints the 12th, cash 1235.50; second, queried on the 11th, prints dayBefore's
        // 5.00.
        QCOMPARE(cash, QStringList({"1235.50/2025-09-12", "5.00/2025-09-11"}));
        // Each row holds its own window's cash, in creation order.
        QCOMPARE(testdb::column("select 现金 from ribaoidx order by id"), QStringList({"1235.5", "5"}));
        const QString secondsRow = summaryIds().last();
        control<QPushButton>(first, "btn2")->click();
        delete first;
        // Closing first removes only its row; second's row stays and it prints the same figures
        // again.
        QCOMPARE(summaryIds(), QStringList({secondsRow}));
        control<QPushButton>(second, "btn11")->click();
        QCOMPARE(cash.last(), QString("5.00/2025-09-11"));
        delete second;
        QCOMPARE(summaryIds(), QStringList());
        QCOMPARE(ui.messages.size(), 0);
    }

    // Printing fills the window's row with the last query's totals and the
    // pickers' days of the moment; printing again edits the same row.
    void printingFillsTheSummaryRow()
    {
        // A 2000 refund exceeds the day's 1315.50, so the printed balance goes negative: 1315.50 −
        // 2000 = −684.50.
        addRefund("2025-09-12 09:00:00", "2000");
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        QList<printing::PageModel> models;
        auto capture = [&](QDialog *d) { models << qobject_cast<printing::ReportPreview *>(d)->pageModel(); };
        // Two captures for the two prints this test makes.
        ui.onWindow("reportPreview", capture);
        ui.onWindow("reportPreview", capture);
        control<QPushButton>(&w, "btn11")->click();
        const QStringList rows = summaryIds();
        QCOMPARE(rows.size(), 1);
        const QString columns =
            "开始日期,结束日期,微信收款,支付宝收款,现金,总计收款,住宅水费,商业水费,住宅电费,商业电费,"
            "住宅物业费,商业物业费,垃圾清理费,住宅押金,商业押金";
        // Reads each column separately so the comparison lists values in the order of columns.
        auto row = [&] {
            QStringList values;
            for (const QString &c : columns.split(','))
                values << testdb::scalar("select " + c + " from ribaoidx");
            return values;
        };
        // Fee columns follow today's lines: 1200 in 住宅物业费, 35.5 in 住宅水费, and 80 in 垃圾清理费 from
        // lastSecond.
        QCOMPARE(row(), QStringList({"2025-09-12", "2025-09-12", "80", "0", "1235.5", "1315.5", "35.5", "0", "0", "0",
                                     "1200", "0", "80", "0", "0"}));
        const printing::Page &page = models[0].pages.first();
        QCOMPARE(models[0].pages.size(), 1);
        // Five detail bands, one per listed line, on a single page.
        QCOMPARE(bandNames(page).count("detailData"), 5);
        QCOMPARE(text(page, "pageFooter", "微信收款")->text, QString("80.00"));
        QCOMPARE(text(page, "pageFooter", "现金")->text, QString("1235.50"));
        // The total is printed with a thousands separator, whereas refunds and balance are not.
        QCOMPARE(text(page, "pageFooter", "total")->text, QString("总计:1,315.50元"));
        QCOMPARE(text(page, "pageFooter", "refunds")->text, QString("退费:2000.00元"));
        QCOMPARE(text(page, "pageFooter", "balance")->text, QString("结余金额:-684.50元"));
        // 证卡押金 shows unknownMethod's 20 line even though its 微信 payment counts in no method total.
        QCOMPARE(text(page, "pageFooter", "zhengkayajin")->text, QString("证卡押金:    20.00元"));
        QVERIFY2(models[0].problems.isEmpty(), qPrintable(models[0].problems.join('\n')));

        // A picker moved without querying prints the new day beside the old figures.
        control<QDateEdit>(&w, "dtp11")->setDate(QDate(2025, 9, 30));
        control<QPushButton>(&w, "btn11")->click();
        // Printing again edits the same row instead of adding one.
        QCOMPARE(summaryIds(), rows);
        QCOMPARE(row().mid(0, 5), QStringList({"2025-09-12", "2025-09-30", "80", "0", "1235.5"}));
        QCOMPARE(text(models[1].pages.first(), "reportTitle", "endDate")->text, QString("2025-09-30"));
        QCOMPARE(ui.messages.size(), 0);
    }

    void printingNothingListed()
    {
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        printing::PageModel model;
        ui.onWindow("reportPreview",
                    [&](QDialog *d) { model = qobject_cast<printing::ReportPreview *>(d)->pageModel(); });
        // The 1st of September has no lines, so the print has only title and footer bands.
        query(&w, QDate(2025, 9, 1), QDate(2025, 9, 1));
        control<QPushButton>(&w, "btn11")->click();
        // The summary row is still filled, with a total of 0.
        QCOMPARE(testdb::scalar("select 总计收款 from ribaoidx").toDouble(), 0.0);
        QCOMPARE(model.pages.size(), 1);
        QCOMPARE(bandNames(model.pages[0]), QStringList({"reportTitle", "pageFooter"}));
        QCOMPARE(text(model.pages[0], "pageFooter", "total")->text, QString("总计:0.00元"));
        QCOMPARE(text(model.pages[0], "pageFooter", "balance")->text, QString("结余金额:0.00元"));
        QCOMPARE(text(model.pages[0], "pageFooter", "商业押金")->text, QString("0.00"));
    }

    // A few hundred lines in a PDF: the summary is printed on every page and
    // the Chinese texts arrive.
    void pdfHasTheSummaryOnEveryPage()
    {
        // This voucher records 0, yet its 345 lines of 0.10 add 34.50 to cash: 1235.50 + 34.50 =
        // 1270.00, and the total 1270 + 80 = 1350.00.
        const qint64 many = addVoucher(wang, "2025-09-12 16:00:00", "0", "现金", "张三");
        addLines(many, "押金(商业)", "0.10", 345);
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        printing::PageModel model;
        ui.onWindow("reportPreview",
                    [&](QDialog *d) { model = qobject_cast<printing::ReportPreview *>(d)->pageModel(); });
        control<QPushButton>(&w, "btn11")->click();
        // 350 = 5 + 345 records, enough for at least 20 pages.
        QCOMPARE(control<DataSet>(&w, "qry1")->recordCount(), 350);
        QVERIFY(model.pages.size() >= 20);

        QTemporaryDir dir;
        const QString pdf = dir.filePath("ribao.pdf");
        QString error;
        QVERIFY2(printing::exportPdf(model, pdf, &error), qPrintable(error));
        QProcess pdftotext;
        // The layout mode keeps each page's text in place and pages are separated by form feeds.
        pdftotext.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(pdftotext.waitForFinished(60000));
        QCOMPARE(pdftotext.exitCode(), 0);
        QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f');
        // The text ends with a form feed, leaving an empty last piece that is dropped before
        // counting pages.
        if (pages.last().trimmed().isEmpty())
            pages.removeLast();
        QCOMPARE(pages.size(), model.pages.size());
        QVERIFY(pages.first().contains("物业收费日报表"));
        for (const QString &page : pages) {
            // Spaces are removed because the layout mode pads columns, which would split the
            // expected texts.
            const QString flat = QString(page).remove(' ');
            QVERIFY2(flat.contains("银行卡收款:80.00"), qPrintable(page));
            QVERIFY2(flat.contains("现金收款:1270.00"), qPrintable(page));
            QVERIFY2(flat.contains("商业押金:34.50"), qPrintable(page));
            QVERIFY2(flat.contains("总计:1,350.00元"), qPrintable(page));
            QVERIFY2(flat.contains("结余金额:1350.00元"), qPrintable(page));
        }
        // The detail lines run up to the last page.
        QVERIFY(pages.last().contains("押金(商业)"));
    }

    void deletionRefused_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<bool>("emptyList");
        QTest::addColumn<QString>("shown");
        // Only the exact name 系统管理员 may delete; the trailing blank makes it fail, and an operator
        // is refused even with lines listed.
        QTest::newRow("operator") << "收费员" << false << "提示信息|只有系统管理员可以删除单据!";
        QTest::newRow("operator, empty list") << "收费员" << true << "提示信息|只有系统管理员可以删除单据!";
        QTest::newRow("administrator with a blank") << "系统管理员 " << false << "提示信息|只有系统管理员可以删除单据!";
        // The empty-list message appears only to the administrator, after the role check passes.
        QTest::newRow("administrator, empty list") << "系统管理员" << true << "提示信息|对不起,目前没有数据!不能删除";
    }
    void deletionRefused()
    {
        QFETCH(QString, operatorName);
        QFETCH(bool, emptyList);
        shared.currentOperator = operatorName;
        const QString before = state();
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        // A query on 2025-08-01 leaves the list empty.
        if (emptyList)
            query(&w, QDate(2025, 8, 1), QDate(2025, 8, 1));
        control<QPushButton>(&w, "btn3")->click();
        QFETCH(QString, shown);
        QCOMPARE(ui.shown(), QStringList({shown}));
        QCOMPARE(ui.messages.first().icon, QMessageBox::Warning);
        QCOMPARE(ui.messages.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The snapshot matches, so no voucher, line or log entry changed.
        QCOMPARE(state(), before);
    }

    // One line's row selected: the whole voucher goes, with all its lines,
    // the log says so, and the list is rebuilt.
    void administratorDeletesTheWholeVoucher()
    {
        shared.currentOperator = "系统管理员";
        addRefund("2025-09-12 09:00:00", "100");
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        // lastIndexOf picks today's second line; deletion must still remove the whole voucher.
        const int row = int(gridColumn(grid(&w), 0).lastIndexOf(QString::number(today)));
        clickRow(grid(&w), row);
        // The confirmation is answered Yes.
        ui.answer(QMessageBox::Yes);
        control<QPushButton>(&w, "btn3")->click();
        QCOMPARE(ui.shown(), QStringList({"删除确认|确定要删除这条数据吗?", "提示信息|删除成功"}));
        QCOMPARE(ui.messages[0].icon, QMessageBox::Question);
        QCOMPARE(ui.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(ui.messages[1].icon, QMessageBox::Warning);
        QCOMPARE(testdb::scalar(QString("select count(*) from dlyndx where id=%1").arg(today)), QString("0"));
        QCOMPARE(testdb::scalar(QString("select count(*) from bill where 单号=%1").arg(today)), QString("0"));
        // The refund in tuifei stays; deleting a voucher touches only dlyndx and bill.
        QCOMPARE(testdb::scalar("select count(*) from tuifei"), QString("1"));
        QCOMPARE(testdb::column("select content from log"),
                 QStringList({QString("系统管理员,进行了删除了单号为:%1的单据,用户为:李四的操作!").arg(today)}));
        // The list is rebuilt without today's lines and the totals drop to bank card 80 and refund
        // 100.
        QCOMPARE(listedVouchers(&w), ids({lastSecond, unknownMethod, unknownMethod}));
        QCOMPARE(totalsLine(&w), QString("现金合计:0.00银行卡:80.00二维码合计:0.00 其中退费:100.00  总合计:80.00"));
    }

    void deletionAnsweredNo()
    {
        shared.currentOperator = "系统管理员";
        const QString before = state();
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        // No row was clicked, so the current row is the first; the confirmation is answered No.
        control<QPushButton>(&w, "btn3")->click(); // answered No
        QCOMPARE(ui.shown(), QStringList({"删除确认|确定要删除这条数据吗?"}));
        QCOMPARE(state(), before);
        QCOMPARE(listedVouchers(&w).size(), 5);
    }

    // The voucher's row cannot go: its lines stay too, no log entry and no
    // success message; the error is shown.
    void failedDeletionChangesNothing()
    {
        // testdb::refuse makes a delete from dlyndx fail with the text voucher kept.
        testdb::refuse("delete", "dlyndx", "voucher kept");
        shared.currentOperator = "系统管理员";
        const QString before = state();
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        ui.answer(QMessageBox::Yes);
        control<QPushButton>(&w, "btn3")->click();
        // Only the confirmation and the error appear, with no success message.
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages[0].caption, QString("删除确认"));
        QCOMPARE(ui.messages[1].caption, prompt::errorCaption());
        QVERIFY2(ui.messages[1].text.contains("voucher kept"), qPrintable(ui.messages[1].text));
        // bill is also unchanged, so the lines were not removed before the voucher.
        QCOMPARE(state(), before);
        QCOMPARE(listedVouchers(&w).size(), 5);
    }

    // The log entry is part of the deletion: when it cannot be written the
    // voucher and its lines stay. A voucher another desk deleted since the
    // list was read is reported as gone, and nothing is logged for it.
    void deletionAndItsLogEntryGoTogether_data()
    {
        QTest::addColumn<bool>("logFails");
        QTest::addColumn<QString>("errorPart");
        // First case: the log insert is refused; second case: the voucher is removed behind the
        // window after it was listed.
        QTest::newRow("log entry refused") << true << "log kept out";
        QTest::newRow("voucher deleted meanwhile") << false << "已经不存在";
    }
    void deletionAndItsLogEntryGoTogether()
    {
        QFETCH(bool, logFails);
        QFETCH(QString, errorPart);
        shared.currentOperator = "系统管理员";
        DailyReportWindow w(nullptr);
        w.show();
        UiScript ui;
        const int row = int(gridColumn(grid(&w), 0).lastIndexOf(QString::number(today)));
        clickRow(grid(&w), row);
        if (logFails) {
            testdb::refuse("insert", "log", "log kept out");
        } else {
            // Lines and voucher are deleted directly, as another desk would, while the grid still
            // lists them.
            testdb::exec(QString("delete from bill where 单号=%1").arg(today));
            testdb::exec(QString("delete from dlyndx where id=%1").arg(today));
        }
        // Snapshot taken after the outside deletion, so only the window's own changes would show.
        const QString before = state();
        ui.answer(QMessageBox::Yes);
        control<QPushButton>(&w, "btn3")->click();
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages[1].caption, prompt::errorCaption());
        QVERIFY2(ui.messages[1].text.contains(errorPart), qPrintable(ui.messages[1].text));
        QCOMPARE(state(), before);
        // The log stays empty in both cases.
        QCOMPARE(testdb::column("select content from log"), QStringList());
    }
};

// Creates the application and runs every private slot, each framed by init and cleanup.
QTEST_MAIN(TestDailyReport)
#include "tst_reports_dailyreport.moc"
