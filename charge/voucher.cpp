#include "charge/voucher.h"

#include "charge/pricing.h"
#include "data/desksession.h"
#include "data/transaction.h"
#include "data/dberror.h"
#include "data/textutil.h"

namespace {
const QString PaidUntil = QStringLiteral("截止日期");
}

Voucher::Voucher(Connection &connection, DataSet &owner)
    : m_connection(connection), m_owner(owner), m_voucher(connection), m_lines(connection)
{
}

Voucher::~Voucher() = default;

void Voucher::loadOwner(const QString &ownerId)
{
    m_ownerId = ownerId;
    m_owner.open(QStringLiteral("select * from yonghu where id=") + textutil::quote(ownerId));
}

void Voucher::create()
{
    // Only appends: the table's old rows are never loaded.
    m_voucher.openForAppend(QStringLiteral("dlyndx"));
    m_voucher.append();
    try {
        // The claim is taken before the row is committed, so that no other
        // desk's clean-up ever sees this voucher unclaimed. On PostgreSQL the
        // insert itself takes it (one statement, no transaction around it).
        m_voucher.setText(QStringLiteral("用户id"), m_ownerId);
        if (m_connection.engine() == Engine::Postgres) {
            m_voucher.setPostExtra(drafts::lockExpression(QStringLiteral("id")));
            m_voucher.post();
            const QString id = m_voucher.asText(QStringLiteral("id"));
            // A new id is nobody's yet; a refusal would mean a foreign lock.
            if (!m_voucher.postedExtra().toBool())
                throw DbError(QStringLiteral("单据 %1 正被另一个前台使用").arg(id));
            m_claim = std::make_unique<drafts::Claim>(m_connection, id.toLongLong(), drafts::Claim::Taken{});
            m_id = id;
        } else {
            Transaction transaction(m_connection);
            m_voucher.post();
            const QString id = m_voucher.asText(QStringLiteral("id"));
            m_claim = std::make_unique<drafts::Claim>(m_connection, id.toLongLong());
            transaction.commit();
            m_id = id;
        }
    } catch (...) {
        m_claim.reset();
        m_voucher.close(); // no row stays in memory that the database does not hold
        throw;
    }
}

QString Voucher::id() const
{
    return m_id;
}

double Voucher::refresh()
{
    const QString key = textutil::quote(m_id);
    // The total is the sum of the lines just read: one statement, and the
    // same figure the engine's sum gives.
    m_lines.open(QStringLiteral("select * from bill where 单号=") + key);
    double sum = 0;
    for (m_lines.first(); !m_lines.eof(); m_lines.next())
        sum += m_lines.asFloat(QStringLiteral("金额"));
    m_lines.first();
    return textutil::round2(sum);
}

void Voucher::deleteCurrentLine()
{
    if (!m_lines.hasCurrentRow())
        return;
    m_lines.deleteCurrent();
}

QString Voucher::chargeRefusal(const QString &methodText, const QString &amountText)
{
    if (textutil::trim(methodText) == QStringLiteral("请选择收费方式"))
        return QStringLiteral("请选择收费方式");
    const QString amount = textutil::trim(amountText);
    if (amount == QLatin1String("0") || amount.isEmpty())
        return QStringLiteral("收费不能为0");
    return pricing::numberRefusal(QStringLiteral("收费金额"), amountText);
}

void Voucher::reloadOwner() noexcept
{
    m_owner.cancel();
    try {
        m_owner.open(); // shows what the database holds
    } catch (const DbError &) {
    }
}

