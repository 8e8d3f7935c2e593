#pragma once
#include "data/permissions.h"

class QWidget;

namespace rights {

// True when the logged-in account may run `command`; otherwise shows the
// refusal (warning, "提示信息") and answers false. Every window asks here
// before a command that the table of rights restricts.
bool permit(QWidget *parent, permissions::Command command);

} // namespace rights
