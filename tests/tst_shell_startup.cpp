// The whole start-up path on both engines, through the program's own steps and
// event loop: the hidden login dialog, the login shown by the main window's
// first showing, wrong and right passwords, the version gate, the charge
// permission, the close question, and a connection that cannot be opened.
#include "fixtures.h"
#include "testdb.h"
#include "shellsupport.h"
#include "uiscript.h"

#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "ui/termination.h"
#include "data/desksession.h"
#include "data/errortext.h"
#include "data/passwordhash.h"
#include "data/textutil.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Statements on the test database before the program has its own connection.
void prepare(const QString &connectionString, const QStringList &statements)
{
    Connection c(QStringLiteral("startup-prepare"));
    c.open(connectionString);
    for (const QString &s : statements)
        c.exec(s);
}

void typeAndLogIn(QDialog *login, const QString &name, const QString &password)
{
    fixture::control<QComboBox>(login, "cbb1")->setEditText(name);
    fixture::control<QLineEdit>(login, "edt1")->setText(password);
    fixture::control<QPushButton>(login, "Button1")->click();
}
} // namespace

// Runs every path through startup::Program or startup::run, with UiScript answering the message
// boxes and watching the windows that open; init gives each row a fresh process state, database
// and ini.
class TestStartup : public QObject
{
    Q_OBJECT
    QString cs;
    // The folder lives as long as the test object, so the folder that
    // connectionProblemsAreExplained_data makes inside it still exists when that row runs.
    QTemporaryDir scratch;

private slots:
    void init()
    {
        fixture::resetProcess();
        // The administrator's password here is the one versionGate and the scripted check type for
        // 系统管理员.
        cs = testdb::preparedDatabase(QStringLiteral("admin-pw"));
        testdb::writeIni(cs, QStringLiteral("v3.0 2025-08-19"));
    }
    // Lets queued events from one test, such as a deferred close, run now rather than during the
    // next test.
    void cleanup() { QApplication::processEvents(); }

