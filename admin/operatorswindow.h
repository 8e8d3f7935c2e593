#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// Form TForm20 (unit urenyuan): the operators.
// "人员管理": the operator accounts; adding one by name, deleting one. The
// administrator also grants or withdraws the charge permission and resets a
// forgotten password; other operators do not see those buttons.
class OperatorsWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit OperatorsWindow(QWidget *parent = nullptr);

private:
    void onFirstShow() override;
    void onAddClicked(); // 增加人员
    void onDeleteClicked(); // 删除人员
    void onCloseClicked(); // 关闭
    void onGrantClicked(); // 允许开票
    void onWithdrawClicked(); // 取消开票
    void onResetPasswordClicked(); // 清空密码
    void listAccounts();
    void setColumnWidths();
    bool confirmFor(const QString &question);

    DataSet *accounts;
    QTableView *accountsGrid;
    QLabel *nameLabel;
    QLineEdit *nameEdit;
    QPushButton *addButton;
    QPushButton *deleteButton;
    QPushButton *closeButton;
    QPushButton *grantButton;
    QPushButton *withdrawButton;
    QPushButton *resetPasswordButton;
    bool m_showsPermissions; // the 开票 column, for whoever grants it
};
