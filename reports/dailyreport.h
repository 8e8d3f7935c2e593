#pragma once
#include "data/backgroundquery.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>

class Connection;
class DataSet;

// The rules of the daily charge report ("报表统计"), without widgets: the
// statement pieces, the fifteen report totals, the totals line, the values of
// the window's ribaoidx summary row and of the printed variables, and the
// administrator's deletion of a charge voucher.
namespace dailyreport {

// An exact decimal amount: money is added as decimals, never as binary
// fractions, so thirty-three thousand lines of 0.10 add up to 3300.00.
// Nine decimals are kept; an amount with more is rounded there (halves away
// from zero), far below the cent the report prints.
class Money
{
public:
    Money() = default;

    // A number as the dataset layer reads it: its 15-significant-digit text
    // is the decimal the database holds. Throws DbError for what is no number.
    static Money fromDouble(double value);
    static Money fromText(const QString &text); // "12.5", "-0.10", ".5", "1e-3"
    static Money fromValue(const QVariant &value); // NULL is 0

    Money &operator+=(const Money &other);
    friend Money operator+(Money a, const Money &b) { return a += b; }
    friend Money operator-(Money a, const Money &b);
    bool operator==(const Money &other) const { return m_units == other.m_units; }

    bool isZero() const { return m_units == 0; }
    // The pattern "0.00": two decimals, halves away from zero, a minus sign
    // for negative values, no thousands separator.
    QString fixed2() const;
    // The pattern "#.00": as "0.00", without the 0 before the point (".50").
    QString fixed2NoLead() const;
    // Every kept decimal, trailing zeros dropped ("1235.5", "0", "-0.125").
    QString exactText() const;

    static constexpr int Decimals = 9;

private:
    __int128 m_units = 0; // 10^-9
};

// The eleven fee kinds in the order of their check boxes chk1 … chk11.
struct FeeKind
{
    QString name; // matched against bill.费用
    QString summaryColumn; // its ribaoidx column; empty for the two that print as variables
};
constexpr int FeeKindCount = 11;
const std::array<FeeKind, FeeKindCount> &feeKinds();
enum FeeIndex { PermitCardFee = 9, PermitCardDeposit = 10 }; // "装修证卡工本费", "证卡押金"

// The three payment methods that are totalled.
enum class Method { Cash, BankCard, QrCode };
QString methodName(Method method); // "现金", "银行卡", "二维码"

// What the operator chose: the two days, the search text as typed, and
// which of chk1 … chk11 are ticked.
struct Choice
{
    QDate start;
    QDate end;
    QString search;
    std::array<bool, FeeKindCount> ticked{};
};

// " and (yonghu.姓名 like P or  yonghu.房号 like P …)"; empty when the trimmed
// text is empty. The typed % and _ act as wildcards; quotes are doubled.
QString searchFilter(const QString &typed);
// " and (bill.id<0 or bill.费用='…' …)" over the ticked boxes, chk11's piece
// before chk10's; empty when none is ticked.
QString feeKindFilter(const std::array<bool, FeeKindCount> &ticked);
// The listing: one row per charge line of the vouchers charged in the range.
QString listStatement(const Choice &choice);
// The listing's amounts added up by the database per payment method and fee
// name as they are stored (columns 收费方式, 费用, 金额 as an exact decimal
// text): a few rows however long the listing, so the totals never need the
// listing's rows. On SQLite the connection gets exact_sum.
QString groupTotalsStatement(Connection &connection, const Choice &choice);
// The refunds of the same range: one row, column 金额, NULL without refunds.
QString refundsStatement(const QDate &start, const QDate &end);
// The same added up exactly (as groupTotalsStatement adds), an amount that is
// no number failing it. On SQLite the connection gets exact_sum.
QString refundsStatement(Connection &connection, const QDate &start, const QDate &end);

// The fifteen report totals of one run.
class Totals
{
public:
    // One listed line: its voucher's payment method, its fee name and amount.
    // Method and fee are compared trimmed, exactly and case-sensitively.
    void add(const QString &method, const QString &fee, const Money &amount);
    // Every row of a listing opened from listStatement(), without moving its current row.
    void addRows(const DataSet &rows);
    // Every row of groupTotalsStatement(): already added per method and fee.
    void addGroups(DataSet &groups);
    void setRefunds(const Money &refunds) { m_refunds = refunds; }

    Money method(Method which) const { return m_methods[int(which)]; }
    Money fee(int index) const { return m_fees[index]; }
    Money refunds() const { return m_refunds; }
    Money grandTotal() const; // QR code + cash + bank card; refunds not subtracted
    Money balance() const; // the grand total minus the refunds

    // "现金合计:…银行卡:…二维码合计:… 其中退费:…  总合计:…", amounts in "0.00".
    QString line() const;

private:
    std::array<Money, 3> m_methods;
    std::array<Money, FeeKindCount> m_fees;
    Money m_refunds;
};

// The fifteen totals of a choice: the listing's amounts added up by the
// database per method and fee, and the refunds of the range. They run on a
// session beside the shared one (a listing of the same choice may still be
// being read there). Throws DbError.
Totals totalsOf(Connection &shared, const Choice &choice);
// The same two statements for a BackgroundQuery (whose SQLite connection
// needs exactsum::installOn), and the totals from its answer. Throws DbError
// for an amount that is no number.
QStringList totalsStatements(Connection &connection, const Choice &choice);
Totals totalsOf(const BackgroundQuery::Results &results);

// The text of the totals label before the first query.
QString initialLine();
// While the totals are being added up, and when adding them up failed.
QString pendingLine();
QString failedLine();

// The printed variables jieyu, tuifei, zhengka, zhengkayajin, as "0.00" texts.
QList<std::pair<QString, QString>> reportVariables(const Totals &totals);

// Writes the totals and the two days into the summary row, which must be the
// current row of the summary dataset; the row is posted.
void writeSummary(DataSet &summary, const Totals &totals, const QDate &start, const QDate &end);
// Appends the window's summary row (微信收款 = 0) to a dataset opened on
// ribaoidx and returns the id the database gave it.
qint64 createSummary(DataSet &summary);
// "delete from ribaoidx where id='17'".
QString deleteSummaryStatement(qint64 id);

// Who may delete a voucher from the list, checked in this order; the message
// to show, or an empty text when the deletion may go on.
QString deletionRefusal(const QString &operatorName, bool listEmpty);
// The voucher, its lines and the operation log's entry naming the owner, as
// one transaction: all of it or nothing. A voucher that no longer exists is
// an error. Throws DbError (and has changed nothing) on failure.
void deleteVoucher(Connection &connection, const QString &voucherId, const QString &ownerName,
                   const QString &operatorName);
// The operation-log text of a deletion.
QString deletionLogText(const QString &voucherId, const QString &ownerName);

} // namespace dailyreport
