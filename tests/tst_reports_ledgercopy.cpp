// Moving a site from its embedded database to the PostgreSQL server: a
// generated ledger of realistic size (a part of the benchmarks' three years)
// is copied by `velmora-setup --copy-from` into a database the set-up tool
// made; the copy equals the source row for row, the desk shows the same
// figures on both, and a new charge on the copy gets a voucher number of its
// own. A copy that cannot finish leaves the server's database as it was.
#include "testdb.h"
#include "fixtures.h"

#include "bench/benchdata.h"
#include "charge/voucher.h"
#include "data/dbsetup.h"
#include "reports/dailyreport.h"
#include "reports/exactsum.h"
#include "reports/ledgercopy.h"
#include "reports/receivables.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "setuptool.h"

namespace {

// A few thousand owners and 20,000 vouchers over the benchmarks' three years.
const benchdata::Sizes LedgerSize{2000, 55000, 3000, 20000};

using setuptool::Run;
const auto setupTool = setuptool::run;

// Every row of a statement, its cells joined, for comparing two sides.
QStringList rows(Connection &connection, const QString &sql)
{
    DataSet set(connection);
    set.open(sql);
    QStringList all;
    const int columns = int(set.fieldNames().size());
    for (set.first(); !set.eof(); set.next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << set.textAt(set.currentRow(), c);
        all << cells.join(QLatin1Char('|'));
    }
    return all;
}

QString scalar(Connection &connection, const QString &sql)
{
    const QStringList all = rows(connection, sql);
    return all.value(0);
}

// An amount as the one decimal it stands for ("12.50" and "12.5" alike).
QString decimal(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("<null>");
    ExactSum s;
    return s.addText(text) ? s.text() : QStringLiteral("not a number: ") + text;
}

QStringList amounts(Connection &connection, const QString &sql)
{
    DataSet set(connection);
    set.open(sql);
    QStringList all;
    for (set.first(); !set.eof(); set.next())
        all << set.asText(QStringLiteral("k")) + QLatin1Char('=') + decimal(set.asText(QStringLiteral("v")));
    return all;
}

} // namespace

class TestLedgerCopy : public QObject
{
    Q_OBJECT
    QTemporaryDir scratch;

    // A new SQLite ledger of `size`, generated as the benchmarks' is.
    QString generatedSource(const QString &name, const benchdata::Sizes &size)
    {
        const QString file = scratch.filePath(name);
        Connection client(QStringLiteral("generate"));
        const std::unique_ptr<benchdata::RawEngine> raw = benchdata::open(QStringLiteral("sqlite:") + file, client);
        benchdata::generate(client, *raw, size);
        return QStringLiteral("sqlite:") + file;
    }

private slots:
    void initTestCase()
    {
        if (testdb::engine() != Engine::Postgres)
            QSKIP("the copy goes to the test run's PostgreSQL server");
    }
    void init() { fixture::resetProcess(); }

    void copyEqualsSourceAndServesTheDesk()
    {
        QElapsedTimer timer;
        timer.start();
        const QString source = generatedSource(QStringLiteral("site.db"), LedgerSize);
        const double generated = timer.restart() / 1000.0;
        // A voucher deleted after the last one was charged: its number is
        // never handed out again, on the server either.
        Connection src(QStringLiteral("source"));
        src.open(source);
        const qint64 lastVoucher = scalar(src, QStringLiteral("select max(id) from dlyndx")).toLongLong();
        src.exec(QStringLiteral("delete from bill where 单号=%1").arg(lastVoucher));
        src.exec(QStringLiteral("delete from dlyndx where id=%1").arg(lastVoucher));

        const QString target = testdb::preparedDatabase();
        timer.restart();
        const Run run = setupTool({QStringLiteral("--copy-from"), source, target});
        const double copied = timer.elapsed() / 1000.0;
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        qInfo("generated in %.1f s, copied and compared in %.1f s", generated, copied);
        // The comparison is printed, one line per table, every one equal.
        for (const schema::Table &table : schema::tables())
            QVERIFY2(run.out.contains(
                         QRegularExpression(QStringLiteral("\\n  %1 +行数 (\\d+) = \\1 .*一致\\n").arg(table.name))),
                     qPrintable(table.name + "\n" + run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("不一致")), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("已复制 bill:")));

        Connection copy(QStringLiteral("copy"));
        copy.open(target);
        const ledgercopy::Comparison comparison = ledgercopy::compare(src, copy);
        QVERIFY2(comparison.equal(), qPrintable(comparison.lines().join('\n')));
        QCOMPARE(comparison.tables.size(), schema::tables().size());
        QVERIFY(comparison.tables[2].source.rows > 50000); // bill: the size asked for

        // Row for row: ids, amounts to the digit, date-times to the second.
        for (const auto &[table, key, amount] :
             {std::tuple{"bill", "id", "金额"}, std::tuple{"bill", "id", "单价"},
              std::tuple{"dlyndx", "id", "收费金额"}, std::tuple{"yonghu", "id", "面积"}}) {
            const QString sql = QStringLiteral("select %1 as k, %2 as v from %3 order by %1").arg(key, amount, table);
            QCOMPARE(amounts(copy, sql), amounts(src, sql));
        }
        for (const QString &sql :
             {QStringLiteral("select id, 用户id, 状态, 收费日期, 收费方式, 收费人员 from dlyndx order by id"),
              QStringLiteral("select id, 单号, 费用, 截止日期, 是否退费 from bill order by id"),
              QStringLiteral("select 操作人, 日期, 用户id, 退费方式 from tuifei order by 日期, 用户id, 操作人"),
              QStringLiteral("select 编号, 用户名, 密码, 开票 from users order by 编号"),
              QStringLiteral("select content, datetime from log order by datetime, content"),
              QStringLiteral("select 票种 from piao order by 票种"), QStringLiteral("select version from system")})
            QCOMPARE(rows(copy, sql), rows(src, sql));

