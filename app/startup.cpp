#include "app/startup.h"

#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "ui/chinese.h"
#include "ui/pictures.h"
#include "ui/prompt.h"
#include "ui/termination.h"
#include "ui/waitnotice.h"
#include "charge/drafts.h"
#include "data/desksession.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>

namespace startup {

namespace {
Options &currentOptions()
{
    static Options o;
    return o;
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
    // desk session and its connection last.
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
