#pragma once
#include "data/sqlitebackup.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <thread>

class Connection;

// The client's daily backup of its SQLite database: checked at start-up and
// every hour after (a desk left running overnight), taken on a thread of its
// own when the backup folder holds none of today's, so the desk goes on
// charging meanwhile. Nothing is shown when it works; a failure is one line
// (failed()) that is also written to the operation log.
class DailyBackup : public QObject
{
    Q_OBJECT
public:
    // `connection` (the desk's) receives the operation-log entry of a failure.
    DailyBackup(Connection &connection, QString databaseFile, sqlitebackup::Settings settings,
                QObject *parent = nullptr);
    // A backup still running is stopped (its temporary file removed) and waited for.
    ~DailyBackup() override;

    // Checks now and then every hour.
    void start();
    // Starts a backup in the background when one is due and none runs.
    void checkNow();
    bool running() const { return m_thread.joinable() && !m_done.load(); }

    // The whole failure handling on the calling thread: the log entry, then
    // failed(). Public for the thread's result and for tests.
    void reportFailure(const QString &reason);

signals:
    void taken(const QString &file);
    void failed(const QString &line);

private:
    void finishThread();

    Connection &m_connection;
    QString m_databaseFile;
    sqlitebackup::Settings m_settings;
    QTimer m_hourly;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
};
