#pragma once
#include <QString>

// What an operator reads when the database refuses: a Chinese sentence for
// the causes a front desk can act on (disk full, database held by another
// desk, read-only database, server unreachable, connection lost, a server
// that took too long), followed by the database's own text as detail. Never
// an empty text.
namespace errortext {

// TooSlow: a statement ended by a statement_timeout, or cancelled by this
// client after waiting its limit (nobody else cancels a desk's statement but
// an administrator).
enum class Cause { None, DiskFull, Locked, ReadOnly, Unreachable, ConnectionLost, TooSlow };

// The cause a driver's text names, None when it names none of them.
Cause causeOf(const QString &driverText);
QString sentence(Cause cause);

// The message to show for a driver's text. Texts that already carry a
// sentence, and texts of this program's own, come back unchanged.
QString explain(const QString &driverText);

// The marker before the driver's own text.
QString detailMarker();

} // namespace errortext
