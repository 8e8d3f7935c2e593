#pragma once
#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>

class QSqlQuery;
struct pg_conn;
struct pg_cancel;

enum class Engine { None, Sqlite, Postgres };

// What a connection string from id.ini says, parsed in one place.
// Forms (blanks around the whole string are ignored):
//   sqlite:FILE                        FILE relative to the program folder unless absolute
//   postgresql://USER:PASSWORD@HOST:PORT/DBNAME?KEY=VALUE&...
//   postgresql:host=H port=P dbname=D user=U password=W [other libpq keys]
struct ConnectionSpec
{
    Engine engine = Engine::None;
    QString database; // SQLite file, or PostgreSQL database name
    QString host;
    int port = -1;
    QString user;
    QString password;
    QStringList options; // further libpq keys as key='value' (quoted for libpq)

    // Parses the text; on failure returns one with engine None and sets
    // *error to a message that never contains the password.
    static ConnectionSpec parse(const QString &text, const QString &programFolder, QString *error);
    // A description for messages and logs, without the password.
    QString describe() const;
    // The libpq options handed to the driver: the given ones, plus a
    // connect_timeout, TCP keepalives, a tcp_user_timeout and a lock_timeout
    // (in libpq's "options") when the string gives none.
    QStringList driverOptions() const;
    bool hasOption(const QString &key) const;
    // The value of a libpq key as given (unquoted), empty when not given.
    QString optionValue(const QString &key) const;
    // The client's limit of one wait in ms (0: none): DefaultStatementLimitMs
    // unless "options" names a statement_timeout.
    int statementLimitMs() const;
};

// Defaults for a PostgreSQL connection string that names none: a server
// that does not answer is given up after DefaultConnectTimeout seconds; a
// connection whose peer vanished is found by TCP keepalives while idle and
// by DefaultTcpUserTimeoutMs while a statement is in flight (keepalives do
// not cover unacknowledged data); a row or table lock held by another desk
// is waited for DefaultLockTimeout seconds, as SQLite's busy timeout does.
inline constexpr int DefaultConnectTimeout = 10;
inline constexpr int DefaultKeepalivesIdle = 60;
inline constexpr int DefaultKeepalivesInterval = 10;
inline constexpr int DefaultKeepalivesCount = 3;
inline constexpr int DefaultTcpUserTimeoutMs = 15000;
inline constexpr int DefaultLockTimeout = 10;
// How long the desk waits for one statement (or one fetch) before it asks
// the server to cancel it; CancelGraceMs later, a server that has not
// answered even that is taken as lost (the socket is shut). Counted by the
// client while it waits, not by the server (no statement_timeout is sent by
// default): a grid's result read page by page stays open however long the
// grid is shown, and a server whose answers no longer arrive is noticed
// too. A statement_timeout named in the string's "options" goes to the server
// as given and is the client's limit as well (0: no limit).
inline constexpr int DefaultStatementLimitMs = 300000;
inline constexpr int CancelGraceMs = 3000;

// A message with the password's value masked where it stands as a value
// ("password=VALUE", "password='VALUE'", "user:VALUE@", or as a word of its
// own); other text containing its characters stays as it is.
QString maskPassword(const QString &message, const QString &password);

