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

// "单据查询": finds charge vouchers by part of the owner's room number and
// prints the receipt of the selected one again. Changes nothing.
class TForm22 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm22(QWidget *parent);
    ~TForm22() override;

private:
    void btn3Click(); // 查询
    void btn2Click(); // 补打
    void btn1Click(); // 关闭

    DataSet *qry1;              // the search result
    // The last reprinted voucher, its lines and owner, read on a session
    // beside the list: a long list still being read stays as it is.
    std::unique_ptr<SideSession> m_receiptSession;
    std::unique_ptr<receipt::Sources> m_receipt;
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn3;
    QTableView *dbgrd1;
    QPushButton *btn2;
    QPushButton *btn1;
};
