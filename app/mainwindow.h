#pragma once
#include <QMainWindow>

class Picture;
class QAction;
class QFrame;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class LoginWindow;

// Form TForm1 (unit mainform): the main window.
// The main window: tool bar and menu open every function window, a picture
// fills the rest, the status bar shows the clock and the operator. Its first
// showing runs the login and the version gate.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The first showing, run by the event loop at start-up: the login, the
    // version gate, then the maximised window unless the program is ending.
    void showFirstTime();

    QString panelText(int panel) const;

signals:
    void firstShowingDone();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void showClock(); // the clock and the operator in the status bar

private:
    void showVersionAndClock();
    void logInAndCheckVersion();
    bool confirmClose();

    QToolButton *addToolButton(const QString &name, const QString &caption, const QString &picture,
                               void (MainWindow::*handler)());
    QAction *addMenuItem(QMenu *menu, const QString &name, const QString &caption, void (MainWindow::*handler)());

    // One function per window command; the tool bar and the menu share them.
    void openFrontDeskIfPermitted(); // the charge-permission gate of both routes
    void openFrontDesk();
    void openDailyReport();
    void openChargeDetails();
    void openRefundDetails();
    void openOwnerRegister();
    void openOperators();
    void openPasswordChange();
    void openReceivables();
    void openArrears();
    void openVoucherLookup();
    void openCollectionStats();
    void openAbout();
    void openLog();
    void openShiftClose();
    void openShiftRecords();
    void exitProgram();

    QMenuBar *mainMenu;
    QToolBar *toolBar;
    QFrame *picturePanel;
    Picture *background;
    QStatusBar *statusLine;
    QLabel *statusPanels[6];
    QTimer *clockTimer;
    LoginWindow *m_login = nullptr; // the login of the first showing; stays hidden
};
