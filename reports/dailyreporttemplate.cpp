/*
 * Loads the daily report template from ribao.json, handing the loader a function that registers
 * the ribao resource.
 */
#include "reports/dailyreporttemplate.h"

// Kept outside the namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void registerDailyReportResources()
{
    Q_INIT_RESOURCE(ribao);
}

namespace dailyreporttemplate {

QString fileName()
{
    return QStringLiteral("ribao.json");
}

printing::ReportTemplate load()
{
    return printing::ReportTemplate::load(fileName(), registerDailyReportResources);
}

} // namespace dailyreporttemplate
