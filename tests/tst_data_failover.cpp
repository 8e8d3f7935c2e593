// A desk on a PostgreSQL primary with a synchronous streaming standby, both
// started here on loopback, the desk's string listing both. A primary set
// read-only refuses a charge whole, with the read-only sentence. Then the
// primary dies in the middle of a charge: the charge ends as "connection
// lost", the next action (standby not yet promoted) reads that the server is
// read-only, and once the standby is promoted the next charge goes through on
// it. On the new primary every charge acknowledged before the failure is
// there, and the interrupted one is either complete or absent — here absent,
// since it was held on a lock when the primary died — and, charged again,
// there once.
#include "testdb.h"
#include "fixtures.h"

#include "charge/voucher.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/errortext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <libpq-fe.h>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <unistd.h>

using fixture::addOwner;
using fixture::paidUntil;

namespace {

const QString Script = QStringLiteral(PGPAIR_SCRIPT);

// Runs the pair script; its output on failure.
QString pair(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), QStringList{Script} + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QStringLiteral("pgpair.sh %1 failed: %2")
            .arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()));
    return QString();
}

// One value from one server, past the desk's connection.
QString ask(const QString &port, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("psql"), {"-h", "127.0.0.1", "-p", port, "-U", "postgres", "-d", "velmora", "-qAt",
                                           "-v", "ON_ERROR_STOP=1", "-c", sql});
    process.waitForFinished(30000);
    if (process.exitCode() != 0)
        return QStringLiteral("<error: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString lead(const QString &shown)
{
    return shown.section(QStringLiteral("\n\n"), 0, 0);
}

} // namespace

class TestFailover : public QObject
{
    Q_OBJECT
    QString dir;
    QString portA; // the first primary
    QString portB; // its standby, promoted in the failover
    std::unique_ptr<DeskSession> desk;

    // A voucher of a new owner with one dated line, as the charge voucher window holds it.
    struct Draft
    {
        DataSet ownerRow{deskSession()->connection};
        Voucher voucher{deskSession()->connection, ownerRow};
        QString owner;
        explicit Draft(const QString &name)
        {
            owner = addOwner(name, "1-" + name.right(3), "80", "2025-01-31");
            voucher.loadOwner(owner);
            voucher.create();
            DataSet appender(deskSession()->connection);
            appender.openForAppend("bill");
            appendLine(appender, {voucher.id(), "物业费", "120", "1.5", QDate(2025, 12, 31)});
        }
        void charge() { voucher.charge("现金", "120", "张三", QDateTime(QDate(2025, 9, 1), QTime(9, 0))); }
    };

    // What the operator reads for a charge that fails.
    static QString refusal(Draft &draft)
    {
        try {
            draft.charge();
        } catch (const DbError &e) {
            return errortext::explain(e.message());
        }
        return QStringLiteral("<charged>");
    }

    // The charge as it stands on a server: state, amount, owner's date, log entries.
    static QString stored(const QString &port, const Draft &draft, const QString &name)
    {
        return ask(port, QStringLiteral("select coalesce(d.状态,'open') || ' ' || "
                                        "coalesce(trim_scale(d.收费金额::numeric)::text,'-') || ' ' || "
                                        "coalesce(y.截止日期::date::text,'-') || ' ' || "
                                        "(select count(*) from log where content like '%%1%') "
                                        "from dlyndx d join yonghu y on y.id=d.用户id where d.id=%2")
                             .arg(name, draft.voucher.id()));
    }

private slots:
    void initTestCase()
    {
        fixture::resetProcess();
        dir = QDir::temp().filePath(QStringLiteral("velmora-failover-%1").arg(::getpid()));
        const QString started = pair({"start", dir, "velmora"});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        portA = portOf("a");
        portB = portOf("b");
        {
            Connection setup("failover-setup");
            setup.open("postgresql:host=127.0.0.1 port=" + portA + " dbname=velmora user=postgres");
            dbsetup::setUp(setup, {});
        }
        // The desk's id.ini lists the primary first and its standby second
        // (the URI form; the keyword form gives libpq the same lists).
        testdb::writeIni(QStringLiteral("postgresql://postgres@127.0.0.1:%1,127.0.0.1:%2/velmora").arg(portA, portB));
        desk = std::make_unique<DeskSession>();
        desk->connect();
        QCOMPARE(testdb::scalar("select inet_server_port()"), portA);
        QCOMPARE(ask(portA, "select sync_state from pg_stat_replication"), QString("sync"));
    }
    void cleanupTestCase()
    {
        desk.reset();
        stopServers();
    }

