#include "reports/exactsum.h"

#include "data/connection.h"
#include "data/dberror.h"

#include <QSqlDriver>
#include <QVariant>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <sqlite3.h>

namespace {

// Beyond this many decimals an amount is not a sum of money; refuse rather
// than round silently.
constexpr int MaxScale = 24;

__int128 power10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Parses [sign]digits[.digits][e[sign]digits] into mantissa * 10^-scale.
bool parseDecimal(const char *s, __int128 *mantissa, int *scale)
{
    while (*s == ' ')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    __int128 m = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; *s; ++s) {
        if (*s >= '0' && *s <= '9') {
            if (digits < 30) {
                m = m * 10 + (*s - '0');
                if (m != 0)
                    ++digits;
                if (point)
                    ++decimals;
            } else if (!point) {
                return false; // too large for an amount
            }
        } else if (*s == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    int exponent = 0;
    if (*s == 'e' || *s == 'E') {
        ++s;
        bool negativeExponent = false;
        if (*s == '+' || *s == '-')
            negativeExponent = *s++ == '-';
        if (!(*s >= '0' && *s <= '9'))
            return false;
        for (; *s >= '0' && *s <= '9'; ++s)
            exponent = std::min(exponent * 10 + (*s - '0'), 1000);
        if (negativeExponent)
            exponent = -exponent;
    }
    while (*s == ' ')
        ++s;
    if (*s)
        return false;
    int sc = decimals - exponent;
    if (sc < 0) {
        if (-sc > 30)
            return false;
        m *= power10(-sc);
        sc = 0;
    }
    *mantissa = negative ? -m : m;
    *scale = sc;
    return true;
}

} // namespace

void ExactSum::addInteger(long long value)
{
    addScaled(value, 0);
}

void ExactSum::addCents(long long cents)
{
    addScaled(cents, 2);
}

void ExactSum::addDouble(double value)
{
    if (!std::isfinite(value)) {
        m_overflow = true;
        return;
    }
    // Fast path: a whole number, or one with no more decimals than seen so
    // far. r / 10^s rounds correctly to a double; if that double is the value
    // and r has at most 15 digits, r / 10^s is the value's 15-digit decimal
    // (two decimals of 15 digits never round to the same double, so any
    // such s gives the same decimal). The sum's own decimals are tried
    // first: after the first amount with cents, nearly every line has them.
    static const double tens[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6};
    const int most = std::min(m_scale, 6);
    const auto addAt = [&](int s) {
        const double scaled = value * tens[s];
        if (std::fabs(scaled) >= 1e15)
            return false;
        const double r = std::nearbyint(scaled);
        if (r / tens[s] != value)
            return false;
        addScaled(static_cast<long long>(r), s);
        return true;
    };
    if (addAt(most))
        return;
    for (int s = 0; s < most; ++s)
        if (addAt(s))
            return;
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    __int128 mantissa;
    int scale;
    if (!parseDecimal(text, &mantissa, &scale)) {
        m_overflow = true;
        return;
    }
    addScaled(mantissa, scale);
}

bool ExactSum::addText(const QString &text)
{
    __int128 mantissa;
    int scale;
    if (!parseDecimal(text.toLatin1().constData(), &mantissa, &scale))
        return false;
    addScaled(mantissa, scale);
    return true;
}

bool ExactSum::rescale(int scale)
{
    while (m_scale < scale) {
        if (__builtin_mul_overflow(m_value, __int128(10), &m_value))
            return false;
        ++m_scale;
    }
    return true;
}

void ExactSum::addScaled(__int128 mantissa, int scale)
{
    if (m_overflow)
        return;
    if (scale > MaxScale) {
        m_overflow = true;
        return;
    }
    if (!rescale(scale)) {
        m_overflow = true;
        return;
    }
    // An amount of up to 18 digits brought to the sum's decimals at once: a
    // 64-bit number times at most 10^18 cannot overflow 128 bits, and the
    // checked 128-bit multiplication is a library call that would run for
    // every line of a total.
    const int shift = m_scale - scale;
    if (shift <= 18 && mantissa >= std::numeric_limits<long long>::min() &&
        mantissa <= std::numeric_limits<long long>::max()) {
        mantissa *= power10(shift);
    } else {
        for (int s = scale; s < m_scale; ++s)
            if (__builtin_mul_overflow(mantissa, __int128(10), &mantissa)) {
                m_overflow = true;
                return;
            }
    }
    if (__builtin_add_overflow(m_value, mantissa, &m_value))
        m_overflow = true;
}

QString ExactSum::text() const
{
    const bool negative = m_value < 0;
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(m_value) : m_value;
    QString digits;
    do {
        digits.prepend(QChar('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (m_scale > 0) {
        while (digits.size() <= m_scale)
            digits.prepend(QLatin1Char('0'));
        digits.insert(digits.size() - m_scale, QLatin1Char('.'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
    }
    if (negative && digits != QLatin1String("0"))
        digits.prepend(QLatin1Char('-'));
    return digits;
}

namespace exactsum {
namespace {

// SQLite's aggregate memory is only 8-byte aligned; the sum lives on the heap.
struct State
{
    ExactSum *sum;
    bool any;
    bool failed;
};

// The text of a value for a message, at most 60 characters of it.
QByteArray shown(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    QByteArray bytes = text ? QByteArray(reinterpret_cast<const char *>(text)) : QByteArray();
    QString s = QString::fromUtf8(bytes);
    if (s.size() > 60)
        s = s.left(60) + QStringLiteral("…");
    return s.toUtf8();
}

// What names the line: exact_sum's arguments after the amount, put together
// only when a line fails (a text built for each of two million lines cost
// more than adding them up). NULL parts are left out.
QByteArray lineOf(int argc, sqlite3_value **argv)
{
    QByteArray line;
    for (int i = 1; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            line += reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
    QString s = QString::fromUtf8(line);
    if (s.size() > 60)
        s = s.left(60) + QStringLiteral("…");
    return s.toUtf8();
}

// Adds argv[0] to the sum; a stored text that is no number fails the
// statement (sum() would count it as 0 and the total would be wrong without
// a word), naming the line by argv[1] when given. False when it failed.
bool addValue(ExactSum &sum, bool &any, sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        sum.addInteger(sqlite3_value_int64(value));
        break;
    case SQLITE_FLOAT:
        sum.addDouble(sqlite3_value_double(value));
        break;
    default: {
        QByteArray message = "amount is not a number";
        if (const QByteArray line = lineOf(argc, argv); !line.isEmpty())
            message += " (" + line + ")";
        message += ": \"" + shown(value) + "\"";
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return false;
    }
    }
    any = true;
    return true;
}

void step(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 1)
        return sqlite3_result_error(context, "exact_sum: no amount", -1);
    auto *s = static_cast<State *>(sqlite3_aggregate_context(context, sizeof(State)));
    if (!s)
        return sqlite3_result_error_nomem(context);
    if (s->failed)
        return;
    if (!s->sum)
        s->sum = new ExactSum;
    if (!addValue(*s->sum, s->any, context, argc, argv))
        s->failed = true;
}

void finish(sqlite3_context *context)
{
    auto *s = static_cast<State *>(sqlite3_aggregate_context(context, 0));
    if (!s || !s->sum)
        return sqlite3_result_null(context);
    const std::unique_ptr<ExactSum> sum(s->sum);
    s->sum = nullptr;
    if (s->failed)
        return; // the error is set already
    if (!s->any)
        return sqlite3_result_null(context);
    if (sum->overflowed())
        return sqlite3_result_error(context, "exact_sum: the sum is out of range", -1);
    const QByteArray text = sum->text().toLatin1();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// exact_sums: one sum per distinct combination of the keys, kept in a hash
// while the rows stream past. A year of lines in few groups adds up in one
// pass, where GROUP BY would first sort every line by its keys.
struct Groups
{
    struct Group
    {
        ExactSum sum;
        bool any = false;
    };
    std::unordered_map<std::string, Group> byKey;
    std::vector<const std::string *> order; // first seen first
    std::string key; // the row's key, reused
    bool failed = false;
};

struct GroupsState
{
    Groups *groups;
};

void groupedStep(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 2)
        return sqlite3_result_error(context, "exact_sums: no amount and line", -1);
    auto *s = static_cast<GroupsState *>(sqlite3_aggregate_context(context, sizeof(GroupsState)));
    if (!s)
        return sqlite3_result_error_nomem(context);
    if (!s->groups)
        s->groups = new Groups;
    Groups &g = *s->groups;
    if (g.failed)
        return;
    g.key.clear();
    for (int i = 2; i < argc; ++i) {
        if (const unsigned char *text = sqlite3_value_text(argv[i]))
            g.key.append(reinterpret_cast<const char *>(text), size_t(sqlite3_value_bytes(argv[i])));
        g.key.push_back(GroupFieldSeparator);
    }
    auto found = g.byKey.find(g.key);
    if (found == g.byKey.end()) {
        found = g.byKey.emplace(g.key, Groups::Group()).first;
        g.order.push_back(&found->first);
    }
    if (!addValue(found->second.sum, found->second.any, context, 2, argv)) // the amount and its line
        g.failed = true;
}

void groupedFinish(sqlite3_context *context)
{
    auto *s = static_cast<GroupsState *>(sqlite3_aggregate_context(context, 0));
    if (!s || !s->groups)
        return sqlite3_result_null(context);
    const std::unique_ptr<Groups> groups(s->groups);
    s->groups = nullptr;
    if (groups->failed)
        return; // the error is set already
    std::string text;
    for (const std::string *key : groups->order) {
        const Groups::Group &group = groups->byKey.at(*key);
        if (group.sum.overflowed())
            return sqlite3_result_error(context, "exact_sums: a sum is out of range", -1);
        text += *key;
        if (group.any)
            text += group.sum.text().toStdString();
        text.push_back(GroupSeparator);
    }
    sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

QList<Group> parseGroups(const QString &text)
{
    QList<Group> groups;
    for (const QStringView row : QStringView(text).split(QChar(GroupSeparator), Qt::SkipEmptyParts)) {
        Group group;
        const QList<QStringView> fields = row.split(QChar(GroupFieldSeparator));
        for (qsizetype i = 0; i + 1 < fields.size(); ++i)
            group.keys << fields[i].toString();
        group.sum = fields.last().toString();
        groups << group;
    }
    return groups;
}

void install(Connection &connection)
{
    if (connection.engine() != Engine::Sqlite)
        return;
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("exact_sum: no SQLite handle"));
    installOn(*static_cast<sqlite3 *const *>(handle.data()));
}

void installOn(sqlite3 *db)
{
    int rc = sqlite3_create_function(db, "exact_sum", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, step,
                                     finish);
    // Busy: it is there already and a statement of this connection is running.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    rc = sqlite3_create_function(db, "exact_sums", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                 groupedStep, groupedFinish);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace exactsum
