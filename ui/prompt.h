#pragma once
#include "data/dberror.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// Every message box of the client goes through here. The program shows plain
// modal Qt message boxes; tests install a handler that records each request
// and answers it.
namespace prompt {

struct Request
{
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

using Handler = std::function<QMessageBox::StandardButton(const Request &)>;

QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons);

// The real box ask() shows when no handler is installed: centred on the
// screen when its parent is not visible, never narrower than its caption
// plus CaptionMargin pixels for the title bar's buttons.
constexpr int CaptionMargin = 160;
std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const QString &text, const QString &caption,
                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);

// A refusal: warning icon, OK, caption "提示信息" unless given.
void warn(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示信息"));

// A question before an irreversible step: question icon, Yes/No; true on Yes.
bool confirm(QWidget *parent, const QString &text, const QString &caption);

// The standard error box for a failed database action or conversion.
void showError(QWidget *parent, const QString &message);
// The same for a failure: a file's failure (FileError) is shown as it is,
// any other as showError(message) shows it.
void showError(QWidget *parent, const Failure &failure);
QString errorCaption();

// Installs a handler in place of real message boxes (nullptr restores them).
void setHandler(Handler handler);

// Runs an action; a Failure (a database error, a template that cannot be
// read, ...) ends it there and is shown in the standard error box.
// Returns false when the action ended with an error.
template <typename F> bool guard(QWidget *parent, F &&action)
{
    try {
        action();
        return true;
    } catch (const Failure &error) {
        showError(parent, error);
        return false;
    }
}

} // namespace prompt
