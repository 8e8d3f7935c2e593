#include "ui/prompt.h"

#include "data/errortext.h"

#include <QGridLayout>
#include <QSpacerItem>

namespace prompt {
namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons)
{
    if (handler())
        return handler()({text, caption, icon, buttons});
    std::unique_ptr<QMessageBox> box = makeBox(parent, text, caption, icon, buttons);
    return QMessageBox::StandardButton(box->exec());
}

std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const QString &text, const QString &caption,
                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    // A box over a window that is not on screen (the hidden main window at
    // start-up) would be placed over where that window would be: without a
    // parent it is centred on the screen.
    if (parent && !parent->isVisible())
        parent = nullptr;
    auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, parent);
    box->setObjectName(QStringLiteral("messageBox"));
    // A box is as wide as its text; a short text would leave the title bar too
    // narrow for its caption beside the window buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const int captionRoom = box->fontMetrics().horizontalAdvance(caption) + CaptionMargin;
        grid->addItem(new QSpacerItem(captionRoom, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    return box;
}

void warn(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, text, caption, QMessageBox::Warning, QMessageBox::Ok);
}

bool confirm(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString errorCaption()
{
    return QStringLiteral("错误");
}

void showError(QWidget *parent, const QString &message)
{
    ask(parent, errortext::explain(message), errorCaption(), QMessageBox::Critical, QMessageBox::Ok);
}

void showError(QWidget *parent, const Failure &failure)
{
    if (dynamic_cast<const FileError *>(&failure))
        ask(parent, failure.message(), errorCaption(), QMessageBox::Critical, QMessageBox::Ok);
    else
        showError(parent, failure.message());
}

void setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace prompt
