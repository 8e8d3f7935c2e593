#pragma once
#include "charge/voucher.h"
#include "ui/formdialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The charge voucher of one owner: its lines, their total, the charge.
class TForm10 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);

    Voucher &voucher() { return m_voucher; }

    void done(int result) override;

private:
    void FormShow() override;
    void cbbitems();
    void mingxi();
    void btn1Click();
    void btn12Click();
    void btn11Click();
    void cbb1Change();
    void FormCloseQuery();

    Voucher m_voucher;
    QLabel *lbl411;   // owner's name
    QLabel *lbl4112;  // owner's area
    QLabel *lbl4111;  // voucher total
    QTableView *dbgrd1;
    QComboBox *cbb1;  // payment method
    QLineEdit *edt1;  // amount charged
    QPushButton *btn1;  // 增加费用
    QPushButton *btn12; // 删除费用
    QPushButton *btn11; // 收费并打印
    QPushButton *btn2;  // 关闭
    bool m_closeChecked = false;
};
