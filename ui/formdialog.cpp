#include "ui/formdialog.h"

#include "data/desksession.h"
#include "data/dataset.h"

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
    if (m_centred) {
        QScreen *screen = this->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            move(screen->availableGeometry().center() - rect().center());
    }
    onFirstShow();
}

void FormDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

DataSet *FormDialog::sharedQuery(const char *name)
{
    auto *query = new DataSet(deskSession()->connection, this);
    query->setObjectName(QLatin1String(name));
    return query;
}
