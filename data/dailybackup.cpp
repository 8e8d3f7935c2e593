#include "data/dailybackup.h"

#include "data/clock.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"

#include <QDateTime>

DailyBackup::DailyBackup(Connection &connection, QString databaseFile, sqlitebackup::Settings settings, QObject *parent)
    : QObject(parent), m_connection(connection), m_databaseFile(std::move(databaseFile)),
      m_settings(std::move(settings))
{
    m_hourly.setInterval(3600 * 1000);
    connect(&m_hourly, &QTimer::timeout, this, &DailyBackup::checkNow);
}

DailyBackup::~DailyBackup()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DailyBackup::start()
{
    m_hourly.start();
    checkNow();
}

void DailyBackup::finishThread()
{
    if (m_thread.joinable() && m_done.load())
        m_thread.join();
}

void DailyBackup::checkNow()
{
    finishThread();
    if (m_thread.joinable())
        return; // one at a time
    m_done = false;
    const QDateTime now = appclock::now();
    m_thread = std::thread([this, now] {
        QString file, failure;
        try {
            const sqlitebackup::Daily result = sqlitebackup::daily(m_databaseFile, m_settings, now, &m_stop);
            file = result.file;
        } catch (const Failure &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        m_done = true;
        // The outcome is handed to the desk's thread, which owns the connection.
        QMetaObject::invokeMethod(
            this,
            [this, file, failure] {
                finishThread();
                if (!failure.isEmpty())
                    reportFailure(failure);
                else if (!file.isEmpty())
                    emit taken(file);
            },
            Qt::QueuedConnection);
    });
}

void DailyBackup::reportFailure(const QString &reason)
{
    QString line = sqlitebackup::failureLine(reason);
    try {
        DataSet log(m_connection);
        log.openForAppend(QStringLiteral("log"));
        log.append();
        log.setText(QStringLiteral("content"), line);
        log.setDateTime(QStringLiteral("datetime"), appclock::now());
        log.post();
    } catch (const Failure &e) {
        // The same disk may refuse the log entry too: the line says so as well.
        line += QStringLiteral("(操作日志也未能写入:%1)").arg(QString(e.message()).simplified());
    }
    emit failed(line);
}
