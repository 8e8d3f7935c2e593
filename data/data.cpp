#include "data/data.h"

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
    DataSet log(con1);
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
    con1.close();
    con1.open(connectionString);
}
