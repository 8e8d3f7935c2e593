#pragma once
#include <QString>

class Connection;

// The two checks of the main window, kept free of widgets.
namespace gates {

// True when this client is older than the database says: both versions
// trimmed, compared as texts character by character ("10" sorts before "9").
bool mustUpdate(const QString &localVersion, const QString &databaseVersion);

// The newest released version as the database records it: version of the
// first row of table system, empty when the table has no row. Throws DbError.
QString databaseVersion(Connection &connection);

// True when the account's 开票 value (trimmed) grants charging: exactly "是".
bool mayCharge(const QString &chargePermission);

} // namespace gates
