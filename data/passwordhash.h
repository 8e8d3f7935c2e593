#pragma once
#include <QString>

// Passwords of operator accounts: stored as Argon2id hashes (libsodium's
// self-describing "$argon2id$..." strings), never in the clear.
namespace passwordhash {

// The hash to store for a password; the empty password stays the empty text,
// so a new account logs in with an empty box until its owner sets one.
QString hash(const QString &password);

// True when the stored value is a hash made by hash().
bool isHash(const QString &stored);

// True when the password matches the stored value: a hash, the empty text,
// or (for databases from before hashing) a plain-text password.
bool verify(const QString &stored, const QString &password);

} // namespace passwordhash
