/*
 * Sends every message box through one optional handler: when one is set, each request goes to it
 * instead of a QMessageBox, which is how a scripted run answers boxes on standard error. warn,
 * confirm and showError are thin forms of ask.
 */
#include "app/prompt.h"

#include "data/errortext.h"

namespace prompt {
namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &caption,
                                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    // The handler's button is returned as it is; with no handler, a real modal box is shown.
    if (handler())
        return handler()({text, caption, icon, buttons});
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    return QMessageBox::StandardButton(box.exec());
}

void warn(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, text, caption, QMessageBox::Warning, QMessageBox::Ok);
}

bool confirm(QWidget *parent, const QString &text, const QString &caption)
{
    // Only Yes counts as agreement; No, or a handler answering No, gives false.
    return ask(parent, text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString errorCaption()
{
    return QStringLiteral("错误");
}

void showError(QWidget *parent, const QString &message)
{
    ask(parent, errortext::explain(message), errorCaption(), QMessageBox::Critical, QMessageBox::Ok);
}

void setHandler(Handler h)
{
    // Passing nullptr restores the real boxes.
    handler() = std::move(h);
}

} // namespace prompt
