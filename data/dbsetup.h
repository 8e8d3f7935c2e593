#pragma once
#include "data/connection.h"

#include <QString>

// Creating a database for the client: tables, the fixed rows it needs, the
// administrator account and, on request, demo data. Errors are returned as
// DbError; nothing here talks to a user.
namespace dbsetup {

struct Options
{
    bool replace = false; // drop existing tables first
    bool demo = false; // add demo owners, vouchers, lines, refunds
    QString adminPassword; // empty: the administrator has no password yet
    QString version = QStringLiteral("v3.0 2025-08-19");
};

// The names and prices of the fee items, in the order the dialog lists them.
struct FeeItem
{
    QString name;
    double price;
};
QList<FeeItem> feeItems();

// Whole set-up in one transaction. Throws DbError; refuses (DbError) when the
// tables exist and options.replace is false.
void setUp(Connection &connection, const Options &options);

void dropTables(Connection &connection);
void createTables(Connection &connection);
void loadFixedRows(Connection &connection, const QString &version);
void createAdministrator(Connection &connection, const QString &password);
void loadDemo(Connection &connection);
// Refreshes the planner's statistics after a bulk load.
void analyse(Connection &connection);

} // namespace dbsetup
