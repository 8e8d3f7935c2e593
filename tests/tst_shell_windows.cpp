// The login dialog, the main window and the About box on both engines, driven
// through their controls; every message box is seen with caption, icon and
// buttons.
#include "fixtures.h"
#include "testdb.h"
#include "shellsupport.h"
#include "uiscript.h"

#include "app/loginwindow.h"
#include "app/aboutwindow.h"
#include "app/mainwindow.h"
#include "app/maker.h"
#include "app/startup.h"
#include "ui/chinese.h"
#include "ui/termination.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/passwordhash.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

using shelltest::addAccount;

namespace {
// Looks a menu command up by its objectName through fixture::control, so a test can trigger it as
// a click on the menu would.
QAction *menuItem(QWidget *window, const char *name)
{
    return fixture::control<QAction>(window, name);
}

// Flattens a recorded box into caption|text|icon|buttons, so one QCOMPARE checks all four parts
// and a mismatch prints each of them; the icon and the button flags appear as their integer
// values.
QString warningLine(const prompt::Request &r)
{
    return QStringLiteral("%1|%2|%3|%4").arg(r.caption, r.text).arg(int(r.icon)).arg(int(r.buttons));
}

// Builds the line a test expects in the same field order and with the same int casts as
// warningLine; if the two differ in either, no comparison can match.
QString expected(const QString &caption, const QString &text, QMessageBox::Icon icon,
                 QMessageBox::StandardButtons buttons)
{
    return QStringLiteral("%1|%2|%3|%4").arg(caption, text).arg(int(icon)).arg(int(buttons));
}
} // namespace

// Each private slot runs between init and cleanup, so every test starts after a process reset and
// with a database session of its own.
class TestShell : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;

