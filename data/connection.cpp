#include "data/connection.h"

#include "data/programfolder.h"

#include "data/dberror.h"
#include "data/textutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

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
        spec.options << key + QLatin1Char('=') + value;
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
    dropCaches();
    if (QSqlDatabase::contains(m_name)) {
        QSqlDatabase db = database();
        db.close();
    }
    m_engine = Engine::None;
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

void Connection::openSpec(const ConnectionSpec &spec, MissingFile missing)
{
    close();
    m_description = spec.describe();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    if (spec.engine == Engine::Sqlite) {
        if (missing == MissingFile::Refuse && !QFileInfo::exists(spec.database))
            throw DbError(QStringLiteral("数据库文件不存在:%1").arg(spec.database));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(spec.database);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            throw DbError(QStringLiteral("无法打开%1:%2").arg(spec.describe(), db.lastError().text()));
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
        db.setConnectOptions(spec.options.join(QLatin1Char(';')));
        if (!db.open()) {
            QString message = db.lastError().text();
            if (!spec.password.isEmpty())
                message.replace(spec.password, QStringLiteral("***"));
            throw DbError(QStringLiteral("无法打开%1:%2").arg(spec.describe(), message));
        }
        m_engine = Engine::Postgres;
        // Quoted values stay plain literals only with standard strings.
        exec(QStringLiteral("SET standard_conforming_strings = on"));
        exec(QStringLiteral("SET DateStyle = 'ISO, YMD'"));
        exec(QStringLiteral("SET client_encoding = 'UTF8'"));
        exec(QStringLiteral("SET client_min_messages = warning")); // no notices on the console
    } else {
        throw DbError(QString::fromUtf8(unknownEngine));
    }
}

void Connection::exec(const QString &sql)
{
    beforeStatement();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw DbError(query.lastError().text());
    // A statement is done only when it has run to its end.
    while (query.next()) {
    }
    if (query.lastError().isValid())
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

void Connection::begin()
{
    beforeStatement();
    if (!database().transaction())
        throw DbError(database().lastError().text());
    ++m_transactionDepth;
}

void Connection::commit()
{
    beforeStatement();
    if (!database().commit())
        throw DbError(database().lastError().text());
    m_transactionDepth = 0;
}

void Connection::rollback()
{
    try {
        beforeStatement();
    } catch (const DbError &) {
        // The rollback goes ahead; the reader has already reported nothing.
    }
    database().rollback();
    m_transactionDepth = 0;
}

void Connection::addPendingReader(const void *reader, std::function<void()> readRest)
{
    m_pendingReaders.insert(reader, std::move(readRest));
}

void Connection::removePendingReader(const void *reader)
{
    m_pendingReaders.remove(reader);
}

void Connection::beforeStatement()
{
    while (!m_pendingReaders.isEmpty()) {
        const auto it = m_pendingReaders.begin();
        const std::function<void()> readRest = it.value();
        m_pendingReaders.erase(it);
        readRest();
    }
}

QSqlQuery &Connection::prepared(const QString &sql)
{
    beforeStatement();
    std::shared_ptr<QSqlQuery> &query = m_prepared[sql];
    if (!query) {
        auto fresh = std::make_shared<QSqlQuery>(database());
        fresh->setForwardOnly(true);
        if (!fresh->prepare(sql)) {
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
    if (!query.exec(QStringLiteral("select * from %1 where 1=0").arg(table)))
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