    // A primary turned read-only under a desk (as when it is being demoted):
    // the charge is refused whole with the read-only sentence, and goes
    // through once the server takes writes again.
    void readOnlyServerRefusesTheWholeCharge()
    {
        Draft draft("只读甲");
        const auto setReadOnly = [&](bool on) {
            QCOMPARE(ask(portA,
                         QStringLiteral("alter system set default_transaction_read_only = %1").arg(on ? "on" : "off")),
                     QString());
            ask(portA, "select pg_reload_conf()");
            // The desk's session reads the new setting at its next statement.
            QTRY_COMPARE_WITH_TIMEOUT(testdb::scalar("show default_transaction_read_only"), QString(on ? "on" : "off"),
                                      10000);
        };
        setReadOnly(true);
        const QString shown = refusal(draft);
        setReadOnly(false);
        QCOMPARE(lead(shown), errortext::sentence(errortext::Cause::ServerReadOnly));
        QVERIFY2(shown.contains("read-only transaction"), qPrintable(shown));
        QCOMPARE(stored(portA, draft, "只读甲"), QString("open - 2025-01-31 0"));
        QCOMPARE(refusal(draft), QString("<charged>"));
        QCOMPARE(stored(portA, draft, "只读甲"), QString("1 120 2025-12-31 1"));
    }

    // A charge whose commit reached the server though its answer did not
    // (the server died right after committing) looks failed to the desk. The
    // operator charges again: the stored voucher says it is charged, so
    // nothing is written twice. The lost answer is played here by a charge
    // refused at its log entry while the same charge is stored behind it.
    void chargeWhoseAnswerWasLostIsNotDoubled()
    {
        Draft draft("失答丁");
        testdb::refuse("insert", "log", "log refused");
        const QString shown = refusal(draft);
        testdb::dropRefusal("log");
        QVERIFY2(shown.contains("log refused"), qPrintable(shown));
        QCOMPARE(stored(portA, draft, "失答丁"), QString("open - 2025-01-31 0"));
        QCOMPARE(ask(portA, QStringLiteral("begin; update dlyndx set 状态='1', 收费金额=120 where id=%1; "
                                           "update yonghu set 截止日期='2025-12-31' where id=%2; "
                                           "insert into log (content, datetime) values ('进行了物业费的收取:失答丁', "
                                           "now()); commit")
                                .arg(draft.voucher.id(), draft.owner)),
                 QString());
        QCOMPARE(refusal(draft), QString("<charged>"));
        QVERIFY(draft.voucher.isCharged());
        QCOMPARE(stored(portA, draft, "失答丁"), QString("1 120 2025-12-31 1"));
    }

