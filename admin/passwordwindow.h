#pragma once
#include "ui/formdialog.h"

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;

// Form TForm17 (unit usetpass): the password change.
// "修改密码": the logged-in operator replaces their own password.
class PasswordWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit PasswordWindow(QWidget *parent = nullptr);

private:
    void onFirstShow() override;
    void onOkClicked(); // 确定
    void onCloseClicked(); // 关闭

    DataSet *account; // the operator's own account while the password is written
    QLabel *nameLabel;
    QLineEdit *nameEdit;
    QLabel *oldPasswordLabel;
    QLineEdit *oldPasswordEdit;
    QLabel *newPasswordLabel;
    QLineEdit *newPasswordEdit;
    QLabel *repeatLabel;
    QLineEdit *repeatEdit;
    QPushButton *okButton;
    QPushButton *closeButton;
};
