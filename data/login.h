#pragma once
#include "data/dataset.h"

#include <QString>

// Operator accounts: finding the account that a name and password open, and
// storing a password. Passwords are kept as Argon2id hashes (passwordhash.h);
// a password still stored in plain text by an older client is accepted once
// and replaced by its hash at that moment. Used by the login, the password
// change and the operator management.
namespace login {

struct Outcome
{
    bool ok = false;
    QString operatorName; // the name as entered, trimmed
    QString chargePermission; // 开票 of the account, trimmed
};

// Opens the accounts called `name` (trimmed) in `accounts` and makes the first
// whose password matches `password` (trimmed) the current row. False when no
// account matches (unknown name and wrong password alike). Throws DbError.
bool findAccount(DataSet &accounts, const QString &name, const QString &password);

// The login check: findAccount, then the values the login keeps.
Outcome check(DataSet &accounts, const QString &name, const QString &password);

// Stores `password` (as given) for the current row of an accounts result that
// is not being edited: its hash, or the empty text for the empty password.
void setPassword(DataSet &accounts, const QString &password);

} // namespace login
