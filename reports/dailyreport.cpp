/*
 * Holds the daily report's money arithmetic and its SQL. Money keeps an amount as a 128-bit count
 * of units of 10^-Decimals, read from doubles, text or database values and written with two
 * decimals or exactly. The statement builders compose the listing, grouped-totals and refunds
 * queries from a Choice. totalsOf runs those queries on a SideSession or reads them from
 * background results, and Totals adds each amount to its payment method and fee kind by name. The
 * rest fills the summary record, builds the report variables, and deletes a voucher, its lines and
 * a log entry in one transaction.
 */
#include "reports/dailyreport.h"

#include "data/permissions.h"

#include "data/connection.h"
#include "data/desksession.h"
#include "data/sidesession.h"
#include "data/transaction.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/textutil.h"
#include "reports/exactsum.h"

#include <cmath>

namespace dailyreport {

namespace {

using Int = __int128;

constexpr Int power10(int exponent)
{
    Int result = 1;
    // power10(0) is 1. Up to 10^36 fits a 128-bit integer.
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// The units in one cent: were Decimals 4, this would be 100.
constexpr Int UnitsPerCent = power10(Money::Decimals - 2);
constexpr int MaxDigits = 36; // what fits a 128-bit integer with room to add

// Divides by 10^exponent, halves away from zero.
Int divideRounded(Int value, int exponent)
{
    // Returns 0 rather than build a divisor too large for 128 bits.
    if (exponent > MaxDigits)
        return 0;
    const Int divisor = power10(exponent);
    const bool negative = value < 0;
    const Int magnitude = negative ? -value : value;
    Int quotient = magnitude / divisor;
    // Halves round away from zero on the magnitude: 125 over 10 gives 12 with remainder 5, 5 × 2 ≥
    // 10, so 13; -125 gives -13.
    if ((magnitude % divisor) * 2 >= divisor)
        ++quotient;
    return negative ? -quotient : quotient;
}

QString digitsOf(Int magnitude)
{
    if (magnitude == 0)
        return QStringLiteral("0");
    QString text;
    while (magnitude > 0) {
        // Digits come lowest first, so each is prepended: 305 gives "5", then "05", then "305".
        text.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    return text;
}

QString withTwoDecimals(Int units, bool leadingZero)
{
    // Rounded to whole cents first. A value that rounds to zero cents prints with no minus sign.
    const Int cents = divideRounded(units, Money::Decimals - 2);
    const Int magnitude = cents < 0 ? -cents : cents;
    QString integer = digitsOf(magnitude / 100);
    // Without the leading zero, half a unit prints as ".50".
    if (!leadingZero && integer == QLatin1String("0"))
        integer.clear();
    const int fraction = int(magnitude % 100);
    QString text = integer + QLatin1Char('.') + QChar(u'0' + fraction / 10) + QChar(u'0' + fraction % 10);
    if (cents < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

DbError notANumber(const QString &text)
{
    return DbError(QStringLiteral("“%1”不是有效的金额").arg(text));
}

} // namespace

// --- Money -------------------------------------------------------------------

Money Money::fromDouble(double value)
{
    // Infinities and NaN are refused, with their text in the message.
    if (!std::isfinite(value))
        throw notANumber(QString::number(value));
    // Most amounts are whole cents: when value * 100 lies within the rounding
    // of the double itself of a whole number, that number is the decimal the
    // database holds (decimals of 15 significant digits lie further apart).
    const double cents = value * 100;
    const double whole = std::nearbyint(cents);
    // |whole| under 9e15 stays exact in a double and in qint64, and the tolerance is relative.
    // 19.99 * 100 is 1998.9999999999998, 2.3e-13 from 1999, within 1999 × 3e-16 ≈ 6e-13, so the
    // amount is 1999 cents. whole != 0 || value == 0 sends tiny nonzero values such as 1e-9 down
    // the text path instead of to 0.
    if (std::fabs(whole) < 9e15 && std::fabs(cents - whole) <= std::fabs(whole) * 3e-16 && (whole != 0 || value == 0)) {
        Money money;
        money.m_units = Int(qint64(whole)) * UnitsPerCent;
        return money;
    }
    // Otherwise the shortest general text is parsed exactly: 0.125 * 100 is 12.5, too far from 12,
    // so "0.125" keeps its third decimal.
    return fromText(textutil::general(value));
}

Money Money::fromText(const QString &typed)
{
    const QString text = textutil::trim(typed);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    Int mantissa = 0;
    int digits = 0, fractionDigits = 0;
    bool point = false, anyDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            // Zeros before the first nonzero digit do not count: "0007.5" has 2 digits and "0.005"
            // has 1.
            if (digits > 0 || c != u'0') // leading zeros do not count
                ++digits;
            // Caps significant digits so that scaling by 10^Decimals still fits in MaxDigits.
            if (digits > MaxDigits - Decimals)
                throw notANumber(typed);
            mantissa = mantissa * 10 + (c.unicode() - u'0');
            if (point)
                ++fractionDigits;
        } else {
            // Parsing stops at the first other character; only an exponent may follow, and
            // anything else is refused below.
            break;
        }
    }
    // "", "-" and "." have no digit and are refused.
    if (!anyDigit)
        throw notANumber(typed);
    int exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        bool ok = false;
        exponent = text.mid(i + 1).toInt(&ok);
        if (!ok || exponent > MaxDigits || exponent < -3 * MaxDigits)
            throw notANumber(typed);
        i = text.size();
    }
    if (i != text.size())
        throw notANumber(typed);

    // The power of ten that turns the mantissa into units. "12.5e1" has mantissa 125, 1 fraction
    // digit and exponent 1, so shift is Decimals and the amount is 125.
    const int shift = exponent - fractionDigits + Decimals;
    Money money;
    if (shift >= 0) {
        if (digits + shift > MaxDigits)
            throw notANumber(typed);
        money.m_units = mantissa * power10(shift);
    } else {
        // More fraction digits than Decimals are rounded half away from zero.
        money.m_units = divideRounded(mantissa, -shift);
    }
    // Negated after rounding, so rounding is the same on both sides of zero.
    if (negative)
        money.m_units = -money.m_units;
    return money;
}

Money Money::fromValue(const QVariant &value)
{
    // A NULL, such as a sum over no rows, gives a default Money instead of an error.
    if (value.isNull())
        return Money();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        Money money;
        // Integers are scaled exactly, with no pass through text.
        money.m_units = Int(value.toLongLong()) * power10(Decimals);
        return money;
    }
    default:
        // Everything else is read as text, including decimals some drivers return as strings.
        return fromText(value.toString());
    }
}

