#pragma once
#include "charge/receipt.h"
#include "ui/formdialog.h"

#include <memory>

class DataSet;
class SideSession;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm22 (unit Unit22): the voucher lookup.
// "单据查询": finds charge vouchers by part of the owner's room number and
// prints the receipt of the selected one again. Changes nothing.
class VoucherLookupWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit VoucherLookupWindow(QWidget *parent);
    ~VoucherLookupWindow() override;

private:
    void onSearchClicked(); // 查询
    void onReprintClicked(); // 补打
    void onCloseClicked(); // 关闭

    DataSet *vouchers; // the search result
    // The last reprinted voucher, its lines and owner, read on a session
    // beside the list: a long list still being read stays as it is.
    std::unique_ptr<SideSession> m_receiptSession;
    std::unique_ptr<receipt::Sources> m_receipt;
    QLabel *roomLabel;
    QLineEdit *roomEdit;
    QPushButton *searchButton;
    QTableView *vouchersGrid;
    QPushButton *reprintButton;
    QPushButton *closeButton;
};
