#include "data/errortext.h"

#include <QStringList>

namespace errortext {
namespace {

bool mentions(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (text.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

Cause causeOf(const QString &t)
{
    if (mentions(t, {"database or disk is full", "no space left on device", "could not extend file",
                     "could not write to file", "disk full"}))
        return Cause::DiskFull;
    if (mentions(t, {"readonly database", "read-only", "read only"}))
        return Cause::ReadOnly;
    if (mentions(t, {"database is locked", "database table is locked", "lock timeout", "could not obtain lock",
                     "deadlock detected"}))
        return Cause::Locked;
    if (mentions(t, {"canceling statement due to statement timeout", "canceling statement due to user request"}))
        return Cause::TooSlow;
    if (mentions(t, {"server closed the connection", "terminating connection", "connection to server was lost",
                     "no connection to the server", "could not receive data from server",
                     "could not send data to server", "ssl connection has been closed", "connection not open"}))
        return Cause::ConnectionLost;
    if (mentions(t, {"could not connect to server", "connection refused", "could not translate host name",
                     "timeout expired", "no route to host", "network is unreachable", "connection to server at",
                     "the database system is starting up", "the database system is shutting down"}))
        return Cause::Unreachable;
    return Cause::None;
}

QString sentence(Cause cause)
{
    switch (cause) {
    case Cause::DiskFull:
        return QStringLiteral("磁盘空间已满(或数据库已到大小上限),这次操作没有保存。请清理磁盘空间后再试。");
    case Cause::Locked:
        return QStringLiteral("数据库正被另一个前台占用,这次操作没有保存。请稍候再试。");
    case Cause::ReadOnly:
        return QStringLiteral("数据库是只读的(文件或文件夹没有写入权限),这次操作没有保存。请联系管理员。");
    case Cause::Unreachable:
        return QStringLiteral("无法连接数据库服务器,这次操作没有完成。请检查服务器是否开启、网络是否连通。");
    case Cause::ConnectionLost:
        return QStringLiteral("与数据库服务器的连接已断开,这次操作没有完成。请检查网络后再试。");
    case Cause::TooSlow:
        return QStringLiteral("数据库服务器处理时间过长,这条语句已被取消,这次操作没有完成。请稍后再试,或缩小查询范围。");
    case Cause::None:
        break;
    }
    return QString();
}

QString detailMarker()
{
    return QStringLiteral("数据库的原话:");
}

QString explain(const QString &driverText)
{
    const QString text = driverText.trimmed();
    if (text.isEmpty())
        return QStringLiteral("数据库操作失败,数据库没有说明原因。这次操作没有完成。");
    if (text.contains(detailMarker()))
        return driverText;
    const Cause cause = causeOf(text);
    if (cause == Cause::None)
        return driverText;
    return sentence(cause) + QStringLiteral("\n\n") + detailMarker() + text;
}

} // namespace errortext
