#pragma once
#include "data/connection.h"
#include "data/dataset.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Deposit refunds of one owner on one connection: the deposit lines of the
// owner's charged vouchers that are not refunded yet, and the refund of one of
// them. A deposit line is a line whose fee name contains "押金"; it is
// refunded once, marked "是" in 是否退费, with one refund record in tuifei.
class DepositRefund
{
public:
    explicit DepositRefund(Connection &connection);

    // Lists the owner's refundable deposit lines into lines(): id, 姓名, 手机,
    // 费用, 金额, yhid. Only lines of charged vouchers (状态 "1"): a deposit on
    // a voucher still being drawn up was never taken.
    void load(qint64 ownerId);
    // Reads the list again with the statement of the last load().
    void reload();
    DataSet &lines() { return m_lines; }

    // The refund methods the refund window offers.
    static QStringList methods();

    // The refusal shown before the question, or the empty text: a method left
    // empty or at the box's prompt text (blanks around either ignored).
    static QString methodRefusal(const QString &methodText);

    enum class Outcome { Refunded, AlreadyRefunded, VoucherGone };
    // Refunds the current line of lines(): the mark on the line and the refund
    // record (operator, moment, owner, the line's amount exactly as stored,
    // the method trimmed) are written together or not at all. A line that is
    // no longer refundable when the mark is written writes nothing and gives
    // AlreadyRefunded when another desk refunded it, VoucherGone when its
    // voucher (or the line) was deleted meanwhile.
    // Throws DbError; nothing stays written then.
    Outcome refundCurrent(const QString &methodText, const QString &operatorName, const QDateTime &when);
    // What the desk reads when the refund wrote nothing (not for Refunded).
    static QString outcomeText(Outcome outcome);

private:
    Connection &m_connection;
    DataSet m_lines;
};
