#pragma once
#include "ui/formdialog.h"

class BackgroundQuery;
class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form Tfyingshou (unit uyingshou): the receivables.
// "应收查询": every charge line not refunded, narrowed by part of the voucher
// number, and their total. Changes nothing.
class ReceivablesWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit ReceivablesWindow(QWidget *parent);
    ~ReceivablesWindow() override;

    void done(int result) override;

private:
    void onSearchClicked(); // 查询
    void onCloseClicked(); // 关闭
    void search(const QString &text);

    DataSet *lines;
    QLabel *searchLabel;
    QLineEdit *searchEdit;
    QPushButton *searchButton;
    QTableView *linesGrid;
    QLabel *totalLabel;
    QPushButton *closeButton;
    BackgroundQuery *m_total;
};
