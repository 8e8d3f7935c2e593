#pragma once
#include "data/connection.h"

#include <QStringList>

// Brings a database made by an earlier release up to this one's tables and
// indexes without touching a row: `velmora-setup --upgrade`. Running it again
// changes nothing.
namespace schemaupgrade {

// What is missing from the database: the names of the tables and indexes
// that upgrade() would add (empty when it is up to date).
QStringList missing(Connection &connection);

// Adds what is missing, in one transaction, and returns what it added.
// Throws DbError; refuses a database without the client's tables (that one
// is set up, not upgraded).
QStringList upgrade(Connection &connection);

} // namespace schemaupgrade
