/*
 * Test helpers that add owners, read back an owner's paid-until date and count voucher and line
 * rows, all through the kvddm->con1 connection.
 */
#include "chargesupport.h"

#include "data/data.h"
#include "testdb.h"

namespace chargesupport {

QString addOwner(const QString &name, const QString &room, const QString &area, const QString &paidUntil)
{
    DataSet owners(kvddm->con1);
    owners.openForAppend(QStringLiteral("yonghu"));
    owners.append();
    owners.setText(QStringLiteral("姓名"), name);
    owners.setText(QStringLiteral("房号"), room);
    owners.setText(QStringLiteral("面积"), area);
    owners.setText(QStringLiteral("手机"), QStringLiteral("13800000000"));
    if (!paidUntil.isEmpty())
        owners.setText(QStringLiteral("截止日期"), paidUntil);
    owners.post();
    // The id is read from the row just posted, so it is the id the database gave it.
    return owners.asText(QStringLiteral("id"));
}

QString paidUntil(const QString &ownerId)
{
    DataSet owner(kvddm->con1);
    // The id is spliced in as a quoted literal, so it is compared as text.
    owner.open(QStringLiteral("select * from yonghu where id='") + ownerId + QStringLiteral("'"));
    return owner.asText(QStringLiteral("截止日期"));
}

int vouchers()
{
    return testdb::scalar(QStringLiteral("select count(*) from dlyndx")).toInt();
}

int lines()
{
    return testdb::scalar(QStringLiteral("select count(*) from bill")).toInt();
}

} // namespace chargesupport