        // The desk shows the same figures on the copy as on the source.
        dailyreport::Choice month{QDate(2026, 11, 1), QDate(2026, 11, 30), QString(), {}};
        dailyreport::Choice everything{benchdata::FirstDay, benchdata::LastDay, QString(), {}};
        everything.ticked.fill(true);
        for (const dailyreport::Choice &choice : {month, everything}) {
            const QString onSource = dailyreport::totalsOf(src, choice).line();
            QCOMPARE(dailyreport::totalsOf(copy, choice).line(), onSource);
            QVERIFY2(!onSource.contains(QStringLiteral("现金合计:0.00")), qPrintable(onSource));
        }
        QCOMPARE(receivables::caption(receivables::total(copy, QString())),
                 receivables::caption(receivables::total(src, QString())));
        QCOMPARE(receivables::total(copy, QStringLiteral("17")), receivables::total(src, QStringLiteral("17")));

        // A new voucher on the copy takes the next number, past the deleted one.
        DataSet owner(copy);
        Voucher voucher(copy, owner);
        voucher.loadOwner(QStringLiteral("7"));
        voucher.create();
        QCOMPARE(voucher.id().toLongLong(), lastVoucher + 1);
        DataSet lines(copy);
        lines.openForAppend(QStringLiteral("bill"));
        appendLine(lines, {voucher.id(), QStringLiteral("水费(住宅)"), QStringLiteral("12.34"), QStringLiteral("1.5"),
                           std::nullopt});
        voucher.charge(QStringLiteral("现金"), QStringLiteral("12.34"), QStringLiteral("收费员"),
                       QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
        QCOMPARE(scalar(copy, QStringLiteral("select 状态 from dlyndx where id=") + voucher.id()), QString("1"));
        QVERIFY(scalar(copy, QStringLiteral("select max(id) from bill")).toLongLong() >
                comparison.tables[2].source.highestKey.toLongLong());
    }

    // What the comparison sees: one cent more on one line on either side
    // makes the table differ.
    void comparisonFindsADifference()
    {
        const QString source = generatedSource(QStringLiteral("small.db"), {40, 300, 10, 10});
        const QString target = testdb::preparedDatabase();
        Connection src(QStringLiteral("source"));
        src.open(source);
        Connection copy(QStringLiteral("copy"));
        copy.open(target);
        ledgercopy::copy(src, copy);
        QVERIFY(ledgercopy::compare(src, copy).equal());
        copy.exec(QStringLiteral("update bill set 金额 = 金额 + 0.01 where id = 17"));
        const ledgercopy::Comparison after = ledgercopy::compare(src, copy);
        QVERIFY(!after.equal());
        QVERIFY(after.tables[2].line().startsWith("bill "));
        QVERIFY2(after.tables[2].line().contains(" ≠ ") && after.tables[2].line().endsWith("不一致"),
                 qPrintable(after.tables[2].line()));
        QVERIFY(after.tables[1].equal()); // dlyndx untouched
    }

    // Refusals and failures leave the server's database as the set-up tool
    // made it: a target that holds a site's rows, a source amount that is no
    // number (met after two tables went over), a target without the tables.
    void copyIsAllOrNothing()
    {
        const QString source = generatedSource(QStringLiteral("bad.db"), {40, 300, 10, 10});
        const QString target = testdb::preparedDatabase();
        Connection copy(QStringLiteral("copy"));
        copy.open(target);
        const QStringList before = rows(copy, QStringLiteral("select 用户名 from users order by 编号")) +
                                   rows(copy, QStringLiteral("select 票种, 价格 from piao order by 票种"));

        // An amount that is no number, in the third table copied.
        Connection src(QStringLiteral("source"));
        src.open(source);
        src.exec(QStringLiteral("update bill set 金额 = '12元' where id = 250"));
        src.close();
        Run run = setupTool({QStringLiteral("--copy-from"), source, target});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("没有复制:向目标数据库写入表 bill 失败")) &&
                     run.err.contains(QStringLiteral("12元")),
                 qPrintable(run.err));
        for (const char *table : {"yonghu", "dlyndx", "bill", "tuifei", "log"})
            QCOMPARE(scalar(copy, QStringLiteral("select count(*) from ") + table), QString("0"));
        QCOMPARE(rows(copy, QStringLiteral("select 用户名 from users order by 编号")) +
                     rows(copy, QStringLiteral("select 票种, 价格 from piao order by 票种")),
                 before);

        // A target that already holds an owner.
        src.open(source);
        src.exec(QStringLiteral("update bill set 金额 = '12' where id = 250"));
        src.close();
        copy.exec(QStringLiteral("insert into yonghu (姓名, 房号) values ('王伟', '1-101')"));
        run = setupTool({QStringLiteral("--copy-from"), source, target});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("目标数据库里已经有数据(表 yonghu)")), qPrintable(run.err));
        QCOMPARE(scalar(copy, QStringLiteral("select count(*) from dlyndx")), QString("0"));

        // A database without the tables, and a source that is not SQLite.
        const QString bare = testdb::emptyDatabase();
        run = setupTool({QStringLiteral("--copy-from"), source, bare});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("目标数据库还没有本系统的数据表")), qPrintable(run.err));
        run = setupTool({QStringLiteral("--copy-from"), target, bare});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("复制的来源应是嵌入式数据库")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestLedgerCopy)

#include "tst_reports_ledgercopy.moc"
