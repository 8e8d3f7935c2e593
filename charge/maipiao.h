#pragma once
#include "app/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QModelIndex;

// The front desk: find an owner by part of the room number and start a charge.
class TForm4 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    QLineEdit *edt1;
    QPushButton *btn3; // 搜索
    QTableView *dbgrd1;
    QPushButton *btn1; // 退押金
    QPushButton *btn2; // 关闭
    DataSet *qry1;     // the owners found

private:
    void FormShow() override;
    void btn3Click();
    void dbgrd1DblClick();
    void btn1Click();
    void inibiaoge();
    void juzhong();

    QLabel *lbl1;
};
