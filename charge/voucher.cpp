#include "charge/voucher.h"

#include "data/dberror.h"
#include "data/textutil.h"

namespace {
const QString PaidUntil = QStringLiteral("截止日期");
}

Voucher::Voucher(Connection &connection, DataSet &owner)
    : m_connection(connection), m_owner(owner), m_voucher(connection), m_lines(connection)
{
}

void Voucher::loadOwner(const QString &ownerId)
{
    m_ownerId = ownerId;
    m_owner.open(QStringLiteral("select * from yonghu where id=") + textutil::quote(ownerId));
    m_ownerPaidUntilAtStart = m_owner.value(PaidUntil);
}

void Voucher::create()
{
    // Only appends: the table's old rows are never loaded.
    m_voucher.openForAppend(QStringLiteral("dlyndx"));
    m_voucher.append();
    m_voucher.setText(QStringLiteral("用户id"), m_ownerId);
    m_voucher.post();
    m_id = m_voucher.asText(QStringLiteral("id"));
}

QString Voucher::id() const
{
    return m_id;
}

double Voucher::refresh()
{
    const QString key = textutil::quote(m_id);
    DataSet sum(m_connection);
    sum.open(QStringLiteral("select sum(金额) as jine from bill where 单号=") + key);
    const double total = textutil::round2(sum.asFloat(QStringLiteral("jine")));
    m_lines.open(QStringLiteral("select * from bill where 单号=") + key);
    return total;
}

void Voucher::setOwnerPaidUntil(const QVariant &value)
{
    try {
        m_owner.edit();
        if (value.isNull())
            m_owner.setNull(PaidUntil);
        else
            m_owner.setDateTime(PaidUntil, value.toDateTime());
        m_owner.post();
    } catch (...) {
        m_owner.cancel(); // the owner row shows what the database holds
        throw;
    }
}

void Voucher::deleteCurrentLine()
{
    if (!m_lines.hasCurrentRow())
        return;
    const bool propertyFee = !m_lines.isNull(PaidUntil);
    Transaction transaction(m_connection);
    m_lines.deleteCurrent();
    if (propertyFee) {
        // The latest due date the voucher still pays for, else the date before it.
        DataSet remaining(m_connection);
        remaining.open(QStringLiteral("select * from bill where 单号=") + textutil::quote(m_id));
        QVariant latest = m_ownerPaidUntilAtStart;
        QDateTime best;
        for (remaining.first(); !remaining.eof(); remaining.next()) {
            const QDateTime due = remaining.asDateTime(PaidUntil);
            if (due.isValid() && (!best.isValid() || due > best))
                best = due;
        }
        if (best.isValid())
            latest = best;
        setOwnerPaidUntil(latest);
    }
    transaction.commit();
}

QString Voucher::chargeRefusal(const QString &methodText, const QString &amountText)
{
    if (textutil::trim(methodText) == QStringLiteral("请选择收费方式"))
        return QStringLiteral("请选择收费方式");
    const QString amount = textutil::trim(amountText);
    if (amount == QLatin1String("0") || amount.isEmpty())
        return QStringLiteral("收费不能为0");
    return QString();
}

void Voucher::charge(const QString &methodText, const QString &amountText, const QString &operatorName,
                     const QDateTime &when)
{
    // A refused value must not leave the row half-charged in memory either.
    m_voucher.checkText(QStringLiteral("收费金额"), amountText);
    m_voucher.checkText(QStringLiteral("收费方式"), methodText);
    m_voucher.checkText(QStringLiteral("收费人员"), operatorName);
    m_voucher.edit();
    try {
        m_voucher.setText(QStringLiteral("状态"), QStringLiteral("1"));
        m_voucher.setDateTime(QStringLiteral("收费日期"), when);
        m_voucher.setText(QStringLiteral("收费金额"), amountText);
        m_voucher.setText(QStringLiteral("收费方式"), methodText);
        m_voucher.setText(QStringLiteral("收费人员"), operatorName);
        m_voucher.post();
    } catch (...) {
        m_voucher.cancel();
        throw;
    }
}

bool Voucher::isCharged() const
{
    if (!m_voucher.hasCurrentRow())
        return false;
    return !m_voucher.asText(QStringLiteral("状态")).isEmpty();
}

bool Voucher::discardIfOpen()
{
    if (m_id.isEmpty() || isCharged())
        return false;
    const QString key = textutil::quote(m_id);
    Transaction transaction(m_connection);
    m_connection.exec(QStringLiteral("delete from dlyndx where id=") + key);
    m_connection.exec(QStringLiteral("delete from bill where 单号=") + key);
    if (m_owner.hasCurrentRow() && m_owner.value(PaidUntil) != m_ownerPaidUntilAtStart)
        setOwnerPaidUntil(m_ownerPaidUntilAtStart);
    transaction.commit();
    m_voucher.close();
    m_lines.close();
    m_id.clear();
    return true;
}

void appendLine(DataSet &appender, DataSet &owner, const FeeLine &line)
{
    // Every value first: a refused one writes nothing at all.
    appender.checkText(QStringLiteral("单号"), line.voucherId);
    appender.checkText(QStringLiteral("费用"), line.fee);
    appender.checkText(QStringLiteral("金额"), line.amount);
    appender.checkText(QStringLiteral("单价"), line.unitPrice);
    if (line.dueDate && !owner.hasCurrentRow())
        throw DbError(QStringLiteral("没有收费对象,不能写截止日期"));

    Transaction transaction(appender.connection());
    appender.append();
    try {
        appender.setText(QStringLiteral("单号"), line.voucherId);
        appender.setText(QStringLiteral("费用"), line.fee);
        appender.setText(QStringLiteral("金额"), line.amount);
        appender.setText(QStringLiteral("单价"), line.unitPrice);
        if (line.dueDate) {
            appender.setDate(PaidUntil, *line.dueDate);
            owner.edit();
            owner.setDate(PaidUntil, *line.dueDate);
            owner.post();
        }
        appender.post();
        transaction.commit();
    } catch (...) {
        appender.cancel();
        owner.cancel();
        // The owner row may already show a date that was rolled back.
        if (line.dueDate) {
            try {
                owner.open();
            } catch (const DbError &) {
            }
        }
        throw;
    }
}
