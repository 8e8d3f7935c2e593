#pragma once
#include "data/dataset.h"

#include <QString>

// The owner register's rules: every owner row it writes leaves an
// operation-log entry in the same transaction, naming the operator, the
// owner and each changed column with its old and new value; and the
// paid-until date (截止日期, what a charge pays for) moves by hand only for
// the administrator.
namespace ownerregister {

// The paid-until column.
QString paidUntilColumn();

// The log text of an owner's change, e.g.
// "修改了业主 3-302 黄静(编号 17): 手机 13800000000 → 13900000000";
// `changes` lists "column old → new" (an empty value as "空").
QString changeText(const QString &room, const QString &name, qint64 id, const QStringList &changes);
QString additionText(const QString &room, const QString &name, qint64 id, const QStringList &values);

// Watches the register's dataset. Before an update it locks the owner's row
// and reads what is stored there now (another desk may have changed it since
// the window read it), so the log shows the value that was really replaced.
class Audit : public DataSet::WriteWatcher
{
public:
    Audit(QString operatorName, bool mayEditPaidUntil);
    void beforeWrite(Connection &connection, const DataSet::RowWrite &write) override;
    void afterWrite(Connection &connection, const DataSet::RowWrite &write) override;

private:
    QString m_operator;
    bool m_mayEditPaidUntil;
    QVector<QVariant> m_stored; // the row as stored before the update
};

} // namespace ownerregister
