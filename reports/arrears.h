#pragma once
#include "data/connectionspec.h"
#include "reports/exactsum.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QString>
#include <memory>

class Connection;
class DataSet;

// Owners in arrears with their property fee: who has not paid up to a chosen
// date, for how many months, and how much that is.
//
// An owner is in arrears when the paid-until date (yonghu.截止日期) lies
// before the chosen date, or is empty; an empty one counts from a start date
// the operator gives, as if paid up to the day before it.
//
// Months overdue are the months begun since the paid-until date: the least
// number of months which, added to the paid-until date, reach the chosen date
// or pass it. Paid until 2026-03-31, on 2026-06-15: 3 months (April, May and
// the June already begun); paid until 2026-06-14: 1 month. A front desk bills
// property fees by whole months and an owner who has begun a month owes it,
// so the count is what the desk would charge to bring the owner up to date on
// that day. Paid up to the chosen date or later: not in arrears.
//
// The amount is the fee line dialog's rule (pricing::propertyFee): the unit
// price of the owner's property fee item in `piao` × area × months, rounded
// to the cent. The item is that of the owner's latest charged property-fee
// line, "物业费(住宅)" or "物业费(商业)"; "物业费(住宅)" when there is none.
namespace arrears {

struct Filter
{
    QDate date; // the chosen date
    QDate startDate; // for owners without a paid-until date
    QString room; // part of the room number, e.g. a building "3-"
    int minMonths = 0; // at least this many months overdue
};

// The sentence for a filter that cannot run, or the empty text.
QString refusal(const Filter &filter);

// The one statement of the list: columns id, 房号, 姓名, 手机, 面积, 截止日期,
// 费用 (the owner's property-fee item) and 欠费月数, ordered by room.
QString listSql(Engine engine, const Filter &filter);

// The unit prices of the two property-fee items, as the fee dialog looks
// them up (pricing::priceOf): read once before the list, not per owner.
struct Prices
{
    QString residential;
    QString commercial;
};
Prices prices(Connection &connection);

// The filter in words, for the operation log:
// "截至2026-06-15,房号含“3-”,至少2个月,无截止日期者自2026-01-01起".
QString describe(const Filter &filter);

// One owner of the list as shown.
struct Row
{
    QString room;
    QString name;
    QString mobile;
    QString area;
    QString paidUntil; // yyyy-MM-dd, empty when none
    QString kind; // "住宅" or "商业"
    QString unitPrice;
    int months = 0;
    QString amount; // two decimals; empty when the unit price is no number
};

// The row at `index` of a dataset opened on listSql(); reads up to it.
Row rowAt(const DataSet &rows, int index, const Prices &prices);

struct Totals
{
    int owners = 0;
    qint64 months = 0;
    QString amount = QStringLiteral("0"); // exact decimal
};

// Every row of the list added up (reads the dataset to its end, once: no
// count(*) that would run the statement a second time). Throws DbError for
// a unit price that is no number (naming the item).
Totals totals(DataSet &rows, const Prices &prices);

// The same a slice at a time, so that a window answers while twenty
// thousand owners are read and priced. Rows a view fetched meanwhile are
// taken as they are; the dataset must stay open on the same list.
class TotalsRun
{
public:
    TotalsRun(DataSet &rows, const Prices &prices) : m_rows(rows), m_prices(prices) {}
    // Reads and prices rows for about budgetMs; true once every row is in.
    // Throws DbError as totals() does.
    bool step(int budgetMs);
    Totals result() const;

private:
    // The list's columns and the two unit prices as numbers, found once.
    struct Pricing;
    void price(int index, const Pricing &pricing);

    DataSet &m_rows;
    Prices m_prices;
    std::shared_ptr<const Pricing> m_pricing;
    ExactSum m_sum;
    Totals m_totals;
    int m_next = 0;
};

// "欠费业主 12 户,合计 30 个月,欠费金额 4,321.50 元"
QString totalsText(const Totals &totals);

// The list in a grid: the dataset's rows as they are read, with months and
// the amount worked out by the rule above.
class Model : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit Model(DataSet *rows, QObject *parent = nullptr);

    static QStringList titles();
    DataSet *dataSet() const { return m_rows; }
    // The prices the rows are priced with (set with each new list).
    void setPrices(const Prices &prices) { m_prices = prices; }
    const Prices &prices() const { return m_prices; }
    Row row(int index) const { return rowAt(*m_rows, index, m_prices); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The dataset was opened again or closed.
    void reopened();
    // The dataset read further rows.
    void refresh();
    // Every row read and counted in.
    void fetchAll();

    static QStringList cells(const Row &row);

private:
    DataSet *m_rows;
    Prices m_prices;
    int m_count = 0; // as the views were told
};

} // namespace arrears
