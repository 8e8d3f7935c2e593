/*
 * Checks a name and password against the users table through passwordhash::verify, and on a match
 * rewrites a legacy plain-text password as a hash. check() then reads the row that findAccount()
 * left current, and setPassword() writes to whatever row is current.
 */
#include "data/login.h"

#include "data/passwordhash.h"
#include "data/textutil.h"

namespace login {

bool findAccount(DataSet &accounts, const QString &name, const QString &password)
{
    const QString typedPassword = textutil::trim(password);
    accounts.close();
    accounts.open(QStringLiteral("select * from users where 用户名=") + textutil::quote(textutil::trim(name)));
    // Several accounts may share a name; each is tried in order, and the first whose password
    // verifies stays current.
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        // NULL reads as the empty text: an account set up without a password.
        const QString stored = accounts.asText(QStringLiteral("密码"));
        if (!passwordhash::verify(stored, typedPassword))
            continue;
        // An account from before hashing: its plain-text password goes now.
        if (!stored.isEmpty() && !passwordhash::isHash(stored))
            setPassword(accounts, typedPassword);
        return true;
    }
    return false;
}

Outcome check(DataSet &accounts, const QString &name, const QString &password)
{
    Outcome outcome;
    // An unknown name and a wrong password give the same default Outcome: ok is false and both
    // texts are empty.
    if (!findAccount(accounts, name, password))
        return outcome;
    outcome.ok = true;
    outcome.operatorName = textutil::trim(name);
    outcome.chargePermission = textutil::trim(accounts.asText(QStringLiteral("开票")));
    return outcome;
}

void setPassword(DataSet &accounts, const QString &password)
{
    accounts.edit();
    const QString stored = passwordhash::hash(password);
    accounts.setText(QStringLiteral("密码"), stored.isEmpty() ? QStringLiteral("") : stored); // never NULL
    accounts.post();
}

} // namespace login
