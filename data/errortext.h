#pragma once
#include <QString>

// What an operator reads when the database refuses: a Chinese sentence for
// the causes a front desk can act on (disk full, database held by another
// desk, read-only database, server unreachable, connection lost), followed
// by the database's own text as detail. Never an empty text.
namespace errortext {

enum class Cause { None, DiskFull, Locked, ReadOnly, Unreachable, ConnectionLost };

// The cause a driver's text names, None when it names none of them.
Cause causeOf(const QString &driverText);
QString sentence(Cause cause);

// The message to show for a driver's text. Texts that already carry a
// sentence, and texts of this program's own, come back unchanged.
QString explain(const QString &driverText);

// The marker before the driver's own text.
QString detailMarker();

} // namespace errortext
