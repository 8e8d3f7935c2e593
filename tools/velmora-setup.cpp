// Creates a database for the client: velmora-setup --help
#include "data/connection.h"
#include "data/connectionspec.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/programfolder.h"
#include "data/schema.h"
#include "data/schemaupgrade.h"
#include "data/sqlitebackup.h"
#include "reports/ledgercopy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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
    // gid_t(-1) tells fchown to leave the group unchanged, which is the case when no group is
    // named.
    gid_t gid = gid_t(-1);
    if (!groupName.isEmpty()) {
        bool numeric = false;
        const uint number = groupName.toUInt(&numeric); // a group id, as chgrp takes one
        // getgrnam is only used for names that are not numeric; a number is taken as a group id
        // without checking that such a group exists.
        const struct group *entry = numeric ? nullptr : ::getgrnam(groupName.toLocal8Bit().constData());
        if (!numeric && !entry)
            return QStringLiteral("there is no group %1").arg(groupName);
        gid = numeric ? gid_t(number) : entry->gr_gid;
    }
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL refuses any existing path, a symlink included, so the content never goes into a file
    // made by someone else; mode 0600 keeps it private from the moment it exists.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // On failure the half-written file is closed and removed, and the errno passed in is turned
    // into text, so calls made here cannot change the message.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(name.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    };
    // The mode is set explicitly: the umask could only have taken bits away.
    if (::fchmod(fd, groupName.isEmpty() ? 0600 : 0640) != 0)
        return fail(errno);
    // The group is only changed when one was given.
    if (gid != gid_t(-1) && ::fchown(fd, uid_t(-1), gid) != 0)
        return fail(errno);
    // write() may write fewer bytes than asked, so the loop resumes at offset done; an EINTR
    // interruption is retried, not reported.
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += n;
    }
    // fsync makes the content reach the disk before success is reported.
    if (::fsync(fd) != 0)
        return fail(errno);
    // close() can report a delayed write error; the file is then removed, with errno saved first
    // because unlink may change it.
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
    // The new content is written beside the target, so the rename that follows stays on one file
    // system and swaps the file in whole.
    const QString fresh = iniPath + QStringLiteral(".new");
    // A .new left by an earlier failed run is removed first; otherwise O_EXCL in writePrivateFile
    // would refuse it.
    QFile::remove(fresh);
    QString failure = writePrivateFile(fresh, content, groupName);
    if (!failure.isEmpty())
        return failure;
    const QByteArray target = QFile::encodeName(iniPath);
    const QByteArray backup = QFile::encodeName(iniPath + QStringLiteral(".bak"));
    // An existing id.ini is moved to id.ini.bak first, replacing any older backup; if that move
    // fails, the new file is not moved in.
    if (QFileInfo::exists(iniPath) && ::rename(target.constData(), backup.constData()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    else if (::rename(QFile::encodeName(fresh).constData(), target.constData()) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    // On any failure the .new file is removed, so nothing is left behind.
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
    // Zero-initialised; it is only read if stat succeeds.
    struct stat folder
    {
    };
    const QByteArray name = QFile::encodeName(sqliteFile);
    const QByteArray folderName = QFile::encodeName(QFileInfo(sqliteFile).absolutePath());
    // Only a folder that is both set-gid and group-writable qualifies; anywhere else nothing is
    // created here and the connection creates the file later.
    if (::stat(folderName.constData(), &folder) != 0 || !(folder.st_mode & S_ISGID) || !(folder.st_mode & S_IWGRP))
        return;
    // O_EXCL leaves an existing database untouched; mode 0660 together with the set-gid folder
    // gives the new file the folder's group with write access.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0)
        return; // there already, or the open below says why not
    (void)::fchmod(fd, 0660); // the umask may have taken bits away
    ::close(fd);
}

// ---------------------------------------------------------------------------
// Commands on a database that exists: a backup, putting one back, and moving
// a site from its embedded database to a PostgreSQL server.

// The SQLite file a connection string names; empty (and the reason in
// `error`) for anything else.
QString sqliteFileOf(const QString &connectionString, QString *error)
{
    // A relative SQLite path is taken from the program folder, as the client resolves it.
    const ConnectionSpec spec = ConnectionSpec::parse(connectionString, programfolder::path(), error);
    // PostgreSQL gets its own explanation; any other string that does not parse as SQLite returns
    // empty, with the text parse left in error.
    if (spec.engine == Engine::Postgres) {
        *error = QStringLiteral("备份与恢复只用于嵌入式数据库(sqlite:文件)。PostgreSQL 数据库请用服务器自己的工具 "
                                "pg_dump 和 pg_restore(见 README)。");
        return QString();
    }
    return spec.engine == Engine::Sqlite ? spec.database : QString();
}

// Binary megabytes with one decimal: 1572864 bytes give "1.5 MB".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

// Exit codes: 2 when the connection string names no SQLite file, 1 when the backup fails, 0 on
// success.
int backupCommand(const QString &folder, const QString &connectionString, QTextStream &out, QTextStream &err)
{
    QString error;
    const QString file = sqliteFileOf(connectionString, &error);
    if (file.isEmpty()) {
        err << "velmora-setup: " << error << "\n";
        return 2;
    }
    try {
        // A missing file is reported as a failure instead of backing up nothing.
        if (!QFileInfo::exists(file))
            throw DbError(QStringLiteral("数据库文件不存在:%1").arg(file));
        // Held while copying, as a desk holds it: no restore meanwhile.
        const int mark = sqlitebackup::markInUse(file);
        QElapsedTimer timer;
        timer.start();
        QString taken;
        try {
            taken = sqlitebackup::take(file, QDir(folder).absolutePath(), QDateTime::currentDateTime());
        } catch (...) {
            sqlitebackup::unmarkInUse(mark);
            throw;
        }
        sqlitebackup::unmarkInUse(mark);
        // The size is that of the file written, and the milliseconds are divided by 1000.0 to give
        // seconds with a fraction.
        out << "已备份到 " << taken << "(" << megabytes(QFileInfo(taken).size()) << "," << timer.elapsed() / 1000.0
            << " 秒,已通过完整性检查)\n";
    } catch (const Failure &e) {
        err << "velmora-setup: " << sqlitebackup::failureLine(e.message()) << "\n";
        return 1;
    }
    return 0;
}

int restoreCommand(const QString &backupFile, const QString &connectionString, QTextStream &out, QTextStream &err)
{
    QString error;
    // The same check as the backup: only an SQLite file can be restored, and anything else exits
    // with 2.
    const QString file = sqliteFileOf(connectionString, &error);
    if (file.isEmpty()) {
        err << "velmora-setup: " << error << "\n";
        return 2;
    }
    try {
        // Returns the path where the replaced database was kept, or an empty string when no file
        // was replaced.
        const QString replaced = sqlitebackup::restore(backupFile, file, QDateTime::currentDateTime());
        out << "已用 " << backupFile << " 恢复数据库 " << file << "\n";
        if (!replaced.isEmpty())
            out << "原来的数据库保留为 " << replaced << "\n";
    } catch (const Failure &e) {
        err << "velmora-setup: 没有恢复:" << e.message() << "\n";
        return 1;
    }
    return 0;
}

int copyCommand(const QString &sourceString, const QString &targetString, QTextStream &out, QTextStream &err)
{
    // Progress is printed as a counter rewritten in place only when stdout is a terminal;
    // redirected output gets one final line per table.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    try {
        // Both connections are opened before anything is printed, and a failure to open either one
        // lands in the catch below.
        Connection source(QStringLiteral("copy-source"));
        source.open(sourceString);
        Connection target(QStringLiteral("copy-target"));
        target.open(targetString);
        out << "从 " << source.description() << " 复制到 " << target.description() << "\n";
        out.flush();
        QElapsedTimer timer;
        timer.start();
        // One line that counts up on a terminal; one line per table otherwise.
        const auto progress = [&](const QString &table, qint64 done, qint64 total) {
            if (terminal) {
                // \r returns to the start of the line and \x1b[K erases the rest, so each count
                // overwrites the previous one; the newline once a table is complete keeps its last
                // count visible.
                out << "\r正在复制 " << table << ":" << done << " / " << total << " 行\x1b[K";
                if (done == total)
                    out << "\n";
            } else if (done == total) {
                out << "已复制 " << table << ":" << total << " 行\n";
            }
            out.flush();
        };
        // The copy reports progress through the lambda and returns the table-by-table comparison
        // printed next; a mismatch is expected to arrive as a Failure.
        const ledgercopy::Comparison comparison = ledgercopy::copy(source, target, progress);
        out << "两边逐表比较(源 = 目标):\n";
        for (const QString &line : comparison.lines())
            out << "  " << line << "\n";
        out << "复制完成,两边一致(" << timer.elapsed() / 1000.0 << " 秒)。\n";
    } catch (const Failure &e) {
        // On a terminal the counter line may still be open, so it is ended before the error is
        // printed.
        if (terminal)
            out << "\n";
        out.flush();
        err << "velmora-setup: 没有复制:" << e.message() << "\n";
        return 1;
    }
    return 0;
}

// Adds what this release has and an earlier one's database lacks; rows stay
// as they are, and a second run finds nothing to add.
int upgradeCommand(const QString &connectionString, QTextStream &out, QTextStream &err)
{
    try {
        // A relative SQLite file is taken from the current folder, as the set-up takes it.
        QString openString = connectionString;
        QString error;
        // A relative SQLite path is resolved against the current folder; any other connection
        // string is opened as given.
        const ConnectionSpec spec = ConnectionSpec::parse(connectionString, QDir::currentPath(), &error);
        if (spec.engine == Engine::Sqlite)
            openString = QStringLiteral("sqlite:") + spec.database;
        Connection connection(QStringLiteral("upgrade"));
        connection.open(openString);
        // Returns what was added; an empty list means the database already had everything, which
        // makes a second run a no-op.
        const QStringList added = schemaupgrade::upgrade(connection);
        if (added.isEmpty())
            out << "数据库已是最新,未做改动:" << connection.description() << "\n";
        else
            out << "已升级数据库:" << connection.description() << "\n已加入:" << added.join(QStringLiteral("、"))
                << "\n";
    } catch (const DbError &e) {
        err << "velmora-setup: 没有升级:" << e.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-setup"));
    // The version comes from a macro set at build time and is printed by --version.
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
    QCommandLineOption backup(QStringLiteral("backup"),
                              QStringLiteral("Back up the SQLite database of the connection into this folder "
                                             "(checked, named by date and time) instead of setting it up."),
                              QStringLiteral("folder"));
    QCommandLineOption restore(QStringLiteral("restore"),
                               QStringLiteral("Put this backup back as the SQLite database of the connection, after "
                                              "checking it; refused while a desk has the database open. The replaced "
                                              "file is kept beside it."),
                               QStringLiteral("file"));
    QCommandLineOption copyFrom(QStringLiteral("copy-from"),
                                QStringLiteral("Copy every table from this SQLite database (sqlite:FILE) into the "
                                               "connection's PostgreSQL database, made empty by this tool, and "
                                               "compare both sides."),
                                QStringLiteral("sqlite:FILE"));
    QCommandLineOption upgrade(QStringLiteral("upgrade"),
                               QStringLiteral("Add to a database made by an earlier release the tables and indexes "
                                              "this release needs (the shift close), leaving every row as it is. "
                                              "Running it again changes nothing."));
    parser.addOptions({replace, ifMissing, demo, version, passwordFile, writeIni, iniGroup, join, backup, restore,
                       copyFrom, upgrade});
    // process() handles --help, --version and unknown options itself and ends the program there.
    parser.process(app);

    // Exactly one positional argument is accepted, whichever command follows.
    if (parser.positionalArguments().size() != 1) {
        err << "velmora-setup: give exactly one connection string (see --help)\n";
        return 2;
    }
    const QString connectionString = parser.positionalArguments().first();
    // The maintenance commands are checked in this order and each returns at once: with several
    // given only the first runs, and the set-up options are ignored.
    if (parser.isSet(backup))
        return backupCommand(parser.value(backup), connectionString, out, err);
    if (parser.isSet(restore))
        return restoreCommand(parser.value(restore), connectionString, out, err);
    if (parser.isSet(copyFrom))
        return copyCommand(parser.value(copyFrom), connectionString, out, err);
    if (parser.isSet(upgrade))
        return upgradeCommand(connectionString, out, err);

    const bool joining = parser.isSet(join);
    // --join never drops tables, so combining it with --replace is refused with exit code 2 before
    // anything is opened.
    if (joining && parser.isSet(replace)) {
        err << "velmora-setup: --join never drops tables; leave out --replace\n";
        return 2;
    }
    QString iniFolder;
    // --write-ini wins; otherwise a join writes into the client's configuration folder; with
    // neither, iniFolder stays empty and no id.ini is written.
    if (parser.isSet(writeIni))
        iniFolder = QFileInfo(parser.value(writeIni)).absoluteFilePath();
    else if (joining)
        iniFolder = programfolder::configPath();
    QString iniGroupName = parser.value(iniGroup);
    // When joining without --ini-group, the package's group is used only if it exists on this
    // machine; otherwise the file stays owner-only.
    if (joining && !parser.isSet(iniGroup) && ::getgrnam("velmora"))
        iniGroupName = QStringLiteral("velmora");

    // A relative SQLite file is found beside the id.ini that names it, so the
    // tool creates it there too; without an id.ini, in the current folder.
    QString openString = connectionString;
    {
        QString error;
        // A relative SQLite path is resolved against the folder of the id.ini to be written, or
        // against the current folder when none will be written, matching where the client looks
        // for it.
        const ConnectionSpec spec =
            ConnectionSpec::parse(connectionString, iniFolder.isEmpty() ? QDir::currentPath() : iniFolder, &error);
        if (spec.engine == Engine::Sqlite) {
            openString = QStringLiteral("sqlite:") + spec.database;
            // Runs before the connection opens, so a new file in a shared folder is group-writable
            // from the start.
            shareWithFolderGroup(spec.database);
        }
    }

    dbsetup::Options options;
    options.replace = parser.isSet(replace);
    options.demo = parser.isSet(demo);
    options.version = parser.value(version);
    // The environment variable is read first and --admin-password-file, when given, replaces it.
    options.adminPassword = qEnvironmentVariable("VELMORA_ADMIN_PASSWORD");
    if (parser.isSet(passwordFile)) {
        QFile f(parser.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "velmora-setup: cannot read " << f.fileName() << "\n";
            return 2;
        }
        // Only the first line is used, and trimmed, so its line ending and outer blanks are not
        // part of the password.
        options.adminPassword = QString::fromUtf8(f.readLine()).trimmed();
    }

    try {
        Connection connection(QStringLiteral("setup"));
        // MissingFile::Create lets the set-up create the database when it does not exist yet.
        connection.open(openString, Connection::MissingFile::Create);
        const bool hasTables = schema::hasTables(connection);
        // Existing tables without --replace: with --join or --if-missing this succeeds and changes
        // nothing; otherwise exit 1 below; in every other case the tables are set up, fresh or
        // recreated.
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

    // Only reached when the database step succeeded; every failure above has already returned.
    if (!iniFolder.isEmpty()) {
        const QString iniPath = QDir(iniFolder).filePath(QStringLiteral("id.ini"));
        // The id.ini keeps the connection string as given, not the resolved openString, so a
        // relative SQLite path still resolves beside the id.ini.
        const QByteArray content = (QStringLiteral("[服务器地址]\n地址=") + connectionString +
                                    QStringLiteral("\n版本=") + options.version + QStringLiteral("\n"))
                                       .toUtf8();
        const bool exists = QFileInfo::exists(iniPath);
        // Without --join an existing id.ini is kept as it is; a join replaces it and keeps the old
        // one as id.ini.bak.
        if (exists && !joining) {
            out << iniPath << " 已存在,未改动。要让这台前台改用这个数据库,请用 --join。\n";
        } else {
            // Both paths create the file with writePrivateFile, so its mode and group are set
            // before any content is written.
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