    // Wrong password, right password, then on the main window the charge
    // permission of the operator, and the close question answered No, then Yes.
    void wholePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("charge");
        QTest::addColumn<bool>("refused");
        // The blanks around 是 still grant the permission, so the program's check tolerates
        // surrounding blanks; 否 and a NULL value both refuse.
        QTest::newRow("may charge") << "收费员"
                                    << " 是 " << false;
        QTest::newRow("may not charge") << "查询员"
                                        << "否" << true;
        QTest::newRow("NULL charge") << "新人" << QString() << true;
    }
    void wholePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, charge);
        QFETCH(bool, refused);
        // Inserts the operator with the stored hash of "pw 1", a password with an inner blank, and
        // the charge flag as quoted text or a bare SQL null.
        prepare(cs, {QStringLiteral("insert into users (用户名, 密码, 开票) values (%1, %2, %3)")
                         .arg(textutil::quote(name), textutil::quote(passwordhash::hash("pw 1")),
                              charge.isNull() ? "null" : textutil::quote(charge))});
        UiScript ui;
        QStringList listed;
        ui.onWindow("TForm3", [&](QDialog *login) {
            QVERIFY(login->isVisible());
            auto *cbb1 = fixture::control<QComboBox>(login, "cbb1");
            for (int i = 0; i < cbb1->count(); ++i)
                listed << cbb1->itemText(i);
            typeAndLogIn(login, name, "wrong");
            QVERIFY(login->isVisible());
            typeAndLogIn(login, " " + name + " ", " pw 1 ");
        });

        startup::Program program;
        // begin() finishes the login but leaves the main window hidden; it is first shown once
        // exec() runs the event loop.
        QVERIFY(program.begin());
        MainWindow *window = program.mainWindow();
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Velmora专用管理系统v3.0 2025-08-19"));

        bool checked = false;
        // Queued, so the checks run from the event loop after the first showing has returned, not
        // inside the show itself.
        connect(
            window, &MainWindow::firstShowingDone, window,
            [&] {
                QVERIFY(window->isVisible());
                QVERIFY(window->isMaximized());
                QCOMPARE(window->panelText(3), "【" + name + "】");
                fixture::control<QToolButton>(window, "btn1")->click();
                fixture::control<QAction>(window, "N4")->trigger();
                // The answer given to the next question box; No to the close question keeps the
                // window, and processEvents lets any pending close work finish before the
                // visibility check.
                ui.answer(QMessageBox::No);
                window->close();
                QApplication::processEvents();
                QVERIFY(window->isVisible());
                checked = true;
                // Yes this time ends the event loop, so exec() returns 0.
                ui.answer(QMessageBox::Yes);
                window->close();
            },
            Qt::QueuedConnection);

        QCOMPARE(program.exec(), 0);
        QVERIFY(checked);
        QCOMPARE(listed, QStringList({"系统管理员", name}));
        QCOMPARE(ui.windowsOpened, refused ? QStringList({"TForm3"}) : QStringList({"TForm3", "TForm4", "TForm4"}));
        // UiScript's shown() lists each box as caption, a bar, then text, in the order shown; the
        // wrong password comes first.
        QStringList expected = {"系统提示|对不起,密码错误!"};
        if (refused)
            expected << "提示信息|对不起,你没有收费权限!"
                     << "提示信息|对不起,你没有收费权限!";
        expected << "关闭确认|你确定要关闭本系统吗?"
                 << "关闭确认|你确定要关闭本系统吗?";
        QCOMPARE(ui.shown(), expected);
        QCOMPARE(shared.currentOperator, name);
        // The login writes exactly one log line, whether or not the operator may charge.
        QStringList log = {name + ",进行了登陆操作的操作!"};
        if (!refused) // the front desk notes each entry
            log << name + ",进行了进入了物业收费的界面!的操作!" << name + ",进行了进入了物业收费的界面!的操作!";
        QCOMPARE(shelltest::logContentsOf(cs), log);
        QVERIFY(!window->isVisible());
    }

    // Local and database versions are compared as trimmed text, not as numbers: "10" sorts before
    // "9" and is stopped, while a newer local or two empty versions pass.
    void versionGate_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("equal") << "v3.0 2025-08-19"
                               << "v3.0 2025-08-19" << false;
        QTest::newRow("older") << "v3.0 2025-08-19"
                               << "v3.0 2025-09-01" << true;
        QTest::newRow("newer") << "v3.0 2025-09-01"
                               << "v3.0 2025-08-19" << false;
        QTest::newRow("empty local") << ""
                                     << "v3.0 2025-08-19" << true;
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("blanks around") << "  v3.0 2025-08-19"
                                       << "v3.0 2025-08-19 " << false;
        QTest::newRow("10 sorts before 9") << "10"
                                           << "9" << true;
        QTest::newRow("9 sorts after 10") << "9"
                                          << "10" << false;
    }
    void versionGate()
    {
        QFETCH(QString, local);
        QFETCH(QString, database);
        QFETCH(bool, stopped);
        // The database side of the gate; writeIni on the next line replaces init's local version.
        prepare(cs, {"update system set version=" + textutil::quote(database)});
        testdb::writeIni(cs, local);
        UiScript ui;
        ui.onWindow("TForm3", [](QDialog *login) { typeAndLogIn(login, "系统管理员", "admin-pw"); });
        startup::Program program;
        QVERIFY(program.begin());
        // The database version is kept as stored, so the trailing blank of the "blanks around" row
        // survives; trimming only affects the comparison.
        QCOMPARE(shared.databaseVersion, database);
        bool shown = false;
        // Direct connection; the close is queued so the window is not closed from inside its own
        // first showing.
        connect(program.mainWindow(), &MainWindow::firstShowingDone, program.mainWindow(), [&] {
            shown = program.mainWindow()->isVisible();
            if (shown) {
                ui.answer(QMessageBox::Yes);
                QMetaObject::invokeMethod(program.mainWindow(), &QWidget::close, Qt::QueuedConnection);
            }
        });
        QCOMPARE(program.exec(), 0);
        // A stopped run never makes the main window visible, so shown stays false.
        QCOMPARE(shown, !stopped);
        if (stopped) {
            // A stopped run shows one warning with only an Ok button, and no close question
            // follows.
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.messages[0].caption, QString("提示信息"));
            QCOMPARE(ui.messages[0].text, QString("有新的版本,请注意更新!"));
            QCOMPARE(ui.messages[0].icon, QMessageBox::Warning);
            QCOMPARE(ui.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        } else {
            QCOMPARE(ui.shown(), QStringList({"关闭确认|你确定要关闭本系统吗?"}));
        }
        QCOMPARE(shelltest::logContentsOf(cs).size(), 1); // the login happened either way
    }

    void loginClosedWithoutLogin_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("关闭(&C)") << true;
        QTest::newRow("close box") << false;
    }
    void loginClosedWithoutLogin()
    {
        QFETCH(bool, closeButton);
        UiScript ui;
        bool ranToEnd = false;
        // Wrong password first, so the dialog is still open when it is closed either by its
        // Button2 or by the window's close box.
        ui.onWindow("TForm3", [&](QDialog *login) {
            typeAndLogIn(login, "系统管理员", "wrong");
            if (closeButton) {
                fixture::control<QPushButton>(login, "Button2")->click();
                QVERIFY(login->isVisible()); // the handler ran to its end, the loop acts later
            } else {
                login->close();
            }
            ranToEnd = true;
        });
        startup::Program program;
        QVERIFY(program.begin());
        bool shown = true;
        connect(program.mainWindow(), &MainWindow::firstShowingDone, program.mainWindow(),
                [&] { shown = program.mainWindow()->isVisible(); });
        QCOMPARE(program.exec(), 0);
        QVERIFY(ranToEnd);
        QVERIFY(!shown);
        QVERIFY(termination::requested());
        QCOMPARE(ui.shown(), QStringList({"系统提示|对不起,密码错误!"})); // no close question
        QVERIFY(shelltest::logContentsOf(cs).isEmpty());
        // init resets the process state, so this flag can only have come from this run.
        QCOMPARE(loginwindow::someoneLoggedIn, false);
    }

    // A scripted check (--quit-after-login) never waits for an answer: a
    // refused password ends it with exit code 1, a right one with 0. A
    // watchdog ends a run that waits instead.
    void scriptedLoginEndsWithItsOutcome_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("right password") << "admin-pw" << 0;
        QTest::newRow("wrong password") << "wrong" << 1;
    }
    void scriptedLoginEndsWithItsOutcome()
    {
        QFETCH(QString, password);
        QFETCH(int, code);
        bool waited = false;
        // Twenty seconds, single shot; if the run is still waiting by then, it marks waited and
        // requests termination so the test ends instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&] {
            waited = true;
            termination::request();
        });
        watchdog.start(20000);
        startup::Options scripted;
        scripted.loginName = QStringLiteral("系统管理员");
        scripted.loginPassword = password;
        scripted.quitAfterLogin = true;
        const int exitCode = startup::run(scripted);
        // Puts the default options back, so that later startup::run() calls without options are
        // not scripted.
        startup::setOptions(startup::Options());
        QVERIFY(!waited);
        QCOMPARE(exitCode, code);
        QCOMPARE(loginwindow::someoneLoggedIn, code == 0);
        // The login log line is written only when the password was accepted.
        QCOMPARE(shelltest::logContentsOf(cs).size(), code == 0 ? 1 : 0);
    }

    void failedConnectionStopsInOrder_data()
    {
        QTest::addColumn<QByteArray>("ini");
        // One ini names a SQLite file in a missing folder, one has no address key, and one names a
        // server with connect_timeout=2, which bounds the wait to a few seconds.
        QTest::newRow("missing database file") << QByteArray("[服务器地址]\n地址=sqlite:/nonexistent-folder/x.db\n");
        QTest::newRow("no id.ini key") << QByteArray("[服务器地址]\n版本=v3.0\n");
        QTest::newRow("unreachable server")
            << QByteArray("[服务器地址]\n地址=postgresql:host=127.0.0.1 port=1 dbname=x user=u connect_timeout=2\n");
    }
    void failedConnectionStopsInOrder()
    {
        QFETCH(QByteArray, ini);
        // Writes the raw bytes as the ini, replacing the one init wrote.
        testdb::writeIniText(ini);
        UiScript ui;
        // Each failure ends run() with code 1 after one critical box under the error caption,
        // before any window opens.
        QCOMPARE(startup::run(), 1);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, prompt::errorCaption());
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QVERIFY(!ui.messages[0].text.isEmpty());
        QVERIFY(ui.windowsOpened.isEmpty());
        QVERIFY(deskSession() == nullptr); // the desk session is gone again
    }

    // What the front desk reads when the database cannot be used: a sentence
    // it can act on before the database's own words, on each engine with
    // what can be made here (the tests run as root).
    void connectionProblemsAreExplained_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("cause");
        // On SQLite a folder sits where the database file should be; on PostgreSQL both rows are
        // made by text replacement on an empty database's connection string.
        if (testdb::engine() == Engine::Sqlite) {
            const QString notAFile = scratch.filePath("velmora.db");
            QDir().mkpath(notAFile);
            QTest::newRow("database path is a folder") << "sqlite:" + notAFile << int(errortext::Cause::CannotOpen);
        } else {
            // This local cs shadows the member; it is only the base for the two edited strings.
            const QString cs = testdb::emptyDatabase();
            QString role = cs;
            role.replace("user=postgres", "user=no_such_desk password='x'");
            QTest::newRow("unknown role") << role << int(errortext::Cause::Login);
            QString database = cs;
            database.replace(QRegularExpression("dbname=\\S+"), "dbname=no_such_database");
            QTest::newRow("no such database") << database << int(errortext::Cause::NotSetUp);
        }
    }
    void connectionProblemsAreExplained()
    {
        QFETCH(QString, connection);
        QFETCH(int, cause);
        testdb::writeIni(connection);
        UiScript ui;
        QCOMPARE(startup::run(), 1);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        const QString shown = ui.messages[0].text;
        // The explaining sentence, a blank line and the detail marker must come in that order,
        // with the database's own words after them.
        QVERIFY2(shown.contains(errortext::sentence(errortext::Cause(cause)) + "\n\n" + errortext::detailMarker()),
                 qPrintable(shown));
        QVERIFY(!shown.contains("'x'")); // the password stays out of it
    }

    // A database without the tables (the set-up tool never ran on it): the
    // first thing read says so, on both engines.
    void databaseNotSetUpIsExplained()
    {
        // An empty database has no tables; begin()'s result is not checked, only the first message
        // it shows.
        testdb::writeIni(testdb::emptyDatabase());
        UiScript ui;
        startup::Program program;
        program.begin();
        QVERIFY(!ui.messages.isEmpty());
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QVERIFY2(ui.messages[0].text.startsWith(errortext::sentence(errortext::Cause::NotSetUp) + "\n\n" +
                                                errortext::detailMarker()),
                 qPrintable(ui.messages[0].text));
    }

    // A database folder the desk's user may not write in (SQLite keeps its
    // write-ahead log beside the file): a sentence, not raw English, for a
    // file already in WAL mode and for one in the old rollback mode, writable
    // or not. (SQLite here says "readonly"; where it says "unable to open
    // database file" the sentence is CannotOpen's, as for a path that is a
    // folder above.)
    void readOnlyDatabaseFolderIsExplained_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::addColumn<bool>("fileWritable");
        QTest::addColumn<int>("cause");
        QTest::newRow("rollback-mode file") << false << true << int(errortext::Cause::ReadOnly);
        QTest::newRow("WAL-mode file") << true << true << int(errortext::Cause::ReadOnly);
        QTest::newRow("rollback-mode file, read-only") << false << false << int(errortext::Cause::ReadOnly);
        QTest::newRow("WAL-mode file, read-only") << true << false << int(errortext::Cause::ReadOnly);
    }
    void readOnlyDatabaseFolderIsExplained()
    {
        QFETCH(bool, wal);
        QFETCH(bool, fileWritable);
        QFETCH(int, cause);
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("a folder of the database's own on SQLite only");
        QTemporaryDir own;
        // Owner gets full rights and everyone else may only pass through, so the database folder
        // is reached only by its path.
        QVERIFY(QFile::setPermissions(own.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ExeGroup | QFile::ExeOther));
        const QString folder = own.filePath("数据库");
        const QString file = folder + "/velmora.db";
        QVERIFY(QDir().mkpath(folder));
        {
            // The file is made with a plain Qt connection named "make"; the block ends the
            // QSqlDatabase and QSqlQuery objects before removeDatabase, which Qt requires so the
            // connection is no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Sets the row's journal mode before the first table is written.
            QVERIFY(q.exec(wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE"));
            QVERIFY(q.exec("create table t0 (a integer)"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase("make");
        // A file left beside it would change what the later open meets; here only the folder's
        // permissions should decide the outcome.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"velmora.db"})); // no journal left beside it
        // Owner read and write, group and others read only; the writable rows add write for group
        // and others.
        QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup;
        if (fileWritable)
            mode |= QFile::WriteOther | QFile::WriteGroup;
        QVERIFY(QFile::setPermissions(file, mode));
        // The folder loses every write bit, so no journal or WAL file can be created in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QString shown;
        {
            // Permission bits do not stop root, so the open and the write run while desk exists as
            // an unprivileged user.
            fixture::AsUnprivileged desk;
            Connection c("read-only-folder");
            try {
                c.open("sqlite:" + file);
                c.exec("create table t (a integer)");
                shown = "opened and written";
            } catch (const DbError &e) {
                shown = errortext::explain(e.message()); // what the error box shows
            }
        }
        QVERIFY2(shown.startsWith(errortext::sentence(errortext::Cause(cause)) + "\n\n" + errortext::detailMarker()),
                 qPrintable(shown));
    }
};

// Creates the application object that the event loops above need and runs every slot with its data
// rows.
QTEST_MAIN(TestStartup)
#include "tst_shell_startup.moc"
