#include "reports/dailyreporttemplate.h"

static void registerRibaoResources()
{
    Q_INIT_RESOURCE(ribao);
}

namespace ribaotemplate {

QString fileName()
{
    return QStringLiteral("ribao.json");
}

printing::ReportTemplate load()
{
    return printing::ReportTemplate::load(fileName(), registerRibaoResources);
}

} // namespace ribaotemplate
