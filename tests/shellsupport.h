#pragma once
// Helpers for tests of the application shell: operator accounts and the log.
#include <QString>
#include <QStringList>

namespace shelltest {

// Adds an operator account. A null `charge` stores NULL in 开票.
void addAccount(const QString &name, const QString &storedPassword, const QString &charge);

// The stored 密码 of the first account with this name.
QString storedPassword(const QString &name);

// Rows of the operation log.
QStringList logContents();
// Rows of the operation log of the database a connection string names, read
// on a connection of its own (the desk's may be gone or belong to a program).
QStringList logContentsOf(const QString &connectionString);

} // namespace shelltest
