/*
 * Gives the operator feedback for the database waits that serverwait reports through its hook:
 * install() registers show(), which sets a wait cursor and a status-bar note on Begin, only
 * repaints on Tick, and undoes both on End.
 */
#include "ui/waitnotice.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>

namespace waitnotice {
namespace {

QStatusBar *statusBar()
{
    // Prefers the active main window's status bar, then the first visible main window that has
    // one; null when neither exists.
    if (auto *active = qobject_cast<QMainWindow *>(QApplication::activeWindow()))
        if (active->statusBar())
            return active->statusBar();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(window))
            if (main->isVisible() && main->statusBar())
                return main->statusBar();
    return nullptr;
}

// Paints now what changed, without running the event loop.
void repaintWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
}

// The status bar that got the note on Begin; QPointer becomes null if it is destroyed before End.
QPointer<QStatusBar> noted;

} // namespace

QString note()
{
    return QStringLiteral("正在等待数据库服务器…");
}

void show(serverwait::Phase phase)
{
    switch (phase) {
    case serverwait::Phase::Begin:
        QApplication::setOverrideCursor(Qt::WaitCursor);
        noted = statusBar();
        if (noted)
            noted->showMessage(note());
        repaintWindows();
        break;
    case serverwait::Phase::Tick:
        repaintWindows();
        break;
    case serverwait::Phase::End:
        QApplication::restoreOverrideCursor();
        // Clears only its own note, so a message shown meanwhile by other code stays.
        if (noted && noted->currentMessage() == note())
            noted->clearMessage();
        noted = nullptr;
        repaintWindows();
        break;
    }
}

void install()
{
    serverwait::setHook(&show);
}

} // namespace waitnotice
