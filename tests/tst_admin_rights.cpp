// Who may do what, through every route the client offers, for the three
// kinds of account: the administrator, an operator who may charge (开票 是)
// and one who may not. Each command either opens its window or does its work,
// or shows its refusal and leaves every table as it was.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "admin/operators.h"
#include "admin/operatorswindow.h"
#include "admin/ownerswindow.h"
#include "app/mainwindow.h"
#include "charge/frontdeskwindow.h"
#include "data/permissions.h"
#include "data/textutil.h"
#include "reports/dailyreportwindow.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using fixture::control;

namespace {

// One of the three accounts. tag names the data rows, name is the 用户名 in users, and permission is
// passed to accountOf the way 开票 would be.
struct Kind
{
    const char *tag;
    const char *name;
    const char *permission; // 开票; nullptr for none
};

// The administrator comes from preparedDatabase. init adds the other two and gives the
// administrator 开票 是.
const Kind kinds[] = {
    {"administrator", "系统管理员", "是"},
    {"cashier", "收费员", "是"},
    {"viewer", "查询员", nullptr},
};

void logIn(const QString &name)
{
    // Logs in by writing the shared state directly, without a login window.
    shared.currentOperator = name;
    shared.chargePermission =
        textutil::trim(testdb::scalar("select coalesce(开票,'') from users where 用户名=" + textutil::quote(name)));
}

// Every table a refused command could touch, row by row.
QString everything()
{
    // The snapshot is compared before and after a refused command, which proves that nothing was
    // written.
    QStringList rows;
    for (const char *table : {"users", "yonghu", "dlyndx", "bill", "tuifei", "log"})
        rows << testdb::column(QStringLiteral("select * from %1").arg(QLatin1String(table))).join(QLatin1Char(';'));
    // Every column, not only the first: the charge permission, passwords, paid-until dates.
    rows << testdb::column("select coalesce(用户名,'')||'|'||coalesce(密码,'')||'|'||coalesce(开票,'') from users "
                           "order by 编号")
                .join(QLatin1Char(';'));
    // The date is cast to text, so both engines show it as text in the snapshot.
    rows << testdb::column("select coalesce(姓名,'')||'|'||coalesce(cast(截止日期 as text),'') from yonghu order by id")
                .join(QLatin1Char(';'));
    // coalesce shows NULL content as empty here, not as "<null>".
    rows << testdb::column("select coalesce(content,'') from log").join(QLatin1Char(';'));
    return rows.join(QLatin1Char('\n'));
}

QTableView *grid(QWidget *window)
{
    // Every window these tests open names its grid dbgrd1.
    return control<QTableView>(window, "dbgrd1");
}

} // namespace

class TestRights : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Records the messages shown and the windows opened, and holds queued answers (answer).
    std::unique_ptr<UiScript> ui;
    qint64 owner = 0;

