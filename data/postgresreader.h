#pragma once
#include "data/rowreader.h"

#include <QByteArray>
#include <QVector>
#include <QVariant>

#include <memory>
#include <optional>

class Connection;

namespace postgresreader {

// Runs the statement on the connection's libpq session itself, past Qt's
// driver, in single-row mode: each row is stored from the server's text as
// it arrives, and the wait for a row is the connection's (the limit, the
// cancel, the notice). nullptr when the connection has no libpq session.
// Throws DbError.
std::unique_ptr<RowReader> open(Connection &connection, const QString &sql);

// What a write or a command left: its first row (as Qt's driver gives each
// value, date-times as their text), the rows it touched and its status.
struct Executed
{
    QVector<QVariant> firstRow;
    int affected = 0;
    QByteArray status; // "INSERT 0 1", "COMMIT", "ROLLBACK"…
};

// Runs a statement on the libpq session from the calling thread, waiting
// for it as a grid waits for its rows, and reads it to its end. The
// driver's error form names `what` ("Unable to create query"). nullopt when
// the connection has no libpq session. Throws DbError.
std::optional<Executed> execute(Connection &connection, const QString &sql, const char *what);

} // namespace postgresreader
