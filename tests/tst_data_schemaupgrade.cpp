// `velmora-setup --upgrade` on a database of the release before (without the
// shift-close tables and the index of open vouchers): what is missing
// appears, every row stays as it was, a second run changes nothing; and the
// desks' clean-up reads the open vouchers through that index, on a new
// database and on an upgraded one.
#include "testdb.h"
#include "fixtures.h"

#include "charge/drafts.h"
#include "charge/shiftclose.h"
#include "data/dataset.h"
#include "data/dbsetup.h"
#include "data/schema.h"
#include "data/schemaupgrade.h"

#include <QProcess>
#include <QTest>

#include "setuptool.h"

namespace {

using setuptool::Run;
const auto setupTool = setuptool::run;

// Every row of the tables, every column, in a fixed order.
QStringList everyRow(const QStringList &tables)
{
    QStringList all;
    for (const QString &table : tables) {
        DataSet rows(deskSession()->connection);
        rows.open(QStringLiteral("select * from %1").arg(table));
        QStringList order;
        for (int c = 1; c <= rows.fieldNames().size(); ++c)
            order << QString::number(c);
        rows.open(QStringLiteral("select * from %1 order by %2").arg(table, order.join(QLatin1Char(','))));
        for (int row = 0; row < rows.recordCount(); ++row) {
            QStringList cells{table};
            for (int c = 0; c < rows.fieldNames().size(); ++c)
                cells << (rows.valueAt(row, c).isNull() ? QStringLiteral("<null>") : rows.textAt(row, c));
            all << cells.join(QLatin1Char('|'));
        }
    }
    return all;
}

QStringList tableNames(bool withNew)
{
    QStringList names;
    for (const schema::Table &table : schema::tables())
        if (withNew || !table.name.startsWith(QLatin1String("jiaoban")))
            names << table.name;
    return names;
}

// The database as the release before made it.
void makePreviousRelease()
{
    testdb::exec("drop table jiaobanmx");
    testdb::exec("drop table jiaoban");
    testdb::exec("drop index dlyndx_open");
    testdb::exec("drop index dlyndx_用户id");
    testdb::exec("create index dlyndx_用户id on dlyndx (用户id)");
}

// The plan of the clean-up's statement, one line per step.
QString cleanUpPlan()
{
    Connection &connection = deskSession()->connection;
    DataSet plan(connection);
    plan.open(
        (connection.engine() == Engine::Postgres ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) +
        drafts::openVouchersStatement());
    QStringList lines;
    for (int row = 0; row < plan.recordCount(); ++row)
        lines << plan.textAt(row, int(plan.fieldNames().size()) - 1);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestSchemaUpgrade : public QObject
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

    void upgradeKeepsEveryRow()
    {
        dbsetup::loadDemo(deskSession()->connection);
        fixture::addVoucher(fixture::addOwner("赵六", "9-901")); // an open voucher
        makePreviousRelease();
        QVERIFY(!shiftclose::hasTables(deskSession()->connection));
        const QStringList before = everyRow(tableNames(false));
        QVERIFY(before.size() > 100);

        const Run first = setupTool({"--upgrade", session->connectionString});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.out.contains(
                     "已加入:jiaoban、jiaobanmx、jiaoban_操作人_开始时间、jiaoban_结束时间、jiaobanmx_交班id、"
                     "dlyndx_open"),
                 qPrintable(first.out));
        QVERIFY(shiftclose::hasTables(deskSession()->connection));
        QCOMPARE(schemaupgrade::missing(deskSession()->connection), QStringList());
        QCOMPARE(everyRow(tableNames(false)), before);
        QCOMPARE(testdb::scalar("select count(*) from jiaoban"), "0");
        // PostgreSQL's index of an owner's vouchers now holds the voucher id.
        if (deskSession()->connection.engine() == Engine::Postgres) {
            QVERIFY2(first.out.contains("dlyndx_用户id"), qPrintable(first.out));
            const QString definition =
                testdb::scalar("select indexdef from pg_indexes where indexname = 'dlyndx_用户id'");
            QVERIFY2(definition.contains(", id)"), qPrintable(definition));
        }

        // The upgraded database closes a shift; a second run changes nothing.
        Connection &connection = deskSession()->connection;
        QVERIFY(shiftclose::close(connection, shiftclose::load(connection, "收费员", QDateTime::currentDateTime()),
                                  {{"现金", "1"}}, QString(), QDateTime::currentDateTime())
                    .id > 0);
        const QStringList closed = everyRow(tableNames(true));
        const Run second = setupTool({"--upgrade", session->connectionString});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY2(second.out.contains("数据库已是最新,未做改动"), qPrintable(second.out));
        QCOMPARE(everyRow(tableNames(true)), closed);
    }

    void upgradeRefusesADatabaseWithoutTables()
    {
        const QString empty = testdb::emptyDatabase();
        const Run run = setupTool({"--upgrade", empty});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("数据库中还没有本系统的数据表,无需升级"), qPrintable(run.err));
    }

    void cleanUpReadsThePartialIndex_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("new database") << false;
        QTest::newRow("upgraded database") << true;
    }
    void cleanUpReadsThePartialIndex()
    {
        QFETCH(bool, upgraded);
        if (upgraded) {
            makePreviousRelease();
            QCOMPARE(schemaupgrade::upgrade(deskSession()->connection).contains("dlyndx_open"), true);
        }
        const qint64 owner = fixture::addOwner("钱七", "3-301");
        testdb::exec(
            QStringLiteral("insert into dlyndx (用户id, 状态, 收费日期, 收费金额, 收费方式, 收费人员) select %1, '1', "
                           "'2026-03-01 09:00:00', n, '现金', '收费员' from %2")
                .arg(owner)
                .arg(testdb::series(4000)));
        QList<qint64> open;
        for (int i = 0; i < 5; ++i)
            open << fixture::addVoucher(owner);
        testdb::exec("update dlyndx set 状态='' where id=" + QString::number(open.last()));
        testdb::exec("analyze dlyndx");
        const QString plan = cleanUpPlan();
        QVERIFY2(plan.contains("dlyndx_open"), qPrintable(plan));
        QCOMPARE(drafts::openVouchersStatement().count("状态 is null or 状态=''"), 1);
        QStringList ids = testdb::column(drafts::openVouchersStatement() + " order by id");
        QStringList expected;
        for (qint64 id : open)
            expected << QString::number(id);
        QCOMPARE(ids, expected);
    }
};

QTEST_MAIN(TestSchemaUpgrade)
#include "tst_data_schemaupgrade.moc"
