#pragma once
#include "data/rowreader.h"

#include <memory>

class Connection;

namespace driverreader {

// Runs the statement through Qt's driver, forward only (the driver keeps no
// rows of its own; on PostgreSQL it reads the result row by row). PostgreSQL
// cells are taken from libpq's result as the server sent them; another
// driver's values are normalised. Throws DbError.
std::unique_ptr<RowReader> open(Connection &connection, const QString &sql);

} // namespace driverreader
