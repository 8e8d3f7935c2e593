#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm21 (unit umingxi): the charge details.
// "收费明细": owners, the vouchers of the current owner and the lines of the
// current voucher, in three linked grids. Changes nothing.
class ChargeDetailsWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit ChargeDetailsWindow(QWidget *parent);
    ~ChargeDetailsWindow() override;

private:
    void onSearchClicked(); // 查询
    void onCloseClicked(); // 关闭
    void showVouchersOfOwner();
    void showLinesOfVoucher();
    void search(const QString &text);

    DataSet *owners; // owners
    DataSet *vouchers; // vouchers of the current owner
    DataSet *lines; // lines of the current voucher
    QLabel *searchLabel;
    QLineEdit *searchEdit;
    QPushButton *searchButton;
    QPushButton *closeButton;
    QTableView *ownersGrid;
    QTableView *vouchersGrid;
    QTableView *linesGrid;
};
