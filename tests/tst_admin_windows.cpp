// Administration through its windows on both engines: the owner register's
// editable grid and search, the operator accounts with the administrator's
// tools, and the password change with hashed passwords.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "admin/operatorswindow.h"
#include "admin/ownerswindow.h"
#include "admin/passwordwindow.h"
#include "app/mainwindow.h"
#include "data/dataset.h"
#include "data/login.h"
#include "data/passwordhash.h"
#include "data/textutil.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using fixture::addOwner;
using fixture::control;
using fixture::gridColumn;
using fixture::openEditor;

namespace {

// Looks up the table named "dbgrd1". The owner register and the operator window both name their
// grid so, which lets every test here reach either grid the same way.
QTableView *grid(QWidget *window)
{
    return control<QTableView>(window, "dbgrd1");
}

// Types into a cell as the operator does: open the editor, type, Enter.
void typeInto(QTableView *view, int row, const QString &column, const QString &text)
{
    // Finds the column by its header title rather than by position, so the tests don't depend on
    // column order. A title that is absent gives -1 and so an invalid index (compare the "密码"
    // checks below).
    const QModelIndex cell = view->model()->index(row, fixture::columnTitled(view, column));
    // Makes the cell current before editing, as a click would. The grid's row-change handling then
    // sees this row as the one being edited; a later move to another row is what writes it (see
    // the owner grid test).
    view->setCurrentIndex(cell);
    view->edit(cell);
    QLineEdit *editor = openEditor(view);
    // QVERIFY returns only from this helper. A missing editor records the failure, but the calling
    // test goes on to its own checks.
    QVERIFY(editor);
    // Selecting everything first makes the insert replace the cell's old value. Typing an empty
    // value this way clears the cell, as the "房号=" row of the trace test does.
    editor->selectAll();
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid commits the editor's text on its next turn
}

// Renders each matching owner as "name|mobile|room" and joins the rows with ';'. The coalesce
// calls turn NULL into an empty field, so an owner added without a mobile reads like "李四||2-201".
// The argument is spliced in as raw SQL.
QString ownerRow(const QString &where)
{
    return testdb::column("select 姓名 || '|' || coalesce(手机,'') || '|' || coalesce(房号,'') from yonghu where " +
                          where)
        .join(';');
}

// Inserts an operator with the password column exactly as given, whether a hash or a legacy plain
// text. A null permission is written as SQL NULL; an empty QString is not null and would be stored
// as a quoted empty string.
void addAccount(const QString &name, const QString &stored, const QString &permission = QString())
{
    testdb::exec(QStringLiteral("insert into users (用户名,密码,开票) values (%1,%2,%3)")
                     .arg(textutil::quote(name), textutil::quote(stored),
                          permission.isNull() ? QStringLiteral("NULL") : textutil::quote(permission)));
}

// Returns the raw stored password. testdb::scalar gives NULL as the text "<null>", as the
// permission check in the account test relies on, and an empty password as "".
QString storedPassword(const QString &name)
{
    return testdb::scalar("select 密码 from users where 用户名=" + textutil::quote(name));
}

} // namespace

// Each slot drives the real windows against a fresh database session. UiScript stands in for
// dialogs: it records the windows opened and the messages shown, and supplies queued answers to
// questions.
class TestAdmin : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Records windowsOpened and messages, and supplies the button that answer() queued for the
    // next question. onWindow runs a script inside a named window once that window opens.
    std::unique_ptr<UiScript> ui;

