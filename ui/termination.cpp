#include "ui/termination.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

namespace termination {
namespace {
bool requestedFlag = false;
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

void request()
{
    requestedFlag = true;
    if (endingQueued)
        return;
    endingQueued = true;
    QMetaObject::invokeMethod(qApp, &endNow, Qt::QueuedConnection);
}

bool requested()
{
    return requestedFlag;
}

void reset()
{
    requestedFlag = false;
}

} // namespace termination
