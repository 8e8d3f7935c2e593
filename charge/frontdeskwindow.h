#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm4 (unit maipiao): the front desk.
// The front desk: find an owner by part of the room number and start a charge.
class FrontDeskWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit FrontDeskWindow(QWidget *parent = nullptr);

private:
    void onFirstShow() override;
    void search();
    void openChargeVoucher();
    void openDepositRefund();
    void setColumnWidths();
    void centreCells();

    DataSet *owners; // the owners found
    QLabel *roomLabel;
    QLineEdit *roomEdit;
    QPushButton *searchButton; // 搜索
    QTableView *ownersGrid;
    QPushButton *refundButton; // 退押金
    QPushButton *closeButton; // 关闭
};
