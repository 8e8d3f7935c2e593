/*
 * Writes a decimal amount in Chinese capital numerals. amount parses the text and rounds it to
 * whole cents. wholePart then spells the yuan digit by digit with the units inside a group and the
 * group units, and amount adds 角 and 分, or 整.
 */
#include "reports/chinesecapital.h"

#include <QRegularExpression>

namespace chinesecapital {

namespace {
const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString InGroup[4] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
const QString Groups[3] = {QString(), QStringLiteral("万"), QStringLiteral("亿")};
constexpr int MaxWholeDigits = 12;

// The whole yuan, digits without leading zeros, in capitals ("" for none).
QString wholePart(const QString &digits)
{
    QString out;
    bool zeroPending = false;
    const int count = int(digits.size());
    for (int i = 0; i < count; ++i) {
        const int position = count - 1 - i; // 0 = units
        const int digit = digits.at(i).digitValue();
        if (digit == 0) {
            // Zeros before the first digit written add nothing; a later zero only marks that a 零
            // is owed if a nonzero digit follows.
            if (!out.isEmpty())
                zeroPending = true;
        } else {
            if (zeroPending)
                out += Digits.at(0);
            zeroPending = false;
            out += Digits.at(digit) + InGroup[position % 4];
        }
        if (position % 4 == 0 && position > 0) {
            // The group's unit, unless the group is all zeros; zeros at its
            // end are closed by the unit and need no 零.
            const QString group = digits.mid(qMax(0, i - 3), qMin(i + 1, 4));
            if (group.toInt() != 0) {
                out += Groups[position / 4];
                zeroPending = false;
            }
        }
    }
    return out;
}
} // namespace

QString amount(const QString &decimalText)
{
    // Allows only digits, an optional point with optional digits, and surrounding whitespace.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]*)(?:\\.([0-9]*))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(decimalText);
    if (!match.hasMatch())
        return QString();
    QString whole = match.captured(1);
    const QString fraction = match.captured(2);
    if (whole.isEmpty() && fraction.isEmpty())
        return QString();
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    if (whole.size() > MaxWholeDigits)
        return QString();

    // Cents, rounded half away from zero on the third decimal.
    const QString cents = (fraction + QStringLiteral("000")).left(3);
    qint64 total = whole.toLongLong() * 100 + cents.left(2).toInt();
    if (cents.at(2).digitValue() >= 5)
        ++total;
    const qint64 yuan = total / 100;
    // Rounding can carry into a thirteenth digit: 999999999999.995 becomes 1000000000000 yuan and
    // is refused.
    if (QString::number(yuan).size() > MaxWholeDigits)
        return QString();
    const int jiao = int(total / 10 % 10);
    const int fen = int(total % 10);

    QString out;
    if (yuan > 0)
        out = wholePart(QString::number(yuan)) + QStringLiteral("元");
    if (jiao == 0 && fen == 0)
        return (yuan > 0 ? out : QStringLiteral("零元")) + QStringLiteral("整");
    if (jiao > 0)
        out += Digits.at(jiao) + QStringLiteral("角");
    else if (yuan > 0)
        out += Digits.at(0);
    if (fen > 0)
        out += Digits.at(fen) + QStringLiteral("分");
    return out;
}

} // namespace chinesecapital
