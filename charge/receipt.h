#pragma once
#include <QString>

class QWidget;

// Prints the receipt of one charge voucher: shows it in the report preview,
// modally, and returns when the operator closes the preview.
namespace receipt {
void printVoucher(QWidget *parent, const QString &voucherId);
}
