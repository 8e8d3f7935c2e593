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

TForm17::TForm17(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm17"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(925, 456);
    setCentredOnScreen(true);

    qry1 = sharedQuery("qry1");

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(24);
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
    row(0, QStringLiteral("用户名:"), "lbl1", "edt1", lbl1, edt1);
    row(1, QStringLiteral("旧密码:"), "lbl11", "edt11", lbl11, edt11);
    row(2, QStringLiteral("新密码:"), "lbl12", "edt12", lbl12, edt12);
    row(3, QStringLiteral("再输一次:"), "lbl121", "edt121", lbl121, edt121);
    edt1->setEnabled(false);
    edt1->setReadOnly(true);
    QPalette blue = edt1->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        blue.setColor(group, QPalette::Text, Qt::blue);
    edt1->setPalette(blue);
    for (QLineEdit *box : {edt11, edt12, edt121})
        box->setEchoMode(QLineEdit::Password);

    btn1 = new QPushButton(QStringLiteral("确定"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setDefault(true);
    btn2 = new QPushButton(QStringLiteral("关闭"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setAutoDefault(false);
    for (QPushButton *b : {btn1, btn2}) {
        look::setPixels(b, 24);
        b->setMinimumSize(150, 48);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(80, 40, 80, 40);
    layout->addLayout(rows);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(btn1, &QPushButton::clicked, this, &TForm17::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TForm17::btn2Click);
}

void TForm17::FormShow()
{
    edt1->setText(shared.currentOperator);
    edt11->setFocus();
}

void TForm17::btn1Click()
{
    const QString newPassword = textutil::trim(edt12->text());
    if (newPassword != textutil::trim(edt121->text())) {
        prompt::warn(this, QStringLiteral("两次密码不相同!"));
        return;
    }
    prompt::guard(this, [&] {
        // The old password is checked as at login: against the stored hash,
        // or a plain text left by an older client.
        if (!login::findAccount(*qry1, shared.currentOperator, edt11->text())) {
            prompt::warn(this, QStringLiteral("旧密码不正确!"));
            return;
        }
        login::setPassword(*qry1, newPassword);
        close();
    });
}

void TForm17::btn2Click()
{
    close();
}
