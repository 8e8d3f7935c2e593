/*
 * Checks the current account against the permissions table; an empty refusal text means the
 * command may run.
 */
#include "ui/rights.h"

#include "ui/prompt.h"

namespace rights {

bool permit(QWidget *parent, permissions::Command command)
{
    const QString refusal = permissions::refusal(permissions::current(), command);
    if (refusal.isEmpty())
        return true;
    prompt::warn(parent, refusal);
    return false;
}

} // namespace rights
