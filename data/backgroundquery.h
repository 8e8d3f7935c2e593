#pragma once
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class Connection;
struct sqlite3;

// Statements whose answer a window can wait for without freezing: totals
// that take the database a while on years of data. start() returns at once;
// finished() or failed() follows from the event loop. A newer start(),
// cancel() or destruction drops a run in flight: nothing of it arrives.
//
// On SQLite the statements run on a worker thread over a connection of their
// own to the same file (write-ahead logging lets it read beside the desk's
// writer; it sees what is committed). On PostgreSQL they go asynchronously
// to the side session (SideSession), read as the socket has data; dropping a
// run asks the server to cancel it.
class BackgroundQuery : public QObject
{
    Q_OBJECT
public:
    // One statement's answer; a cell is a null QVariant for NULL, else its text.
    struct Result
    {
        QStringList columns;
        QVector<QVector<QVariant>> rows;
    };
    using Results = QVector<Result>;

    explicit BackgroundQuery(Connection &shared, QObject *parent = nullptr);
    ~BackgroundQuery() override;

    // What every SQLite connection of this query gets before its statements
    // (functions it needs, such as exact_sum).
    void setSqliteSetup(std::function<void(sqlite3 *)> setup) { m_sqliteSetup = std::move(setup); }

    // Runs the statements in order, beside whatever the shared connection is
    // reading. Drops a run still in flight.
    void start(const QStringList &statements);
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // One result per statement, in order.
    void finished(const BackgroundQuery::Results &results);
    // The database's message, as a DbError would carry it.
    void failed(const QString &message);

private:
    struct SqliteRun;
    struct PostgresRun;
    void startSqlite(const QStringList &statements);
    void startPostgres(const QStringList &statements);
    void readPostgres();
    void finishRun(quint64 run, const Results &results, const QString &error);

    Connection &m_shared;
    std::function<void(sqlite3 *)> m_sqliteSetup;
    std::unique_ptr<SqliteRun> m_sqlite;
    std::unique_ptr<PostgresRun> m_postgres;
    quint64 m_run = 0; // the run whose answer is awaited
    bool m_running = false;
};
