#include "app/startup.h"

#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "ui/chinese.h"
#include "ui/pictures.h"
#include "ui/prompt.h"
#include "ui/termination.h"
#include "ui/waitnotice.h"
#include "charge/drafts.h"
#include "data/dailybackup.h"
#include "data/desksession.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTextStream>
#include <cstdio>

namespace startup {

namespace {
Options &currentOptions()
{
    static Options o;
    return o;
}
// A backup's failure stays in the status bar (a temporary message would hide
// the clock and the operator, and go at the first status tip), at its right
// end, until the next backup or the end of the run.
void showBackupFailure(MainWindow *window, const QString &line)
{
    QStatusBar *bar = window->statusBar();
    auto *notice = bar->findChild<QLabel *>(QStringLiteral("backupNotice"));
    if (!notice) {
        notice = new QLabel(bar);
        notice->setObjectName(QStringLiteral("backupNotice"));
        notice->setStyleSheet(QStringLiteral("color: #b00000"));
        bar->addPermanentWidget(notice);
    }
    notice->setText(line);
    notice->setToolTip(line);
}
} // namespace

Options parseOptions(const QStringList &arguments, const std::function<QString()> &readPasswordLine)
{
    Options o;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--login") && i + 1 < arguments.size()) {
            o.loginName = arguments.at(++i);
            o.loginPassword = readPasswordLine();
        } else if (arguments.at(i) == QLatin1String("--quit-after-login")) {
            o.quitAfterLogin = true;
        }
    }
    return o;
}

const Options &options()
{
    return currentOptions();
}

void setOptions(const Options &options)
{
    currentOptions() = options;
}

Program::Program()
{
    termination::reset();
}

Program::~Program()
{
    // Windows first (the login dialogs are children of the main window), the
    // desk session and its connection last. A backup still running is
    // stopped first.
    m_backup.reset();
    m_mainWindow.reset();
    m_session.reset();
}

bool Program::begin()
{
    pictures::init();
    QApplication::setWindowIcon(pictures::programIcon());
    // The program ends by the main window's close or by a termination request,
    // never because the login dialog was the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    // A statement that waits for the server more than a second says so.
    waitnotice::install();

    m_session = std::make_unique<DeskSession>();
    m_mainWindow = std::make_unique<MainWindow>();
    m_hiddenLogin = new LoginWindow(m_mainWindow.get());
    if (!m_session->connection.isOpen()) {
        m_error = m_hiddenLogin->connectError();
        return false;
    }
    // Vouchers left by desks that died (crash, power cut) go at start-up.
    prompt::guard(nullptr, [&] { drafts::sweep(m_session->connection); });
    // The embedded database is backed up once a day without anyone asking;
    // only a failure shows, as one line in the status bar.
    Connection &connection = m_session->connection;
    if (connection.engine() == Engine::Sqlite) {
        const QString file = connection.database().databaseName();
        m_backup = std::make_unique<DailyBackup>(connection, file, sqlitebackup::settings(file));
        MainWindow *window = m_mainWindow.get();
        QObject::connect(m_backup.get(), &DailyBackup::failed, window,
                         [window](const QString &line) { showBackupFailure(window, line); });
        QObject::connect(m_backup.get(), &DailyBackup::taken, window,
                         [window] { delete window->statusBar()->findChild<QLabel *>(QStringLiteral("backupNotice")); });
        m_backup->start();
    }
    return true;
}

int Program::exec()
{
    MainWindow *window = m_mainWindow.get();
    QMetaObject::invokeMethod(
        window, [window] { window->showFirstTime(); }, Qt::QueuedConnection);
    return QApplication::exec();
}

namespace {
// A scripted check has nobody to answer a message box: each box is written to
// standard error and answered at once (No to a question), and the run ends
// with exit code 1 instead of waiting, e.g. at a refused password.
bool scriptedBoxShown = false;

void answerBoxesOnStderr()
{
    scriptedBoxShown = false;
    prompt::setHandler([](const prompt::Request &request) {
        std::fprintf(stderr, "velmora: %s: %s\n", qUtf8Printable(request.caption), qUtf8Printable(request.text));
        scriptedBoxShown = true;
        termination::request();
        return (request.buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    });
}
} // namespace

int run()
{
    if (!chinese::install())
        std::fprintf(
            stderr,
            "velmora: Qt's Chinese translations (qtbase_zh_CN.qm) are missing; standard buttons speak English\n");
    return run(parseOptions(QCoreApplication::arguments(), [] {
        QTextStream in(stdin);
        return in.readLine();
    }));
}

int run(const Options &given)
{
    setOptions(given);
    if (given.quitAfterLogin)
        answerBoxesOnStderr();
    int code = 1;
    {
        Program program;
        if (!program.begin())
            std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(program.error()));
        else
            code = program.exec();
    }
    if (given.quitAfterLogin) {
        prompt::setHandler(nullptr);
        if (scriptedBoxShown)
            code = 1;
    }
    return code;
}

} // namespace startup
