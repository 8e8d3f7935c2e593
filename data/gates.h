#pragma once
#include <QString>

// The two checks of the main window, kept free of widgets.
namespace gates {

// True when this client is older than the database says: both versions
// trimmed, compared as texts character by character ("10" sorts before "9").
bool mustUpdate(const QString &localVersion, const QString &databaseVersion);

// True when the account's 开票 value (trimmed) grants charging: exactly "是".
bool mayCharge(const QString &chargePermission);

} // namespace gates
