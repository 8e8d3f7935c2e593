/*
 * Creates a fresh database on each call, on the engine that VELMORA_TEST_ENGINE selects. For
 * SQLite it is a numbered file in one temporary folder for the whole process; for PostgreSQL it is
 * a numbered database on the server whose port the run's folder holds. preparedDatabase runs
 * dbsetup on the new database, and Session writes id.ini for it and connects a DeskSession.
 * column, scalar and exec go through deskSession(), so they need a live Session. refuse and
 * dropRefusal add and remove a trigger named keep that rejects one operation on a table, written
 * in each engine's own dialect.
 */
#include "testdb.h"

#include "data/dberror.h"
#include "data/programfolder.h"
#include "data/dbsetup.h"
#include "data/inifile.h"
#include "data/passwordhash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace testdb {
namespace {

QTemporaryDir &tempDir()
{
    // Function-local static: the folder is made on first use and removed, with every file in it,
    // when the program exits.
    static QTemporaryDir dir;
    return dir;
}

// Counts the databases made in this process, so each file name and database name is new.
int counter = 0;

QString pgPort()
{
    QFile f(QDir(qEnvironmentVariable("VELMORA_PG_DIR")).filePath(QStringLiteral("port")));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("The PostgreSQL test server is not running (no port file in VELMORA_PG_DIR)");
    // The port file is read again on every call; surrounding whitespace such as a trailing newline
    // is trimmed away.
    return QString::fromLatin1(f.readAll()).trimmed();
}

QString pgConnection(const QString &database)
{
    return QStringLiteral("postgresql:host=127.0.0.1 port=%1 dbname=%2 user=postgres").arg(pgPort(), database);
}

// Hashing at libsodium's minimum cost: tests check logins, not the hash's strength.
void cheapPasswordHashes()
{
    passwordhash::setDefaultCost(passwordhash::minimum());
}
// Q_CONSTRUCTOR_FUNCTION runs this when the program starts, before any test stores a password.
Q_CONSTRUCTOR_FUNCTION(cheapPasswordHashes)

} // namespace

Engine engine()
{
    // Any other value, or no value at all, selects SQLite.
    return qEnvironmentVariable("VELMORA_TEST_ENGINE") == QLatin1String("pg") ? Engine::Postgres : Engine::Sqlite;
}

QString engineName()
{
    return engine() == Engine::Postgres ? QStringLiteral("pg") : QStringLiteral("sqlite");
}

QString emptyDatabase()
{
    ++counter;
    if (engine() == Engine::Sqlite) {
        const QString file = tempDir().filePath(QStringLiteral("test%1.db").arg(counter));
        // Removes a leftover file of the same name, so the database starts empty.
        QFile::remove(file);
        Connection create(QStringLiteral("testdb-create"));
        // Create lets the connection make the missing file. It is closed at once, because callers
        // open their own connection from the returned string.
        create.open(QStringLiteral("sqlite:") + file, Connection::MissingFile::Create);
        create.close();
        return QStringLiteral("sqlite:") + file;
    }
    // For example, application "tst-rights", pid 4242 and third database gives t_tst-rights
    // lowered and without hyphens: t_tstrights_4242_3.
    const QString name = QStringLiteral("t_%1_%2_%3")
                             .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char('-')))
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter);
    {
        Connection admin(QStringLiteral("testdb-admin"));
        // Creating and dropping databases is done from the server's postgres database, not from a
        // connection to the databases involved.
        admin.open(pgConnection(QStringLiteral("postgres")));
        // The databases of the test functions before this one are done with:
        // dropped now, so that the server's folder stays small and stopping
        // it at the end of the run does not wait for thousands of files.
        static QStringList earlier;
        static QString earlierFunction;
        const QString function = QString::fromLatin1(QTest::currentTestFunction());
        // The databases of the current function are kept until the first call from a later
        // function. "with (force)" ends connections that are still open to them.
        if (function != earlierFunction) {
            for (const QString &old : std::as_const(earlier))
                admin.exec(QStringLiteral("drop database if exists ") + old + QStringLiteral(" with (force)"));
            earlier.clear();
            earlierFunction = function;
        }
        earlier << name;
        // Drops a database of the same name left over from an earlier run that had the same pid.
        admin.exec(QStringLiteral("drop database if exists ") + name);
        admin.exec(QStringLiteral("create database ") + name);
    }
    return pgConnection(name);
}

