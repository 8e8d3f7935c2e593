#pragma once
#include "charge/refund.h"
#include "ui/formdialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// "退押金": the deposit lines of the owner chosen at the front desk that can
// still be refunded; one of them is refunded with a refund method.
class TForm18 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm18(QWidget *parent = nullptr);

private:
    void btn1Click(); // 确定
    void btn2Click(); // 退出
    void kuandu();    // column widths after the list is read

    DepositRefund m_refund; // its lines are the list qry1
    QTableView *dbgrd1;
    QLabel *lbl1;
    QComboBox *cbb1;
    QPushButton *btn1;
    QPushButton *btn2;
};
