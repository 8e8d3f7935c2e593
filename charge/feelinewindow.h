#pragma once
#include "ui/formdialog.h"

class DataSet;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// One fee line for the open charge voucher: the item, its months and due
// date, unit price and amount as proposed by the pricing rules.
class TForm14 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow() override;
    void cbb1Change();
    void btn11Click();
    void showMonths(bool visible);

    DataSet *m_appender = nullptr; // the line appender
    QComboBox *cbb1;      // fee item
    QLabel *lbl111;       // 收费时长:
    QComboBox *cbb2;      // months
    QLabel *lbl1111;      // 截止日期:
    QDateEdit *dtp1;      // due date
    QLineEdit *edtdanjia; // unit price
    QLineEdit *edt1;      // amount
    QPushButton *btn11;   // 确定
    QPushButton *btn12;   // 取消
};