private slots:
    // Order matters: the process hooks are reset first, then a new database, id.ini and desk
    // session are made, and only then the UI recorder.
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        testdb::exec("update users set 开票='是' where 用户名='系统管理员'");
        // The cashier has 开票 是. The viewer's 开票 is left NULL. Both have empty passwords.
        testdb::exec("insert into users (用户名,密码,开票) values ('收费员','','是')");
        testdb::exec("insert into users (用户名,密码) values ('查询员','')");
        owner = fixture::addOwner("张三", "1-101", "85.5", "2026-06-30");
        const qint64 voucher =
            fixture::addVoucher(owner, QDate::currentDate().toString("yyyy-MM-dd") + " 09:00:00", "120");
        fixture::addLine(voucher, "住宅物业费", "1.2", "120", "2026-06-30");
    }
    void cleanup()
    {
        ui.reset();
        session.reset();
    }

    // The main window's commands through the menu and the tool bar. Only
    // the front desk is gated here; the windows behind the others gate what
    // changes data (tested below).
    void mainWindowCommands_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("route"); // "menu:NAME" or "tool:NAME"
        QTest::addColumn<QString>("window"); // opened, or empty when refused
        struct Route
        {
            const char *route;
            const char *window;
            bool charging;
        };
        // charging marks the routes to the front desk and to shift close, which are gated in the
        // main window itself.
        const Route routes[] = {
            {"menu:N3", "TForm20", false},
            {"menu:N13", "TForm17", false},
            {"menu:N4", "TForm4", true},
            {"tool:btn1", "TForm4", true},
            {"menu:N7", "TForm16", false},
            {"tool:btn3", "TForm16", false},
            {"menu:N5", "Tfyingshou", false},
            {"menu:N14", "TForm22", false},
            {"tool:btn5", "TForm21", false},
            {"tool:btn7", "TForm19", false},
            {"tool:btn9", "TForm15", false},
            {"menu:N9", "TForm2", false},
            {"menu:N12", "Tflog", false},
            {"menu:N15", "ShiftCloseWindow", true},
            {"menu:N16", "ShiftRecordsWindow", false},
            {"menu:N17", "ArrearsWindow", false},
            {"tool:btn13", "ArrearsWindow", false},
            {"menu:N18", "CollectionStatsWindow", false},
            {"tool:btn14", "CollectionStatsWindow", false},
        };
        // 3 kinds × 19 routes = 57 rows. "viewer menu:N4" expects no window because it is charging
        // and the viewer has no permission; "cashier menu:N4" expects TForm4.
        for (const Kind &kind : kinds)
            for (const Route &r : routes)
                QTest::addRow("%s %s", kind.tag, r.route)
                    << kind.name << r.route << (r.charging && !kind.permission ? QString() : QString(r.window));
    }
    void mainWindowCommands()
    {
        QFETCH(QString, who);
        QFETCH(QString, route);
        QFETCH(QString, window);
        logIn(who);
        MainWindow main;
        main.show();
        const QString before = everything();
        // "menu:N4".section(':', 1) gives "N4".
        const QString name = route.section(':', 1);
        if (route.startsWith("menu:"))
            control<QAction>(&main, qPrintable(name))->trigger();
        else
            control<QToolButton>(&main, qPrintable(name))->click();
        // A refusal is exactly one message, no window opened and an unchanged snapshot.
        if (window.isEmpty()) {
            QCOMPARE(ui->shown(), QStringList({"提示信息|对不起,你没有收费权限!"}));
            QVERIFY(ui->windowsOpened.isEmpty());
            QCOMPARE(everything(), before);
        } else {
            QCOMPARE(ui->windowsOpened, QStringList({window}));
            // An allowed command opens exactly its window and shows no message.
            QCOMPARE(ui->shown(), QStringList());
        }
    }

    // What the front desk does for its owner: the voucher (double-click)
    // and the deposit refund. The front desk opens for charging accounts
    // only; its own commands check again, whatever opened it.
    void frontDeskCommands_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("window");
        for (const Kind &kind : kinds) {
            // 3 routes × 3 kinds = 9 rows. 退押金 opens TForm18, while the double click and Enter
            // both open TForm10.
            QTest::addRow("%s 退押金", kind.tag) << kind.name << "btn1" << (kind.permission ? "TForm18" : "");
            QTest::addRow("%s double-click", kind.tag)
                << kind.name << "double-click" << (kind.permission ? "TForm10" : "");
            QTest::addRow("%s Enter", kind.tag) << kind.name << "Enter" << (kind.permission ? "TForm10" : "");
        }
    }
    void frontDeskCommands()
    {
        QFETCH(QString, who);
        QFETCH(QString, route);
        QFETCH(QString, window);
        logIn(who);
        // The window is built directly, not reached through the main window, which would refuse
        // the viewer before any of these commands.
        FrontDeskWindow desk;
        desk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desk));
        // Searching 1-101 finds the single owner from init. The row is clicked before the
        // snapshot, so the selection is not part of what is compared.
        control<QLineEdit>(&desk, "edt1")->setText("1-101");
        control<QPushButton>(&desk, "btn3")->click(); // 搜索
        QCOMPARE(grid(&desk)->model()->rowCount(), 1);
        fixture::clickRow(grid(&desk), 0);
        const QString before = everything();
        if (route == "btn1") {
            control<QPushButton>(&desk, "btn1")->click();
        } else if (route == "Enter") {
            // The grid needs focus before the Return key is sent to it.
            grid(&desk)->setFocus();
            QTest::keyClick(grid(&desk), Qt::Key_Return);
        } else {
            fixture::doubleClickRow(grid(&desk), 0);
        }
        if (window.isEmpty()) {
            QCOMPARE(ui->shown(), QStringList({"提示信息|对不起,你没有收费权限!"}));
            QVERIFY(ui->windowsOpened.isEmpty());
            QCOMPARE(everything(), before);
        } else {
            QCOMPARE(ui->windowsOpened, QStringList({window}));
        }
    }

    void deletingAVoucher_data()
    {
        QTest::addColumn<QString>("who");
        for (const Kind &kind : kinds)
            QTest::newRow(kind.tag) << kind.name;
    }
    void deletingAVoucher()
    {
        QFETCH(QString, who);
        logIn(who);
        // No parent widget is given.
        DailyReportWindow report(nullptr);
        report.show();
        QVERIFY(grid(&report)->model()->rowCount() > 0);
        fixture::clickRow(grid(&report), 0);
        const QString before = everything();
        // The Yes answer is queued before the click, so the administrator's confirmation is
        // accepted. Other accounts expect no question at all.
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&report, "btn3")->click();
        if (who == "系统管理员") {
            QCOMPARE(ui->shown(), QStringList({"删除确认|确定要删除这条数据吗?", "提示信息|删除成功"}));
            // Deleting the one voucher must leave dlyndx with no rows.
            QCOMPARE(testdb::scalar("select count(*) from dlyndx"), QString("0"));
        } else {
            QCOMPARE(ui->shown(), QStringList({"提示信息|只有系统管理员可以删除单据!"}));
            QCOMPARE(everything(), before);
        }
    }

    // The accounts: every button that changes one, for each kind. Others
    // see neither the name box nor these buttons; pressed anyway, each
    // refuses and writes nothing.
    void accountCommands_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question"); // the administrator's confirmation, if any
        QTest::addColumn<QString>("logged"); // the administrator's log entry
        QTest::addColumn<QString>("check"); // a statement whose answer shows the change
        QTest::addColumn<QString>("changed"); // its answer after the administrator's change
        struct Command
        {
            const char *button;
            const char *question;
            const char *logged;
            const char *check;
            const char *changed;
        };
        // btn1 adds the name typed in edt1 (新人) without a question. Every other button acts on the
        // selected row, 查询员, after a confirmation.
        const Command commands[] = {
            {"btn1", "", "系统管理员,进行了增加人员:新人的操作!", "select count(*) from users where 用户名='新人'",
             "1"},
            {"btn2", "人员确认|确定删除人员查询员吗?", "系统管理员,进行了删除人员:查询员的操作!",
             "select count(*) from users where 用户名='查询员'", "0"},
            {"btn4", "人员确认|确定允许查询员开票吗?", "系统管理员,进行了授予开票权限:查询员的操作!",
             "select coalesce(开票,'-') from users where 用户名='查询员'", "是"},
            {"btn5", "人员确认|确定取消查询员的开票权限吗?", "系统管理员,进行了收回开票权限:查询员的操作!",
             "select coalesce(开票,'-') from users where 用户名='查询员'", ""},
            {"btn6", "人员确认|确定清空查询员的密码吗?", "系统管理员,进行了清空密码:查询员的操作!",
             "select count(*) from users where 用户名='查询员' and 密码=''", "1"},
        };
        for (const Kind &kind : kinds)
            for (const Command &c : commands)
                QTest::addRow("%s %s", kind.tag, c.button)
                    << kind.name << c.button << c.question << c.logged << c.check << c.changed;
    }
    void accountCommands()
    {
        QFETCH(QString, who);
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, logged);
        QFETCH(QString, check);
        QFETCH(QString, changed);
        logIn(who);
        // Setting 查询员's password to 'x' makes btn6's change visible: the check counts rows with
        // 密码='', which is 0 before the clear and 1 after it.
        testdb::exec("update users set 密码='x' where 用户名='查询员'");
        OperatorsWindow window;
        window.show();
        QTableView *view = grid(&window);
        // The row for 查询员 is looked up by its text in column 1, not by a fixed position.
        fixture::clickRow(view, int(fixture::gridColumn(view, 1).indexOf("查询员")));
        control<QLineEdit>(&window, "edt1")->setText("新人");
        const QString before = everything();
        ui->answer(QMessageBox::Yes);
        QPushButton *pressed = control<QPushButton>(&window, qPrintable(button));
        const bool administrator = who == "系统管理员";
        // Visibility is checked before the click. click() is then sent even to a hidden button, so
        // the handler's own refusal is reached.
        QCOMPARE(pressed->isVisible(), administrator);
        QCOMPARE(control<QLineEdit>(&window, "edt1")->isVisible(), administrator);
        pressed->click();
        if (administrator) {
            QCOMPARE(ui->shown(), question.isEmpty() ? QStringList() : QStringList({question}));
            QCOMPARE(testdb::scalar(check), changed);
            // The log must hold exactly the one entry, which also shows that set-up and init write
            // nothing to it.
            QCOMPARE(testdb::column("select content from log"), QStringList({logged}));
        } else {
            QCOMPARE(ui->shown(), QStringList({"提示信息|只有系统管理员可以管理人员!"}));
            QCOMPARE(everything(), before);
        }
    }

    // The paid-until date, by every way into a grid cell.
    void paidUntilCell_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("route");
        for (const Kind &kind : kinds)
            for (const char *route : {"double-click", "F2", "typing"})
                QTest::addRow("%s %s", kind.tag, route) << kind.name << route;
    }
    void paidUntilCell()
    {
        QFETCH(QString, who);
        QFETCH(QString, route);
        logIn(who);
        OwnersWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView *view = grid(&window);
        // The column is found by its header title, and row 0 is the owner from init. Making it
        // current and giving the grid focus sends F2 and typing to that cell.
        const QModelIndex cell = view->model()->index(0, fixture::columnTitled(view, "截止日期"));
        view->setCurrentIndex(cell);
        view->setFocus();
        const QString before = everything();
        if (route == "double-click") {
            const QPoint at = view->visualRect(cell).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            // A single click first, then the double click, as a user's first press would make the
            // cell current.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else if (route == "F2") {
            QTest::keyClick(view, Qt::Key_F2);
        } else {
            // A printable key, the way typing a date would begin.
            QTest::keyClick(view, Qt::Key_2);
        }
        if (who == "系统管理员") {
            // The administrator gets an editor and no message. Others get no editor, one message
            // and an unchanged snapshot.
            QVERIFY(fixture::openEditor(view));
            QCOMPARE(ui->shown(), QStringList());
        } else {
            QVERIFY(!fixture::openEditor(view));
            QCOMPARE(ui->shown(), QStringList({"提示信息|只有系统管理员可以修改截止日期!"}));
            QCOMPARE(everything(), before);
        }
    }

    // Below the windows: the register refuses a paid-until date from anyone
    // but the administrator even when a row reaches the database another way.
    void paidUntilRefusedBelowTheWindow()
    {
        logIn("收费员");
        OwnersWindow window;
        window.show();
        // qry1 is the window's owner dataset. Editing through it goes around the grid's check, so
        // the refusal must come from below the window.
        DataSet *owners = window.findChild<DataSet *>("qry1");
        QVERIFY(owners);
        const QString before = everything();
        owners->setCurrentRow(0);
        owners->edit();
        owners->setText("截止日期", "2099-12-31");
        // Both an edited row and an appended row with a date throw DbError, and neither changes
        // the tables.
        QVERIFY_THROWS_EXCEPTION(DbError, owners->post());
        QCOMPARE(everything(), before);
        // Cancelling drops the failed edit before a new row is appended.
        owners->cancel();
        owners->append();
        owners->setText("姓名", "李四");
        owners->setText("截止日期", "2099-12-31");
        QVERIFY_THROWS_EXCEPTION(DbError, owners->post());
        QCOMPARE(everything(), before);
        // The same new row posts once its date is NULL. The count proves it reached yonghu.
        owners->setNull("截止日期");
        owners->post();
        QCOMPARE(testdb::scalar("select count(*) from yonghu where 姓名='李四' and 截止日期 is null"), QString("1"));
    }

    // The table itself, as the README shows it.
    void table_data()
    {
        QTest::addColumn<int>("command");
        // The digits follow the order of kinds. For example, "110" means the administrator and
        // cashier may and the viewer may not.
        QTest::addColumn<QString>("allowed"); // administrator, cashier, viewer: 1 or 0
        using C = permissions::Command;
        const QList<QPair<C, const char *>> rows = {
            {C::FrontDesk, "110"},
            {C::RefundDeposit, "110"},
            {C::DailyReport, "111"},
            {C::DeleteVoucher, "100"},
            {C::ChargeDetails, "111"},
            {C::RefundDetails, "111"},
            {C::Receivables, "111"},
            {C::Arrears, "111"},
            {C::VoucherLookup, "111"},
            {C::CollectionStats, "111"},
            {C::OwnerRegister, "111"},
            {C::EditPaidUntil, "100"},
            {C::Operators, "111"},
            {C::AddOperator, "100"},
            {C::DeleteOperator, "100"},
            {C::GrantCharging, "100"},
            {C::ResetPassword, "100"},
            {C::ChangeOwnPassword, "111"},
            {C::Log, "111"},
            {C::About, "111"},
            {C::Exit, "111"},
            {C::ShiftClose, "110"},
            {C::ShiftRecords, "111"},
            {C::ReprintOthersSlip, "100"},
        };
        // A command added to permissions without a row here makes this comparison fail.
        QCOMPARE(rows.size(), permissions::allCommands().size());
        for (const auto &row : rows)
            QTest::newRow(qPrintable(permissions::commandName(row.first))) << int(row.first) << row.second;
    }
    void table()
    {
        QFETCH(int, command);
        QFETCH(QString, allowed);
        const auto c = permissions::Command(command);
        QString got;
        for (const Kind &kind : kinds)
            got += permissions::allows(permissions::accountOf(kind.name, kind.permission), c) ? '1' : '0';
        QCOMPARE(got, allowed);
    }
    void administratorByExactName()
    {
        // An administrator whose 开票 was withdrawn does not charge either,
        // and a name with a blank is not the administrator.
        QVERIFY(!permissions::allows(permissions::accountOf("系统管理员", ""), permissions::Command::FrontDesk));
        // The name has a trailing blank.
        QVERIFY(!permissions::accountOf("系统管理员 ", "是").administrator);
        // Here a name with a leading blank still counts as the same account for the self-deletion
        // refusal.
        QCOMPARE(operators::deleteRefusal(" 收费员", "收费员"), QString("自己不可以删除自己!"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRights)
#include "tst_admin_rights.moc"
