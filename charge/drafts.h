#pragma once
#include "data/connection.h"

#include <QSet>
#include <QString>

// Vouchers being drawn up. A desk that opens a voucher claims it for as long
// as the voucher is open; the claim dies with the desk's process (or, on
// PostgreSQL, with its session), so an open voucher that nobody claims was
// left by a desk that crashed, was killed or lost its connection.
//   PostgreSQL: a session-level advisory lock on (ClaimSpace, voucher id).
//   SQLite (one machine): an exclusive flock() on FILE-open-vouchers/ID.lock
//   beside the database file.
namespace drafts {

// The first key of the advisory locks, so that they cannot meet another
// program's locks on the same server.
inline constexpr int ClaimSpace = 0x56656c6d;

// A claim on one voucher, taken before the voucher's row is committed and
// released when the voucher is charged or discarded.
class Claim
{
public:
    // Throws DbError when the claim cannot be taken.
    Claim(Connection &connection, qint64 voucherId);
    // A claim already taken by the statement that wrote the voucher's row
    // (PostgreSQL: see lockExpression).
    struct Taken
    {
    };
    Claim(Connection &connection, qint64 voucherId, Taken);
    ~Claim(); // releases; never throws
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    qint64 voucherId() const { return m_id; }

private:
    void take();
    void release() noexcept;

    Connection &m_connection;
    qint64 m_id;
    int m_fd = -1; // SQLite: the locked file
    QString m_path; // SQLite: its path
};

// PostgreSQL: the SQL expression that takes the claim on the voucher whose
// id is in `idColumn`, true when taken; put in the insert's returning list,
// the row and its claim are committed together in one statement.
QString lockExpression(const QString &idColumn);

// Removes every open voucher (状态 empty) that no live desk claims, with its
// lines, one voucher per transaction. Returns the ids removed. Vouchers
// claimed by this process are never touched.
QList<qint64> sweep(Connection &connection);
// The clean-up's statement: every open voucher, read through the partial
// index dlyndx_open (its predicate is the index's, word for word).
QString openVouchersStatement();

// Deletes the voucher and its lines in one transaction when, and only when,
// the voucher is still open (状态 empty); a charged voucher keeps its row and
// every line. Returns whether it was deleted. Throws DbError.
bool removeIfOpen(Connection &connection, const QString &voucherId);

// The folder of the SQLite claim files for a database file.
QString claimFolder(const QString &databaseFile);

} // namespace drafts
