#pragma once
#include "data/connection.h"
#include "data/dataset.h"

#include <QObject>
#include <QString>

// The desk's session (the historic data module, object "kvddm"): the one
// connection every statement runs on and the shared owner query. Created
// first, lives until the end.
class DeskSession : public QObject
{
    Q_OBJECT
public:
    explicit DeskSession(QObject *parent = nullptr);
    ~DeskSession() override;

    Connection connection;
    DataSet *ownerQuery; // the owner being charged (object "qry1")

    // Opens the connection with the connection string of id.ini; when it is
    // already open on that same string it stays as it is (one connection from
    // start to end). Throws DbError.
    void connect();

private:
    QString m_connectedWith;
};

// The session of this process: the first one created, nullptr once it is gone.
DeskSession *deskSession();

// Values that windows hand to each other, kept for the whole run.
struct SharedState
{
    QString selectedOwnerId; // front desk -> charge voucher
    QString currentVoucherId; // charge voucher -> fee line dialog
    QString currentOperator; // set at login
    int refundOwnerId = 0; // front desk -> deposit refund
    QString localVersion; // id.ini, read by the main window
    QString databaseVersion; // system.version, read by the login dialog
    QString chargePermission; // users.开票 of the logged-in account, trimmed
};

extern SharedState shared;

// The content of an operation-log entry.
QString logContent(const QString &text, const QString &operatorName);

// Appends an operation-log entry (operator + ",进行了" + text + "的操作!") on
// the given connection, with the current date-time. Inside a transaction the entry commits or rolls back with the
// action it records. Throws DbError.
void writeLog(Connection &connection, const QString &text, const QString &operatorName);
// Appends an entry whose content is `content` as it stands (an audit line
// that names its operator itself). Throws DbError.
void writeLogLine(Connection &connection, const QString &content);
