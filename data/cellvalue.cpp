/*
 * Turns cells into the dataset layer's forms along three paths: normalise() for values from Qt's
 * driver, fromPg() for PostgreSQL cells read as the server's text, and storeText() to write an
 * engine's text straight into a RowStore. parseText() is the shared slow parser. Fast readers
 * (plainInteger, plainDecimalParts, isWallClock) handle the common forms before from_chars or
 * textutil::wallClock are tried. pgResult() keeps the accepted handle type in a static atomic, so
 * the type name is compared only when a new type id turns up.
 */
#include "data/cellvalue.h"

#include "data/textutil.h"

#include <QSqlQuery>
#include <QSqlResult>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <libpq-fe.h>

namespace cellvalue {

QVariant normalise(const QVariant &raw, schema::Kind kind)
{
    if (raw.isNull())
        return QVariant();
    const int type = raw.metaType().id();
    switch (kind) {
    case schema::Kind::Integer: {
        bool ok = false;
        const qint64 v = raw.toLongLong(&ok);
        if (ok)
            return v;
        // A text such as "12.7" fails toLongLong but reads as a double; the cast truncates toward
        // zero, so "12.7" gives 12 and "-3.9" gives -3. A value that is neither stays as it came.
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(qint64(d)) : raw;
    }
    case schema::Kind::Decimal: {
        bool ok = false;
        const double v = raw.toDouble(&ok);
        return ok ? QVariant(v) : raw;
    }
    case schema::Kind::DateTime: {
        // A QDateTime from a driver gives its date and time, nothing else.
        if (type == QMetaType::QDateTime)
            return textutil::wallClock(raw.toDateTime().date(), raw.toDateTime().time());
        if (type == QMetaType::QDate)
            return textutil::wallClock(raw.toDate(), QTime(0, 0));
        const QString text = raw.toString();
        const QString canonical = textutil::wallClock(text);
        // A null canonical text means textutil::wallClock did not recognise the text, so the text
        // is kept unchanged.
        return canonical.isNull() ? QVariant(text) : QVariant(canonical);
    }
    // Doubles become textutil::general's text and date-times become wall-clock text, so numbers
    // and dates read into a text column look like the other kinds' texts.
    case schema::Kind::Text:
        if (type == QMetaType::Double)
            return textutil::general(raw.toDouble());
        if (type == QMetaType::QDateTime)
            return textutil::wallClock(raw.toDateTime().date(), raw.toDateTime().time());
        return raw.toString();
    }
    // Reached only for a kind outside the enum's listed values.
    return raw;
}

pg_result *pgResult(const QSqlQuery &query)
{
    const QVariant handle = query.result()->handle();
    if (!handle.isValid())
        return nullptr;
    // The driver declares the handle with libpq's struct name (PGresult is a
    // typedef). Asked once per row: the type's name is compared once.
    static std::atomic<int> known{0};
    const int type = handle.metaType().id();
    // known holds the last accepted type id. A different id is checked by name and stored only if
    // it matches. Relaxed order is enough: a stale value only repeats the name check.
    if (type != known.load(std::memory_order_relaxed)) {
        if (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0)
            return nullptr;
        known.store(type, std::memory_order_relaxed);
    }
    return *static_cast<PGresult *const *>(handle.constData());
}

namespace {

// Two decimal digits at p, or -1.
int twoDigits(const char *p)
{
    // For example, "07" gives 7; a non-digit in either place gives -1.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

template <typename T> bool wholeNumber(const char *text, qsizetype length, T *value)
{
    const auto [end, error] = std::from_chars(text, text + length, *value);
    // Succeeds only when from_chars consumes the whole text: "12abc" fails because parsing stops
    // at 'a'. For a double, exponents such as "1e3" are accepted.
    return error == std::errc() && end == text + length;
}

// A plain decimal ("1620", "-12.35") of at most 15 digits: its digits as
// one integer, how many of them follow the point and its sign. Anything
// else (exponents, more digits, signs but '-') is left to from_chars.
struct PlainDecimal
{
    qint64 digits = 0;
    int decimals = 0;
    bool negative = false;
};
bool plainDecimalParts(const char *text, qsizetype length, PlainDecimal *parts)
{
    const char *p = text;
    const char *const end = text + length;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    qint64 digits = 0;
    int count = 0;
    // For "-12.35": negative, digits 1235, count 4, decimals 2. "5." gives decimals 0. A second
    // point falls to the else branch and fails. "." or "-" alone fails on count 0.
    int decimals = -1; // no point yet
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Fifteen digits keep digits below 10^15, exact in a double, and keep decimals inside
            // Powers[].
            if (++count > 15)
                return false;
            digits = digits * 10 + (*p - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (count == 0)
        return false;
    *parts = {digits, std::max(decimals, 0), negative};
    return true;
}

// Its value exactly as from_chars reads it: the digits (exact in a double)
// divided by a power of ten (exact up to 10^22) is one correctly rounded
// operation.
double valueOf(const PlainDecimal &parts)
{
    static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // digits 1235 with decimals 2 gives 1235 / 1e2 = 12.35 in a single rounding.
    const double magnitude = parts.decimals > 0 ? double(parts.digits) / Powers[parts.decimals] : double(parts.digits);
    return parts.negative ? -magnitude : magnitude;
}

bool plainDecimal(const char *text, qsizetype length, double *value)
{
    PlainDecimal parts;
    if (!plainDecimalParts(text, length, &parts))
        return false;
    *value = valueOf(parts);
    return true;
}

// A plain integer ("42", "-7") of at most 18 digits, read without from_chars.
bool plainInteger(const char *text, qsizetype length, qint64 *value)
{
    const char *p = text;
    const char *const end = text + length;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    // Eighteen digits at most keep digits * 10 inside qint64 (under 9.2e18). An empty text or a
    // lone "-" is refused.
    if (p == end || end - p > 18)
        return false;
    qint64 digits = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        digits = digits * 10 + (*p - '0');
    }
    *value = negative ? -digits : digits;
    return true;
}

// An integer as the engines write one: the plain ones without from_chars.
bool integerText(const char *text, qsizetype length, qint64 *value)
{
    // Longer digit runs go to from_chars, which fails when the value overflows qint64.
    return plainInteger(text, length, value) || wholeNumber(text, length, value);
}

} // namespace

bool isWallClock(const char *p, qsizetype length)
{
    // Separators are fixed at offsets 4, 7, 10, 13 and 16. The year is built from two digit pairs,
    // and QDate::isValid refuses a month 13 or a day 30 of February.
    if (length != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return false;
    const int y1 = twoDigits(p), y2 = twoDigits(p + 2), mo = twoDigits(p + 5), d = twoDigits(p + 8);
    const int h = twoDigits(p + 11), mi = twoDigits(p + 14), s = twoDigits(p + 17);
    if (y1 < 0 || y2 < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0)
        return false;
    return QDate::isValid(y1 * 100 + y2, mo, d) && QTime::isValid(h, mi, s);
}

ParsedText parseText(const char *text, qsizetype length, schema::Kind kind)
{
    ParsedText parsed;
    switch (kind) {
    case schema::Kind::Integer: {
        double d = 0;
        // A double whose whole text parses ("12.0", "1e3") is truncated into the integer. Anything
        // else stays Kept.
        if (integerText(text, length, &parsed.integer)) {
            parsed.is = ParsedText::Is::Integer;
        } else if (wholeNumber(text, length, &d)) {
            parsed.is = ParsedText::Is::Integer;
            parsed.integer = qint64(d);
        }
        break;
    }
    case schema::Kind::Decimal:
        if (plainDecimal(text, length, &parsed.decimal) || wholeNumber(text, length, &parsed.decimal))
            parsed.is = ParsedText::Is::Decimal;
        break;
    case schema::Kind::DateTime:
        // Text already in wall-clock form stays Kept. Any other text becomes Canonical, carrying
        // the raw text when textutil::wallClock cannot read it.
        if (!isWallClock(text, length)) {
            const QString raw = QString::fromUtf8(text, length);
            const QString canonical = textutil::wallClock(raw);
            parsed.is = ParsedText::Is::Canonical;
            parsed.canonical = canonical.isNull() ? raw : canonical;
        }
        break;
    case schema::Kind::Text:
        break;
    }
    return parsed;
}

void storeText(RowStore &store, const char *text, qsizetype length, schema::Kind kind)
{
    // The cells of nearly every row, stored without the general parse.
    switch (kind) {
    case schema::Kind::Integer: {
        qint64 value = 0;
        if (integerText(text, length, &value)) {
            store.addInteger(value);
            return;
        }
        break;
    }
    case schema::Kind::Decimal: {
        PlainDecimal parts;
        if (plainDecimalParts(text, length, &parts)) {
            // Whole cents (most amounts) go in as such, without a division:
            // what addDouble() keeps for the same value. Minus zero keeps its
            // sign as a double.
            if (parts.decimals <= 2 && parts.digits != 0 && parts.digits < (qint64(1) << 53) / 100) {
                static constexpr qint64 ToCents[] = {100, 10, 1};
                const qint64 cents = parts.digits * ToCents[parts.decimals];
                store.addCents(parts.negative ? -cents : cents);
            } else {
                store.addDouble(valueOf(parts));
            }
            return;
        }
        break;
    }
    case schema::Kind::DateTime:
        // When addWallClockText declines the text, it goes through parseText below.
        if (store.addWallClockText(text, length))
            return;
        break;
    case schema::Kind::Text:
        store.addText(text, length);
        return;
    }
    // Only texts the fast paths turned down reach here; for example, "1e3" in an Integer column is
    // stored as 1000.
    const ParsedText parsed = parseText(text, length, kind);
    switch (parsed.is) {
    case ParsedText::Is::Integer:
        store.addInteger(parsed.integer);
        return;
    case ParsedText::Is::Decimal:
        store.addDouble(parsed.decimal);
        return;
    case ParsedText::Is::Canonical:
        store.addValue(parsed.canonical);
        return;
    case ParsedText::Is::Kept:
        store.addText(text, length);
        return;
    }
}

void storeIntegerText(RowStore &store, qint64 value)
{
    // A qint64 needs at most 20 characters with its sign, so 24 always fits and error is never
    // set.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    store.addText(digits, end - digits);
}

QVariant fromPg(pg_result *result, int row, int column, schema::Kind kind)
{
    // NULL is tested first because libpq gives an empty text for a null cell, which would
    // otherwise parse as a value.
    if (PQgetisnull(result, row, column))
        return QVariant();
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    const ParsedText parsed = parseText(text, length, kind);
    switch (parsed.is) {
    case ParsedText::Is::Integer:
        return parsed.integer;
    case ParsedText::Is::Decimal:
        return parsed.decimal;
    case ParsedText::Is::Canonical:
        return parsed.canonical;
    case ParsedText::Is::Kept:
        break;
    }
    // Kept cells, including wall-clock texts already in form, return the server's text unchanged.
    return QString::fromUtf8(text, length);
}

} // namespace cellvalue
