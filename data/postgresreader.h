#pragma once
#include "data/rowreader.h"

#include <memory>

class Connection;

namespace postgresreader {

// Runs the statement on the connection's libpq session itself, past Qt's
// driver, in single-row mode: each row is stored from the server's text as
// it arrives, and the wait for a row is the connection's (the limit, the
// cancel, the notice). nullptr when the connection has no libpq session.
// Throws DbError.
std::unique_ptr<RowReader> open(Connection &connection, const QString &sql);

} // namespace postgresreader
