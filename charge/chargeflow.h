#pragma once
#include "printing/pagemodel.h"

#include <QDateTime>
#include <QString>
#include <functional>

class Voucher;

// The front desk's charge from the moment the operator confirms it: the
// voucher is charged, its receipt is shown, then the operation log records
// it. A failure at any step throws and ends the charge there, so a receipt
// never follows a failed charge and a log entry never follows a failed receipt.
namespace chargeflow {

// Shows a laid-out receipt and returns when the operator closes it.
using ShowReceipt = std::function<void(const printing::PageModel &)>;

void charge(Voucher &voucher, const QString &methodText, const QString &amountText, const QString &operatorName,
            const QDateTime &when, const ShowReceipt &showReceipt);

} // namespace chargeflow
