#pragma once
#include <QDate>
#include <QString>

// Text and number helpers shared by every window: each rule lives here once.
namespace textutil {

// Removes leading and trailing characters whose code is 32 or below.
// Everything else stays, the ideographic space (U+3000) included.
QString trim(const QString &text);

// The value wrapped in single quotes, inner single quotes doubled.
QString quote(const QString &value);

// The quoted like-pattern "%" + text + "%"; the operator's own % and _ stay wildcards.
QString likePattern(const QString &text);

// "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd 23:59:59" of a day (not quoted).
QString dayStart(const QDate &day);
QString dayEnd(const QDate &day);

// Date-times are wall-clock values without a zone ("yyyy-MM-dd HH:mm:ss",
// whole seconds): reading and writing them never consults a time zone.
// The canonical text of a date-time typed or stored in any of the accepted
// forms (with 'T' or a fraction of a second, without seconds, a date alone,
// "yyyy/M/d H:mm"), or a null text when it is none.
QString wallClock(const QString &text);
QString wallClock(const QDate &date, const QTime &time);
// Splits a canonical (or accepted) text; false when it is no date-time.
bool splitWallClock(const QString &text, QDate *date, QTime *time);

// The general number text: at most 15 significant digits, no thousands
// separator, no trailing zeros (12.5, 100, 0).
QString general(double value);

// The general number text of an exact decimal text ("1234.50" -> "1234.5",
// "300.00" -> "300"): every digit kept, so a total shows the database's exact
// sum; more than 15 digits before the point fall back to general(double).
QString generalDecimal(const QString &exact);

// Rounds to two decimals, halves away from zero, deciding on the number as the
// operator sees it (its 15-significant-digit text), so 37.875 -> 37.88.
// Never touches the floating-point environment.
double round2(double value);

// The patterns "0.00" and "#.00": two decimals, halves away from zero;
// "#.00" writes no digit before the point when the integer part is 0.
QString fixed2(double value); // "0.00"
QString fixed2NoLead(double value); // "#.00"

// Strict number parsing for texts typed by the operator: optional sign,
// digits with at most one point, optional exponent, blanks around allowed.
bool parseNumber(const QString &text, double *out);

} // namespace textutil
