#pragma once
#include "ui/formdialog.h"

class DataSet;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace loginwindow {
// True once an operator has logged in during this run; never reset by the client.
extern bool someoneLoggedIn;
} // namespace loginwindow

// Form TForm3 (unit denglu): the login.
// The login dialog. Its creation connects to the database and reads the
// database version; showing it lists the operators; a successful login fills
// the shared state and writes the log entry. Closing it without a login ends
// the program.
class LoginWindow : public FormDialog
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);
    ~LoginWindow() override;

    // The error text of a connection that could not be opened at creation.
    QString connectError() const { return m_connectError; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void logIn();
    void endProgram();
    void onNameChosen();

private:
    void connectAndReadVersion();
    void onFirstShow() override;
    bool mayClose();

    QFrame *boxPanel;
    QLabel *nameLabel;
    QComboBox *nameBox;
    QLabel *passwordLabel;
    QLineEdit *passwordEdit;
    QPushButton *okButton;
    QPushButton *closeButton;
    DataSet *accounts;
    QString m_connectError;
};
