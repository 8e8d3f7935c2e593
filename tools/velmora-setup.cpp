// Creates a database for the client: velmora-setup --help
#include "data/connection.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// id.ini may hold the database password: it is created readable by its
// owner only (0600), or by the owner and `groupName` (0640) when one is
// given, never for a moment readable by others. Returns the error text, or
// empty.
QString writePrivateFile(const QString &path, const QByteArray &content, const QString &groupName)
{
    gid_t gid = gid_t(-1);
    if (!groupName.isEmpty()) {
        const struct group *entry = ::getgrnam(groupName.toLocal8Bit().constData());
        if (!entry)
            return QStringLiteral("there is no group %1").arg(groupName);
        gid = entry->gr_gid;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(name.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    };
    // The mode is set explicitly: the umask could only have taken bits away.
    if (::fchmod(fd, groupName.isEmpty() ? 0600 : 0640) != 0)
        return fail(errno);
    if (gid != gid_t(-1) && ::fchown(fd, uid_t(-1), gid) != 0)
        return fail(errno);
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    }
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-setup"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates the tables of the front-desk client, its fixed rows and the administrator account.\n"
                       "The administrator's initial password is read from the environment variable\n"
                       "VELMORA_ADMIN_PASSWORD or from --admin-password-file; without one it stays empty."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"),
                                 QStringLiteral("Connection string, as in id.ini (sqlite:FILE or postgresql:...)"));
    QCommandLineOption replace(QStringLiteral("replace"),
                               QStringLiteral("Drop the existing tables and create them anew."));
    QCommandLineOption ifMissing(QStringLiteral("if-missing"),
                                 QStringLiteral("Leave a database that already has the tables alone and succeed."));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Add demo owners, vouchers, lines and refunds."));
    QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Version stored in table system."),
                               QStringLiteral("text"), QStringLiteral("v3.0 2025-08-19"));
    QCommandLineOption passwordFile(QStringLiteral("admin-password-file"),
                                    QStringLiteral("File whose first line is the administrator's password."),
                                    QStringLiteral("file"));
    QCommandLineOption writeIni(QStringLiteral("write-ini"),
                                QStringLiteral("Also write id.ini (connection string and version) into this folder, "
                                               "unless one is there."),
                                QStringLiteral("folder"));
    QCommandLineOption iniGroup(QStringLiteral("ini-group"),
                                QStringLiteral("The id.ini written is readable by this group as well (mode 0640; "
                                               "the package's group is velmora). Without it only its owner may "
                                               "read it (mode 0600)."),
                                QStringLiteral("group"));
    parser.addOptions({replace, ifMissing, demo, version, passwordFile, writeIni, iniGroup});
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        err << "velmora-setup: give exactly one connection string (see --help)\n";
        return 2;
    }
    const QString connectionString = parser.positionalArguments().first();

    dbsetup::Options options;
    options.replace = parser.isSet(replace);
    options.demo = parser.isSet(demo);
    options.version = parser.value(version);
    options.adminPassword = qEnvironmentVariable("VELMORA_ADMIN_PASSWORD");
    if (parser.isSet(passwordFile)) {
        QFile f(parser.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "velmora-setup: cannot read " << f.fileName() << "\n";
            return 2;
        }
        options.adminPassword = QString::fromUtf8(f.readLine()).trimmed();
    }

    try {
        Connection connection(QStringLiteral("setup"));
        connection.open(connectionString, Connection::MissingFile::Create);
        if (schema::hasTables(connection) && !options.replace && parser.isSet(ifMissing)) {
            out << "数据库已经建好,未做改动:" << connection.description() << "\n";
        } else {
            dbsetup::setUp(connection, options);
            out << "已建好数据库:" << connection.description() << "\n";
            if (options.demo)
                out << "已加入演示数据。\n";
            if (options.adminPassword.isEmpty())
                out << "未给出管理员初始密码:账户“系统管理员”的密码为空,登录后请在【系统设置】→“修改密码”中设置。\n";
            else
                out << "账户“系统管理员”已设好初始密码。\n";
        }
    } catch (const DbError &e) {
        err << "velmora-setup: " << e.message() << "\n";
        return 1;
    }

    if (parser.isSet(writeIni)) {
        const QString iniPath = QDir(parser.value(writeIni)).filePath(QStringLiteral("id.ini"));
        if (QFile::exists(iniPath)) {
            out << iniPath << " 已存在,未改动。\n";
        } else {
            const QByteArray content = (QStringLiteral("[服务器地址]\n地址=") + connectionString +
                                        QStringLiteral("\n版本=") + options.version + QStringLiteral("\n"))
                                           .toUtf8();
            const QString failure = writePrivateFile(iniPath, content, parser.value(iniGroup));
            if (!failure.isEmpty()) {
                err << "velmora-setup: cannot write " << iniPath << ": " << failure << "\n";
                return 1;
            }
            out << "已写入 " << iniPath << "\n";
        }
    }
    return 0;
}
