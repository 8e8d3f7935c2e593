#pragma once
#include "data/connectionspec.h"
#include "data/serverwait.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;
struct pg_conn;
struct pg_cancel;
struct sqlite3;
struct sqlite3_stmt;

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
    // The driver's libpq session (PostgreSQL, while open), for reading a
    // result past the driver; nullptr otherwise.
    pg_conn *postgresHandle() const { return m_pg; }

    // Runs a driver call that may wait for the server (a statement, a
    // commit, a fetch). On PostgreSQL it runs through serverwait (the window
    // learns that the desk waits; past the statement limit the server is
    // asked to cancel it); a Fetch waits on this thread for its row and then
    // runs, one whose row is already at hand at once.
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

    // SQLite: the engine's own handle (nullptr on another engine or when
    // closed), and one statement prepared on it per text for the life of
    // the connection: a write repeated sends its values only. Throws
    // DbError with the engine's text when the text does not prepare, or
    // when the connection holds no SQLite handle.
    sqlite3 *sqliteHandle() const;
    sqlite3_stmt *sqlitePrepared(const QString &sql);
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
    // Waits until `until` for the row being fetched; true once it is in (or
    // the session broke, which the fetch then reports).
    bool rowArrived(std::chrono::steady_clock::time_point until);
    // What a wait does past the statement limit (cancel, then cut).
    std::vector<serverwait::Stage> limitStages() const;

    QString m_name;
    Engine m_engine = Engine::None;
    QString m_description;
    ConnectionSpec m_spec;
    int m_transactionDepth = 0;
    int m_reconnects = 0;
    bool m_reconnecting = false;
    int m_statementLimitMs = DefaultStatementLimitMs;
    pg_conn *m_pg = nullptr; // the driver's libpq handle while open
    int m_inUseMark = -1; // SQLite: the shared lock that keeps a restore away
    std::shared_ptr<pg_cancel> m_cancel; // the cancel request of that session
    QHash<const void *, std::function<void()>> m_pendingReaders;
    QHash<const void *, std::function<void()>> m_openStatements;
    QHash<QString, sqlite3_stmt *> m_sqlitePrepared; // finalized with the caches
    QHash<QString, QStringList> m_tableColumns;
    QHash<const void *, std::function<void()>> m_reconnectSteps;
    // The side session last given back, kept open for the next one.
    std::unique_ptr<Connection> m_spareSide;
};
