#include "data/backgroundquery.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/sidesession.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <mutex>
#include <poll.h>
#include <sqlite3.h>
#include <thread>

namespace {

// The cells of a statement's rows as texts, NULL as a null QVariant.
QVariant sqliteCell(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return QVariant();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Runs the statements on a connection of their own; the error text is
// worded as Qt's driver words it ("<engine's text> Unable to fetch row"),
// which the error texts shown to the desk read.
QString runSqlite(sqlite3 *db, const QStringList &statements, BackgroundQuery::Results &results)
{
    for (const QString &sql : statements) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" Unable to execute statement");
        BackgroundQuery::Result result;
        const int columns = sqlite3_column_count(statement);
        for (int i = 0; i < columns; ++i)
            result.columns << QString::fromUtf8(sqlite3_column_name(statement, i));
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            QVector<QVariant> row(columns);
            for (int i = 0; i < columns; ++i)
                row[i] = sqliteCell(statement, i);
            result.rows << row;
        }
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" Unable to fetch row");
            sqlite3_finalize(statement);
            return message;
        }
        sqlite3_finalize(statement);
        results << result;
    }
    return QString();
}

// The driver's libpq handle (declared as PGconn* or by its struct's name).
PGconn *postgresHandle(const Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    const char *type = handle.typeName();
    if (!handle.isValid() || !type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

BackgroundQuery::Result postgresResult(PGresult *r)
{
    BackgroundQuery::Result result;
    const int columns = PQnfields(r);
    for (int i = 0; i < columns; ++i)
        result.columns << QString::fromUtf8(PQfname(r, i));
    const int rows = PQntuples(r);
    result.rows.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QVector<QVariant> cells(columns);
        for (int i = 0; i < columns; ++i)
            if (!PQgetisnull(r, row, i))
                cells[i] = QString::fromUtf8(PQgetvalue(r, row, i), PQgetlength(r, row, i));
        result.rows << cells;
    }
    return result;
}

} // namespace

struct BackgroundQuery::SqliteRun
{
    std::thread thread;
    std::mutex mutex;
    sqlite3 *db = nullptr; // while the worker has it open
    bool dropped = false;

    ~SqliteRun()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            dropped = true;
            if (db)
                sqlite3_interrupt(db); // the worker's statement ends at its next step
        }
        if (thread.joinable())
            thread.join();
    }
};

struct BackgroundQuery::PostgresRun
{
    std::unique_ptr<SideSession> side;
    std::unique_ptr<QSocketNotifier> notifier;
    PGconn *pg = nullptr;
    Results results;
    QString error;
};

BackgroundQuery::BackgroundQuery(Connection &shared, QObject *parent) : QObject(parent), m_shared(shared) {}

BackgroundQuery::~BackgroundQuery()
{
    cancel();
}

void BackgroundQuery::start(const QStringList &statements)
{
    cancel();
    m_running = true;
    if (m_shared.engine() == Engine::Postgres)
        startPostgres(statements);
    else
        startSqlite(statements);
}

void BackgroundQuery::cancel()
{
    ++m_run; // whatever of an earlier run is still queued is dropped
    m_running = false;
    m_sqlite.reset(); // interrupts and waits for the worker: a step or two
    if (!m_postgres)
        return;
    std::unique_ptr<PostgresRun> run = std::move(m_postgres);
    run->notifier.reset();
    if (run->pg && PQisBusy(run->pg)) {
        if (PGcancel *cancel = PQgetCancel(run->pg)) {
            char reason[256];
            PQcancel(cancel, reason, int(sizeof reason));
            PQfreeCancel(cancel);
        }
        // The session is kept for the next side session only once the
        // server has answered the cancel; a server that does not answer in
        // time costs the session (it is closed, never reused half-read).
        bool drained = false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000) {
            if (!PQconsumeInput(run->pg))
                break;
            while (!PQisBusy(run->pg)) {
                PGresult *r = PQgetResult(run->pg);
                if (!r) {
                    drained = true;
                    break;
                }
                PQclear(r);
            }
            if (drained)
                break;
            pollfd socket{PQsocket(run->pg), POLLIN, 0};
            poll(&socket, 1, 100);
        }
        if (!drained)
            run->side->connection().close();
    }
}

