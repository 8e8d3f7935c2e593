/*
 * Builds the arrears list and adds it up. refusal() checks a filter, and listSql() makes the one
 * statement that both the grid and the totals read. prices() fetches the unit prices once per
 * list. rowAt() turns a fetched row into the texts shown. TotalsRun walks the same dataset in
 * time-limited steps and prices each row as rowAt() does, collecting exact cents in an ExactSum.
 * totals() runs those steps to the end. Model shows the rows the dataset has fetched so far;
 * m_count tracks what the views were told, and refresh() or reopened() must follow each change in
 * the dataset.
 */
#include "reports/arrears.h"

#include "charge/pricing.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/textutil.h"
#include "reports/exactsum.h"

#include <QElapsedTimer>
#include <cmath>
#include <limits>
#include <optional>

namespace arrears {

namespace {
// Both names are compared with the 费用 column and used to look up prices. rowAt and price treat any
// value other than Commercial as residential.
const QString Residential = QStringLiteral("物业费(住宅)");
const QString Commercial = QStringLiteral("物业费(商业)");

// Year, month and day of a stored paid-until date, as integers.
QString datePart(Engine engine, const QString &column, int part)
{
    // part 0, 1 or 2 indexes both tables and must stay in that range. For part 1 on Postgres the
    // result is "cast(extract(month from y.截止日期) as integer)"; any other engine gets the strftime
    // form.
    if (engine == Engine::Postgres) {
        static const char *names[] = {"year", "month", "day"};
        return QStringLiteral("cast(extract(%1 from %2) as integer)").arg(QLatin1String(names[part]), column);
    }
    static const char *formats[] = {"%Y", "%m", "%d"};
    return QStringLiteral("cast(strftime('%1', %2) as integer)").arg(QLatin1String(formats[part]), column);
}

QString dayText(const QDate &date)
{
    // The same yyyy-MM-dd text is used in the SQL comparison, in describe() and in the log.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

QString refusal(const Filter &filter)
{
    // The checks run in order and only the first failing one is reported.
    if (!filter.date.isValid())
        return QStringLiteral("请选择查询日期");
    if (!filter.startDate.isValid())
        return QStringLiteral("请选择起算日期");
    // A start date equal to the chosen date is accepted.
    if (filter.startDate > filter.date)
        return QStringLiteral("起算日期不能晚于查询日期");
    if (filter.minMonths < 0)
        return QStringLiteral("欠费月数不能小于0");
    return QString();
}

QString listSql(Engine engine, const Filter &filter)
{
    // Without a paid-until date the owner counts as paid up to the day before
    // the start date.
    const QDate before = filter.startDate.addDays(-1);
    const QString column = QStringLiteral("y.截止日期");
    // Each part falls back to the day before the start date. With a start date of 2026-01-01 they
    // become 2025, 12 and 31; on 2026-06-15 that gives 24318 - 24312 = 6 months, since 15 is not
    // past 31.
    const QString year =
        QStringLiteral("coalesce(%1, %2)").arg(datePart(engine, column, 0), QString::number(before.year()));
    const QString month =
        QStringLiteral("coalesce(%1, %2)").arg(datePart(engine, column, 1), QString::number(before.month()));
    const QString day =
        QStringLiteral("coalesce(%1, %2)").arg(datePart(engine, column, 2), QString::number(before.day()));
    // Months begun: whole calendar months between the two, one more when the
    // chosen day of the month lies past the paid-until day of the month.
    const QString months = QStringLiteral("(%1 - (%2 * 12 + %3) + case when %4 > %5 then 1 else 0 end)")
                               .arg(QString::number(filter.date.year() * 12 + filter.date.month()), year, month,
                                    QString::number(filter.date.day()), day);
    // The latest charged property-fee line of the owner: the owner's vouchers
    // newest first through the index on dlyndx.用户id, their lines through the
    // index on bill.单号, stopping at the first property fee. One probe per
    // owner shown, so the first rows come before the last owner is looked at.
    const QString kind = QStringLiteral("coalesce((select b.费用 from dlyndx d join bill b on b.单号 = d.id "
                                        "where d.用户id = y.id and d.状态 = '1' and b.费用 in (%1, %2) "
                                        "order by d.id desc, b.id desc limit 1), %1)")
                             .arg(textutil::quote(Residential), textutil::quote(Commercial));
    // The subquery stands once, in the select list: the engine runs it for
    // the rows it returns and for no other.
    QString sql = QStringLiteral("select y.id, y.房号, y.姓名, y.手机, y.面积, y.截止日期, %1 as 费用, %2 as 欠费月数 "
                                 "from yonghu y where (y.截止日期 is null or y.截止日期 < '%3 00:00:00')")
                      .arg(kind, months, dayText(filter.date));
    // A room text that is blank or only spaces adds no condition.
    if (!textutil::trim(filter.room).isEmpty())
        sql += QStringLiteral(" and y.房号 like ") + textutil::likePattern(textutil::trim(filter.room));
    // Every owner listed has begun one month at least.
    if (filter.minMonths > 1)
        sql += QStringLiteral(" and ") + months + QStringLiteral(" >= ") + QString::number(filter.minMonths);
    // The id tiebreak gives owners sharing a room a fixed order, so a row index means the same
    // owner across fetches, the model and the totals.
    return sql + QStringLiteral(" order by y.房号, y.id");
}

Prices prices(Connection &connection)
{
    // An item without a price gives empty text. rowAt then leaves the amount blank, and TotalsRun
    // throws for it.
    return {pricing::priceOf(connection, Residential).value_or(QString()),
            pricing::priceOf(connection, Commercial).value_or(QString())};
}

QString describe(const Filter &filter)
{
    // The start date always appears, and the months only when above 0, although the SQL only
    // filters from 2.
    QStringList parts{QStringLiteral("截至") + dayText(filter.date)};
    if (!textutil::trim(filter.room).isEmpty())
        parts << QStringLiteral("房号含“%1”").arg(textutil::trim(filter.room));
    if (filter.minMonths > 0)
        parts << QStringLiteral("至少%1个月").arg(filter.minMonths);
    parts << QStringLiteral("无截止日期者自%1起").arg(dayText(filter.startDate));
    return parts.join(QStringLiteral(","));
}

namespace {
struct Columns
{
    // Looks up the seven column positions by name. rowAt builds one on every call; TotalsRun keeps
    // them in Pricing.
    explicit Columns(const DataSet &rows)
        : room(rows.fieldIndex(QStringLiteral("房号"))), name(rows.fieldIndex(QStringLiteral("姓名"))),
          mobile(rows.fieldIndex(QStringLiteral("手机"))), area(rows.fieldIndex(QStringLiteral("面积"))),
          paidUntil(rows.fieldIndex(QStringLiteral("截止日期"))), item(rows.fieldIndex(QStringLiteral("费用"))),
          months(rows.fieldIndex(QStringLiteral("欠费月数")))
    {
    }
    int room, name, mobile, area, paidUntil, item, months;
};

// The amount by the fee dialog's rule; false when the area is no number.
bool amountFor(double unitPrice, const QString &area, int months, double *amount)
{
    // A blank area is priced as 0 square metres rather than refused; only a non-blank text that
    // does not parse fails.
    double squareMetres = 0;
    if (!textutil::trim(area).isEmpty() && !textutil::parseNumber(area, &squareMetres))
        return false;
    *amount = pricing::propertyFee(unitPrice, squareMetres, months);
    return true;
}
} // namespace

Row rowAt(const DataSet &rows, int index, const Prices &prices)
{
    const Columns c(rows);
    Row row;
    row.room = rows.textAt(index, c.room);
    row.name = rows.textAt(index, c.name);
    row.mobile = rows.textAt(index, c.mobile);
    row.area = rows.textAt(index, c.area);
    // left(10) keeps the yyyy-MM-dd of a stored date-time text, and an empty value stays empty.
    row.paidUntil = rows.textAt(index, c.paidUntil).left(10);
    const bool commercial = rows.textAt(index, c.item) == Commercial;
    row.kind = commercial ? QStringLiteral("商业") : QStringLiteral("住宅");
    row.unitPrice = commercial ? prices.commercial : prices.residential;
    // A months value that is not a number becomes 0.
    row.months = rows.textAt(index, c.months).toInt();
    double price = 0, amount = 0;
    // Either failure, in the price or in the area, leaves the amount empty but still shows the
    // row.
    if (textutil::parseNumber(row.unitPrice, &price) && amountFor(price, row.area, row.months, &amount))
        row.amount = textutil::fixed2(amount);
    return row;
}

struct TotalsRun::Pricing
{
    // A price text that does not parse leaves its optional empty, and each row of that item then
    // throws in price().
    explicit Pricing(const DataSet &rows, const Prices &prices)
    {
        const Columns columns(rows);
        item = columns.item;
        area = columns.area;
        months = columns.months;
        double price = 0;
        if (textutil::parseNumber(prices.residential, &price))
            residential = price;
        if (textutil::parseNumber(prices.commercial, &price))
            commercial = price;
    }
    int item = -1, area = -1, months = -1; // the list's columns
    std::optional<double> residential, commercial;
};

// What rowAt() shows for the row, added up without making its texts: the
// same unit price, area and months, the same amount to the cent.
void TotalsRun::price(int index, const Pricing &pricing)
{
    // The item, months and amount are taken exactly as rowAt takes them, so the totals agree with
    // the grid cent for cent.
    const bool commercial = m_rows.textAt(index, pricing.item) == Commercial;
    const std::optional<double> &unitPrice = commercial ? pricing.commercial : pricing.residential;
    const int months = m_rows.textAt(index, pricing.months).toInt();
    double amount = 0;
    // Only on failure is the full row built, to put its unit price text and room into the message.
    if (!unitPrice || !amountFor(*unitPrice, m_rows.textAt(index, pricing.area), months, &amount)) {
        const Row row = rowAt(m_rows, index, m_prices);
        throw DbError(QStringLiteral("费用“%1”的单价“%2”不是数字,无法计算%3的欠费金额")
                          .arg(commercial ? Commercial : Residential, row.unitPrice, row.room));
    }
    // Below 10^13 a two-decimal amount is its cents exactly; past that (no
    // fee of a flat) it goes through the text the grid shows.
    if (std::fabs(amount) < 1e13)
        m_sum.addCents(std::llround(amount * 100));
    else
        m_sum.addText(textutil::fixed2(amount));
    // Months add up in a qint64, so a long list of large counts does not overflow.
    m_totals.months += months;
}

bool TotalsRun::step(int budgetMs)
{
    // A closed dataset counts as finished, with nothing added.
    if (!m_rows.isOpen())
        return true;
    // Pricing is created on the first step, when the dataset is open and its columns exist.
    if (!m_pricing)
        m_pricing = std::make_shared<const Pricing>(m_rows, m_prices);
    QElapsedTimer clock;
    clock.start();
    bool progressed = false; // every step prices at least one page
    for (;;) {
        // m_next carries on from the previous step. Rows a view has already fetched are priced
        // here without reading again.
        for (; m_next < m_rows.fetchedCount(); ++m_next) {
            progressed = true;
            price(m_next, *m_pricing);
        }
        if (!m_rows.hasMoreRows())
            return true;
        // The budget is checked only before a fetch, and only after some row has been priced. A
        // budget of 0 still prices at least the rows already fetched, or one fetched page.
        if (progressed && clock.elapsed() >= budgetMs)
            return false;
        // After fetchMore the inner loop prices the rows that just arrived.
        m_rows.fetchMore();
    }
}

Totals TotalsRun::result() const
{
    Totals t = m_totals;
    // Every row priced is one owner, so the count is m_next; it is complete only once step() has
    // returned true.
    t.owners = m_next;
    t.amount = m_sum.text();
    return t;
}

Totals totals(DataSet &rows, const Prices &prices)
{
    TotalsRun run(rows, prices);
    // With the largest budget the first step never stops early, so the loop body stays empty.
    while (!run.step(std::numeric_limits<int>::max())) {}
    return run.result();
}

QString totalsText(const Totals &totals)
{
    // For "4321.5": whole is "4321", cents "5" becomes "50", and the grouping gives "4,321.50".
    // With no point the cents become "00", and more than two decimals are kept as they are.
    const QString amount = totals.amount;
    const qsizetype point = amount.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? amount : amount.left(point);
    QString cents = point < 0 ? QString() : amount.mid(point + 1);
    cents = (cents + QStringLiteral("00")).left(qMax<qsizetype>(2, cents.size()));
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes before each position whose count of digits to the end is a multiple of
        // three: "1234567" becomes "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += whole.at(i);
    }
    return QStringLiteral("欠费业主 %1 户,合计 %2 个月,欠费金额 %3.%4 元")
        .arg(totals.owners)
        .arg(totals.months)
        .arg(grouped, cents);
}

Model::Model(DataSet *rows, QObject *parent) : QAbstractTableModel(parent), m_rows(rows)
{
    // Counts any rows the dataset had already fetched before the model existed.
    refresh();
}

QStringList Model::titles()
{
    return {QStringLiteral("房号"), QStringLiteral("姓名"),     QStringLiteral("手机"),
            QStringLiteral("面积"), QStringLiteral("截止日期"), QStringLiteral("类别"),
            QStringLiteral("单价"), QStringLiteral("欠费月数"), QStringLiteral("欠费金额")};
}

QStringList Model::cells(const Row &row)
{
    return {row.room,      row.name, row.mobile,    row.area,
            row.paidUntil, row.kind, row.unitPrice, QString::number(row.months),
            row.amount};
}

int Model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int Model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(titles().size());
}

QVariant Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() >= 6 || index.column() == 3 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                          : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Each cell request builds the whole Row through rowAt and keeps one cell; an out-of-range
    // column gives an empty value.
    return cells(row(index.row())).value(index.column());
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return titles().value(section);
    // Vertical headers show row numbers starting at 1.
    return section + 1;
}

