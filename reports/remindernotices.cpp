/*
 * Builds printable reminder notices, one per owner in arrears, and the operation-log entry that
 * records their printing. layout loads the template once and fills a fresh Report per owner with
 * that owner's values. It appends each prepared report's pages to one PageModel, which takes its
 * title, paper size and margins from the template. logText words the log entry and log writes it.
 */
#include "reports/remindernotices.h"

#include "data/desksession.h"
#include "printing/report.h"
#include "reports/chinesecapital.h"

// Passed to ReportTemplate::load as the hook that registers the compiled-in cuijiao resource.
static void registerNoticeResources()
{
    Q_INIT_RESOURCE(cuijiao);
}

namespace remindernotices {

QString templateFileName()
{
    return QStringLiteral("cuijiao.json");
}

printing::PageModel layout(const QList<arrears::Row> &owners, const QDate &date)
{
    const printing::ReportTemplate notice = printing::ReportTemplate::load(templateFileName(), registerNoticeResources);
    printing::PageModel all;
    all.title = notice.title;
    all.paperSize = notice.paperSize;
    all.margins = notice.margins;
    for (const arrears::Row &owner : owners) {
        // One report per owner: its title band is the whole notice.
        printing::Report report(notice);
        report.setVariable(QStringLiteral("房号"), owner.room);
        report.setVariable(QStringLiteral("姓名"), owner.name);
        report.setVariable(QStringLiteral("手机"), owner.mobile);
        report.setVariable(QStringLiteral("面积"), owner.area);
        report.setVariable(QStringLiteral("截止日期"),
                           owner.paidUntil.isEmpty() ? QStringLiteral("(无记录)") : owner.paidUntil);
        report.setVariable(QStringLiteral("类别"), owner.kind);
        report.setVariable(QStringLiteral("单价"), owner.unitPrice);
        report.setVariable(QStringLiteral("欠费月数"), QString::number(owner.months));
        report.setVariable(QStringLiteral("欠费金额"), owner.amount);
        report.setVariable(QStringLiteral("大写金额"), chinesecapital::amount(owner.amount));
        report.setVariable(QStringLiteral("日期"), date.toString(QStringLiteral("yyyy-MM-dd")));
        const printing::PageModel one = report.prepare();
        all.pages += one.pages;
        // Problems are merged without duplicates, so a template fault that each of 40 notices
        // reports appears once, not 40 times.
        for (const QString &problem : one.problems)
            if (!all.problems.contains(problem))
                all.problems << problem;
    }
    return all;
}

QString logText(int count, const arrears::Filter &filter)
{
    return QStringLiteral("打印催缴通知单%1份(%2)").arg(count).arg(arrears::describe(filter));
}

void log(Connection &connection, const QString &operatorName, int count, const arrears::Filter &filter)
{
    writeLog(connection, logText(count, filter), operatorName);
}

} // namespace remindernotices
