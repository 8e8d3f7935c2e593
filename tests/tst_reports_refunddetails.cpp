// Refund details: the refunds of a range of whole days with the owner's name,
// opened from the main window on the current date.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "app/mainwindow.h"
#include "data/clock.h"
#include "reports/refunddetailswindow.h"

#include <QAbstractItemModel>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using fixture::addOwner;
using fixture::control;
using fixture::gridColumn;

namespace {

// Builds the tuifei row by formatting the SQL text. `owner` gets its own `.arg` call so the
// integer overload is used. The last call fills %3 and %4 together with the amount and the method.
// Every refund in `init` uses the default "现金" except the one paid by 微信.
void addRefund(qint64 owner, const QString &when, const QString &amount, const QString &method = "现金")
{
    testdb::exec(
        QStringLiteral("insert into tuifei (操作人,日期,用户id,金额,退费方式) values ('收费员','%1','%2','%3','%4')")
            .arg(when)
            .arg(owner)
            .arg(amount, method));
}

// Reads column 3, the 金额 column by the header check below, and sorts it, so the expectations do
// not depend on the order the window lists its rows.
QStringList amounts(QDialog *window)
{
    QStringList list = gridColumn(control<QTableView>(window, "dbgrd1"), 3);
    list.sort();
    return list;
}

} // namespace

// Each test starts from a reset process and a fresh database session. The clock is pinned to noon
// on 1 March 2027, and refunds are seeded that sit on both sides of that day's boundaries.
class TestRefundDetails : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Records the windows that open and the messages shown, so tests can check that nothing
    // unexpected popped up.
    std::unique_ptr<UiScript> ui;

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = "系统管理员";
        // The pinned clock is what sets the window's opening dates: both pickers must show 1
        // March, not the machine's real date.
        appclock::pin(QDateTime(QDate(2027, 3, 1), QTime(12, 0)));
        const qint64 owner = addOwner("张三", "1-101");
        // The first four refunds fall on the last second before, the first and last second of, and
        // the first second after 1 March. A range of whole days must therefore take in both ends
        // of each day and nothing past them.
        addRefund(owner, "2027-02-28 23:59:59", "1");
        addRefund(owner, "2027-03-01 00:00:00", "2");
        addRefund(owner, "2027-03-01 23:59:59", "3", "微信");
        addRefund(owner, "2027-03-02 00:00:00", "4");
        addRefund(owner + 1000, "2027-03-01 10:00:00", "5"); // no such owner: not listed
    }
    void cleanup()
    {
        // Released in the reverse of the order `init` created them.
        ui.reset();
        session.reset();
    }

    // The handler is registered before `btn7` is clicked and checks the window it opens. On the
    // pinned day only refunds "2" and "3" qualify; "5" has no owner row.
    void opensOnTodayFromTheMainWindow()
    {
        MainWindow main;
        ui->onWindow("TForm19", [&](QDialog *window) {
            QCOMPARE(window->windowTitle(), QString("退费明细"));
            QCOMPARE(control<QDateEdit>(window, "dtp1")->date(), QDate(2027, 3, 1));
            QCOMPARE(control<QDateEdit>(window, "dtp2")->date(), QDate(2027, 3, 1));
            auto *grid = control<QTableView>(window, "dbgrd1");
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(titles, QStringList({"姓名", "日期", "操作人", "金额", "退费方式"}));
            // Column 0 holds the owner's name and must be 150 wide, both on opening and after a
            // new query.
            QCOMPARE(grid->columnWidth(0), 150);
            QCOMPARE(amounts(window), QStringList({"2", "3"}));
            QCOMPARE(gridColumn(grid, 0), QStringList({"张三", "张三"}));
        });
        control<QToolButton>(&main, "btn7")->click();
        QCOMPARE(ui->windowsOpened, QStringList({"TForm19"}));
        QVERIFY(ui->messages.isEmpty());
    }

    // Each row gives a date range and the sorted amounts expected. When the start date lies after
    // the end date, nothing is listed; the range is not swapped.
    void dayRanges_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("one day: first and last second")
            << QDate(2027, 3, 1) << QDate(2027, 3, 1) << QStringList({"2", "3"});
        QTest::newRow("day before") << QDate(2027, 2, 28) << QDate(2027, 2, 28) << QStringList({"1"});
        QTest::newRow("three days") << QDate(2027, 2, 28) << QDate(2027, 3, 2) << QStringList({"1", "2", "3", "4"});
        QTest::newRow("start after end") << QDate(2027, 3, 2) << QDate(2027, 2, 28) << QStringList();
    }
    void dayRanges()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, listed);
        // Opened directly rather than from the main window. The dates are set first and only then
        // is `btn2` clicked to run the query.
        RefundDetailsWindow window;
        window.show();
        control<QDateEdit>(&window, "dtp1")->setDate(from);
        control<QDateEdit>(&window, "dtp2")->setDate(to);
        control<QPushButton>(&window, "btn2")->click();
        QCOMPARE(amounts(&window), listed);
        QCOMPARE(control<QTableView>(&window, "dbgrd1")->columnWidth(0), 150);
        QVERIFY(ui->messages.isEmpty());
    }
};

QTEST_MAIN(TestRefundDetails)
#include "tst_reports_refunddetails.moc"
