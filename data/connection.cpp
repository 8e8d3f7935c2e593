#include "data/connection.h"

#include "data/programfolder.h"

#include "data/dberror.h"
#include "data/errortext.h"
#include "data/serverwait.h"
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
#include <poll.h>
#include <sys/socket.h>
#include <limits>
#include <thread>

namespace {

// Splits "key=value key='value with blanks'" as libpq does.
bool splitKeywords(const QString &text, QList<QPair<QString, QString>> *pairs)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return false;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('\\') && i + 1 < n) {
                    value += text.at(i + 1);
                    i += 2;
                } else if (c == QLatin1Char('\'')) {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += c;
                    ++i;
                }
            }
            if (!closed)
                return false;
        } else {
            while (i < n && !text.at(i).isSpace()) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i);
                ++i;
            }
        }
        if (key.isEmpty())
            return false;
        pairs->append({key, value});
    }
    return true;
}

// A value as libpq reads it inside single quotes.
QString libpqQuoted(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The value as given, from libpqQuoted's form.
QString libpqUnquoted(const QString &quoted)
{
    QString value;
    const QString inner = quoted.mid(1, quoted.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        value += inner.at(i);
    }
    return value;
}

void applyKeyword(ConnectionSpec &spec, const QString &key, const QString &value)
{
    const QString k = key.toLower();
    if (k == QLatin1String("host") || k == QLatin1String("hostaddr"))
        spec.host = value;
    else if (k == QLatin1String("port"))
        spec.port = value.toInt();
    else if (k == QLatin1String("dbname"))
        spec.database = value;
    else if (k == QLatin1String("user"))
        spec.user = value;
    else if (k == QLatin1String("password"))
        spec.password = value;
    else
        spec.options << key + QLatin1Char('=') + libpqQuoted(value);
}

const char *const unknownEngine =
    "连接字符串无法识别:应以 \"sqlite:\" 或 \"postgresql:\"(或 \"postgresql://\")开头";

} // namespace

ConnectionSpec ConnectionSpec::parse(const QString &raw, const QString &programFolder, QString *error)
{
    ConnectionSpec spec;
    const QString text = textutil::trim(raw);
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return ConnectionSpec();
    };
    if (text.isEmpty())
        return fail(QStringLiteral("没有连接字符串:id.ini 中 [服务器地址] 的 \"地址\" 为空或不存在"));

    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? text.left(colon).toLower() : QString();
    if (scheme == QLatin1String("sqlite")) {
        QString file = text.mid(colon + 1);
        if (file.startsWith(QLatin1String("//")))
            file = file.mid(2);
        file = file.trimmed();
        if (file.isEmpty())
            return fail(QStringLiteral("SQLite 连接字符串缺少数据库文件名"));
        if (QFileInfo(file).isRelative())
            file = QDir(programFolder).filePath(file);
        spec.engine = Engine::Sqlite;
        spec.database = QDir::cleanPath(file);
        return spec;
    }
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres")) {
        spec.engine = Engine::Postgres;
        const QString rest = text.mid(colon + 1);
        if (rest.startsWith(QLatin1String("//"))) {
            const QUrl url(text, QUrl::StrictMode);
            if (!url.isValid())
                return fail(QStringLiteral("PostgreSQL 连接地址格式不正确"));
            spec.host = url.host();
            spec.port = url.port(-1);
            spec.user = url.userName(QUrl::FullyDecoded);
            spec.password = url.password(QUrl::FullyDecoded);
            spec.database = url.path(QUrl::FullyDecoded).mid(1);
            const QUrlQuery query(url);
            for (const auto &item : query.queryItems(QUrl::FullyDecoded))
                applyKeyword(spec, item.first, item.second);
        } else {
            QList<QPair<QString, QString>> pairs;
            if (!splitKeywords(rest, &pairs))
                return fail(QStringLiteral("PostgreSQL 连接字符串格式不正确:应为 key=value 的形式"));
            for (const auto &pair : pairs)
                applyKeyword(spec, pair.first, pair.second);
        }
        // The driver reads ";" as the separator of its options.
        for (const QString &option : std::as_const(spec.options))
            if (option.contains(QLatin1Char(';')))
                return fail(QStringLiteral("PostgreSQL 连接字符串中 %1 的值不能含有分号")
                                .arg(option.section(QLatin1Char('='), 0, 0)));
        if (spec.database.isEmpty())
            return fail(QStringLiteral("PostgreSQL 连接字符串缺少数据库名 (dbname)"));
        return spec;
    }
    return fail(QString::fromUtf8(unknownEngine));
}

