#include "app/loginwindow.h"

#include "ui/pictures.h"
#include "ui/prompt.h"
#include "app/startup.h"
#include "ui/termination.h"
#include "data/desksession.h"
#include "data/gates.h"
#include "data/login.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace denglu {
int flag = 0;
}

TForm3::TForm3(QWidget *parent)
    : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("系统登陆窗口"));
    setWindowIcon(pictures::programIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(464, 213);
    setCentredOnScreen(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(16, 16, 432, 130);
    Panel1->setStyleSheet(QStringLiteral("QFrame#Panel1 { border: 2px inset #b4c4d6; border-radius: 2px;"
                                         " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                         " stop:0 #fbfdff, stop:1 #e4eef9); }"));

    QFont boxFont = font();
    boxFont.setPointSize(11);

    lbl1 = new QLabel(QStringLiteral("用户名:"), Panel1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setFont(boxFont);
    lbl1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl1->setGeometry(40, 28, 90, 28);
    cbb1 = new QComboBox(Panel1);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setFont(boxFont);
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert); // Enter logs in, it does not add names
    cbb1->setCompleter(nullptr);                // a typed name stays as typed
    cbb1->setGeometry(140, 28, 220, 28);
    cbb1->lineEdit()->setFont(boxFont);
    lbl1->setBuddy(cbb1);

    lbl2 = new QLabel(QStringLiteral("密码:"), Panel1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setFont(boxFont);
    lbl2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl2->setGeometry(40, 74, 90, 28);
    edt1 = new QLineEdit(Panel1);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setFont(boxFont);
    edt1->setEchoMode(QLineEdit::Password);
    edt1->setGeometry(140, 74, 220, 28);
    lbl2->setBuddy(edt1);

    Button1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setGeometry(124, 164, 96, 32);
    Button2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(244, 164, 96, 32);

    setTabOrder(cbb1, edt1);
    setTabOrder(edt1, Button1);
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(cbb1, &QComboBox::activated, this, &TForm3::cbb1Select);

    qry1 = sharedQuery("qry1");

    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate()
{
    prompt::guard(this, [&] {
        try {
            kvddm->connect();
        } catch (const DbError &error) {
            m_connectError = error.message();
            throw;
        }
        shared.databaseVersion = gates::databaseVersion(kvddm->con1);
    });
}

void TForm3::FormShow()
{
    prompt::guard(this, [&] {
        cbb1->addItems(columnTexts(kvddm->con1, QStringLiteral("select 用户名 from users order by 编号"),
                                   QStringLiteral("用户名")));
        if (cbb1->count() > 0)
            cbb1->setCurrentIndex(0);
    });
    edt1->setFocus();
    const startup::Options &scripted = startup::options();
    if (!scripted.loginName.isEmpty()) {
        cbb1->setEditText(scripted.loginName);
        edt1->setText(scripted.loginPassword);
        QMetaObject::invokeMethod(this, &TForm3::Button1Click, Qt::QueuedConnection);
    }
}

void TForm3::cbb1Select()
{
    edt1->setFocus();
}

void TForm3::Button1Click()
{
    prompt::guard(this, [&] {
        const login::Outcome outcome = login::check(*qry1, cbb1->currentText(), edt1->text());
        if (!outcome.ok) {
            edt1->clear();
            edt1->setFocus();
            prompt::warn(this, QStringLiteral("对不起,密码错误!"), QStringLiteral("系统提示"));
            return;
        }
        denglu::flag = 1;
        shared.currentOperator = outcome.operatorName;
        shared.chargePermission = outcome.chargePermission;
        kvddm->logjilu(QStringLiteral("登陆操作"), shared.currentOperator);
        close();
    });
}

void TForm3::Button2Click()
{
    // The dialog stays until the event loop acts on the request.
    termination::request();
}

bool TForm3::FormCloseQuery()
{
    if (denglu::flag != 1)
        termination::request();
    return true;
}

void TForm3::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormDialog::closeEvent(event);
}

