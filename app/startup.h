#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class DeskSession;
class DailyBackup;
class MainWindow;
class LoginWindow;

// The program entry's steps: desk session, main window, a login dialog that is
// never shown (its creation connects and reads the database version), then the
// event loop, whose first act is the main window's first showing (the login and
// the version gate). main() only creates the application and calls run().
namespace startup {

// What the command line asks for. "--login NAME" logs NAME in at the first
// showing, with the password read as one line from standard input (never
// from the command line, where other users could read it), through the login
// dialog's own check; "--quit-after-login" ends the program once the main
// window has been shown. Together they let a script check that an installed
// client starts, reaches its database and logs in. With "--quit-after-login"
// no message box waits for an answer: its text goes to standard error and the
// program ends with exit code 1 (a wrong password, a read-only database).
struct Options
{
    QString loginName;
    QString loginPassword;
    bool quitAfterLogin = false;
};
Options parseOptions(const QStringList &arguments, const std::function<QString()> &readPasswordLine);
const Options &options();
void setOptions(const Options &options);

class Program
{
public:
    Program();
    ~Program();

    // Creates the desk session, the main window and the hidden login dialog.
    // False when the connection could not be opened: the error box has been
    // shown and error() holds its text.
    bool begin();
    // Runs the event loop until the program ends; returns the exit code.
    int exec();

    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    LoginWindow *hiddenLogin() const { return m_hiddenLogin; }
    // The daily backup of an SQLite database (nullptr on PostgreSQL).
    DailyBackup *dailyBackup() const { return m_backup.get(); }
    QString error() const { return m_error; }

private:
    std::unique_ptr<DeskSession> m_session;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<DailyBackup> m_backup;
    LoginWindow *m_hiddenLogin = nullptr; // owned by the main window
    QString m_error;
};

// The whole run: begin() and exec(); after a failed connection an orderly stop
// with the error text on stderr and exit code 1; exit code 1 as well when a
// run with "--quit-after-login" met a message box.
int run();
// The same with the options given (the command line's, read by run()).
int run(const Options &options);

} // namespace startup
