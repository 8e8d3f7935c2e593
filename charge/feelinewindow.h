#pragma once
#include "ui/formdialog.h"

class DataSet;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Form TForm14 (unit xuanze): the fee line dialog.
// One fee line for the open charge voucher: the item, its months and due
// date, unit price and amount as proposed by the pricing rules for the
// owner's area (the owner row the voucher window hands in).
class FeeLineWindow : public FormDialog
{
    Q_OBJECT
public:
    FeeLineWindow(QWidget *parent, const DataSet &owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFirstShow() override;
    void proposeLine();
    void onOkClicked();
    void showMonths(bool visible);

    const DataSet &m_owner;
    DataSet *m_appender = nullptr; // the line appender
    QComboBox *itemBox;
    QLabel *monthsLabel; // 收费时长:
    QComboBox *monthsBox;
    QLabel *dueDateLabel; // 截止日期:
    QDateEdit *dueDateEdit;
    QLineEdit *unitPriceEdit;
    QLineEdit *amountEdit;
    QPushButton *okButton; // 确定
    QPushButton *cancelButton; // 取消
};
