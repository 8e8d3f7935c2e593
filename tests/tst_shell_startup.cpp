// The whole start-up path on both engines, through the program's own steps and
// event loop: the hidden login dialog, the login shown by the main window's
// first showing, wrong and right passwords, the version gate, the charge
// permission, the close question, and a connection that cannot be opened.
#include "fixtures.h"
#include "testdb.h"
#include "shellsupport.h"
#include "uiscript.h"

#include "app/denglu.h"
#include "app/mainform.h"
#include "app/startup.h"
#include "ui/termination.h"
#include "data/data.h"
#include "data/passwordhash.h"
#include "data/textutil.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

QStringList logOf(const QString &connectionString)
{
    Connection c(QStringLiteral("startup-log"));
    c.open(connectionString);
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("select content from log"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

void typeAndLogIn(QDialog *login, const QString &name, const QString &password)
{
    fixture::control<QComboBox>(login, "cbb1")->setEditText(name);
    fixture::control<QLineEdit>(login, "edt1")->setText(password);
    fixture::control<QPushButton>(login, "Button1")->click();
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    QString cs;

private slots:
    void init()
    {
        fixture::resetProcess();
        cs = testdb::preparedDatabase(QStringLiteral("admin-pw"));
        testdb::writeIni(cs, QStringLiteral("v3.0 2025-08-19"));
    }
    void cleanup() { QApplication::processEvents(); }

    // Wrong password, right password, then on the main window the charge
    // permission of the operator, and the close question answered No, then Yes.
    void wholePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("charge");
        QTest::addColumn<bool>("refused");
        QTest::newRow("may charge") << "收费员" << " 是 " << false;
        QTest::newRow("may not charge") << "查询员" << "否" << true;
        QTest::newRow("NULL charge") << "新人" << QString() << true;
    }
    void wholePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, charge);
        QFETCH(bool, refused);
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
        QVERIFY(program.begin());
        TForm1 *window = program.mainWindow();
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Velmora专用管理系统v3.0 2025-08-19"));

        bool checked = false;
        connect(window, &TForm1::firstShowingDone, window, [&] {
            QVERIFY(window->isVisible());
            QVERIFY(window->isMaximized());
            QCOMPARE(window->panelText(3), "【" + name + "】");
            fixture::control<QToolButton>(window, "btn1")->click();
            fixture::control<QAction>(window, "N4")->trigger();
            ui.answer(QMessageBox::No);
            window->close();
            QApplication::processEvents();
            QVERIFY(window->isVisible());
            checked = true;
            ui.answer(QMessageBox::Yes);
            window->close();
        }, Qt::QueuedConnection);

        QCOMPARE(program.exec(), 0);
        QVERIFY(checked);
        QCOMPARE(listed, QStringList({"系统管理员", name}));
        QCOMPARE(ui.windowsOpened,
                 refused ? QStringList({"TForm3"}) : QStringList({"TForm3", "TForm4", "TForm4"}));
        QStringList expected = {"系统提示|对不起,密码错误!"};
        if (refused)
            expected << "提示信息|对不起,你没有收费权限!" << "提示信息|对不起,你没有收费权限!";
        expected << "关闭确认|你确定要关闭本系统吗?" << "关闭确认|你确定要关闭本系统吗?";
        QCOMPARE(ui.shown(), expected);
        QCOMPARE(shared.currentOperator, name);
        QStringList log = {name + ",进行了登陆操作的操作!"};
        if (!refused) // the front desk notes each entry
            log << name + ",进行了进入了物业收费的界面!的操作!" << name + ",进行了进入了物业收费的界面!的操作!";
        QCOMPARE(logOf(cs), log);
        QVERIFY(!window->isVisible());
    }

    void versionGate_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("equal") << "v3.0 2025-08-19" << "v3.0 2025-08-19" << false;
        QTest::newRow("older") << "v3.0 2025-08-19" << "v3.0 2025-09-01" << true;
        QTest::newRow("newer") << "v3.0 2025-09-01" << "v3.0 2025-08-19" << false;
        QTest::newRow("empty local") << "" << "v3.0 2025-08-19" << true;
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("blanks around") << "  v3.0 2025-08-19" << "v3.0 2025-08-19 " << false;
        QTest::newRow("10 sorts before 9") << "10" << "9" << true;
        QTest::newRow("9 sorts after 10") << "9" << "10" << false;
    }
    void versionGate()
    {
        QFETCH(QString, local);
        QFETCH(QString, database);
        QFETCH(bool, stopped);
        prepare(cs, {"update system set version=" + textutil::quote(database)});
        testdb::writeIni(cs, local);
        UiScript ui;
        ui.onWindow("TForm3", [](QDialog *login) { typeAndLogIn(login, "系统管理员", "admin-pw"); });
        startup::Program program;
        QVERIFY(program.begin());
        QCOMPARE(shared.databaseVersion, database);
        bool shown = false;
        connect(program.mainWindow(), &TForm1::firstShowingDone, program.mainWindow(), [&] {
            shown = program.mainWindow()->isVisible();
            if (shown) {
                ui.answer(QMessageBox::Yes);
                QMetaObject::invokeMethod(program.mainWindow(), &QWidget::close, Qt::QueuedConnection);
            }
        });
        QCOMPARE(program.exec(), 0);
        QCOMPARE(shown, !stopped);
        if (stopped) {
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(ui.messages[0].caption, QString("提示信息"));
            QCOMPARE(ui.messages[0].text, QString("有新的版本,请注意更新!"));
            QCOMPARE(ui.messages[0].icon, QMessageBox::Warning);
            QCOMPARE(ui.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        } else {
            QCOMPARE(ui.shown(), QStringList({"关闭确认|你确定要关闭本系统吗?"}));
        }
        QCOMPARE(logOf(cs).size(), 1); // the login happened either way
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
        connect(program.mainWindow(), &TForm1::firstShowingDone, program.mainWindow(),
                [&] { shown = program.mainWindow()->isVisible(); });
        QCOMPARE(program.exec(), 0);
        QVERIFY(ranToEnd);
        QVERIFY(!shown);
        QVERIFY(termination::requested());
        QCOMPARE(ui.shown(), QStringList({"系统提示|对不起,密码错误!"})); // no close question
        QVERIFY(logOf(cs).isEmpty());
        QCOMPARE(denglu::flag, 0);
    }

    void failedConnectionStopsInOrder_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("missing database file") << QByteArray("[服务器地址]\n地址=sqlite:/nonexistent-folder/x.db\n");
        QTest::newRow("no id.ini key") << QByteArray("[服务器地址]\n版本=v3.0\n");
        QTest::newRow("unreachable server")
            << QByteArray("[服务器地址]\n地址=postgresql:host=127.0.0.1 port=1 dbname=x user=u connect_timeout=2\n");
    }
    void failedConnectionStopsInOrder()
    {
        QFETCH(QByteArray, ini);
        testdb::writeIniText(ini);
        UiScript ui;
        QCOMPARE(startup::run(), 1);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, prompt::errorCaption());
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QVERIFY(!ui.messages[0].text.isEmpty());
        QVERIFY(ui.windowsOpened.isEmpty());
        QVERIFY(kvddm == nullptr); // the data module is gone again
    }
};

QTEST_MAIN(TestStartup)
#include "tst_shell_startup.moc"
