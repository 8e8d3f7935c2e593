#pragma once
#include "app/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

// "单据查询": finds charge vouchers by part of the owner's room number and
// prints the receipt of the selected one again. Changes nothing.
class TForm22 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm22(QWidget *parent);
    ~TForm22() override;

    QWidget *pnl1;
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn3;
    QTableView *dbgrd1;
    QWidget *pnl2;
    QPushButton *btn2;
    QPushButton *btn1;

    DataSet *qry1;      // the search result
    DataSet *qrydlyndx; // the receipt's voucher, kept until the next reprint
    DataSet *qrybill;   // its lines
    DataSet *qryyonghu; // its owner

public slots:
    void btn3Click(); // 查询
    void btn2Click(); // 补打
    void btn1Click(); // 关闭
};
