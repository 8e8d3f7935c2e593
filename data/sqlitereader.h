#pragma once
#include "data/rowreader.h"

#include <memory>

class Connection;

namespace sqlitereader {

// Prepares and steps the statement on the SQLite handle itself: Qt's driver
// would turn every text into UTF-16 and every cell into a QVariant. Returns
// nullptr when the connection gives no SQLite handle. Throws DbError with the
// engine's text in the form Qt's driver gives it.
std::unique_ptr<RowReader> open(Connection &connection, const QString &sql);

} // namespace sqlitereader
