// A PostgreSQL statement never freezes the desk without a word: the default
// timeouts of a connection string that names none (and a string's own values
// kept), a table held by another desk ending the charge with the "held by
// another desk" sentence after the lock timeout, a statement cancelled at the
// client's limit while a grid read page by page outlives it, a server whose
// answers stop arriving (a proxy of the test's own that stops forwarding)
// told to the operator with nothing half-written and the next action
// reconnecting, and the waiting note: begun and ended once for a slow
// statement, never for a quick one, shown in the main window's status bar
// with the wait cursor.
#include "testdb.h"
#include "fixtures.h"

#include "charge/voucher.h"
#include "data/dberror.h"
#include "data/sidesession.h"
#include "data/errortext.h"
#include "data/serverwait.h"
#include "ui/waitnotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using fixture::addOwner;
using fixture::paidUntil;

namespace {

// A TCP proxy on 127.0.0.1 in a thread of its own (the desk's thread waits
// for the server without running events). Stopped, it forwards nothing in
// either direction and closes nothing: to the desk the server has stopped
// answering, while the proxy's own end still acknowledges every packet.
class Proxy
{
public:
    explicit Proxy(int serverPort) : m_serverPort(serverPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("the test proxy cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    ~Proxy()
    {
        m_quit = true;
        m_thread.join();
        for (const Pair &pair : m_pairs) {
            ::close(pair.client);
            ::close(pair.server);
        }
        ::close(m_listen);
    }
    int port() const { return m_port; }
    void resume() { m_forwarding = true; }
    // Forwards the desk's next packet holding `text`, then stops.
    void stopAfter(const QByteArray &text)
    {
        std::lock_guard lock(m_mutex);
        m_trigger = text;
    }
    bool stopped() const { return !m_forwarding; }

private:
    struct Pair
    {
        int client;
        int server;
    };

    int connectServer() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(m_serverPort));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // False when the side is closed.
    bool forward(int from, int to, bool fromClient)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(to, buffer + written, size_t(n - written));
            if (w <= 0)
                return false;
            written += w;
        }
        if (fromClient) {
            std::lock_guard lock(m_mutex);
            if (!m_trigger.isEmpty() && QByteArray::fromRawData(buffer, int(n)).contains(m_trigger)) {
                m_trigger.clear();
                m_forwarding = false;
            }
        }
        return true;
    }

    void loop()
    {
        while (!m_quit) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            const bool forwarding = m_forwarding;
            if (forwarding)
                for (const Pair &pair : m_pairs) {
                    fds.push_back({pair.client, POLLIN, 0});
                    fds.push_back({pair.server, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                const int server = client >= 0 ? connectServer() : -1;
                if (server >= 0)
                    m_pairs.push_back({client, server});
                else if (client >= 0)
                    ::close(client);
            }
            if (!forwarding)
                continue;
            const std::size_t polled = (fds.size() - 1) / 2; // pairs accepted just now wait a round
            std::vector<Pair> alive;
            for (std::size_t i = 0; i < m_pairs.size(); ++i) {
                const Pair pair = m_pairs[i];
                bool open = true;
                if (i < polled && m_forwarding) {
                    if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                        open = forward(pair.client, pair.server, true);
                    if (open && m_forwarding && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                        open = forward(pair.server, pair.client, false);
                }
                if (open) {
                    alive.push_back(pair);
                } else {
                    ::close(pair.client);
                    ::close(pair.server);
                }
            }
            m_pairs = alive;
        }
    }

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_forwarding{true};
    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    QByteArray m_trigger;
    std::vector<Pair> m_pairs; // the proxy thread's own
    std::thread m_thread;
};

bool tells(const DbError &error, errortext::Cause cause)
{
    return errortext::explain(error.message()).startsWith(errortext::sentence(cause));
}

} // namespace

class TestTimeouts : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

    bool pg() const { return testdb::engine() == Engine::Postgres; }

    QString show(Connection &connection, const QString &setting)
    {
        DataSet value(connection);
        value.open("select current_setting('" + setting + "') as v");
        return value.asText("v");
    }

private slots:
    void init()
    {
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        shared.currentOperator = "收费员";
    }
    void cleanup()
    {
        serverwait::setHook({});
        session.reset();
    }

