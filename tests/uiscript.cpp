/*
 * For the lifetime of a UiScript, records every message box and answers it from a queue, and runs
 * every modal dialog through a hook instead of an event loop of its own: the dialog is shown,
 * handed to the first driver queued for its objectName, closed, and its result returned. The
 * destructor removes both handlers, so only one UiScript should be alive at a time.
 */
#include "uiscript.h"

#include <QApplication>

UiScript::UiScript()
{
    prompt::setHandler([this](const prompt::Request &request) {
        messages << request;
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // Default answer: No when the box offers it, otherwise Ok.
        return (request.buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    });
    modal::setHook([this](QDialog *dialog) {
        windowsOpened << dialog->objectName();
        // The result is Rejected unless a driver accepts the dialog.
        dialog->setResult(QDialog::Rejected);
        dialog->show();
        QApplication::processEvents();
        // operator[] creates an empty queue for a name with no driver, so such a window is simply
        // shown and closed.
        QList<Driver> &queue = m_drivers[dialog->objectName()];
        if (!queue.isEmpty()) {
            Driver driver = queue.takeFirst();
            driver(dialog);
        }
        if (dialog->isVisible())
            dialog->close();
        QApplication::processEvents();
        return dialog->result();
    });
}

UiScript::~UiScript()
{
    prompt::setHandler(nullptr);
    modal::setHook(nullptr);
}

void UiScript::answer(QMessageBox::StandardButton button)
{
    m_answers << button;
}

QStringList UiScript::shown() const
{
    QStringList list;
    for (const prompt::Request &r : messages)
        list << r.caption + QLatin1Char('|') + r.text;
    return list;
}

void UiScript::onWindow(const QString &objectName, Driver driver)
{
    m_drivers[objectName] << std::move(driver);
}
