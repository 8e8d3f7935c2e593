/*
 * Turns a report's Totals into the item-and-value lines of its summary sheet: the two dates, the
 * totals by method, the refunds, the grand total and the balance, then one line per fee kind in
 * feeKinds order. writeSummary adds the sheet and writes those lines as rows.
 */
#include "reports/dailyexport.h"

#include "data/sheetwriter.h"
#include "data/textutil.h"

namespace dailyexport {

QList<Line> summary(const dailyreport::Totals &totals, const QDate &start, const QDate &end)
{
    using dailyreport::Method;
    // Amounts are written as two-decimal text but typed Decimal, so the writer knows they are
    // numbers.
    auto amount = [](const QString &item, const dailyreport::Money &money) {
        return Line{item, money.fixed2(), schema::Kind::Decimal};
    };
    QList<Line> lines = {
        {QStringLiteral("开始日期"), textutil::wallClock(start, QTime(0, 0)), schema::Kind::DateTime},
        {QStringLiteral("结束日期"), textutil::wallClock(end, QTime(0, 0)), schema::Kind::DateTime},
        amount(QStringLiteral("现金合计"), totals.method(Method::Cash)),
        amount(QStringLiteral("银行卡"), totals.method(Method::BankCard)),
        amount(QStringLiteral("二维码合计"), totals.method(Method::QrCode)),
        amount(QStringLiteral("其中退费"), totals.refunds()),
        amount(QStringLiteral("总合计"), totals.grandTotal()),
        amount(QStringLiteral("结余"), totals.balance()),
    };
    for (int i = 0; i < dailyreport::FeeKindCount; ++i)
        lines << amount(dailyreport::feeKinds()[i].name, totals.fee(i));
    return lines;
}

void writeSummary(SheetWriter &writer, const dailyreport::Totals &totals, const QDate &start, const QDate &end)
{
    writer.addSheet(QStringLiteral("汇总"),
                    {{QStringLiteral("项目"), schema::Kind::Text}, {QStringLiteral("内容"), schema::Kind::Text}});
    for (const Line &line : summary(totals, start, end))
        writer.addRow({line.item, line.value}, {schema::Kind::Text, line.kind});
}

} // namespace dailyexport
