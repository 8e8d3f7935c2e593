#pragma once
#include <QString>

// Amounts written out in Chinese capital numerals, as receipts and bank
// forms in China write them ("壹佰元伍角", "壹拾元整", "壹佰万元零壹分").
namespace chinesecapital {

// A plain non-negative decimal ("1000000.01", "10", ".5") in capitals,
// rounded to the cent (halves away from zero), at most 12 digits before the
// point. The empty text for anything else (a sign, letters, more digits).
//
// The rules of the banks' forms:
// - units 拾佰仟 inside each group of four digits, 万 and 亿 after a group
//   that is not all zeros; 拾 is always preceded by its digit (壹拾);
// - one 零 for any run of zeros between two digits written, except zeros at
//   the end of a group, which its unit 万 or 亿 closes (壹拾万柒仟元);
// - an amount without cents ends in 整 (壹拾元整); one with cents has none;
//   角 follows 元 directly (壹佰元伍角), and a zero 角 before a 分 is 零
//   (壹佰万元零壹分); below one yuan only 角 and 分 are written (伍分);
// - nothing at all is 零元整.
QString amount(const QString &decimalText);

} // namespace chinesecapital
