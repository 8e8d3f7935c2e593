/*
 * Turns driver and file error texts into sentences for the operator. causeOf scans the text,
 * ignoring case, for known phrases in a fixed order and returns the first Cause that matches.
 * sentence gives each cause its message. explain puts that message before the original text, after
 * a marker, so an explained message is recognised and never explained twice. fileReason and
 * fileFailure do the same for the errno of a failed file write.
 */
#include "data/errortext.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace errortext {
namespace {

// True when any part occurs anywhere in the text, ignoring case.
bool mentions(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (text.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

// PostgreSQL's `relation "x" does not exist`, `database "x" does not exist`
// (and SQLite's "no such table"): the database lacks what set-up creates.
bool missingTables(const QString &text)
{
    static const QRegularExpression missing(QStringLiteral("(relation|database) \"[^\"]*\" does not exist"),
                                            QRegularExpression::CaseInsensitiveOption);
    return text.contains(missing) || mentions(text, {"no such table"});
}

// The amount that is no number, and the line when the text names it
// (exact_sum's `amount is not a number (单号 12): "abc"`, PostgreSQL's
// `invalid input syntax for type numeric: "abc"`).
QString notANumber(const QString &text)
{
    // The capture is greedy: for `not a number (单号 12): "abc"` it yields abc, the line pattern
    // yields 单号 12, and the sentence names both.
    static const QRegularExpression value(QStringLiteral(": \"(.*)\""));
    static const QRegularExpression line(QStringLiteral("not a number \\(([^)]*)\\)"));
    const QRegularExpressionMatch v = value.match(text);
    // Without a quoted value, the plain NotANumber sentence is used. The line part is added only
    // when the text names one, so PostgreSQL's wording gives the value alone.
    if (!v.hasMatch())
        return sentence(Cause::NotANumber);
    const QRegularExpressionMatch l = line.match(text);
    return QStringLiteral("数据库里的金额“%1”不是数字%2,无法合计,这次操作没有完成。请管理员改正这个金额。")
        .arg(v.captured(1), l.hasMatch() ? QStringLiteral("(") + l.captured(1) + QStringLiteral(")") : QString());
}

} // namespace

Cause causeOf(const QString &t)
{
    // The order matters because the phrases overlap. Disk-full comes first, then the server's
    // read-only phrases, which the generic "read-only" below would otherwise claim as ReadOnly.
    if (mentions(t, {"database or disk is full", "no space left on device", "could not extend file",
                     "could not write to file", "disk full"}))
        return Cause::DiskFull;
    // The server's words before SQLite's: "cannot execute INSERT in a
    // read-only transaction" (25006) on a standby or a primary set
    // read-only; libpq's "server is in hot standby mode" and "session is
    // read-only" when target_session_attrs=read-write found no writable server.
    if (mentions(t, {"read-only transaction", "read_only_sql_transaction", "(25006)", "session is read-only",
                     "hot standby mode", "recovery is in progress", "during recovery"}))
        return Cause::ServerReadOnly;
    // Reached only when no server read-only phrase matched, so this covers the local file cases
    // such as SQLite's "readonly database".
    if (mentions(t, {"readonly database", "read-only", "read only"}))
        return Cause::ReadOnly;
    if (mentions(t, {"database is locked", "database table is locked", "lock timeout", "could not obtain lock",
                     "deadlock detected"}))
        return Cause::Locked;
    // SQLite cannot open (or create the journal beside) its file: a folder
    // the desk may not write in, or a path that is no file.
    if (mentions(t, {"unable to open database file"}))
        return Cause::CannotOpen;
    if (mentions(t, {"disk i/o error", "input/output error", "could not read block", "could not fsync",
                     "database disk image is malformed"}))
        return Cause::IoError;
    // Before the unreachable server: libpq's refusals start with
    // "connection to server at … failed:" too.
    if (mentions(t, {"password authentication failed", "no password supplied", "authentication failed for user",
                     "no pg_hba.conf entry"}) ||
        QRegularExpression(QStringLiteral("role \"[^\"]*\" does not exist"), QRegularExpression::CaseInsensitiveOption)
            .match(t)
            .hasMatch())
        return Cause::Login;
    // A missing relation or database means set-up has not run; a missing role was already taken as
    // Login above.
    if (missingTables(t))
        return Cause::NotSetUp;
    if (mentions(t, {"canceling statement due to statement timeout", "canceling statement due to user request"}))
        return Cause::TooSlow;
    // Checked before Unreachable, whose list holds the generic "connection to server at" prefix.
    if (mentions(t, {"server closed the connection", "terminating connection", "connection to server was lost",
                     "no connection to the server", "could not receive data from server",
                     "could not send data to server", "ssl connection has been closed", "connection not open"}))
        return Cause::ConnectionLost;
    if (mentions(t, {"could not connect to server", "connection refused", "could not translate host name",
                     "timeout expired", "no route to host", "network is unreachable", "connection to server at",
                     "the database system is starting up", "the database system is shutting down"}))
        return Cause::Unreachable;
    // Checked last, so a conversion failure is NotANumber only when no storage or connection cause
    // matched.
    if (mentions(t, {"invalid input syntax for type numeric", "invalid input syntax for type double",
                     "invalid input syntax for type integer", "amount is not a number"}))
        return Cause::NotANumber;
    // An unrecognised text is None, and explain passes it through unchanged.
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
    case Cause::ServerReadOnly:
        return QStringLiteral("数据库服务器现在是只读的(备用服务器,或主服务器正在切换),这次操作没有保存。"
                              "请稍候再试;一直如此请联系管理员。");
    case Cause::CannotOpen:
        return QStringLiteral("无法打开数据库文件:前台没有在数据库所在的文件夹里写入的权限,或者这个路径不是数据库文件。"
                              "请联系管理员检查数据库文件和它所在的文件夹。");
    case Cause::IoError:
        return QStringLiteral("读写数据库时磁盘出错,这次操作没有完成。请联系管理员检查存放数据库的磁盘。");
    case Cause::NotSetUp:
        return QStringLiteral(
            "数据库还没有建立(缺少数据表),这次操作没有完成。请管理员先用建库工具 velmora-setup 建立数据库。");
    case Cause::Login:
        return QStringLiteral(
            "数据库服务器拒绝登录:用户名或密码不对。请管理员检查 id.ini 里的用户名(user)和密码(password)。");
    case Cause::Unreachable:
        return QStringLiteral("无法连接数据库服务器,这次操作没有完成。请检查服务器是否开启、网络是否连通。");
    case Cause::ConnectionLost:
        return QStringLiteral("与数据库服务器的连接已断开,这次操作没有完成。请检查网络后再试。");
    case Cause::NotANumber:
        return QStringLiteral("数据库里有一个金额不是数字,无法合计,这次操作没有完成。请管理员改正这个金额。");
    case Cause::TooSlow:
        return QStringLiteral(
            "数据库服务器处理时间过长,这条语句已被取消,这次操作没有完成。请稍后再试,或缩小查询范围。");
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
    // A blank text gets a fixed sentence saying that the database gave no reason.
    if (text.isEmpty())
        return QStringLiteral("数据库操作失败,数据库没有说明原因。这次操作没有完成。");
    // A text that already holds the marker was explained before; returning it unchanged means a
    // second explain adds nothing.
    if (text.contains(detailMarker()))
        return driverText;
    const Cause cause = causeOf(text);
    // It is returned as given, untrimmed.
    if (cause == Cause::None)
        return driverText;
    const QString lead = cause == Cause::NotANumber ? notANumber(text) : sentence(cause);
    // The lead sentence, a blank line, the marker, then the trimmed original; a locked database
    // gives the lock sentence followed by the marker and "database is locked".
    return lead + QStringLiteral("\n\n") + detailMarker() + text;
}

QString fileReason(int errnum, const QString &systemText)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("所在的磁盘是只读的");
    case ENOSPC:
        return QStringLiteral("磁盘空间已满");
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被占用");
    default:
        break;
    }
    // Below the known codes, the caller's system text wins over strerror, and strerror is used
    // only for a nonzero errnum; with neither, the reason is unknown.
    if (!systemText.trimmed().isEmpty())
        return QStringLiteral("系统的原话:") + systemText.trimmed();
    if (errnum != 0)
        return QStringLiteral("系统的原话:") + QString::fromLocal8Bit(std::strerror(errnum));
    return QStringLiteral("原因不明");
}

QString fileFailure(const QString &path, int errnum, const QString &systemText)
{
    // The path is shown with the platform's native separators, and the reason comes from
    // fileReason.
    return QStringLiteral("无法写入文件 %1:%2").arg(QDir::toNativeSeparators(path), fileReason(errnum, systemText));
}

} // namespace errortext
