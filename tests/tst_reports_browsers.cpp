// The read-only browsers: charge details (owners -> vouchers -> lines),
// receivables (unrefunded lines and their exact total) and the operation log.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "data/desksession.h"
#include "data/backgroundquery.h"
#include "data/dataset.h"
#include "reports/logwindow.h"
#include "reports/chargedetailswindow.h"
#include "reports/receivableswindow.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QCheckBox>
#include <QDateEdit>
#include <QTest>

using namespace fixture;

namespace {

// Returns a sorted copy. The list is taken by value, so the caller's list is left as it was. The
// grids' queries fix no row order, so most comparisons sort both sides first and check only which
// rows are listed.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Collects every column's header, hidden columns included, so the titles can be compared with the
// full column list of the statement. Lowercasing changes only Latin letters, so the Chinese titles
// compare as they are.
QStringList titles(QTableView *view)
{
    QStringList names;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        names << view->model()->headerData(c, Qt::Horizontal).toString().toLower();
    return names;
}

// A click on a row of a grid whose first columns may be hidden.
void clickShownRow(QTableView *view, int row)
{
    // The first shown column is needed because a hidden column's visual rectangle is empty, and a
    // click at its centre would land nowhere. The loop assumes at least one column is shown.
    int column = 0;
    while (view->isColumnHidden(column))
        ++column;
    // The click goes to the viewport at the centre of the cell, as a user's would, so the grid
    // changes its current row and selection through its normal path. The detail grids are expected
    // to follow that change.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, column)).center());
}

// Typing alone starts no search: `setText` only fills the box, and the button click runs the
// query.
void search(QDialog *w, const char *box, const char *button, const QString &text)
{
    control<QLineEdit>(w, box)->setText(text);
    control<QPushButton>(w, button)->click();
}

// The lazy dataset reads a page of rows on opening and the rest as the grid
// scrolls; until it is in the tree every row comes at once.
#if __has_include("data/rowstore.h")
constexpr bool LazyRows = true;
#else
// `__has_include` decides this at compile time. Tests that need paged reading skip themselves when
// it is false, after checking whatever holds either way.
constexpr bool LazyRows = false;
#endif

} // namespace

// Exercises three windows against a real database of the chosen engine: charge details,
// receivables and the log. `init` resets the process and opens a fresh test session before each
// slot, so rows added by one slot never reach the next. `cleanup` drops that session again.
class TestBrowsers : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

    // Vouchers 5, 15, 50, 7 and 23 and their lines.
    static void receivablesFixture()
    {
        // The voucher ids are chosen so the `单号 like` patterns split them differently: "5" matches
        // 5, 15 and 50 but not 7 or 23. The unrefunded total is 0.1+0.2+1234.5+300+12.35+0 =
        // 1547.15.
        const qint64 owner = addOwner("张三", "1-1-101");
        for (int id : {5, 15, 50, 7, 23})
            testdb::exec(QString("insert into dlyndx (id, 用户id) values (%1, %2)").arg(id).arg(owner));
        // The two-argument `arg` fills %2 and %3 in one pass, so an amount's text is never read as
        // a placeholder. The amount goes into the SQL unquoted, which lets "NULL" become a real
        // SQL null.
        const auto line = [](int voucher, const QString &amount, bool refunded = false) {
            testdb::exec(
                QString("insert into bill (单号, 费用, 金额, 单价, 是否退费) values (%1, '押金(住宅)', %2, 1, %3)")
                    .arg(voucher)
                    .arg(amount, refunded ? "'是'" : "NULL"));
        };
        line(5, "0.1");
        line(5, "0.2");
        line(15, "1234.5");
        line(50, "300");
        line(7, "12.35");
        line(7, "1000", true); // refunded: not listed, not added
        line(23, "NULL"); // counts as 0
    }

