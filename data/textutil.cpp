/*
 * Text helpers for SQL literals, wall-clock date-times and numbers. Date-time texts go first
 * through splitStrict, a digit-by-digit reading of the canonical forms. splitWallClock falls back
 * to Qt's parser for looser forms, and wallClock writes "yyyy-MM-dd HH:mm:ss". Numbers are written
 * with at most 15 significant digits. round2 rounds to cents on the decimal digits rather than the
 * binary value, and fixed2 and fixed2NoLead print that result. No state is shared between calls.
 */
#include "data/textutil.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace textutil {

QString trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit up to 32 (space and control characters) counts as blank; other Unicode
    // blanks such as U+3000 stay.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString quote(const QString &value)
{
    QString doubled = value;
    // O'Brien becomes 'O''Brien'.
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString likePattern(const QString &text)
{
    // "ab" gives '%ab%'. A % or _ inside the text is not escaped and still acts as a wildcard.
    return quote(QLatin1Char('%') + text + QLatin1Char('%'));
}

QString dayStart(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString dayEnd(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

namespace {
// Returns -1 at the first non-digit, e.g. "12ab" read from 0 for 4 digits. The caller keeps from +
// count within the text.
int digits(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-ddTHH:mm:ss[.fff]" and "yyyy-MM-dd",
// read digit by digit: what both engines hand back.
bool splitStrict(const QString &t, QDate *date, QTime *time)
{
    const qsizetype n = t.size();
    // Only length 10 (a date alone) or at least 19 is read; lengths 11 to 18 are refused.
    if (n != 10 && n < 19)
        return false;
    if (t.at(4) != u'-' || t.at(7) != u'-')
        return false;
    const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    if (y < 0 || mo < 0 || d < 0 || !QDate::isValid(y, mo, d))
        return false;
    int h = 0, mi = 0, s = 0;
    if (n >= 19) {
        if ((t.at(10) != u' ' && t.at(10) != u'T') || t.at(13) != u':' || t.at(16) != u':')
            return false;
        // Past 19 characters only a point followed by at least one digit is allowed, so a text
        // ending in a bare point is refused.
        if (n > 19 && (t.at(19) != u'.' || n == 20 || digits(t, 20, int(n - 20)) < 0))
            return false;
        h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
        // QTime::isValid refuses hour 24 and second 60.
        if (h < 0 || mi < 0 || s < 0 || !QTime::isValid(h, mi, s))
            return false;
    }
    *date = QDate(y, mo, d);
    *time = QTime(h, mi, s);
    return true;
}
} // namespace

bool splitWallClock(const QString &text, QDate *date, QTime *time)
{
    const QString t = trim(text);
    if (splitStrict(t, date, time))
        return true;
    // Splits at the first blank. A date alone gives midnight, but a blank followed by an
    // unreadable time fails rather than losing the time.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? t : t.left(blank);
    const QString timePart = blank < 0 ? QString() : trim(t.mid(blank + 1));
    QDate d;
    // Formats are tried in order; "yyyy/M/d" takes slashes with one-digit months and days.
    for (const char *format : {"yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"}) {
        d = QDate::fromString(datePart, QString::fromLatin1(format));
        if (d.isValid())
            break;
    }
    if (!d.isValid())
        return false;
    QTime tm(0, 0);
    if (blank >= 0) {
        tm = QTime();
        for (const char *format : {"H:mm:ss", "H:mm"}) {
            tm = QTime::fromString(timePart, QString::fromLatin1(format));
            if (tm.isValid())
                break;
        }
        if (!tm.isValid())
            return false;
    }
    *date = d;
    *time = tm;
    return true;
}

QString wallClock(const QDate &date, const QTime &time)
{
    // An invalid date gives an empty text; an invalid time is written as midnight.
    if (!date.isValid())
        return QString();
    char buffer[32];
    const QTime t = time.isValid() ? time : QTime(0, 0);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                  t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buffer);
}

QString wallClock(const QString &text)
{
    // Already canonical: handed back as it is, no copy.
    if (text.size() == 19 && text.at(10) == u' ') {
        QDate d;
        QTime t;
        if (splitStrict(text, &d, &t))
            return text;
    }
    QDate d;
    QTime t;
    if (!splitWallClock(text, &d, &t))
        return QString();
    return wallClock(d, t);
}

QString general(double value)
{
    // Zero, negative zero included, prints as "0"; infinities and NaN print as QString::number
    // writes them.
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    // Fifteen significant digits hide binary error: 0.1+0.2 prints "0.3", and 1e20 prints "1e+20".
    QString text = QString::number(value, 'g', 15);
    return text;
}

QString generalDecimal(const QString &exact)
{
    // Keeps the decimal text exact where possible. "+007.500" becomes "7.5", and "-0.000" becomes
    // "0" without its sign.
    QString text = trim(exact);
    if (text.isEmpty())
        return QStringLiteral("0");
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // The zero before a point stays: "00.5" gives "0.5".
    while (text.size() > 1 && text.startsWith(QLatin1Char('0')) && text.at(1) != QLatin1Char('.'))
        text.remove(0, 1);
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    for (QChar c : std::as_const(text))
        if (!c.isDigit() && c != QLatin1Char('.'))
            return general(exact.toDouble()); // an exponent form: not an exact decimal text
    point = text.indexOf(QLatin1Char('.'));
    // Only integer digits are limited. "1234567890123456" gives "1.23456789012346e+15", while a
    // long fraction is kept exact.
    if ((point < 0 ? text.size() : point) > 15)
        return general((negative ? -1 : 1) * text.toDouble());
    if (text == QLatin1String("0"))
        return text;
    return negative ? QLatin1Char('-') + text : text;
}

double round2(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return value;
    // The 15 significant digits of the value: d.dddddddddddddde±x.
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    QString digits = sci.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exponent = sci.mid(ePos + 1).toInt();
    qint64 mantissa = digits.toLongLong(); // 15 digits fit in 64 bits
    // value = mantissa * 10^(exponent - 14); cents = value * 100.
    const int shift = exponent - 14 + 2;
    qint64 cents;
    // A shift of zero or more needs an exponent of at least 12 and multiplies by at most 100,
    // which still fits in 64 bits.
    if (shift >= 0) {
        cents = mantissa;
        for (int i = 0; i < shift; ++i)
            cents *= 10;
    } else if (shift < -17) {
        cents = 0;
    } else {
        qint64 divisor = 1;
        for (int i = 0; i < -shift; ++i)
            divisor *= 10;
        cents = mantissa / divisor;
        // The magnitude is rounded and the sign put back, so halves round away from zero: -2.675
        // gives -2.68.
        if ((mantissa % divisor) * 2 >= divisor)
            ++cents;
    }
    const double result = double(cents) / 100.0;
    return value < 0 ? -result : result;
}

static QString fixed2Impl(double value, bool leadingZero)
{
    const double rounded = round2(value);
    QString text = QString::number(std::fabs(rounded), 'f', 2);
    // Without the leading zero, 0.5 prints ".50" and -0.5 prints "-.50".
    if (!leadingZero && text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    // A value that rounds to negative zero (-0.001) prints "0.00" without a minus.
    if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString fixed2(double value)
{
    return fixed2Impl(value, true);
}
QString fixed2NoLead(double value)
{
    return fixed2Impl(value, false);
}

bool parseNumber(const QString &text, double *out)
{
    // The pattern accepts "1.", ".5", "+3" and "1e5". It refuses "1,000", "inf" and "0x10". `out`
    // may be null to only test the text.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = trim(text);
    if (!pattern.match(t).hasMatch())
        return false;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (ok && out)
        *out = value;
    return ok;
}

} // namespace textutil
