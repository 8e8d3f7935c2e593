// The voucher lookup window: searching by part of a room number and printing
// a voucher's receipt again from the list.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "data/dataset.h"
#include "printing/reportpreview.h"
#include "reports/voucherlookupwindow.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWidget>

using namespace fixture;

// Each test runs on a fresh database in which `init` has made five vouchers. Their ids are kept in
// fields so results can be matched by id and not by row order.
class TestUnit22 : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // The ids are: `charged`, 李四's charged voucher at 1-1-101; `open`, the same owner's voucher
    // that was never charged; `neighbour` at 2-1-101; `elsewhere` at 3-2-202; and `roomless`,
    // owned by someone with no room number.
    qint64 charged = 0, open = 0, neighbour = 0, elsewhere = 0, roomless = 0;

    // Takes the list by value and sorts that copy, so two id lists can be compared whatever order
    // the grid shows them in.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
    // Finds the grid row whose first column holds the id. `indexOf` gives -1 when the id is not
    // listed.
    static int rowOf(QTableView *grid, qint64 id) { return int(gridColumn(grid, 0).indexOf(QString::number(id))); }
    // Joins the log row count, the voucher ids, their amounts and the bill row count with '|'.
    // Comparing this string before and after a reprint shows that nothing was written, not even a
    // log line.
    static QString databaseState()
    {
        return testdb::column("select count(*) from log").join(',') + '|' +
               testdb::column("select id from dlyndx order by id").join(',') + '|' +
               testdb::column("select 收费金额 from dlyndx order by id").join(',') + '|' +
               testdb::column("select count(*) from bill").join(',');
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        const qint64 li = addOwner("李四", "1-1-101");
        charged = addVoucher(li, "2025-09-12 08:30:05", "300", "现金", "张三");
        addLine(charged, "物业费(住宅)", "1.5", "300", "2026-09-12");
        // Giving only the owner leaves the voucher uncharged. Its date, amount and collector
        // therefore show empty in the list.
        open = addVoucher(li); // never charged: listed too
        neighbour = addVoucher(addOwner("王五", "2-1-101"), "2025-09-13 14:00:00", "80", "银行卡", "赵六");
        addLine(neighbour, "垃圾清理费", "0.85", "80");
        elsewhere = addVoucher(addOwner("钱七", "3-2-202"), "2025-09-14 09:00:00", "20", "二维码", "张三");
        // This owner gets a name and no room number, so its voucher is expected to stay out of
        // even an empty search.
        testdb::exec("insert into yonghu (姓名) values ('无房号')");
        roomless = addVoucher(testdb::scalar("select id from yonghu where 姓名='无房号'").toLongLong(),
                              "2025-09-15 09:00:00", "10");
    }
    void cleanup() { session.reset(); }

    void layoutAndNames()
    {
        VoucherLookupWindow w(nullptr);
        QCOMPARE(w.windowTitle(), QString("单据查询"));
        QCOMPARE(fixture::control<QLabel>(&w, "lbl1")->text(), QString("房号:"));
        QCOMPARE(fixture::control<QLabel>(&w, "lbl1")->buddy(), fixture::control<QLineEdit>(&w, "edt1"));
        QCOMPARE(fixture::control<QPushButton>(&w, "btn3")->text(), QString("查询"));
        QCOMPARE(fixture::control<QPushButton>(&w, "btn2")->text(), QString("补打"));
        QCOMPARE(fixture::control<QPushButton>(&w, "btn1")->text(), QString("关闭"));
        QCOMPARE(fixture::control<QWidget>(&w, "pnl1")->font().pixelSize(), 27);
        QVERIFY(fixture::control<QLineEdit>(&w, "edt1")->text().isEmpty());
        QCOMPARE(fixture::control<QTableView>(&w, "dbgrd1")->model()->rowCount(), 0);
        QCOMPARE(fixture::control<QTableView>(&w, "dbgrd1")->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(fixture::control<QTableView>(&w, "dbgrd1")->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!fixture::control<QTableView>(&w, "dbgrd1")->verticalHeader()->isHidden()); // the row indicator
        QVERIFY(w.windowState() & Qt::WindowMaximized);
    }

    // `btn2` is pressed once before any search and once after a search that found nothing. Neither
    // press may open a preview, show a message or change the database.
    void reprintWithoutRowsDoesNothing()
    {
        const QString before = databaseState();
        VoucherLookupWindow w(nullptr);
        w.show();
        UiScript ui;
        fixture::control<QPushButton>(&w, "btn2")->click(); // before any search
        fixture::control<QLineEdit>(&w, "edt1")->setText("9-9-999");
        fixture::control<QPushButton>(&w, "btn3")->click();
        QCOMPARE(fixture::control<QTableView>(&w, "dbgrd1")->model()->rowCount(), 0);
        fixture::control<QPushButton>(&w, "btn2")->click(); // after a search that found nothing
        QCOMPARE(ui.windowsOpened, QStringList());
        QCOMPARE(ui.messages.size(), 0);
        QCOMPARE(databaseState(), before);
    }

    void searchListsEveryVoucherOfMatchingOwners()
    {
        VoucherLookupWindow w(nullptr);
        w.show();
        UiScript ui;
        // The padding around "101" must be trimmed away, as the expected SQL holds '%101%'.
        // Pressing Return in the box runs the search just as `btn3` does. The match takes 1-1-101
        // and 2-1-101 but not 3-2-202. The SQL text is compared exactly, including its double
        // space before the quote.
        fixture::control<QLineEdit>(&w, "edt1")->setText("  101 ");
        QTest::keyClick(fixture::control<QLineEdit>(&w, "edt1"), Qt::Key_Return);
        QCOMPARE(fixture::control<DataSet>(&w, "qry1")->sql(),
                 QString("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                         "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                         "yonghu.房号 like  '%101%'"));
        QAbstractItemModel *m = fixture::control<QTableView>(&w, "dbgrd1")->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString().toLower();
        QCOMPARE(titles, QStringList({"编号", "姓名", "收费日期", "房号", "收费金额", "收费人员"}));
        QCOMPARE(sorted(gridColumn(fixture::control<QTableView>(&w, "dbgrd1"), 0)),
                 sorted({QString::number(charged), QString::number(open), QString::number(neighbour)}));
        // Rows are located by id because the query has no order by.
        const int c = rowOf(fixture::control<QTableView>(&w, "dbgrd1"), charged);
        const int o = rowOf(fixture::control<QTableView>(&w, "dbgrd1"), open);
        QStringList chargedRow, openRow;
        for (int col = 1; col < 6; ++col) {
            chargedRow << m->index(c, col).data().toString();
            openRow << m->index(o, col).data().toString();
        }
        QCOMPARE(chargedRow, QStringList({"李四", "2025-09-12 08:30:05", "1-1-101", "300", "张三"}));
        QCOMPARE(openRow, QStringList({"李四", "", "1-1-101", "", ""}));
        QCOMPARE(ui.messages.size(), 0);
    }

    // Run without showing the window and with the box empty. All four vouchers whose owner has a
    // room number are listed, but `roomless` is not.
    void emptySearchListsVouchersOfOwnersWithARoom()
    {
        VoucherLookupWindow w(nullptr);
        fixture::control<QPushButton>(&w, "btn3")->click();
        QCOMPARE(sorted(gridColumn(fixture::control<QTableView>(&w, "dbgrd1"), 0)),
                 sorted({QString::number(charged), QString::number(open), QString::number(neighbour),
                         QString::number(elsewhere)}));
        QVERIFY(!gridColumn(fixture::control<QTableView>(&w, "dbgrd1"), 0).contains(QString::number(roomless)));
    }

    void reprintShowsTheSelectedVouchersReceipt()
    {
        const QString before = databaseState();
        VoucherLookupWindow w(nullptr);
        w.show();
        UiScript ui;
        QStringList numbers, fees, totals;
        // Reads the voucher number, the fee name and the total from the first page of each
        // preview. One handler is registered for each of the two previews expected.
        auto capture = [&](QDialog *d) {
            const printing::PageModel &model = qobject_cast<printing::ReportPreview *>(d)->pageModel();
            const printing::Page &page = model.pages.first();
            numbers << text(page, "reportTitle", "number")->text;
            fees << text(page, "detailData", "fee")->text;
            totals << text(page, "detailFooter", "total")->text;
        };
        ui.onWindow("reportPreview", capture);
        ui.onWindow("reportPreview", capture);
        fixture::control<QLineEdit>(&w, "edt1")->setText("101");
        fixture::control<QPushButton>(&w, "btn3")->click();
        // Selecting a row moves `qry1` to that voucher, as the id check after it shows. The
        // reprint prints the selected row's voucher, so `neighbour` comes first and then
        // `charged`.
        clickRow(fixture::control<QTableView>(&w, "dbgrd1"),
                 rowOf(fixture::control<QTableView>(&w, "dbgrd1"), neighbour));
        QCOMPARE(fixture::control<DataSet>(&w, "qry1")->asText("id"), QString::number(neighbour));
        fixture::control<QPushButton>(&w, "btn2")->click();
        clickRow(fixture::control<QTableView>(&w, "dbgrd1"),
                 rowOf(fixture::control<QTableView>(&w, "dbgrd1"), charged));
        fixture::control<QPushButton>(&w, "btn2")->click();
        QCOMPARE(ui.windowsOpened, QStringList({"reportPreview", "reportPreview"}));
        QCOMPARE(numbers, QStringList({QString::number(neighbour), QString::number(charged)}));
        QCOMPARE(fees, QStringList({"垃圾清理费", "物业费(住宅)"}));
        QCOMPARE(totals, QStringList({"80", "300"}));
        QCOMPARE(ui.messages.size(), 0);
        // The window's receipt queries keep the last voucher; nothing is stored.
        QCOMPARE(fixture::control<DataSet>(&w, "qrydlyndx")->sql(),
                 QString("select * from dlyndx where id ='%1'").arg(charged));
        QCOMPARE(fixture::control<DataSet>(&w, "qrybill")->sql(),
                 QString("select * from bill where 单号 ='%1'").arg(charged));
        QCOMPARE(fixture::control<DataSet>(&w, "qryyonghu")->sql(),
                 QString("select * from yonghu where id ='%1'")
                     .arg(fixture::control<DataSet>(&w, "qrydlyndx")->asText("用户id")));
        // `charged` has exactly the one bill line added in `init`.
        QCOMPARE(fixture::control<DataSet>(&w, "qrybill")->recordCount(), 1);
        // Reprinting leaves the lookup window open.
        QVERIFY(w.isVisible());
        QCOMPARE(databaseState(), before);
    }

    // A reprint from a long list leaves the list as far as it was read: the
    // receipt never waits for (or keeps in memory) the rest of the list.
    void reprintFromALongListReadsNoMoreOfIt()
    {
        // Adds three pages' worth of uncharged vouchers for one owner, so the empty search finds
        // the four room-holding vouchers plus 3 × `DataSet::PageRows`.
        const qint64 owner = addOwner("赵八", "5-5-505");
        QStringList values;
        for (int i = 0; i < 3 * DataSet::PageRows; ++i)
            values << QString("(%1)").arg(owner);
        testdb::exec("insert into dlyndx (用户id) values " + values.join(','));
        VoucherLookupWindow w(nullptr);
        w.show();
        UiScript ui;
        ui.onWindow("reportPreview", [](QDialog *) {});
        fixture::control<QPushButton>(&w, "btn3")->click();
        auto *list = fixture::control<DataSet>(&w, "qry1");
        // After the search only the first page has been fetched.
        QCOMPARE(list->fetchedCount(), DataSet::PageRows);
        auto *grid = fixture::control<QTableView>(&w, "dbgrd1");
        // Row 1 lies inside the fetched page. The receipt's query must then point at that row's
        // id.
        clickRow(grid, 1);
        fixture::control<QPushButton>(&w, "btn2")->click();
        QCOMPARE(ui.windowsOpened, QStringList({"reportPreview"}));
        QCOMPARE(fixture::control<DataSet>(&w, "qrydlyndx")->asText("id"), gridColumn(grid, 0).at(1));
        // The fetched count is unchanged after the reprint, so printing read no further into the
        // list. Meanwhile `recordCount` still reports the full 4 + 3 × `PageRows` rows.
        QCOMPARE(list->fetchedCount(), DataSet::PageRows);
        QCOMPARE(list->recordCount(), 4 + 3 * DataSet::PageRows);
        QCOMPARE(ui.messages.size(), 0);
    }

    void closeButtonCloses()
    {
        VoucherLookupWindow w(nullptr);
        w.show();
        // `btn1` hides the window.
        fixture::control<QPushButton>(&w, "btn1")->click();
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestUnit22)
#include "tst_reports_voucherlookup.moc"
