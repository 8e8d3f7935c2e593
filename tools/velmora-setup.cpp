// Creates a database for the client: velmora-setup --help
#include "data/connection.h"
#include "data/connectionspec.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/programfolder.h"
#include "data/schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        bool numeric = false;
        const uint number = groupName.toUInt(&numeric); // a group id, as chgrp takes one
        const struct group *entry = numeric ? nullptr : ::getgrnam(groupName.toLocal8Bit().constData());
        if (!numeric && !entry)
            return QStringLiteral("there is no group %1").arg(groupName);
        gid = numeric ? gid_t(number) : entry->gr_gid;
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

// A desk joining: its id.ini is replaced, the old one kept as id.ini.bak.
// Returns the error text, or empty.
QString replaceIni(const QString &iniPath, const QByteArray &content, const QString &groupName)
{
    const QString fresh = iniPath + QStringLiteral(".new");
    QFile::remove(fresh);
    QString failure = writePrivateFile(fresh, content, groupName);
    if (!failure.isEmpty())
        return failure;
    const QByteArray target = QFile::encodeName(iniPath);
    const QByteArray backup = QFile::encodeName(iniPath + QStringLiteral(".bak"));
    if (QFileInfo::exists(iniPath) && ::rename(target.constData(), backup.constData()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    else if (::rename(QFile::encodeName(fresh).constData(), target.constData()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    if (!failure.isEmpty())
        QFile::remove(fresh);
    return failure;
}

// In a folder a group shares (set-gid and group-writable, as the package's
// /var/lib/velmora) a new SQLite file is that group's to write: every desk
// user in it opens the database for writing. SQLite makes a file 0644, and
// its write-ahead log with the file's mode, so the file is made here first
// (empty is a valid database).
void shareWithFolderGroup(const QString &sqliteFile)
{
    struct stat folder
    {
    };
    const QByteArray name = QFile::encodeName(sqliteFile);
    const QByteArray folderName = QFile::encodeName(QFileInfo(sqliteFile).absolutePath());
    if (::stat(folderName.constData(), &folder) != 0 || !(folder.st_mode & S_ISGID) || !(folder.st_mode & S_IWGRP))
        return;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0)
        return; // there already, or the open below says why not
    (void)::fchmod(fd, 0660); // the umask may have taken bits away
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-setup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates the tables of the front-desk client, its fixed rows and the administrator account.\n"
                       "The administrator's initial password is read from the environment variable\n"
                       "VELMORA_ADMIN_PASSWORD or from --admin-password-file; without one it stays empty."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("connection"),
                                 QStringLiteral("Connection string, as in id.ini (sqlite:FILE or postgresql:...)"));
    QCommandLineOption replace(QStringLiteral("replace"),
                               QStringLiteral("Drop the existing tables and create them anew."));
    QCommandLineOption ifMissing(QStringLiteral("if-missing"),
                                 QStringLiteral("Leave a database that already has the tables alone and succeed."));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Add demo owners, vouchers, lines and refunds."));
    QCommandLineOption version(QStringLiteral("set-version"),
                               QStringLiteral("Version stored in table system and id.ini (clients older than it "
                                              "are asked to update)."),
                               QStringLiteral("text"), QStringLiteral("v3.0 2025-08-19"));
    QCommandLineOption passwordFile(QStringLiteral("admin-password-file"),
                                    QStringLiteral("File whose first line is the administrator's password."),
                                    QStringLiteral("file"));
    QCommandLineOption writeIni(QStringLiteral("write-ini"),
                                QStringLiteral("Also write id.ini (connection string and version) into this folder, "
                                               "unless one is there."),
                                QStringLiteral("folder"));
    QCommandLineOption iniGroup(QStringLiteral("ini-group"),
                                QStringLiteral("The id.ini written is readable by this group (a name or a group "
                                               "id) as well (mode 0640; the package's group is velmora). Without "
                                               "it only its owner may read it (mode 0600)."),
                                QStringLiteral("group"));
    QCommandLineOption join(QStringLiteral("join"),
                            QStringLiteral("Join this desk to the database: create the tables only if it has none "
                                           "(never recreate existing ones) and write this client's id.ini, replacing "
                                           "one there (kept as id.ini.bak). The id.ini goes into the client's "
                                           "configuration folder (/etc/opt/velmora for the package) unless "
                                           "--write-ini names one; it is readable by the group velmora when that "
                                           "group exists, unless --ini-group names another."));
    parser.addOptions({replace, ifMissing, demo, version, passwordFile, writeIni, iniGroup, join});
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        err << "velmora-setup: give exactly one connection string (see --help)\n";
        return 2;
    }
    const QString connectionString = parser.positionalArguments().first();
    const bool joining = parser.isSet(join);
    if (joining && parser.isSet(replace)) {
        err << "velmora-setup: --join never drops tables; leave out --replace\n";
        return 2;
    }
    QString iniFolder;
    if (parser.isSet(writeIni))
        iniFolder = QFileInfo(parser.value(writeIni)).absoluteFilePath();
    else if (joining)
        iniFolder = programfolder::configPath();
    QString iniGroupName = parser.value(iniGroup);
    if (joining && !parser.isSet(iniGroup) && ::getgrnam("velmora"))
        iniGroupName = QStringLiteral("velmora");

    // A relative SQLite file is found beside the id.ini that names it, so the
    // tool creates it there too; without an id.ini, in the current folder.
    QString openString = connectionString;
    {
        QString error;
        const ConnectionSpec spec =
            ConnectionSpec::parse(connectionString, iniFolder.isEmpty() ? QDir::currentPath() : iniFolder, &error);
        if (spec.engine == Engine::Sqlite) {
            openString = QStringLiteral("sqlite:") + spec.database;
            shareWithFolderGroup(spec.database);
        }
    }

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
        connection.open(openString, Connection::MissingFile::Create);
        const bool hasTables = schema::hasTables(connection);
        if (hasTables && !options.replace && (joining || parser.isSet(ifMissing))) {
            out << "数据库已经建好,未做改动:" << connection.description() << "\n";
        } else if (hasTables && !options.replace) {
            // Never the advice to drop them: the database may be the ledger several desks share.
            err << "velmora-setup: 数据库中已经有本系统的数据表,没有做任何改动:" << connection.description()
                << "\n要让这台前台使用这个数据库,请运行:velmora-setup --join 连接字符串(不会改动已有的数据表)。\n";
            return 1;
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

    if (!iniFolder.isEmpty()) {
        const QString iniPath = QDir(iniFolder).filePath(QStringLiteral("id.ini"));
        const QByteArray content = (QStringLiteral("[服务器地址]\n地址=") + connectionString +
                                    QStringLiteral("\n版本=") + options.version + QStringLiteral("\n"))
                                       .toUtf8();
        const bool exists = QFileInfo::exists(iniPath);
        if (exists && !joining) {
            out << iniPath << " 已存在,未改动。要让这台前台改用这个数据库,请用 --join。\n";
        } else {
            const QString failure =
                joining ? replaceIni(iniPath, content, iniGroupName) : writePrivateFile(iniPath, content, iniGroupName);
            if (!failure.isEmpty()) {
                err << "velmora-setup: cannot write " << iniPath << ": " << failure << "\n";
                return 1;
            }
            out << "已写入 " << iniPath << (exists ? "(原来的保存为 id.ini.bak)" : "") << "\n";
        }
    }
    return 0;
}
