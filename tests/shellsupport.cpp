#include "shellsupport.h"

#include "testdb.h"

#include "data/desksession.h"
#include "data/textutil.h"

namespace shelltest {

void addAccount(const QString &name, const QString &storedPassword, const QString &charge)
{
    testdb::exec(QStringLiteral("insert into users (用户名, 密码, 开票) values (%1, %2, %3)")
                     .arg(textutil::quote(name), textutil::quote(storedPassword),
                          charge.isNull() ? QStringLiteral("null") : textutil::quote(charge)));
}

QString storedPassword(const QString &name)
{
    return testdb::scalar(QStringLiteral("select 密码 from users where 用户名=") + textutil::quote(name) +
                          QStringLiteral(" order by 编号"));
}

QStringList logContents()
{
    return testdb::column(QStringLiteral("select content from log"));
}

} // namespace shelltest
