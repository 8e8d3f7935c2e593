#pragma once
#include "ui/formdialog.h"

class DataSet;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

// "退费明细": the refunds made between two days, with the owner's name, the
// operator, the amount and the method. Changes nothing.
class TForm19 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm19(QWidget *parent = nullptr);

private:
    void btn2Click(); // 查询
    void btn1Click(); // 关闭
    void chushi();    // reads the refunds of the chosen days

    DataSet *qry1;
    QLabel *lbl1;
    QDateEdit *dtp1;
    QLabel *lbl2;
    QDateEdit *dtp2;
    QPushButton *btn2;
    QTableView *dbgrd1;
    QPushButton *btn1;
};
