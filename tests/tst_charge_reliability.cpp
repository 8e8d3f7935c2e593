// A charge is never lost, doubled or half-written: a desk killed while
// drawing up a voucher (a real second process, SIGKILL), leftovers cleaned up
// while live desks keep theirs, a voucher window whose creation failed, money
// typed as plain decimals stored exactly, lost PostgreSQL connections and a
// restarted server, file dialogs that leave SQLite's locks alone, errors an
// operator can act on, and the connection string's quoted values.
//
// The program also serves as the second desk of its own tests:
//   VELMORA_DESK=CONNECTION VELMORA_DESK_OWNER=ID  opens a voucher, adds a
//     property-fee line, prints "voucher ID backend PID" and waits for stdin
//     to close;
//   VELMORA_LOCKS=FILE  prints the pid holding a POSIX lock on FILE, or 0.
#include "testdb.h"
#include "fixtures.h"
#include "uiscript.h"

#include "charge/drafts.h"
#include "charge/pricing.h"
#include "charge/chargevoucherwindow.h"
#include "charge/voucher.h"
#include "data/dberror.h"
#include "data/errortext.h"
#include "data/inifile.h"
#include "ui/filedialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using fixture::addOwner;
using fixture::paidUntil;

namespace {

// Runs as the second desk when VELMORA_DESK is set. It opens its own connection, creates a voucher
// for the owner id in VELMORA_DESK_OWNER, appends one property-fee line to it and reports on
// stdout. The printed line "voucher ID backend PID" has exactly four words, which
// DeskProcess::ready splits and reads at positions 1 and 3.
int runDesk()
{
    // Any DbError from opening, loading, creating or appending ends the child with status 1 and
    // its message on stderr, which the parent forwards to its own log; ready() then gets no line
    // and returns false.
    try {
        Connection connection(QStringLiteral("desk"));
        connection.open(qEnvironmentVariable("VELMORA_DESK"));
        DataSet owner(connection);
        Voucher voucher(connection, owner);
        voucher.loadOwner(qEnvironmentVariable("VELMORA_DESK_OWNER"));
        voucher.create();
        DataSet appender(connection);
        appender.openForAppend(QStringLiteral("bill"));
        // The line refers to the voucher just created, so create() must come first; its amounts
        // and date are fixed values, not taken from pricing.
        appendLine(appender, {voucher.id(), QStringLiteral("物业费(住宅)"), QStringLiteral("1440"),
                              QStringLiteral("1.5"), QDate(2030, 1, 1)});
        // SQLite has no server process, so "0" keeps the printed line at four words.
        QString backend = QStringLiteral("0");
        if (connection.engine() == Engine::Postgres) {
            DataSet pid(connection);
            // pg_backend_pid() is the server process serving this connection; the parent uses it
            // to wait until a killed desk's session has left pg_stat_activity.
            pid.open(QStringLiteral("select pg_backend_pid() as pid"));
            backend = pid.asText(QStringLiteral("pid"));
        }
        std::printf("voucher %s backend %s\n", qPrintable(voucher.id()), qPrintable(backend));
        // With stdout going to a pipe it is block-buffered, so without the flush the parent would
        // not see the line until the child exited.
        std::fflush(stdout);
        char buffer[64];
        // Blocks until stdin reaches end of file, keeping the connection and its voucher alive;
        // the parent ends this by closing its write channel, or kills the process to stand for a
        // crash.
        while (std::fgets(buffer, sizeof buffer, stdin)) {}
        return 0; // a desk that ends normally would have closed its window first
    } catch (const DbError &e) {
        std::fprintf(stderr, "desk: %s\n", e.what());
        return 1;
    }
}

// Runs when VELMORA_LOCKS is set. F_GETLK asks whether a write lock over the whole file (start 0,
// length 0 meaning up to its end) would be blocked, and who holds the blocking lock. Locks held by
// the calling process itself are never reported, so the probe must run in a process other than the
// desk whose lock is checked.
int runLocks()
{
    const int fd = ::open(QFile::encodeName(qEnvironmentVariable("VELMORA_LOCKS")).constData(), O_RDWR);
    // An unopenable file returns 1 with nothing printed, so lockHolder yields an empty string and
    // any pid comparison fails.
    if (fd < 0)
        return 1;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, F_GETLK, &probe) != 0)
        return 1;
    // The kernel rewrites l_type to F_UNLCK when nothing would block; otherwise l_pid names the
    // holder.
    std::printf("%d\n", probe.l_type == F_UNLCK ? 0 : int(probe.l_pid));
    return 0;
}