bool Model::canFetchMore(const QModelIndex &parent) const
{
    // Only the top level has rows, and only an open dataset with more to read offers them.
    return !parent.isValid() && m_rows->isOpen() && m_rows->hasMoreRows();
}

void Model::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    // refresh() then tells the views about the rows this fetch added.
    m_rows->fetchMore();
    refresh();
}

void Model::fetchAll()
{
    // Reads until the dataset has no more, then announces every new row in one insertion.
    while (m_rows->isOpen() && m_rows->hasMoreRows())
        m_rows->fetchMore();
    refresh();
}

void Model::reopened()
{
    // A reopened or closed list may hold entirely different rows, so the views are reset instead
    // of told about insertions.
    beginResetModel();
    m_count = m_rows->isOpen() ? m_rows->fetchedCount() : 0;
    endResetModel();
}

void Model::refresh()
{
    const int now = m_rows->isOpen() ? m_rows->fetchedCount() : 0;
    // Fewer rows than the views know means the list changed under them, so they are reset. More
    // rows are inserted as one range: with m_count 100 and now 150, rows 100 to 149. An equal
    // count sends nothing.
    if (now < m_count) {
        beginResetModel();
        m_count = now;
        endResetModel();
    } else if (now > m_count) {
        beginInsertRows(QModelIndex(), m_count, now - 1);
        m_count = now;
        endInsertRows();
    }
}

} // namespace arrears
