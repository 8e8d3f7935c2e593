/*
 * Sends every modal show through one hook; when a hook is set, it replaces exec() and its return
 * value is the result.
 */
#include "ui/modal.h"

namespace modal {
namespace {
Hook &hook()
{
    static Hook h;
    return h;
}
} // namespace

int exec(QDialog *dialog)
{
    // The dialog is never deleted when it closes, so callers such as open() keep ownership of it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (hook())
        return hook()(dialog);
    return dialog->exec();
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

} // namespace modal