private slots:
    // Qt Test calls this before every test function and before every data row. The process state
    // is reset before the new session and script exist. The current operator defaults to the
    // administrator, so tests that don't set it act with the administrator's rights.
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = "系统管理员";
    }
    // Runs after every test or data row and drops the script and the session in the reverse of
    // init's order.
    void cleanup()
    {
        ui.reset();
        session.reset();
    }

    // --- owner register ---

    void ownerAddedAndEditedInTheGrid()
    {
        // Two owners fill rows 0 and 1, so the row that 增加 appends must be row 2.
        addOwner("张三", "1-101");
        addOwner("王五", "1-102");
        MainWindow main;
        // The script is registered before the toolbar click below, and runs while the owner
        // register is open.
        ui->onWindow("TForm15", [&](QDialog *window) {
            QTableView *view = grid(window);
            QCOMPARE(view->model()->rowCount(), 2);
            control<QPushButton>(window, "btn111")->click(); // 增加
            QCOMPARE(view->model()->rowCount(), 3);
            // 增加 appends the row and also makes it current, so typing can start there without a
            // click.
            QCOMPARE(view->currentIndex().row(), 2);
            typeInto(view, 2, "姓名", "李四");
            typeInto(view, 2, "房号", "2-201");
            typeInto(view, 2, "面积", "90.5");
            typeInto(view, 2, "截止日期", "2027-12-31");
            control<QPushButton>(window, "btn11")->click(); // 保存
            QCOMPARE(testdb::scalar("select count(*) from yonghu"), QString("3"));
            // A changed row is written when the operator moves to another row.
            typeInto(view, 0, "手机", "13900002222");
            QCOMPARE(ownerRow("房号='1-101'"), QString("张三|13800001111|1-101"));
            // Moving to row 1 is what triggers the write checked on the next line.
            view->setCurrentIndex(view->model()->index(1, 1));
            QCOMPARE(ownerRow("房号='1-101'"), QString("张三|13900002222|1-101"));
        });
        // Opens the owner register from the main window; the script above runs against it.
        control<QToolButton>(&main, "btn9")->click();
        QCOMPARE(ui->windowsOpened, QStringList({"TForm15"}));
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(ownerRow("房号='2-201'"), QString("李四||2-201"));
        // Compares the paid-until date with a date-time string, so the check passes whether the
        // value is stored as a date or with a time of day.
        QCOMPARE(testdb::scalar("select count(*) from yonghu where 面积=90.5 and 截止日期>='2027-12-31 00:00:00'"),
                 QString("1"));
    }

    // Each row pairs the text typed into the search box with the sorted names the grid must list
    // afterwards.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // The blanks are trimmed, and "1-10" is a substring of both 1-101 and 1-102.
        QTest::newRow("room, blanks around") << " 1-10 " << QStringList({"张三", "王五"});
        QTest::newRow("mobile") << "2222" << QStringList({"王五"});
        QTest::newRow("quote matches itself") << "O'B" << QStringList({"O'Brien"});
        // "%" spans any run of characters. Only 王五 has a 1 followed later by a 2: room 1-102,
        // mobile 13900002222. 张三 has room 1-101 and mobile 13800001111, and neither contains a 2.
        QTest::newRow("percent is a wildcard") << "1%2" << QStringList({"王五"});
        // "_" stands for exactly one character, so "1_10" matches "1-10" inside both rooms.
        QTest::newRow("underscore is a wildcard") << "1_10" << QStringList({"张三", "王五"});
        // An empty search lists the three named owners but not the row inserted with only an area.
        QTest::newRow("empty: every owner with a value") << "" << QStringList({"O'Brien", "张三", "王五"});
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        addOwner("张三", "1-101");
        addOwner("王五", "1-102");
        testdb::exec("update yonghu set 手机='13900002222' where 姓名='王五'");
        addOwner("O'Brien", "3-301");
        // This row has no name, room or mobile, so no search text can match it, yet it counts
        // among the unfiltered rows checked next.
        testdb::exec("insert into yonghu (面积) values (10)"); // nothing to match
        OwnersWindow window;
        window.show();
        QTableView *view = grid(&window);
        // All four rows are listed before any search.
        QCOMPARE(view->model()->rowCount(), 4);
        control<QLineEdit>(&window, "edt1")->setText(text);
        // Return in the search box runs the search; the same box with btn1 does so in the
        // empty-save test.
        QTest::keyClick(control<QLineEdit>(&window, "edt1"), Qt::Key_Return);
        QStringList found = gridColumn(view, 1);
        found.sort();
        QCOMPARE(found, names);
        // The first column is hidden, the second is 250 wide, and headers are centred. The search
        // leaves this layout unchanged.
        QVERIFY(view->isColumnHidden(0));
        QCOMPARE(view->columnWidth(1), 250);
        QCOMPARE(view->horizontalHeader()->defaultAlignment(), Qt::Alignment(Qt::AlignCenter));
        QVERIFY(ui->messages.isEmpty());
    }

    // The search for "nobody" empties the grid. Saving with no row still inserts one owner with
    // every field NULL. 增加 followed by 保存 then stores a second empty owner.
    void savingWithoutARowStoresAnEmptyOwner()
    {
        addOwner("张三", "1-101");
        OwnersWindow window;
        window.show();
        control<QLineEdit>(&window, "edt1")->setText("nobody");
        control<QPushButton>(&window, "btn1")->click();
        QCOMPARE(grid(&window)->model()->rowCount(), 0);
        control<QPushButton>(&window, "btn11")->click();
        QCOMPARE(testdb::scalar("select count(*) from yonghu where 姓名 is NULL and 房号 is NULL"), QString("1"));
        control<QPushButton>(&window, "btn111")->click();
        control<QPushButton>(&window, "btn11")->click();
        QCOMPARE(testdb::scalar("select count(*) from yonghu where 姓名 is NULL and 房号 is NULL"), QString("2"));
        QVERIFY(ui->messages.isEmpty());
    }

    // Saving with no edits must leave every column unchanged. The paid-until date is read on its
    // own so that any change to a date value shows up in the check. No trace entry may be written
    // either.
    void savingAnUnchangedRowKeepsIt()
    {
        addOwner("张三", "1-101", "85.5", "2026-12-31");
        const QStringList before = testdb::column("select * from yonghu");
        const QString paidUntilBefore = testdb::scalar("select 截止日期 from yonghu");
        OwnersWindow window;
        window.show();
        control<QPushButton>(&window, "btn11")->click();
        QCOMPARE(testdb::column("select * from yonghu"), before);
        QCOMPARE(testdb::scalar("select 截止日期 from yonghu"), paidUntilBefore);
        QCOMPARE(testdb::column("select content from log"), QStringList()); // nothing changed, nothing logged
        QVERIFY(ui->messages.isEmpty());
    }

    // The refused values are: an area that isn't a number, a number with two decimal points, and a
    // date with month 13 and day 45.
    void refusedCellValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::newRow("area not a number") << "面积"
                                           << "八十";
        QTest::newRow("area two points") << "面积"
                                         << "1.2.3";
        QTest::newRow("paid-until not a date") << "截止日期"
                                               << "2027-13-45";
    }
    // The name is changed first so the test can check that a refused cell keeps that earlier
    // accepted change. The refusal shows one error naming the typed text. It writes nothing, and
    // the DataSet stays in Edit.
    void refusedCellValue()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        addOwner("张三", "1-101", "85.5", "2026-12-31");
        const QStringList before = testdb::column("select * from yonghu");
        OwnersWindow window;
        window.show();
        QTableView *view = grid(&window);
        typeInto(view, 0, "姓名", "张三丰");
        typeInto(view, 0, column, typed);
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages[0].caption, prompt::errorCaption());
        QVERIFY2(ui->messages[0].text.contains(typed), qPrintable(ui->messages[0].text));
        // Still editing, with the accepted change; nothing written.
        auto *rows = control<DataSet>(&window, "qry1");
        QCOMPARE(rows->state(), DataSet::State::Edit);
        QCOMPARE(rows->asText("姓名"), QString("张三丰"));
        QCOMPARE(testdb::column("select * from yonghu"), before);
        // The cell opens again with what was typed.
        QTRY_VERIFY(openEditor(view));
        QCOMPARE(openEditor(view)->text(), typed);
        QCOMPARE(view->currentIndex().column(), fixture::columnTitled(view, column));
    }

    // --- the owner register's trace ---

    // Each save writes one entry naming the operator, the owner and every
    // column whose value changed, old → new; the same value again is no change.
    void ownerChangesAreLogged_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("typed"); // "column=value", in typing order
        QTest::addColumn<QString>("entry"); // "%1" stands for the owner's id; empty: none
        // "%1" is replaced by the owner's id, which addOwner returns, so one expected entry fits
        // whatever id the database assigns.
        QTest::newRow("mobile") << "收费员" << QStringList({"手机=13900002222"})
                                << "收费员,修改了业主 1-101 张三(编号 %1): 手机 13800001111 → 13900002222";
        // The area was typed before the name, yet the entry lists the name first: the entry's
        // order is not the typing order.
        QTest::newRow("two columns") << "查询员" << QStringList({"面积=90", "姓名=张山"})
                                     << "查询员,修改了业主 1-101 张三(编号 %1): 姓名 张三 → 张山, 面积 85.5 → 90";
        // A value cleared to empty appears in the entry as 空.
        QTest::newRow("emptied") << "收费员" << QStringList({"房号="})
                                 << "收费员,修改了业主 1-101 张三(编号 %1): 房号 1-101 → 空";
        // Typing the stored mobile again is no change, so the expected entry is empty and the log
        // must stay empty.
        QTest::newRow("same value again") << "收费员" << QStringList({"手机=13800001111"}) << "";
        QTest::newRow("paid-until by the administrator")
            << "系统管理员" << QStringList({"截止日期=2027-06-30"})
            << "系统管理员,修改了业主 1-101 张三(编号 %1): 截止日期 2026-12-31 → 2027-06-30";
    }
    void ownerChangesAreLogged()
    {
        QFETCH(QString, who);
        QFETCH(QStringList, typed);
        QFETCH(QString, entry);
        // The operator is set before the window opens because the entry names whoever is current
        // when saving.
        shared.currentOperator = who;
        const QString id = addOwner("张三", "1-101", "85.5", "2026-12-31");
        OwnersWindow window;
        window.show();
        QTableView *view = grid(&window);
        // Splits each item at its first '='. The column is field 0 and the value is everything
        // after it, so "房号=" types an empty value.
        for (const QString &t : typed)
            typeInto(view, 0, t.section('=', 0, 0), t.section('=', 1));
        control<QPushButton>(&window, "btn11")->click(); // 保存
        // The save must succeed without showing any message before the log is read.
        QCOMPARE(ui->shown(), QStringList());
        QCOMPARE(testdb::column("select content from log"),
                 entry.isEmpty() ? QStringList() : QStringList({entry.arg(id)}));
    }

    // A new owner is logged as added, with what was typed.
    void newOwnerIsLogged()
    {
        // The register starts empty, so the row added by 增加 is row 0.
        shared.currentOperator = "收费员";
        OwnersWindow window;
        window.show();
        QTableView *view = grid(&window);
        control<QPushButton>(&window, "btn111")->click(); // 增加
        typeInto(view, 0, "姓名", "李四");
        typeInto(view, 0, "房号", "2-201");
        control<QPushButton>(&window, "btn11")->click();
        const QString id = testdb::scalar("select id from yonghu where 姓名='李四'");
        // An added owner's entry lists only the columns that were typed, each without an old
        // value.
        QCOMPARE(testdb::column("select content from log"),
                 QStringList({"收费员,增加了业主 2-201 李四(编号 " + id + "): 姓名 李四, 房号 2-201"}));
    }

    // The old value is the one the write replaced: another desk's change
    // made after this window read the row shows as the old value.
    void loggedOldValueIsWhatWasStored()
    {
        shared.currentOperator = "收费员";
        const QString id = addOwner("张三", "1-101");
        OwnersWindow window;
        window.show();
        // Another desk changes the mobile after the window has read the row. The grid still holds
        // 13800001111, but the entry must show 13700000000.
        testdb::exec("update yonghu set 手机='13700000000' where id=" + id);
        typeInto(grid(&window), 0, "手机", "13900002222");
        control<QPushButton>(&window, "btn11")->click();
        QCOMPARE(testdb::column("select content from log"),
                 QStringList({"收费员,修改了业主 1-101 张三(编号 " + id + "): 手机 13700000000 → 13900002222"}));
    }

    // Change and entry commit together: an entry that cannot be written
    // keeps the change from the database too, and the row stays in editing.
    void changeWithoutItsEntryIsNotStored()
    {
        shared.currentOperator = "收费员";
        addOwner("张三", "1-101");
        const QStringList before = testdb::column("select 手机 from yonghu");
        OwnersWindow window;
        window.show();
        typeInto(grid(&window), 0, "手机", "13900002222");
        // Inserts into log fail with this text for the length of the click. The refusal is dropped
        // right after, so the second save at the end can succeed.
        testdb::refuse("insert", "log", "log refused");
        control<QPushButton>(&window, "btn11")->click();
        testdb::dropRefusal("log");
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY2(ui->messages[0].text.contains("log refused"), qPrintable(ui->messages[0].text));
        // The mobile in the database is unchanged, and the row is still being edited. The failed
        // entry took the owner's change with it.
        QCOMPARE(testdb::column("select 手机 from yonghu"), before);
        QCOMPARE(control<DataSet>(&window, "qry1")->state(), DataSet::State::Edit);
        // Saved again once the log takes entries: written once, logged once.
        control<QPushButton>(&window, "btn11")->click();
        // A count of exactly one entry shows that the failed attempt left no partial entry behind.
        QCOMPARE(testdb::column("select 手机 from yonghu"), QStringList({"13900002222"}));
        QCOMPARE(testdb::scalar("select count(*) from log"), QString("1"));
    }

    // 增加 puts the clerk on the new row's name, in view; a row the database
    // refuses can be given up on 关闭.
    void addedRowIsWhereTheClerkTypes()
    {
        // Sixty owners push the appended row, number 60, below the first screen of an 800×400
        // window. The test can then check that 增加 scrolls it into view.
        for (int i = 0; i < 60; ++i)
            addOwner(QString("业主%1").arg(i), QString("1-%1").arg(100 + i));
        OwnersWindow window;
        window.resize(800, 400);
        window.show();
        // Waits until the window is exposed, so the row geometry compared below is real.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView *view = grid(&window);
        control<QPushButton>(&window, "btn111")->click();
        const QModelIndex current = view->currentIndex();
        QCOMPARE(current.row(), 60);
        QCOMPARE(current.column(), fixture::columnTitled(view, "姓名"));
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(current)));
        // A key press on the grid opens the editor on the current cell by itself, with no edit()
        // call, as a clerk's typing would.
        QTest::keyClick(view, Qt::Key_W, Qt::ShiftModifier); // typing starts the editor on the name
        QLineEdit *editor = openEditor(view);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("w"));

        // Return commits the typed name into the DataSet; the events processed next let the grid
        // finish that commit.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(control<DataSet>(&window, "qry1")->asText("姓名"), QString("w"));

        // The database refuses the row, then 关闭: asked; No stays, Yes
        // gives the row up.
        testdb::refuse("insert", "yonghu", "owner refused");
        control<QPushButton>(&window, "btn11")->click();
        testdb::dropRefusal("yonghu");
        QCOMPARE(control<DataSet>(&window, "qry1")->state(), DataSet::State::Insert);
        // "No" keeps the window open with the unsaved row; the later "Yes" closes the window and
        // drops the row.
        ui->answer(QMessageBox::No);
        control<QPushButton>(&window, "btn2")->click();
        QVERIFY(window.isVisible());
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn2")->click();
        QVERIFY(!window.isVisible());
        // The first message shown is the refused insert's error. The two confirmations that follow
        // must read the same.
        QCOMPARE(ui->shown().mid(1),
                 QStringList({"关闭确认|新增的业主还没有保存,放弃它吗?", "关闭确认|新增的业主还没有保存,放弃它吗?"}));
        QCOMPARE(testdb::scalar("select count(*) from yonghu where 姓名='w'"), QString("0"));
    }

    // --- operators ---

    void operatorList_data()
    {
        // The administrator sees the permission column and the three administration buttons; a
        // cashier sees none of them.
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("administrator");
        QTest::newRow("administrator") << "系统管理员" << true;
        QTest::newRow("cashier") << "收费员" << false;
    }
    void operatorList()
    {
        QFETCH(QString, who);
        QFETCH(bool, administrator);
        addAccount("收费员", passwordhash::hash("secret"), "是");
        shared.currentOperator = who;
        MainWindow main;
        ui->onWindow("TForm20", [&](QDialog *window) {
            QCOMPARE(window->windowTitle(), QString("人员管理"));
            // The window opens at a fixed size of 895×433.
            QCOMPARE(window->size(), QSize(895, 433));
            QTableView *view = grid(window);
            QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("用户名"));
            QCOMPARE(fixture::columnTitled(view, "密码"), -1); // the hashes never enter the grid
            QCOMPARE(view->columnWidth(1), 250);
            // 系统管理员 is listed without being added here, so the session's database already holds
            // that account, ahead of the cashier.
            QCOMPARE(gridColumn(view, 1), QStringList({"系统管理员", "收费员"}));
            QCOMPARE(fixture::columnTitled(view, "开票") >= 0, administrator);
            for (const char *name : {"btn4", "btn5", "btn6"})
                QCOMPARE(control<QPushButton>(window, name)->isVisible(), administrator);
        });
        // The N3 menu action opens the operator window and runs the script above.
        control<QAction>(&main, "N3")->trigger();
        QCOMPARE(ui->windowsOpened, QStringList({"TForm20"}));
    }

    // No cell of the operators grid holds a password hash (nor the plain
    // text of an old database), for the administrator or anyone else, after
    // adding an account and resetting a password too: whatever the grid's
    // model gives out, the accessibility interface gives to every operator.
    void noCellHoldsAPassword_data()
    {
        QTest::addColumn<QString>("who");
        QTest::newRow("administrator") << "系统管理员";
        QTest::newRow("cashier") << "收费员";
    }
    void noCellHoldsAPassword()
    {
        QFETCH(QString, who);
        // The cashier holds a hash, 老账户 holds a legacy plain-text password, and the
        // administrator's password is replaced by a hash. Every stored password is then collected
        // to search the cells for.
        const QString hash = passwordhash::hash("secret");
        addAccount("收费员", hash, "是");
        addAccount("老账户", "plain-old-password");
        testdb::exec("update users set 密码=" + textutil::quote(passwordhash::hash("admin")) +
                     " where 用户名='系统管理员'");
        const QStringList stored = testdb::column("select 密码 from users");
        shared.currentOperator = who;
        OperatorsWindow window;
        window.show();
        // Checks every cell, in every role listed, against each stored password. The label says at
        // which step a check failed.
        const auto checkCells = [&](const char *when) {
            QAbstractItemModel *m = grid(&window)->model();
            QVERIFY(m->rowCount() >= 3);
            for (int c = 0; c < m->columnCount(); ++c) {
                QVERIFY2(m->headerData(c, Qt::Horizontal).toString() != "密码", when);
                for (int r = 0; r < m->rowCount(); ++r)
                    for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::AccessibleTextRole,
                                     Qt::AccessibleDescriptionRole, Qt::StatusTipRole, Qt::WhatsThisRole}) {
                        const QString cell = m->index(r, c).data(role).toString();
                        // Empty passwords and the "<null>" rendering are skipped, because every
                        // text contains the empty string.
                        for (const QString &secret : stored)
                            if (!secret.isEmpty() && secret != "<null>")
                                QVERIFY2(!cell.contains(secret),
                                         qPrintable(QString("%1: row %2, column %3").arg(when).arg(r).arg(c)));
                        // A second check that also catches any argon2 hash, including those made
                        // after the passwords were collected.
                        QVERIFY2(!cell.startsWith("$argon2"), when);
                    }
            }
        };
        checkCells("opened");
        // A cashier only looks at the grid; the administrator goes on to add an account and reset
        // a password.
        if (who != "系统管理员")
            return;
        control<QLineEdit>(&window, "edt1")->setText("新人");
        control<QPushButton>(&window, "btn1")->click();
        QCOMPARE(storedPassword("新人"), QString(""));
        checkCells("after adding");
        // Selects the cashier's row by finding its name in the name column, wherever the grid
        // sorts it.
        fixture::clickRow(grid(&window), int(gridColumn(grid(&window), 1).indexOf("收费员")));
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn6")->click();
        QCOMPARE(storedPassword("收费员"), QString(""));
        checkCells("after the reset");
        QCOMPARE(ui->shown(), QStringList({"人员确认|确定清空收费员的密码吗?"}));
    }

    // Each row gives the typed name, the warning expected (empty for none), and the account names
    // in order afterwards.
    void addingAnAccount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("accounts");
        // The surrounding blanks and the tab are trimmed before the name is stored.
        QTest::newRow("new, blanks around") << "  新人\t"
                                            << "" << QStringList({"系统管理员", "收费员", "新人"});
        QTest::newRow("taken") << "收费员"
                               << "用户名不能重复,请注意!" << QStringList({"系统管理员", "收费员"});
        // The name is trimmed before the duplicate check, so " 收费员 " is refused as taken.
        QTest::newRow("taken, blanks around") << " 收费员 "
                                              << "用户名不能重复,请注意!" << QStringList({"系统管理员", "收费员"});
        // A name of blanks only is dropped without any message.
        QTest::newRow("blanks only") << "   "
                                     << "" << QStringList({"系统管理员", "收费员"});
    }
    void addingAnAccount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(QStringList, accounts);
        addAccount("收费员", "");
        OperatorsWindow window;
        window.show();
        control<QLineEdit>(&window, "edt1")->setText(typed);
        control<QPushButton>(&window, "btn1")->click();
        QCOMPARE(ui->shown(), warning.isEmpty() ? QStringList() : QStringList({"提示信息|" + warning}));
        // Ordering by 编号 gives insertion order, so a new account must come last.
        QCOMPARE(testdb::column("select 用户名 from users order by 编号"), accounts);
        QCOMPARE(gridColumn(grid(&window), 1), accounts);
        // Three accounts means the add went through. The new account has an empty password and a
        // NULL permission, and the box is cleared. A refused or dropped name stays in the box for
        // correcting.
        if (accounts.size() == 3) {
            QCOMPARE(storedPassword("新人"), QString(""));
            QCOMPARE(testdb::scalar("select 开票 from users where 用户名='新人'"), QString("<null>"));
            QCOMPARE(control<QLineEdit>(&window, "edt1")->text(), QString());
        } else {
            QCOMPARE(control<QLineEdit>(&window, "edt1")->text(), typed);
        }
    }

    // The administrator deletes accounts (others may not: see the rights
    // test); the administrator's account stays, whatever blanks follow its
    // name, and a deletion asks first and is logged.
    void deletingAnAccount_data()
    {
        // Each row gives which account to select, the answer to the question, the messages
        // expected, and whether the account must be gone afterwards.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("administrator's account")
            << "系统管理员" << QMessageBox::Yes << QStringList({"提示信息|系统管理员不可以删除"}) << false;
        QTest::newRow("administrator with blanks")
            << "系统管理员  " << QMessageBox::Yes << QStringList({"提示信息|系统管理员不可以删除"}) << false;
        QTest::newRow("another account, yes")
            << "查询员" << QMessageBox::Yes << QStringList({"人员确认|确定删除人员查询员吗?"}) << true;
        QTest::newRow("another account, no")
            << "查询员" << QMessageBox::No << QStringList({"人员确认|确定删除人员查询员吗?"}) << false;
    }
    void deletingAnAccount()
    {
        QFETCH(QString, target);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, shown);
        QFETCH(bool, deleted);
        addAccount("收费员", "");
        addAccount("查询员", "");
        // A second account whose name is the administrator's followed by blanks; it too must be
        // refused for deletion.
        addAccount("系统管理员  ", "");
        OperatorsWindow window;
        window.show();
        QTableView *view = grid(&window);
        fixture::clickRow(view, int(gridColumn(view, 1).indexOf(target)));
        ui->answer(answer);
        control<QPushButton>(&window, "btn2")->click();
        QCOMPARE(ui->shown(), shown);
        // Counts the exact name, blanks included, so each administrator account is checked on its
        // own.
        const QString left = testdb::scalar("select count(*) from users where 用户名=" + textutil::quote(target));
        QCOMPARE(left, deleted ? QString("0") : QString("1"));
        QCOMPARE(gridColumn(view, 1).contains(target), !deleted);
        // Only an actual deletion writes an entry, naming the administrator and the deleted
        // account.
        QCOMPARE(testdb::column("select content from log"),
                 deleted ? QStringList({"系统管理员,进行了删除人员:" + target + "的操作!"}) : QStringList());
    }

    // A name deleted and added again is a new account: no permission, an
    // empty password; the log shows both.
    void deletedNameAddedAgain()
    {
        addAccount("收费员", passwordhash::hash("secret"), "是");
        OperatorsWindow window;
        window.show();
        QTableView *view = grid(&window);
        // Deletes the cashier first; that account held a hash and the charge permission.
        fixture::clickRow(view, int(gridColumn(view, 1).indexOf("收费员")));
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn2")->click();
        control<QLineEdit>(&window, "edt1")->setText("收费员");
        control<QPushButton>(&window, "btn1")->click();
        QCOMPARE(storedPassword("收费员"), QString(""));
        // coalesce shows the NULL permission as "-": the permission is not carried over from the
        // deleted account.
        QCOMPARE(testdb::scalar("select coalesce(开票,'-') from users where 用户名='收费员'"), QString("-"));
        QCOMPARE(testdb::column("select content from log"),
                 QStringList({"系统管理员,进行了删除人员:收费员的操作!", "系统管理员,进行了增加人员:收费员的操作!"}));
    }

    // The log entry goes with the account: when it cannot be written,
    // the account is not deleted either.
    void deletionWithoutItsLogEntryDeletesNothing()
    {
        addAccount("查询员", "");
        OperatorsWindow window;
        window.show();
        QTableView *view = grid(&window);
        fixture::clickRow(view, int(gridColumn(view, 1).indexOf("查询员")));
        testdb::refuse("insert", "log", "log refused");
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn2")->click();
        testdb::dropRefusal("log");
        // The first message is the deletion question and the second is the refused log entry.
        QCOMPARE(ui->messages.size(), 2);
        QVERIFY2(ui->messages[1].text.contains("log refused"), qPrintable(ui->messages[1].text));
        QCOMPARE(testdb::scalar("select count(*) from users where 用户名='查询员'"), QString("1"));
        // The account stays both in the database and in the grid.
        QVERIFY(gridColumn(view, 1).contains("查询员"));
    }

    // The administrator gives a new cashier the charge permission; the
    // cashier then logs in and opens the front desk.
    void grantedPermissionOpensTheFrontDesk()
    {
        OperatorsWindow window;
        window.show();
        control<QLineEdit>(&window, "edt1")->setText("新收费员");
        control<QPushButton>(&window, "btn1")->click();
        QTableView *view = grid(&window);
        // Row 1 is the new cashier; the administrator, already in the database, is row 0.
        fixture::clickRow(view, 1);
        // "No" leaves the permission NULL; the "Yes" that follows grants it.
        ui->answer(QMessageBox::No);
        control<QPushButton>(&window, "btn4")->click();
        QCOMPARE(testdb::scalar("select 开票 from users where 用户名='新收费员'"), QString("<null>"));
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn4")->click();
        QCOMPARE(ui->shown(), QStringList({"人员确认|确定允许新收费员开票吗?", "人员确认|确定允许新收费员开票吗?"}));
        QCOMPARE(ui->messages[0].icon, QMessageBox::Question);
        QCOMPARE(testdb::scalar("select 开票 from users where 用户名='新收费员'"), QString("是"));
        // Both rows show the permission, the administrator's included, and the column is shown to
        // the administrator.
        QCOMPARE(gridColumn(view, fixture::columnTitled(view, "开票")), QStringList({"是", "是"}));
        QVERIFY(!view->isColumnHidden(fixture::columnTitled(view, "开票")));
        QCOMPARE(fixture::columnTitled(view, "密码"), -1);
        QCOMPARE(testdb::column("select content from log"),
                 QStringList(
                     {"系统管理员,进行了增加人员:新收费员的操作!", "系统管理员,进行了授予开票权限:新收费员的操作!"}));

        // Logs the cashier in through the desk's connection, with the empty password a new account
        // has.
        DataSet accounts(deskSession()->connection);
        const login::Outcome cashier = login::check(accounts, "新收费员", "");
        QVERIFY(cashier.ok);
        // Puts into the shared state what the login returned, as the desk would at sign-in.
        shared.currentOperator = cashier.operatorName;
        shared.chargePermission = cashier.chargePermission;
        MainWindow main;
        // With the granted permission, the front-desk button opens TForm4.
        control<QToolButton>(&main, "btn1")->click();
        QCOMPARE(ui->windowsOpened, QStringList({"TForm4"}));

        // Withdrawn again by the administrator: the front desk stays shut.
        shared.currentOperator = "系统管理员";
        shared.chargePermission = "是";
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn5")->click();
        // A withdrawn permission is stored as an empty string, not NULL.
        QCOMPARE(testdb::scalar("select 开票 from users where 用户名='新收费员'"), QString(""));
        QVERIFY(!login::check(accounts, "新收费员", "").chargePermission.contains("是"));
    }

    void administratorResetsAPassword()
    {
        addAccount("收费员", passwordhash::hash("forgotten"), "是");
        OperatorsWindow window;
        window.show();
        // Row 1 is the cashier, after the administrator's row 0.
        fixture::clickRow(grid(&window), 1);
        ui->answer(QMessageBox::Yes);
        control<QPushButton>(&window, "btn6")->click();
        QCOMPARE(ui->shown(), QStringList({"人员确认|确定清空收费员的密码吗?"}));
        QCOMPARE(storedPassword("收费员"), QString(""));
        QCOMPARE(testdb::column("select content from log"), QStringList({"系统管理员,进行了清空密码:收费员的操作!"}));
        DataSet accounts(deskSession()->connection);
        // After the reset the empty password logs the cashier in.
        QVERIFY(login::check(accounts, "收费员", "").ok);
    }

    // --- password change ---

    void passwordChange_data()
    {
        // Each row gives the stored password, the three boxes as typed, the warning expected
        // (empty for none), and the password that must open the account afterwards.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("oldTyped");
        QTest::addColumn<QString>("newTyped");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("nowOpens"); // the password the account has afterwards
        const QString abc = passwordhash::hash("abc");
        // The old password is wrong too, but the repetition is checked first, so only its warning
        // appears.
        QTest::newRow("repetition differs, checked first") << abc << "wrong"
                                                           << "x"
                                                           << "y"
                                                           << "两次密码不相同!"
                                                           << "abc";
        QTest::newRow("wrong old") << abc << "abd"
                                   << "n"
                                   << "n"
                                   << "旧密码不正确!"
                                   << "abc";
        // With no stored password an empty old password is accepted. The repetition " n1 " equals
        // "n1" once blanks are trimmed.
        QTest::newRow("empty old for no password") << ""
                                                   << ""
                                                   << "n1"
                                                   << " n1 "
                                                   << ""
                                                   << "n1";
        // The old password is accepted with blanks around it, and setting the same password again
        // is no error.
        QTest::newRow("same as old") << abc << " abc "
                                     << "abc"
                                     << "abc"
                                     << ""
                                     << "abc";
        QTest::newRow("quotes stored as typed") << abc << "abc"
                                                << "it's \"q\""
                                                << "it's \"q\""
                                                << ""
                                                << "it's \"q\"";
        // A legacy plain-text password is accepted as the old one, and the new password is stored
        // as a hash.
        QTest::newRow("legacy plain text") << "plain1"
                                           << "plain1"
                                           << "new1"
                                           << "new1"
                                           << ""
                                           << "new1";
        // After a refused change the legacy plain text stays as it was. The hash check below is
        // skipped for this row.
        QTest::newRow("legacy plain text, wrong") << "plain1"
                                                  << "plain2"
                                                  << "new1"
                                                  << "new1"
                                                  << "旧密码不正确!"
                                                  << "plain1";
        // An empty new password with a blank repetition removes the password, so the stored value
        // becomes empty.
        QTest::newRow("back to no password") << abc << "abc"
                                             << ""
                                             << "   "
                                             << ""
                                             << "";
    }
    void passwordChange()
    {
        QFETCH(QString, stored);
        QFETCH(QString, oldTyped);
        QFETCH(QString, newTyped);
        QFETCH(QString, repeated);
        QFETCH(QString, warning);
        QFETCH(QString, nowOpens);
        addAccount("收费员", stored, "是");
        shared.currentOperator = "收费员";
        MainWindow main;
        ui->onWindow("TForm17", [&](QDialog *window) {
            QCOMPARE(window->windowTitle(), QString("修改密码"));
            QCOMPARE(window->size(), QSize(925, 456));
            auto *name = control<QLineEdit>(window, "edt1");
            QCOMPARE(name->text(), QString("收费员"));
            // The operator's name is shown but cannot be edited, so only the current operator's
            // password changes.
            QVERIFY(!name->isEnabled());
            for (const char *box : {"edt11", "edt12", "edt121"})
                QCOMPARE(control<QLineEdit>(window, box)->echoMode(), QLineEdit::Password);
            control<QLineEdit>(window, "edt11")->setText(oldTyped);
            control<QLineEdit>(window, "edt12")->setText(newTyped);
            control<QLineEdit>(window, "edt121")->setText(repeated);
            control<QPushButton>(window, "btn1")->click();
            // A warning keeps the window open for another try; a successful change closes it.
            QCOMPARE(window->isVisible(), !warning.isEmpty());
        });
        // The N13 menu action opens the password window and runs the script above.
        control<QAction>(&main, "N13")->trigger();
        QCOMPARE(ui->windowsOpened, QStringList({"TForm17"}));
        QCOMPARE(ui->shown(), warning.isEmpty() ? QStringList() : QStringList({"提示信息|" + warning}));
        const QString after = storedPassword("收费员");
        // After a change, or whenever the stored value was already a hash, the result must be a
        // hash, or empty when the account now has no password.
        if (warning.isEmpty() || stored.startsWith('$'))
            QVERIFY2(nowOpens.isEmpty() ? after.isEmpty() : passwordhash::isHash(after), qPrintable(after));
        // verify must accept both the new hash and a legacy plain text that was left unchanged, as
        // in the refused legacy row.
        QVERIFY(passwordhash::verify(after, nowOpens));
        DataSet accounts(deskSession()->connection);
        QVERIFY(login::check(accounts, "收费员", nowOpens).ok);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAdmin)
#include "tst_admin_windows.moc"
