#pragma once
// Rows for receipt and voucher-lookup tests, written through the dataset
// layer as the windows write them, and readers of a laid-out page model.
#include "printing/pagemodel.h"

#include <QString>
#include <QStringList>

namespace printfixture {

qint64 addOwner(const QString &name, const QString &room, const QString &area = QStringLiteral("85.5"),
                const QString &mobile = QStringLiteral("13800001111"));
// A voucher for the owner; charged when chargedAt is not empty.
qint64 addVoucher(qint64 owner, const QString &chargedAt = QString(), const QString &amount = QString(),
                  const QString &method = QStringLiteral("现金"), const QString &operatorName = QStringLiteral("张三"));
void addLine(qint64 voucher, const QString &fee, const QString &price, const QString &amount,
             const QString &endDate = QString());

// The text printed by an object of a band on a page; the n-th printing of
// that band on the page (0-based). Fails the calling test when missing.
const printing::PageText *text(const printing::Page &page, const QString &band, const QString &object, int nth = 0);
// Band names in printing order, on one page.
QStringList bandNames(const printing::Page &page);
// Every text of a page, in order.
QStringList texts(const printing::Page &page);

} // namespace printfixture
