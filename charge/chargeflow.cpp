#include "charge/chargeflow.h"

#include "charge/receipt.h"
#include "charge/voucher.h"
#include "data/data.h"
#include "data/textutil.h"

namespace chargeflow {

void charge(Voucher &voucher, const QString &methodText, const QString &amountText, const QString &operatorName,
            const QDateTime &when, const ShowReceipt &showReceipt)
{
    voucher.charge(methodText, amountText, operatorName, when);
    showReceipt(receipt::ofVoucher(kvddm->con1, voucher.id()));
    kvddm->logjilu(QStringLiteral("进行了物业费的收取:") + textutil::trim(voucher.owner().asText(QStringLiteral("姓名"))),
                   operatorName);
}

} // namespace chargeflow
