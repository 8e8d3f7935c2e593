#pragma once
#include "printing/pagemodel.h"

#include <QDateTime>
#include <QString>
#include <functional>

class Voucher;

// The front desk's charge from the moment the operator confirms it: the
// voucher is charged (the operation log's entry commits with it), then its
// receipt is shown. A failed charge throws before any receipt.
namespace chargeflow {

// Shows a laid-out receipt and returns when the operator closes it.
using ShowReceipt = std::function<void(const printing::PageModel &)>;

void charge(Voucher &voucher, const QString &methodText, const QString &amountText, const QString &operatorName,
            const QDateTime &when, const ShowReceipt &showReceipt);

} // namespace chargeflow
