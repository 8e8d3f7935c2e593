#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;

// "修改密码": the logged-in operator replaces their own password.
class TForm17 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm17(QWidget *parent = nullptr);

private:
    void FormShow() override;
    void btn1Click(); // 确定
    void btn2Click(); // 关闭

    DataSet *qry1; // the operator's own account while the password is written
    QLabel *lbl1;
    QLineEdit *edt1;
    QLabel *lbl11;
    QLineEdit *edt11;
    QLabel *lbl12;
    QLineEdit *edt12;
    QLabel *lbl121;
    QLineEdit *edt121;
    QPushButton *btn1;
    QPushButton *btn2;
};
