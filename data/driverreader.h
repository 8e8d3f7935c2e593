#pragma once
#include "data/rowreader.h"

#include <memory>

class Connection;

namespace driverreader {

// Runs the statement through Qt's driver, forward only (the driver keeps no
// rows of its own), each value normalised: the way for a connection whose
// engine handle is not at hand. Throws DbError.
std::unique_ptr<RowReader> open(Connection &connection, const QString &sql);

} // namespace driverreader
