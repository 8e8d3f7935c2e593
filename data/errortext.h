#pragma once
#include <QString>

// What an operator reads when the database refuses: a Chinese sentence for
// the causes a front desk can act on (disk full, database held by another
// desk, read-only database, a read-only server, a database file or folder that cannot be opened,
// a disk error, a database without its tables, a wrong user name or password,
// server unreachable, connection lost, a server that took too long, an amount
// that is no number), followed
// by the database's own text as detail. Never an empty text.
//
// A file the client writes itself (an export) is not the database: its
// failure names the file and the system's reason (fileFailure), and explain()
// is never applied to it (FileError).
namespace errortext {

enum class Cause {
    None,
    DiskFull,
    Locked,
    ReadOnly,
    // A PostgreSQL server that takes no writes: a standby, or a primary
    // demoted or set read-only (SQLSTATE 25006), found by a statement or by
    // libpq refusing every server of the list as not writable.
    ServerReadOnly,
    CannotOpen,
    IoError,
    NotSetUp,
    Login,
    Unreachable,
    ConnectionLost,
    NotANumber,
    // A statement ended by a statement_timeout, or cancelled by this client
    // after waiting its limit (nobody else cancels a desk's statement but an
    // administrator).
    TooSlow,
};

// The cause a driver's text names, None when it names none of them.
Cause causeOf(const QString &driverText);
QString sentence(Cause cause);

// The message to show for a driver's text. Texts that already carry a
// sentence, and texts of this program's own, come back unchanged.
QString explain(const QString &driverText);

// The marker before the driver's own text.
QString detailMarker();

// The system's reason for a failed file operation (an errno value), in
// Chinese; `systemText` (the system's own words) when the number is none the
// operator can act on, or 0.
QString fileReason(int errnum, const QString &systemText = QString());
// "无法写入文件 PATH:REASON".
QString fileFailure(const QString &path, int errnum, const QString &systemText = QString());

} // namespace errortext