// The one database connection of the client (and of the set-up tool).
class Connection
{
public:
    explicit Connection(QString name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The client never creates a database; set-up tools may create the file.
    enum class MissingFile { Refuse, Create };

    // Closes, then opens with the given connection string. Throws DbError.
    void open(const QString &connectionString, MissingFile missing = MissingFile::Refuse);
    // Opens a session of its own on the database `other` is open on.
    void openLike(const Connection &other);
    void close();
    // What is open, for messages: never the password.
    QString description() const { return m_description; }
    bool isOpen() const;
    Engine engine() const { return m_engine; }
    QString name() const { return m_name; }
    QSqlDatabase database() const;

    // Runs a driver call that may wait for the server (a statement, a
    // commit, a fetch). On PostgreSQL it runs through serverwait (the window
    // learns that the desk waits; past the statement limit the server is
    // asked to cancel it); a Fetch whose row is already at hand runs at once.
    // On SQLite it runs here and now.
    enum class Wait { Statement, Fetch };
    void wait(const std::function<void()> &call, Wait kind = Wait::Statement);
    // The limit of one wait in ms (0: none); see DefaultStatementLimitMs.
    int statementLimit() const { return m_statementLimitMs; }
    void setStatementLimit(int ms) { m_statementLimitMs = ms; }

    // Runs a statement that returns no rows. Throws DbError.
    void exec(const QString &sql);
    // Runs an update or delete and returns how many rows it changed: the
    // check of a conditional write. Throws DbError.
    int execCount(const QString &sql);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Called before every statement. A result still being read on PostgreSQL
    // holds the connection (libpq sends one statement at a time): its reader
    // registers a function that reads the rest, run here first. Then a
    // PostgreSQL connection found closed (server restarted, backend
    // terminated, network lost) is opened again once, outside a transaction,
    // and the statement goes ahead; when the server cannot be reached it
    // throws DbError saying so.
    void beforeStatement();
    void addPendingReader(const void *reader, std::function<void()> readRest);
    void removePendingReader(const void *reader);
    // A statement read through the engine's own handle (past the driver)
    // must end before the handle closes: close() runs these first.
    void addOpenStatement(const void *reader, std::function<void()> finish);
    void removeOpenStatement(const void *reader);
    // Session state to set again on a new session (advisory locks, ...).
    void addReconnectStep(const void *owner, std::function<void()> step);
    void removeReconnectStep(const void *owner);
    // How many times this connection was opened again after a loss.
    int reconnects() const { return m_reconnects; }

    // One prepared statement per statement text for the life of the
    // connection: a write repeated sends its values only.
    QSqlQuery &prepared(const QString &sql);
    // Column names of a table as the engine reports them, read once.
    QStringList tableColumns(const QString &table);

private:
    friend class SideSession;
    void openSpec(const ConnectionSpec &spec, MissingFile missing);
    void setUpStatement(const QString &sql, const QString &expected = QString());
    void setUpSession();
    void dropCaches();
    bool sessionLost();
    void reviveIfLost();
    void reconnect();
    void openDriver(QSqlDatabase &db);
    void takeHandle();

    QString m_name;
    Engine m_engine = Engine::None;
    QString m_description;
    ConnectionSpec m_spec;
    int m_transactionDepth = 0;
    int m_reconnects = 0;
    bool m_reconnecting = false;
    int m_statementLimitMs = DefaultStatementLimitMs;
    pg_conn *m_pg = nullptr;            // the driver's libpq handle while open
    std::shared_ptr<pg_cancel> m_cancel; // the cancel request of that session
    QHash<const void *, std::function<void()>> m_pendingReaders;
    QHash<const void *, std::function<void()>> m_openStatements;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
    QHash<QString, QStringList> m_tableColumns;
    QHash<const void *, std::function<void()>> m_reconnectSteps;
    // The side session last given back, kept open for the next one.
    std::unique_ptr<Connection> m_spareSide;
};

// A place to run a statement beside a result still being read on the
// shared connection: on PostgreSQL a session of its own (on the shared
// session the statement would first read that result to its end); on SQLite
// the shared connection itself, whose statements stay open side by side.
// Opening a session costs a few round trips, so one that is given back idle
// is kept open for the next SideSession until the shared connection closes.
class SideSession
{
public:
    explicit SideSession(Connection &shared);
    ~SideSession();
    SideSession(const SideSession &) = delete;
    SideSession &operator=(const SideSession &) = delete;
    Connection &connection() { return m_own ? *m_own : m_shared; }

private:
    Connection &m_shared;
    std::unique_ptr<Connection> m_own;
};

// Groups statements: commits when told, rolls back when left without commit.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};
