#pragma once
// Helpers for tests of the application shell: operator accounts and the log.
#include <QString>

namespace shelltest {

// Adds an operator account. A null `charge` stores NULL in 开票.
void addAccount(const QString &name, const QString &storedPassword, const QString &charge);

// The stored 密码 of the first account with this name.
QString storedPassword(const QString &name);

// Rows of the operation log.
QStringList logContents();

} // namespace shelltest
