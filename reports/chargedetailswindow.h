#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "收费明细": owners, the vouchers of the current owner and the lines of the
// current voucher, in three linked grids. Changes nothing.
class TForm21 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm21(QWidget *parent);
    ~TForm21() override;

private:
    void btn1Click(); // 查询
    void btn2Click(); // 关闭
    void ds1DataChange();
    void ds2DataChange();
    void chaxun(const QString &text);

    DataSet *qry1; // owners
    DataSet *qry2; // vouchers of the current owner
    DataSet *qry3; // lines of the current voucher
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn1;
    QPushButton *btn2;
    QTableView *dbgrd1;
    QTableView *dbgrd2;
    QTableView *dbgrd3;
};
