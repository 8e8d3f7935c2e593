#pragma once
#include <QString>
#include <cstddef>

// Passwords of operator accounts: stored as Argon2id hashes (libsodium's
// self-describing "$argon2id$..." strings), never in the clear.
namespace passwordhash {

// The work a hash costs (Argon2id passes and memory). Verifying reads the
// cost from the stored hash, so hashes of any cost verify.
struct Cost
{
    unsigned long long opsLimit;
    size_t memLimit;
};
Cost interactive(); // libsodium's interactive limits: what the client uses
Cost minimum(); // libsodium's minimum limits: for tests only
// The cost hash() uses when none is given; interactive() unless changed.
void setDefaultCost(Cost cost);
Cost defaultCost();

// The hash to store for a password; the empty password stays the empty text,
// so a new account logs in with an empty box until its owner sets one.
QString hash(const QString &password);
QString hash(const QString &password, Cost cost);

// True when the stored value is a hash made by hash().
bool isHash(const QString &stored);

// True when the password matches the stored value: a hash, the empty text,
// or (for databases from before hashing) a plain-text password.
bool verify(const QString &stored, const QString &password);

} // namespace passwordhash
