/*
 * Connects to the database when constructed, keeps any connection error for startup, and stores
 * the database version in the shared state. On its first showing it lists the operators from the
 * users table and, when the startup options carry a scripted name, fills the form and queues a
 * login. logIn checks the name and password against the accounts query; on success it sets the
 * shared operator and charge permission, writes the log entry and closes the dialog. Any close
 * while nobody has logged in requests program termination.
 */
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

namespace loginwindow {
// Set by logIn before it closes the dialog; read by mayClose and by the main window after the
// modal login returns.
bool someoneLoggedIn = false;
}

LoginWindow::LoginWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("系统登陆窗口"));
    setWindowIcon(pictures::programIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(464, 213);
    setCentredOnScreen(true);

    boxPanel = new QFrame(this);
    boxPanel->setObjectName(QStringLiteral("Panel1"));
    boxPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    boxPanel->setGeometry(16, 16, 432, 130);
    boxPanel->setStyleSheet(QStringLiteral("QFrame#Panel1 { border: 2px inset #b4c4d6; border-radius: 2px;"
                                           " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                           " stop:0 #fbfdff, stop:1 #e4eef9); }"));

    QFont boxFont = font();
    boxFont.setPointSize(11);

    nameLabel = new QLabel(QStringLiteral("用户名:"), boxPanel);
    nameLabel->setObjectName(QStringLiteral("lbl1"));
    nameLabel->setFont(boxFont);
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameLabel->setGeometry(40, 28, 90, 28);
    nameBox = new QComboBox(boxPanel);
    nameBox->setObjectName(QStringLiteral("cbb1"));
    nameBox->setFont(boxFont);
    nameBox->setEditable(true);
    nameBox->setInsertPolicy(QComboBox::NoInsert); // Enter logs in, it does not add names
    nameBox->setCompleter(nullptr); // a typed name stays as typed
    nameBox->setGeometry(140, 28, 220, 28);
    nameBox->lineEdit()->setFont(boxFont);
    nameLabel->setBuddy(nameBox);

    passwordLabel = new QLabel(QStringLiteral("密码:"), boxPanel);
    passwordLabel->setObjectName(QStringLiteral("lbl2"));
    passwordLabel->setFont(boxFont);
    passwordLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    passwordLabel->setGeometry(40, 74, 90, 28);
    passwordEdit = new QLineEdit(boxPanel);
    passwordEdit->setObjectName(QStringLiteral("edt1"));
    passwordEdit->setFont(boxFont);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setGeometry(140, 74, 220, 28);
    passwordLabel->setBuddy(passwordEdit);

    okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    okButton->setObjectName(QStringLiteral("Button1"));
    okButton->setDefault(true);
    okButton->setGeometry(124, 164, 96, 32);
    closeButton = new QPushButton(QStringLiteral("关闭(&C)"), this);
    closeButton->setObjectName(QStringLiteral("Button2"));
    closeButton->setGeometry(244, 164, 96, 32);

    setTabOrder(nameBox, passwordEdit);
    setTabOrder(passwordEdit, okButton);
    setTabOrder(okButton, closeButton);

    connect(okButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(closeButton, &QPushButton::clicked, this, &LoginWindow::endProgram);
    connect(nameBox, &QComboBox::activated, this, &LoginWindow::onNameChosen);

    accounts = sharedQuery("qry1");

    connectAndReadVersion();
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::connectAndReadVersion()
{
    prompt::guard(this, [&] {
        try {
            deskSession()->connect();
        } catch (const DbError &error) {
            // Kept for Program::begin, which reads connectError when the session's connection did
            // not open; the rethrow also skips the version read below.
            m_connectError = error.message();
            throw;
        }
        shared.databaseVersion = gates::databaseVersion(deskSession()->connection);
    });
}

void LoginWindow::onFirstShow()
{
    prompt::guard(this, [&] {
        // The names come in 编号 order and the first is preselected; the box stays editable, so a
        // name not in the list can still be typed.
        nameBox->addItems(columnTexts(deskSession()->connection,
                                      QStringLiteral("select 用户名 from users order by 编号"),
                                      QStringLiteral("用户名")));
        if (nameBox->count() > 0)
            nameBox->setCurrentIndex(0);
    });
    passwordEdit->setFocus();
    const startup::Options &scripted = startup::options();
    if (!scripted.loginName.isEmpty()) {
        nameBox->setEditText(scripted.loginName);
        passwordEdit->setText(scripted.loginPassword);
        // Queued, so the login runs from the event loop after the first showing has finished
        // rather than inside it; in a --quit-after-login run a refused password goes to standard
        // error instead of a box.
        QMetaObject::invokeMethod(this, &LoginWindow::logIn, Qt::QueuedConnection);
    }
}

void LoginWindow::onNameChosen()
{
    passwordEdit->setFocus();
}

void LoginWindow::logIn()
{
    prompt::guard(this, [&] {
        // For the editable box, currentText is the edit text, so a typed name is checked exactly
        // as typed.
        const login::Outcome outcome = login::check(*accounts, nameBox->currentText(), passwordEdit->text());
        if (!outcome.ok) {
            // On a refusal the name stays, and the password is cleared and refocused, so only the
            // password has to be typed again.
            passwordEdit->clear();
            passwordEdit->setFocus();
            prompt::warn(this, QStringLiteral("对不起,密码错误!"), QStringLiteral("系统提示"));
            return;
        }
        // This must come before close(): closeEvent runs mayClose, which would otherwise treat the
        // close as a cancelled login and request termination.
        loginwindow::someoneLoggedIn = true;
        shared.currentOperator = outcome.operatorName;
        shared.chargePermission = outcome.chargePermission;
        writeLog(deskSession()->connection, QStringLiteral("登陆操作"), shared.currentOperator);
        close();
    });
}

void LoginWindow::endProgram()
{
    // The dialog stays until the event loop acts on the request.
    termination::request();
}

// Returns true in every case; its only effect is the termination request when the dialog closes
// before any login, for example through the title bar's close button.
bool LoginWindow::mayClose()
{
    if (!loginwindow::someoneLoggedIn)
        termination::request();
    return true;
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    FormDialog::closeEvent(event);
}
