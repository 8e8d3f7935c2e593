#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// "人员管理": the operator accounts; adding one by name, deleting one. The
// administrator also grants or withdraws the charge permission and resets a
// forgotten password; other operators do not see those buttons.
class TForm20 : public FormDialog
{
    Q_OBJECT
public:
    explicit TForm20(QWidget *parent = nullptr);

private:
    void FormShow() override;
    void btn1Click(); // 增加人员
    void btn2Click(); // 删除人员
    void btn3Click(); // 关闭
    void btn4Click(); // 允许开票
    void btn5Click(); // 取消开票
    void btn6Click(); // 清空密码
    void chushi();
    void kuandu();
    bool confirmFor(const QString &question);

    DataSet *qry1;
    QTableView *dbgrd1;
    QLabel *lbl1;
    QLineEdit *edt1;
    QPushButton *btn1;
    QPushButton *btn2;
    QPushButton *btn3;
    QPushButton *btn4;
    QPushButton *btn5;
    QPushButton *btn6;
    bool m_administrator;
};