private slots:
    void init()
    {
        fixture::resetProcess();
        // The session is created with admin-pw, the password the login tests type for the
        // administrator account.
        session = std::make_unique<testdb::Session>(QStringLiteral("admin-pw"));
    }
    void cleanup()
    {
        QApplication::processEvents(); // a queued termination ends here, not in the next test
        // Released only after the queued events have run, so anything they do still finds the
        // session in place.
        session.reset();
        // Called with an empty QDateTime after every test, so a time pinned by one test does not
        // carry into the next.
        appclock::pin(QDateTime());
    }

    // --- the standard texts and boxes ---

    // Qt's own buttons speak Chinese; a short refusal keeps room for its
    // caption; a box over a hidden window is centred on the screen.
    void standardBoxes()
    {
        // Must succeed before any box is built, because the button texts compared next depend on
        // it.
        QVERIFY(chinese::install());
        auto question = prompt::makeBox(nullptr, "你确定要关闭本系统吗?", "关闭确认", QMessageBox::Question,
                                        QMessageBox::Yes | QMessageBox::No);
        // The standard Yes and No buttons carry the translated text together with their
        // accelerator, so Alt+Y and Alt+N still work.
        QCOMPARE(question->button(QMessageBox::Yes)->text(), QString("是(&Y)"));
        QCOMPARE(question->button(QMessageBox::No)->text(), QString("否(&N)"));

        // Never shown, so the refusal built over it must not keep it as parent and must place
        // itself on the screen instead.
        QWidget hiddenWindow;
        hiddenWindow.setGeometry(0, 0, 200, 100);
        auto refusal =
            prompt::makeBox(&hiddenWindow, "请选择收费方式", "提示信息", QMessageBox::Warning, QMessageBox::Ok);
        QCOMPARE(refusal->button(QMessageBox::Ok)->text(), QString("确定"));
        QCOMPARE(refusal->parentWidget(), nullptr);
        refusal->show();
        // The box must be at least as wide as its caption text plus prompt::CaptionMargin, so a
        // short message cannot make it too narrow to show the caption.
        QVERIFY(refusal->width() >= refusal->fontMetrics().horizontalAdvance("提示信息") + prompt::CaptionMargin);
        const QPoint screenCentre = refusal->screen()->availableGeometry().center();
        // A Manhattan distance under 40 pixels between the two centres allows for frame and
        // rounding, yet still tells a screen-centred box from one placed over the 200x100 window
        // at the origin.
        QVERIFY((refusal->geometry().center() - screenCentre).manhattanLength() < 40);
    }

    // --- login dialog ---

    void loginDialogShowsTheOperators()
    {
        // 张三 has a hashed password and the permission 是; O'Brien has an empty password and 否.
        addAccount("张三", passwordhash::hash("secret"), "是");
        // The apostrophe checks that the list shows a name exactly as stored, quote included.
        addAccount("O'Brien", "", "否");
        LoginWindow dialog;
        QCOMPARE(dialog.windowTitle(), QString("系统登陆窗口"));
        QCOMPARE(dialog.size(), QSize(464, 213));
        // Equal minimum and maximum sizes keep the dialog at 464x213; together with the missing
        // maximise button, only minimising is left.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
        dialog.show();
        auto *nameBox = fixture::control<QComboBox>(&dialog, "cbb1");
        auto *passwordEdit = fixture::control<QLineEdit>(&dialog, "edt1");
        QStringList names;
        for (int i = 0; i < nameBox->count(); ++i)
            names << nameBox->itemText(i);
        // The administrator of the fresh database comes first, then the two accounts in the order
        // addAccount created them.
        QCOMPARE(names, QStringList({"系统管理员", "张三", "O'Brien"}));
        QCOMPARE(nameBox->currentText(), QString("系统管理员"));
        QVERIFY(nameBox->isEditable());
        // With a name already chosen, focus starts in the password box.
        QCOMPARE(dialog.focusWidget(), passwordEdit);
        QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(fixture::control<QLabel>(&dialog, "lbl1")->text(), QString("用户名:"));
        QCOMPARE(fixture::control<QLabel>(&dialog, "lbl1")->buddy(), nameBox);
        QCOMPARE(fixture::control<QLabel>(&dialog, "lbl2")->text(), QString("密码:"));
        QCOMPARE(fixture::control<QLabel>(&dialog, "lbl2")->buddy(), passwordEdit);
        auto *ok = fixture::control<QPushButton>(&dialog, "Button1");
        auto *close = fixture::control<QPushButton>(&dialog, "Button2");
        QCOMPARE(ok->text(), QString("确定(&O)"));
        QCOMPARE(close->text(), QString("关闭(&C)"));
        // Being the default button, OK also receives Enter from the text fields, which
        // enterPressesOk relies on.
        QVERIFY(ok->isDefault());
        // Keyboard order: name, password, OK, close.
        const QList<QWidget *> stops = {nameBox, passwordEdit, ok, close};
        QList<QWidget *> order;
        // nextInFocusChain also visits widgets that are not stops, such as the labels, so only the
        // four controls are kept, each at its first visit.
        for (QWidget *w = nameBox; order.size() < 4; w = w->nextInFocusChain())
            if (stops.contains(w) && !order.contains(w))
                order << w;
        QCOMPARE(order, stops);
    }

    void picking_aNameMovesFocusToThePassword()
    {
        // Index 1 of the name list is this account, right after the administrator.
        addAccount("张三", "", "是");
        LoginWindow dialog;
        dialog.show();
        auto *nameBox = fixture::control<QComboBox>(&dialog, "cbb1");
        nameBox->setFocus();
        // The signal is emitted directly, as picking an entry with mouse or keyboard would emit
        // it.
        emit nameBox->activated(1);
        QCOMPARE(dialog.focusWidget(), fixture::control<QLineEdit>(&dialog, "edt1"));
    }

    void wrongThenRightPasswordWritesOneEntry()
    {
        // UiScript records the warning instead of showing a modal box, so click() returns at once
        // and the box can be inspected.
        UiScript ui;
        LoginWindow dialog;
        dialog.show();
        auto *nameBox = fixture::control<QComboBox>(&dialog, "cbb1");
        auto *passwordEdit = fixture::control<QLineEdit>(&dialog, "edt1");
        // The name is set as typed text, not by choosing a list entry.
        nameBox->setEditText("系统管理员");
        passwordEdit->setText("wrong");
        fixture::control<QPushButton>(&dialog, "Button1")->click();
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(warningLine(ui.messages[0]),
                 expected("系统提示", "对不起,密码错误!", QMessageBox::Warning, QMessageBox::Ok));
        // After a wrong password, the password box is emptied and refocused while the name stays,
        // so only the password has to be typed again.
        QCOMPARE(passwordEdit->text(), QString());
        QCOMPARE(dialog.focusWidget(), passwordEdit);
        QCOMPARE(nameBox->currentText(), QString("系统管理员"));
        QVERIFY(dialog.isVisible());
        // A failed try sets no login state, no operator and no log entry.
        QCOMPARE(loginwindow::someoneLoggedIn, false);
        QCOMPARE(shared.currentOperator, QString());
        QVERIFY(shelltest::logContents().isEmpty());

        passwordEdit->setText("admin-pw");
        fixture::control<QPushButton>(&dialog, "Button1")->click();
        // Still one message: a successful login adds no box.
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(loginwindow::someoneLoggedIn, true);
        QCOMPARE(shared.currentOperator, QString("系统管理员"));
        QCOMPARE(shared.chargePermission, QString("是"));
        // The login writes one log entry of the form "operator,进行了登陆操作的操作!".
        QCOMPARE(shelltest::logContents(), QStringList({"系统管理员,进行了登陆操作的操作!"}));
        // Pending events run first, so a queued termination would be seen; a successful login must
        // not request one.
        QApplication::processEvents();
        QVERIFY(!termination::requested());
    }

    void typedNameWithBlanksAndQuote()
    {
        UiScript ui;
        // The permission is stored with a blank on each side, and the password is hashed from it's
        // without blanks.
        addAccount("O'Brien", passwordhash::hash("it's"), " 是 ");
        LoginWindow dialog;
        dialog.show();
        fixture::control<QComboBox>(&dialog, "cbb1")->setEditText("  O'Brien\t"); // typed, not in the list when shown
        // Typed with blanks around it, yet accepted below: the password is matched without its
        // outer blanks.
        fixture::control<QLineEdit>(&dialog, "edt1")->setText(" it's ");
        fixture::control<QPushButton>(&dialog, "Button1")->click();
        // No warning: the name loses its spaces and tab and the password its blanks before the
        // check, and the quote in both causes no error.
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(shared.currentOperator, QString("O'Brien"));
        // The stored " 是 " reaches shared.chargePermission trimmed.
        QCOMPARE(shared.chargePermission, QString("是"));
        QCOMPARE(shelltest::logContents(), QStringList({"O'Brien,进行了登陆操作的操作!"}));
    }

    void nameAddedAfterShowingLogsIn()
    {
        UiScript ui;
        LoginWindow dialog;
        dialog.show();
        // Added after the dialog filled its list, so the typed name can only be found by looking
        // the account up when OK is clicked.
        addAccount("新人", "", QString());
        fixture::control<QComboBox>(&dialog, "cbb1")->setEditText("新人");
        fixture::control<QPushButton>(&dialog, "Button1")->click(); // empty password box
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(shared.currentOperator, QString("新人"));
        // A null permission given to addAccount arrives as an empty string after login.
        QCOMPARE(shared.chargePermission, QString(""));
    }

    void legacyPasswordUpgradedAtLogin()
    {
        UiScript ui;
        // A plain-text stored password, not a hash.
        addAccount("老王", "plain", "否");
        LoginWindow dialog;
        dialog.show();
        fixture::control<QComboBox>(&dialog, "cbb1")->setEditText("老王");
        fixture::control<QLineEdit>(&dialog, "edt1")->setText("plain");
        fixture::control<QPushButton>(&dialog, "Button1")->click();
        QVERIFY(ui.messages.isEmpty());
        // After the login with the plain password, the stored value has become a hash that still
        // verifies the same password.
        const QString stored = shelltest::storedPassword("老王");
        QVERIFY(passwordhash::isHash(stored));
        QVERIFY(passwordhash::verify(stored, "plain"));
    }

    void enterPressesOk_data()
    {
        QTest::addColumn<QString>("from");
        // Enter is tried from both fields; the row's value is the objectName of the field that has
        // focus.
        QTest::newRow("password box") << "edt1";
        QTest::newRow("name box") << "cbb1";
    }
    void enterPressesOk()
    {
        QFETCH(QString, from);
        UiScript ui;
        LoginWindow dialog;
        dialog.show();
        // The dialog is made the active window, so setFocus takes effect and the key event reaches
        // the focused field.
        QApplication::setActiveWindow(&dialog);
        auto *nameBox = fixture::control<QComboBox>(&dialog, "cbb1");
        // The name box keeps its preselected administrator, so only the password is set.
        fixture::control<QLineEdit>(&dialog, "edt1")->setText("admin-pw");
        QWidget *target =
            from == "cbb1" ? static_cast<QWidget *>(nameBox->lineEdit()) : fixture::control<QLineEdit>(&dialog, "edt1");
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(loginwindow::someoneLoggedIn, true);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(nameBox->count(), 1); // Enter adds nothing to the list
    }

    void closeButtonRequestsTerminationAfterTheHandler()
    {
        UiScript ui;
        LoginWindow dialog;
        dialog.show();
        fixture::control<QPushButton>(&dialog, "Button2")->click();
        // The request is made inside the click handler, while the dialog is still on screen.
        QVERIFY(termination::requested());
        QVERIFY(dialog.isVisible()); // until the event loop acts on the request
        QApplication::processEvents();
        QVERIFY(!dialog.isVisible());
        // Closing by this button writes no log entry and shows no box.
        QVERIFY(shelltest::logContents().isEmpty());
        QVERIFY(ui.messages.isEmpty());
    }

    void closeBoxWithoutLoginRequestsTermination()
    {
        LoginWindow dialog;
        dialog.show();
        // Escape does nothing here because the dialog has no cancel button.
        QTest::keyClick(&dialog, Qt::Key_Escape); // no cancel button: nothing happens
        QVERIFY(dialog.isVisible());
        QVERIFY(!termination::requested());
        // Closing the window with no one logged in is what requests termination.
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(termination::requested());
    }

    void closeAfterLoginEndsNothing()
    {
        UiScript ui;
        LoginWindow first;
        first.show();
        fixture::control<QLineEdit>(&first, "edt1")->setText("admin-pw");
        fixture::control<QPushButton>(&first, "Button1")->click();
        // someoneLoggedIn stays true after the first dialog's login, so closing a later dialog
        // does not request termination.
        QCOMPARE(loginwindow::someoneLoggedIn, true);
        LoginWindow second;
        second.show();
        second.close();
        QVERIFY(!termination::requested());
    }

    void creationReadsTheDatabaseVersion_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("version");
        // The version is taken exactly as stored, outer blanks included; with no system row it
        // becomes empty instead of keeping the earlier value.
        QTest::newRow("stored") << "update system set version=' v4 2026-01-01 '"
                                << " v4 2026-01-01 ";
        QTest::newRow("no row") << "delete from system"
                                << "";
    }
    void creationReadsTheDatabaseVersion()
    {
        QFETCH(QString, statement);
        QFETCH(QString, version);
        testdb::exec(statement);
        // Seeded with old, so the test sees that construction replaces it.
        shared.databaseVersion = "old";
        // Construction alone, before show(), opens the desk session's connection and reads the
        // version.
        LoginWindow dialog;
        QCOMPARE(shared.databaseVersion, version);
        QVERIFY(deskSession()->connection.isOpen());
    }

    void failedConnectionReportsAndKeepsTheVersion()
    {
        UiScript ui;
        // Names a file in a folder that does not exist, so the connection cannot be opened.
        testdb::writeIni("sqlite:/nonexistent-folder/none.db");
        shared.databaseVersion = "kept";
        LoginWindow dialog;
        // The constructor reports the failure once, with the error caption, the Critical icon and
        // the same text that connectError() returns.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, prompt::errorCaption());
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QVERIFY(!dialog.connectError().isEmpty());
        QCOMPARE(ui.messages[0].text, dialog.connectError());
        // A failed connection leaves the version untouched, unlike the empty version after a
        // successful read with no row.
        QCOMPARE(shared.databaseVersion, QString("kept"));

        dialog.show(); // the list cannot be filled: reported again
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages[1].icon, QMessageBox::Critical);
        // Nothing could be read, so the name list stays empty.
        QCOMPARE(fixture::control<QComboBox>(&dialog, "cbb1")->count(), 0);
        fixture::control<QPushButton>(&dialog, "Button1")->click(); // each try reports the error
        QCOMPARE(ui.messages.size(), 3);
        QCOMPARE(ui.messages[2].icon, QMessageBox::Critical);
        // The failed try logs no one in.
        QCOMPARE(loginwindow::someoneLoggedIn, false);
        // Termination is still requested, even though the connection failed.
        fixture::control<QPushButton>(&dialog, "Button2")->click();
        QVERIFY(termination::requested());
    }

    // --- main window ---

    void mainWindowParts()
    {
        MainWindow window;
        // The title is a fixed name followed by the local version, and constructing the window
        // stores that version in shared.localVersion.
        QCOMPARE(window.windowTitle(), QString("Velmora专用管理系统v3.0 2025-08-19"));
        QCOMPARE(shared.localVersion, QString("v3.0 2025-08-19"));

        auto *tlb1 = fixture::control<QToolBar>(&window, "tlb1");
        QStringList items;
        // Separators are recorded as |, so their places between the buttons are checked together
        // with the buttons.
        for (QAction *action : tlb1->actions()) {
            if (action->isSeparator()) {
                items << "|";
                continue;
            }
            // widgetForAction gives the button the toolbar made for the action; its objectName and
            // text identify it in the list.
            auto *button = qobject_cast<QToolButton *>(tlb1->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->size(), QSize(77, 70));
            QCOMPARE(button->iconSize(), QSize(70, 50));
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY(!button->icon().isNull());
            items << button->objectName() + ":" + button->text();
        }
        // btn9 and btn11 are the only neighbours with no separator between them.
        QCOMPARE(items,
                 QStringList({"|", "btn1:前台收费", "|", "btn3:报表查询", "|", "btn5:收费明细", "|", "btn7:退费明细",
                              "|", "btn13:欠费查询", "|", "btn14:收费统计", "|", "btn9:业主管理", "btn11:关闭系统"}));

        QStringList menu;
        // Each menu title is followed by its items, indented by two spaces, with a separator shown
        // as -; every top-level action must own a menu.
        for (QAction *top : fixture::control<QMenuBar>(&window, "mm1")->actions()) {
            menu << top->text();
            for (QAction *item : top->menu()->actions())
                menu << "  " + item->objectName() + ":" + (item->isSeparator() ? "-" : item->text());
        }
        // N10 is the only separator, placed just before the exit command.
        QCOMPARE(menu, QStringList({"【系统设置】", "  N3:内部职员", "  N13:修改密码", "【业务办理】", "  N4:前台收费",
                                    "  N15:交班结账", "【信息查询】", "  N7:报表查询", "  N5:应收查询",
                                    "  N14:单据查询", "  N16:交班记录", "  N17:欠费查询", "  N18:收费统计", "【系统】",
                                    "  N9:关于系统", "  N12:系统日志", "  N10:-", "  N11:退出系统"}));

        // The image lies on Panel1, and Panel1 is the central widget.
        QVERIFY(fixture::control<QWidget>(&window, "img1")->parentWidget() ==
                fixture::control<QFrame>(&window, "Panel1"));
        QCOMPARE(window.centralWidget(), fixture::control<QFrame>(&window, "Panel1"));
        QVERIFY(!window.windowIcon().isNull());
    }

    void statusBarPanelsAndClock()
    {
        // A pinned time on a whole second, so the expected clock text is fixed.
        appclock::pin(QDateTime(QDate(2025, 9, 12), QTime(8, 5, 7)));
        MainWindow window;
        auto *tmr1 = fixture::control<QTimer>(&window, "tmr1");
        // Armed for just past the next whole second, not polling.
        QVERIFY(tmr1->isActive());
        QVERIFY(tmr1->isSingleShot());
        // Any wait from 2 to 1002 ms is accepted, the range the next-second computation yields, so
        // the check holds at whatever millisecond the timer was armed.
        QVERIFY2(tmr1->interval() >= 2 && tmr1->interval() <= 1002, qPrintable(QString::number(tmr1->interval())));
        // A width of -1 marks the last panel, whose width is not checked; the text * marks the
        // clock panel, whose text is checked separately.
        struct Panel
        {
            int width;
            Qt::Alignment alignment;
            QString text;
        };
        const QList<Panel> panels = {
            {100, Qt::AlignRight, "当前时间是:"},   {150, Qt::AlignHCenter, "*"},
            {100, Qt::AlignHCenter, "当前操作员:"}, {100, Qt::AlignHCenter, "【】"},
            {100, Qt::AlignRight, "开发信息:"},     {-1, Qt::AlignLeft, maker::contactLine()},
        };
        for (int i = 0; i < panels.size(); ++i) {
            // Labels are found by the objectNames panel0 to panel5, in status-bar order.
            auto *label = fixture::control<QLabel>(&window, QStringLiteral("panel%1").arg(i).toLatin1().constData());
            if (panels[i].width > 0)
                QCOMPARE(label->width(), panels[i].width);
            // Only the horizontal part of the alignment is compared; vertical bits are masked off.
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, panels[i].alignment);
            if (panels[i].text != "*")
                QCOMPARE(label->text(), panels[i].text);
        }
        QVERIFY(maker::contactLine().startsWith("Ostrel 电话:"));
        QVERIFY(window.panelText(1).endsWith("08:05:07"));
        // Month and day are shown without leading zeros, while hours, minutes and seconds always
        // have two digits.
        QCOMPARE(window.panelText(1), QString("2025/9/12 08:05:07"));

        // Set after construction, so the operator panel only changes when showClock runs.
        shared.currentOperator = "张三";
        appclock::pin(QDateTime(QDate(2025, 9, 12), QTime(8, 5, 8)));
        // Invoked by name through the meta-object, so showClock must stay a slot or an invokable
        // method; one call refreshes both the clock and the operator panel.
        QMetaObject::invokeMethod(&window, "showClock");
        // The operator is shown inside 【】, which hold nothing when no one is logged in.
        QCOMPARE(window.panelText(3), QString("【张三】"));
        QVERIFY(window.panelText(1).endsWith("08:05:08"));
        // The single-shot timer is armed again, so the clock keeps running after each tick.
        QVERIFY(tmr1->isActive());
    }

    void clockWakesJustAfterEachSecond_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("wait");
        // Each row expects 1002 minus the milliseconds past the whole second: 0 gives 1002, 1
        // gives 1001, 500 gives 502 and 999 gives 3, so the wake-up always lands 2 ms into the
        // next second.
        QTest::newRow("on the second") << qint64(1757664307000) << 1002;
        QTest::newRow("just after") << qint64(1757664307001) << 1001;
        QTest::newRow("mid-second") << qint64(1757664307500) << 502;
        QTest::newRow("just before") << qint64(1757664307999) << 3;
    }
    void clockWakesJustAfterEachSecond()
    {
        QFETCH(qint64, now);
        QFETCH(int, wait);
        QCOMPARE(appclock::msecsToNextSecond(now), wait);
    }

    void chargePermissionGate_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("permission");
        QTest::addColumn<bool>("refused");
        // Each permission value is tried through the toolbar button and through the menu item,
        // which must behave alike.
        for (const char *route : {"btn1", "N4"}) {
            QTest::addRow("%s 是", route) << route << "是" << false;
            QTest::addRow("%s blanks around 是", route) << route << " 是 " << false;
            // The empty string stands for a NULL permission, which the test turns into a null
            // QString for addAccount.
            QTest::addRow("%s empty (NULL)", route) << route << "" << true;
            QTest::addRow("%s other text", route) << route << "否" << true;
        }
    }
    void chargePermissionGate()
    {
        QFETCH(QString, route);
        QFETCH(QString, permission);
        QFETCH(bool, refused);
        // The value as the login stores it: the account's 开票, trimmed.
        addAccount("收费员", "", permission.isEmpty() ? QString() : permission);
        UiScript ui;
        LoginWindow login;
        login.show();
        fixture::control<QComboBox>(&login, "cbb1")->setEditText("收费员");
        // The account has an empty password, so clicking OK without typing one logs in.
        fixture::control<QPushButton>(&login, "Button1")->click();
        QCOMPARE(shared.currentOperator, QString("收费员"));

        MainWindow window;
        window.show();
        if (route == "btn1")
            fixture::control<QToolButton>(&window, "btn1")->click();
        else
            menuItem(&window, "N4")->trigger();
        // Without permission, the refusal is the only box and no window opens; with it, TForm4 is
        // opened through the modal hook and no box is shown.
        if (refused) {
            QCOMPARE(ui.messages.size(), 1);
            QCOMPARE(warningLine(ui.messages[0]),
                     expected("提示信息", "对不起,你没有收费权限!", QMessageBox::Warning, QMessageBox::Ok));
            QVERIFY(ui.windowsOpened.isEmpty());
        } else {
            QVERIFY(ui.messages.isEmpty());
            QCOMPARE(ui.windowsOpened, QStringList({"TForm4"}));
        }
        // In both cases the main window stays open.
        QVERIFY(window.isVisible());
    }

    void closeQuestion_data()
    {
        QTest::addColumn<QString>("route");
        // An empty route stands for the window's close box.
        QTest::newRow("close box") << "";
        QTest::newRow("tool button") << "btn11";
        QTest::newRow("menu item") << "N11";
    }
    void closeQuestion()
    {
        QFETCH(QString, route);
        UiScript ui;
        MainWindow window;
        window.show();
        auto requestClose = [&] {
            if (route == "btn11")
                fixture::control<QToolButton>(&window, "btn11")->click();
            else if (route == "N11")
                menuItem(&window, "N11")->trigger();
            else
                window.close();
        };
        // The first attempt is answered No, the second Yes, in the order the answers are queued.
        ui.answer(QMessageBox::No);
        requestClose();
        // All three routes ask the same question with the same caption, icon and buttons.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(warningLine(ui.messages[0]), expected("关闭确认", "你确定要关闭本系统吗?", QMessageBox::Question,
                                                       QMessageBox::Yes | QMessageBox::No));
        // Pending events are run, so a close that had been queued would take effect before the
        // checks.
        QApplication::processEvents();
        QVERIFY(window.isVisible());
        QVERIFY(!termination::requested());

        ui.answer(QMessageBox::Yes);
        requestClose();
        QCOMPARE(ui.messages.size(), 2);
        // With Yes, the window is hidden and termination requested at once, without waiting for
        // the event loop.
        QVERIFY(!window.isVisible());
        QVERIFY(termination::requested());
    }

    void commandsOpenAFreshWindowEachTime()
    {
        UiScript ui;
        QStringList searchTexts;
        // Records what the room field holds on opening, then leaves text in it; a reused dialog
        // would show that text on the next opening.
        auto driver = [&](QDialog *lookup) {
            auto *roomEdit = fixture::control<QLineEdit>(lookup, "edt1");
            searchTexts << roomEdit->text();
            roomEdit->setText("left over");
        };
        // One driver per opening, since each opening takes the first driver queued for the name.
        ui.onWindow("TForm22", driver);
        ui.onWindow("TForm22", driver);
        MainWindow window;
        menuItem(&window, "N14")->trigger();
        menuItem(&window, "N14")->trigger();
        QCOMPARE(ui.windowsOpened, QStringList({"TForm22", "TForm22"}));
        QCOMPARE(searchTexts, QStringList({"", ""})); // nothing carried over
        // No TForm22 child is left under the main window after both openings.
        QVERIFY(window.findChildren<QDialog *>("TForm22").isEmpty()); // destroyed after closing
    }

    // --- About box ---

    void aboutBox_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("local");
        // An empty QByteArray keeps the id.ini the test session wrote; the other rows write their
        // own.
        QTest::newRow("both versions") << "update system set version='v3.1 2025-10-01'" << QByteArray()
                                       << "最新版本:v3.1 2025-10-01"
                                       << "本地版本:v3.0 2025-08-19";
        // Blanks around both versions are shown as read, not trimmed.
        QTest::newRow("shown untrimmed") << "update system set version=' v3.1 '"
                                         << QByteArray("[服务器地址]\n地址=@CS@\n版本= v2 \n") << "最新版本: v3.1 "
                                         << "本地版本: v2 ";
        // With no system row and no 版本 key, both labels end after their colon.
        QTest::newRow("no system row, no key")
            << "delete from system" << QByteArray("[服务器地址]\n地址=@CS@\n") << "最新版本:"
            << "本地版本:";
    }
    void aboutBox()
    {
        QFETCH(QString, statement);
        QFETCH(QByteArray, ini);
        QFETCH(QString, latest);
        QFETCH(QString, local);
        testdb::exec(statement);
        UiScript ui;
        MainWindow window;
        // Written after the main window exists, and with the session's connection string put in
        // place of @CS@ so the database stays reachable; the About box reads this new file, the
        // window title does not.
        if (!ini.isEmpty())
            testdb::writeIniText(ini.replace("@CS@", session->connectionString.toUtf8()));
        QStringList seen;
        // Runs while the About box is shown, before the hook would close it.
        ui.onWindow("TForm2", [&](QDialog *about) {
            QCOMPARE(about->windowTitle(), QString("关于系统"));
            QCOMPARE(about->size(), QSize(560, 286));
            QCOMPARE(about->minimumSize(), about->maximumSize());
            for (const char *name : {"lbl1", "lbl5", "lbl51", "lbl2", "lbl3", "lbl4"})
                seen << fixture::control<QLabel>(about, name)->text();
            QVERIFY(fixture::control<QWidget>(about, "img1")->size() == QSize(177, 78));
            // Button1 must close the box itself, so the hook has nothing left to close.
            fixture::control<QPushButton>(about, "Button1")->click();
            QVERIFY(!about->isVisible());
        });
        menuItem(&window, "N9")->trigger();
        QCOMPARE(ui.windowsOpened, QStringList({"TForm2"}));
        QCOMPARE(seen, QStringList({"Velmora专用系统", latest, local, "开发单位:Ostrel",
                                    "开发人员:" + maker::developer(), "开发日期:2025年8月"}));
        QVERIFY(ui.messages.isEmpty());
        // The main window keeps the version it read at start-up.
        QCOMPARE(window.windowTitle(), QString("Velmora专用管理系统v3.0 2025-08-19"));
    }

    void aboutBoxWithoutTheTable()
    {
        // Without the table, reading the latest version fails.
        testdb::exec("drop table system");
        UiScript ui;
        QStringList seen;
        ui.onWindow("TForm2", [&](QDialog *about) {
            seen << fixture::control<QLabel>(about, "lbl5")->text() << fixture::control<QLabel>(about, "lbl51")->text();
        });
        MainWindow window;
        menuItem(&window, "N9")->trigger();
        // The failed read is reported once as a Critical error with the error caption, and the box
        // still opens.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(ui.messages[0].caption, prompt::errorCaption());
        QCOMPARE(ui.windowsOpened, QStringList({"TForm2"})); // opened all the same
        // Both version labels then show only the local version text, without their usual prefixes.
        QCOMPARE(seen, QStringList({"v3.0 2025-08-19", "v3.0 2025-08-19"}));
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the .moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell_windows.moc"
