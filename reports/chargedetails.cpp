/*
 * Builds the three select statements of the charge details browser as text, with ids quoted by
 * textutil::quote and search text matched through textutil::likePattern.
 */
#include "reports/chargedetails.h"

#include "data/textutil.h"

namespace chargedetails {

QString ownersSql(const QString &text)
{
    QString filter;
    // A blank or whitespace-only text adds no where clause, so every owner is listed.
    if (!textutil::trim(text).isEmpty()) {
        const QString pattern = textutil::likePattern(text);
        filter = QStringLiteral(" where 房号 like ") + pattern + QStringLiteral(" or 姓名 like ") + pattern;
    }
    return QStringLiteral("select * from yonghu ") + filter;
}

QString vouchersSql(const QString &ownerId)
{
    return QStringLiteral("select * from dlyndx where 用户ID=") + textutil::quote(ownerId);
}

QString linesSql(const QString &voucherId)
{
    return QStringLiteral("select * from bill where 单号=") + textutil::quote(voucherId);
}

} // namespace chargedetails
