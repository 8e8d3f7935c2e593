#pragma once
#include "data/connection.h"
#include "data/dataset.h"

#include <QString>

// Operator accounts as the operator management keeps them: who may be added
// and deleted, and the administrator's own tools (charge permission, password
// reset). Every check compares trimmed names.
namespace operators {

// The administrator's account name.
QString administrator();

// The accounts list; the administrator also sees who may charge (开票). It
// never holds the password hashes.
QString listStatement(bool forAdministrator);

// The warning before adding `name` (trimmed; must not be empty), or the empty
// text: a name that an account already has. Throws DbError.
QString addRefusal(Connection &connection, const QString &name);
// Adds the account (the name trimmed, the empty password) with its
// operation-log entry, and reads the list again, the new account current.
void add(DataSet &list, const QString &name, const QString &administratorName);

// The warning before deleting the account `name` as `currentOperator`, or the
// empty text: the administrator's account and one's own are never deleted.
QString deleteRefusal(const QString &name, const QString &currentOperator);

// Deletes the list's current account with its operation-log entry, and
// reads the list again. An account already gone is an error.
void remove(DataSet &list, const QString &administratorName);

// The administrator's changes to the list's current account, each written
// together with its operation-log entry, and the list's row re-read.
// The charge permission: 开票 "是", or empty when withdrawn.
void setChargePermission(DataSet &list, bool allowed, const QString &administratorName);
// Back to the empty password, so a forgotten one can be set anew.
void resetPassword(DataSet &list, const QString &administratorName);

} // namespace operators
