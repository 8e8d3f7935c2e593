#include "reports/collectionstats.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/sidesession.h"
#include "data/textutil.h"
#include "data/transaction.h"
#include "reports/exactsum.h"

#include <algorithm>
#include <optional>

namespace collectionstats {

namespace {

// The year's bounds as the daily report writes a day's: the first second of
// its first day to the last of its last. A range, not a function over the
// column, so that dlyndx and tuifei are read through their date indexes.
QString yearRange(const QString &column, int year)
{
    return column + QStringLiteral(">=") + textutil::quote(textutil::dayStart(QDate(year, 1, 1))) +
           QStringLiteral(" and ") + column + QStringLiteral("<=") +
           textutil::quote(textutil::dayEnd(QDate(year, 12, 31)));
}

// The twelve months of the year as a table of bounds (月, 起, 止) for
// PostgreSQL: grouping by its 月 lets the planner see twelve months (a month
// computed from the date it takes for as many groups as dates, and sorts
// every line), and each month is read as a range of the date index.
QString monthsTable(int year)
{
    QStringList rows;
    for (int month = 1; month <= 12; ++month) {
        const QDate first(year, month, 1);
        rows << QStringLiteral("(%1, cast(%2 as timestamp), cast(%3 as timestamp))")
                    .arg(month)
                    .arg(textutil::quote(textutil::dayStart(first)),
                         textutil::quote(textutil::dayEnd(first.addMonths(1).addDays(-1))));
    }
    return QStringLiteral("(values ") + rows.join(QStringLiteral(", ")) + QStringLiteral(") as m(月, 起, 止)");
}

int monthIndex(const QString &text)
{
    bool ok = false;
    const int month = text.toInt(&ok);
    if (!ok || month < 1 || month > 12)
        throw DbError(QStringLiteral("数据库返回的月份“%1”无效").arg(text));
    return month - 1;
}

// Room numbers as people read them: runs of digits compare as numbers, so
// building 2 comes before building 10; anything else by its characters.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

} // namespace

Money Year::feeOfYear(int kind) const
{
    Money sum;
    for (const dailyreport::Totals &month : months)
        sum += month.fee(kind);
    return sum;
}

Money Year::refundsOfYear() const
{
    Money sum;
    for (const dailyreport::Totals &month : months)
        sum += month.refunds();
    return sum;
}

Money Year::totalOfYear() const
{
    Money sum;
    for (const dailyreport::Totals &month : months)
        sum += month.grandTotal();
    return sum;
}

QString linesStatement(Connection &connection, int year)
{
    // The daily report's listing (vouchers joined to their lines and owners),
    // added up by the engine per month, method and fee name: a few hundred
    // groups for a year of lines. A stored amount that is no number fails the
    // sum, naming its voucher, instead of counting as 0.
    const QString joined = QStringLiteral("join bill as bill on ind.id=bill.单号 join yonghu on ind.用户id=yonghu.id");
    if (connection.engine() == Engine::Postgres)
        return QStringLiteral("select m.月 as 月, ind.收费方式 as 收费方式, bill.费用 as 费用, "
                              "cast(sum(cast(bill.金额 as numeric)) as text) as 金额 from ") +
               monthsTable(year) + QStringLiteral(" join dlyndx as ind on ind.收费日期>=m.起 and ind.收费日期<=m.止 ") +
               joined + QStringLiteral(" group by m.月, ind.收费方式, bill.费用");
    // SQLite sorts every line to group them; exact_sums adds them up in one
    // pass into a hash of the few groups. The month is the date's own text.
    exactsum::install(connection);
    return QStringLiteral("select exact_sums(bill.金额, '单号 ' || ind.id, substr(ind.收费日期, 6, 2), ind.收费方式, "
                          "bill.费用) as 合计 from dlyndx as ind ") +
           joined + QStringLiteral(" where ") + yearRange(QStringLiteral("ind.收费日期"), year);
}

QString refundsStatement(Connection &connection, int year)
{
    if (connection.engine() == Engine::Postgres)
        return QStringLiteral("select cast(extract(month from 日期) as integer) as 月, "
                              "cast(sum(cast(金额 as numeric)) as text) as 金额 from tuifei where ") +
               yearRange(QStringLiteral("日期"), year) + QStringLiteral(" group by 1");
    exactsum::install(connection);
    return QStringLiteral("select exact_sums(金额, '退费 ' || coalesce(日期, '') || ' ' || coalesce(操作人, ''), "
                          "substr(日期, 6, 2)) as 合计 from tuifei where ") +
           yearRange(QStringLiteral("日期"), year);
}

namespace {

// The rows of a statement above as (keys…, sum): PostgreSQL's grouped rows,
// or SQLite's one exact_sums text taken apart.
QList<exactsum::Group> groupsOf(Connection &connection, const QString &statement, const QStringList &keyColumns)
{
    DataSet rows(connection);
    rows.open(statement);
    if (connection.engine() != Engine::Postgres)
        return rows.eof() ? QList<exactsum::Group>() : exactsum::parseGroups(rows.asText(QStringLiteral("合计")));
    QList<exactsum::Group> groups;
    for (rows.first(); !rows.eof(); rows.next()) {
        exactsum::Group group;
        for (const QString &column : keyColumns)
            group.keys << rows.asText(column);
        group.sum = rows.asText(QStringLiteral("金额"));
        groups << group;
    }
    return groups;
}

} // namespace

Year yearOf(Connection &shared, int year)
{
    SideSession side(shared);
    Connection &connection = side.connection();
    Year figures;
    figures.year = year;
    // A year of lines on PostgreSQL: the year's vouchers are hashed once and
    // the lines read past them. Parallel workers would each hash them again
    // and the default working memory spills the hash to disk: 1.1 s becomes
    // 0.6 s on three years of ledger. Only for this statement, in a read-only
    // transaction of its own.
    std::optional<Transaction> settings;
    if (connection.engine() == Engine::Postgres) {
        settings.emplace(connection);
        connection.exec(QStringLiteral("set transaction read only"));
        connection.exec(QStringLiteral("set local max_parallel_workers_per_gather = 0"));
        connection.exec(QStringLiteral("set local work_mem = '64MB'"));
    }
    const QList<exactsum::Group> lines =
        groupsOf(connection, linesStatement(connection, year),
                 {QStringLiteral("月"), QStringLiteral("收费方式"), QStringLiteral("费用")});
    for (const exactsum::Group &line : lines)
        if (line.keys.size() == 3 && !line.sum.isEmpty())
            figures.months[monthIndex(line.keys[0])].add(line.keys[1], line.keys[2], Money::fromText(line.sum));
    const QList<exactsum::Group> refunds =
        groupsOf(connection, refundsStatement(connection, year), {QStringLiteral("月")});
    for (const exactsum::Group &month : refunds)
        if (month.keys.size() == 1 && !month.sum.isEmpty()) // a month without refunds
            figures.months[monthIndex(month.keys[0])].setRefunds(Money::fromText(month.sum));
    if (settings)
        settings->commit();
    return figures;
}

QStringList columnTitles()
{
    QStringList titles{QStringLiteral("月份")};
    for (const dailyreport::FeeKind &kind : dailyreport::feeKinds())
        titles << kind.name;
    titles << QStringLiteral("退费") << QStringLiteral("合计");
    return titles;
}

QList<QStringList> tableRows(const Year &figures)
{
    QList<QStringList> rows;
    for (int month = 0; month < 12; ++month) {
        QStringList row{QStringLiteral("%1月").arg(month + 1)};
        for (int kind = 0; kind < dailyreport::FeeKindCount; ++kind)
            row << figures.fee(month, kind).fixed2();
        row << figures.months[month].refunds().fixed2() << figures.months[month].grandTotal().fixed2();
        rows << row;
    }
    QStringList total{QStringLiteral("合计")};
    for (int kind = 0; kind < dailyreport::FeeKindCount; ++kind)
        total << figures.feeOfYear(kind).fixed2();
    total << figures.refundsOfYear().fixed2() << figures.totalOfYear().fixed2();
    rows << total;
    return rows;
}

QString arrearsStatement(Connection &connection, const QDate &day)
{
    QString building = QStringLiteral("split_part(coalesce(房号, ''), '-', 1)");
    if (connection.engine() == Engine::Sqlite)
        building = QStringLiteral("case when instr(coalesce(房号, ''), '-') > 0 then substr(房号, 1, instr(房号, "
                                  "'-') - 1) else coalesce(房号, '') end");
    // An empty paid-until date is NULL on PostgreSQL and NULL or '' on
    // SQLite, where '' sorts before every date.
    return QStringLiteral("select %1 as 楼号, count(*) as 户数 from yonghu where 截止日期 is null or 截止日期 < ")
               .arg(building) +
           textutil::quote(textutil::dayStart(day)) + QStringLiteral(" group by %1").arg(building);
}

QList<std::pair<QString, int>> arrearsByBuilding(Connection &shared, const QDate &day)
{
    SideSession side(shared);
    Connection &connection = side.connection();
    QList<std::pair<QString, int>> buildings;
    DataSet rows(connection);
    rows.open(arrearsStatement(connection, day));
    for (rows.first(); !rows.eof(); rows.next())
        buildings << std::pair{textutil::trim(rows.asText(QStringLiteral("楼号"))),
                               int(rows.asInteger(QStringLiteral("户数")))};
    std::sort(buildings.begin(), buildings.end(),
              [](const auto &a, const auto &b) { return naturalLess(a.first, b.first); });
    return buildings;
}

QString buildingCaption(const QString &building)
{
    return building.isEmpty() ? QStringLiteral("(无房号)") : building;
}

} // namespace collectionstats

