#include "data/gates.h"

#include "data/dataset.h"

#include "data/textutil.h"

namespace gates {

QString databaseVersion(Connection &connection)
{
    DataSet system(connection);
    system.open(QStringLiteral("select * from system"));
    return system.asText(QStringLiteral("version"));
}

bool mustUpdate(const QString &localVersion, const QString &databaseVersion)
{
    // QString's ordering compares the UTF-16 codes one after the other; a
    // text that begins a longer one sorts first.
    return textutil::trim(localVersion) < textutil::trim(databaseVersion);
}

bool mayCharge(const QString &chargePermission)
{
    return textutil::trim(chargePermission) == QStringLiteral("是");
}

} // namespace gates
