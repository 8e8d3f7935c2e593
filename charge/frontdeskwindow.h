#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The front desk: find an owner by part of the room number and start a charge.
class TForm4 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

private:
    void FormShow() override;
    void btn3Click();
    void dbgrd1DblClick();
    void btn1Click();
    void inibiaoge();
    void juzhong();

    DataSet *qry1; // the owners found
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn3; // 搜索
    QTableView *dbgrd1;
    QPushButton *btn1; // 退押金
    QPushButton *btn2; // 关闭
};