namespace collectionstats {

int arrearsTotal(const QList<std::pair<QString, int>> &buildings)
{
    int owners = 0;
    for (const auto &building : buildings)
        owners += building.second;
    return owners;
}

QString arrearsCaption(const QDate &day, int owners)
{
    return QStringLiteral("欠费户数(截至 %1):共 %2 户").arg(day.toString(QStringLiteral("yyyy-MM-dd"))).arg(owners);
}

namespace {
constexpr double Paper[2] = {297, 210}; // A4 landscape
constexpr double Margin = 10;
constexpr double Width = Paper[0] - 2 * Margin;
constexpr double TitleHeight = 9;
constexpr double ChartHeight = 100;
constexpr double RowHeight = 5;
constexpr double MonthColumn = 13;

printing::PageText pageText(const QRectF &rect, const QString &text, double points, bool bold, int alignment,
                            const QString &object)
{
    printing::PageText t;
    t.rect = rect;
    t.text = text;
    t.style.family = QStringLiteral("WenQuanYi Micro Hei");
    t.style.pointSize = points;
    t.style.bold = bold;
    t.style.wrap = false;
    t.style.alignment = alignment;
    t.band = QStringLiteral("collectionstats");
    t.object = object;
    return t;
}

printing::PageLine rule(double y, const QString &object)
{
    printing::PageLine line;
    line.from = QPointF(Margin, y);
    line.to = QPointF(Margin + Width, y);
    line.band = QStringLiteral("collectionstats");
    line.object = object;
    return line;
}
} // namespace

QSizeF collectionsChartBox()
{
    return QSizeF(Width, ChartHeight);
}

QSizeF arrearsChartBox()
{
    return QSizeF(Width, Paper[1] - 2 * Margin - TitleHeight - 2 * RowHeight);
}

printing::PageModel printout(const Year &figures, const QImage &collectionsChart,
                             const QList<std::pair<QString, int>> &buildings, const QDate &day,
                             const QImage &arrearsChart)
{
    printing::PageModel model;
    model.title = QStringLiteral("%1年收费统计").arg(figures.year);
    model.paperSize = QSizeF(Paper[0], Paper[1]);
    model.margins = QMarginsF(Margin, Margin, Margin, Margin);

    printing::Page first;
    first.texts << pageText(QRectF(Margin, Margin, Width, TitleHeight), model.title, 14, true, Qt::AlignCenter,
                            QStringLiteral("title"));
    double y = Margin + TitleHeight;
    first.images << printing::PageImage{QRectF(Margin, y, Width, ChartHeight), collectionsChart,
                                        QStringLiteral("chart")};
    y += ChartHeight + 2;
    const QStringList titles = columnTitles();
    const double column = (Width - MonthColumn) / (titles.size() - 1);
    auto addRow = [&](const QStringList &cells, bool bold, const QString &object) {
        double x = Margin;
        for (int c = 0; c < cells.size(); ++c) {
            const double w = c == 0 ? MonthColumn : column;
            const int align = (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
            first.texts << pageText(QRectF(x + 0.5, y, w - 1, RowHeight), cells[c], c == 0 || bold ? 7.5 : 7, bold,
                                    align, object);
            x += w;
        }
        y += RowHeight;
    };
    first.lines << rule(y, QStringLiteral("top"));
    addRow(titles, true, QStringLiteral("titles"));
    first.lines << rule(y, QStringLiteral("below titles"));
    const QList<QStringList> rows = tableRows(figures);
    for (int r = 0; r < rows.size(); ++r) {
        if (r == rows.size() - 1)
            first.lines << rule(y, QStringLiteral("above totals"));
        addRow(rows[r], r == rows.size() - 1,
               r == rows.size() - 1 ? QStringLiteral("totals") : QStringLiteral("month"));
    }
    first.lines << rule(y, QStringLiteral("bottom"));
    model.pages << first;

    printing::Page second;
    second.texts << pageText(QRectF(Margin, Margin, Width, TitleHeight),
                             QStringLiteral("%1年收费统计 欠费户数").arg(figures.year), 14, true, Qt::AlignCenter,
                             QStringLiteral("title"));
    const QSizeF box = arrearsChartBox();
    second.images << printing::PageImage{QRectF(Margin, Margin + TitleHeight, box.width(), box.height()), arrearsChart,
                                         QStringLiteral("arrears chart")};
    second.texts << pageText(QRectF(Margin, Margin + TitleHeight + box.height() + RowHeight / 2, Width, RowHeight),
                             arrearsCaption(day, arrearsTotal(buildings)), 10, false, Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("arrears total"));
    model.pages << second;
    return model;
}

} // namespace collectionstats
