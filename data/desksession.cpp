/*
 * Holds the process's desk session. The first DeskSession constructed is the one deskSession()
 * returns until it is destroyed, and it owns the named connection and the shared owner query. A
 * log entry is written by opening the log table for appending, adding one row with its content and
 * the clock's time, and posting it on the caller's connection.
 */
#include "data/desksession.h"

#include "data/clock.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/textutil.h"

namespace {
DeskSession *current = nullptr;
}

DeskSession *deskSession()
{
    return current;
}

SharedState shared;

DeskSession::DeskSession(QObject *parent)
    : QObject(parent), connection(QStringLiteral("kvddm.con1")), ownerQuery(new DataSet(connection, this))
{
    setObjectName(QStringLiteral("kvddm"));
    ownerQuery->setObjectName(QStringLiteral("qry1"));
    if (!current)
        current = this;
}

DeskSession::~DeskSession()
{
    // Statistics kept fresh where it is cheap: the engine analyses only what
    // changed enough since last time, within a bounded effort.
    if (connection.isOpen() && connection.engine() == Engine::Sqlite) {
        try {
            connection.exec(QStringLiteral("PRAGMA analysis_limit=400"));
            connection.exec(QStringLiteral("PRAGMA optimize"));
        } catch (const DbError &) {
            // Closing goes on; the next close tries again.
        }
    }
    // The owner query is deleted here, before the connection member it was created on is
    // destroyed.
    delete ownerQuery;
    ownerQuery = nullptr;
    if (current == this)
        current = nullptr;
}

QString logContent(const QString &text, const QString &operatorName)
{
    return operatorName + QStringLiteral(",进行了") + text + QStringLiteral("的操作!");
}

void writeLog(Connection &connection, const QString &text, const QString &operatorName)
{
    writeLogLine(connection, logContent(text, operatorName));
}

void writeLogLine(Connection &connection, const QString &content)
{
    DataSet log(connection);
    log.openForAppend(QStringLiteral("log"));
    log.append();
    log.setText(QStringLiteral("content"), content);
    log.setDateTime(QStringLiteral("datetime"), appclock::now());
    log.post();
}

void DeskSession::connect()
{
    const QString connectionString = textutil::trim(inifile::connectionString());
    if (connectionString.isEmpty()) {
        connection.close();
        throw DbError(inifile::missingAddressMessage());
    }
    // An open connection with the same string is kept as it is, rather than opened again.
    if (connection.isOpen() && connectionString == m_connectedWith)
        return;
    // The string is cleared before the open, so a failed open leaves no string that would match on
    // the next call.
    m_connectedWith.clear();
    connection.close();
    connection.open(connectionString);
    m_connectedWith = connectionString;
}
