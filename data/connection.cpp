#include "data/connection.h"

#include "data/inifile.h"

#include "data/dberror.h"
#include "data/postgresreader.h"
#include "data/errortext.h"
#include "data/serverwait.h"
#include "data/sqlitebackup.h"
#include "data/sqlitereader.h"
#include "data/textutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <chrono>
#include <limits>
#include <thread>

Connection::Connection(QString name) : m_name(std::move(name)) {}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void Connection::close()
{
    while (!m_openStatements.isEmpty()) {
        const auto it = m_openStatements.begin();
        const std::function<void()> finish = it.value();
        m_openStatements.erase(it);
        finish();
    }
    m_spareSide.reset();
    dropCaches();
    m_pg = nullptr;
    m_cancel.reset();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = database();
        db.close();
    }
    sqlitebackup::unmarkInUse(m_inUseMark);
    m_inUseMark = -1;
    m_engine = Engine::None;
    m_transactionDepth = 0;
}

void Connection::open(const QString &connectionString, MissingFile missing)
{
    close();
    QString error;
    // A relative SQLite file lies beside the id.ini that names it.
    const QString base = QFileInfo(inifile::path()).absolutePath();
    const ConnectionSpec spec = ConnectionSpec::parse(connectionString, base, &error);
    if (spec.engine == Engine::None)
        throw DbError(error);
    openSpec(spec, missing);
}

void Connection::openLike(const Connection &other)
{
    close();
    openSpec(other.m_spec, MissingFile::Refuse);
    m_statementLimitMs = other.m_statementLimitMs;
}

void Connection::openSpec(const ConnectionSpec &spec, MissingFile missing)
{
    close();
    m_spec = spec;
    m_description = spec.describe();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    if (spec.engine == Engine::Sqlite) {
        if (missing == MissingFile::Refuse && !QFileInfo::exists(spec.database))
            throw DbError(QStringLiteral("数据库文件不存在:%1").arg(spec.database));
        if (missing == MissingFile::Create && !QDir().mkpath(QFileInfo(spec.database).absolutePath()))
            throw DbError(QStringLiteral("无法建立数据库文件夹:%1").arg(QFileInfo(spec.database).absolutePath()));
        // Held while open: a restore refuses to replace a database in use.
        m_inUseMark = sqlitebackup::markInUse(spec.database);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(spec.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            sqlitebackup::unmarkInUse(m_inUseMark);
            m_inUseMark = -1;
            throw DbError(
                QStringLiteral("无法打开%1。\n\n%2").arg(spec.describe(), errortext::explain(db.lastError().text())));
        }
        m_engine = Engine::Sqlite;
        setUpStatement(QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("wal"));
        setUpStatement(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } else if (spec.engine == Engine::Postgres) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setDatabaseName(spec.database);
        if (!spec.host.isEmpty())
            db.setHostName(spec.host);
        if (spec.port > 0)
            db.setPort(spec.port);
        db.setUserName(spec.user);
        db.setPassword(spec.password);
        db.setConnectOptions(spec.driverOptions().join(QLatin1Char(';')));
        m_statementLimitMs = spec.statementLimitMs();
        m_engine = Engine::Postgres;
        openDriver(db);
        if (!db.isOpen()) {
            m_engine = Engine::None;
            const QString message = maskPassword(db.lastError().text(), spec.password);
            throw DbError(QStringLiteral("无法打开%1。\n\n%2").arg(spec.describe(), errortext::explain(message)));
        }
        setUpSession();
    } else {
        throw DbError(unknownEngineMessage());
    }
}

void Connection::setUpSession()
{
    if (m_engine != Engine::Postgres)
        return;
    // Quoted values stay plain literals only with standard strings.
    exec(QStringLiteral("SET standard_conforming_strings = on"));
    exec(QStringLiteral("SET DateStyle = 'ISO, YMD'"));
    exec(QStringLiteral("SET client_encoding = 'UTF8'"));
    exec(QStringLiteral("SET client_min_messages = warning")); // no notices on the console
}

