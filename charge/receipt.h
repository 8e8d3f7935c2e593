#pragma once
#include "printing/pagemodel.h"

#include <QString>

class DataSet;
class QWidget;

// The A4 receipt of a charge voucher ("电子收款凭证"). Its template is the
// resource ":/templates/receipt.json"; a receipt.json in the program's folder
// is used instead when present.
namespace receipt {

QString templateFileName();

// The receipt laid out from its three datasets: "data1" the voucher row,
// "data2" its charge lines, "userdata" its owner. Throws DbError (also for a
// template that cannot be read).
printing::PageModel layout(const DataSet &voucher, const DataSet &lines, const DataSet &owner);

// Lays the receipt out afresh and shows it in the report preview, modally;
// returns when the operator closes the preview.
void show(QWidget *parent, const DataSet &voucher, const DataSet &lines, const DataSet &owner);

// Prints the receipt of one charge voucher: reads the voucher, its lines and
// its owner, shows the receipt in the report preview, modally, and returns
// when the operator closes the preview. Shows no message of its own: a
// DbError reaches the caller's guard.
void printVoucher(QWidget *parent, const QString &voucherId);

} // namespace receipt
