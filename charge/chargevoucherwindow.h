#pragma once
#include "charge/voucher.h"
#include "ui/formdialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm10 (unit shoufei): the charge voucher.
// The charge voucher of one owner: its lines, their total, the charge.
class ChargeVoucherWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit ChargeVoucherWindow(QWidget *parent = nullptr);

    Voucher &voucher() { return m_voucher; }

    void done(int result) override;

private:
    void onFirstShow() override;
    void loadMethods();
    void refreshLines();
    void onAddLineClicked();
    void onDeleteLineClicked();
    void onChargeClicked();
    void onMethodChanged();
    void discardIfUncharged();

    Voucher m_voucher;
    QLabel *ownerNameLabel;
    QLabel *areaLabel; // the owner's area
    QLabel *totalLabel; // the voucher's total
    QTableView *linesGrid;
    QComboBox *methodBox; // payment method
    QLineEdit *amountEdit; // amount charged
    QPushButton *addLineButton; // 增加费用
    QPushButton *deleteLineButton; // 删除费用
    QPushButton *chargeButton; // 收费并打印
    QPushButton *closeButton; // 关闭
    bool m_closeChecked = false;
};
