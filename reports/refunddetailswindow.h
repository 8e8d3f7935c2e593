#pragma once
#include "ui/formdialog.h"

class DataSet;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

// Form TForm19 (unit utuifeimx): the refund details.
// "退费明细": the refunds made between two days, with the owner's name, the
// operator, the amount and the method. Changes nothing.
class RefundDetailsWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit RefundDetailsWindow(QWidget *parent = nullptr);

private:
    void onSearchClicked(); // 查询
    void onCloseClicked(); // 关闭
    void listRefunds(); // reads the refunds of the chosen days

    DataSet *refunds;
    QLabel *startLabel;
    QDateEdit *startDateEdit;
    QLabel *endLabel;
    QDateEdit *endDateEdit;
    QPushButton *searchButton;
    QTableView *refundsGrid;
    QPushButton *closeButton;
};
