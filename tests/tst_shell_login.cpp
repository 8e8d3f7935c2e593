// The login rule on both engines: which account a name and password open,
// what the login keeps, and how a plain-text password from an older client is
// replaced by its hash.
#include "fixtures.h"
#include "testdb.h"
#include "shellsupport.h"

#include "data/dataset.h"
#include "data/dberror.h"
#include "data/login.h"
#include "data/passwordhash.h"

#include <QTest>

using shelltest::addAccount;
using shelltest::storedPassword;

// Each test runs against a new session whose administrator account, 系统管理员, has the password given
// to Session; init adds the accounts that the rows reach.
class TestLogin : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

private slots:
    // Each account probes one path: hashed passwords, an empty stored password, a plain-text one,
    // and a real NULL inserted by SQL. Three accounts share the name 重名, and their permission
    // texts show which row a login picked.
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>(QStringLiteral("admin-pw"));
        addAccount("张三", passwordhash::hash("secret"), "是");
        addAccount("李 四", passwordhash::hash("pa ss"), "否");
        // The permission is stored with blanks around it; the quotes row expects 是, so the
        // permission is trimmed before it reaches the outcome.
        addAccount("O'Brien", passwordhash::hash("it's"), " 是 ");
        // An empty password with a null permission; the rows that open this account expect an
        // empty permission.
        addAccount("新人", QString(""), QString());
        addAccount("老王", "plain", "否");
        testdb::exec("insert into users (用户名, 密码, 开票) values ('无密码', null, '是')");
        // The first and third 重名 accounts both take password a; the one inserted first is expected
        // to win.
        addAccount("重名", passwordhash::hash("a"), "first a");
        addAccount("重名", passwordhash::hash("b"), "only b");
        addAccount("重名", passwordhash::hash("a"), "second a");
    }
    // Drops the session after every test, so the next init starts from a new database.
    void cleanup() { session.reset(); }

    // The rows cover several rules. Spaces and tabs around the typed name and password are
    // ignored, but blanks inside them and the ideographic space are kept. Quotes are matched as
    // ordinary characters. A failed login returns empty operatorName and permission.
    void check_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("permission");
        QTest::newRow("right") << "张三"
                               << "secret" << true << "张三"
                               << "是";
        QTest::newRow("administrator") << "系统管理员"
                                       << "admin-pw" << true << "系统管理员"
                                       << "是";
        QTest::newRow("wrong password") << "张三"
                                        << "Secret" << false << ""
                                        << "";
        QTest::newRow("unknown name") << "王五"
                                      << "secret" << false << ""
                                      << "";
        QTest::newRow("password of another account") << "张三"
                                                     << "admin-pw" << false << ""
                                                     << "";
        QTest::newRow("blanks around both") << " \t张三  "
                                            << "  secret\t" << true << "张三"
                                            << "是";
        QTest::newRow("blanks inside kept") << "李 四"
                                            << "pa ss" << true << "李 四"
                                            << "否";
        QTest::newRow("blanks inside are part of the name") << "李四"
                                                            << "pa ss" << false << ""
                                                            << "";
        QTest::newRow("blanks inside are part of the password") << "李 四"
                                                                << "pass" << false << ""
                                                                << "";
        QTest::newRow("quotes matched literally") << "O'Brien"
                                                  << "it's" << true << "O'Brien"
                                                  << "是";
        QTest::newRow("quote in password wrong") << "O'Brien"
                                                 << "its" << false << ""
                                                 << "";
        // Rejected like any unknown name: the quotes in both fields are matched as text.
        QTest::newRow("quote injection") << "张三' or '1'='1"
                                         << "x' or '1'='1" << false << ""
                                         << "";
        QTest::newRow("empty password account") << "新人"
                                                << "" << true << "新人"
                                                << "";
        // The typed blanks trim to nothing, which matches the stored empty password.
        QTest::newRow("empty password account, blanks typed") << "新人"
                                                              << "   " << true << "新人"
                                                              << "";
        QTest::newRow("empty password account, text typed") << "新人"
                                                            << "x" << false << ""
                                                            << "";
        // A NULL stored password behaves like the empty one: only an empty typed password opens
        // it.
        QTest::newRow("NULL password is the empty password") << "无密码"
                                                             << "" << true << "无密码"
                                                             << "是";
        QTest::newRow("NULL password, text typed") << "无密码"
                                                   << "x" << false << ""
                                                   << "";
        QTest::newRow("legacy plain text") << "老王"
                                           << "plain" << true << "老王"
                                           << "否";
        QTest::newRow("legacy plain text wrong") << "老王"
                                                 << "plai" << false << ""
                                                 << "";
        QTest::newRow("several accounts: first that matches") << "重名"
                                                              << "a" << true << "重名"
                                                              << "first a";
        // The first 重名 account refuses b, and the search goes on to the second account, which
        // accepts it.
        QTest::newRow("several accounts: only the second matches") << "重名"
                                                                   << "b" << true << "重名"
                                                                   << "only b";
        QTest::newRow("ideographic space is not trimmed") << "张三\u3000"
                                                          << "secret" << false << ""
                                                          << "";
        QTest::newRow("empty name") << ""
                                    << "" << false << ""
                                    << "";
    }
    // Each row builds a DataSet on the desk session's connection and compares all three fields of
    // the outcome, including the empty ones on failure.
    void check()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(QString, operatorName);
        QFETCH(QString, permission);
        DataSet accounts(deskSession()->connection);
        const login::Outcome outcome = login::check(accounts, name, password);
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.operatorName, operatorName);
        QCOMPARE(outcome.chargePermission, permission);
    }

    // A plain-text stored password is accepted and then rewritten in place as its hash. The
    // account is still a single row and keeps its permission, while a failed attempt leaves the
    // row untouched.
    void legacyPasswordIsReplacedByItsHash()
    {
        DataSet accounts(deskSession()->connection);
        QVERIFY(!login::check(accounts, "老王", "wrong").ok);
        QCOMPARE(storedPassword("老王"), QString("plain")); // a failed try changes nothing

        // The blanks are trimmed before the plain-text comparison and before hashing, so the new
        // hash verifies "plain" without them.
        QVERIFY(login::check(accounts, " 老王 ", " plain ").ok);
        const QString stored = storedPassword("老王");
        QVERIFY2(passwordhash::isHash(stored), qPrintable(stored));
        QVERIFY(passwordhash::verify(stored, "plain"));
        QVERIFY(!passwordhash::verify(stored, "wrong"));
        QCOMPARE(testdb::scalar("select count(*) from users where 用户名='老王'"), QString("1"));
        QCOMPARE(testdb::scalar("select 开票 from users where 用户名='老王'"), QString("否"));

        // The next login goes through the hash; the plain text no longer stands.
        QVERIFY(login::check(accounts, "老王", "plain").ok);
        // A successful check against the hash leaves it unchanged, so it is not rehashed on every
        // login.
        QCOMPARE(storedPassword("老王"), stored);
        // No account keeps the old plain text.
        QCOMPARE(testdb::scalar("select count(*) from users where 密码='plain'"), QString("0"));
    }

    // Logging in with the empty password leaves the stored value empty; it is not replaced by a
    // hash of the empty text.
    void emptyPasswordStaysEmpty()
    {
        DataSet accounts(deskSession()->connection);
        QVERIFY(login::check(accounts, "新人", "").ok);
        QCOMPARE(storedPassword("新人"), QString(""));
    }

    // setPassword takes no name. The test first locates 张三 with findAccount on the same DataSet,
    // and the change lands on that account.
    void setPasswordStoresAHash()
    {
        DataSet accounts(deskSession()->connection);
        QVERIFY(login::findAccount(accounts, "张三", "secret"));
        // The quote and the space must survive both hashing and the later check.
        login::setPassword(accounts, "n'ew pw");
        QVERIFY(login::check(accounts, "张三", "n'ew pw").ok);
        QVERIFY(!login::check(accounts, "张三", "secret").ok);
        QVERIFY(passwordhash::isHash(storedPassword("张三")));

        QVERIFY(login::findAccount(accounts, "张三", "n'ew pw"));
        // Setting the empty password stores the empty text rather than a hash, and the empty login
        // then opens the account.
        login::setPassword(accounts, "");
        QCOMPARE(storedPassword("张三"), QString(""));
        QVERIFY(login::check(accounts, "张三", "").ok);
    }

    // With the users table gone, check throws DbError instead of reporting a wrong password.
    void refusedStatementThrows()
    {
        testdb::exec("drop table users");
        DataSet accounts(deskSession()->connection);
        QVERIFY_THROWS_EXCEPTION(DbError, login::check(accounts, "张三", "secret"));
    }
};

// The login rule needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_shell_login.moc"
