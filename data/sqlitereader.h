#pragma once
#include "data/dberror.h"
#include "data/rowreader.h"

#include <memory>

class Connection;
struct sqlite3;
struct sqlite3_stmt;

namespace sqlitereader {

// Prepares and steps the statement on the SQLite handle itself: Qt's driver
// would turn every text into UTF-16 and every cell into a QVariant. Returns
// nullptr when the connection gives no SQLite handle. Throws DbError with the
// engine's text in the form Qt's driver gives it.
std::unique_ptr<RowReader> open(Connection &connection, const QString &sql);

// Prepares one statement on the handle (prepare_v3 with `flags`); a text
// holding more than one statement is refused. Throws DbError with the
// engine's text in the driver's form.
sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, unsigned flags = 0);

// The engine's last error in the form Qt's driver gives it ("<engine's
// text> <what>", e.g. "… Unable to fetch row"), which the error texts shown
// to the desk read.
DbError engineError(sqlite3 *db, const char *what);

} // namespace sqlitereader
