#include "app/startup.h"

#include "app/denglu.h"
#include "app/mainform.h"
#include "app/pictures.h"
#include "app/prompt.h"
#include "charge/drafts.h"
#include "data/data.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

namespace startup {
namespace {
bool requested = false;
bool endingQueued = false;

void endNow()
{
    endingQueued = false;
    // Hiding a dialog ends its modal loop; the main window goes with it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->isVisible())
            w->hide();
    // Only a running loop is told to end: exit() outside of one would make the
    // next modal loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}
} // namespace

void requestTermination()
{
    requested = true;
    if (endingQueued)
        return;
    endingQueued = true;
    QMetaObject::invokeMethod(qApp, &endNow, Qt::QueuedConnection);
}

bool terminationRequested()
{
    return requested;
}

void resetTermination()
{
    requested = false;
}

Program::Program()
{
    resetTermination();
}

Program::~Program()
{
    // Windows first (the login dialogs are children of the main window), the
    // data module and its connection last.
    m_mainWindow.reset();
    m_dataModule.reset();
}

bool Program::begin()
{
    pictures::init();
    QApplication::setWindowIcon(pictures::programIcon());
    // The program ends by the main window's close or by a termination request,
    // never because the login dialog was the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);

    m_dataModule = std::make_unique<Tkvddm>();
    m_mainWindow = std::make_unique<TForm1>();
    m_hiddenLogin = new TForm3(m_mainWindow.get());
    if (!m_dataModule->con1.isOpen()) {
        m_error = m_hiddenLogin->connectError();
        return false;
    }
    // Vouchers left by desks that died (crash, power cut) go at start-up.
    prompt::guard(nullptr, [&] { drafts::sweep(m_dataModule->con1); });
    return true;
}

int Program::exec()
{
    TForm1 *window = m_mainWindow.get();
    QMetaObject::invokeMethod(window, [window] { window->showFirstTime(); }, Qt::QueuedConnection);
    return QApplication::exec();
}

int run()
{
    Program program;
    if (!program.begin()) {
        std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(program.error()));
        return 1;
    }
    return program.exec();
}

} // namespace startup