    void chargeSurvivesFailover()
    {
        // Charges acknowledged before the failure.
        QStringList before;
        for (int i = 0; i < 5; ++i) {
            Draft draft(QStringLiteral("先收%1").arg(i));
            draft.charge();
            before << draft.voucher.id();
        }
        // The interrupted charge: another session holds the owner's row, so
        // the charge is inside its transaction, waiting, when the primary dies.
        Draft interrupted("断电乙");
        Connection holder("failover-holder");
        holder.open("postgresql:host=127.0.0.1 port=" + portA + " dbname=velmora user=postgres");
        holder.begin();
        holder.exec("select * from yonghu where id=" + interrupted.owner + " for update");

        std::atomic<bool> failed{false};
        QString failError;
        QElapsedTimer sinceFailure;
        std::thread killer([&] {
            const QByteArray conninfo = ("host=127.0.0.1 dbname=velmora user=postgres port=" + portA).toUtf8();
            PGconn *watch = PQconnectdb(conninfo.constData());
            for (int i = 0; i < 400 && PQstatus(watch) == CONNECTION_OK; ++i) {
                PGresult *r = PQexec(watch, "select count(*) from pg_stat_activity where wait_event_type = 'Lock'");
                const bool waiting = PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(r, 0, 0)) != "0";
                PQclear(r);
                if (waiting)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            PQfinish(watch);
            // Not QProcess: this thread runs no Qt event loop.
            const QByteArray command = ("bash '" + Script + "' fail '" + dir + "' a").toLocal8Bit();
            if (std::system(command.constData()) != 0)
                failError = QStringLiteral("pgpair.sh fail did not stop the primary");
            sinceFailure.start();
            failed = true;
        });
        QElapsedTimer charging;
        charging.start();
        const QString interruptedShown = refusal(interrupted);
        const qint64 chargeWaited = charging.elapsed();
        killer.join();
        QVERIFY2(failError.isEmpty(), qPrintable(failError));
        QVERIFY(failed);
        QCOMPARE(lead(interruptedShown), errortext::sentence(errortext::Cause::ConnectionLost));

        // Before the standby is promoted no server of the list takes writes.
        QElapsedTimer meanwhile;
        meanwhile.start();
        const QString beforePromotion = refusal(interrupted);
        const qint64 meanwhileWaited = meanwhile.elapsed();
        QCOMPARE(lead(beforePromotion), errortext::sentence(errortext::Cause::ServerReadOnly));
        // A string naming the standby alone reaches it, and a write there reads the same.
        {
            Connection direct("failover-standby");
            direct.open("postgresql:host=127.0.0.1 port=" + portB + " dbname=velmora user=postgres");
            QString written = QStringLiteral("<written>");
            try {
                direct.exec("insert into log (content, datetime) values ('备机', '2025-09-01 09:00:00')");
            } catch (const DbError &e) {
                written = errortext::explain(e.message());
            }
            QCOMPARE(lead(written), errortext::sentence(errortext::Cause::ServerReadOnly));
        }

        QElapsedTimer promoting;
        promoting.start();
        const QString promoted = pair({"promote", dir, "b"});
        QVERIFY2(promoted.isEmpty(), qPrintable(promoted));
        const qint64 promoteTook = promoting.elapsed();

        // On the new primary: the interrupted charge is not there at all.
        QCOMPARE(stored(portB, interrupted, "断电乙"), QString("open - 2025-01-31 0"));
        for (const QString &id : std::as_const(before))
            QCOMPARE(ask(portB, "select 状态 || ' ' || trim_scale(收费金额::numeric) from dlyndx where id=" + id),
                     QString("1 120"));

        // The next action reconnects to it and the charge goes through, once.
        QElapsedTimer next;
        next.start();
        QCOMPARE(refusal(interrupted), QString("<charged>"));
        const qint64 nextTook = next.elapsed();
        QCOMPARE(testdb::scalar("select inet_server_port()"), portB);
        QCOMPARE(stored(portB, interrupted, "断电乙"), QString("1 120 2025-12-31 1"));
        QCOMPARE(ask(portB, "select count(*) from dlyndx where 状态 is null"), QString("0"));
        QCOMPARE(ask(portB, "select count(*) from bill b where not exists (select 1 from dlyndx d where d.id=b.单号)"),
                 QString("0"));
        Draft after("新主丙");
        after.charge();
        QCOMPARE(stored(portB, after, "新主丙"), QString("1 120 2025-12-31 1"));
        qInfo("interrupted charge failed after %lld ms; before promotion the next action was refused after %lld ms; "
              "promotion took %lld ms; the next charge (reconnecting) took %lld ms; primary down to charge through: "
              "%lld ms",
              chargeWaited, meanwhileWaited, promoteTook, nextTook, sinceFailure.elapsed());
    }

