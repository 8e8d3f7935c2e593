/*
 * Lets the signed-in operator change their own password. The name is shown but cannot be edited,
 * and the old password must match before the new one, typed twice, is stored. The constructor
 * builds four label-and-box rows and two buttons, and onFirstShow fills in the name. onOkClicked
 * checks both passwords and writes through the account dataset with the login functions.
 */
#include "admin/passwordwindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "data/login.h"
#include "data/textutil.h"
#include "ui/look.h"
#include "ui/prompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordWindow::PasswordWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm17"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(925, 456);
    setCentredOnScreen(true);

    account = sharedQuery("qry1");

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(24);
    // Each row puts a right-aligned caption in grid column 0 and its box in column 1. The label is
    // the box's buddy, and both use 32-pixel text.
    auto row = [&](int at, const QString &caption, const char *labelName, const char *boxName, QLabel *&label,
                   QLineEdit *&box) {
        label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(labelName));
        box = new QLineEdit(this);
        box->setObjectName(QLatin1String(boxName));
        label->setBuddy(box);
        look::setPixels(label, 32);
        look::setPixels(box, 32);
        rows->addWidget(label, at, 0, Qt::AlignRight);
        rows->addWidget(box, at, 1);
    };
    row(0, QStringLiteral("用户名:"), "lbl1", "edt1", nameLabel, nameEdit);
    row(1, QStringLiteral("旧密码:"), "lbl11", "edt11", oldPasswordLabel, oldPasswordEdit);
    row(2, QStringLiteral("新密码:"), "lbl12", "edt12", newPasswordLabel, newPasswordEdit);
    row(3, QStringLiteral("再输一次:"), "lbl121", "edt121", repeatLabel, repeatEdit);
    // The box is disabled and read-only. Its text colour is set to blue in every palette group,
    // Disabled included, so the name shows blue instead of greyed out.
    nameEdit->setEnabled(false);
    nameEdit->setReadOnly(true);
    QPalette blue = nameEdit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        blue.setColor(group, QPalette::Text, Qt::blue);
    nameEdit->setPalette(blue);
    for (QLineEdit *box : {oldPasswordEdit, newPasswordEdit, repeatEdit})
        box->setEchoMode(QLineEdit::Password);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("btn1"));
    // Enter in any box presses 确定. 关闭 is kept from becoming the default button when it takes
    // focus.
    okButton->setDefault(true);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btn2"));
    closeButton->setAutoDefault(false);
    for (QPushButton *b : {okButton, closeButton}) {
        look::setPixels(b, 24);
        b->setMinimumSize(150, 48);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(80, 40, 80, 40);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &PasswordWindow::onOkClicked);
    connect(closeButton, &QPushButton::clicked, this, &PasswordWindow::onCloseClicked);
}

void PasswordWindow::onFirstShow()
{
    // The name comes from the session, not from input, so only one's own password changes here.
    nameEdit->setText(shared.currentOperator);
    oldPasswordEdit->setFocus();
}

void PasswordWindow::onOkClicked()
{
    // Both new boxes are compared trimmed, and the trimmed text is what gets stored. Two empty
    // boxes match.
    const QString newPassword = textutil::trim(newPasswordEdit->text());
    if (newPassword != textutil::trim(repeatEdit->text())) {
        prompt::warn(this, QStringLiteral("两次密码不相同!"));
        return;
    }
    // The old password goes to findAccount exactly as typed, without trimming.
    prompt::guard(this, [&] {
        // The old password is checked as at login: against the stored hash,
        // or a plain text left by an older client.
        if (!login::findAccount(*account, shared.currentOperator, oldPasswordEdit->text())) {
            prompt::warn(this, QStringLiteral("旧密码不正确!"));
            return;
        }
        // Runs only after findAccount accepted the old password on the same dataset. The window
        // closes only after the write, so a failed write leaves the boxes filled.
        login::setPassword(*account, newPassword);
        close();
    });
}

void PasswordWindow::onCloseClicked()
{
    close();
}