QString preparedDatabase(const QString &adminPassword)
{
    const QString cs = emptyDatabase();
    Connection c(QStringLiteral("testdb-setup"));
    c.open(cs);
    dbsetup::Options options;
    options.adminPassword = adminPassword;
    // With the default empty adminPassword, setUp receives an empty password.
    dbsetup::setUp(c, options);
    return cs;
}

void writeIniText(const QByteArray &content)
{
    // Every call uses the same folder and truncates id.ini, so the last write wins.
    const QString folder = tempDir().filePath(QStringLiteral("program"));
    QDir().mkpath(folder);
    programfolder::set(folder);
    QFile f(QDir(folder).filePath(QStringLiteral("id.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test id.ini");
    f.write(content);
}

void writeIni(const QString &connectionString, const QString &version)
{
    // For example, "sqlite:/tmp/x/test1.db" with the default version gives the lines [服务器地址],
    // 地址=sqlite:/tmp/x/test1.db and 版本=v3.0 2025-08-19.
    writeIniText((QStringLiteral("[服务器地址]\n地址=") + connectionString + QStringLiteral("\n版本=") + version +
                  QStringLiteral("\n"))
                     .toUtf8());
}

Session::Session(const QString &adminPassword)
{
    connectionString = preparedDatabase(adminPassword);
    writeIni(connectionString);
    desk = std::make_unique<DeskSession>();
    desk->connect();
}

Session::~Session()
{
    desk.reset();
}

QStringList column(const QString &sql)
{
    deskSession()->connection.beforeStatement();
    QSqlQuery q(deskSession()->connection.database());
    if (!q.exec(sql))
        throw DbError(q.lastError().text());
    QStringList values;
    while (q.next())
        values << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
    return values;
}

QString scalar(const QString &sql)
{
    // value(0) gives "" when there are no rows.
    return column(sql).value(0);
}

void exec(const QString &sql)
{
    deskSession()->connection.exec(sql);
}

QString series(int n)
{
    // For example, series(3) is generate_series on PostgreSQL and a recursive CTE on SQLite. Both
    // give the rows 1, 2, 3 as table s with column n, for use in a from clause.
    if (engine() == Engine::Postgres)
        return QStringLiteral("generate_series(1, %1) as s(n)").arg(n);
    return QStringLiteral("(with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                          "select n from s) as s")
        .arg(n);
}

void refuse(const QString &operation, const QString &table, const QString &message)
{
    if (engine() == Engine::Postgres) {
        // PostgreSQL triggers call a function, so a function keep_<table> that raises the message
        // is created first. SQLite's raise(abort) can sit directly in the trigger body.
        exec(QStringLiteral("create or replace function keep_%1() returns trigger language plpgsql as "
                            "$$ begin raise exception '%2'; end $$")
                 .arg(table, message));
        exec(QStringLiteral("create trigger keep before %1 on %2 for each row execute function keep_%2()")
                 .arg(operation, table));
    } else {
        exec(QStringLiteral("create trigger keep before %1 on %2 begin select raise(abort, '%3'); end")
                 .arg(operation, table, message));
    }
}

void dropRefusal(const QString &table)
{
    // SQLite trigger names belong to the whole schema, so the name alone is enough. PostgreSQL
    // names triggers per table, so the table is needed too.
    exec(engine() == Engine::Postgres ? QStringLiteral("drop trigger keep on %1").arg(table)
                                      : QStringLiteral("drop trigger keep"));
}

} // namespace testdb
