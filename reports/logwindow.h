#pragma once
#include "ui/formdialog.h"

class DataSet;
class QPushButton;
class QTableView;

// "系统日志": the whole operation log. Changes nothing, logs nothing.
class Tflog : public FormDialog
{
    Q_OBJECT
public:
    explicit Tflog(QWidget *parent);
    ~Tflog() override;

private:
    void btn1Click(); // 关闭
    void initkvd();

    DataSet *qry1;
    QTableView *dbgrd1;
    QPushButton *btn1;
};
