/*
 * Charges the voucher first, and only once that returns builds its receipt from the voucher's
 * connection and id and hands it to showReceipt.
 */
#include "charge/chargeflow.h"

#include "charge/receipt.h"
#include "charge/voucher.h"

namespace chargeflow {

void charge(Voucher &voucher, const QString &methodText, const QString &amountText, const QString &operatorName,
            const QDateTime &when, const ShowReceipt &showReceipt)
{
    voucher.charge(methodText, amountText, operatorName, when);
    showReceipt(receipt::ofVoucher(voucher.connection(), voucher.id()));
}

} // namespace chargeflow
