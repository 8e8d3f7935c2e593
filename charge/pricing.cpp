/*
 * Widget-free pricing rules for a fee line. Item names map to a kind; propose() turns item, month
 * text, area and a price lookup into the unit price, amount and due date to show; and the refusal
 * functions check a line before it is written. Prices reach propose() only through the PriceLookup
 * callable, so any function of that shape can serve, with priceOf() as the database version.
 * Amounts are rounded to cents with textutil::round2 and shown with textutil::general.
 */
#include "charge/pricing.h"

#include "data/dataset.h"
#include "data/textutil.h"

#include <QRegularExpression>

namespace pricing {

namespace {
// Names are compared after trimming. The residential and commercial property fees both classify as
// PropertyFee.
const QString ResidentialPropertyFee = QStringLiteral("物业费(住宅)");
const QString CommercialPropertyFee = QStringLiteral("物业费(商业)");
const QString RubbishFee = QStringLiteral("垃圾清理费");
const QString ResidentialDepositName = QStringLiteral("押金(住宅)");
const QString CommercialDepositName = QStringLiteral("押金(商业)");

// A price text as a number; an empty text (NULL) counts as 0 where asked.
bool numberOf(const QString &text, double *out, bool emptyIsZero)
{
    // With emptyIsZero, a blank or all-space price succeeds as 0. Otherwise textutil::parseNumber
    // alone decides.
    if (emptyIsZero && textutil::trim(text).isEmpty()) {
        *out = 0;
        return true;
    }
    return textutil::parseNumber(text, out);
}

QString notANumber(const QString &text)
{
    return QStringLiteral("“%1”不是有效的数字").arg(text);
}
} // namespace

Item classify(const QString &itemText)
{
    const QString name = textutil::trim(itemText);
    if (name == ResidentialPropertyFee || name == CommercialPropertyFee)
        return Item::PropertyFee;
    if (name == RubbishFee)
        return Item::RubbishFee;
    if (name == ResidentialDepositName)
        return Item::ResidentialDeposit;
    if (name == CommercialDepositName)
        return Item::CommercialDeposit;
    return Item::Other;
}

bool hasDueDate(const QString &itemText)
{
    return classify(itemText) == Item::PropertyFee;
}

std::optional<int> monthCount(const QString &monthsText)
{
    // A three-character text gives its first character, any other its first two. "3个月" gives "3",
    // so 3. "12个月" gives "12", so 12. "0个月" gives 0, which later counts as a refusal. An empty
    // text gives "", which fails toInt and returns nothing.
    const QString digits = monthsText.size() == 3 ? monthsText.left(1) : monthsText.left(2);
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

double propertyFee(double unitPrice, double area, int months)
{
    // Unit price times area, then times months, rounded once: 1.35 × 80.33 = 108.4455, × 3 =
    // 325.3365, which rounds to 325.34.
    return textutil::round2(months * (unitPrice * area));
}

QDate dueDate(const QDateTime &now)
{
    // This is a fixed 365 days. Across a 29 February it lands one day before the same calendar
    // date a year on.
    return now.date().addDays(365);
}

Proposal propose(const QString &itemText, const QString &monthsText, double area, const QDateTime &now,
                 const PriceLookup &priceOf)
{
    Proposal p;
    const Item item = classify(itemText);
    // The months and due-date rows are shown only for property fees.
    p.showMonths = item == Item::PropertyFee;

    if (item != Item::PropertyFee) {
        // Fixed and area amounts, looked up by the trimmed name.
        p.amount = QString();
        // The amount is set to the empty text first, so an Other item clears the amount box
        // instead of keeping it.
        const QString name = textutil::trim(itemText);
        if (item == Item::RubbishFee) {
            double price = 0;
            // A rubbish fee with no matching item, or a NULL price, prices at 0 and yields amount
            // 0.
            const QString priceText = priceOf(name).value_or(QString());
            if (!numberOf(priceText, &price, true)) {
                p.error = notANumber(priceText);
                return p;
            }
            // This unrounded product stays only when the second lookup below finds no price.
            p.amount = textutil::general(price * area); // the pricing below rounds it
        } else if (item == Item::ResidentialDeposit) {
            p.amount = textutil::general(ResidentialDeposit);
        } else if (item == Item::CommercialDeposit) {
            p.amount = textutil::general(CommercialDeposit);
        }
    }

    // The pricing proper, with the item text as typed.
    const std::optional<QString> price = priceOf(itemText);
    if (!price) {
        p.unitPrice = QStringLiteral("0");
    } else {
        p.unitPrice = *price;
        if (item == Item::PropertyFee || item == Item::RubbishFee) {
            double unitPrice = 0;
            // Here an empty (NULL) price is not taken as 0: a property or rubbish fee without a
            // numeric price is an error.
            if (!numberOf(*price, &unitPrice, false)) {
                p.error = notANumber(*price);
                return p;
            }
            // For a rubbish fee this is the final amount, e.g. 0.6 × 85.25 = 51.15.
            double amount = textutil::round2(unitPrice * area);
            if (item == Item::PropertyFee) {
                const std::optional<int> months = monthCount(monthsText);
                if (!months) {
                    // The error names exactly the characters monthCount tried to read.
                    const QString digits = monthsText.size() == 3 ? monthsText.left(1) : monthsText.left(2);
                    p.error = QStringLiteral("“%1”不是有效的整数").arg(digits);
                    return p;
                }
                if (*months < 1) {
                    p.refusal = monthsRefusal(monthsText);
                    return p;
                }
                amount = propertyFee(unitPrice, area, *months);
            }
            p.amount = textutil::general(amount);
        }
    }
    // Every proposal that gets this far carries a due date, whatever the item. showMonths decides
    // whether its row is visible.
    p.dueDate = dueDate(now);
    return p;
}

QString lineRefusal(const QString &itemText, const QString &amountText)
{
    const QString amount = textutil::trim(amountText);
    // Only a blank amount or the exact text "0" counts as zero here.
    if (amount == QLatin1String("0") || amount.isEmpty())
        return QStringLiteral("费用不能为0");
    const QString item = textutil::trim(itemText);
    // The combo box's prompt text counts as no item chosen.
    if (item == QStringLiteral("请选择费用") || item.isEmpty())
        return QStringLiteral("请正确选择费用");
    return QString();
}

bool isPlainAmount(const QString &text)
{
    // The pattern is optional digits, then an optional point followed by optional digits. Signs,
    // exponents and letters never match.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]*)(\\.[0-9]*)?$"));
    const QString t = textutil::trim(text);
    const QRegularExpressionMatch match = pattern.match(t);
    if (!match.hasMatch())
        return false;
    const QString whole = match.captured(1);
    const QString fraction = match.captured(2);
    // Traces: "" and "." are refused, ".5" is accepted, and "5." is accepted as whole "5".
    if (whole.isEmpty() && fraction.size() < 2)
        return false; // nothing, or a point alone
    qsizetype first = 0;
    // The scan stops before the last digit. "000123" counts 3 digits, and "000" counts 1.
    while (first < whole.size() - 1 && whole.at(first) == QLatin1Char('0'))
        ++first; // leading zeros do not count
    // With MaxWholeDigits 12, "123456789012" passes and a 13-digit whole part is refused.
    return whole.size() - first <= MaxWholeDigits;
}

QString numberRefusal(const QString &label, const QString &text)
{
    if (isPlainAmount(text))
        return QString();
    return QStringLiteral("“%1”应为不带正负号的数字(只有数字和一个小数点),小数点前最多%2位")
        .arg(label)
        .arg(MaxWholeDigits);
}

QString monthsRefusal(const QString &monthsText)
{
    const std::optional<int> months = monthCount(monthsText);
    // An unreadable month text gives no refusal here. propose() reports that case as an error
    // instead.
    if (months && *months < 1)
        return QStringLiteral("“收费时长”至少为1个月");
    return QString();
}

QString fullLineRefusal(const QString &itemText, const QString &monthsText, const QString &unitPriceText,
                        const QString &amountText)
{
    QString refusal = lineRefusal(itemText, amountText);
    // The checks run in order and the first refusal wins: item and amount, then months (only for
    // property fees), then the unit price if present, then the amount as a number.
    if (refusal.isEmpty() && classify(itemText) == Item::PropertyFee)
        refusal = monthsRefusal(monthsText);
    // An item without a price leaves the unit price empty: stored as NULL.
    if (refusal.isEmpty() && !textutil::trim(unitPriceText).isEmpty())
        refusal = numberRefusal(QStringLiteral("费用单价"), unitPriceText);
    if (refusal.isEmpty())
        refusal = numberRefusal(QStringLiteral("费用金额"), amountText);
    return refusal;
}

bool acceptsKey(QChar c)
{
    // QChar(8) is Backspace. A second point still gets through here and is refused later by
    // isPlainAmount.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QChar(8);
}

std::optional<QString> priceOf(Connection &connection, const QString &name)
{
    DataSet item(connection);
    // The name must match 票种 exactly. The first row's 价格 is returned as text.
    item.open(QStringLiteral("select * from piao where 票种=") + textutil::quote(name));
    if (item.isEmpty())
        return std::nullopt;
    return item.asText(QStringLiteral("价格"));
}

} // namespace pricing
