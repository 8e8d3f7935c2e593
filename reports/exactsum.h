#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class Connection;
struct sqlite3;

// Adds amounts as the decimals the operator typed, not as binary fractions:
// 0.1 + 0.2 is 0.3 exactly, and a million lines add up to the cent. A stored
// double stands for its 15-significant-digit decimal (what the operator typed
// and what SQLite writes when it turns the value into text).
class ExactSum
{
public:
    void addInteger(long long value);
    // An amount in cents (12345 is 123.45).
    void addCents(long long cents);
    void addDouble(double value);
    // A decimal text ("12.5", "-3", "1e-3"); false when it is not a number.
    bool addText(const QString &text);

    bool overflowed() const { return m_overflow; }
    // The sum as a plain decimal text without trailing zeros ("0" when empty).
    QString text() const;

private:
    void addScaled(__int128 mantissa, int scale);
    bool rescale(int scale);

    __int128 m_value = 0; // the sum times 10^m_scale
    int m_scale = 0;
    bool m_overflow = false;
};

namespace exactsum {

// Makes the aggregate exact_sum(x [, line…]) available on an SQLite connection:
// the exact decimal sum as text, NULL when there were no non-NULL values. A
// value that is no number (a text) fails the statement with
// `amount is not a number (LINE): "TEXT"`, LINE being the arguments after x
// put together (what names the line to the operator, e.g. '单号 ', 单号): they
// are joined only for the line that fails, not for every line.
// PostgreSQL's own sum over numeric is exact already; nothing to do there.
//
// It also makes exact_sums(x, line, key1 [, key2 ...]) available: the exact
// sum of x per distinct combination of the keys (a NULL key reads as ''),
// in one pass without sorting, as one text that parseGroups() takes apart.
// Meant for many rows in few groups (a year of lines by month and fee).
void install(Connection &connection);
// The same on an SQLite handle of its own (a background query's). Throws DbError.
void installOn(sqlite3 *db);

constexpr char GroupFieldSeparator = '\x1f';
constexpr char GroupSeparator = '\x1e';

struct Group
{
    QStringList keys;
    QString sum; // as exact_sum gives it; empty when every amount was NULL
};
// The groups of an exact_sums result, in the order their first row came.
QList<Group> parseGroups(const QString &text);

} // namespace exactsum