QString ConnectionSpec::describe() const
{
    if (engine == Engine::Sqlite)
        return QStringLiteral("SQLite 数据库 %1").arg(database);
    if (engine == Engine::Postgres)
        return QStringLiteral("PostgreSQL 数据库 %1 (主机 %2, 端口 %3, 用户 %4)")
            .arg(database, host.isEmpty() ? QStringLiteral("本机") : host,
                 port > 0 ? QString::number(port) : QStringLiteral("默认"), user);
    return QStringLiteral("未知数据库");
}

bool ConnectionSpec::hasOption(const QString &key) const
{
    const QString prefix = key + QLatin1Char('=');
    for (const QString &option : options)
        if (option.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

QString ConnectionSpec::optionValue(const QString &key) const
{
    const QString prefix = key + QLatin1Char('=');
    for (const QString &option : options)
        if (option.startsWith(prefix, Qt::CaseInsensitive))
            return libpqUnquoted(option.mid(prefix.size()));
    return QString();
}

int ConnectionSpec::statementLimitMs() const
{
    // "-c statement_timeout=300s" or "--statement_timeout=5min"; a number
    // alone is milliseconds, as for the server.
    static const QRegularExpression named(QStringLiteral("statement_timeout\\s*=\\s*(\\d+)\\s*(ms|s|min|h|d)?\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = named.match(optionValue(QStringLiteral("options")));
    if (!match.hasMatch())
        return DefaultStatementLimitMs;
    const QString unit = match.captured(2).toLower();
    const qint64 factor = unit == QLatin1String("s")     ? 1000
                          : unit == QLatin1String("min") ? 60000
                          : unit == QLatin1String("h")   ? 3600000
                          : unit == QLatin1String("d")   ? 86400000
                                                         : 1;
    return int(std::min<qint64>(match.captured(1).toLongLong() * factor, std::numeric_limits<int>::max()));
}

QStringList ConnectionSpec::driverOptions() const
{
    QStringList all = options;
    if (!hasOption(QStringLiteral("connect_timeout")))
        all << QStringLiteral("connect_timeout=%1").arg(DefaultConnectTimeout);
    if (!hasOption(QStringLiteral("keepalives"))) {
        all << QStringLiteral("keepalives=1");
        if (!hasOption(QStringLiteral("keepalives_idle")))
            all << QStringLiteral("keepalives_idle=%1").arg(DefaultKeepalivesIdle);
        if (!hasOption(QStringLiteral("keepalives_interval")))
            all << QStringLiteral("keepalives_interval=%1").arg(DefaultKeepalivesInterval);
        if (!hasOption(QStringLiteral("keepalives_count")))
            all << QStringLiteral("keepalives_count=%1").arg(DefaultKeepalivesCount);
    }
    if (!hasOption(QStringLiteral("tcp_user_timeout")))
        all << QStringLiteral("tcp_user_timeout=%1").arg(DefaultTcpUserTimeoutMs);
    // Server settings travel in libpq's "options" ("-c name=value ..."); a
    // lock_timeout named there stays, other settings there are kept.
    const QString lockTimeout = QStringLiteral("-c lock_timeout=%1s").arg(DefaultLockTimeout);
    if (!hasOption(QStringLiteral("options"))) {
        all << QStringLiteral("options=") + libpqQuoted(lockTimeout);
    } else {
        const QString given = optionValue(QStringLiteral("options"));
        if (!given.contains(QLatin1String("lock_timeout"), Qt::CaseInsensitive))
            for (QString &option : all)
                if (option.startsWith(QLatin1String("options="), Qt::CaseInsensitive))
                    option = QStringLiteral("options=") + libpqQuoted(given + QLatin1Char(' ') + lockTimeout);
    }
    return all;
}

QString maskPassword(const QString &message, const QString &password)
{
    if (password.isEmpty())
        return message;
    QString masked = message;
    const QString value = QRegularExpression::escape(password);
    // As the value of a key, quoted or not, and inside a URI.
    const QRegularExpression asValue(
        QStringLiteral("(password\\s*=\\s*)(?:'%1'|%1)(?=\\s|;|&|$)").arg(value),
        QRegularExpression::CaseInsensitiveOption);
    masked.replace(asValue, QStringLiteral("\\1***"));
    const QRegularExpression inUri(QStringLiteral("(://[^:/@\\s]*:)%1@").arg(value));
    masked.replace(inUri, QStringLiteral("\\1***@"));
    // As a word of its own: never inside another word.
    const QRegularExpression asWord(QStringLiteral("(?<![\\w])%1(?![\\w])").arg(value),
                                    QRegularExpression::UseUnicodePropertiesOption);
    masked.replace(asWord, QStringLiteral("***"));
    return masked;
}

Connection::Connection(QString name) : m_name(std::move(name)) {}

Connection::~Connection()
{
    close();
    m_prepared.clear();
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
    m_engine = Engine::None;
    m_transactionDepth = 0;
}

void Connection::open(const QString &connectionString, MissingFile missing)
{
    close();
    QString error;
    const ConnectionSpec spec =
        ConnectionSpec::parse(connectionString, programfolder::path(), &error);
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

SideSession::SideSession(Connection &shared) : m_shared(shared)
{
    if (shared.engine() != Engine::Postgres)
        return;
    if (shared.m_spareSide) {
        m_own = std::move(shared.m_spareSide);
        return;
    }
    static int serial = 0;
    m_own = std::make_unique<Connection>(shared.name() + QStringLiteral(".side%1").arg(++serial));
    m_own->openLike(shared);
}

SideSession::~SideSession()
{
    // Kept only when nothing of its work is left on it.
    if (m_own && m_own->isOpen() && m_shared.isOpen() && !m_shared.m_spareSide && m_own->m_transactionDepth == 0 &&
        m_own->m_pendingReaders.isEmpty() && m_own->m_openStatements.isEmpty())
        m_shared.m_spareSide = std::move(m_own);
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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(spec.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            throw DbError(QStringLiteral("无法打开%1。\n\n%2")
                              .arg(spec.describe(), errortext::explain(db.lastError().text())));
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
        throw DbError(QString::fromUtf8(unknownEngine));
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
    QSqlQuery query(database());
    query.setForwardOnly(true);
    bool ran = false;
    wait([&] {
        ran = query.exec(sql);
        // A statement is done only when it has run to its end.
        if (ran)
            while (query.next()) {
            }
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
    // A row already received (or nothing in flight) needs no waiting.
    if (kind == Wait::Fetch && m_pg && !PQisBusy(m_pg)) {
        call();
        return;
    }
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
    serverwait::run(call, stages);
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
    // First the rest of any result still being read: until then the socket
    // has rows waiting, which would look like a session gone.
    while (!m_pendingReaders.isEmpty()) {
        const auto it = m_pendingReaders.begin();
        const std::function<void()> readRest = it.value();
        m_pendingReaders.erase(it);
        readRest();
    }
    reviveIfLost();
}

QSqlQuery &Connection::prepared(const QString &sql)
{
    beforeStatement();
    std::shared_ptr<QSqlQuery> &query = m_prepared[sql];
    if (!query) {
        auto fresh = std::make_shared<QSqlQuery>(database());
        fresh->setForwardOnly(true);
        bool ready = false;
        wait([&] { ready = fresh->prepare(sql); });
        if (!ready) {
            const QString message = fresh->lastError().text();
            m_prepared.remove(sql);
            throw DbError(message);
        }
        query = fresh;
    }
    return *query;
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
    m_prepared.clear();
    m_tableColumns.clear();
    m_transactionDepth = 0;
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}
