#pragma once
#include "data/connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// How a fee line is priced: which items have months and a due date, what the
// dialog proposes as unit price, amount and due date, and which lines it
// refuses. No widgets here; the fee line dialog only shows the results.
namespace pricing {

enum class Item { PropertyFee, RubbishFee, ResidentialDeposit, CommercialDeposit, Other };

// The kind of a fee item, by its trimmed name.
Item classify(const QString &itemText);
// Property fees carry a month count and a due date.
bool hasDueDate(const QString &itemText);

// "1个月".."9个月" -> 1..9, "10个月".."12个月" -> 10..12: a text of exactly three
// characters gives its first one, any other its first two. Nothing when those
// are not a whole number.
std::optional<int> monthCount(const QString &monthsText);

// The due date proposed for a property fee: 365 days after today.
QDate dueDate(const QDateTime &now);

// The amount of a property fee: unit price × area × months, rounded to the
// cent as the fee line dialog rounds it (halves away from zero). The owners in
// arrears are priced by the same rule.
double propertyFee(double unitPrice, double area, int months);

// Fixed deposits, whatever the item's price says.
inline constexpr double ResidentialDeposit = 2000;
inline constexpr double CommercialDeposit = 5000;

// The price of a fee item by exact name, as text: nothing when no item has
// that name (an item whose price is NULL gives the empty text).
using PriceLookup = std::function<std::optional<QString>(const QString &name)>;

// What the dialog shows after the fee item or the month count changed.
struct Proposal
{
    bool showMonths = false; // months and due-date rows
    std::optional<QString> unitPrice; // new unit-price text; unset: kept
    std::optional<QString> amount; // new amount text; unset: kept
    std::optional<QDate> dueDate; // unset: kept
    QString error; // a step failed here; the steps after it did not run
    QString refusal; // typed input refused (a warning); nothing else changed
};

Proposal propose(const QString &itemText, const QString &monthsText, double area, const QDateTime &now,
                 const PriceLookup &priceOf);

// The refusal of a fee line before anything is written, or the empty text.
QString lineRefusal(const QString &itemText, const QString &amountText);

// Money as a front desk types it: a plain non-negative decimal, digits with
// at most one point (blanks around it are ignored), at most MaxWholeDigits
// digits before the point. No sign, exponent, "inf" or "nan".
inline constexpr int MaxWholeDigits = 12;
bool isPlainAmount(const QString &text);
// The warning for a box whose text is not such a number, naming the box by
// its label; the empty text when it is one.
QString numberRefusal(const QString &label, const QString &text);
// The warning for a month count below 1, or the empty text.
QString monthsRefusal(const QString &monthsText);
// Everything the fee line dialog checks before it writes a line: lineRefusal(),
// then the months of a property fee, the unit price and the amount as numbers.
QString fullLineRefusal(const QString &itemText, const QString &monthsText, const QString &unitPriceText,
                        const QString &amountText);

// Characters the amount and unit-price edits accept: digits, "." and Backspace.
bool acceptsKey(QChar c);

// The look-up of one item's price, on the given connection.
std::optional<QString> priceOf(Connection &connection, const QString &name);

} // namespace pricing
