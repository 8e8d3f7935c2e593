/*
 * Wraps libsodium's string-form password hashing. libsodium is started lazily on the first hash,
 * or on the first verify of a real hash. A process-wide default cost, changed by setDefaultCost(),
 * feeds the one-argument hash().
 */
#include "data/passwordhash.h"

#include "data/dberror.h"

#include <sodium.h>

namespace passwordhash {
namespace {
void initSodium()
{
    // The static runs sodium_init() once per process; a failed start is remembered, so every later
    // call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Failure(QStringLiteral("密码库无法初始化 (libsodium)"));
}
Cost chosenCost{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
} // namespace

Cost interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

Cost minimum()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

void setDefaultCost(Cost cost)
{
    chosenCost = cost;
}

Cost defaultCost()
{
    return chosenCost;
}

QString hash(const QString &password)
{
    return hash(password, chosenCost);
}

QString hash(const QString &password, Cost cost)
{
    if (password.isEmpty())
        return QStringLiteral(""); // the empty text, not NULL
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), cost.opsLimit, cost.memLimit) != 0)
        throw Failure(QStringLiteral("内存不足, 无法计算密码散列"));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    // Older $argon2i$ strings also count as hashes, so libsodium verifies them instead of a plain
    // comparison.
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString &stored, const QString &password)
{
    if (!isHash(stored))
        return stored == password; // empty or legacy plain text
    initSodium();
    // Hash strings are ASCII, so Latin-1 passes them through byte for byte.
    const QByteArray h = stored.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace passwordhash
