// The voucher life cycle on both engines: creation with the id read back,
// lines and their rounded total, the owner's paid-until date written by the
// charge alone, charging all or nothing, refused values that write nothing,
// and two front desks charging at once on two connections.
#include "testdb.h"
#include "fixtures.h"

#include "charge/voucher.h"
#include "data/dberror.h"

#include <QTest>

using fixture::addOwner;
using fixture::paidUntil;

class TestVoucher : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

    static FeeLine line(const QString &voucherId, const QString &fee, const QString &amount,
                        std::optional<QDate> due = std::nullopt, const QString &unitPrice = "1.5")
    {
        return {voucherId, fee, amount, unitPrice, due};
    }

    // A new voucher for one owner and a line appender, as the charge voucher
    // window holds them.
    struct Desk
    {
        DataSet ownerRow{deskSession()->connection};
        Voucher voucher{deskSession()->connection, ownerRow};
        DataSet appender{deskSession()->connection};

        explicit Desk(const QString &owner)
        {
            voucher.loadOwner(owner);
            voucher.create();
            appender.openForAppend("bill");
        }
        void add(const QString &fee, const QString &amount, std::optional<QDate> due = std::nullopt,
                 const QString &unitPrice = "1.5")
        {
            appendLine(appender, line(voucher.id(), fee, amount, due, unitPrice));
        }
    };

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
    }
    void cleanup() { session.reset(); }

    void createsOneEmptyVoucherWithItsOwnId()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        DataSet ownerRow(deskSession()->connection);
        Voucher v(deskSession()->connection, ownerRow);
        v.loadOwner(owner);
        QCOMPARE(ownerRow.asText("姓名"), QString("张三"));
        v.create();
        QVERIFY(!v.id().isEmpty());
        QCOMPARE(testdb::column("select id from dlyndx"), QStringList({v.id()}));
        QCOMPARE(testdb::scalar("select 用户id from dlyndx where id=" + v.id()), owner);
        QCOMPARE(testdb::scalar("select 状态 from dlyndx"), QString("<null>"));
        QVERIFY(!v.isCharged());
        QCOMPARE(v.refresh(), 0.0); // no lines: the missing sum reads as 0
        QCOMPARE(v.lines().recordCount(), 0);
    }

    void totalIsRoundedSum_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<double>("total");
        QTest::newRow("half cent up") << QStringList({"37.875"}) << 37.88;
        QTest::newRow("from several lines") << QStringList({"100", "13.625"}) << 113.63;
        QTest::newRow("0.625") << QStringList({"0.5", "0.125"}) << 0.63;
        QTest::newRow("0.125") << QStringList({"0.125"}) << 0.13;
        QTest::newRow("tenths add up") << QStringList({"0.1", "0.2"}) << 0.3;
    }
    void totalIsRoundedSum()
    {
        QFETCH(QStringList, amounts);
        QFETCH(double, total);
        Desk desk(addOwner("李四", "1-102", "80"));
        for (const QString &amount : amounts)
            desk.add("水费(住宅)", amount);
        QCOMPARE(desk.voucher.refresh(), total);
        QCOMPARE(desk.voucher.lines().recordCount(), amounts.size());
    }

    // The paid-until date is the charge's: adding and deleting lines and
    // discarding never touch it; the charge sets the latest due date among
    // the voucher's lines.
    void paidUntilIsWrittenByTheCharge()
    {
        const QString owner = addOwner("王五", "2-201", "90", "2026-06-30");
        Desk desk(owner);
        Voucher &v = desk.voucher;
        desk.add("物业费(住宅)", "1620", QDate(2027, 12, 1));
        desk.add("水费(住宅)", "35");
        desk.add("物业费(商业)", "100", QDate(2027, 6, 1));
        QCOMPARE(paidUntil(owner), QString("2026-06-30"));
        QCOMPARE(testdb::column("select 截止日期 from bill where 费用='水费(住宅)'"), QStringList({"<null>"}));

        v.refresh();
        for (v.lines().first(); !v.lines().eof(); v.lines().next())
            if (v.lines().asText("费用") == "物业费(住宅)")
                break;
        v.deleteCurrentLine();
        QCOMPARE(paidUntil(owner), QString("2026-06-30"));
        desk.add("物业费(住宅)", "1620", QDate(2028, 1, 1));
        QCOMPARE(paidUntil(owner), QString("2026-06-30"));

        v.charge("现金", "1720", "收费员", QDateTime(QDate(2027, 1, 2), QTime(10, 0)));
        QCOMPARE(paidUntil(owner), QString("2028-01-01"));
        QCOMPARE(desk.ownerRow.asText("截止日期"), QString("2028-01-01")); // the shared owner row shows it too
    }

    void withoutPropertyFeesTheDateStays_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("a date") << "2026-06-30";
        QTest::newRow("no date") << "";
    }
    void withoutPropertyFeesTheDateStays()
    {
        QFETCH(QString, before);
        const QString owner = addOwner("赵六", "2-202", "60", before);
        Desk charged(owner);
        charged.add("水费(住宅)", "35");
        charged.voucher.charge("现金", "35", "收费员", QDateTime(QDate(2027, 1, 2), QTime(10, 0)));
        QCOMPARE(paidUntil(owner), before);
        Desk discarded(owner);
        discarded.add("物业费(住宅)", "1080", QDate(2027, 5, 5));
        QVERIFY(discarded.voucher.discardIfOpen());
        QCOMPARE(paidUntil(owner), before);
    }

    // Two desks draw up vouchers for one owner: A charges a property fee,
    // then B discards its own. B's discard must not wipe A's date.
    void twoDesksOnOneOwner()
    {
        const QString owner = addOwner("孙八", "2-203", "80", "2026-06-30");
        Connection second("desk-b");
        second.open(session->connectionString);
        DataSet rowB(second);
        Voucher b(second, rowB);
        b.loadOwner(owner);
        b.create();
        DataSet appendB(second);
        appendB.openForAppend("bill");
        appendLine(appendB, line(b.id(), "物业费(住宅)", "1440", QDate(2027, 9, 9)));

        Desk a(owner);
        a.add("物业费(住宅)", "1440", QDate(2027, 10, 10));
        a.voucher.charge("现金", "1440", "甲", QDateTime(QDate(2026, 10, 10), QTime(9, 0)));
        QCOMPARE(paidUntil(owner), QString("2027-10-10"));
        QVERIFY(b.discardIfOpen());
        QCOMPARE(paidUntil(owner), QString("2027-10-10"));
        QCOMPARE(fixture::vouchers(), 1);
    }

    // Another voucher's lines and the other owners are never touched.
    void discardTakesOnlyItsOwnRows()
    {
        Desk a(addOwner("甲", "3-301", "50"));
        Desk b(addOwner("乙", "3-302", "50"));
        a.add("水费(住宅)", "10");
        b.add("水费(住宅)", "20");
        QVERIFY(a.voucher.discardIfOpen());
        QCOMPARE(testdb::column("select id from dlyndx"), QStringList({b.voucher.id()}));
        QCOMPARE(testdb::column("select 金额 from bill where 单号=" + b.voucher.id()).size(), 1);
        QCOMPARE(fixture::lines(), 1);
    }

    // When the charge fails half-way (the owner row is gone, so its date
    // cannot be written) nothing of it stays: the voucher is still open and
    // can be discarded.
    void chargeIsAllOrNothing()
    {
        const QString owner = addOwner("丙", "4-401", "60", "2026-01-31");
        Desk desk(owner);
        desk.add("物业费(住宅)", "1080", QDate(2027, 5, 5));
        testdb::exec("delete from yonghu where id=" + owner);
        QVERIFY_THROWS_EXCEPTION(DbError, desk.voucher.charge("现金", "1080", "收费员", QDateTime::currentDateTime()));
        QVERIFY(!desk.voucher.isCharged());
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + desk.voucher.id()), QString("<null>"));
        QCOMPARE(testdb::scalar("select 收费金额 from dlyndx where id=" + desk.voucher.id()), QString("<null>"));
        QVERIFY(desk.voucher.discardIfOpen());
        QCOMPARE(fixture::vouchers(), 0);
        QCOMPARE(fixture::lines(), 0);
    }

    void chargeWritesTheValuesAsTyped()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        DataSet ownerRow(deskSession()->connection);
        Voucher v(deskSession()->connection, ownerRow);
        v.loadOwner(owner);
        v.create();
        const QDateTime when(QDate(2026, 3, 8), QTime(2, 30, 15));
        v.charge(" 现金 ", " 120.5 ", "收费员", when);
        QVERIFY(v.isCharged());
        DataSet row(deskSession()->connection);
        row.open("select * from dlyndx where id=" + v.id());
        QCOMPARE(row.asText("状态"), QString("1"));
        QCOMPARE(row.asDateTime("收费日期"), when);
        QCOMPARE(row.asFloat("收费金额"), 120.5);
        QCOMPARE(row.asText("收费方式"), QString(" 现金 "));
        QCOMPARE(row.asText("收费人员"), QString("收费员"));
        QVERIFY(!v.discardIfOpen()); // a charged voucher stays
        QCOMPARE(fixture::vouchers(), 1);
    }

    // A text that is not a number is refused before anything is written.
    void notANumberWritesNothing_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("unitPrice");
        QTest::newRow("amount with two points") << "1.2.3"
                                                << "1.5";
        QTest::newRow("amount only a point") << "."
                                             << "1.5";
        QTest::newRow("unit price with two points") << "100"
                                                    << "1..5";
    }
    void notANumberWritesNothing()
    {
        QFETCH(QString, amount);
        QFETCH(QString, unitPrice);
        const QString owner = addOwner("钱七", "5-501", "70", "2026-02-28");
        Desk desk(owner);
        Voucher &v = desk.voucher;
        QVERIFY_THROWS_EXCEPTION(DbError, desk.add("物业费(住宅)", amount, QDate(2027, 2, 28), unitPrice));
        QCOMPARE(fixture::lines(), 0);
        QCOMPARE(paidUntil(owner), QString("2026-02-28"));
        QCOMPARE(desk.ownerRow.asText("截止日期"), QString("2026-02-28"));
        // The appender is left clean: the next good line is the only one written.
        desk.add("水费(住宅)", "35");
        QCOMPARE(fixture::lines(), 1);

        QVERIFY_THROWS_EXCEPTION(
            DbError, v.charge("现金", amount == "100" ? "1..2" : amount, "收费员", QDateTime::currentDateTime()));
        QVERIFY(!v.isCharged());
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + v.id()), QString("<null>"));
        // Still open, so closing the window discards it.
        QVERIFY(v.discardIfOpen());
        QCOMPARE(fixture::vouchers(), 0);
    }

    // Two front desks on one database, each with its own connection, charging
    // in step: each gets its own voucher and lines.
    void twoFrontDesksAtOnce()
    {
        const QString ownerA = addOwner("前台甲的业主", "6-601", "100");
        const QString ownerB = addOwner("前台乙的业主", "6-602", "50");
        Connection second("second-front-desk");
        second.open(session->connectionString);
        DataSet rowA(deskSession()->connection), rowB(second);
        Voucher a(deskSession()->connection, rowA), b(second, rowB);
        a.loadOwner(ownerA);
        b.loadOwner(ownerB);
        a.create();
        b.create();
        QVERIFY(a.id() != b.id());
        DataSet appendA(deskSession()->connection), appendB(second);
        appendA.openForAppend("bill");
        appendB.openForAppend("bill");
        appendLine(appendA, line(a.id(), "物业费(住宅)", "1800", QDate(2027, 1, 1)));
        appendLine(appendB, line(b.id(), "物业费(住宅)", "900", QDate(2027, 2, 2)));
        appendLine(appendA, line(a.id(), "水费(住宅)", "10"));
        appendLine(appendB, line(b.id(), "水费(住宅)", "20"));
        QCOMPARE(a.refresh(), 1810.0);
        QCOMPARE(b.refresh(), 920.0);
        const QDateTime now(QDate(2026, 4, 1), QTime(10, 0));
        a.charge("现金", "1810", "甲", now);
        b.charge("银行卡", "920", "乙", now);
        QVERIFY(!a.discardIfOpen());
        QVERIFY(!b.discardIfOpen());

        QCOMPARE(testdb::scalar("select 用户id from dlyndx where id=" + a.id()), ownerA);
        QCOMPARE(testdb::scalar("select 用户id from dlyndx where id=" + b.id()), ownerB);
        QCOMPARE(testdb::scalar("select 收费人员 from dlyndx where id=" + a.id()), QString("甲"));
        QCOMPARE(testdb::scalar("select 收费人员 from dlyndx where id=" + b.id()), QString("乙"));
        QCOMPARE(testdb::column("select 费用 from bill where 单号=" + a.id() + " order by id"),
                 QStringList({"物业费(住宅)", "水费(住宅)"}));
        QCOMPARE(testdb::column("select 费用 from bill where 单号=" + b.id() + " order by id"),
                 QStringList({"物业费(住宅)", "水费(住宅)"}));
        QCOMPARE(paidUntil(ownerA), QString("2027-01-01"));
        QCOMPARE(paidUntil(ownerB), QString("2027-02-02"));
        QCOMPARE(fixture::lines(), 4);
    }

    // The operation log's entry is part of the charge: written with it, and
    // when it cannot be written the charge does not happen either.
    void chargeAndItsLogEntryGoTogether()
    {
        const QString owner = addOwner(" 孙八 ", "7-701", "80", "2026-06-30");
        Desk desk(owner);
        desk.add("物业费(住宅)", "1440", QDate(2027, 6, 30));
        testdb::refuse("insert", "log", "log kept out");
        const QDateTime when(QDate(2026, 7, 1), QTime(9, 0));
        try {
            desk.voucher.charge("现金", "1440", "收费员", when);
            QFAIL("charged without its log entry");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("log kept out"), e.what());
        }
        QVERIFY(!desk.voucher.isCharged());
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + desk.voucher.id()), QString("<null>"));
        QCOMPARE(paidUntil(owner), QString("2026-06-30"));
        QCOMPARE(testdb::column("select content from log"), QStringList());

        testdb::dropRefusal("log");
        desk.voucher.charge("现金", "1440", "收费员", when);
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + desk.voucher.id()), QString("1"));
        QCOMPARE(testdb::column("select content from log"),
                 QStringList({"收费员,进行了进行了物业费的收取:孙八的操作!"}));
    }

    // A charge whose commit reached the database though its answer was lost
    // leaves the desk believing the voucher open; closing the window must not
    // take the lines of what the database holds as charged. Likewise the
    // clean-up's removal: only an open voucher goes, with its lines.
    void onlyAnOpenVoucherIsDiscarded()
    {
        const QString owner = addOwner("周九", "8-801", "80");
        Desk desk(owner);
        desk.add("押金(住宅)", "2000");
        const QString charged = desk.voucher.id();
        testdb::exec("update dlyndx set 状态='1', 收费金额='2000' where id=" + charged);
        QVERIFY(!desk.voucher.discardIfOpen());
        QCOMPARE(fixture::vouchers(), 1);
        QCOMPARE(testdb::column("select 单号 from bill"), QStringList({charged}));
        QVERIFY(!drafts::removeIfOpen(deskSession()->connection, charged));
        QCOMPARE(fixture::lines(), 1);

        Desk open(owner);
        open.add("水费(住宅)", "35");
        QVERIFY(drafts::removeIfOpen(deskSession()->connection, open.voucher.id()));
        QCOMPARE(fixture::vouchers(), 1);
        QCOMPARE(testdb::column("select 单号 from bill"), QStringList({charged}));
    }
};

QTEST_GUILESS_MAIN(TestVoucher)
#include "tst_charge_voucher.moc"