    // The way back: the old primary made afresh as the standby of the new
    // one, then the new one dies at a moment nobody chose while the desk
    // charges one voucher after another. Every acknowledged charge is on the
    // promoted server; the one in flight is whole or absent, never half.
    void failoverAtAnyMoment()
    {
        const QString rebuilt = pair({"standby", dir, "a", "b"});
        QVERIFY2(rebuilt.isEmpty(), qPrintable(rebuilt));
        QCOMPARE(ask(portB, "select sync_state from pg_stat_replication"), QString("sync"));

        // The vouchers are drawn up first, so that the failure meets a charge.
        std::vector<std::unique_ptr<Draft>> drafts;
        for (int i = 0; i < 150; ++i)
            drafts.push_back(std::make_unique<Draft>(QStringLiteral("轮收%1").arg(i, 3, 10, QChar('0'))));

        std::atomic<int> done{0};
        QString failError;
        std::srand(unsigned(::getpid()));
        std::thread killer([&] {
            // After a number of charges nobody chose, then at once.
            const int after = 3 + std::rand() % 40;
            for (int i = 0; i < 20000 && done < after; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const QByteArray command = ("bash '" + Script + "' fail '" + dir + "' b").toLocal8Bit();
            if (std::system(command.constData()) != 0)
                failError = QStringLiteral("pgpair.sh fail did not stop the primary");
        });
        QStringList acknowledged;
        QString inFlight; // the name of the voucher whose charge failed
        Draft *last = nullptr;
        QString shown;
        for (int i = 0; shown.isEmpty(); ++i) {
            const QString name = QStringLiteral("轮收%1").arg(i, 3, 10, QChar('0'));
            if (i >= int(drafts.size())) {
                try {
                    drafts.push_back(std::make_unique<Draft>(name));
                } catch (const DbError &e) {
                    shown = errortext::explain(e.message());
                    break;
                }
            }
            last = drafts[i].get();
            shown = refusal(*last);
            if (shown == QLatin1String("<charged>")) {
                acknowledged << last->voucher.id();
                shown.clear();
                ++done;
            } else {
                inFlight = name;
            }
        }
        killer.join();
        QVERIFY2(failError.isEmpty(), qPrintable(failError));
        QVERIFY2(acknowledged.size() >= 3, qPrintable(shown));
        // Failed in flight, or between two charges: then the next one's
        // reconnect found only the standby, still read-only.
        QVERIFY2(lead(shown) == errortext::sentence(errortext::Cause::ConnectionLost) ||
                     lead(shown) == errortext::sentence(errortext::Cause::ServerReadOnly),
                 qPrintable(shown));

        const QString promoted = pair({"promote", dir, "a"});
        QVERIFY2(promoted.isEmpty(), qPrintable(promoted));
        for (const QString &id : std::as_const(acknowledged))
            QCOMPARE(ask(portA, "select 状态 || ' ' || trim_scale(收费金额::numeric) from dlyndx where id=" + id),
                     QString("1 120"));
        // Nothing half-written anywhere: each charged voucher moved its owner
        // and is logged once, each open one left its owner and log alone.
        QCOMPARE(ask(portA,
                     "select count(*) from dlyndx d join yonghu y on y.id=d.用户id where y.姓名 like '轮收%' and "
                     "(y.截止日期::date::text || ' ' || (select count(*) from log where content like "
                     "'%' || y.姓名 || '%')) <> case when d.状态='1' then '2025-12-31 1' else '2025-01-31 0' end"),
                 QString("0"));
        QVERIFY(ask(portA, "select count(*) from dlyndx d join yonghu y on y.id=d.用户id where y.姓名 like '轮收%'")
                    .toInt() >= 150);
        QString ended = QStringLiteral("before its charge");
        if (!inFlight.isEmpty()) {
            const QString state = stored(portA, *last, inFlight);
            QVERIFY2(state == QLatin1String("open - 2025-01-31 0") || state == QLatin1String("1 120 2025-12-31 1"),
                     qPrintable(state));
            ended = state.startsWith('1') ? QStringLiteral("complete on the new primary")
                                          : QStringLiteral("not there (voucher open)");
            // The desk charges it again; a charge that did commit is not doubled.
            QCOMPARE(refusal(*last), QString("<charged>"));
            QCOMPARE(stored(portA, *last, inFlight), QString("1 120 2025-12-31 1"));
        }
        QCOMPARE(testdb::scalar("select inet_server_port()"), portA);
        qInfo("%lld charges acknowledged before the failure, all on the new primary; the interrupted one: %s; "
              "the desk read: %s",
              qint64(acknowledged.size()), qPrintable(ended),
              lead(shown) == errortext::sentence(errortext::Cause::ConnectionLost) ? "connection lost" : "read-only");
    }

public:
    // Also when a failed check ended the run early: no server outlives the test.
    ~TestFailover() override { stopServers(); }

private:
    void stopServers()
    {
        if (!dir.isEmpty() && QDir(dir).exists())
            pair({"stop", dir});
    }
    QString portOf(const QString &server)
    {
        QFile f(QDir(dir).filePath(server + "/port"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }
};

int main(int argc, char **argv)
{
    qputenv("VELMORA_TEST_ENGINE", "pg");
    QCoreApplication app(argc, argv);
    TestFailover test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_failover.moc"
