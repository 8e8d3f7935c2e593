/*
 * Deposit refunds for one owner. load() lists the owner's unrefunded deposit lines on vouchers
 * with status "1". refundCurrent() refunds the selected line in one transaction that marks the
 * bill line and inserts a tuifei record. methods(), methodRefusal() and outcomeText() supply the
 * choices and messages a caller shows. load() must run before reload() or refundCurrent() has rows
 * to work on.
 */
#include "charge/refund.h"

#include "data/dberror.h"
#include "data/transaction.h"
#include "data/textutil.h"

namespace {
// This is the combo box's prompt entry, which methodRefusal treats like an empty choice.
const QString MethodPrompt = QStringLiteral("请选择退费方式");
}

DepositRefund::DepositRefund(Connection &connection) : m_connection(connection), m_lines(connection) {}

void DepositRefund::load(qint64 ownerId)
{
    // The dataset is closed before its SQL is replaced.
    m_lines.close();
    // The bill id is aliased as id and the owner id as yhid; refundCurrent reads both. Lines
    // qualify when their 费用 contains 押金, 是否退费 is NULL and the voucher's 状态 is "1".
    m_lines.setSql(QStringLiteral("select bill.id as id,yh.姓名,yh.手机,bill.费用,bill.金额,yh.id as yhid from yonghu "
                                  "as yh join dlyndx as ndx on yh.id=ndx.用户ID join bill as bill on "
                                  "ndx.id=bill.单号 where 费用 like ") +
                   textutil::quote(QStringLiteral("%押金%")) + QStringLiteral(" and 是否退费 is NULL and ndx.状态=") +
                   textutil::quote(QStringLiteral("1")) + QStringLiteral(" and yh.id=") +
                   textutil::quote(QString::number(ownerId)));
    m_lines.open();
}

void DepositRefund::reload()
{
    // Reruns the same query, so a refunded line drops out of the list.
    m_lines.open();
}

QString DepositRefund::methodRefusal(const QString &methodText)
{
    const QString method = textutil::trim(methodText);
    if (method.isEmpty() || method == MethodPrompt)
        return QStringLiteral("请选择退费方式!");
    return QString();
}

QString DepositRefund::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::AlreadyRefunded:
        return QStringLiteral("该押金已经退过了!");
    case Outcome::VoucherGone:
        return QStringLiteral("这张单据已经不存在了,不能退押金");
    case Outcome::Refunded:
        // A successful refund has no message: the empty text.
        break;
    }
    return QString();
}

QStringList DepositRefund::methods()
{
    return {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝")};
}

DepositRefund::Outcome DepositRefund::refundCurrent(const QString &methodText, const QString &operatorName,
                                                    const QDateTime &when)
{
    // Refunding with nothing selected throws instead of returning an outcome.
    if (!m_lines.hasCurrentRow())
        throw DbError(QStringLiteral("没有选中要退的押金"));
    const QString line = textutil::quote(m_lines.asText(QStringLiteral("id")));
    const QString owner = m_lines.asText(QStringLiteral("yhid"));

    Transaction transaction(m_connection);
    // Only a line that is still refundable is marked; two desks confirming
    // the same line cannot both get a row here.
    const int marked =
        m_connection.execCount(QStringLiteral("update bill set 是否退费=") + textutil::quote(QStringLiteral("是")) +
                               QStringLiteral(" where id = ") + line +
                               QStringLiteral(" and 是否退费 is NULL and 单号 in (select id from dlyndx "
                                              "where 状态=") +
                               textutil::quote(QStringLiteral("1")) + QStringLiteral(")"));
    if (marked == 0) {
        // Nothing written (the transaction rolls back); say why: the line
        // was refunded, or its voucher (or the line itself) is gone.
        DataSet refunded(m_connection);
        refunded.open(QStringLiteral("select count(*) as n from bill where id = ") + line +
                      QStringLiteral(" and 是否退费 is not NULL"));
        // The count distinguishes a line already marked from one whose voucher no longer qualifies
        // or no longer exists.
        return refunded.asText(QStringLiteral("n")).toInt() > 0 ? Outcome::AlreadyRefunded : Outcome::VoucherGone;
    }
    // The amount is copied by the database, so the record holds the line's
    // decimal exactly.
    const int recorded = m_connection.execCount(
        QStringLiteral("insert into tuifei (操作人,日期,用户id,金额,退费方式) values (") +
        textutil::quote(operatorName) + QStringLiteral(",") +
        textutil::quote(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) + QStringLiteral(",") +
        textutil::quote(owner) + QStringLiteral(",(select 金额 from bill where id = ") + line + QStringLiteral("),") +
        textutil::quote(textutil::trim(methodText)) + QStringLiteral(")"));
    // Any row count other than one throws before commit(), so the marking is not committed.
    if (recorded != 1)
        throw DbError(QStringLiteral("退费记录没有写入"));
    transaction.commit();
    return Outcome::Refunded;
}
