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
class TForm3;

// The main window: tool bar and menu open every function window, a picture
// fills the rest, the status bar shows the clock and the operator. Its first
// showing runs the login and the version gate.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The first showing, run by the event loop at start-up: the login, the
    // version gate, then the maximised window unless the program is ending.
    void showFirstTime();

    QString panelText(int panel) const;

signals:
    void firstShowingDone();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void btn1Click();
    void btn3Click();
    void btn5Click();
    void btn7Click();
    void btn9Click();
    void btn11Click();
    void N3Click();
    void N13Click();
    void N4Click();
    void N7Click();
    void N5Click();
    void N14Click();
    void N9Click();
    void N12Click();
    void N11Click();
    void tmr1Timer();

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();

    QToolButton *addToolButton(const QString &name, const QString &caption, const QString &picture,
                               void (TForm1::*handler)());
    QAction *addMenuItem(QMenu *menu, const QString &name, const QString &caption, void (TForm1::*handler)());

    // One function per window command.
    void frontDeskWithPermission(); // the charge-permission gate of both routes
    void openFrontDesk();
    void openDailyReport();
    void openChargeDetails();
    void openRefundDetails();
    void openOwnerRegister();
    void openOperators();
    void openPasswordChange();
    void openReceivables();
    void openVoucherLookup();
    void openAbout();
    void openLog();

    QMenuBar *mm1;
    QToolBar *tlb1;
    QFrame *Panel1;
    Picture *img1;
    QStatusBar *stat1;
    QLabel *panels[6];
    QTimer *tmr1;
    TForm3 *m_login = nullptr; // the login of the first showing; stays hidden
};
