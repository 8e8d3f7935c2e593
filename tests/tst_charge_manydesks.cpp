// Several front desks at once, each a real process: they charge and discard
// vouchers of owners they share, clean up as every voucher window does, and
// one desk dies with a voucher open. Whatever the timing, no charged voucher
// loses a line, the lines of each add up to what was charged, no line is left
// without its voucher, and the dead desk's voucher is cleaned up by the live
// ones. (bench_manydesks runs the same load for longer and counts.)
#include "testdb.h"
#include "fixtures.h"

#include "bench/deskload.h"

#include <QTest>

class TestManyDesks : public QObject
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

    void chargesSurviveEachOthersCleanUp()
    {
        const int desks = 4;
        const int milliseconds = 4000;
        QStringList owners;
        for (int i = 0; i < 3; ++i)
            owners << QString(
                fixture::addOwner(QString("业主%1").arg(i), QString("9-90%1").arg(i), "88", "2026-06-30"));

        deskload::Desks run(session->connectionString, owners);
        const QString dyingVoucher = run.startDyingDesk();
        QVERIFY(!dyingVoucher.isEmpty());
        for (int i = 0; i < desks; ++i)
            run.startDesk(milliseconds, quint32(1000 + i));
        // The dying desk goes early enough for the live desks' clean-ups to find it.
        QTest::qWait(milliseconds / 4);
        run.killDyingDesk();

        QStringList problems;
        const deskload::DeskTally tally = run.finish(&problems, milliseconds + 60000);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        qInfo("%s: %d charged, %d discarded, %d refused (last: %s)", qPrintable(testdb::engineName()), tally.charged,
              tally.discarded, tally.failed, qPrintable(tally.lastError));
        QVERIFY2(tally.charged > desks, "the desks hardly charged: the run shows nothing");

        const QStringList broken = deskload::violations(deskSession()->connection);
        QVERIFY2(broken.isEmpty(),
                 qPrintable(QString("%1 problems, e.g.\n").arg(broken.size()) + broken.mid(0, 10).join('\n')));
        // Every live desk closed its own vouchers; the dead desk's was
        // removed by a live desk's clean-up, with its line.
        QCOMPARE(deskload::openVouchers(deskSession()->connection), QStringList());
        QCOMPARE(testdb::scalar("select count(*) from bill where 单号=" + dyingVoucher), QString("0"));
        QCOMPARE(testdb::scalar("select count(*) from dlyndx where 状态='1'"), QString::number(tally.charged));
    }
};

int main(int argc, char **argv)
{
    const int desk = deskload::childMain(argc, argv);
    if (desk >= 0)
        return desk;
    QCoreApplication app(argc, argv);
    TestManyDesks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_charge_manydesks.moc"