void Voucher::charge(const QString &methodText, const QString &amountText, const QString &operatorName,
                     const QDateTime &when)
{
    // An earlier charge failed and could not read the voucher or the owner
    // back (a table locked, the connection lost): they are read now. After
    // a failure the voucher is read afresh in any case: a commit that reached
    // the server though its answer was lost (the server died, a failover)
    // left it charged, and charging it again would log it twice.
    if (!m_id.isEmpty() && !m_charged && (m_chargeFailed || !m_voucher.hasCurrentRow()))
        m_voucher.open(QStringLiteral("select * from dlyndx where id=") + textutil::quote(m_id));
    if (m_chargeFailed && m_voucher.hasCurrentRow() && m_voucher.asText(QStringLiteral("状态")) == QLatin1String("1")) {
        m_chargeFailed = false;
        m_charged = true;
        m_claim.reset();
        reloadOwner();
        return;
    }
    if (!m_id.isEmpty() && !m_charged && !m_owner.hasCurrentRow() && !m_ownerId.isEmpty())
        loadOwner(m_ownerId);
    if (m_id.isEmpty() || !m_voucher.hasCurrentRow())
        throw DbError(QStringLiteral("单据没有建立,不能收费"));
    if (m_charged)
        throw DbError(QStringLiteral("单据 %1 已经收过费").arg(m_id));
    // A refused value must not leave the row half-charged in memory either.
    m_voucher.checkText(QStringLiteral("收费金额"), amountText);
    m_voucher.checkText(QStringLiteral("收费方式"), methodText);
    m_voucher.checkText(QStringLiteral("收费人员"), operatorName);
    try {
        Transaction transaction(m_connection);
        m_voucher.edit();
        m_voucher.setText(QStringLiteral("状态"), QStringLiteral("1"));
        m_voucher.setDateTime(QStringLiteral("收费日期"), when);
        m_voucher.setText(QStringLiteral("收费金额"), amountText);
        m_voucher.setText(QStringLiteral("收费方式"), methodText);
        m_voucher.setText(QStringLiteral("收费人员"), operatorName);
        m_voucher.post();

        // The owner is paid up to the latest due date the voucher charges;
        // without a dated line the date stays. The engine takes the latest
        // date in the owner's update itself, inside the charge's transaction.
        if (!m_owner.hasCurrentRow())
            throw DbError(QStringLiteral("没有收费对象,不能写截止日期"));
        m_owner.edit();
        m_owner.setExpression(PaidUntil,
                              QStringLiteral("coalesce((select max(截止日期) from bill where 单号=%1),截止日期)")
                                  .arg(textutil::quote(m_id)));
        m_owner.post();
        // The log entry commits with the charge: a desk that dies after the
        // commit (its receipt still on screen) leaves the charge recorded.
        writeLog(m_connection,
                 QStringLiteral("进行了物业费的收取:") + textutil::trim(m_owner.asText(QStringLiteral("姓名"))),
                 operatorName);
        transaction.commit();
    } catch (...) {
        m_chargeFailed = true;
        m_voucher.cancel();
        if (m_voucher.state() == DataSet::State::Browse) {
            // The posted values were rolled back: the row shows the open voucher again.
            try {
                m_voucher.open(QStringLiteral("select * from dlyndx where id=") + textutil::quote(m_id));
            } catch (const DbError &) {
            }
        }
        reloadOwner();
        throw;
    }
    m_charged = true;
    m_chargeFailed = false;
    m_claim.reset();
}

bool Voucher::isCharged() const
{
    return m_charged;
}

bool Voucher::discardIfOpen()
{
    if (m_id.isEmpty() || m_charged)
        return false;
    // Only an open voucher goes: a charge whose commit reached the server
    // though its answer was lost (the connection died) left it charged, and
    // its lines stay with it.
    const bool discarded = drafts::removeIfOpen(m_connection, m_id);
    m_claim.reset();
    m_voucher.close();
    m_lines.close();
    m_id.clear();
    return discarded;
}

void appendLine(DataSet &appender, const FeeLine &line)
{
    // Every value first: a refused one writes nothing at all.
    appender.checkText(QStringLiteral("单号"), line.voucherId);
    appender.checkText(QStringLiteral("费用"), line.fee);
    appender.checkText(QStringLiteral("金额"), line.amount);
    appender.checkText(QStringLiteral("单价"), line.unitPrice);

    appender.append();
    try {
        appender.setText(QStringLiteral("单号"), line.voucherId);
        appender.setText(QStringLiteral("费用"), line.fee);
        appender.setText(QStringLiteral("金额"), line.amount);
        appender.setText(QStringLiteral("单价"), line.unitPrice);
        if (line.dueDate)
            appender.setDate(PaidUntil, *line.dueDate);
        appender.post();
    } catch (...) {
        appender.cancel();
        throw;
    }
}