// A second desk in a process of its own.
struct DeskProcess
{
    // Its stdout carries the child's report line; stderr is forwarded to the parent's rather than
    // captured.
    QProcess process;
    // Filled by ready() from the child's line; empty until ready() returns true.
    QString voucherId;
    // The child's PostgreSQL backend pid as text, or "0" on SQLite.
    QString backend;

    // Starts this same test binary with VELMORA_DESK and VELMORA_DESK_OWNER added to the inherited
    // environment, so main dispatches to runDesk instead of the tests. The start is asynchronous:
    // ready() must be called before voucherId or backend are read.
    DeskProcess(const QString &connectionString, const QString &owner)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_DESK", connectionString);
        env.insert("VELMORA_DESK_OWNER", owner);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
    }
    // Waits up to 10 s for the start and up to 20 s per read until a whole line is buffered, then
    // parses it. For "voucher 12 backend 345\n", simplified() drops the newline and split gives
    // four words, so voucherId becomes "12" and backend "345". A child that exits, times out or
    // prints another shape yields false.
    bool ready()
    {
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000))
                return false;
        const QStringList words = QString::fromUtf8(process.readLine()).simplified().split(' ');
        if (words.size() != 4)
            return false;
        voucherId = words[1];
        backend = words[3];
        return true;
    }
    // On Unix QProcess::kill sends SIGKILL, so the child gets no chance to end its transaction or
    // remove its voucher, which is the crash the clean-up tests need.
    void kill()
    {
        process.kill(); // SIGKILL
        process.waitForFinished(10000);
    }
    // A child still running is ended normally by closing its stdin, which ends runDesk's read
    // loop; only if it has not finished within 10 s is it killed. A child already killed is
    // NotRunning and is left alone.
    ~DeskProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.closeWriteChannel();
            if (!process.waitForFinished(10000))
                kill();
        }
    }
};

// Runs the probe mode of this binary on the file and returns its trimmed output: a holder pid, "0"
// for no lock, or an empty string when the probe failed.
QString lockHolder(const QString &file)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_LOCKS", file);
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {});
    probe.waitForFinished(10000);
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
}

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    std::unique_ptr<UiScript> ui;

    // Chooses the engine-specific branches and skips below.
    bool pg() const { return testdb::engine() == Engine::Postgres; }

    // On PostgreSQL a killed desk's session ends shortly after its socket closes.
    void waitForBackendGone(const QString &backend)
    {
        // Polls up to 20 s until the backend pid disappears from pg_stat_activity; on SQLite it
        // returns at once. Checks made right after a kill would otherwise race the server's own
        // ending of that session.
        if (pg())
            QTRY_COMPARE_WITH_TIMEOUT(testdb::scalar("select count(*) from pg_stat_activity where pid=" + backend),
                                      QString("0"), 20000);
    }

