#pragma once
#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>

class QSqlQuery;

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
    QStringList options; // further libpq keys as key=value

    // Parses the text; on failure returns one with engine None and sets
    // *error to a message that never contains the password.
    static ConnectionSpec parse(const QString &text, const QString &programFolder, QString *error);
    // A description for messages and logs, without the password.
    QString describe() const;
};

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
    void close();
    // What is open, for messages: never the password.
    QString description() const { return m_description; }
    bool isOpen() const;
    Engine engine() const { return m_engine; }
    QString name() const { return m_name; }
    QSqlDatabase database() const;

    // Runs a statement that returns no rows. Throws DbError.
    void exec(const QString &sql);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // A result still being read on PostgreSQL holds the connection (libpq
    // sends one statement at a time): its reader registers a function that
    // reads the rest, and every statement first calls beforeStatement().
    void addPendingReader(const void *reader, std::function<void()> readRest);
    void removePendingReader(const void *reader);
    void beforeStatement();

    // One prepared statement per statement text for the life of the
    // connection: a write repeated sends its values only.
    QSqlQuery &prepared(const QString &sql);
    // Column names of a table as the engine reports them, read once.
    QStringList tableColumns(const QString &table);

private:
    void openSpec(const ConnectionSpec &spec, MissingFile missing);
    void setUpStatement(const QString &sql, const QString &expected = QString());
    void dropCaches();

    QString m_name;
    Engine m_engine = Engine::None;
    QString m_description;
    int m_transactionDepth = 0;
    QHash<const void *, std::function<void()>> m_pendingReaders;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared;
    QHash<QString, QStringList> m_tableColumns;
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
