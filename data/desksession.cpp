#include "data/desksession.h"

#include "data/clock.h"
#include "data/dberror.h"
#include "data/inifile.h"
#include "data/textutil.h"

Tkvddm *kvddm = nullptr;
SharedState shared;

Tkvddm::Tkvddm(QObject *parent)
    : QObject(parent), con1(QStringLiteral("kvddm.con1")), qry1(new DataSet(con1, this))
{
    setObjectName(QStringLiteral("kvddm"));
    qry1->setObjectName(QStringLiteral("qry1"));
    if (!kvddm)
        kvddm = this;
}

Tkvddm::~Tkvddm()
{
    // Statistics kept fresh where it is cheap: the engine analyses only what
    // changed enough since last time, within a bounded effort.
    if (con1.isOpen() && con1.engine() == Engine::Sqlite) {
        try {
            con1.exec(QStringLiteral("PRAGMA analysis_limit=400"));
            con1.exec(QStringLiteral("PRAGMA optimize"));
        } catch (const DbError &) {
            // Closing goes on; the next close tries again.
        }
    }
    delete qry1;
    qry1 = nullptr;
    if (kvddm == this)
        kvddm = nullptr;
}

QString logContent(const QString &text, const QString &operatorName)
{
    return operatorName + QStringLiteral(",进行了") + text + QStringLiteral("的操作!");
}

void Tkvddm::logjilu(const QString &text, const QString &operatorName)
{
    writeLog(con1, text, operatorName);
}

void writeLog(Connection &connection, const QString &text, const QString &operatorName)
{
    DataSet log(connection);
    log.openForAppend(QStringLiteral("log"));
    log.append();
    log.setText(QStringLiteral("content"), logContent(text, operatorName));
    log.setDateTime(QStringLiteral("datetime"), appclock::now());
    log.post();
}

void Tkvddm::connect()
{
    const QString connectionString = textutil::trim(inifile::connectionString());
    if (connectionString.isEmpty()) {
        con1.close();
        throw DbError(inifile::missingAddressMessage());
    }
    if (con1.isOpen() && connectionString == m_connectedWith)
        return;
    m_connectedWith.clear();
    con1.close();
    con1.open(connectionString);
    m_connectedWith = connectionString;
}