private slots:
    // Runs before each test function: process state is reset, a fresh database session and UI
    // script are built, and the operator is one allowed to charge.
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        ui = std::make_unique<UiScript>();
        shared.currentOperator = "收费员";
        shared.chargePermission = "是"; // the front desk is for those who may charge
    }
    void cleanup()
    {
        ui.reset();
        session.reset();
    }

    // A desk killed after adding a property-fee line: the owner's date stays
    // as it was, and the next clean-up removes exactly that voucher and its
    // lines, while the vouchers of a live desk in another process and of this
    // desk stay.
    void killedDeskIsCleanedUpLiveDesksStay()
    {
        // The owner's paid-until date starts at 2026-06-30, the value later compared to show the
        // killed desk's line moved nothing.
        const QString owner = addOwner("王五", "2-201", "90", "2026-06-30");
        DataSet ownerRow(deskSession()->connection);
        Voucher mine(deskSession()->connection, ownerRow);
        mine.loadOwner(owner);
        // This desk's own voucher, with no lines, created through the desk session the sweeps run
        // on; it must survive every sweep.
        mine.create();

        DeskProcess killed(session->connectionString, owner);
        QVERIFY(killed.ready());
        DeskProcess live(session->connectionString, owner);
        QVERIFY(live.ready());
        // Three vouchers, this desk's and one per child, but only two lines, since only the
        // children append one.
        QCOMPARE(fixture::vouchers(), 3);
        QCOMPARE(fixture::lines(), 2);

        // With all three holders alive the sweep removes nothing and returns an empty list.
        QCOMPARE(drafts::sweep(deskSession()->connection), QList<qint64>()); // every desk is alive
        killed.kill();
        waitForBackendGone(killed.backend);
        QCOMPARE(paidUntil(owner), QString("2026-06-30"));

        // After the kill the sweep returns exactly the killed desk's voucher id; the checks that
        // follow show it removed that voucher and its line while this desk's and the live child's
        // voucher stay.
        QCOMPARE(drafts::sweep(deskSession()->connection), QList<qint64>({killed.voucherId.toLongLong()}));
        QCOMPARE(testdb::column("select id from dlyndx order by id"), QStringList({mine.id(), live.voucherId}));
        QCOMPARE(testdb::column("select 单号 from bill"), QStringList({live.voucherId}));
        QCOMPARE(paidUntil(owner), QString("2026-06-30"));
        // A second sweep right after returns an empty list, so a voucher already swept is not
        // reported again.
        QCOMPARE(drafts::sweep(deskSession()->connection), QList<qint64>());
    }

    // Opening a voucher window cleans up too.
    void voucherWindowCleansUp()
    {
        const QString owner = addOwner("李四", "1-102", "80");
        DeskProcess killed(session->connectionString, owner);
        QVERIFY(killed.ready());
        killed.kill();
        waitForBackendGone(killed.backend);
        // The driver runs while the window is open: by then the killed desk's voucher and line are
        // gone, and the only voucher left is the one the window created.
        ui->onWindow("TForm10", [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            QCOMPARE(testdb::column("select id from dlyndx"), QStringList({w->voucher().id()}));
            QCOMPARE(fixture::lines(), 0);
        });
        shared.selectedOwnerId = owner;
        modal::open<ChargeVoucherWindow>(nullptr);
        // The clean-up on opening shows no message box.
        QCOMPARE(ui->messages.size(), 0);
    }

    // With the database held by another desk the voucher cannot be created:
    // the error names the cause, the window closes, nothing stays behind.
    void failedCreationClosesTheWindow()
    {
        const QString owner = addOwner("张三", "1-101", "75.75");
        Connection other("other-desk");
        other.open(session->connectionString);
        // On PostgreSQL the other connection holds an exclusive lock on dlyndx inside an open
        // transaction; on SQLite BEGIN IMMEDIATE takes the database's write lock at once. The 200
        // ms limits make the blocked creation fail quickly instead of waiting.
        if (pg()) {
            other.exec("begin");
            other.exec("lock table dlyndx in exclusive mode");
            testdb::exec("set lock_timeout = '200ms'");
        } else {
            other.exec("begin immediate");
            testdb::exec("PRAGMA busy_timeout = 200");
        }
        // The driver only records into these flags; they are checked after modal::open has
        // returned and the lock is released.
        bool closedAtOnce = false;
        bool buttonsOff = false;
        ui->onWindow("TForm10", [&](QDialog *d) {
            auto *w = static_cast<ChargeVoucherWindow *>(d);
            closedAtOnce = !w->isVisible();
            buttonsOff = !fixture::control<QPushButton>(w, "btn1")->isEnabled() &&
                         !fixture::control<QPushButton>(w, "btn11")->isEnabled() &&
                         !fixture::control<QPushButton>(w, "btn12")->isEnabled();
            // QAbstractButton::click does nothing on a disabled button, so this shows a disabled
            // btn11 starts nothing.
            fixture::control<QPushButton>(w, "btn11")->click(); // does nothing now
        });
        shared.selectedOwnerId = owner;
        modal::open<ChargeVoucherWindow>(nullptr);
        // The lock is released only after the window has closed, so creation stayed blocked for
        // the whole time the window was open.
        other.rollback();
        QVERIFY(closedAtOnce);
        QVERIFY(buttonsOff);
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages[0].caption, prompt::errorCaption());
        // The operator's message must begin with the lock sentence; QVERIFY2 prints the actual
        // text when it does not.
        QVERIFY2(ui->messages[0].text.startsWith(errortext::sentence(errortext::Cause::Locked)),
                 qPrintable(ui->messages[0].text));
        // Nothing stays behind: no voucher, no line and no log entry.
        QCOMPARE(fixture::vouchers(), 0);
        QCOMPARE(fixture::lines(), 0);
        QCOMPARE(testdb::column("select content from log"), QStringList());
    }

    // Accepted rows are plain ASCII digits with at most one point and optional blanks around them.
    // Leading zeros are not counted, so "0000000000001.5" passes while "12345678901234.567", with
    // fourteen digits before the point, is refused. Exponents, signs, separators, full-width
    // digits, inf and nan are refused.
    void plainAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole") << "120" << true;
        QTest::newRow("cents") << "120.50" << true;
        QTest::newRow("blanks around") << " 35 " << true;
        QTest::newRow("point first") << ".5" << true;
        QTest::newRow("twelve digits") << "123456789012.99" << true;
        QTest::newRow("leading zeros do not count") << "0000000000001.5" << true;
        QTest::newRow("zero as 0.00") << "0.00" << true;
        QTest::newRow("exponent") << "1e308" << false;
        QTest::newRow("tiny exponent") << "1e-320" << false;
        QTest::newRow("seventeen digits") << "99999999999999999" << false;
        QTest::newRow("fourteen digits before the point") << "12345678901234.567" << false;
        QTest::newRow("negative") << "-3" << false;
        QTest::newRow("plus") << "+3" << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("point alone") << "." << false;
        QTest::newRow("inf") << "inf" << false;
        QTest::newRow("nan") << "nan" << false;
        QTest::newRow("pasted text") << "35元" << false;
        QTest::newRow("full-width digits") << "１２" << false;
        QTest::newRow("thousands separator") << "1,000" << false;
    }
    void plainAmounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // The same text goes through three checks that must agree: the amount test itself, the
        // refusal for charging a voucher, which names 收费金额, and the refusal for a whole line,
        // which names 费用金额.
        QCOMPARE(pricing::isPlainAmount(text), accepted);
        const QString refusal = Voucher::chargeRefusal("现金", text);
        QCOMPARE(refusal.isEmpty(), accepted);
        if (!accepted)
            QVERIFY(refusal.contains("收费金额"));
        const QString line = pricing::fullLineRefusal("水费(住宅)", "12个月", "3.5", text);
        QCOMPARE(line.isEmpty(), accepted);
        if (!accepted)
            QVERIFY(line.contains("费用金额"));
    }

    void monthsBelowOneAreRefused_data()
    {
        QTest::addColumn<QString>("months");
        QTest::newRow("negative") << "-3个月";
        QTest::newRow("zero") << "0个月";
    }
    // Months below one get a refusal naming 收费时长 from both propose and fullLineRefusal. The price
    // lookup returns "1.5" for any fee, so the refusal cannot come from a missing price.
    void monthsBelowOneAreRefused()
    {
        QFETCH(QString, months);
        const pricing::Proposal p = pricing::propose("物业费(住宅)", months, 75.75, QDateTime::currentDateTime(),
                                                     [](const QString &) { return QString("1.5"); });
        QVERIFY(!p.refusal.isEmpty());
        QVERIFY(p.refusal.contains("收费时长"));
        QVERIFY(!p.amount); // nothing proposed, the amount box keeps its text
        QVERIFY(!p.dueDate);
        QVERIFY(pricing::fullLineRefusal("物业费(住宅)", months, "1.5", "100").contains("收费时长"));
    }

    // What is stored is the decimal typed, on PostgreSQL to the last digit.
    void amountsAreStoredAsTyped()
    {
        // A voucher is created, given one line and charged with the same amount; both the line and
        // the voucher must read back as the typed decimal.
        const QString owner = addOwner("钱七", "5-501", "70");
        DataSet ownerRow(deskSession()->connection);
        Voucher v(deskSession()->connection, ownerRow);
        v.loadOwner(owner);
        v.create();
        DataSet appender(deskSession()->connection);
        appender.openForAppend("bill");
        // On SQLite the amount has 15 significant digits, which a double reproduces exactly as
        // decimal text; PostgreSQL gets 19 to show no rounding at all.
        const QString amount = pg() ? "123456789012.3456789" : "123456789012.345";
        // std::nullopt leaves the line's date empty; the unit price 0.123456789 is checked to the
        // last digit on PostgreSQL only.
        appendLine(appender, {v.id(), "水费(住宅)", amount, "0.123456789", std::nullopt});
        v.charge("现金", amount, "收费员", QDateTime::currentDateTime());
        QCOMPARE(testdb::scalar("select cast(金额 as text) from bill"), amount);
        QCOMPARE(testdb::scalar("select cast(收费金额 as text) from dlyndx"), amount);
        if (pg())
            QCOMPARE(testdb::scalar("select cast(单价 as text) from bill"), QString("0.123456789"));
    }

    // A backend terminated from outside: the next action opens a new
    // session and carries on.
    void terminatedBackendReconnects()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        // The pid is that of the backend testdb reads through; another connection terminates it,
        // and the lambda, evaluated anew on each poll, waits up to 20 s until the server no longer
        // lists it.
        const QString backend = testdb::scalar("select pg_backend_pid()");
        Connection other("other-desk");
        other.open(session->connectionString);
        DataSet kill(other);
        kill.open("select pg_terminate_backend(" + backend + ") as done");
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                DataSet left(other);
                left.open("select count(*) as n from pg_stat_activity where pid=" + backend);
                return left.asText("n");
            }(),
            QString("0"), 20000);
        // Adding an owner is the first statement after the termination; it must succeed after
        // exactly one reconnect, and the row it wrote is read back.
        const QString owner = addOwner("孙八", "3-301", "60"); // the next action
        QCOMPARE(deskSession()->connection.reconnects(), 1);
        QCOMPARE(testdb::column("select 房号 from yonghu where id=" + owner), QStringList({"3-301"}));
    }

    // A server of the test's own is stopped and started again: while it is
    // down every action says so in a sentence; once it is back the next
    // action carries on.
    void restartedServerIsReachedAgain()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        // QFINDTESTDATA searches beside this source, which main's QTEST_SET_MAIN_SOURCE_PATH makes
        // possible; the script's start action leaves the chosen port in server/port.
        const QString script = QFINDTESTDATA("pgserver.sh");
        QVERIFY(!script.isEmpty());
        QTemporaryDir dir;
        // The server runs as its own user, which must reach the folder.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther |
                                              QFile::ExeGroup | QFile::ReadGroup);
        // The server's data lives in a subfolder of the temporary folder, which is removed when
        // dir goes out of scope.
        const QString serverDir = dir.filePath("server");
        QCOMPARE(QProcess::execute("bash", {script, "start", serverDir}), 0);
        QFile portFile(serverDir + "/port");
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        const QString port = QString::fromLatin1(portFile.readAll()).trimmed();
        const QString cs = "postgresql:host=127.0.0.1 port=" + port + " dbname=postgres user=postgres";
        Connection desk("restart-desk");
        desk.open(cs);
        desk.exec("create table t (n integer)");
        desk.exec("insert into t values (1)");

        // halt stops the server while desk stays open; the next query must fail with the
        // unreachable sentence at the start of its message.
        QCOMPARE(QProcess::execute("bash", {script, "halt", serverDir}), 0);
        DataSet rows(desk);
        try {
            rows.open("select n from t");
            QFAIL("a stopped server answered");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(errortext::sentence(errortext::Cause::Unreachable)), e.what());
        }
        // After resume the same DataSet runs the query again; the connection reconnects once and
        // the row written before the stop is still there.
        QCOMPARE(QProcess::execute("bash", {script, "resume", serverDir}), 0);
        rows.open("select n from t");
        QCOMPARE(rows.asText("n"), QString("1"));
        QCOMPARE(desk.reconnects(), 1);
        // The exit code of the final stop is not checked.
        desk.close();
        QProcess::execute("bash", {script, "stop", serverDir});
    }

    // Listing the database's folder in a file dialog opens none of its files:
    // this desk keeps its SQLite locks, seen from a second process, and a
    // voucher charged afterwards is seen by a second connection.
    void fileDialogLeavesDatabaseLocksAlone()
    {
        if (pg())
            QSKIP("SQLite only");
        // The SQLite file of the desk session; its -shm companion is the file whose lock is
        // probed.
        const QString file = deskSession()->connection.database().databaseName();
        // A read first, so the connection has the shared-memory file open and locked before the
        // first probe.
        testdb::scalar("select count(*) from dlyndx");
        const QString shm = file + "-shm";
        const QString me = QString::number(QCoreApplication::applicationPid());
        // The lock on -shm must belong to this process. POSIX locks are released when their
        // process closes any descriptor of that file, so a dialog that opened and closed it here
        // would show up as another holder or 0 in the later probe.
        QCOMPARE(lockHolder(shm), me);

        const auto dialog = filedialog::create(nullptr, "打开", QFileInfo(file).absolutePath(), "所有文件 (*)");
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        dialog->show();
        // The model lists the folder in a thread of its own.
        const QString path = QFileInfo(file).absolutePath();
        // QFileSystemModel fills a folder's rows in a thread of its own, so the test polls up to
        // 20 s until at least three entries are there.
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(model->index(path)) >= 3, 20000);
        const QModelIndex folder = model->index(path);
        QStringList types;
        // Column 2 holds each entry's type and the decoration role its icon; asking for both on
        // every row forces the type and icon lookups before the lock is checked again.
        for (int r = 0; r < model->rowCount(folder); ++r) {
            types << model->index(r, 2, folder).data().toString();
            model->index(r, 0, folder).data(Qt::DecorationRole);
        }
        QVERIFY(model->rowCount(folder) >= 3);
        // The listing must include an entry typed 'DB 文件'; on failure all types found are printed.
        QVERIFY2(types.contains("DB 文件"), qPrintable(types.join(',')));
        dialog->close();
        // After the dialog closes the lock on -shm is still held by this process.
        QCOMPARE(lockHolder(shm), me);

        const QString owner = addOwner("张三", "1-101", "75.75");
        DataSet ownerRow(deskSession()->connection);
        Voucher v(deskSession()->connection, ownerRow);
        v.loadOwner(owner);
        v.create();
        // A voucher charged after the dialog must be visible to a separate connection with status
        // "1".
        v.charge("现金", "10", "收费员", QDateTime::currentDateTime());
        Connection second("second-desk");
        second.open(session->connectionString);
        DataSet seen(second);
        seen.open("select * from dlyndx where id=" + v.id());
        QCOMPARE(seen.asText("状态"), QString("1"));
    }

    // Each row pairs a raw driver message with the cause causeOf must find; wording from both
    // engines maps to one cause, e.g. "database is locked" and "canceling statement due to lock
    // timeout" both give Locked, and text matching no cause gives None.
    void operatorSentences_data()
    {
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<int>("cause");
        QTest::newRow("disk full") << "database or disk is full Unable to commit transaction"
                                   << int(errortext::Cause::DiskFull);
        QTest::newRow("pg disk full") << "ERROR:  could not extend file \"base/1/2\": No space left on device"
                                      << int(errortext::Cause::DiskFull);
        QTest::newRow("locked") << "database is locked Unable to fetch row" << int(errortext::Cause::Locked);
        QTest::newRow("pg lock timeout") << "ERROR:  canceling statement due to lock timeout"
                                         << int(errortext::Cause::Locked);
        QTest::newRow("read-only") << "attempt to write a readonly database Unable to fetch row"
                                   << int(errortext::Cause::ReadOnly);
        QTest::newRow("unreachable") << "connection to server at \"10.0.0.2\", port 5432 failed: Connection refused"
                                     << int(errortext::Cause::Unreachable);
        QTest::newRow("timeout") << "timeout expired" << int(errortext::Cause::Unreachable);
        QTest::newRow("lost")
            << "FATAL:  terminating connection due to administrator command\nserver closed the connection unexpectedly"
            << int(errortext::Cause::ConnectionLost);
        QTest::newRow("pg statement timeout")
            << "ERROR:  canceling statement due to statement timeout\n(57014) QPSQL: Unable to create query"
            << int(errortext::Cause::TooSlow);
        QTest::newRow("cancelled at the desk's limit")
            << "ERROR:  canceling statement due to user request" << int(errortext::Cause::TooSlow);
        QTest::newRow("tcp_user_timeout")
            << "could not receive data from server: Connection timed out" << int(errortext::Cause::ConnectionLost);
        QTest::newRow("missing table") << "ERROR:  relation \"x\" does not exist" << int(errortext::Cause::NotSetUp);
        QTest::newRow("other") << "ERROR:  syntax error at or near \"selec\"" << int(errortext::Cause::None);
    }
    void operatorSentences()
    {
        QFETCH(QString, driverText);
        QFETCH(int, cause);
        // explain keeps the trimmed driver text, puts the cause's sentence in front unless the
        // cause is None, and returns an already explained message unchanged.
        QCOMPARE(int(errortext::causeOf(driverText)), cause);
        const QString shown = errortext::explain(driverText);
        QVERIFY(shown.contains(driverText.trimmed()));
        if (cause != int(errortext::Cause::None))
            QVERIFY(shown.startsWith(errortext::sentence(errortext::Cause(cause))));
        QCOMPARE(errortext::explain(shown), shown); // shown once, not twice
    }

    // An empty, a blank and a newline-only text must each still produce a message box with visible
    // text.
    void noErrorBoxIsEmpty()
    {
        for (const QString &text : {QString(), QString(" "), QString("\n")}) {
            prompt::showError(nullptr, text);
            QVERIFY(!ui->messages.last().text.trimmed().isEmpty());
        }
    }

    // maskPassword replaces the password only as a value or a whole word: "e" in "connection
    // refused, password=e" is masked after password= while the e's in the words before stay, and
    // "pass" inside "password" is not masked at all.
    void passwordMaskedAsValueOnly_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("masked");
        QTest::newRow("one letter") << "connection refused, password=e"
                                    << "e"
                                    << "connection refused, password=***";
        QTest::newRow("quoted") << "bad: password='s3 cret' host=x"
                                << "s3 cret"
                                << "bad: password=*** host=x";
        QTest::newRow("uri") << "postgresql://desk:pw1@db/velmora"
                             << "pw1"
                             << "postgresql://desk:***@db/velmora";
        QTest::newRow("as a word") << "role s3cret not found"
                                   << "s3cret"
                                   << "role *** not found";
        QTest::newRow("inside a word stays") << "FATAL: password authentication failed"
                                             << "pass"
                                             << "FATAL: password authentication failed";
    }
    void passwordMaskedAsValueOnly()
    {
        QFETCH(QString, message);
        QFETCH(QString, password);
        QFETCH(QString, masked);
        QCOMPARE(maskPassword(message, password), masked);
    }

    // Quoted values for every key, and the defaults for a slow server (the
    // timeouts' own cases are in tst_data_timeouts).
    void connectionStringOptions_data()
    {
        // Given values come back quoted, as in connect_timeout='3'. connect_timeout=10 is added
        // only when none is given, and none of the four keepalive defaults appear when keepalives
        // is given; tcp_user_timeout and the lock_timeout/jit options appear in every row.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("options");
        const QStringList timeouts = {"tcp_user_timeout=15000", "options='-c lock_timeout=10s -c jit=off'"};
        const QStringList defaults =
            QStringList({"keepalives=1", "keepalives_idle=60", "keepalives_interval=10", "keepalives_count=3"}) +
            timeouts;
        QTest::newRow("quoted with blanks")
            << "postgresql:dbname=v application_name='front desk'"
            << (QStringList({"application_name='front desk'", "connect_timeout=10"}) + defaults);
        QTest::newRow("escaped quote and backslash")
            << "postgresql:dbname=v application_name='it\\'s a \\\\ desk'"
            << (QStringList({"application_name='it\\'s a \\\\ desk'", "connect_timeout=10"}) + defaults);
        QTest::newRow("given timeout and keepalives stay")
            << "postgresql:dbname=v connect_timeout=3 keepalives=0"
            << (QStringList({"connect_timeout='3'", "keepalives='0'"}) + timeouts);
        // The URI's query is percent-decoded, so front%20desk becomes the quoted 'front desk'.
        QTest::newRow("uri") << "postgresql://u@h/v?application_name=front%20desk&connect_timeout=5"
                             << (QStringList({"application_name='front desk'", "connect_timeout='5'"}) + defaults);
    }
    void connectionStringOptions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, options);
        QString error;
        // parse must report no error for any row, and the options are compared in order.
        const ConnectionSpec spec = ConnectionSpec::parse(text, "/tmp", &error);
        QCOMPARE(error, QString());
        QCOMPARE(spec.driverOptions(), options);
    }

    // A quoted application name reaches the server whole.
    void quotedApplicationNameConnects()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        // The appended application_name with blanks must reach the server whole, as read back
        // through current_setting.
        Connection desk("named-desk");
        desk.open(session->connectionString + " application_name='front desk 1'");
        DataSet name(desk);
        name.open("select current_setting('application_name') as n");
        QCOMPARE(name.asText("n"), QString("front desk 1"));
    }

    void missingIniNamesItsPath()
    {
        session.reset(); // the module below takes the connection's name
        // The ini has a section but no connection string, so connect must fail and name the ini
        // file's path in native separators.
        testdb::writeIniText("[服务器地址]\n版本=v3\n");
        DeskSession module;
        try {
            module.connect();
            QFAIL("connected without a connection string");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(inifile::path())), e.what());
        }
        // With the ini removed, the error must say the file is missing, give its path and name the
        // setup command.
        QFile::remove(inifile::path());
        try {
            module.connect();
            QFAIL("connected without id.ini");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("找不到配置文件") && e.message().contains(inifile::path()), e.what());
            QVERIFY2(e.message().contains("velmora-setup --join"), e.what()); // the command that sets the desk up
        }
    }
};

// One binary, three roles chosen by the environment: VELMORA_DESK runs the second desk under a
// QCoreApplication with no GUI, VELMORA_LOCKS runs the lock probe with no application object, and
// otherwise the tests run under a QApplication. The roles are chosen before qExec, so a child
// never runs the tests itself.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("VELMORA_DESK")) {
        QCoreApplication app(argc, argv);
        return runDesk();
    }
    if (qEnvironmentVariableIsSet("VELMORA_LOCKS"))
        return runLocks();
    QApplication app(argc, argv);
    TestReliability test;
    // QTEST_SET_MAIN_SOURCE_PATH records this source's folder for QFINDTESTDATA; a main of its own
    // needs it because QTEST_MAIN is not used here.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_charge_reliability.moc"
