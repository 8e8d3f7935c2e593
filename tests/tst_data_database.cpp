// The schema and the dataset layer on both engines: every statement shape the
// windows use, appending with the id read back, editing, deleting, NULLs,
// column names without regard to case, conversion refusals, date-times.
#include "testdb.h"
#include "fixtures.h"

#include "data/dataset.h"
#include "data/sidesession.h"
#include "data/transaction.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "data/dbsetup.h"
#include "data/errortext.h"

#include <QFile>
#include <QTest>

#include <limits>

using fixture::addLine;
using fixture::addOwner;
using fixture::addVoucher;

// init gives each test a fresh session; cleanup drops it.
class TestDatabase : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
    }
    void cleanup() { session.reset(); }

    // The set-up tool analyzes the project's own tables, not every table the
    // database holds (on a shared server that would warn about each one it
    // may not analyze).
    void setUpAnalyzesItsOwnTablesOnly()
    {
        if (testdb::engine() != Engine::Postgres)
            QSKIP("SQLite's statistics are kept by PRAGMA optimize");
        Connection c(QStringLiteral("t-analyze"));
        // A table of another name is created before set-up, so analysing only the project's tables
        // can be told apart from analysing everything.
        c.open(testdb::emptyDatabase());
        c.exec("create table other (x integer)");
        c.exec("insert into other values (1)");
        dbsetup::setUp(c, dbsetup::Options());
        // Gives "1" when the table has a recorded analyse, else "0".
        auto analysed = [&](const char *table) {
            DataSet stats(c);
            stats.open(QStringLiteral("select count(*) as n from pg_stat_user_tables where relname='%1' and "
                                      "last_analyze is not null")
                           .arg(QLatin1String(table)));
            return stats.asText("n");
        };
        // The statistics views catch up with the analysing session within a second or so.
        QTRY_COMPARE_WITH_TIMEOUT(analysed("yonghu"), QString("1"), 10000);
        QCOMPARE(analysed("dlyndx"), QString("1"));
        QCOMPARE(analysed("other"), QString("0"));
    }

    void fixedRowsAndColumnOrder()
    {
        DataSet q(deskSession()->connection);
        q.open("select * from dlyndx");
        // The key columns come first, in a fixed order.
        QCOMPARE(q.fieldNames().mid(0, 2), QStringList({"id", "用户id"}));
        q.open("select * from bill");
        QCOMPARE(q.fieldNames().mid(0, 2), QStringList({"id", "单号"}));
        q.open("select * from yonghu");
        QCOMPARE(q.fieldNames().first(), QString("id"));
        // Set-up fills piao with 11 rows and shoufeitype with three payment kinds in this order.
        QCOMPARE(testdb::column("select 票种 from piao").size(), 11);
        QCOMPARE(testdb::column("select name from shoufeitype"), QStringList({"现金", "银行卡", "二维码"}));
        q.open("select * from system");
        QVERIFY(!q.asText("version").isEmpty());
        QCOMPARE(testdb::column("select 开票 from users where 用户名='系统管理员'"), QStringList({"是"}));
        // No initial password: the empty text, not NULL.
        QCOMPARE(testdb::column("select 密码 from users where 用户名='系统管理员'"), QStringList({""}));
    }

    void appendReadsAssignedIdAtOnce()
    {
        const qint64 a = addOwner("张三", "1-101", "75.75");
        const qint64 b = addOwner("李四", "1-102", "80");
        // Ids grow with each append.
        QVERIFY(a > 0);
        QVERIFY(b > a);
        DataSet v(deskSession()->connection);
        v.open("select * from dlyndx");
        // A dataset opened on the whole table takes the append; post must give back the id the
        // engine assigned, without opening the dataset again.
        v.append();
        v.setText("用户id", QString::number(a));
        v.post();
        QVERIFY(v.asInteger("id") > 0);
        QCOMPARE(v.asText("id"), QString::number(v.asInteger("id")));
        // Every other column stays NULL: empty text, zero number.
        QCOMPARE(v.asText("状态"), QString());
        QCOMPARE(v.asFloat("收费金额"), 0.0);
        QVERIFY(!v.asDateTime("收费日期").isValid());
        QCOMPARE(testdb::scalar("select 用户id from dlyndx where id=" + v.asText("id")), QString::number(a));

        // A table opened whole: the new row comes after the rows it has, and
        // can be edited at once.
        DataSet owners(deskSession()->connection);
        owners.open("select * from yonghu");
        owners.append();
        owners.setText("姓名", "王五");
        owners.post();
        QVERIFY(owners.asInteger("id") > b);
        // The two owners added above plus the appended one.
        QCOMPARE(owners.recordCount(), 3);
        // The row appended a moment ago can be edited at once through its new id.
        owners.edit();
        owners.setText("房号", "1-103");
        owners.post();
        QCOMPARE(testdb::scalar("select 房号 from yonghu where id=" + owners.asText("id")), QString("1-103"));
    }

    void caseOfColumnNames()
    {
        const qint64 owner = addOwner("王五", "2-201", "90");
        const qint64 voucher = addVoucher(owner, "2025-09-12 10:00:00", "100", "现金", "tester");
        DataSet q(deskSession()->connection);
        // The statement, asText and asInteger all name columns in cases other than the schema's.
        q.open("select * from dlyndx where 用户ID='" + QString::number(owner) + "'");
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asText("用户ID"), QString::number(owner));
        QCOMPARE(q.asText("用户id"), QString::number(owner));
        QCOMPARE(q.asInteger("ID"), voucher);
    }

    // The statement shapes the windows send, with their expected results.
    void statementShapes()
    {
        const qint64 o1 = addOwner("张三", "1-101", "75.75");
        // A name with a quote, for the quoting in the like shape below.
        const qint64 o2 = addOwner("O'Neil", "1-102", "80");
        const qint64 v1 = addVoucher(o1, "2025-09-12 23:59:59", "100", "现金", "tester");
        const qint64 v2 = addVoucher(o2, "2025-09-13 00:00:00", "100", "银行卡", "tester");
        addLine(v1, "物业费(住宅)", "1", "113.63");
        addLine(v1, "押金(住宅)", "1", "2000");
        addLine(v2, "水费(住宅)", "1", "35");
        const QString q1 = QString::number(v1);
        struct Shape
        {
            QString sql;
            QStringList firstColumn;
        };
        // Each shape is run and its first column compared; the join shape's expected ids are read
        // from the database, not written out.
        const QList<Shape> shapes = {
            {"select * from dlyndx where id='" + q1 + "'", {q1}},
            {"select sum(金额) as jine from bill where 单号='" + q1 + "'", {"2113.63"}},
            {"select sum(金额) as 金额 from bill where 单号='999999'", {"<null>"}},
            {"select 费用 from bill where 单号 like '%" + q1 + "%' and 费用 like '%押金%'", {"押金(住宅)"}},
            {"select 用户名 from users where 用户名='系统管理员'", {"系统管理员"}},
            {"select bill.id as id from dlyndx as ind join bill as bill  on ind.id=bill.单号 join yonghu on "
             "ind.用户id=yonghu.id where 收费日期>='2025-09-12 00:00:00' and 收费日期<='2025-09-12 23:59:59' "
             "and (bill.id<0 or 费用='物业费(住宅)' or 费用='押金(住宅)') order by bill.id",
             testdb::column("select id from bill where 单号=" + q1 + " order by id")},
            {"select yh.id as yhid from yonghu as yh join dlyndx as ndx on yh.id=ndx.用户ID join bill as bill on "
             "ndx.id=bill.单号 where 是否退费 is NULL and yh.id='" +
                 QString::number(o2) + "'",
             {QString::number(o2)}},
            {"select 姓名 from yonghu where 姓名 like '%''%'", {"O'Neil"}},
            {"select 房号 from yonghu where 房号 like '%1_10%' order by 房号", {"1-101", "1-102"}},
            {"select 编号,用户名,密码 from users", {testdb::scalar("select 编号 from users")}},
        };
        for (const Shape &shape : shapes) {
            QStringList got;
            // A failing statement is reported together with its text.
            try {
                got = testdb::column(shape.sql);
            } catch (const DbError &e) {
                QFAIL(qPrintable(shape.sql + " -> " + e.message()));
            }
            QCOMPARE(got, shape.firstColumn);
        }
        // Update and delete without a result; line before voucher and voucher before line.
        testdb::exec("update bill set 是否退费='是' where id = '" + testdb::scalar("select min(id) from bill") + "'");
        // The lowest bill id is v1's first line, so once it is marked refunded only v1's other
        // line stays NULL.
        QCOMPARE(testdb::column("select 费用 from bill where 单号=" + q1 + " and 是否退费 is NULL"),
                 QStringList({"押金(住宅)"}));
        // Rows are deleted voucher first for v1 and lines first for v2; both orders must go
        // through.
        testdb::exec("delete from dlyndx where id='" + q1 + "'");
        testdb::exec("delete from bill where 单号='" + q1 + "'");
        testdb::exec("delete from bill where 单号='" + QString::number(v2) + "'");
        testdb::exec("delete from dlyndx where id='" + QString::number(v2) + "'");
        QCOMPARE(testdb::scalar("select count(*) from bill"), QString("0"));
    }

    void dayBoundsCompareChronologically()
    {
        const qint64 o = addOwner("甲", "3-301", "50");
        // Vouchers on both sides of each bound of 2025-09-12: only the one at midnight and the one
        // at 23:59:59 fall inside.
        addVoucher(o, "2025-09-12 23:59:59", "100", "现金", "tester");
        addVoucher(o, "2025-09-13 00:00:00", "100", "现金", "tester");
        addVoucher(o, "2025-09-12 00:00:00", "100", "现金", "tester");
        addVoucher(o, "2025-09-11 23:59:59", "100", "现金", "tester");
        DataSet q(deskSession()->connection);
        q.open("select * from dlyndx where 收费日期>='2025-09-12 00:00:00' and 收费日期<='2025-09-12 23:59:59'");
        QCOMPARE(q.recordCount(), 2);
        QStringList texts;
        for (q.first(); !q.eof(); q.next())
            texts << q.asText("收费日期");
        // The statement has no order by, so the texts are sorted before comparing.
        texts.sort();
        // Midnight keeps its time of day: a column of date-times reads alike.
        QCOMPARE(texts, QStringList({"2025-09-12 00:00:00", "2025-09-12 23:59:59"}));
    }

    // The client runs in Asia/Shanghai, the test server in America/New_York:
    // a date-time comes back as the same wall-clock time.
    void wallClockSurvivesTimeZones()
    {
        // The environment must set the client's zone, or the test would prove nothing.
        QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Shanghai"));
        DataSet log(deskSession()->connection);
        log.openForAppend("log");
        log.append();
        log.setText("content", "x");
        // 2026-03-08 02:30 lies in the hour New York skips for daylight saving that night, so any
        // conversion through the server's zone would change it.
        log.setDateTime("datetime", QDateTime(QDate(2026, 3, 8), QTime(2, 30, 15)));
        log.post();
        QCOMPARE(log.asDateTime("datetime"), QDateTime(QDate(2026, 3, 8), QTime(2, 30, 15)));
        log.open("select * from log");
        QCOMPARE(log.asText("datetime"), QString("2026-03-08 02:30:15"));
        // Equal lower and upper bounds find the row only if its stored text is exactly that time.
        QCOMPARE(
            testdb::scalar(
                "select count(*) from log where datetime>='2026-03-08 02:30:15' and datetime<='2026-03-08 02:30:15'"),
            QString("1"));
    }

    void numbersRefusedBeforeWriting_data()
    {
        // Each row names a column and a text its kind must refuse; the message must quote the
        // text.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("two points") << "金额"
                                    << "1.2.3";
        QTest::newRow("letters") << "金额"
                                 << "abc";
        QTest::newRow("unit price") << "单价"
                                    << "1..5";
        QTest::newRow("voucher key") << "单号"
                                     << "12a";
        QTest::newRow("date") << "截止日期"
                              << "2025-13-45";
    }
    void numbersRefusedBeforeWriting()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        DataSet b(deskSession()->connection);
        b.openForAppend("bill");
        b.append();
        b.setText("费用", "水费(住宅)");
        try {
            // setText refuses before post; cancel then drops the row, so the bill table stays
            // empty.
            b.setText(column, text);
            QFAIL("the text was accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        b.cancel();
        QCOMPARE(testdb::scalar("select count(*) from bill"), QString("0"));
    }

    void amountsKeepTheirDecimals()
    {
        const qint64 o = addOwner("乙", "3-302", "75.75");
        DataSet owner(deskSession()->connection);
        owner.open("select * from yonghu where id='" + QString::number(o) + "'");
        QCOMPARE(owner.asText("面积"), QString("75.75"));
        QCOMPARE(owner.asFloat("面积"), 75.75);
        // Voucher 1 need not exist for lines to refer to it.
        addLine(1, "水费(住宅)", "1", "0.1");
        addLine(1, "水费(住宅)", "1", "0.2");
        // Blanks around an amount are accepted, and the sum of 0.1, 0.2 and 12.50 must read as
        // 12.8, with no trailing digits from binary rounding.
        addLine(1, "水费(住宅)", "1", " 12.50 ");
        DataSet sum(deskSession()->connection);
        sum.open("select sum(金额) as jine from bill where 单号='1'");
        QCOMPARE(sum.asText("jine"), QString("12.8"));
    }

    void editAndDeleteCurrentRow()
    {
        const qint64 o = addOwner("丙", "4-401", "60");
        DataSet owner(deskSession()->connection);
        owner.open("select * from yonghu where id='" + QString::number(o) + "'");
        owner.edit();
        // A date set on 截止日期 reads back as text without a time and, once opened again, as
        // midnight.
        owner.setDate("截止日期", QDate(2027, 2, 28));
        owner.post();
        QCOMPARE(owner.asText("截止日期"), QString("2027-02-28"));
        owner.open(owner.sql());
        QCOMPARE(owner.asDateTime("截止日期"), QDateTime(QDate(2027, 2, 28), QTime(0, 0)));

        addLine(5, "水费(住宅)", "1", "1");
        addLine(5, "电费(住宅)", "1", "2");
        DataSet lines(deskSession()->connection);
        lines.open("select * from bill where 单号='5'");
        QCOMPARE(lines.recordCount(), 2);
        // The second row is deleted; the remaining one and the database must agree.
        lines.next();
        lines.deleteCurrent();
        QCOMPARE(lines.recordCount(), 1);
        QCOMPARE(testdb::column("select 费用 from bill where 单号=5"), QStringList({"水费(住宅)"}));

        // A row deleted by another front desk cannot be saved silently.
        owner.edit();
        owner.setText("姓名", "丁");
        // The row is deleted behind the open edit, so post must throw rather than update nothing.
        testdb::exec("delete from yonghu where id=" + QString::number(o));
        QVERIFY_THROWS_EXCEPTION(DbError, owner.post());
    }

    void emptyResultAndErrors()
    {
        DataSet q(deskSession()->connection);
        // An unopened dataset is empty. An empty result reads as empty text, and deleting with no
        // current row throws.
        QVERIFY(q.isEmpty());
        q.open("select * from yonghu where 房号 like '%none%'");
        QVERIFY(q.isEmpty());
        QCOMPARE(q.recordCount(), 0);
        QCOMPARE(q.asText("姓名"), QString());
        QVERIFY_THROWS_EXCEPTION(DbError, q.deleteCurrent());
        try {
            q.open("select * from no_such_table");
            QFAIL("a bad statement ran");
        } catch (const DbError &e) {
            // The engine's error names the table.
            QVERIFY(e.message().contains("no_such_table"));
        }
    }

    // Cells read back as the engine holds them, whatever their kind: the
    // statement is one expression named after a column of the kind wanted.
    void cellsReadBackEqual_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value"); // what valueAt() gives
        QTest::addColumn<QString>("text"); // what the grid shows
        // A default QVariant stands for NULL in the rows below.
        const QVariant null;
        QTest::newRow("text") << "'张三·王'"
                              << "姓名" << QVariant("张三·王") << "张三·王";
        QTest::newRow("empty text is no NULL") << "''"
                                               << "姓名" << QVariant("") << "";
        QTest::newRow("four-byte characters") << "'𠀀𝄞 房'"
                                              << "姓名" << QVariant("𠀀𝄞 房") << "𠀀𝄞 房";
        QTest::newRow("text NULL") << "NULL"
                                   << "姓名" << null << "";
        // The column name picks the kind, so a number in a text column stays text.
        QTest::newRow("integer in a text column") << "5"
                                                  << "姓名" << QVariant("5") << "5";
        // A number beyond 2^53 in a text column keeps every digit.
        QTest::newRow("negative integer in a text column")
            << "-9007199254740993"
            << "姓名" << QVariant("-9007199254740993") << "-9007199254740993";
        QTest::newRow("integer") << "17"
                                 << "单号" << QVariant(qint64(17)) << "17";
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the integer must not pass
        // through one.
        QTest::newRow("large integer") << "9007199254740993"
                                       << "单号" << QVariant(qint64(9007199254740993LL)) << "9007199254740993";
        // Written as an expression because the literal 9223372036854775808 does not fit a signed
        // 64-bit integer.
        QTest::newRow("smallest integer")
            << "-9223372036854775807 - 1"
            << "单号" << QVariant(std::numeric_limits<qint64>::min()) << "-9223372036854775808";
        QTest::newRow("integer NULL") << "NULL"
                                      << "单号" << null << "";
        QTest::newRow("decimal") << "0.1"
                                 << "金额" << QVariant(0.1) << "0.1";
        QTest::newRow("negative decimal") << "-1234567.25"
                                          << "金额" << QVariant(-1234567.25) << "-1234567.25";
        // A whole number in a decimal column reads as a double and shows as "3".
        QTest::newRow("whole decimal") << "3"
                                       << "金额" << QVariant(3.0) << "3";
        QTest::newRow("date-time") << "'2026-03-08 02:30:15'"
                                   << "收费日期" << QVariant(QDateTime(QDate(2026, 3, 8), QTime(2, 30, 15)))
                                   << "2026-03-08 02:30:15";
        // A midnight value in 截止日期 shows only the date.
        QTest::newRow("midnight shows the date")
            << "'2027-02-28 00:00:00'"
            << "截止日期" << QVariant(QDateTime(QDate(2027, 2, 28), QTime(0, 0))) << "2027-02-28";
        // Short forms are read, and shown in full.
        QTest::newRow("date-time in short form")
            << "'2025-9-1 8:05'"
            << "收费日期" << QVariant(QDateTime(QDate(2025, 9, 1), QTime(8, 5))) << "2025-09-01 08:05:00";
        // A date that does not exist stays text.
        QTest::newRow("no real date") << "'2025-02-30 10:00:00'"
                                      << "收费日期" << QVariant("2025-02-30 10:00:00") << "2025-02-30 10:00:00";
        QTest::newRow("date-time NULL") << "NULL"
                                        << "收费日期" << null << "";
    }
    void cellsReadBackEqual()
    {
        QFETCH(QString, expression);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        DataSet q(deskSession()->connection);
        q.open("select " + expression + " as " + name);
        QCOMPARE(q.fieldNames().size(), 1);
        QCOMPARE(q.recordCount(), 1);
        // Every way of reading the one cell is checked: the null flag, the grid text, the text by
        // name, and the value with its type.
        QCOMPARE(q.isNull(name), value.isNull());
        QCOMPARE(q.textAt(0, 0), text);
        QCOMPARE(q.asText(name), text);
        const QVariant got = q.valueAt(0, 0);
        QCOMPARE(got.isNull(), value.isNull());
        if (!value.isNull()) {
            QCOMPARE(got.metaType(), value.metaType());
            QCOMPARE(got, value);
        }
    }

    // Several pages of rows with every kind of cell, a text larger than a
    // storage block among them, read back in order.
    void longResultReadAcrossPages()
    {
        // Three full pages plus 17 rows. Every 7th amount and every 5th date are NULL, and row 300
        // holds the large text.
        const int rows = 3 * DataSet::PageRows + 17;
        const QString big = QString("长文本").repeated(40000); // 360,000 bytes of UTF-8
        {
            // One transaction for all the inserts, committed before reading.
            Transaction t(deskSession()->connection);
            for (int i = 1; i <= rows; ++i)
                testdb::exec(QString("insert into bill (单号,费用,金额,截止日期,是否退费) values (%1,'%2',%3,%4,%5)")
                                 .arg(i)
                                 .arg("费用" + QString::number(i))
                                 .arg(i % 7 == 0 ? QString("NULL") : QString::number(i) + ".5")
                                 .arg(i % 5 == 0 ? QString("NULL") : "'2025-09-12 10:00:00'")
                                 .arg(i == 300 ? "'" + big + "'" : QString("NULL")));
            t.commit();
        }
        DataSet q(deskSession()->connection);
        q.open("select 单号,费用,金额,截止日期,是否退费 from bill order by 单号");
        // Opening fetches one page only, yet recordCount reports every row.
        QCOMPARE(q.fetchedCount(), int(DataSet::PageRows));
        QCOMPARE(q.recordCount(), rows);
        int read = 0;
        for (q.first(); !q.eof(); q.next()) {
            const int i = ++read;
            QCOMPARE(q.asInteger("单号"), qint64(i));
            QCOMPARE(q.asText("费用"), "费用" + QString::number(i));
            QCOMPARE(q.isNull("金额"), i % 7 == 0);
            if (i % 7 != 0)
                QCOMPARE(q.asFloat("金额"), i + 0.5);
            QCOMPARE(q.asText("截止日期"), i % 5 == 0 ? QString() : QString("2025-09-12 10:00:00"));
            QCOMPARE(q.asText("是否退费"), i == 300 ? big : QString());
        }
        QCOMPARE(read, rows);
        QVERIFY(!q.hasMoreRows());
    }

    // An error the engine reports while a result is read (not when it
    // starts) reaches the window as DbError with the engine's text; the rows
    // before it stay, and the connection goes on working.
    void errorWhileReadingSurfaces()
    {
        // Rows below 300 are fine; row 300 takes abs of the smallest 64-bit integer, which
        // overflows on both engines partway through the result.
        const QString sql =
            "with recursive n(i) as (select 1 union all select i+1 from n where i<400) "
            "select i as id, case when i<300 then i else abs(i - i - 9223372036854775807 - 1) end as 单号 from n";
        DataSet q(deskSession()->connection);
        q.open(sql);
        QCOMPARE(q.fetchedCount(), int(DataSet::PageRows));
        try {
            while (q.hasMoreRows())
                q.fetchMore();
            QFAIL("the failing row was read");
        } catch (const DbError &e) {
            const QString engineText =
                testdb::engine() == Engine::Sqlite ? QString("integer overflow") : QString("bigint out of range");
            QVERIFY2(e.message().contains(engineText), qPrintable(e.message()));
        }
        // After the error there is nothing more to read, the 299 good rows stay, and a plain
        // statement still works.
        QVERIFY(!q.hasMoreRows());
        QCOMPARE(q.fetchedCount(), 299);
        QCOMPARE(q.textAt(298, 1), QString("299"));
        QCOMPARE(testdb::scalar("select count(*) from bill"), QString("0"));

        // Failing on its very first row: nothing opens.
        try {
            // The overflow on the first row makes open throw, and the dataset stays closed.
            q.open("select abs(-9223372036854775807 - 1) as 单号");
            QFAIL("the failing statement opened");
        } catch (const DbError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(!q.isOpen());
    }

    // The session stays in step whatever a result did: a grid closed half
    // read, a text of two statements (the first one's rows are the grid's),
    // an error in the second of them, the desk's session ended by the server
    // while a grid reads. After each, the next statement reads its own rows.
    void sessionStaysInStepAfterEveryKindOfResult()
    {
        Connection &desk = deskSession()->connection;
        const bool postgres = testdb::engine() == Engine::Postgres;
        // Reads three fresh rows on the desk connection; it runs after each case to show the
        // session is in step.
        auto nextStatementReadsItsRows = [&] {
            DataSet q(desk);
            q.open("select n from " + testdb::series(3) + " order by n");
            QCOMPARE(q.recordCount(), 3);
            QCOMPARE(q.textAt(2, 0), QString("3"));
        };
        {
            // Destroyed after reading one page of its 5000 rows.
            DataSet half(desk);
            half.open("select n from " + testdb::series(5000));
            QCOMPARE(half.fetchedCount(), int(DataSet::PageRows));
        }
        nextStatementReadsItsRows();
        if (!postgres)
            return; // SQLite prepares one statement of a text, and no server ends it
        {
            DataSet two(desk);
            // The grid takes the first statement's two rows; the second statement's columns are
            // not in it.
            two.open("select n from " + testdb::series(2) + "; select 7 as m, 8 as k");
            QCOMPARE(two.recordCount(), 2);
            QCOMPARE(two.fieldIndex("m"), -1);
        }
        nextStatementReadsItsRows();
        try {
            DataSet failing(desk);
            failing.open("select 1 as n; select * from no_such_table");
            QFAIL("an error in the text's second statement went unnoticed");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("no_such_table"), qPrintable(e.message()));
        }
        nextStatementReadsItsRows();

        // The desk's backend pid, which a side session ends while a 200000-row result is being
        // read.
        DataSet pid(desk);
        pid.open("select pg_backend_pid() as n");
        const QString own = pid.asText("n");
        DataSet reading(desk);
        reading.open("select n, repeat('x', 100) as pad from " + testdb::series(200000));
        SideSession administrator(desk);
        administrator.connection().exec("select pg_terminate_backend(" + own + ")");
        try {
            while (reading.hasMoreRows())
                reading.fetchMore();
            QFAIL("a result whose session was ended read to its end");
        } catch (const DbError &e) {
            // errortext must classify the message as a lost connection.
            QVERIFY2(errortext::causeOf(e.message()) == errortext::Cause::ConnectionLost, qPrintable(e.message()));
        }
        // Some rows, but not all, were read before the session ended.
        QVERIFY(reading.fetchedCount() >= int(DataSet::PageRows) && reading.fetchedCount() < 200000);
        nextStatementReadsItsRows();
        // The next statement succeeded after exactly one reconnect.
        QCOMPARE(desk.reconnects(), 1);
    }

    // On PostgreSQL a statement that failed inside a transaction makes the
    // server end it with a rollback at the commit, which it reports as a
    // status, not as an error: the commit must fail, and nothing be kept.
    void aFailedStatementFailsTheCommit()
    {
        if (testdb::engine() != Engine::Postgres)
            QSKIP("SQLite keeps a transaction going after a failed statement");
        Connection &desk = deskSession()->connection;
        auto kept = [&](const QString &content) {
            DataSet q(desk);
            q.open("select count(*) as n from log where content=" + textutil::quote(content));
            return q.asText("n");
        };
        {
            // An insert and a failing select, then a commit that must throw; the insert is not
            // kept.
            Transaction t(desk);
            desk.exec("insert into log (content, datetime) values ('before the failure', '2026-12-14 08:00:00')");
            QVERIFY_THROWS_EXCEPTION(DbError, desk.exec("select * from no_such_table"));
            QVERIFY_THROWS_EXCEPTION(DbError, t.commit());
        }
        QCOMPARE(kept("before the failure"), QString("0"));
        {
            Transaction t(desk);
            // A new transaction on the same connection works: one row is inserted and kept.
            QCOMPARE(desk.execCount("insert into log (content, datetime) values ('the next one', "
                                    "'2026-12-14 08:01:00')"),
                     1);
            t.commit();
        }
        QCOMPARE(kept("the next one"), QString("1"));
    }

    // A statement beside a result still being read leaves that result as far
    // as it was read; on PostgreSQL it runs on a second session, which is
    // kept for the next such statement.
    void sideSessionLeavesAHalfReadResult()
    {
        {
            Transaction t(deskSession()->connection);
            // Two pages of bill lines, so opening the list leaves one page unread.
            for (int i = 1; i <= 2 * DataSet::PageRows; ++i)
                testdb::exec(QString("insert into bill (单号,费用) values (%1,'水费(住宅)')").arg(i));
            t.commit();
        }
        DataSet list(deskSession()->connection);
        list.open("select * from bill");
        const bool postgres = testdb::engine() == Engine::Postgres;
        const QString pid = postgres ? "select pg_backend_pid() as n" : "select 0 as n";
        QStringList sessions;
        // Two side sessions in turn each count all the rows and record their backend pid; on
        // SQLite the pid query gives 0.
        for (int i = 0; i < 2; ++i) {
            SideSession side(deskSession()->connection);
            DataSet count(side.connection());
            count.open("select count(*) as n from bill");
            QCOMPARE(count.asInteger("n"), qint64(2 * DataSet::PageRows));
            count.open(pid);
            sessions << count.asText("n");
        }
        // The list was not disturbed: still one page fetched, then every row counted.
        QCOMPARE(list.fetchedCount(), int(DataSet::PageRows));
        QCOMPARE(sessions[0], sessions[1]);
        QCOMPARE(list.recordCount(), 2 * DataSet::PageRows);
        DataSet own(deskSession()->connection);
        own.open(pid);
        // On PostgreSQL the side session differs from the desk's own; on SQLite both read 0, so
        // the comparison is false, matching postgres.
        QCOMPARE(own.asText("n") != sessions[0], postgres);
        if (!postgres)
            return;
        // The kept session ended by the server (a restart, an administrator):
        // the next statement on it opens it again and goes ahead.
        own.open("select pg_terminate_backend(" + sessions[0] + ") as n");
        // Waits up to 20 s for the ended session to leave pg_stat_activity.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                own.open("select count(*) as n from pg_stat_activity where pid=" + sessions[0]);
                return own.asText("n");
            }(),
            QString("0"), 20000);
        // A new side session opens the kept one again and reads every row.
        SideSession side(deskSession()->connection);
        DataSet count(side.connection());
        count.open("select count(*) as n from bill");
        QCOMPARE(count.asInteger("n"), qint64(2 * DataSet::PageRows));
    }

    // Closing the connection while a grid still has rows to read ends that
    // statement first: the file is closed for real (SQLite removes its
    // write-ahead log when the last connection closes), and the grid keeps
    // the rows it read.
    void closingWhileAResultIsHalfRead()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("the write-ahead log is SQLite's");
        {
            Transaction t(deskSession()->connection);
            for (int i = 1; i <= 2 * DataSet::PageRows; ++i)
                testdb::exec(QString("insert into bill (单号,费用) values (%1,'水费(住宅)')").arg(i));
            t.commit();
        }
        const QString file = deskSession()->connection.database().databaseName();
        // A committed write leaves a -wal file beside the database.
        QVERIFY(QFile::exists(file + "-wal"));
        DataSet q(deskSession()->connection);
        q.open("select * from bill");
        QVERIFY(q.hasMoreRows());
        // Closing the connection ends the half-read statement: the grid has no more rows but keeps
        // its first page, and the -wal file is gone.
        deskSession()->connection.close();
        QVERIFY(!q.hasMoreRows());
        QCOMPARE(q.fetchedCount(), int(DataSet::PageRows));
        QVERIFY(!QFile::exists(file + "-wal"));
    }

    // A write's statement, prepared on the engine's handle and kept for the
    // next write, ends with the connection: the file closes cleanly (its
    // write-ahead log is gone), and after opening again the same write is
    // prepared afresh on the new handle.
    void writesKeptPreparedEndWithTheConnection()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("statements are prepared on the handle on SQLite");
        Connection &connection = deskSession()->connection;
        // Appends a bill line through a fresh dataset and returns its id.
        auto addLine = [&connection](const QString &fee) {
            DataSet appender(connection);
            appender.openForAppend("bill");
            appender.append();
            appender.setText("单号", "1");
            appender.setText("费用", fee);
            appender.post();
            return appender.asText("id");
        };
        const QString first = addLine("水费(住宅)");
        const QString file = connection.database().databaseName();
        QVERIFY(QFile::exists(file + "-wal"));
        connection.close();
        QVERIFY(!QFile::exists(file + "-wal"));
        connection.open(session->connectionString);
        const QString second = addLine("电费");
        // The write on the reopened connection gets the id after the first.
        QCOMPARE(second.toLongLong(), first.toLongLong() + 1);
        QCOMPARE(testdb::column("select 费用 from bill order by id"), QStringList({"水费(住宅)", "电费"}));
    }

    void logWriterAndConnectFromIni()
    {
        // writeLog stores the user and the operation in one content text, in the form the
        // assertion shows.
        writeLog(deskSession()->connection, "登陆操作", "张,三");
        QCOMPARE(testdb::column("select content from log"), QStringList({"张,三,进行了登陆操作的操作!"}));
        // Blanks around the connection string are not part of it.
        testdb::writeIni("   " + session->connectionString + "  ");
        deskSession()->connect();
        QVERIFY(deskSession()->connection.isOpen());
        // An ini without the connection entry makes connect throw, and the connection ends up
        // closed.
        testdb::writeIniText("[其他]\nx=1\n");
        try {
            deskSession()->connect();
            QFAIL("connected without a connection string");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains("地址"));
        }
        QVERIFY(!deskSession()->connection.isOpen());
    }

    void setUpRefusesExistingTables()
    {
        // A second connection named "again" on the same database.
        Connection c("again");
        c.open(session->connectionString);
        QVERIFY(schema::hasTables(c));
        try {
            // Without replace, set-up refuses and names the --replace option.
            dbsetup::setUp(c, dbsetup::Options());
            QFAIL("set-up ran over existing tables");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains("--replace"));
        }
        dbsetup::Options replace;
        replace.replace = true;
        replace.demo = true;
        // With replace and demo, the tables are rebuilt holding more than ten owners and more than
        // ten charged vouchers.
        dbsetup::setUp(c, replace);
        QVERIFY(testdb::scalar("select count(*) from yonghu").toInt() > 10);
        QVERIFY(testdb::scalar("select count(*) from dlyndx where 状态='1'").toInt() > 10);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_data_database.moc"
