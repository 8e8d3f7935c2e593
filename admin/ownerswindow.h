#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "业主管理": the owner register. Owners are added and corrected in place in
// the grid; a search narrows the list by name, mobile or room number.
class TForm15 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);

private:
    void FormShow() override;
    void btn1Click();   // 查询
    void btn11Click();  // 保存
    void btn111Click(); // 增加
    void btn2Click();   // 关闭
    void initgl();
    void chaxun(const QString &text);
    void kuandu();

    DataSet *qry1;
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn1;
    QPushButton *btn11;
    QPushButton *btn111;
    QTableView *dbgrd1;
    QPushButton *btn2;
};
