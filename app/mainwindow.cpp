#include "app/mainwindow.h"

#include "app/loginwindow.h"
#include "app/aboutwindow.h"
#include "app/maker.h"
#include "admin/operatorswindow.h"
#include "admin/ownerswindow.h"
#include "admin/passwordwindow.h"
#include "ui/modal.h"
#include "ui/pictures.h"
#include "ui/prompt.h"
#include "app/startup.h"
#include "ui/termination.h"
#include "charge/frontdeskwindow.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/gates.h"
#include "data/inifile.h"
#include "reports/voucherlookupwindow.h"
#include "reports/dailyreportwindow.h"
#include "reports/refunddetailswindow.h"
#include "reports/logwindow.h"
#include "reports/chargedetailswindow.h"
#include "reports/receivableswindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Velmora专用管理系统"));
    setWindowIcon(pictures::programIcon());
    setContextMenuPolicy(Qt::NoContextMenu); // no menu for hiding the tool bar
    resize(1024, 700);

    // Menu.
    mm1 = new QMenuBar(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    setMenuBar(mm1);
    QMenu *settings = mm1->addMenu(QStringLiteral("【系统设置】"));
    settings->setObjectName(QStringLiteral("N1"));
    addMenuItem(settings, QStringLiteral("N3"), QStringLiteral("内部职员"), &TForm1::N3Click);
    addMenuItem(settings, QStringLiteral("N13"), QStringLiteral("修改密码"), &TForm1::N13Click);
    QMenu *business = mm1->addMenu(QStringLiteral("【业务办理】"));
    business->setObjectName(QStringLiteral("N2"));
    addMenuItem(business, QStringLiteral("N4"), QStringLiteral("前台收费"), &TForm1::N4Click);
    QMenu *queries = mm1->addMenu(QStringLiteral("【信息查询】"));
    queries->setObjectName(QStringLiteral("N6"));
    addMenuItem(queries, QStringLiteral("N7"), QStringLiteral("报表查询"), &TForm1::N7Click);
    addMenuItem(queries, QStringLiteral("N5"), QStringLiteral("应收查询"), &TForm1::N5Click);
    addMenuItem(queries, QStringLiteral("N14"), QStringLiteral("单据查询"), &TForm1::N14Click);
    QMenu *system = mm1->addMenu(QStringLiteral("【系统】"));
    system->setObjectName(QStringLiteral("N8"));
    addMenuItem(system, QStringLiteral("N9"), QStringLiteral("关于系统"), &TForm1::N9Click);
    addMenuItem(system, QStringLiteral("N12"), QStringLiteral("系统日志"), &TForm1::N12Click);
    system->addSeparator()->setObjectName(QStringLiteral("N10"));
    addMenuItem(system, QStringLiteral("N11"), QStringLiteral("退出系统"), &TForm1::N11Click);

    // Tool bar: a separator before the first button and between the first
    // five; "业主管理" and "关闭系统" stand side by side.
    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setWindowTitle(QStringLiteral("工具栏"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(70, 50));
    tlb1->setContentsMargins(0, 0, 0, 0);
    tlb1->setStyleSheet(QStringLiteral("QToolBar#tlb1 { border-bottom: 1px solid palette(mid); spacing: 2px; }"));
    addToolBar(Qt::TopToolBarArea, tlb1);
    tlb1->addSeparator();
    addToolButton(QStringLiteral("btn1"), QStringLiteral("前台收费"), QStringLiteral("btn1"), &TForm1::btn1Click);
    tlb1->addSeparator();
    addToolButton(QStringLiteral("btn3"), QStringLiteral("报表查询"), QStringLiteral("btn3"), &TForm1::btn3Click);
    tlb1->addSeparator();
    addToolButton(QStringLiteral("btn5"), QStringLiteral("收费明细"), QStringLiteral("btn5"), &TForm1::btn5Click);
    tlb1->addSeparator();
    addToolButton(QStringLiteral("btn7"), QStringLiteral("退费明细"), QStringLiteral("btn7"), &TForm1::btn7Click);
    tlb1->addSeparator();
    addToolButton(QStringLiteral("btn9"), QStringLiteral("业主管理"), QStringLiteral("btn9"), &TForm1::btn9Click);
    addToolButton(QStringLiteral("btn11"), QStringLiteral("关闭系统"), QStringLiteral("btn11"), &TForm1::btn11Click);

    // The picture over the rest of the window.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    img1 = new Picture(QStringLiteral("background"), Panel1);
    img1->setObjectName(QStringLiteral("img1"));
    panelLayout->addWidget(img1);
    setCentralWidget(Panel1);

    // Status bar: six panels.
    stat1 = new QStatusBar(this);
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(true);
    setStatusBar(stat1);
    struct PanelSpec
    {
        int width;
        Qt::Alignment alignment;
        QString text;
    };
    const PanelSpec specs[6] = {
        {100, Qt::AlignRight, QStringLiteral("当前时间是:")},
        {150, Qt::AlignHCenter, QString()},
        {100, Qt::AlignHCenter, QStringLiteral("当前操作员:")},
        {100, Qt::AlignHCenter, QStringLiteral("【】")},
        {100, Qt::AlignRight, QStringLiteral("开发信息:")},
        {0, Qt::AlignLeft, maker::contactLine()},
    };
    for (int i = 0; i < 6; ++i) {
        panels[i] = new QLabel(specs[i].text, stat1);
        panels[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        panels[i]->setAlignment(specs[i].alignment | Qt::AlignVCenter);
        panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels[i]->setContentsMargins(4, 0, 4, 0);
        if (specs[i].width > 0) {
            panels[i]->setFixedWidth(specs[i].width);
            stat1->addWidget(panels[i]);
        } else {
            stat1->addWidget(panels[i], 1);
        }
    }

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    // The clock's text changes once a second: the timer wakes just after each
    // whole second instead of polling.
    tmr1->setSingleShot(true);
    tmr1->setTimerType(Qt::PreciseTimer);
    connect(tmr1, &QTimer::timeout, this, &TForm1::tmr1Timer);

    FormCreate();
}

TForm1::~TForm1() = default;

QToolButton *TForm1::addToolButton(const QString &name, const QString &caption, const QString &picture,
                                   void (TForm1::*handler)())
{
    auto *button = new QToolButton(tlb1);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(pictures::icon(picture));
    button->setIconSize(QSize(70, 50));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(77, 70);
    tlb1->addWidget(button);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

QAction *TForm1::addMenuItem(QMenu *menu, const QString &name, const QString &caption, void (TForm1::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TForm1::FormCreate()
{
    shared.localVersion = inifile::localVersion();
    setWindowTitle(windowTitle() + shared.localVersion);
    tmr1Timer();
}

void TForm1::showFirstTime()
{
    FormShow();
    if (!termination::requested())
        showMaximized();
    emit firstShowingDone();
    if (startup::options().quitAfterLogin && denglu::flag == 1 && !termination::requested()) {
        std::printf("logged in: %s\n", qUtf8Printable(shared.currentOperator));
        std::fflush(stdout);
        termination::request();
    }
}

void TForm1::FormShow()
{
    // Its creation connects again and reads the database version anew.
    m_login = new TForm3(this);
    modal::exec(m_login);
    tmr1Timer(); // the operator who just logged in, at once

    if (gates::mustUpdate(shared.localVersion, shared.databaseVersion)) {
        prompt::warn(this, QStringLiteral("有新的版本,请注意更新!"));
        termination::request();
    }
}

bool TForm1::FormCloseQuery()
{
    return prompt::confirm(this, QStringLiteral("你确定要关闭本系统吗?"), QStringLiteral("关闭确认"));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    termination::request(); // the main window's close ends the program
}

QString TForm1::panelText(int panel) const
{
    return panels[panel]->text();
}

void TForm1::tmr1Timer()
{
    const QDateTime now = appclock::now();
    // The Chinese short date and the time with seconds, whatever the machine's locale.
    panels[1]->setText(QLocale(QLocale::Chinese, QLocale::China).toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       now.time().toString(QStringLiteral("HH:mm:ss")));
    panels[3]->setText(QStringLiteral("【") + shared.currentOperator + QStringLiteral("】"));
    tmr1->start(appclock::msecsToNextSecond(QDateTime::currentMSecsSinceEpoch()));
}

// Commands.

void TForm1::frontDeskWithPermission()
{
    if (!gates::mayCharge(shared.chargePermission)) {
        prompt::warn(this, QStringLiteral("对不起,你没有收费权限!"));
        return;
    }
    openFrontDesk();
}

// Windows still being built open nothing yet; each is one line here once its
// class exists.
void TForm1::openDailyReport() { modal::open<TForm16>(this); }
void TForm1::openChargeDetails() { modal::open<TForm21>(this); }
void TForm1::openReceivables() { modal::open<Tfyingshou>(this); }
void TForm1::openLog() { modal::open<Tflog>(this); }

void TForm1::openFrontDesk()
{
    modal::open<TForm4>(this);
}

void TForm1::openRefundDetails()
{
    modal::open<TForm19>(this);
}

void TForm1::openOwnerRegister()
{
    modal::open<TForm15>(this);
}

void TForm1::openOperators()
{
    modal::open<TForm20>(this);
}

void TForm1::openPasswordChange()
{
    modal::open<TForm17>(this);
}

void TForm1::openVoucherLookup()
{
    modal::open<TForm22>(this);
}

void TForm1::openAbout()
{
    modal::open<TForm2>(this);
}

void TForm1::btn1Click() { frontDeskWithPermission(); }
void TForm1::btn3Click() { openDailyReport(); }
void TForm1::btn5Click() { openChargeDetails(); }
void TForm1::btn7Click() { openRefundDetails(); }
void TForm1::btn9Click() { openOwnerRegister(); }
void TForm1::btn11Click() { close(); }
void TForm1::N3Click() { openOperators(); }
void TForm1::N13Click() { openPasswordChange(); }
void TForm1::N4Click() { frontDeskWithPermission(); }
void TForm1::N7Click() { openDailyReport(); }
void TForm1::N5Click() { openReceivables(); }
void TForm1::N14Click() { openVoucherLookup(); }
void TForm1::N9Click() { openAbout(); }
void TForm1::N12Click() { openLog(); }
void TForm1::N11Click() { close(); }
