#pragma once
#include "ui/formdialog.h"

class DataSet;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form Tflog (unit ulog): the operation log.
// "系统日志": the operation log, newest entries first, searchable by a part
// of the entry and a range of days. Changes nothing, logs nothing.
class LogWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit LogWindow(QWidget *parent);
    ~LogWindow() override;

private:
    void onSearchClicked(); // 查询
    void onCloseClicked(); // 关闭
    void listEntries();

    DataSet *entries;
    QLabel *searchLabel;
    QLineEdit *searchEdit;
    QCheckBox *byDateBox;
    QDateEdit *fromPicker;
    QLabel *toLabel;
    QDateEdit *toPicker;
    QPushButton *searchButton;
    QTableView *entriesGrid;
    QPushButton *closeButton;
};
