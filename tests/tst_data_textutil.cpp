// The shared text and number helpers, and id.ini reading.
#include "fixtures.h"
#include "data/connection.h"
#include "data/desksession.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/textutil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cfenv>

using namespace textutil;

class TestTextUtil : public QObject
{
    Q_OBJECT
private slots:
    void trimming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks") << "  1-101 "
                                << "1-101";
        QTest::newRow("controls") << "\t\r\n1-101\x01"
                                  << "1-101";
        QTest::newRow("inner blanks stay") << " a b "
                                           << "a b";
        QTest::newRow("ideographic space stays")
            << QString::fromUtf8("\u30001-101\u3000") << QString::fromUtf8("\u30001-101\u3000");
        QTest::newRow("only blanks") << "   "
                                     << "";
    }
    void trimming()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(trim(input), expected);
    }

    void quoting()
    {
        QCOMPARE(quote("17"), QString("'17'"));
        QCOMPARE(quote("O'Brien"), QString("'O''Brien'"));
        QCOMPARE(quote("''"), QString("''''''"));
        QCOMPARE(likePattern("1_0%"), QString("'%1_0%%'"));
        QCOMPARE(likePattern("a'b"), QString("'%a''b%'"));
        QCOMPARE(dayStart(QDate(2025, 9, 12)), QString("2025-09-12 00:00:00"));
        QCOMPARE(dayEnd(QDate(2025, 9, 12)), QString("2025-09-12 23:59:59"));
    }

    void rounding_data()
    {
        QTest::addColumn<double>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("37.875") << 37.875 << "37.88";
        QTest::newRow("0.625") << 0.625 << "0.63";
        QTest::newRow("113.625") << 113.625 << "113.63";
        QTest::newRow("0.125") << 0.125 << "0.13";
        QTest::newRow("-2.345") << -2.345 << "-2.35";
        QTest::newRow("1.005 as seen") << 1.005 << "1.01";
        QTest::newRow("product 0.5*75.75") << 0.5 * 75.75 << "37.88";
        QTest::newRow("1363.5") << 12 * (1.5 * 75.75) << "1363.5";
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("below half a cent") << 0.004999 << "0";
        QTest::newRow("large") << 123456789.125 << "123456789.13";
        QTest::newRow("whole") << 2000.0 << "2000";
    }
    void rounding()
    {
        QFETCH(double, input);
        QFETCH(QString, shown);
        const int modeBefore = std::fegetround();
        QCOMPARE(general(round2(input)), shown);
        QCOMPARE(std::fegetround(), modeBefore);
        QCOMPARE(std::fegetround(), FE_TONEAREST);
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("generalText");
        QTest::addColumn<QString>("zeroPattern");
        QTest::addColumn<QString>("hashPattern");
        QTest::newRow("12.5") << 12.5 << "12.5"
                              << "12.50"
                              << "12.50";
        QTest::newRow("100") << 100.0 << "100"
                             << "100.00"
                             << "100.00";
        QTest::newRow("0") << 0.0 << "0"
                           << "0.00"
                           << ".00";
        QTest::newRow("0.5") << 0.5 << "0.5"
                             << "0.50"
                             << ".50";
        QTest::newRow("half cent") << 2.345 << "2.345"
                                   << "2.35"
                                   << "2.35";
        QTest::newRow("negative") << -0.125 << "-0.125"
                                  << "-0.13"
                                  << "-.13";
        QTest::newRow("15 digits") << 1.0 / 3 << "0.333333333333333"
                                   << "0.33"
                                   << ".33";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, generalText);
        QFETCH(QString, zeroPattern);
        QFETCH(QString, hashPattern);
        QCOMPARE(general(value), generalText);
        QCOMPARE(fixed2(value), zeroPattern);
        QCOMPARE(fixed2NoLead(value), hashPattern);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12.5" << true << 12.5;
        QTest::newRow("blanks") << " 7 " << true << 7.0;
        QTest::newRow("trailing point") << "3." << true << 3.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
    }
    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double out = 0;
        QCOMPARE(parseNumber(text, &out), ok);
        if (ok)
            QCOMPARE(out, value);
    }

    void iniPath()
    {
        QCOMPARE(inifile::pathFor("/opt/velmora/velmora"), QString("/opt/velmora/id.ini"));
        QCOMPARE(inifile::pathFor("/velmora"), QString("/id.ini"));
    }

    void iniReading()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("id.ini");
        const QString section = QString::fromUtf8("服务器地址");
        const QString key = QString::fromUtf8("地址");
        QCOMPARE(inifile::read(file, section, key), QString()); // no file

        auto write = [&](const QByteArray &bytes) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        };
        write("\xEF\xBB\xBF[\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\xE5\x9C\xB0\xE5\x9D\x80]\r\n"
              "\xE5\x9C\xB0\xE5\x9D\x80=  sqlite:a.db  \r\n");
        QCOMPARE(inifile::read(file, section, key), QString("  sqlite:a.db  "));
        QCOMPARE(inifile::read(file, section, QString::fromUtf8("版本")), QString()); // no key
        QCOMPARE(inifile::read(file, "other", key), QString()); // no section

        // Read afresh each time, and cut at 2047 characters.
        write(("[服务器地址]\n版本=" + QString(3000, 'x') + "\n").toUtf8());
        QCOMPARE(inifile::read(file, section, QString::fromUtf8("版本")).size(), 2047);
    }

    void connectionStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("sqlite relative") << "  sqlite:data/v.db " << int(Engine::Sqlite) << "/prog/data/v.db"
                                         << "" << -1 << ""
                                         << "";
        QTest::newRow("sqlite absolute") << "sqlite:/var/v.db" << int(Engine::Sqlite) << "/var/v.db"
                                         << "" << -1 << ""
                                         << "";
        QTest::newRow("pg keywords") << "postgresql:host=db1 port=5433 dbname=wy user=desk password='p w'"
                                     << int(Engine::Postgres) << "wy"
                                     << "db1" << 5433 << "desk"
                                     << "p w";
        QTest::newRow("pg uri") << "postgresql://desk:s%40cret@10.0.0.5:5432/wy?sslmode=require"
                                << int(Engine::Postgres) << "wy"
                                << "10.0.0.5" << 5432 << "desk"
                                << "s@cret";
        QTest::newRow("unknown") << "Provider=SQLOLEDB;Data Source=x" << int(Engine::None) << ""
                                 << "" << -1 << ""
                                 << "";
        QTest::newRow("empty") << "   " << int(Engine::None) << ""
                               << "" << -1 << ""
                               << "";
        QTest::newRow("pg without dbname") << "postgresql:host=x password=topsecret" << int(Engine::None) << ""
                                           << "" << -1 << ""
                                           << "";
    }
    void connectionStrings()
    {
        QFETCH(QString, text);
        QFETCH(int, engine);
        QFETCH(QString, database);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QString error;
        const ConnectionSpec spec = ConnectionSpec::parse(text, "/prog", &error);
        QCOMPARE(int(spec.engine), engine);
        if (spec.engine == Engine::None) {
            QVERIFY(!error.isEmpty());
            QVERIFY(!error.contains("topsecret"));
            return;
        }
        QCOMPARE(spec.database, database);
        QCOMPARE(spec.host, host);
        QCOMPARE(spec.port, port);
        QCOMPARE(spec.user, user);
        QCOMPARE(spec.password, password);
        if (!password.isEmpty())
            QVERIFY(!spec.describe().contains(password));
    }

    // A primary and its standby in one string: the keyword form and the URI
    // form give libpq the same lists; a list asks for the writable server
    // unless the string says otherwise; a malformed list is refused.
    void serverLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host"); // "" with error: refused
        QTest::addColumn<QString>("ports");
        QTest::addColumn<QString>("sessionAttrs"); // target_session_attrs handed to libpq
        QTest::newRow("keywords") << "postgresql:host=10.0.0.2,10.0.0.3 port=5432,5433 dbname=wy user=desk"
                                  << "10.0.0.2,10.0.0.3"
                                  << "5432,5433"
                                  << "read-write";
        QTest::newRow("keywords, one port") << "postgresql:host=db1,db2 port=5432 dbname=wy"
                                            << "db1,db2"
                                            << "5432"
                                            << "read-write";
        QTest::newRow("uri") << "postgresql://desk:s%40cret@10.0.0.2:5432,10.0.0.3:5433/wy?sslmode=require"
                             << "10.0.0.2,10.0.0.3"
                             << "5432,5433"
                             << "read-write";
        QTest::newRow("uri, a default port") << "postgresql://desk@db1:6000,[::1]/wy"
                                             << "db1,::1"
                                             << "6000,"
                                             << "read-write";
        QTest::newRow("uri without ports") << "postgresql://db1,db2/wy"
                                           << "db1,db2"
                                           << ""
                                           << "read-write";
        QTest::newRow("own attrs kept") << "postgresql://db1:1,db2:2/wy?target_session_attrs=primary"
                                        << "db1,db2"
                                        << "1,2"
                                        << "primary";
        QTest::newRow("one server") << "postgresql:host=db1 port=5432 dbname=wy"
                                    << "db1"
                                    << "5432"
                                    << "";
        QTest::newRow("ports do not match hosts") << "postgresql:host=a,b,c port=1,2 dbname=wy"
                                                  << ""
                                                  << ""
                                                  << "";
        QTest::newRow("port no number") << "postgresql:host=a,b port=1,x dbname=wy"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("uri port no number") << "postgresql://a:1,b:x/wy"
                                            << ""
                                            << ""
                                            << "";
    }
    void serverLists()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(QString, ports);
        QFETCH(QString, sessionAttrs);
        QString error;
        const ConnectionSpec spec = ConnectionSpec::parse(text, "/prog", &error);
        if (host.isEmpty()) {
            QCOMPARE(int(spec.engine), int(Engine::None));
            QVERIFY(error.contains(QString::fromUtf8("端口")));
            return;
        }
        QCOMPARE(int(spec.engine), int(Engine::Postgres));
        QCOMPARE(spec.database, QString("wy"));
        QCOMPARE(spec.host, host);
        QCOMPARE(spec.ports, ports);
        const QStringList options = spec.driverOptions();
        // The driver takes one port number: a list travels as libpq's own key.
        QCOMPARE(options.contains("port='" + ports + "'"), ports.contains(','));
        const QStringList attrs = options.filter(QRegularExpression("^target_session_attrs="));
        QCOMPARE(attrs.size(), sessionAttrs.isEmpty() ? 0 : 1);
        if (!sessionAttrs.isEmpty())
            QVERIFY2(attrs.first().contains(sessionAttrs), qPrintable(attrs.first()));
        QVERIFY(spec.describe().contains(host));
    }

    void failedOpenKeepsPasswordSecret()
    {
        Connection c("secret-test");
        try {
            c.open("postgresql:host=127.0.0.1 port=1 dbname=x user=u password=Hidden42");
            QFAIL("opening a closed port succeeded");
        } catch (const DbError &e) {
            QVERIFY2(!e.message().contains("Hidden42"), qPrintable(e.message()));
            QVERIFY(e.message().contains("PostgreSQL"));
        }
        try {
            c.open("sqlite:/nonexistent/folder/v.db");
            QFAIL("opening a missing SQLite file succeeded");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains("/nonexistent/folder/v.db"));
        }
    }

    void logText()
    {
        QCOMPARE(logContent("登陆操作", "张,三"), QString("张,三,进行了登陆操作的操作!"));
        QCOMPARE(logContent("进入了物业收费的界面!", "a"), QString("a,进行了进入了物业收费的界面!的操作!"));
    }
};

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_data_textutil.moc"