    // The defaults appear only where the string names no value of its own.
    void defaultTimeouts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tcpUserTimeout");
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("limit");
        QTest::newRow("none named") << "postgresql:dbname=v"
                                    << "tcp_user_timeout=15000"
                                    << "options='-c lock_timeout=10s -c jit=off'" << 300000;
        QTest::newRow("own tcp_user_timeout") << "postgresql:dbname=v tcp_user_timeout=2000"
                                              << "tcp_user_timeout='2000'"
                                              << "options='-c lock_timeout=10s -c jit=off'" << 300000;
        QTest::newRow("own lock_timeout") << "postgresql:dbname=v options='-c lock_timeout=1s'"
                                          << "tcp_user_timeout=15000"
                                          << "options='-c lock_timeout=1s -c jit=off'" << 300000;
        QTest::newRow("other settings kept")
            << "postgresql:dbname=v options='-c search_path=public'"
            << "tcp_user_timeout=15000"
            << "options='-c search_path=public -c lock_timeout=10s -c jit=off'" << 300000;
        QTest::newRow("own statement_timeout")
            << "postgresql:dbname=v options='-c statement_timeout=2s'"
            << "tcp_user_timeout=15000"
            << "options='-c statement_timeout=2s -c lock_timeout=10s -c jit=off'" << 2000;
        QTest::newRow("statement_timeout in ms, uri")
            << "postgresql://u@h/v?tcp_user_timeout=500&options=--statement_timeout%3D1500"
            << "tcp_user_timeout='500'"
            << "options='--statement_timeout=1500 -c lock_timeout=10s -c jit=off'" << 1500;
        QTest::newRow("statement_timeout in minutes, lock_timeout off")
            << "postgresql:dbname=v options='-c statement_timeout=2min -c lock_timeout=0'"
            << "tcp_user_timeout=15000"
            << "options='-c statement_timeout=2min -c lock_timeout=0 -c jit=off'" << 120000;
        QTest::newRow("no limit") << "postgresql:dbname=v options='-c statement_timeout=0'"
                                  << "tcp_user_timeout=15000"
                                  << "options='-c statement_timeout=0 -c lock_timeout=10s -c jit=off'" << 0;
        QTest::newRow("own jit, both named") << "postgresql:dbname=v options='-c jit=on -c lock_timeout=2s'"
                                             << "tcp_user_timeout=15000"
                                             << "options='-c jit=on -c lock_timeout=2s'" << 300000;
    }
    void defaultTimeouts()
    {
        QFETCH(QString, text);
        QFETCH(QString, tcpUserTimeout);
        QFETCH(QString, options);
        QFETCH(int, limit);
        QString error;
        const ConnectionSpec spec = ConnectionSpec::parse(text, "/tmp", &error);
        QCOMPARE(error, QString());
        const QStringList driver = spec.driverOptions();
        QCOMPARE(driver.filter(QRegularExpression("^tcp_user_timeout=")), QStringList({tcpUserTimeout}));
        QCOMPARE(driver.filter(QRegularExpression("^options=")), QStringList({options}));
        QCOMPARE(spec.statementLimitMs(), limit);
    }

    // The server holds the lock timeout on the shared session, after a
    // reconnect and on a side session; a string's own value is the one used.
    void serverHoldsTheTimeouts()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        Connection &desk = deskSession()->connection;
        QCOMPARE(show(desk, "lock_timeout"), QString("10s"));
        QCOMPARE(show(desk, "jit"), QString("off")); // no plan compiled before a first row
        QCOMPARE(show(desk, "statement_timeout"), QString("0")); // the client counts, see below
        QCOMPARE(desk.statementLimit(), DefaultStatementLimitMs);
        {
            SideSession side(desk);
            QCOMPARE(show(side.connection(), "lock_timeout"), QString("10s"));
            QCOMPARE(show(side.connection(), "jit"), QString("off"));
            QCOMPARE(side.connection().statementLimit(), DefaultStatementLimitMs);
        }
        // A new session after a loss is set up alike.
        const QString backend = testdb::scalar("select pg_backend_pid()");
        Connection other("other-desk");
        other.open(session->connectionString);
        other.exec("select pg_terminate_backend(" + backend + ")");
        QTRY_COMPARE_WITH_TIMEOUT(
            show(other, "lock_timeout") +
                [&] {
                    DataSet left(other);
                    left.open("select count(*) as n from pg_stat_activity where pid=" + backend);
                    return left.asText("n");
                }(),
            QString("10s0"), 20000);
        QCOMPARE(show(desk, "lock_timeout"), QString("10s"));
        QCOMPARE(desk.reconnects(), 1);

        Connection own("own-desk");
        own.open(session->connectionString + " options='-c lock_timeout=1500ms -c statement_timeout=4s'");
        QCOMPARE(show(own, "lock_timeout"), QString("1500ms"));
        QCOMPARE(show(own, "statement_timeout"), QString("4s"));
        QCOMPARE(own.statementLimit(), 4000);
    }

    // Another session holds the voucher table: the charge ends after the
    // lock timeout with the sentence SQLite's busy timeout gives, writes
    // nothing, and goes through once the table is free.
    void tableHeldByAnotherDeskEndsTheCharge()
    {
        if (!pg())
            QSKIP("PostgreSQL only: SQLite's own wait is its busy timeout");
        const QString owner = addOwner("张三", "1-101", "75.75");
        Connection desk("desk");
        desk.open(session->connectionString + " options='-c lock_timeout=1s'");
        DataSet ownerRow(desk);
        Voucher voucher(desk, ownerRow);
        voucher.loadOwner(owner);
        voucher.create();
        DataSet appender(desk);
        appender.openForAppend("bill");
        appendLine(appender, {voucher.id(), "物业费(住宅)", "1440", "1.5", QDate(2030, 1, 1)});

        Connection holder("holder");
        holder.open(session->connectionString);
        holder.begin();
        holder.exec("lock table dlyndx in access exclusive mode");
        QElapsedTimer clock;
        clock.start();
        try {
            voucher.charge("现金", "1440", "收费员", QDateTime(QDate(2025, 9, 12), QTime(9, 0)));
            QFAIL("charged a voucher whose table another session held");
        } catch (const DbError &e) {
            QVERIFY2(tells(e, errortext::Cause::Locked), e.what());
            QVERIFY2(e.message().contains("lock timeout"), e.what()); // the server's text stays as detail
        }
        QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!voucher.isCharged());
        holder.rollback();
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + voucher.id()), QString("<null>"));
        QCOMPARE(paidUntil(owner), QString());

        voucher.charge("现金", "1440", "收费员", QDateTime(QDate(2025, 9, 12), QTime(9, 0)));
        QVERIFY(voucher.isCharged());
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + voucher.id()), QString("1"));
        QCOMPARE(paidUntil(owner).left(10), QString("2030-01-01"));
    }

    // A statement still running at the limit is cancelled and the operator
    // reads that the server took too long; the session stays usable.
    void slowStatementIsCancelledAtTheLimit()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        Connection &desk = deskSession()->connection;
        desk.setStatementLimit(500);
        QElapsedTimer clock;
        clock.start();
        try {
            desk.exec("select pg_sleep(10)");
            QFAIL("a ten-second statement ran to its end past a half-second limit");
        } catch (const DbError &e) {
            QVERIFY2(tells(e, errortext::Cause::TooSlow), e.what());
        }
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(testdb::scalar("select 1"), QString("1"));
        QCOMPARE(desk.reconnects(), 0);
    }

    // The limit counts the desk's waiting, not the life of a result: a
    // grid's rows read page by page long after its statement began.
    void gridReadPageByPageOutlivesTheLimit()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        Connection &desk = deskSession()->connection;
        desk.setStatementLimit(300);
        DataSet grid(desk);
        grid.open("select n, repeat('x', 200) as pad from " + testdb::series(100000));
        QTest::qWait(1000);
        QCOMPARE(grid.recordCount(), 100000);
    }

    // A page of a grid whose next rows do not come waits like a statement:
    // past the limit the server is asked to cancel, the operator is told,
    // the rows read before stay, and the session goes on.
    void fetchWaitingPastTheLimitIsCancelled()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        Connection &desk = deskSession()->connection;
        desk.setStatementLimit(500);
        DataSet grid(desk);
        grid.open("select n, repeat('x', 200) as pad, case when n = 900 then pg_sleep(10) end as slept from " +
                  testdb::series(1000));
        QCOMPARE(grid.fetchedCount(), DataSet::PageRows);
        QElapsedTimer clock;
        clock.start();
        try {
            while (grid.hasMoreRows())
                grid.fetchMore();
            QFAIL("a row that takes ten seconds was waited for past a half-second limit");
        } catch (const DbError &e) {
            QVERIFY2(tells(e, errortext::Cause::TooSlow), e.what());
        }
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(grid.fetchedCount() >= DataSet::PageRows && grid.fetchedCount() < 900);
        QCOMPARE(grid.valueAt(0, 0).toLongLong(), 1);
        QCOMPARE(testdb::scalar("select 1"), QString("1"));
        QCOMPARE(desk.reconnects(), 0);
    }

    // The server's answers stop arriving in the middle of a charge (the
    // owner's update reached the server, its answer never comes back): the
    // operator is told within the limit and the connect timeouts, nothing is
    // written, and once the network is back the next charge reconnects and
    // goes through.
    void unansweringServerIsToldAndNothingIsHalfWritten()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        QString error;
        const ConnectionSpec direct = ConnectionSpec::parse(session->connectionString, "/tmp", &error);
        Proxy proxy(direct.port);
        const QString viaProxy = QString("postgresql:host=127.0.0.1 port=%1 dbname=%2 user=%3 connect_timeout=2 "
                                         "tcp_user_timeout=1000 options='-c statement_timeout=2s'")
                                     .arg(proxy.port())
                                     .arg(direct.database, direct.user);
        const QString owner = addOwner("李四", "2-202", "90");
        Connection desk("far-desk");
        desk.open(viaProxy);
        DataSet ownerRow(desk);
        Voucher voucher(desk, ownerRow);
        voucher.loadOwner(owner);
        voucher.create();
        DataSet appender(desk);
        appender.openForAppend("bill");
        appendLine(appender, {voucher.id(), "物业费(住宅)", "1620", "1.5", QDate(2031, 6, 30)});

        proxy.stopAfter("yonghu set");
        QElapsedTimer clock;
        clock.start();
        try {
            voucher.charge("现金", "1620", "收费员", QDateTime(QDate(2025, 9, 12), QTime(9, 0)));
            QFAIL("charged through a network that answers nothing");
        } catch (const DbError &e) {
            // The cancel request never arrived either: the socket was shut.
            QVERIFY2(tells(e, errortext::Cause::ConnectionLost), e.what());
        }
        QVERIFY(proxy.stopped()); // the owner's update had been sent
        // Limit 2 s, grace 3 s, then two reconnects that wait their 2 s each.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!voucher.isCharged());
        // Seen directly on the server: the open transaction wrote nothing.
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + voucher.id()), QString("<null>"));
        QCOMPARE(paidUntil(owner), QString());

        proxy.resume();
        voucher.charge("现金", "1620", "收费员", QDateTime(QDate(2025, 9, 12), QTime(9, 5)));
        QVERIFY(voucher.isCharged());
        QVERIFY(desk.reconnects() >= 1);
        QCOMPARE(testdb::scalar("select 状态 from dlyndx where id=" + voucher.id()), QString("1"));
        QCOMPARE(paidUntil(owner).left(10), QString("2031-06-30"));
        QCOMPARE(testdb::scalar("select count(*) from dlyndx where 状态='1'"), QString("1"));
    }

    // The hook hears Begin and End once each for a statement past a second,
    // and nothing for a quick one; Tick only between them.
    void waitingHookBeginsAndEndsOnce()
    {
        if (!pg())
            QSKIP("PostgreSQL only: SQLite's statements wait for no server");
        QList<serverwait::Phase> heard;
        serverwait::setHook([&heard](serverwait::Phase phase) { heard << phase; });
        testdb::exec("select 1");
        DataSet quick(deskSession()->connection);
        quick.open("select n from " + testdb::series(1000));
        QCOMPARE(quick.recordCount(), 1000);
        QVERIFY(heard.isEmpty());

        QElapsedTimer clock;
        clock.start();
        DataSet slow(deskSession()->connection);
        slow.open("select pg_sleep(1.5) as slept");
        QVERIFY(clock.elapsed() >= 1500);
        QVERIFY(heard.size() >= 2);
        QCOMPARE(heard.count(serverwait::Phase::Begin), 1);
        QCOMPARE(heard.count(serverwait::Phase::End), 1);
        QCOMPARE(heard.first(), serverwait::Phase::Begin);
        QCOMPARE(heard.last(), serverwait::Phase::End);

        heard.clear();
        testdb::exec("select 2");
        QVERIFY(heard.isEmpty());
    }

    // A statement that something run from the wait's hook starts, on the
    // waiting session or on another, is refused with the desk's sentence and
    // never sent; the waiting statement ends as if nothing had happened, and
    // both sessions take the next statement.
    void statementFromTheHookIsRefusedUnsent()
    {
        if (!pg())
            QSKIP("PostgreSQL only: SQLite's statements wait for no server");
        Connection &desk = deskSession()->connection;
        SideSession side(desk);
        side.connection().exec("select 1");
        QStringList refused;
        serverwait::setHook([&](serverwait::Phase phase) {
            if (phase != serverwait::Phase::Begin)
                return;
            for (Connection *c : {&desk, &side.connection()})
                try {
                    c->exec("insert into log (content, datetime) values ('from the hook', '2026-12-14 09:00:00')");
                } catch (const DbError &e) {
                    refused << e.message();
                }
        });
        desk.exec("select pg_sleep(1.2)");
        serverwait::setHook({});
        QCOMPARE(refused.size(), 2);
        for (const QString &message : refused)
            QCOMPARE(message, QString("数据库连接正忙(上一条语句还在等待服务器),这次操作没有完成。"));
        QCOMPARE(testdb::scalar("select count(*) from log where content='from the hook'"), QString("0"));
        for (Connection *c : {&desk, &side.connection()})
            QCOMPARE(c->execCount("insert into log (content, datetime) values ('after', '2026-12-14 09:01:00')"), 1);
    }

    // Calls handed to the worker one after another, quick ones that end
    // while both sides spin and slow ones or pauses past the spin (a side
    // asleep): every call runs once, in order, on the worker, and a call's
    // exception comes back with it. A lost hand-off would hang here.
    void handOffsRunEveryCallOnceInOrder()
    {
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int> ran;
        int onCaller = 0;
        int thrown = 0;
        for (int i = 0; i < 3000; ++i) {
            const bool slow = i % 500 == 0;
            try {
                serverwait::run([&, i, slow] {
                    if (std::this_thread::get_id() == caller)
                        ++onCaller;
                    if (slow)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    ran.push_back(i);
                    if (i % 700 == 0)
                        throw DbError(QString::number(i));
                });
            } catch (const DbError &error) {
                QCOMPARE(error.message(), QString::number(i));
                ++thrown;
            }
            if (i % 600 == 0) // the worker falls asleep between two calls
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCOMPARE(onCaller, 0);
        QCOMPARE(thrown, 5); // 0, 700, 1400, 2100, 2800
        QCOMPARE(int(ran.size()), 3000);
        for (int i = 0; i < 3000; ++i)
            QCOMPARE(ran[size_t(i)], i);
        QVERIFY(!serverwait::busy());
    }

    // The window's hook: while the desk waits, the wait cursor and the note
    // in the main window's status bar; afterwards both are gone.
    void windowShowsTheWaitNote()
    {
        if (!pg())
            QSKIP("PostgreSQL only");
        QMainWindow main;
        auto *clockPanel = new QLabel("当前时间是:");
        main.statusBar()->addWidget(clockPanel);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QStringList notes;
        QList<int> cursors;
        serverwait::setHook([&](serverwait::Phase phase) {
            waitnotice::show(phase);
            if (phase == serverwait::Phase::Tick) {
                notes << main.statusBar()->currentMessage();
                cursors << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
            }
        });
        testdb::exec("select pg_sleep(1.3)");
        QVERIFY(!notes.isEmpty());
        QCOMPARE(notes.first(), QString("正在等待数据库服务器…"));
        QCOMPARE(notes.last(), QString("正在等待数据库服务器…"));
        QCOMPARE(cursors.last(), int(Qt::WaitCursor));
        QCOMPARE(main.statusBar()->currentMessage(), QString());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(clockPanel->isVisibleTo(&main));
    }
};

QTEST_MAIN(TestTimeouts)
#include "tst_data_timeouts.moc"
