// The shift close and the shift records through their windows, opened from
// the main window's menus: the figures and differences shown, a counted box
// refused, the close stored and its slip previewed, the records with their
// totals and methods, reprinting by whose slip it is, and a database of an
// earlier release without the shift-close tables.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "app/mainwindow.h"
#include "charge/shiftclose.h"
#include "data/clock.h"
#include "data/dataset.h"
#include "data/desksession.h"
#include "data/textutil.h"
#include "printing/reportpreview.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using fixture::control;

namespace {

// Stands in for a login: sets the process-wide operator and reads that user's 开票 column from
// users, so later checks see the stored permission. coalesce turns a missing value into "", which
// is what 查询员 from init gets.
void logIn(const QString &name)
{
    shared.currentOperator = name;
    shared.chargePermission =
        textutil::trim(testdb::scalar("select coalesce(开票,'') from users where 用户名=" + textutil::quote(name)));
}

// Every text of a page model, joined.
QString slipText(const printing::PageModel &model)
{
    // Joins the texts of every page with "|" so that one contains() check can find a value on any
    // page of the slip.
    QStringList all;
    for (const printing::Page &page : model.pages)
        all << fixture::texts(page);
    return all.join(QLatin1Char('|'));
}

} // namespace

// Each test gets a fresh database session and UI script from init, so the windows opened, the
// messages and the stored closes never carry over from one test to the next.
class TestShiftWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Tests register window drivers with onWindow before the action that opens the window, and
    // afterwards read windowsOpened, messages and shown() from it.
    std::unique_ptr<UiScript> ui;
    // Id of the owner from init whose three vouchers are the charges behind every close in these
    // tests.
    qint64 owner = 0;

    // Builds and shows a fresh main window and fires the menu action found by its object name. The
    // drivers registered beforehand run while the opened windows are up, and the checks come after
    // this returns.
    void menu(const char *name)
    {
        MainWindow main;
        main.show();
        control<QAction>(&main, name)->trigger();
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        // The expected period in closeThroughTheWindow runs from 09:00, the time of the cashier's
        // first voucher below, to this pinned 18:00.
        appclock::pin(QDateTime(QDate(2026, 3, 12), QTime(18, 0, 0)));
        testdb::exec("update users set 开票='是' where 用户名='系统管理员'");
        // The administrator and the cashier may charge. The viewer is inserted without 开票, so
        // logIn reads back an empty permission for it.
        testdb::exec("insert into users (用户名,密码,开票) values ('收费员','','是')");
        testdb::exec("insert into users (用户名,密码) values ('查询员','')");
        owner = fixture::addOwner("张三", "1-101");
        // The cashier's cash 100.1 and card 300 are what the cashier's close counts against. The
        // administrator's cash 55 belongs to another operator and stays out of it: counting 100 in
        // cash gives -0.10, not -55.10.
        fixture::addVoucher(owner, "2026-03-12 09:00:00", "100.1", "现金", "收费员");
        fixture::addVoucher(owner, "2026-03-12 10:00:00", "300", "银行卡", "收费员");
        fixture::addVoucher(owner, "2026-03-12 10:30:00", "55", "现金", "系统管理员");
    }
    void cleanup()
    {
        // The clock pin is cleared first, then the UI script and the session go, in the reverse of
        // the order init set them up.
        appclock::pin(QDateTime());
        ui.reset();
        session.reset();
    }

    void closeThroughTheWindow()
    {
        logIn("收费员");
        printing::PageModel slip;
        QStringList differences;
        QString totalBefore, totalAfter, period;
        // The driver runs inside the modal window opened by menu("N15"). lbl2 is read before the
        // boxes are filled and again after, to see it change from a request to a figure.
        ui->onWindow("ShiftCloseWindow", [&](QDialog *d) {
            period = control<QLabel>(d, "lbl1")->text();
            totalBefore = control<QLabel>(d, "lbl2")->text();
            control<QLineEdit>(d, "edt1")->setText("100"); // 现金: 0.10 short
            control<QLineEdit>(d, "edt2")->setText("300.5"); // 银行卡: 0.50 over
            // The other three methods are counted at 0 against 0 charged, so lbl103 reads 0.00.
            // Every box must hold a number, or the close is refused (see countedBoxRefused).
            for (const char *name : {"edt3", "edt4", "edt5"})
                control<QLineEdit>(d, name)->setText("0");
            control<QLineEdit>(d, "edt0")->setText("备用金已交接");
            // Counted box N shows its difference in lbl10N as the text changes. With cash at -0.10
            // and card at +0.50, the total in lbl2 becomes -0.10 + 0.50 = 0.40.
            for (const char *name : {"lbl101", "lbl102", "lbl103"})
                differences << control<QLabel>(d, name)->text();
            totalAfter = control<QLabel>(d, "lbl2")->text();
            // Confirming stores the close and opens the slip preview, whose driver below captures
            // its pages.
            control<QPushButton>(d, "btn1")->click();
        });
        ui->onWindow("reportPreview",
                     [&](QDialog *d) { slip = qobject_cast<printing::ReportPreview *>(d)->pageModel(); });
        menu("N15");
        QCOMPARE(ui->windowsOpened, QStringList({"ShiftCloseWindow", "reportPreview"}));
        // An empty shown() means no prompt interrupted the close.
        QCOMPARE(ui->shown(), QStringList());
        QCOMPARE(period, "操作员:收费员    班次:2026-03-12 09:00:00 至 2026-03-12 18:00:00");
        QCOMPARE(totalBefore, "差额合计:(请填写每种方式的实点金额)");
        QCOMPARE(differences, QStringList({"-0.10", "0.50", "0.00"}));
        QCOMPARE(totalAfter, "差额合计:0.40");
        // Only methods with a nonzero difference are compared. The cast shows the stored values as
        // -0.1 and 0.5.
        QCOMPARE(testdb::column("select 方式 || ' ' || cast(差额 as text) from jiaobanmx where 差额 <> 0 order by id"),
                 QStringList({"现金 -0.1", "银行卡 0.5"}));
        QCOMPARE(testdb::scalar("select 备注 from jiaoban"), "备用金已交接");
        const QString text = slipText(slip);
        QVERIFY2(text.contains("交班结账单") && text.contains("收费员") && text.contains("-0.10") &&
                     text.contains("0.50") && text.contains("差额合计:0.40 元") && text.contains("备用金已交接"),
                 qPrintable(text));
    }

    // Each row breaks one counted box, with a sign, a second point or nothing at all. The warning
    // names the box by its method.
    void countedBoxRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        QTest::newRow("sign") << "edt1"
                              << "-3"
                              << "“实点金额(现金)”应为不带正负号的数字(只有数字和一个小数点),小数点前最多12位";
        QTest::newRow("two points") << "edt2"
                                    << "1.2.3"
                                    << "“实点金额(银行卡)”应为不带正负号的数字(只有数字和一个小数点),小数点前最多12位";
        QTest::newRow("left empty") << "edt5"
                                    << ""
                                    << "“实点金额(支付宝)”应为不带正负号的数字(只有数字和一个小数点),小数点前最多12位";
    }
    void countedBoxRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, warning);
        logIn("收费员");
        QString difference;
        ui->onWindow("ShiftCloseWindow", [&](QDialog *d) {
            for (const char *name : {"edt1", "edt2", "edt3", "edt4", "edt5"})
                control<QLineEdit>(d, name)->setText("0");
            // All five boxes were set to 0 first, so only the box under test is wrong.
            control<QLineEdit>(d, qPrintable(box))->setText(text);
            // The box's last digit picks its difference label: edt2 gives lbl102 and edt5 gives
            // lbl105. A refused text shows "—" there.
            difference = control<QLabel>(d, qPrintable("lbl10" + box.right(1)))->text();
            control<QPushButton>(d, "btn1")->click();
            QVERIFY(d->isVisible()); // the window stays for the correction
        });
        menu("N15");
        // The refusal is a single warning given before anything is written, so no preview follows
        // and no jiaoban row is stored.
        QCOMPARE(ui->shown(), QStringList({"提示信息|" + warning}));
        QCOMPARE(difference, "—");
        QCOMPARE(ui->windowsOpened, QStringList({"ShiftCloseWindow"}));
        QCOMPARE(testdb::scalar("select count(*) from jiaoban"), "0");
    }

    // A close the database refuses halfway: the error box, nothing stored
    // (not even the close's own row or log entry), the window stays.
    void databaseErrorStoresNothing()
    {
        logIn("收费员");
        // The log count is taken first, because the refused close must not add an entry either.
        const QString log = testdb::scalar("select count(*) from log");
        // From here until dropRefusal below, every insert into jiaobanmx fails with this message.
        testdb::refuse("insert", "jiaobanmx", "no room for the methods");
        bool stillOpen = false;
        ui->onWindow("ShiftCloseWindow", [&](QDialog *d) {
            for (const char *name : {"edt1", "edt2", "edt3", "edt4", "edt5"})
                control<QLineEdit>(d, name)->setText("0");
            control<QPushButton>(d, "btn1")->click();
            stillOpen = d->isVisible();
        });
        menu("N15");
        // Dropped before the checks, because a failing QCOMPARE returns from the test at once.
        testdb::dropRefusal("jiaobanmx");
        QCOMPARE(ui->windowsOpened, QStringList({"ShiftCloseWindow"}));
        QCOMPARE(ui->messages.size(), 1);
        // The database failure reaches the operator as the error box carrying the database's own
        // message, not as a warning.
        QCOMPARE(ui->messages[0].caption, prompt::errorCaption());
        QVERIFY2(ui->messages[0].text.contains("no room for the methods"), qPrintable(ui->messages[0].text));
        QVERIFY(stillOpen);
        QCOMPARE(testdb::scalar("select count(*) from jiaoban"), "0");
        QCOMPARE(testdb::scalar("select count(*) from log"), log);
    }

    void recordsAndReprint_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("row"); // 0: the administrator's close (newest), 1: the cashier's
        QTest::addColumn<QString>("refusal");
        QTest::newRow("cashier, own slip") << "收费员" << 1 << QString();
        // Only the administrator may reprint another operator's slip. A viewer without 开票 is
        // refused in the same words as the cashier.
        QTest::newRow("cashier, another's slip") << "收费员" << 0 << "只有系统管理员可以补打其他操作员的交班单!";
        QTest::newRow("viewer, another's slip") << "查询员" << 0 << "只有系统管理员可以补打其他操作员的交班单!";
        QTest::newRow("administrator, another's slip") << "系统管理员" << 1 << QString();
    }
    void recordsAndReprint()
    {
        QFETCH(QString, who);
        QFETCH(int, row);
        QFETCH(QString, refusal);
        Connection &connection = deskSession()->connection;
        const QDateTime five(QDate(2026, 3, 12), QTime(17, 0, 0));
        // Two closes are stored directly. The cashier counts cash 100.1 and card 299.99 against
        // 100.1 and 300. The administrator counts cash 60 against 55, one minute later, which
        // makes the administrator's close the newest, row 0.
        QVERIFY(shiftclose::close(connection, shiftclose::load(connection, "收费员", five),
                                  {{"现金", "100.1"}, {"银行卡", "299.99"}}, "晚班", five)
                    .id > 0);
        QVERIFY(shiftclose::close(connection, shiftclose::load(connection, "系统管理员", five.addSecs(60)),
                                  {{"现金", "60"}}, QString(), five.addSecs(60))
                    .id > 0);
        logIn(who);
        QStringList operators, methods, cashierMethods;
        QString total, printed;
        ui->onWindow("ShiftRecordsWindow", [&](QDialog *d) {
            auto *closes = control<QTableView>(d, "dbgrd1");
            auto *detail = control<QTableView>(d, "dbgrd2");
            operators = fixture::gridColumn(closes, fixture::columnTitled(closes, "操作人"));
            // Read before any row is clicked. Although only cash was counted in the shown close,
            // the detail lists all five methods.
            methods = fixture::gridColumn(detail, 0);
            total = control<QLabel>(d, "lbl3")->text();
            // Row 1 is the cashier's close. Card 299.99 against 300 gives -0.01, cash matches, and
            // the other methods are 0.
            fixture::clickRow(closes, 1);
            cashierMethods = fixture::gridColumn(detail, fixture::columnTitled(detail, "差额"));
            fixture::clickRow(closes, row);
            control<QPushButton>(d, "btn3")->click();
        });
        ui->onWindow("reportPreview",
                     [&](QDialog *d) { printed = slipText(qobject_cast<printing::ReportPreview *>(d)->pageModel()); });
        menu("N16");
        QCOMPARE(operators, QStringList({"系统管理员", "收费员"}));
        QCOMPARE(methods, QStringList({"现金", "银行卡", "二维码", "微信", "支付宝"}));
        // Both closes are summed. Charged: 100.1 + 300 + 55 = 455.10. Counted: 100.1 + 299.99 + 60
        // = 460.09. Difference: 5 - 0.01 = 4.99.
        QCOMPARE(total, "合计:2 次交班  收费 455.10  退费 0.00  实点 460.09  差额 4.99");
        QCOMPARE(cashierMethods, QStringList({"0", "-0.01", "0", "0", "0"}));
        if (refusal.isEmpty()) {
            QCOMPARE(ui->shown(), QStringList());
            QCOMPARE(ui->windowsOpened, QStringList({"ShiftRecordsWindow", "reportPreview"}));
            // The printed slip is recognised by the operator named on it: row 1 is the cashier's,
            // row 0 the administrator's.
            QVERIFY2(printed.contains(row == 1 ? "收费员" : "系统管理员"), qPrintable(printed));
        } else {
            QCOMPARE(ui->shown(), QStringList({"提示信息|" + refusal}));
            QCOMPARE(ui->windowsOpened, QStringList({"ShiftRecordsWindow"}));
        }
    }

    // A database of the release before: each window says what to do, stores
    // nothing, and the rest of the client goes on working.
    void databaseWithoutTheTables_data()
    {
        // route is the object name of the menu action, and window is the name of the window that
        // action opens.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("window");
        QTest::newRow("交班结账") << "N15"
                                  << "ShiftCloseWindow";
        QTest::newRow("交班记录") << "N16"
                                  << "ShiftRecordsWindow";
    }
    void databaseWithoutTheTables()
    {
        QFETCH(QString, route);
        QFETCH(QString, window);
        // Both shift-close tables are removed, as in a database set up before they existed.
        testdb::exec("drop table jiaobanmx");
        testdb::exec("drop table jiaoban");
        logIn("收费员");
        // Uses a main window of its own rather than menu(), because a second action must be fired
        // on the same window after the first.
        MainWindow main;
        main.show();
        control<QAction>(&main, qPrintable(route))->trigger();
        QCOMPARE(ui->windowsOpened, QStringList({window}));
        // The window still opens, shows this one prompt telling the administrator to upgrade, and
        // stores nothing.
        QCOMPARE(ui->shown(), QStringList({"提示信息|数据库缺少交班表,请系统管理员运行 velmora-setup --upgrade。"}));
        control<QAction>(&main, "N7")->trigger(); // the daily report opens as before
        QCOMPARE(ui->windowsOpened, QStringList({window, "TForm16"}));
        // Still one prompt: the daily report adds none.
        QCOMPARE(ui->shown().size(), 1);
    }
};

// QTEST_MAIN, because the windows need a widget application.
QTEST_MAIN(TestShiftWindows)
#include "tst_charge_shiftwindows.moc"
