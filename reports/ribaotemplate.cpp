#include "reports/ribaotemplate.h"

// The template lives in this library's resources; a static library needs
// them registered by hand.
static void registerRibaoResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ribao);
        return true;
    }();
    Q_UNUSED(done);
}

namespace ribaotemplate {

QString fileName()
{
    return QStringLiteral("ribao.json");
}

printing::ReportTemplate load()
{
    registerRibaoResources();
    return printing::ReportTemplate::load(fileName());
}

} // namespace ribaotemplate