private slots:
    // A new `testdb::Session` per slot gives each test its own starting database, holding only the
    // set-up's rows.
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
    }
    // Resetting the session here ends it before the next slot's `init` opens another.
    void cleanup() { session.reset(); }

    // ---- Charge details ----

    void detailsLayout()
    {
        const qint64 owner = addOwner("李四", "1-1-101");
        addLine(addVoucher(owner, "2025-09-12 08:30:05", "300"), "物业费(住宅)", "1.5", "300");
        // The window is built but never shown. Its grids are already filled by construction, as
        // the read of the lines grid at the end proves.
        ChargeDetailsWindow w(nullptr);
        QCOMPARE(w.windowTitle(), QString("收费明细"));
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        QCOMPARE(control<QLabel>(&w, "lbl1")->text(), QString("查询内容:"));
        QCOMPARE(control<QLabel>(&w, "lbl1")->buddy(), control<QLineEdit>(&w, "edt1"));
        QVERIFY(control<QLineEdit>(&w, "edt1")->text().isEmpty());
        QCOMPARE(control<QPushButton>(&w, "btn1")->text(), QString("查询"));
        QVERIFY(control<QPushButton>(&w, "btn1")->isDefault());
        QCOMPARE(control<QPushButton>(&w, "btn2")->text(), QString("关闭"));
        QCOMPARE(control<QWidget>(&w, "pnl1")->font().pixelSize(), 20);
        QTableView *owners = control<QTableView>(&w, "dbgrd1");
        QTableView *vouchers = control<QTableView>(&w, "dbgrd2");
        QTableView *lines = control<QTableView>(&w, "dbgrd3");
        QCOMPARE(titles(owners), QStringList({"编号", "姓名", "手机", "房号", "面积", "截止日期"}));
        QCOMPARE(titles(vouchers).mid(0, 2), QStringList({"编号", "用户编号"}));
        QCOMPARE(titles(lines).mid(0, 2), QStringList({"编号", "单号"}));
        for (QTableView *g : {owners, vouchers, lines}) {
            QCOMPARE(g->font().pixelSize(), 20);
            QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
            QVERIFY(!g->verticalHeader()->isHidden());
            // Column 0 is the 编号 column in all three grids, and it is hidden in each.
            QVERIFY(g->isColumnHidden(0));
        }
        // Column 1 of the voucher and line grids holds the parent's key (用户编号 and 单号), and it is
        // hidden too. Column 2 is the first one shown.
        QVERIFY(vouchers->isColumnHidden(1));
        QVERIFY(lines->isColumnHidden(1));
        QVERIFY(!vouchers->isColumnHidden(2));
        QVERIFY(!lines->isColumnHidden(2));
        // Columns 1 to 3 of the owner grid are 姓名, 手机 and 房号, each 200 pixels wide.
        for (int c = 1; c <= 3; ++c)
            QCOMPARE(owners->columnWidth(c), 200);
        // With one owner and one voucher, the lines grid already holds that voucher's line without
        // any click. Column 2 is 费用.
        QCOMPARE(lines->model()->index(0, 2).data().toString(), QString("物业费(住宅)"));
    }

    void detailsFollowTheCurrentOwnerAndVoucher()
    {
        const qint64 li = addOwner("李四", "1-1-101");
        const qint64 liFirst = addVoucher(li, "2025-09-12 08:30:05", "300");
        addLine(liFirst, "物业费(住宅)", "1.5", "300");
        const qint64 liSecond = addVoucher(li, "2025-09-13 09:00:00", "80");
        addLine(liSecond, "垃圾清理费", "0.85", "80");
        addLine(liSecond, "水费(住宅)", "3", "30");
        const qint64 wang = addOwner("王五", "2-1-101");
        const qint64 wangVoucher = addVoucher(wang, "2025-09-14 10:00:00", "20");
        addLine(wangVoucher, "证卡押金", "20", "20");

        ChargeDetailsWindow w(nullptr);
        w.show();
        UiScript ui;
        QTableView *owners = control<QTableView>(&w, "dbgrd1");
        QTableView *vouchers = control<QTableView>(&w, "dbgrd2");
        QTableView *lines = control<QTableView>(&w, "dbgrd3");
        const QString ownerLi = QString::number(li), ownerWang = QString::number(wang);
        // The owner ids are compared sorted, because the owner grid's order is not fixed by its
        // statement.
        QCOMPARE(sorted(gridColumn(owners, 0)), sorted({ownerLi, ownerWang}));

        // Each owner in turn: its vouchers, and the lines of its first voucher.
        const auto linesOf = [](const QString &voucher) {
            return sorted(testdb::column("select 费用 from bill where 单号=" + voucher));
        };
        // The loop picks each owner by row and then reads that row's id back from the grid, since
        // row 0 may be either owner.
        for (int row = 0; row < 2; ++row) {
            clickShownRow(owners, row);
            const QString owner = gridColumn(owners, 0).at(row);
            // The voucher statement is checked word for word, the id included as a quoted literal.
            // A change to how the filter is built shows up here first.
            QCOMPARE(control<DataSet>(&w, "qry2")->sql(), "select * from dlyndx where 用户ID='" + owner + "'");
            QCOMPARE(sorted(gridColumn(vouchers, 0)),
                     sorted(testdb::column("select id from dlyndx where 用户id=" + owner)));
            // The lines grid is expected to show the first voucher in the voucher grid's own
            // order. The test reads that voucher from the grid rather than assume which one it is.
            QCOMPARE(sorted(gridColumn(lines, 2)), linesOf(gridColumn(vouchers, 0).first()));
        }
        // Moving through the vouchers of one owner.
        clickShownRow(owners, int(gridColumn(owners, 0).indexOf(ownerLi)));
        QCOMPARE(gridColumn(vouchers, 0).size(), 2);
        // Row 1 first and then row 0, so the second click moves back to a voucher. This shows that
        // the lines follow a move either way, not only the voucher chosen on opening.
        for (int row : {1, 0}) {
            clickShownRow(vouchers, row);
            const QString voucher = gridColumn(vouchers, 0).at(row);
            QCOMPARE(control<DataSet>(&w, "qry3")->sql(), "select * from bill where 单号='" + voucher + "'");
            QCOMPARE(sorted(gridColumn(lines, 2)), linesOf(voucher));
        }
        // This checks that the second voucher really has two lines, so the loop compared two
        // different line sets.
        QVERIFY(linesOf(QString::number(liSecond)).size() == 2);
        // `ui.messages` records every message box, and browsing must raise none.
        QCOMPARE(ui.messages.size(), 0);
    }

    // The expected filter searches 房号 and 姓名 with the text inside `%`. Blanks alone give no
    // `where` clause at all. A voucher count of -1 skips the voucher and line checks, because
    // several owners are then listed.
    void detailsSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("statementFilter");
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<int>("vouchers"); // of the one owner found
        QTest::addColumn<QStringList>("fees"); // lines of its first voucher
        const QStringList everyone{"O'Neil", "张空", "李四", "王五", "赵六"};
        // Nobody matches, so the owner grid is empty and the detail datasets stay closed, as the
        // check below the search shows.
        QTest::newRow("no owner found") << "9-9-999"
                                        << " where 房号 like '%9-9-999%' or 姓名 like '%9-9-999%'" << QStringList{} << 0
                                        << QStringList{};
        QTest::newRow("owner without vouchers")
            << "张空"
            << " where 房号 like '%张空%' or 姓名 like '%张空%'" << QStringList{"张空"} << 0 << QStringList{};
        QTest::newRow("voucher without lines")
            << "3-3-303"
            << " where 房号 like '%3-3-303%' or 姓名 like '%3-3-303%'" << QStringList{"赵六"} << 1 << QStringList{};
        QTest::newRow("blanks only") << " \t "
                                     << "" << everyone << -1 << QStringList{};
        // The text matches inside 李四's room "1-7-101". 李四 has two vouchers, and the one listed
        // first carries the single 物业费 line.
        QTest::newRow("inside the room number") << "-7-1"
                                                << " where 房号 like '%-7-1%' or 姓名 like '%-7-1%'"
                                                << QStringList{"李四"} << 2 << QStringList{"物业费(住宅)"};
        QTest::newRow("inside the name") << "四"
                                         << " where 房号 like '%四%' or 姓名 like '%四%'" << QStringList{"李四"} << 2
                                         << QStringList{"物业费(住宅)"};
        // 王五 has three vouchers: one still open with no date, one past and one future. The fees
        // expected are the open voucher's, so that voucher comes first in the grid.
        QTest::newRow("every state listed") << "王五"
                                            << " where 房号 like '%王五%' or 姓名 like '%王五%'" << QStringList{"王五"}
                                            << 3 << QStringList{"垃圾清理费", "水费(住宅)"};
        // The single quote is doubled inside the literal. The statement stays valid and still
        // finds O'Neil.
        QTest::newRow("quote in the text")
            << "O'N"
            << " where 房号 like '%O''N%' or 姓名 like '%O''N%'" << QStringList{"O'Neil"} << 0 << QStringList{};
        // `_` and `%` go into the pattern unchanged and act as wildcards. "2_1%1" matches
        // "2-1-101" because `_` matches the dash.
        QTest::newRow("wildcards") << "2_1%1"
                                   << " where 房号 like '%2_1%1%' or 姓名 like '%2_1%1%'" << QStringList{"王五"} << 3
                                   << QStringList{"垃圾清理费", "水费(住宅)"};
    }
    void detailsSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, statementFilter);
        QFETCH(QStringList, owners);
        QFETCH(int, vouchers);
        QFETCH(QStringList, fees);
        const qint64 li = addOwner("李四", "1-7-101");
        addLine(addVoucher(li, "2025-09-12 08:30:05", "300"), "物业费(住宅)", "1.5", "300");
        addVoucher(li, "2025-09-13 08:30:05", "0");
        const qint64 wang = addOwner("王五", "2-1-101");
        const qint64 open = addVoucher(wang); // still being drawn up
        addLine(open, "垃圾清理费", "0.85", "80");
        addLine(open, "水费(住宅)", "3", "30");
        addVoucher(wang, "2020-01-01 00:00:00", "5");
        addVoucher(wang, "2030-01-01 00:00:00", "6");
        addVoucher(addOwner("赵六", "3-3-303"), "2025-09-14 09:00:00", "0");
        addOwner("张空", "4-4-404");
        addOwner("O'Neil", "5-5-505");

        ChargeDetailsWindow w(nullptr);
        w.show();
        UiScript ui;
        search(&w, "edt1", "btn1", text);
        QCOMPARE(control<DataSet>(&w, "qry1")->sql(), "select * from yonghu " + statementFilter);
        QTableView *ownerGrid = control<QTableView>(&w, "dbgrd1");
        QCOMPARE(sorted(gridColumn(ownerGrid, 1)), owners);
        // Only when one owner is found do the voucher count and the first voucher's fees mean
        // something.
        if (vouchers >= 0) {
            QCOMPARE(gridColumn(control<QTableView>(&w, "dbgrd2"), 0).size(), vouchers);
            QCOMPARE(sorted(gridColumn(control<QTableView>(&w, "dbgrd3"), 2)), fees);
        }
        // With no owner listed, neither the voucher nor the line dataset is opened at all.
        if (owners.isEmpty()) {
            QVERIFY(!control<DataSet>(&w, "qry2")->isOpen());
            QVERIFY(!control<DataSet>(&w, "qry3")->isOpen());
        }
        QCOMPARE(ui.messages.size(), 0);
    }

    void detailsEnterSearches()
    {
        addOwner("李四", "1-1-101");
        addOwner("王五", "2-1-101");
        ChargeDetailsWindow w(nullptr);
        w.show();
        control<QLineEdit>(&w, "edt1")->setText("王");
        // Return in the box runs the search, because 查询 (btn1) is the dialog's default button, as
        // the layout test shows.
        QTest::keyClick(control<QLineEdit>(&w, "edt1"), Qt::Key_Return);
        QCOMPARE(gridColumn(control<QTableView>(&w, "dbgrd1"), 1), QStringList({"王五"}));
    }

    void detailsFirstRowsOfALargeTable()
    {
        // One owner with a voucher of many lines, many owners besides.
        constexpr int Rows = 3000;
        // 李四 is inserted before the 3000 generated owners, so 李四 is the first owner row and that
        // owner's 3000-line voucher is the one opened.
        const qint64 voucher = addVoucher(addOwner("李四", "0-0-001"), "2025-09-12 08:30:05", "1");
        testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', n, 1 from %2")
                         .arg(voucher)
                         .arg(testdb::series(Rows)));
        testdb::exec(
            QString("insert into yonghu (姓名, 房号) select '业主', 'x-' || n from %1").arg(testdb::series(Rows)));
        ChargeDetailsWindow w(nullptr);
        QTableView *owners = control<QTableView>(&w, "dbgrd1");
        QTableView *lines = control<QTableView>(&w, "dbgrd3");
        // This holds whether rows are read lazily or not, so it runs before the skip.
        QCOMPARE(gridColumn(owners, 1).first(), QString("李四"));
        if (!LazyRows)
            QSKIP("rows are read all at once");
        // Only a first page of the voucher's lines is read: more than none, fewer than all, and
        // more left to fetch.
        QVERIFY(lines->model()->rowCount() > 0);
        QVERIFY(lines->model()->rowCount() < Rows);
        QVERIFY(lines->model()->canFetchMore(QModelIndex()));
        // On SQLite the owners' statement stays open beside the others.
        if (testdb::engine() == Engine::Sqlite)
            QVERIFY(owners->model()->rowCount() < Rows);
        // Fetching until nothing is left must end with exactly every line, with none doubled or
        // dropped across the pages.
        while (lines->model()->canFetchMore(QModelIndex()))
            lines->model()->fetchMore(QModelIndex());
        QCOMPARE(lines->model()->rowCount(), Rows);
    }

    // ---- Receivables ----

    void receivablesLayout()
    {
        receivablesFixture();
        ReceivablesWindow w(nullptr);
        QCOMPARE(w.windowTitle(), QString("应收查询"));
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        QVERIFY(!w.isSizeGripEnabled());
        QCOMPARE(control<QLabel>(&w, "lbl1")->text(), QString("姓名或是电话,楼号"));
        QCOMPARE(control<QLabel>(&w, "lbl1")->buddy(), control<QLineEdit>(&w, "edt1"));
        QCOMPARE(control<QPushButton>(&w, "btn2")->text(), QString("查询"));
        QCOMPARE(control<QPushButton>(&w, "btn1")->text(), QString("关闭"));
        QTableView *grid = control<QTableView>(&w, "dbgrd1");
        QCOMPARE(titles(grid), QStringList({"编号", "单号", "费用", "金额", "单价", "截止日期", "是否退费"}));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(!grid->verticalHeader()->isHidden());
        // Opened with every unrefunded line and their total.
        QCOMPARE(sorted(gridColumn(grid, 1)), sorted({"15", "23", "5", "5", "50", "7"}));
        // The total is computed after the window opens, so the label is polled until it changes.
        // 1547.15 is the fixture's unrefunded sum.
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), QString("所有没有退的总计为:1547.15元"));
        // Opening lists only unrefunded lines, which are those whose 是否退费 is null.
        QCOMPARE(control<DataSet>(&w, "qry1")->sql(), QString("select * from bill where 是否退费 is NULL"));
    }

    void receivablesSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("vouchers");
        QTest::addColumn<QString>("total");
        const QString all = "select * from bill where 是否退费 is NULL";
        // Blank text is trimmed away and adds no condition, so the list and the total are those of
        // the opening.
        QTest::newRow("spaces only") << "   " << all << QStringList{"15", "23", "5", "5", "50", "7"}
                                     << "所有没有退的总计为:1547.15元";
        // "5" matches vouchers 5, 15 and 50: 0.1+0.2+1234.5+300 = 1534.8.
        QTest::newRow("anywhere in the number") << "5" << all + " and 单号 like '%5%'"
                                                << QStringList{"15", "5", "5", "50"} << "所有没有退的总计为:1534.8元";
        QTest::newRow("percent is a wildcard")
            << "%" << all + " and 单号 like '%%%'" << QStringList{"15", "23", "5", "5", "50", "7"}
            << "所有没有退的总计为:1547.15元";
        // `%_5%` needs one character before a 5. That takes 15 but not 5 or 50.
        QTest::newRow("underscore is a wildcard")
            << "_5" << all + " and 单号 like '%_5%'" << QStringList{"15"} << "所有没有退的总计为:1234.5元";
        QTest::newRow("underscore after")
            << "5_" << all + " and 单号 like '%5_%'" << QStringList{"50"} << "所有没有退的总计为:300元";
        QTest::newRow("no match") << "99" << all + " and 单号 like '%99%'" << QStringList{} << "所有没有退的总计为:0元";
        // Only 单号 is searched, so a name matches nothing, even though the label speaks of names
        // and phones.
        QTest::newRow("a name finds nothing")
            << "张三" << all + " and 单号 like '%张三%'" << QStringList{} << "所有没有退的总计为:0元";
        // Voucher 23's only line has a null amount, which adds 0 to the total.
        QTest::newRow("only an empty amount")
            << "23" << all + " and 单号 like '%23%'" << QStringList{"23"} << "所有没有退的总计为:0元";
        // Voucher 7 also holds a refunded 1000, which is neither listed nor added.
        QTest::newRow("refunded line left out")
            << "7" << all + " and 单号 like '%7%'" << QStringList{"7"} << "所有没有退的总计为:12.35元";
    }
    void receivablesSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, statement);
        QFETCH(QStringList, vouchers);
        QFETCH(QString, total);
        receivablesFixture();
        ReceivablesWindow w(nullptr);
        w.show();
        UiScript ui;
        // The number of log rows is taken now and compared after the search, to show that
        // searching writes no log entry.
        const QString logBefore = testdb::scalar("select count(*) from log");
        search(&w, "edt1", "btn2", text);
        QCOMPARE(control<DataSet>(&w, "qry1")->sql(), statement);
        QCOMPARE(sorted(gridColumn(control<QTableView>(&w, "dbgrd1"), 1)), vouchers);
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), total);
        QCOMPARE(testdb::scalar("select count(*) from log"), logBefore);
        QCOMPARE(ui.messages.size(), 0);
    }

    // Each case is the list of amounts on one voucher and the caption expected for their total.
    void receivablesTotalFormat_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("caption");
        QTest::newRow("one decimal") << QStringList{"1234.5"} << "所有没有退的总计为:1234.5元";
        // Trailing zeros are dropped: 100+200.00 shows as "300", not "300.00".
        QTest::newRow("whole number") << QStringList{"100", "200.00"} << "所有没有退的总计为:300元";
        QTest::newRow("tenths") << QStringList{"0.1", "0.2"} << "所有没有退的总计为:0.3元";
        // 0.07×3+0.01+1.11+2.22+3.33 = 6.88 exactly. A running binary-double sum of these can
        // drift off that value in its last digits.
        QTest::newRow("cents that drift")
            << QStringList{"0.07", "0.07", "0.07", "0.01", "1.11", "2.22", "3.33"} << "所有没有退的总计为:6.88元";
        // 392.985+0.005 = 392.990, shown with the trailing zero dropped.
        QTest::newRow("three decimals") << QStringList{"392.985", "0.005"} << "所有没有退的总计为:392.99元";
        // A sum that comes back to zero shows as plain "0".
        QTest::newRow("back to zero") << QStringList{"-5.5", "5.5"} << "所有没有退的总计为:0元";
    }
    void receivablesTotalFormat()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QString, caption);
        const qint64 voucher = addVoucher(addOwner("张三", "1-1-101"));
        for (const QString &amount : amounts)
            addLine(voucher, "水费(住宅)", "1", amount);
        ReceivablesWindow w(nullptr);
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), caption);
    }

    void receivablesTotalOfManyLinesIsExact()
    {
        // A binary floating-point sum of 20000 tenths is off in the 12th digit.
        const qint64 voucher = addVoucher(addOwner("张三", "1-1-101"));
        // The 20000 tenths add up to 2000, and 999×1234.56 = 1233325.44, for 1235325.44 in all.
        testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', 0.1, 1 from %2")
                         .arg(voucher)
                         .arg(testdb::series(20000)));
        testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', 1234.56, 1 from %2")
                         .arg(voucher)
                         .arg(testdb::series(999)));
        ReceivablesWindow w(nullptr);
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), QString("所有没有退的总计为:1235325.44元"));
        // On PostgreSQL the server's own numeric sum gives the same digits, which cross-checks the
        // window's total.
        if (testdb::engine() == Engine::Postgres)
            QCOMPARE(testdb::scalar("select sum(金额) from bill where 是否退费 is NULL"), QString("1235325.44"));
    }

    void receivablesErrorKeepsTheTotal()
    {
        receivablesFixture();
        ReceivablesWindow w(nullptr);
        w.show();
        UiScript ui;
        QTRY_VERIFY(!control<QLabel>(&w, "lbl11")->text().isEmpty());
        const QString before = control<QLabel>(&w, "lbl11")->text();
        // Dropping the table makes the next search fail inside the window.
        testdb::exec("drop table bill");
        search(&w, "edt1", "btn2", "5");
        // The failure shows exactly one critical message.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.first().icon, QMessageBox::Critical);
        QTest::qWait(0); // a total, if one were still coming, would arrive here
        // The label keeps the total of the last search that worked.
        QCOMPARE(control<QLabel>(&w, "lbl11")->text(), before);
    }

    // An amount that is no number does not count as 0 in the total: the
    // error names it (and on SQLite its voucher and line).
    void receivablesAmountThatIsNoNumberIsNamed()
    {
        const bool pg = testdb::engine() == Engine::Postgres;
        receivablesFixture();
        // A PostgreSQL numeric column cannot hold "1,234.5", so the column is turned into text
        // first.
        if (pg)
            testdb::exec("alter table bill alter column 金额 type text");
        testdb::exec("update bill set 金额='1,234.5' where 单号=15");
        const QString line = testdb::scalar("select id from bill where 单号=15");
        UiScript ui;
        ReceivablesWindow w(nullptr);
        w.show();
        QTRY_VERIFY(!ui.messages.isEmpty());
        const prompt::Request &shown = ui.messages.last();
        QCOMPARE(shown.icon, QMessageBox::Critical);
        // Only on SQLite does the message name the line's id, as "(明细 id)".
        const QString named = pg ? QString() : QString("(明细 %1)").arg(line);
        QVERIFY2(shown.text.startsWith("数据库里的金额“1,234.5”不是数字" + named + ",无法合计"),
                 qPrintable(shown.text));
        QVERIFY(!control<QLabel>(&w, "lbl11")->text().contains("总计为:"));
        // After the failure the label is empty, so neither a total nor the "still adding up" text
        // is left showing.
        QCOMPARE(control<QLabel>(&w, "lbl11")->text(), QString()); // no longer "正在合计…"
    }

    void receivablesFirstRowsOfALargeTable()
    {
        // 5000 lines of 0.01 make a total of 50.
        constexpr int Rows = 5000;
        const qint64 voucher = addVoucher(addOwner("张三", "1-1-101"));
        testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', 0.01, 1 from %2")
                         .arg(voucher)
                         .arg(testdb::series(Rows)));
        ReceivablesWindow w(nullptr);
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), QString("所有没有退的总计为:50元"));
        // The model is taken once and read again after the next search, so the grid keeps the same
        // model object across searches.
        QAbstractItemModel *m = control<QTableView>(&w, "dbgrd1")->model();
        QVERIFY(m->rowCount() > 0);
        if (!LazyRows)
            QSKIP("rows are read all at once");
        QVERIFY(m->rowCount() < Rows);
        // A new search while the list is still being read.
        search(&w, "edt1", "btn2", QString::number(voucher));
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), QString("所有没有退的总计为:50元"));
        QVERIFY(m->rowCount() < Rows);
    }

    // The total is added up in the background: the list shows at once and
    // the label says the total is coming until it is there.
    void receivablesTotalFollowsTheList()
    {
        receivablesFixture();
        UiScript ui;
        ReceivablesWindow w(nullptr);
        w.show();
        // Right after construction the label already shows the waiting text while the grid already
        // holds its rows. The total lags behind the list.
        QCOMPARE(control<QLabel>(&w, "lbl11")->text(), QString("正在合计…"));
        QCOMPARE(sorted(gridColumn(control<QTableView>(&w, "dbgrd1"), 1)), sorted({"15", "23", "5", "5", "50", "7"}));
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), QString("所有没有退的总计为:1547.15元"));
        search(&w, "edt1", "btn2", "5");
        // A new search sets the waiting text at once, before any event is processed.
        QCOMPARE(control<QLabel>(&w, "lbl11")->text(), QString("正在合计…"));
        QTRY_COMPARE(control<QLabel>(&w, "lbl11")->text(), QString("所有没有退的总计为:1534.8元"));
        QCOMPARE(ui.messages.size(), 0);
    }

    // A newer search before the total of the last one has come: only the
    // newer total is ever shown, however the two answers cross.
    void receivablesNewerSearchDropsTheOlderTotal()
    {
        const qint64 big = addVoucher(addOwner("张三", "1-1-101"));
        // The big voucher's 20000 halves make 10000. Together with the small 7.25, the unfiltered
        // total would be 10007.25.
        testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', 0.5, 1 from %2")
                         .arg(big)
                         .arg(testdb::series(20000)));
        const qint64 small = addVoucher(addOwner("李四", "1-1-102"));
        addLine(small, "水费(住宅)", "1", "7.25");
        UiScript ui;
        ReceivablesWindow w(nullptr);
        w.show();
        QLabel *label = control<QLabel>(&w, "lbl11");
        QStringList seen;
        // Each round starts an unfiltered search and replaces it at once with a search for the
        // small voucher. Three rounds give the two answers more than one chance to cross.
        for (int i = 0; i < 3; ++i) {
            search(&w, "edt1", "btn2", QString());
            search(&w, "edt1", "btn2", QString::number(small));
            // Every label text seen while the background query runs is recorded, so a short-lived
            // display of the older total would be caught.
            QVERIFY(QTest::qWaitFor([&] {
                if (seen.isEmpty() || seen.last() != label->text())
                    seen << label->text();
                return !w.findChild<BackgroundQuery *>()->isRunning();
            }));
            // One more pass delivers any result still queued after the query has stopped, before
            // the label is checked.
            QCoreApplication::processEvents();
            QCOMPARE(label->text(), QString("所有没有退的总计为:7.25元"));
        }
        // 10007.25 could only come from the superseded unfiltered search.
        QVERIFY2(!seen.contains("所有没有退的总计为:10007.25元"), qPrintable(seen.join(" | ")));
        QCOMPARE(ui.messages.size(), 0);
    }

    // Closing (or destroying) the window while its total is being added up:
    // the total is dropped, nothing is shown and nothing breaks.
    void receivablesClosedDuringTheTotal_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("关闭") << false;
        QTest::newRow("window destroyed") << true;
    }
    void receivablesClosedDuringTheTotal()
    {
        QFETCH(bool, destroyed);
        const qint64 voucher = addVoucher(addOwner("张三", "1-1-101"));
        // 20000 lines keep the background total busy long enough to close or delete the window
        // while it is still running.
        testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', 0.5, 1 from %2")
                         .arg(voucher)
                         .arg(testdb::series(20000)));
        UiScript ui;
        auto *w = new ReceivablesWindow(nullptr);
        w->show();
        QLabel *label = control<QLabel>(w, "lbl11");
        QCOMPARE(label->text(), QString("正在合计…"));
        // Deleting the window mid-run must not crash when the dropped result would have arrived.
        // The label pointer is not touched after that.
        if (destroyed) {
            delete w;
        } else {
            // 关闭 hides the window and stops its background query.
            control<QPushButton>(w, "btn1")->click();
            QVERIFY(!w->isVisible());
            QVERIFY(!w->findChild<BackgroundQuery *>()->isRunning());
        }
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (!destroyed) {
            // The dropped result never reached the label, so after 20 rounds of events it still
            // shows the waiting text.
            QCOMPARE(label->text(), QString("正在合计…"));
            delete w;
        }
        QCOMPARE(ui.messages.size(), 0);
        // The desk's connection is as good as before.
        QCOMPARE(testdb::scalar(QString("select count(*) from bill where 单号=%1").arg(voucher)), QString("20000"));
        ReceivablesWindow again(nullptr);
        // A new window's total is computed in full: 20000×0.5 = 10000.
        QTRY_COMPARE(control<QLabel>(&again, "lbl11")->text(), QString("所有没有退的总计为:10000元"));
    }

    // Ctrl+End goes to the very last row of a list longer than a page
    // (reading the rest), Ctrl+Home back to the first; in every grid.
    void ctrlEndGoesToTheLastRow_data()
    {
        QTest::addColumn<QString>("window");
        // The row names are the windows' titles, and the data is the key the test body reads.
        QTest::newRow("应收查询") << "receivables";
        QTest::newRow("系统日志") << "log";
    }
    void ctrlEndGoesToTheLastRow()
    {
        QFETCH(QString, window);
        constexpr int Rows = 1000;
        std::unique_ptr<QDialog> w;
        if (window == "receivables") {
            const qint64 voucher = addVoucher(addOwner("张三", "1-1-101"));
            testdb::exec(QString("insert into bill (单号, 费用, 金额, 单价) select %1, '水费(住宅)', n, 1 from %2")
                             .arg(voucher)
                             .arg(testdb::series(Rows)));
            w = std::make_unique<ReceivablesWindow>(nullptr);
        } else {
            // The log is emptied first so that it holds exactly `Rows` entries.
            testdb::exec("delete from log");
            testdb::exec(QString("insert into log (content, datetime) select 'entry ' || n, '2025-09-12 08:00:00' "
                                 "from %1")
                             .arg(testdb::series(Rows)));
            w = std::make_unique<LogWindow>(nullptr);
        }
        w->show();
        QTableView *grid = control<QTableView>(w.get(), "dbgrd1");
        auto *rows = control<DataSet>(w.get(), "qry1");
        // The checks are the same for both windows, because each keeps its grid as dbgrd1 and its
        // dataset as qry1.
        if (LazyRows)
            QVERIFY(grid->model()->rowCount() < Rows);
        grid->setFocus();
        // Ctrl+End reads every remaining page before it moves.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->model()->rowCount(), Rows);
        QCOMPARE(grid->currentIndex().row(), Rows - 1);
        // The dataset's current row follows the grid's, so both point at the last row.
        QCOMPARE(rows->currentRow(), Rows - 1);
        QVERIFY(!grid->model()->canFetchMore(QModelIndex()));
        // The current row is also scrolled into view, not just selected.
        QVERIFY(grid->visualRect(grid->currentIndex()).intersects(grid->viewport()->rect())); // in view
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(rows->currentRow(), 0);
        QVERIFY(grid->visualRect(grid->currentIndex()).intersects(grid->viewport()->rect()));
        // A second Ctrl+End, with everything already read, still reaches the last row.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().row(), Rows - 1);
    }

    // Esc during a long read to the end stops it: the rows read so far
    // stay, the last of them current; Ctrl+End again goes on to the end.
    void ctrlEndStopsAtEscape()
    {
        if (!LazyRows)
            QSKIP("rows are read all at once");
        // 30000 rows make the read to the end long enough for the posted Esc to arrive partway
        // through.
        constexpr int Rows = 30000;
        testdb::exec("delete from log");
        testdb::exec(QString("insert into log (content, datetime) select 'entry ' || n, '2025-09-12 08:00:00' from %1")
                         .arg(testdb::series(Rows)));
        UiScript ui;
        LogWindow w(nullptr);
        w.show();
        QTableView *grid = control<QTableView>(&w, "dbgrd1");
        grid->setFocus();
        // Pressed while the rows are being read (queued before the read starts).
        QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        // Ctrl+End is delivered directly, and the Esc posted above is only delivered while this
        // read processes events.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        const int read = grid->model()->rowCount();
        // At least one page beyond the first was read, and the read stopped short of the end.
        QVERIFY2(read > DataSet::PageRows && read < Rows, qPrintable(QString::number(read)));
        // The last row read is current, at the bottom of the grid (which may
        // have asked for its next page below it, as when scrolling down).
        const int current = grid->currentIndex().row();
        // The current row may sit up to one page above the last row read, since the grid can fetch
        // a further page below it once it reaches the bottom.
        QVERIFY2(current > DataSet::PageRows && current >= read - 1 - DataSet::PageRows,
                 qPrintable(QString("%1 of %2").arg(current).arg(read)));
        QVERIFY(grid->visualRect(grid->currentIndex()).intersects(grid->viewport()->rect()));
        // The unread rows can still be fetched.
        QVERIFY(grid->model()->canFetchMore(QModelIndex()));
        QVERIFY(w.isVisible()); // Esc closes nothing
        // Ctrl+End again continues from where the read stopped and reaches the last of all rows.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->model()->rowCount(), Rows);
        QCOMPARE(grid->currentIndex().row(), Rows - 1);
        QCOMPARE(ui.messages.size(), 0);
    }

    // ---- Operation log ----

    void logEmpty()
    {
        testdb::exec("delete from log");
        // The window is checked on an empty log, so no row can change its layout.
        LogWindow w(nullptr);
        QCOMPARE(w.windowTitle(), QString("系统日志"));
        QVERIFY(!(w.windowState() & Qt::WindowMaximized));
        // Unlike the other two browsers, the log window opens at a fixed size instead of
        // maximized, and it keeps its size grip.
        QCOMPARE(w.size(), QSize(1088, 545));
        QVERIFY(w.isSizeGripEnabled());
        QCOMPARE(control<QPushButton>(&w, "btn1")->text(), QString("关闭"));
        QTableView *grid = control<QTableView>(&w, "dbgrd1");
        QCOMPARE(titles(grid), QStringList({"内容", "时间"}));
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!grid->verticalHeader()->isHidden());
    }

    void logShowsEveryEntryAndDoesNotLogItself()
    {
        testdb::exec("delete from log");
        // `writeLog` stores the entry as "operator,进行了content的操作!". An operator with a comma, like
        // "李,四", is stored as it is.
        writeLog(deskSession()->connection, "登陆操作", "张三");
        writeLog(deskSession()->connection, "进入了物业收费的界面!", "李,四");
        // A row inserted directly keeps its own date, which the time column must show unchanged.
        testdb::exec("insert into log (content, datetime) values ('旧的记录', '2020-01-02 03:04:05')");
        {
            LogWindow w(nullptr);
            w.show();
            UiScript ui;
            QTableView *grid = control<QTableView>(&w, "dbgrd1");
            QCOMPARE(sorted(gridColumn(grid, 0)),
                     sorted({"张三,进行了登陆操作的操作!", "李,四,进行了进入了物业收费的界面!的操作!", "旧的记录"}));
            QVERIFY(gridColumn(grid, 1).contains("2020-01-02 03:04:05"));
            control<QPushButton>(&w, "btn1")->click();
            QVERIFY(!w.isVisible());
            QCOMPARE(ui.messages.size(), 0);
        }
        // There are still three entries, so viewing the log and closing it wrote nothing.
        QCOMPARE(testdb::scalar("select count(*) from log"), QString("3"));
    }

    // Newest first; a part of the entry and a range of whole days narrow it.
    void logSearch_data()
    {
        // The three entries are a (03-01 00:00:00), b (03-02 23:59:59) and c (03-03 00:00:00). The
        // expected lists are compared in order, so their newest-first order is part of what is
        // tested.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from"); // empty: no range
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("everything, newest first")
            << ""
            << ""
            << "" << QStringList({"c 修改了业主 3-302", "b 删除人员", "a 修改了业主 1-101"});
        // The blanks around the text are trimmed before matching.
        QTest::newRow("text, blanks around") << " 修改了业主 "
                                             << ""
                                             << "" << QStringList({"c 修改了业主 3-302", "a 修改了业主 1-101"});
        // A one-day range takes b at 23:59:59 of that day but not c at midnight of the next.
        QTest::newRow("one day, both ends") << ""
                                            << "2026-03-02"
                                            << "2026-03-02" << QStringList({"b 删除人员"});
        // 业主 matches a and c, and the range 03-01 to 03-02 leaves only a.
        QTest::newRow("range and text") << "业主"
                                        << "2026-03-01"
                                        << "2026-03-02" << QStringList({"a 修改了业主 1-101"});
        // A quote in the text finds nothing and raises no message, as the check in the test body
        // shows.
        QTest::newRow("a quote") << "O'B"
                                 << ""
                                 << "" << QStringList();
    }
    void logSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, listed);
        testdb::exec("delete from log");
        testdb::exec("insert into log (content, datetime) values ('b 删除人员', '2026-03-02 23:59:59')");
        testdb::exec("insert into log (content, datetime) values ('a 修改了业主 1-101', '2026-03-01 00:00:00')");
        testdb::exec("insert into log (content, datetime) values ('c 修改了业主 3-302', '2026-03-03 00:00:00')");
        LogWindow w(nullptr);
        w.show();
        UiScript ui;
        control<QLineEdit>(&w, "edtSearch")->setText(text);
        // The check box turns the date range on, and the dates are set only when a range is
        // wanted.
        control<QCheckBox>(&w, "chkByDate")->setChecked(!from.isEmpty());
        if (!from.isEmpty()) {
            control<QDateEdit>(&w, "dtpFrom")->setDate(QDate::fromString(from, Qt::ISODate));
            control<QDateEdit>(&w, "dtpTo")->setDate(QDate::fromString(to, Qt::ISODate));
        }
        QTest::keyClick(control<QLineEdit>(&w, "edtSearch"), Qt::Key_Return); // 查询 is the default
        QCOMPARE(gridColumn(control<QTableView>(&w, "dbgrd1"), 0), listed);
        QCOMPARE(ui.messages.size(), 0);
    }
    void logSearchRangeBackwards()
    {
        LogWindow w(nullptr);
        w.show();
        UiScript ui;
        // The row count before the search is kept, to show that the refused range leaves the list
        // as it was.
        const int before = control<QTableView>(&w, "dbgrd1")->model()->rowCount();
        control<QCheckBox>(&w, "chkByDate")->setChecked(true);
        control<QDateEdit>(&w, "dtpFrom")->setDate(QDate(2026, 3, 2));
        control<QDateEdit>(&w, "dtpTo")->setDate(QDate(2026, 3, 1));
        control<QPushButton>(&w, "btnSearch")->click();
        // A start date after the end date is refused with a message, and no query runs.
        QCOMPARE(ui.shown(), QStringList({"提示信息|开始日期不能晚于结束日期!"}));
        QCOMPARE(control<QTableView>(&w, "dbgrd1")->model()->rowCount(), before);
    }

    void logFirstRowsOfALargeTable()
    {
        constexpr int Rows = 5000;
        // 5000 entries are added to the log's existing rows. Fetching until nothing is left must
        // end with exactly that many in all.
        testdb::exec(QString("insert into log (content, datetime) select 'entry ' || n, '2025-09-12 08:00:00' from %1")
                         .arg(testdb::series(Rows)));
        LogWindow w(nullptr);
        QAbstractItemModel *m = control<QTableView>(&w, "dbgrd1")->model();
        QVERIFY(m->rowCount() > 0);
        if (!LazyRows)
            QSKIP("rows are read all at once");
        QVERIFY(m->rowCount() < Rows);
        while (m->canFetchMore(QModelIndex()))
            m->fetchMore(QModelIndex());
        QCOMPARE(m->rowCount(), Rows);
    }
};

// `QTEST_MAIN` creates the application and runs every private slot in turn, with `init` before
// each and `cleanup` after.
QTEST_MAIN(TestBrowsers)
#include "tst_reports_browsers.moc"
