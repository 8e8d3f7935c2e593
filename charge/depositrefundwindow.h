#pragma once
#include "charge/refund.h"
#include "ui/formdialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// Form TForm18 (unit utuifei): the deposit refund.
// "退押金": the deposit lines of the owner chosen at the front desk that can
// still be refunded; one of them is refunded with a refund method.
class DepositRefundWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit DepositRefundWindow(QWidget *parent = nullptr);

private:
    void onOkClicked(); // 确定
    void onExitClicked(); // 退出
    void setColumnWidths(); // after the list is read

    DepositRefund m_refund; // its lines are the list (object "qry1")
    QTableView *linesGrid;
    QLabel *methodLabel;
    QComboBox *methodBox;
    QPushButton *okButton;
    QPushButton *exitButton;
};
