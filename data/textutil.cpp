#include "data/textutil.h"

#include <QRegularExpression>
#include <cmath>

namespace textutil {

QString trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString quote(const QString &value)
{
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString likePattern(const QString &text)
{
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

QString general(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    QString text = QString::number(value, 'g', 15);
    return text;
}

QString generalDecimal(const QString &exact)
{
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
    while (text.size() > 1 && text.startsWith(QLatin1Char('0')) && text.at(1) != QLatin1Char('.'))
        text.remove(0, 1);
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    for (QChar c : std::as_const(text))
        if (!c.isDigit() && c != QLatin1Char('.'))
            return general(exact.toDouble()); // an exponent form: not an exact decimal text
    point = text.indexOf(QLatin1Char('.'));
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
    if (!leadingZero && text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString fixed2(double value) { return fixed2Impl(value, true); }
QString fixed2NoLead(double value) { return fixed2Impl(value, false); }

bool parseNumber(const QString &text, double *out)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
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