Money &Money::operator+=(const Money &other)
{
    m_units += other.m_units;
    return *this;
}

Money operator-(Money a, const Money &b)
{
    a.m_units -= b.m_units;
    return a;
}

QString Money::fixed2() const
{
    return withTwoDecimals(m_units, true);
}

QString Money::fixed2NoLead() const
{
    return withTwoDecimals(m_units, false);
}

QString Money::exactText() const
{
    // Works on the magnitude and adds the sign last, so integer and fraction split the same way
    // for negatives.
    const Int magnitude = m_units < 0 ? -m_units : m_units;
    const Int scale = power10(Decimals);
    QString text = digitsOf(magnitude / scale);
    // Padded to Decimals digits, so 0.05 keeps its zero after the point. Trailing zeros are then
    // dropped: 12.50 gives "12.5" and 3.00 gives "3".
    QString fraction = digitsOf(magnitude % scale).rightJustified(Decimals, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    if (m_units < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

// --- Fee kinds and methods -----------------------------------------------------

const std::array<FeeKind, FeeKindCount> &feeKinds()
{
    // The index into this array is the fee-kind index used by Totals, the filters and the charts.
    // The last two kinds have no summary column, and writeSummary skips them.
    static const std::array<FeeKind, FeeKindCount> kinds{{
        {QStringLiteral("水费(住宅)"), QStringLiteral("住宅水费")},
        {QStringLiteral("水费(商业)"), QStringLiteral("商业水费")},
        {QStringLiteral("电费(住宅)"), QStringLiteral("住宅电费")},
        {QStringLiteral("电费(商业)"), QStringLiteral("商业电费")},
        {QStringLiteral("物业费(住宅)"), QStringLiteral("住宅物业费")},
        {QStringLiteral("物业费(商业)"), QStringLiteral("商业物业费")},
        {QStringLiteral("押金(住宅)"), QStringLiteral("住宅押金")},
        {QStringLiteral("押金(商业)"), QStringLiteral("商业押金")},
        {QStringLiteral("垃圾清理费"), QStringLiteral("垃圾清理费")},
        {QStringLiteral("装修证卡工本费"), QString()},
        {QStringLiteral("证卡押金"), QString()},
    }};
    return kinds;
}

QString methodName(Method method)
{
    switch (method) {
    case Method::Cash:
        return QStringLiteral("现金");
    case Method::BankCard:
        return QStringLiteral("银行卡");
    case Method::QrCode:
        return QStringLiteral("二维码");
    }
    // Reached only for a value outside the three methods; it gives an empty name, which no line
    // matches.
    return QString();
}

// --- Statements ------------------------------------------------------------------

QString searchFilter(const QString &typed)
{
    // Blank input adds no clause, so every line passes.
    const QString text = textutil::trim(typed);
    if (text.isEmpty())
        return QString();
    const QString p = textutil::likePattern(text);
    // The one pattern is tested against name, room number, operator and fee, joined by or.
    return QStringLiteral(" and (yonghu.姓名 like ") + p + QStringLiteral(" or  yonghu.房号 like ") + p +
           QStringLiteral(" or ind.收费人员 like ") + p + QStringLiteral(" or bill.费用 like ") + p +
           QStringLiteral(")");
}

QString feeKindFilter(const std::array<bool, FeeKindCount> &ticked)
{
    // chk1 … chk9, then chk11 before chk10.
    static const int order[FeeKindCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, PermitCardDeposit, PermitCardFee};
    QString filter;
    for (int index : order)
        if (ticked[index])
            filter += QStringLiteral(" or bill.费用=") + textutil::quote(feeKinds()[index].name);
    if (filter.isEmpty())
        return QString();
    // bill.id<0 leads the group so that each ticked kind can append with " or". With nothing
    // ticked there is no clause and every kind is listed.
    return QStringLiteral(" and (bill.id<0") + filter + QStringLiteral(")");
}

QString listStatement(const Choice &choice)
{
    // Dates run inclusive from the start of the first day to the end of the last.
    return QStringLiteral("select ind.id as id,ind.收费日期,yonghu.姓名,yonghu.面积,yonghu.房号,ind.收费人员,"
                          "ind.收费方式,bill.费用,bill.单价,bill.金额 from dlyndx as ind join bill as bill  on "
                          "ind.id=bill.单号 join yonghu on ind.用户id=yonghu.id where 收费日期>=") +
           textutil::quote(textutil::dayStart(choice.start)) + QStringLiteral(" and 收费日期<=") +
           textutil::quote(textutil::dayEnd(choice.end)) + searchFilter(choice.search) + feeKindFilter(choice.ticked);
}

QString groupTotalsStatement(Connection &connection, const Choice &choice)
{
    // A stored amount that is no number fails the totals, naming its
    // voucher (exact_sum) or its text (PostgreSQL's cast), instead of
    // counting as 0.
    QString sum = QStringLiteral("cast(sum(cast(金额 as numeric)) as text)");
    if (connection.engine() == Engine::Sqlite) {
        exactsum::install(connection);
        sum = QStringLiteral("exact_sum(金额, '单号 ', id)");
    }
    // The listing query is wrapped as a subquery, so the totals see exactly the lines the list
    // shows under the same filters.
    return QStringLiteral("select 收费方式,费用,%1 as 金额 from (").arg(sum) + listStatement(choice) +
           QStringLiteral(") lines group by 收费方式,费用");
}

QString refundsStatement(const QDate &start, const QDate &end)
{
    // Sums with the engine's own sum, without the exact text of the overload below.
    return QStringLiteral("select sum(金额) as 金额 from tuifei where 日期>=") +
           textutil::quote(textutil::dayStart(start)) + QStringLiteral(" and ") + QStringLiteral("日期<=") +
           textutil::quote(textutil::dayEnd(end));
}

QString refundsStatement(Connection &connection, const QDate &start, const QDate &end)
{
    // The same exactness as the grouped totals: a numeric cast on the server side, exact_sum on
    // SQLite.
    QString sum = QStringLiteral("cast(sum(cast(金额 as numeric)) as text)");
    if (connection.engine() == Engine::Sqlite) {
        exactsum::install(connection);
        // tuifei has no key: the refund is named by its moment and operator.
        sum = QStringLiteral("exact_sum(金额, '退费 ', 日期, ' ', 操作人)");
    }
    return QStringLiteral("select %1 as 金额 from tuifei where 日期>=").arg(sum) +
           textutil::quote(textutil::dayStart(start)) + QStringLiteral(" and 日期<=") +
           textutil::quote(textutil::dayEnd(end));
}

Totals totalsOf(Connection &shared, const Choice &choice)
{
    // Both queries run on the SideSession's connection, not on the shared one directly.
    SideSession side(shared);
    Totals totals;
    DataSet groups(side.connection());
    groups.open(groupTotalsStatement(side.connection(), choice));
    totals.addGroups(groups);
    DataSet refunds(side.connection());
    refunds.open(refundsStatement(side.connection(), choice.start, choice.end));
    // A single row. With no refunds in range the sum is NULL and gives a default Money.
    totals.setRefunds(Money::fromValue(refunds.value(QStringLiteral("金额"))));
    return totals;
}

QStringList totalsStatements(Connection &connection, const Choice &choice)
{
    return {groupTotalsStatement(connection, choice), refundsStatement(connection, choice.start, choice.end)};
}

Totals totalsOf(const BackgroundQuery::Results &results)
{
    // Expects the results in the order totalsStatements gives them: groups first, then refunds.
    if (results.size() != 2)
        throw DbError(QStringLiteral("合计的查询结果不完整"));
    const BackgroundQuery::Result &groups = results[0];
    const int method = int(groups.columns.indexOf(QStringLiteral("收费方式")));
    const int fee = int(groups.columns.indexOf(QStringLiteral("费用")));
    const int amount = int(groups.columns.indexOf(QStringLiteral("金额")));
    if (method < 0 || fee < 0 || amount < 0)
        throw DbError(QStringLiteral("查询结果缺少字段 收费方式、费用 或 金额"));
    Totals totals;
    for (const QVector<QVariant> &row : groups.rows)
        totals.add(row[method].toString(), row[fee].toString(), Money::fromText(row[amount].toString()));
    const BackgroundQuery::Result &refunds = results[1];
    // With no refunds row or cell, the refunds stay as Totals left them.
    if (!refunds.rows.isEmpty() && !refunds.rows.first().isEmpty())
        totals.setRefunds(Money::fromValue(refunds.rows.first().first()));
    return totals;
}

// --- Totals ----------------------------------------------------------------------

void Totals::add(const QString &method, const QString &fee, const Money &amount)
{
    // Names are trimmed before matching. A name that matches no method or kind adds nothing on
    // that side, so a line can count toward its method but not toward any fee, or the other way
    // round.
    const QString m = textutil::trim(method);
    for (Method which : {Method::Cash, Method::BankCard, Method::QrCode})
        if (m == methodName(which))
            m_methods[int(which)] += amount;
    const QString f = textutil::trim(fee);
    for (int i = 0; i < FeeKindCount; ++i)
        if (f == feeKinds()[i].name)
            m_fees[i] += amount;
}

void Totals::addRows(const DataSet &rows)
{
    const int method = rows.fieldIndex(QStringLiteral("收费方式"));
    const int fee = rows.fieldIndex(QStringLiteral("费用"));
    const int amount = rows.fieldIndex(QStringLiteral("金额"));
    if (method < 0 || fee < 0 || amount < 0)
        throw DbError(QStringLiteral("查询结果缺少字段 收费方式、费用 或 金额"));
    // The voucher column is optional. Without it, a bad amount is rethrown as is, with no 单号.
    const int voucher = rows.fieldIndex(QStringLiteral("id"));
    const int count = rows.recordCount();
    for (int row = 0; row < count; ++row) {
        Money money;
        try {
            money = Money::fromValue(rows.valueAt(row, amount));
        } catch (const DbError &error) {
            // Which line, as the engine's totals name it.
            if (voucher < 0)
                throw;
            throw DbError(QStringLiteral("%1(单号 %2)").arg(error.message(), rows.textAt(row, voucher)));
        }
        add(rows.textAt(row, method), rows.textAt(row, fee), money);
    }
}

void Totals::addGroups(DataSet &groups)
{
    // Group rows hold the sums as text, read exactly.
    for (groups.first(); !groups.eof(); groups.next())
        add(groups.asText(QStringLiteral("收费方式")), groups.asText(QStringLiteral("费用")),
            Money::fromText(groups.asText(QStringLiteral("金额"))));
}

Money Totals::grandTotal() const
{
    // Refunds are not subtracted here. 1000 collected with 50 refunded gives a grand total of 1000
    // and a balance of 950.
    return m_methods[int(Method::QrCode)] + m_methods[int(Method::Cash)] + m_methods[int(Method::BankCard)];
}

Money Totals::balance() const
{
    return grandTotal() - m_refunds;
}

QString Totals::line() const
{
    return QStringLiteral("现金合计:") + method(Method::Cash).fixed2() + QStringLiteral("银行卡:") +
           method(Method::BankCard).fixed2() + QStringLiteral("二维码合计:") + method(Method::QrCode).fixed2() +
           QStringLiteral(" 其中退费:") + m_refunds.fixed2() + QStringLiteral("  总合计:") + grandTotal().fixed2();
}

QString initialLine()
{
    return QStringLiteral("现金合计:");
}

QString pendingLine()
{
    return QStringLiteral("正在合计…");
}

QString failedLine()
{
    return QStringLiteral("合计失败:这次查询的合计没有算出来(原因见出错提示),请重新查询。");
}

QList<std::pair<QString, QString>> reportVariables(const Totals &totals)
{
    // Every figure with two decimals and a leading zero.
    return {
        {QStringLiteral("jieyu"), totals.balance().fixed2()},
        {QStringLiteral("tuifei"), totals.refunds().fixed2()},
        {QStringLiteral("zhengka"), totals.fee(PermitCardFee).fixed2()},
        {QStringLiteral("zhengkayajin"), totals.fee(PermitCardDeposit).fixed2()},
    };
}

// --- The summary row -------------------------------------------------------------

void writeSummary(DataSet &summary, const Totals &totals, const QDate &start, const QDate &end)
{
    summary.edit();
    summary.setText(QStringLiteral("开始日期"), start.toString(QStringLiteral("yyyy-MM-dd")));
    summary.setText(QStringLiteral("结束日期"), end.toString(QStringLiteral("yyyy-MM-dd")));
    // The columns are filled as they stand, each with the exact text of its method.
    summary.setText(QStringLiteral("微信收款"), totals.method(Method::BankCard).exactText());
    summary.setText(QStringLiteral("支付宝收款"), totals.method(Method::QrCode).exactText());
    summary.setText(QStringLiteral("现金"), totals.method(Method::Cash).exactText());
    // Without the leading zero: 0.5 is written ".50".
    summary.setText(QStringLiteral("总计收款"), totals.grandTotal().fixed2NoLead());
    // 住宅水费 … 商业物业费, 垃圾清理费, 住宅押金, 商业押金.
    for (int index : {0, 1, 2, 3, 4, 5, 8, 6, 7})
        summary.setText(feeKinds()[index].summaryColumn, totals.fee(index).exactText());
    summary.post();
}

qint64 createSummary(DataSet &summary)
{
    // A new record with one field set so that it posts; its id is read back after the post.
    summary.append();
    summary.setFloat(QStringLiteral("微信收款"), 0);
    summary.post();
    return summary.asInteger(QStringLiteral("id"));
}

QString deleteSummaryStatement(qint64 id)
{
    // The id is written as a quoted string.
    return QStringLiteral("delete from ribaoidx where id=") + textutil::quote(QString::number(id));
}

// --- Deleting a voucher ------------------------------------------------------------

QString deletionRefusal(const QString &operatorName, bool listEmpty)
{
    // Permissions are checked before the empty list, so an operator without the right sees the
    // refusal even when nothing is listed.
    const QString refusal =
        permissions::refusal(permissions::accountOf(operatorName, QString()), permissions::Command::DeleteVoucher);
    if (!refusal.isEmpty())
        return refusal;
    if (listEmpty)
        return QStringLiteral("对不起,目前没有数据!不能删除");
    return QString();
}

void deleteVoucher(Connection &connection, const QString &voucherId, const QString &ownerName,
                   const QString &operatorName)
{
    // Lines without their voucher, or a voucher without its lines, must never
    // be left behind, and the log entry goes with them: all commit together
    // or not at all. The voucher row decides: one deleted meanwhile by
    // another desk is reported, not logged as deleted again.
    Transaction transaction(connection);
    // Exactly one row must go. 0 means the voucher is already gone, and the throw comes before its
    // lines or the log are touched and before the commit.
    if (connection.execCount(QStringLiteral("delete from dlyndx where id = ") + textutil::quote(voucherId)) != 1)
        throw DbError(QStringLiteral("单号为%1的单据已经不存在了(可能已被另一个前台删除)").arg(voucherId));
    // The count of lines is not checked: a voucher with no lines is still deleted and logged.
    connection.exec(QStringLiteral("delete from bill where 单号 = ") + textutil::quote(voucherId));
    writeLog(connection, deletionLogText(voucherId, ownerName), operatorName);
    transaction.commit();
}

QString deletionLogText(const QString &voucherId, const QString &ownerName)
{
    return QStringLiteral("删除了单号为:") + voucherId + QStringLiteral("的单据,用户为:") + ownerName;
}

} // namespace dailyreport
