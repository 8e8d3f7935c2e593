#pragma once
// Owners and small helpers for the fee-collection tests.
#include "data/dataset.h"

#include <QString>

namespace chargesupport {

// Adds an owner and returns its id as text. An empty paidUntil leaves NULL.
QString addOwner(const QString &name, const QString &room, const QString &area,
                 const QString &paidUntil = QString());

// The owner's paid-until date as the database holds it ("" when NULL).
QString paidUntil(const QString &ownerId);

// Row counts of the voucher and line tables.
int vouchers();
int lines();

} // namespace chargesupport
