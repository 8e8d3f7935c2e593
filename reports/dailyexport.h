#pragma once
#include "data/schema.h"
#include "reports/dailyreport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class SheetWriter;

// The daily report's summary as a sheet beside its lines: the date range,
// the totals by payment method, the refunds, the grand total and balance,
// and the totals by fee kind, the figures the printed report and the totals
// line show ("0.00", from the same Totals).
namespace dailyexport {

struct Line
{
    QString item;
    QVariant value;
    schema::Kind kind;
};

QList<Line> summary(const dailyreport::Totals &totals, const QDate &start, const QDate &end);

// Adds the sheet "汇总" with the columns 项目 and 内容.
void writeSummary(SheetWriter &writer, const dailyreport::Totals &totals, const QDate &start, const QDate &end);

} // namespace dailyexport
