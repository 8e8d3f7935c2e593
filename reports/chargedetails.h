#pragma once
#include <QString>

// The statements of the charge details browser: owners, the vouchers of one
// owner, the lines of one voucher.
namespace chargedetails {

// "select * from yonghu " and, unless the text is blank, "where 房号 like P
// or 姓名 like P" with P the like-pattern of the text.
QString ownersSql(const QString &text);
QString vouchersSql(const QString &ownerId);
QString linesSql(const QString &voucherId);

} // namespace chargedetails
