#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "应收查询": every charge line not refunded, narrowed by part of the voucher
// number, and their total. Changes nothing.
class Tfyingshou : public FormDialog
{
    Q_OBJECT
public:
    explicit Tfyingshou(QWidget *parent);
    ~Tfyingshou() override;

private:
    void btn2Click(); // 查询
    void btn1Click(); // 关闭
    void chaxun(const QString &text);
    void showTotal(const QString &text, int search);

    DataSet *qry1;
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn2;
    QTableView *dbgrd1;
    QLabel *lbl11;
    QPushButton *btn1;
    int m_searches = 0;
};
