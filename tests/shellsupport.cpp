/*
 * Writes operator accounts and reads accounts and the log with the testdb helpers, so all of these
 * use the desk session's connection. Values are quoted with textutil::quote. logContentsOf instead
 * opens a connection of its own, under its own name.
 */
#include "shellsupport.h"

#include "testdb.h"

#include "data/desksession.h"
#include "data/textutil.h"

#include <QSqlQuery>

namespace shelltest {

void addAccount(const QString &name, const QString &storedPassword, const QString &charge)
{
    // Only a null QString becomes SQL null. An empty but non-null charge is quoted and stored as
    // empty text.
    testdb::exec(QStringLiteral("insert into users (用户名, 密码, 开票) values (%1, %2, %3)")
                     .arg(textutil::quote(name), textutil::quote(storedPassword),
                          charge.isNull() ? QStringLiteral("null") : textutil::quote(charge)));
}

QString storedPassword(const QString &name)
{
    // When names repeat, order by 编号 together with scalar's first value picks the lowest-numbered
    // account. It gives "" when there is no such account and "<null>" when the password is NULL.
    return testdb::scalar(QStringLiteral("select 密码 from users where 用户名=") + textutil::quote(name) +
                          QStringLiteral(" order by 编号"));
}

QStringList logContents()
{
    return testdb::column(QStringLiteral("select content from log"));
}

QStringList logContentsOf(const QString &connectionString)
{
    Connection c(QStringLiteral("shelltest-log"));
    c.open(connectionString);
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("select content from log"));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

} // namespace shelltest
