#pragma once
#include "data/dataset.h"
#include "printing/pagemodel.h"

#include <QString>

class Connection;

// The A4 receipt of a charge voucher ("电子收款凭证"). Its template is the
// resource ":/templates/receipt.json"; a receipt.json in the program's folder
// is used instead when present. Widget-free: whoever shows the laid-out pages
// decides how.
namespace receipt {

QString templateFileName();

// The three datasets a receipt is laid out from: "data1" the voucher row,
// "data2" its charge lines, "userdata" its owner.
struct Sources
{
    // The datasets are children of `owner` when given, found by their names
    // "qrydlyndx", "qrybill" and "qryyonghu".
    explicit Sources(Connection &connection, QObject *owner = nullptr);
    DataSet voucher;
    DataSet lines;
    DataSet owner;
};

// Reads the voucher, its lines and its owner afresh, as they are stored.
// Throws DbError.
void load(Sources &sources, const QString &voucherId);

// The receipt laid out from its three datasets. Throws DbError (also for a
// template that cannot be read).
printing::PageModel layout(const DataSet &voucher, const DataSet &lines, const DataSet &owner);
printing::PageModel layout(const Sources &sources);

// The receipt of one voucher as it is stored: load() and layout().
printing::PageModel ofVoucher(Connection &connection, const QString &voucherId);

} // namespace receipt
