#include "ui/formdialog.h"

#include "data/desksession.h"
#include "data/dataset.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>

FormDialog::FormDialog(QWidget *parent) : QDialog(parent) {}

void FormDialog::setMaximised()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    setWindowState(Qt::WindowMaximized);
}

void FormDialog::setSizableMaximised()
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    setMaximised();
}

void FormDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later showings (restored from the task bar, shown again) change nothing.
    if (m_shown)
        return;
    m_shown = true;
    QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        const bool fitted = !isMaximized() && fitToScreen(available);
        if (m_centred || fitted) {
            // The frame is what is centred (move() places the frame).
            const QSize outer = frameGeometry().size();
            move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
        }
    }
    onFirstShow();
}

bool FormDialog::fitToScreen(const QRect &available)
{
    // The frame (title bar, borders) goes round the window, inside the screen too.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = available.size() - frame;
    if (width() <= room.width() && height() <= room.height())
        return false;
    // A historic size the screen cannot hold, fixed sizes included.
    const QSize fitted = size().boundedTo(room);
    if (minimumSize() == maximumSize())
        setFixedSize(fitted);
    else
        setMinimumSize(minimumSize().boundedTo(fitted));
    resize(fitted);
    return true;
}

void FormDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // A focused button that Enter did not press itself (not an auto-default
    // one) hands the key on to its window: it presses that button here, not
    // the window's default.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget());
            button && button->isEnabled() && button->isVisible() && !button->isCheckable()) {
            event->accept();
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

DataSet *FormDialog::sharedQuery(const char *name)
{
    auto *query = new DataSet(deskSession()->connection, this);
    query->setObjectName(QLatin1String(name));
    return query;
}
