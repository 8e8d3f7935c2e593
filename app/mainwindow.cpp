/*
 * Builds the main window: a menu and a tool bar whose entries each call one command method, a
 * picture filling the centre, and a six-panel status bar whose clock a single-shot timer refreshes
 * just after each whole second. showFirstTime, queued by startup, runs the modal login and the
 * version gate, then shows the window maximised unless termination was requested. Each command
 * except exit asks rights::permit before opening its window through modal::open. Closing the
 * window asks for confirmation and then requests termination.
 */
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
#include "ui/rights.h"
#include "app/startup.h"
#include "ui/termination.h"
#include "charge/frontdeskwindow.h"
#include "reports/arrearswindow.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/permissions.h"
#include "data/gates.h"
#include "data/inifile.h"
#include "reports/voucherlookupwindow.h"
#include "reports/dailyreportwindow.h"
#include "reports/refunddetailswindow.h"
#include "reports/logwindow.h"
#include "reports/chargedetailswindow.h"
#include "reports/receivableswindow.h"
#include "charge/shiftclosewindow.h"
#include "reports/shiftrecordswindow.h"
#include "reports/collectionstatswindow.h"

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

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Velmora专用管理系统"));
    setWindowIcon(pictures::programIcon());
    setContextMenuPolicy(Qt::NoContextMenu); // no menu for hiding the tool bar
    resize(1024, 700);

    // Menu.
    mainMenu = new QMenuBar(this);
    mainMenu->setObjectName(QStringLiteral("mm1"));
    setMenuBar(mainMenu);
    QMenu *settings = mainMenu->addMenu(QStringLiteral("【系统设置】"));
    settings->setObjectName(QStringLiteral("N1"));
    addMenuItem(settings, QStringLiteral("N3"), QStringLiteral("内部职员"), &MainWindow::openOperators);
    addMenuItem(settings, QStringLiteral("N13"), QStringLiteral("修改密码"), &MainWindow::openPasswordChange);
    QMenu *business = mainMenu->addMenu(QStringLiteral("【业务办理】"));
    business->setObjectName(QStringLiteral("N2"));
    // The menu's front-desk item and the btn1 tool button both go through
    // openFrontDeskIfPermitted, so both routes get the same permission check.
    addMenuItem(business, QStringLiteral("N4"), QStringLiteral("前台收费"), &MainWindow::openFrontDeskIfPermitted);
    addMenuItem(business, QStringLiteral("N15"), QStringLiteral("交班结账"), &MainWindow::openShiftClose);
    QMenu *queries = mainMenu->addMenu(QStringLiteral("【信息查询】"));
    queries->setObjectName(QStringLiteral("N6"));
    addMenuItem(queries, QStringLiteral("N7"), QStringLiteral("报表查询"), &MainWindow::openDailyReport);
    addMenuItem(queries, QStringLiteral("N5"), QStringLiteral("应收查询"), &MainWindow::openReceivables);
    addMenuItem(queries, QStringLiteral("N14"), QStringLiteral("单据查询"), &MainWindow::openVoucherLookup);
    addMenuItem(queries, QStringLiteral("N16"), QStringLiteral("交班记录"), &MainWindow::openShiftRecords);
    addMenuItem(queries, QStringLiteral("N17"), QStringLiteral("欠费查询"), &MainWindow::openArrears);
    addMenuItem(queries, QStringLiteral("N18"), QStringLiteral("收费统计"), &MainWindow::openCollectionStats);
    QMenu *system = mainMenu->addMenu(QStringLiteral("【系统】"));
    system->setObjectName(QStringLiteral("N8"));
    addMenuItem(system, QStringLiteral("N9"), QStringLiteral("关于系统"), &MainWindow::openAbout);
    addMenuItem(system, QStringLiteral("N12"), QStringLiteral("系统日志"), &MainWindow::openLog);
    // The separator keeps the exit item apart from About and the log.
    system->addSeparator()->setObjectName(QStringLiteral("N10"));
    addMenuItem(system, QStringLiteral("N11"), QStringLiteral("退出系统"), &MainWindow::exitProgram);

    // Tool bar: a separator before the first button and between the first
    // first six; "业主管理" and "关闭系统" stand side by side.
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tlb1"));
    toolBar->setWindowTitle(QStringLiteral("工具栏"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    // Matches the 70x50 icon size that addToolButton sets on each button, because the buttons are
    // added as widgets, not as actions.
    toolBar->setIconSize(QSize(70, 50));
    toolBar->setContentsMargins(0, 0, 0, 0);
    toolBar->setStyleSheet(QStringLiteral("QToolBar#tlb1 { border-bottom: 1px solid palette(mid); spacing: 2px; }"));
    addToolBar(Qt::TopToolBarArea, toolBar);
    toolBar->addSeparator();
    addToolButton(QStringLiteral("btn1"), QStringLiteral("前台收费"), QStringLiteral("btn1"),
                  &MainWindow::openFrontDeskIfPermitted);
    toolBar->addSeparator();
    addToolButton(QStringLiteral("btn3"), QStringLiteral("报表查询"), QStringLiteral("btn3"),
                  &MainWindow::openDailyReport);
    toolBar->addSeparator();
    // Charge details, refund details and owner management exist only on the tool bar, not in the
    // menu; close system shares exitProgram with the menu's exit item.
    addToolButton(QStringLiteral("btn5"), QStringLiteral("收费明细"), QStringLiteral("btn5"),
                  &MainWindow::openChargeDetails);
    toolBar->addSeparator();
    addToolButton(QStringLiteral("btn7"), QStringLiteral("退费明细"), QStringLiteral("btn7"),
                  &MainWindow::openRefundDetails);
    toolBar->addSeparator();
    addToolButton(QStringLiteral("btn13"), QStringLiteral("欠费查询"), QStringLiteral("btn13"),
                  &MainWindow::openArrears);
    toolBar->addSeparator();
    addToolButton(QStringLiteral("btn14"), QStringLiteral("收费统计"), QStringLiteral("btn14"),
                  &MainWindow::openCollectionStats);
    toolBar->addSeparator();
    addToolButton(QStringLiteral("btn9"), QStringLiteral("业主管理"), QStringLiteral("btn9"),
                  &MainWindow::openOwnerRegister);
    addToolButton(QStringLiteral("btn11"), QStringLiteral("关闭系统"), QStringLiteral("btn11"),
                  &MainWindow::exitProgram);

    // The picture over the rest of the window.
    picturePanel = new QFrame(this);
    picturePanel->setObjectName(QStringLiteral("Panel1"));
    picturePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *panelLayout = new QVBoxLayout(picturePanel);
    // The picture fills the panel inside a 1-pixel margin within the sunken frame.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    background = new Picture(QStringLiteral("background"), picturePanel);
    background->setObjectName(QStringLiteral("img1"));
    panelLayout->addWidget(background);
    setCentralWidget(picturePanel);

    // Status bar: six statusPanels.
    statusLine = new QStatusBar(this);
    statusLine->setObjectName(QStringLiteral("stat1"));
    statusLine->setSizeGripEnabled(true);
    setStatusBar(statusLine);
    struct PanelSpec
    {
        int width;
        Qt::Alignment alignment;
        QString text;
    };
    // Panel 1 holds the clock and panel 3 the operator, and showClock rewrites both; the other
    // panels keep these texts. The first five panels have fixed widths totalling 550 pixels. The
    // last has width 0 and so gets stretch 1, giving the contact line all the remaining width.
    const PanelSpec specs[6] = {
        {100, Qt::AlignRight, QStringLiteral("当前时间是:")},   {150, Qt::AlignHCenter, QString()},
        {100, Qt::AlignHCenter, QStringLiteral("当前操作员:")}, {100, Qt::AlignHCenter, QStringLiteral("【】")},
        {100, Qt::AlignRight, QStringLiteral("开发信息:")},     {0, Qt::AlignLeft, maker::contactLine()},
    };
    for (int i = 0; i < 6; ++i) {
        statusPanels[i] = new QLabel(specs[i].text, statusLine);
        statusPanels[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        statusPanels[i]->setAlignment(specs[i].alignment | Qt::AlignVCenter);
        statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusPanels[i]->setContentsMargins(4, 0, 4, 0);
        if (specs[i].width > 0) {
            statusPanels[i]->setFixedWidth(specs[i].width);
            statusLine->addWidget(statusPanels[i]);
        } else {
            statusLine->addWidget(statusPanels[i], 1);
        }
    }

    clockTimer = new QTimer(this);
    clockTimer->setObjectName(QStringLiteral("tmr1"));
    // The clock's text changes once a second: the timer wakes just after each
    // whole second instead of polling.
    clockTimer->setSingleShot(true);
    // A precise timer keeps each wake-up close to the requested millisecond, so the shown second
    // does not fall behind.
    clockTimer->setTimerType(Qt::PreciseTimer);
    connect(clockTimer, &QTimer::timeout, this, &MainWindow::showClock);

    // Must run before showFirstTime: the version gate there compares shared.localVersion, which
    // this sets.
    showVersionAndClock();
}

MainWindow::~MainWindow() = default;

QToolButton *MainWindow::addToolButton(const QString &name, const QString &caption, const QString &picture,
                                       void (MainWindow::*handler)())
{
    // The button is parented to the tool bar and given a fixed 77x70 size with its text under a
    // 70x50 icon, so every tool button has the same footprint.
    auto *button = new QToolButton(toolBar);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(pictures::icon(picture));
    button->setIconSize(QSize(70, 50));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(77, 70);
    toolBar->addWidget(button);
    // The handler takes no arguments, so the connection drops clicked's checked flag; the same
    // holds for the menu actions' triggered.
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

QAction *MainWindow::addMenuItem(QMenu *menu, const QString &name, const QString &caption,
                                 void (MainWindow::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void MainWindow::showVersionAndClock()
{
    // Appended to the title with no separator: a local version of 3.1 turns the title into its
    // current text followed directly by 3.1.
    shared.localVersion = inifile::localVersion();
    setWindowTitle(windowTitle() + shared.localVersion);
    showClock();
}

void MainWindow::showFirstTime()
{
    // The login runs first, because it may set the operator, the database version and the
    // termination request that the next line checks.
    logInAndCheckVersion();
    if (!termination::requested())
        showMaximized();
    // Emitted once the login and the gate are done, whether or not the program is ending.
    emit firstShowingDone();
    // In a --quit-after-login check, the logged-in operator goes to standard output and the
    // program ends instead of staying open; without a login, someoneLoggedIn stays false and this
    // is skipped.
    if (startup::options().quitAfterLogin && loginwindow::someoneLoggedIn && !termination::requested()) {
        std::printf("logged in: %s\n", qUtf8Printable(shared.currentOperator));
        std::fflush(stdout);
        termination::request();
    }
}

void MainWindow::logInAndCheckVersion()
{
    // Its creation connects again and reads the database version anew.
    m_login = new LoginWindow(this);
    modal::exec(m_login);
    showClock(); // the operator who just logged in, at once

    // The gate runs even after a cancelled login; when it demands an update, the warning shows and
    // termination is requested, so showFirstTime leaves the window hidden.
    if (gates::mustUpdate(shared.localVersion, shared.databaseVersion)) {
        prompt::warn(this, QStringLiteral("有新的版本,请注意更新!"));
        termination::request();
    }
}

bool MainWindow::confirmClose()
{
    return prompt::confirm(this, QStringLiteral("你确定要关闭本系统吗?"), QStringLiteral("关闭确认"));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; exitProgram and the close-system button also come
    // through here, so every exit is confirmed.
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Requested explicitly, because startup turns off quitting when the last window closes.
    termination::request(); // the main window's close ends the program
}

// The panel index must be 0 to 5, since statusPanels has six entries and no range check is made.
QString MainWindow::panelText(int panel) const
{
    return statusPanels[panel]->text();
}

void MainWindow::showClock()
{
    const QDateTime now = appclock::now();
    // The Chinese short date and the time with seconds, whatever the machine's locale.
    statusPanels[1]->setText(QLocale(QLocale::Chinese, QLocale::China).toString(now.date(), QLocale::ShortFormat) +
                             QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss")));
    // Before any operator is set, this reads 【】, the same as the panel's initial text.
    statusPanels[3]->setText(QStringLiteral("【") + shared.currentOperator + QStringLiteral("】"));
    // QTimer::start restarts a pending single shot, so the direct call after the login does not
    // leave two ticks running; each tick re-arms the timer with appclock's gap to the next second.
    clockTimer->start(appclock::msecsToNextSecond(QDateTime::currentMSecsSinceEpoch()));
}

// Commands. Every route to a command (menu, tool bar) comes here, and each
// asks the one table of rights first.

void MainWindow::openFrontDeskIfPermitted()
{
    // openFrontDesk itself asks nothing, so in this file it is reached only after this FrontDesk
    // check.
    if (rights::permit(this, permissions::Command::FrontDesk))
        openFrontDesk();
}

void MainWindow::openDailyReport()
{
    // Each command below follows one pattern: rights::permit is asked with this window and the
    // command's own permission, and only a true answer opens the window through modal::open.
    if (rights::permit(this, permissions::Command::DailyReport))
        modal::open<DailyReportWindow>(this);
}
void MainWindow::openChargeDetails()
{
    if (rights::permit(this, permissions::Command::ChargeDetails))
        modal::open<ChargeDetailsWindow>(this);
}
void MainWindow::openArrears()
{
    if (rights::permit(this, permissions::Command::Arrears))
        modal::open<ArrearsWindow>(this);
}

void MainWindow::openReceivables()
{
    if (rights::permit(this, permissions::Command::Receivables))
        modal::open<ReceivablesWindow>(this);
}
void MainWindow::openLog()
{
    if (rights::permit(this, permissions::Command::Log))
        modal::open<LogWindow>(this);
}

void MainWindow::openFrontDesk()
{
    modal::open<FrontDeskWindow>(this);
}

void MainWindow::openRefundDetails()
{
    if (rights::permit(this, permissions::Command::RefundDetails))
        modal::open<RefundDetailsWindow>(this);
}

void MainWindow::openOwnerRegister()
{
    if (rights::permit(this, permissions::Command::OwnerRegister))
        modal::open<OwnersWindow>(this);
}

void MainWindow::openOperators()
{
    // Opening the operators list needs its own Operators right, separate from ChangeOwnPassword
    // below.
    if (rights::permit(this, permissions::Command::Operators))
        modal::open<OperatorsWindow>(this);
}

void MainWindow::openPasswordChange()
{
    if (rights::permit(this, permissions::Command::ChangeOwnPassword))
        modal::open<PasswordWindow>(this);
}

void MainWindow::openVoucherLookup()
{
    if (rights::permit(this, permissions::Command::VoucherLookup))
        modal::open<VoucherLookupWindow>(this);
}

void MainWindow::openCollectionStats()
{
    if (rights::permit(this, permissions::Command::CollectionStats))
        modal::open<CollectionStatsWindow>(this);
}

void MainWindow::openAbout()
{
    // Even the About box is gated by a right of its own.
    if (rights::permit(this, permissions::Command::About))
        modal::open<AboutWindow>(this);
}

void MainWindow::exitProgram()
{
    // No right is asked here: close() leads to closeEvent's confirmation and then the termination
    // request.
    close();
}

void MainWindow::openShiftClose()
{
    if (rights::permit(this, permissions::Command::ShiftClose))
        modal::open<ShiftCloseWindow>(this);
}

void MainWindow::openShiftRecords()
{
    if (rights::permit(this, permissions::Command::ShiftRecords))
        modal::open<ShiftRecordsWindow>(this);
}