bool Connection::sessionLost()
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return true;
    const QVariant handle = db.driver()->handle();
    // The driver's handle is a PGconn* (named after the typedef or its struct).
    const char *type = handle.typeName();
    if (!handle.isValid() || !type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return false;
    PGconn *pg = *static_cast<PGconn *const *>(handle.constData());
    if (!pg)
        return true;
    if (PQstatus(pg) != CONNECTION_OK)
        return true;
    // Between statements the server has nothing to say: a socket that is
    // readable (a FATAL before closing, or the close itself) or broken while
    // the desk was idle means the session is gone (backend terminated,
    // server restarted, network lost).
    pollfd socket = {PQsocket(pg), POLLIN, 0};
    if (socket.fd < 0)
        return true;
    return ::poll(&socket, 1, 0) > 0 && (socket.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

void Connection::reconnect()
{
    m_reconnecting = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_reconnecting};
    // Prepared statements, column lists and half-read results belonged to
    // the old session.
    dropCaches();
    QSqlDatabase db = database();
    m_pg = nullptr;
    m_cancel.reset();
    db.close();
    openDriver(db);
    if (!db.isOpen()) {
        const QString message = maskPassword(db.lastError().text(), m_spec.password);
        // A server that is back but refuses the login says so, not "unreachable".
        const errortext::Cause cause = errortext::causeOf(message);
        throw DbError(errortext::sentence(cause == errortext::Cause::None ? errortext::Cause::Unreachable : cause) +
                      QStringLiteral("\n\n") + errortext::detailMarker() + m_description + QStringLiteral(":") +
                      message.trimmed());
    }
    setUpSession();
    ++m_reconnects;
    for (const auto &step : std::as_const(m_reconnectSteps))
        step();
}

void Connection::reviveIfLost()
{
    if (m_engine != Engine::Postgres || m_reconnecting || inTransaction())
        return;
    if (sessionLost())
        reconnect();
}

void Connection::addReconnectStep(const void *owner, std::function<void()> step)
{
    m_reconnectSteps.emplace(owner, std::move(step));
}

void Connection::removeReconnectStep(const void *owner)
{
    m_reconnectSteps.remove(owner);
}

void Connection::exec(const QString &sql)
{
    beforeStatement();
    if (postgresreader::execute(*this, sql, "Unable to create query"))
        return;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    bool ran = false;
    wait([&] {
        ran = query.exec(sql);
        // A statement is done only when it has run to its end.
        if (ran)
            while (query.next()) {}
    });
    if (!ran || query.lastError().isValid())
        throw DbError(query.lastError().text());
}

void Connection::setUpStatement(const QString &sql, const QString &expected)
{
    QSqlQuery query(database());
    if (!query.exec(sql))
        throw DbError(QStringLiteral("%1:%2").arg(sql, query.lastError().text()));
    const QString answer = query.next() ? query.value(0).toString() : QString();
    if (!expected.isEmpty() && answer.compare(expected, Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("%1 没有生效(数据库回答 %2)").arg(sql, answer));
}

int Connection::execCount(const QString &sql)
{
    beforeStatement();
    if (auto done = postgresreader::execute(*this, sql, "Unable to create query"))
        return done->affected;
    QSqlQuery query(database());
    bool ran = false;
    wait([&] { ran = query.exec(sql); });
    if (!ran)
        throw DbError(query.lastError().text());
    return query.numRowsAffected();
}

void Connection::begin()
{
    beforeStatement();
    if (postgresreader::execute(*this, QStringLiteral("BEGIN"), "Could not begin transaction")) {
        ++m_transactionDepth;
        return;
    }
    QSqlDatabase db = database();
    bool begun = false;
    wait([&] { begun = db.transaction(); });
    if (!begun)
        throw DbError(db.lastError().text());
    ++m_transactionDepth;
}

void Connection::commit()
{
    beforeStatement();
    m_transactionDepth = 0;
    if (auto done = postgresreader::execute(*this, QStringLiteral("COMMIT"), "Could not commit transaction")) {
        // A transaction that failed earlier ends in a rollback, which the
        // server reports as such rather than as an error.
        if (done->status == "ROLLBACK")
            throw DbError(QStringLiteral("QPSQL: Could not commit transaction"));
        return;
    }
    QSqlDatabase db = database();
    bool committed = false;
    wait([&] { committed = db.commit(); });
    if (!committed)
        throw DbError(db.lastError().text());
    m_transactionDepth = 0;
}

void Connection::rollback()
{
    try {
        beforeStatement();
    } catch (const DbError &) {
        // The rollback goes ahead; the reader has already reported nothing.
    }
    QSqlDatabase db = database();
    try {
        if (!postgresreader::execute(*this, QStringLiteral("ROLLBACK"), "Could not rollback transaction"))
            wait([&] { db.rollback(); });
    } catch (const DbError &) {
        // Only when a hook's repaint started a statement: the server rolls
        // back what the session leaves unfinished.
    }
    m_transactionDepth = 0;
}

void Connection::openDriver(QSqlDatabase &db)
{
    wait([&db] { db.open(); });
    if (db.isOpen())
        takeHandle();
}

void Connection::takeHandle()
{
    m_pg = nullptr;
    m_cancel.reset();
    const QVariant handle = database().driver()->handle();
    // The driver's handle is a PGconn* (named after the typedef or its struct).
    const char *type = handle.typeName();
    if (!handle.isValid() || !type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return;
    m_pg = *static_cast<PGconn *const *>(handle.constData());
    if (m_pg)
        m_cancel = std::shared_ptr<PGcancel>(PQgetCancel(m_pg), [](PGcancel *c) {
            if (c)
                PQfreeCancel(c);
        });
}

void Connection::wait(const std::function<void()> &call, Wait kind)
{
    if (m_engine != Engine::Postgres) {
        call();
        return;
    }
    if (kind == Wait::Fetch && m_pg) {
        // A row already received (or nothing in flight) needs no waiting;
        // else the socket is watched here until the row is in, and read
        // then. libpq's socket never blocks, so no thread needs to sit in
        // the driver: a long list arrives a buffer at a time, and handing
        // each wait to the worker thread cost two thread wake-ups per
        // buffer (a million rows of the log 1.4 to 2 times the time that
        // libpq's own reading takes).
        if (PQisBusy(m_pg) && !(PQconsumeInput(m_pg) && !PQisBusy(m_pg)))
            serverwait::waitHere([this](auto deadline) { return rowArrived(deadline); }, limitStages());
        call();
        return;
    }
    serverwait::run(call, limitStages());
}

bool Connection::rowArrived(std::chrono::steady_clock::time_point until)
{
    for (;;) {
        pollfd watched{PQsocket(m_pg), POLLIN, 0};
        if (watched.fd < 0)
            return true; // no socket: the call says what happened
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const int ready = ::poll(&watched, 1, int(std::max<qint64>(0, left.count())));
        if (ready < 0 && errno != EINTR)
            return true;
        // Closed or broken: the call reads the error from libpq. Part of a
        // row: wait on for the rest.
        if (ready > 0 && (!PQconsumeInput(m_pg) || !PQisBusy(m_pg)))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

std::vector<serverwait::Stage> Connection::limitStages() const
{
    std::vector<serverwait::Stage> stages;
    if (m_statementLimitMs > 0 && m_cancel) {
        // Past the limit the server is asked to cancel the statement; the
        // request opens a connection of its own, so it is sent from a thread
        // of its own and never holds up the desk. The server then ends the
        // statement with "canceling statement due to user request".
        std::shared_ptr<PGcancel> cancel = m_cancel;
        stages.push_back({m_statementLimitMs, [cancel] {
                              std::thread([cancel] {
                                  char error[256];
                                  PQcancel(cancel.get(), error, sizeof error);
                              }).detach();
                          }});
        // A server that does not answer even that is out of reach (a network
        // that swallows everything, a peer that still acknowledges): the
        // socket is shut, the call ends as a lost connection, and the next
        // action opens a new session.
        const int socket = PQsocket(m_pg);
        stages.push_back({m_statementLimitMs + CancelGraceMs, [socket] {
                              if (socket >= 0)
                                  ::shutdown(socket, SHUT_RDWR);
                          }});
    }
    return stages;
}

void Connection::addPendingReader(const void *reader, std::function<void()> readRest)
{
    m_pendingReaders.emplace(reader, std::move(readRest));
}

void Connection::removePendingReader(const void *reader)
{
    m_pendingReaders.remove(reader);
}

void Connection::addOpenStatement(const void *reader, std::function<void()> finish)
{
    m_openStatements.emplace(reader, std::move(finish));
}

void Connection::removeOpenStatement(const void *reader)
{
    m_openStatements.remove(reader);
}

void Connection::beforeStatement()
{
    // A statement started while another one waits (from the wait's hook) is
    // refused before anything is sent: one sent on the session is answered
    // into the middle of the waiting one's.
    serverwait::refuseIfBusy();
    // Then the rest of any result still being read: until then the socket
    // has rows waiting, which would look like a session gone.
    while (!m_pendingReaders.isEmpty()) {
        const auto it = m_pendingReaders.begin();
        const std::function<void()> readRest = it.value();
        m_pendingReaders.erase(it);
        readRest();
    }
    reviveIfLost();
}

sqlite3 *Connection::sqliteHandle() const
{
    if (m_engine != Engine::Sqlite || !isOpen())
        return nullptr;
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

sqlite3_stmt *Connection::sqlitePrepared(const QString &sql)
{
    beforeStatement();
    if (sqlite3_stmt *known = m_sqlitePrepared.value(sql))
        return known;
    sqlite3 *db = sqliteHandle();
    if (!db)
        throw DbError(QStringLiteral("数据库没有打开"));
    sqlite3_stmt *statement = sqlitereader::prepare(db, sql, SQLITE_PREPARE_PERSISTENT);
    m_sqlitePrepared.insert(sql, statement);
    return statement;
}

QStringList Connection::tableColumns(const QString &table)
{
    const QString key = table.toLower();
    const auto known = m_tableColumns.constFind(key);
    if (known != m_tableColumns.constEnd())
        return *known;
    beforeStatement();
    QSqlQuery query(database());
    bool ran = false;
    wait([&] { ran = query.exec(QStringLiteral("select * from %1 where 1=0").arg(table)); });
    if (!ran)
        throw DbError(query.lastError().text());
    QStringList columns;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    m_tableColumns.insert(key, columns);
    return columns;
}

void Connection::dropCaches()
{
    m_pendingReaders.clear();
    for (sqlite3_stmt *statement : std::as_const(m_sqlitePrepared))
        sqlite3_finalize(statement);
    m_sqlitePrepared.clear();
    m_tableColumns.clear();
    m_transactionDepth = 0;
}