void BackgroundQuery::startSqlite(const QStringList &statements)
{
    m_sqlite = std::make_unique<SqliteRun>();
    SqliteRun *run = m_sqlite.get();
    const QByteArray file = m_shared.database().databaseName().toUtf8();
    const quint64 id = m_run;
    run->thread = std::thread([this, run, file, statements, id, setup = m_sqliteSetup] {
        Results results;
        QString error;
        sqlite3 *db = nullptr;
        // Never a new file, and never a write: it only reads.
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory") +
                    QStringLiteral(" Error opening database");
        } else {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
            try {
                if (setup)
                    setup(db);
                bool dropped;
                {
                    const std::lock_guard<std::mutex> lock(run->mutex);
                    dropped = run->dropped;
                    if (!dropped)
                        run->db = db;
                }
                if (!dropped)
                    error = runSqlite(db, statements, results);
            } catch (const DbError &e) {
                error = e.message();
            }
        }
        {
            const std::lock_guard<std::mutex> lock(run->mutex);
            run->db = nullptr;
        }
        sqlite3_close_v2(db);
        // This object outlives the thread (its run joins it), so the answer
        // can be queued to it; a run dropped meanwhile is ignored there.
        QMetaObject::invokeMethod(
            this, [this, id, results, error] { finishRun(id, results, error); }, Qt::QueuedConnection);
    });
}

void BackgroundQuery::startPostgres(const QStringList &statements)
{
    auto run = std::make_unique<PostgresRun>();
    const quint64 id = m_run;
    try {
        run->side = std::make_unique<SideSession>(m_shared);
        Connection &side = run->side->connection();
        side.beforeStatement(); // opens a lost session again
        run->pg = postgresHandle(side);
        if (!run->pg)
            throw DbError(QStringLiteral("no PostgreSQL session"));
        // One request: the statements answer one after another.
        if (!PQsendQuery(run->pg, statements.join(QStringLiteral(";\n")).toUtf8().constData()))
            throw DbError(QString::fromUtf8(PQerrorMessage(run->pg)).trimmed());
    } catch (const DbError &e) {
        const QString message = e.message();
        QMetaObject::invokeMethod(
            this, [this, id, message] { finishRun(id, {}, message); }, Qt::QueuedConnection);
        return;
    }
    run->notifier = std::make_unique<QSocketNotifier>(PQsocket(run->pg), QSocketNotifier::Read);
    connect(run->notifier.get(), &QSocketNotifier::activated, this, &BackgroundQuery::readPostgres);
    m_postgres = std::move(run);
}

void BackgroundQuery::readPostgres()
{
    PostgresRun *run = m_postgres.get();
    if (!run)
        return;
    bool done = false;
    if (!PQconsumeInput(run->pg)) {
        run->error = QString::fromUtf8(PQerrorMessage(run->pg)).trimmed();
        done = true;
    }
    while (!done && !PQisBusy(run->pg)) {
        PGresult *r = PQgetResult(run->pg);
        if (!r) {
            done = true;
            break;
        }
        switch (PQresultStatus(r)) {
        case PGRES_TUPLES_OK:
            run->results << postgresResult(r);
            break;
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            break;
        default:
            if (run->error.isEmpty())
                run->error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed() +
                             QStringLiteral(" QPSQL: Unable to create query");
        }
        PQclear(r);
    }
    if (!done)
        return;
    // Idle again: the side session goes back for the next one.
    std::unique_ptr<PostgresRun> finished = std::move(m_postgres);
    finished->notifier.reset();
    finished->side.reset();
    finishRun(m_run, finished->results, finished->error);
}

void BackgroundQuery::finishRun(quint64 run, const Results &results, const QString &error)
{
    if (run != m_run || !m_running)
        return;
    m_running = false;
    m_sqlite.reset(); // its thread has ended
    if (!error.isEmpty())
        emit failed(error);
    else
        emit finished(results);
}
