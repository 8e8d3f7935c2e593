#pragma once
#include "ui/formdialog.h"

class DataSet;
class QPushButton;
class QTableView;

// Form Tflog (unit ulog): the operation log.
// "系统日志": the whole operation log. Changes nothing, logs nothing.
class LogWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit LogWindow(QWidget *parent);
    ~LogWindow() override;

private:
    void onCloseClicked(); // 关闭
    void listEntries();

    DataSet *entries;
    QTableView *entriesGrid;
    QPushButton *closeButton;
};
