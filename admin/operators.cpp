#include "admin/operators.h"

#include "data/desksession.h"
#include "data/transaction.h"
#include "data/dberror.h"
#include "data/textutil.h"

namespace operators {

QString administrator()
{
    return QStringLiteral("系统管理员");
}

QString listStatement(bool forAdministrator)
{
    // Never 密码: a grid's cells are readable by every operator (through the
    // accessibility interface too), and the reset writes it without reading it.
    // In the order the accounts were made (without all columns SQLite would
    // read the name index, in name order).
    return forAdministrator ? QStringLiteral("select 编号,用户名,开票 from users order by 编号")
                            : QStringLiteral("select 编号,用户名 from users order by 编号");
}

QString addRefusal(Connection &connection, const QString &name)
{
    DataSet same(connection);
    same.open(QStringLiteral("select 编号 from users where 用户名=") + textutil::quote(textutil::trim(name)));
    return same.isEmpty() ? QString() : QStringLiteral("用户名不能重复,请注意!");
}

void add(DataSet &list, const QString &name, const QString &administratorName)
{
    // One statement: the name and the empty text, not NULL, as the password
    // (no password yet); the list holds no password column to write it into.
    // The log entry commits with the account.
    const QString account = textutil::trim(name);
    Connection &connection = list.connection();
    Transaction transaction(connection);
    connection.exec(QStringLiteral("insert into users (用户名,密码) values (") + textutil::quote(account) +
                    QStringLiteral(",'')"));
    writeLog(connection, QStringLiteral("增加人员:") + account, administratorName);
    transaction.commit();
    list.open();
    int added = -1;
    for (list.first(); !list.eof(); list.next())
        if (textutil::trim(list.asText(QStringLiteral("用户名"))) == account)
            added = list.currentRow();
    if (added >= 0)
        list.setCurrentRow(added);
}

QString deleteRefusal(const QString &name, const QString &currentOperator)
{
    const QString account = textutil::trim(name);
    if (account == administrator())
        return QStringLiteral("系统管理员不可以删除");
    if (account == textutil::trim(currentOperator))
        return QStringLiteral("自己不可以删除自己!");
    return QString();
}

void remove(DataSet &list, const QString &administratorName)
{
    if (!list.hasCurrentRow())
        throw DbError(QStringLiteral("没有选中人员"));
    Connection &connection = list.connection();
    const QString account = textutil::trim(list.asText(QStringLiteral("用户名")));
    const QString key = textutil::quote(list.asText(QStringLiteral("编号")));
    // The account row decides: one another desk deleted meanwhile is
    // reported, not logged as deleted again.
    Transaction transaction(connection);
    if (connection.execCount(QStringLiteral("delete from users where 编号=") + key) != 1)
        throw DbError(QStringLiteral("这个人员已被删除"));
    writeLog(connection, QStringLiteral("删除人员:") + account, administratorName);
    transaction.commit();
    const int row = list.currentRow();
    list.open();
    if (!list.isEmpty())
        list.setCurrentRow(qMin(row, list.recordCount() - 1));
}

namespace {

// Writes one column of the current account and the log entry together.
void changeAccount(DataSet &list, const QString &column, const QString &value, const QString &logText,
                   const QString &administratorName)
{
    if (!list.hasCurrentRow())
        throw DbError(QStringLiteral("没有选中人员"));
    Connection &connection = list.connection();
    const QString account = textutil::trim(list.asText(QStringLiteral("用户名")));
    const QString key = textutil::quote(list.asText(QStringLiteral("编号")));
    Transaction transaction(connection);
    if (connection.execCount(QStringLiteral("update users set ") + column + QStringLiteral("=") +
                             textutil::quote(value) + QStringLiteral(" where 编号=") + key) != 1)
        throw DbError(QStringLiteral("这个人员已被删除"));
    writeLog(connection, logText + account, administratorName);
    transaction.commit();
    const int row = list.currentRow();
    list.open();
    list.setCurrentRow(row);
}

} // namespace

void setChargePermission(DataSet &list, bool allowed, const QString &administratorName)
{
    changeAccount(list, QStringLiteral("开票"), allowed ? QStringLiteral("是") : QString(),
                  allowed ? QStringLiteral("授予开票权限:") : QStringLiteral("收回开票权限:"), administratorName);
}

void resetPassword(DataSet &list, const QString &administratorName)
{
    changeAccount(list, QStringLiteral("密码"), QString(), QStringLiteral("清空密码:"), administratorName);
}

} // namespace operators
