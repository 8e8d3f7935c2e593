#pragma once
// Helpers for tests of the application shell: operator accounts and a clean
// start for the process-wide values the login and the start-up keep.
#include <QString>

namespace shelltest {

// Adds an operator account. A null `charge` stores NULL in 开票.
void addAccount(const QString &name, const QString &storedPassword, const QString &charge);

// The stored 密码 of the first account with this name.
QString storedPassword(const QString &name);

// Shared state emptied, no operator logged in, no termination requested.
void resetProcessState();

// Rows of the operation log.
QStringList logContents();

} // namespace shelltest
