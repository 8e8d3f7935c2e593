#pragma once
#include "printing/pagemodel.h"
#include "reports/dailyreport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

class Connection;

// "收费统计": a year's collections by month, grouped by fee kind as the daily
// report groups them, with each month's refunds, and the owners in arrears by
// building. Every figure is added up by the database in a few grouped
// statements (exactly: numeric on PostgreSQL, exact_sum on SQLite); the client
// only sorts a few hundred sums into months. Without widgets.
namespace collectionstats {

using dailyreport::Money;

// One year: per month the daily report's totals of that month, so a month
// reads here as the daily report reads for its first to its last day.
struct Year
{
    int year = 0;
    std::array<dailyreport::Totals, 12> months; // January first

    Money fee(int month, int kind) const { return months[month].fee(kind); } // month 0-based
    Money feeOfYear(int kind) const;
    Money refundsOfYear() const;
    Money totalOfYear() const; // the daily report's 总合计 added over the months
};

// The charge lines of the vouchers charged in the year added up per month
// (column 月, 1 … 12), payment method and fee name (收费方式, 费用, 金额 as an
// exact decimal text). A range on 收费日期, so the engine uses its index.
QString linesStatement(Connection &connection, int year);
// The year's refunds per month (月, 金额).
QString refundsStatement(Connection &connection, int year);
// Both, on a session beside the shared one. Throws DbError.
Year yearOf(Connection &shared, int year);

// The table under the chart: "月份", the eleven fee names, "退费", "合计".
QStringList columnTitles();
// Twelve rows "1月" … "12月" and the totals row "合计", amounts as "0.00".
QList<QStringList> tableRows(const Year &figures);

// An owner is in arrears at a day when the paid-until date lies before it or
// is empty. The building is the part of the room number before the first "-"
// (the whole number when it has none).
QString arrearsStatement(Connection &connection, const QDate &day);
// Buildings and their owners in arrears, buildings in natural order ("2"
// before "10", runs of digits compared as numbers). Throws DbError.
QList<std::pair<QString, int>> arrearsByBuilding(Connection &shared, const QDate &day);
// The caption of a building on the chart: "(无房号)" for an empty one.
QString buildingCaption(const QString &building);
// The owners in arrears of every building together.
int arrearsTotal(const QList<std::pair<QString, int>> &buildings);
// "欠费户数(截至 2026-12-13):共 N 户".
QString arrearsCaption(const QDate &day, int owners);

// The printout, A4 landscape: the title "2026年收费统计", the chart drawn by
// the window and the table beneath; then the arrears chart and its total.
printing::PageModel printout(const Year &figures, const QImage &collectionsChart,
                             const QList<std::pair<QString, int>> &buildings, const QDate &day,
                             const QImage &arrearsChart);
// The millimetres of the printout's chart boxes, so a chart is drawn in their proportions.
QSizeF collectionsChartBox();
QSizeF arrearsChartBox();

} // namespace collectionstats
