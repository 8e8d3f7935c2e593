/*
 * Takes, rotates, checks and restores backups of an SQLite database file. A backup is copied with
 * SQLite's online backup API into a locked hidden ".NAME.part" file, checked, synced, and renamed
 * to BASE-yyyy-MM-dd_HH-mm-ss.db, with "-2", "-3" and so on added when that name is taken.
 * backups() lists these files newest first, and due() and rotate() rely on that order. daily()
 * takes at most one backup per day under a lock file in the folder. Desks hold a shared lock on
 * "-desks.lock" beside the database through markInUse(), and restore() needs that lock
 * exclusively.
 */
#include "data/sqlitebackup.h"

#include "data/dberror.h"
#include "data/errortext.h"
#include "data/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sqlitebackup {
namespace {

// Pages copied per step (4 MB at the default page size): small enough that a
// stop request or the progress line is seen often.
constexpr int StepPages = 1024;

QString stamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString baseOf(const QString &databaseFile)
{
    return QFileInfo(databaseFile).completeBaseName();
}

QRegularExpression namePattern(const QString &databaseFile)
{
    // For base "shop", this matches "shop-yyyy-MM-dd_HH-mm-ss.db" and
    // "shop-yyyy-MM-dd_HH-mm-ss-2.db". It captures the date, the time and the optional counter.
    return QRegularExpression(QStringLiteral("^%1-(\\d{4}-\\d{2}-\\d{2})_(\\d{2}-\\d{2}-\\d{2})(?:-(\\d+))?\\.db$")
                                  .arg(QRegularExpression::escape(baseOf(databaseFile))));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An SQLite handle that closes itself.
struct Handle
{
    sqlite3 *db = nullptr;
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { close(); }
    void close()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    // db stays null only when SQLite could not even allocate a handle, hence that message.
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }
};

void openDatabase(Handle &handle, const QString &file, int flags)
{
    // sqlite3_open_v2 can return a handle even when it fails, so the message is read from that
    // handle before it is closed.
    if (sqlite3_open_v2(native(file).constData(), &handle.db, flags, nullptr) != SQLITE_OK) {
        const QString message = handle.error();
        handle.close();
        throw DbError(QStringLiteral("无法打开数据库文件 %1:%2").arg(file, message));
    }
    // Locks held by other connections are waited on for up to 10000 ms before a call returns
    // SQLITE_BUSY.
    sqlite3_busy_timeout(handle.db, 10000);
}

void run(Handle &handle, const char *sql, const QString &file)
{
    char *message = nullptr;
    if (sqlite3_exec(handle.db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // sqlite3_exec's own message is preferred when it set one. sqlite3_free accepts a null
        // pointer.
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(handle.db));
        sqlite3_free(message);
        throw DbError(QStringLiteral("%1:%2").arg(file, text));
    }
}

// The rows of a one-column statement as texts.
QStringList texts(Handle &handle, const char *sql, const QString &file)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle.db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("%1:%2").arg(file, handle.error()));
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw DbError(QStringLiteral("%1:%2").arg(file, handle.error()));
    return rows;
}

// integrity_check answers one row "ok", or the problems it found.
void checkIntegrity(Handle &handle, const QString &file)
{
    const QStringList answer = texts(handle, "PRAGMA integrity_check", file);
    // Only an answer of exactly one row "ok" passes. Otherwise the first five problems go into the
    // message.
    if (answer != QStringList{QStringLiteral("ok")})
        throw DbError(
            QStringLiteral("数据库文件 %1 未通过完整性检查:%2").arg(file, answer.mid(0, 5).join(QStringLiteral(";"))));
}

// A failure of the copy: the disk's reason when the system gave one, the
// engine's words otherwise.
[[noreturn]] void failCopy(Handle &destination, int rc, const QString &file)
{
    const int error = destination.db ? sqlite3_system_errno(destination.db) : 0;
    // rc may be an extended code; its low byte is the primary code. A full disk is always reported
    // as ENOSPC, and I/O or open failures use the system's errno when it is nonzero. Every other
    // failure uses SQLite's message.
    if ((rc & 0xff) == SQLITE_FULL)
        throw FileError(errortext::fileFailure(file, ENOSPC));
    if (error != 0 && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN))
        throw FileError(errortext::fileFailure(file, error, systemText(error)));
    throw DbError(QStringLiteral("%1:%2").arg(file, destination.error()));
}

// Copies the whole of `source` into `destination` in steps, inside one read
// transaction of the source (one moment's database, however long the copy
// takes and whoever writes meanwhile). False when stopped.
bool copy(Handle &source, Handle &destination, const QString &destinationFile, const Progress &progress,
          const std::atomic<bool> *stop)
{
    run(source, "BEGIN", QStringLiteral("backup"));
    // The read transaction starts with the first read.
    texts(source, "select count(*) from sqlite_master", QStringLiteral("backup"));
    sqlite3_backup *backup = sqlite3_backup_init(destination.db, "main", source.db, "main");
    if (!backup)
        failCopy(destination, sqlite3_errcode(destination.db), destinationFile);
    int rc = SQLITE_OK;
    bool stopped = false;
    for (;;) {
        rc = sqlite3_backup_step(backup, StepPages);
        // The step is retried every 20 ms while the source is busy or locked, with no limit on the
        // number of tries.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            QThread::msleep(20);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        // Reports remaining and total pages after each step: a 10000-page database reports 8976 of
        // 10000 after the first step of 1024 pages.
        if (progress)
            progress(sqlite3_backup_remaining(backup), sqlite3_backup_pagecount(backup));
        // The stop flag is read only between steps, so a stop takes effect within one step of
        // StepPages pages.
        if (stop && stop->load()) {
            stopped = true;
            break;
        }
    }
    // The loop leaves on SQLITE_DONE before reporting, so the final 0 remaining is reported here.
    if (rc == SQLITE_DONE && progress)
        progress(0, sqlite3_backup_pagecount(backup));
    // The step's rc is kept for the verdict below. COMMIT ends the read transaction whether the
    // copy finished, stopped or failed.
    sqlite3_backup_finish(backup);
    sqlite3_exec(source.db, "COMMIT", nullptr, nullptr, nullptr); // ends the read
    if (stopped)
        return false;
    if (rc != SQLITE_DONE)
        failCopy(destination, rc, destinationFile);
    return true;
}

void removeFiles(const QString &path)
{
    // Removes the main file and its journal, WAL and shared-memory files. Unlink errors are
    // ignored, since most of these files normally do not exist.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(native(path + QLatin1String(suffix)).constData());
}

// Creates and locks the temporary file of a copy under its current name (a
// rotation that removed a stale one in between is noticed and the file made
// again). Returns the descriptor.
int lockedTemporary(const QString &path)
{
    for (;;) {
        removeFiles(path);
        const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0) {
            const int error = errno;
            throw FileError(errortext::fileFailure(path, error, systemText(error)));
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        // The lock counts only if the locked descriptor still is the file at that name. If
        // rotate() unlinked the file between open and flock, the inodes differ, and the file is
        // removed and made again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(native(path).constData(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
}

void syncFolder(const QString &folder)
{
    // Syncing the folder makes a rename in it durable. Failures here are ignored.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames without replacing a file already there: two backups in one second
// get "-2", "-3", ... A file system without the no-replace rename (some
// network shares) gets a plain rename after a look.
QString renameNew(const QString &from, const QString &folder, const QString &name)
{
    const QString stem = name.chopped(3); // ".db"
    for (int n = 1;; ++n) {
        // n = 1 uses the name as given, and n = 2 gives "STEM-2.db".
        const QString to = QDir(folder).filePath(n == 1 ? name : QStringLiteral("%1-%2.db").arg(stem).arg(n));
        if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
            return to;
        int error = errno;
        // These errors mean the file system lacks the no-replace flag. The fallback checks whether
        // the target exists, then does a plain rename.
        if (error == EINVAL || error == ENOSYS) {
            if (QFileInfo::exists(to))
                continue;
            if (::rename(native(from).constData(), native(to).constData()) == 0)
                return to;
            error = errno;
        }
        // EEXIST moves on to the next counter; any other error throws.
        if (error != EEXIST)
            throw FileError(errortext::fileFailure(to, error, systemText(error)));
    }
}

void syncFile(int fd, const QString &path)
{
    if (::fsync(fd) != 0) {
        const int error = errno;
        throw FileError(errortext::fileFailure(path, error, systemText(error)));
    }
}

// Takes a lock file's lock without waiting; -1 when another holds it.
int tryLock(const QString &path, int operation)
{
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        const int error = errno;
        throw FileError(errortext::fileFailure(path, error, systemText(error)));
    }
    if (::flock(fd, operation | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another descriptor holds the lock. This descriptor is closed, so
        // nothing is left locked.
        if (error == EWOULDBLOCK)
            return -1;
        throw FileError(errortext::fileFailure(path, error, systemText(error)));
    }
    return fd;
}

} // namespace

Settings settingsFrom(const QString &folderValue, const QString &keepValue, const QString &databaseFile)
{
    Settings s;
    const QDir databaseFolder = QFileInfo(databaseFile).absoluteDir();
    const QString folder = folderValue.trimmed();
    s.configured = !folder.isEmpty();
    // A relative folder is taken from the database's folder: "bak" beside "/data/shop.db" gives
    // "/data/bak". An empty value gives "backups" there and leaves configured false.
    s.folder = QDir::cleanPath(databaseFolder.absoluteFilePath(s.configured ? folder : QStringLiteral("backups")));
    const QString keep = keepValue.trimmed();
    if (!keep.isEmpty()) {
        bool ok = false;
        const int n = keep.toInt(&ok);
        // " 7 " gives 7. "0", "-1" or "x" set error and leave keep at its default.
        if (!ok || n < 1)
            s.error = QStringLiteral("id.ini 中 [备份] 的“份数”应为正整数,现在是“%1”").arg(keep);
        else
            s.keep = n;
    }
    return s;
}

Settings settings(const QString &databaseFile)
{
    const QString ini = inifile::path();
    return settingsFrom(inifile::read(ini, QStringLiteral("备份"), QStringLiteral("文件夹")),
                        inifile::read(ini, QStringLiteral("备份"), QStringLiteral("份数")), databaseFile);
}

QString backupName(const QString &databaseFile, const QDateTime &when)
{
    // completeBaseName drops only the last suffix, so "a.b.db" gives base "a.b".
    return QStringLiteral("%1-%2.db").arg(baseOf(databaseFile), stamp(when));
}

QStringList backups(const QString &folder, const QString &databaseFile)
{
    const QRegularExpression pattern = namePattern(databaseFile);
    struct Found
    {
        QString key;
        int n;
        QString path;
    };
    std::vector<Found> found;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            found.push_back({m.captured(1) + m.captured(2), m.captured(3).isEmpty() ? 1 : m.captured(3).toInt(),
                             dir.filePath(name)});
    }
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return a.key != b.key ? a.key > b.key : a.n > b.n; });
    QStringList paths;
    for (const Found &f : found)
        paths << f.path;
    return paths;
}

bool due(const QString &folder, const QString &databaseFile, const QDate &today)
{
    const QStringList all = backups(folder, databaseFile);
    if (all.isEmpty())
        return true;
    const QString newest = QFileInfo(all.first()).fileName();
    const QDate taken =
        QDate::fromString(namePattern(databaseFile).match(newest).captured(1), QStringLiteral("yyyy-MM-dd"));
    // Only the date is compared, so a backup taken earlier today means none is due. An unreadable
    // date counts as due.
    return !taken.isValid() || taken < today;
}

QString take(const QString &databaseFile, const QString &folder, const QDateTime &when, const Progress &progress,
             const std::atomic<bool> *stop)
{
    // take() does not create the folder; daily() creates only the default one.
    if (!QFileInfo(folder).isDir())
        throw FileError(QStringLiteral("备份文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder)));
    if (!QFileInfo::exists(databaseFile))
        throw DbError(QStringLiteral("数据库文件不存在:%1").arg(databaseFile));
    const QString name = backupName(databaseFile, when);
    const QString part = QDir(folder).filePath(QStringLiteral(".%1.part").arg(name));
    // The part file stays locked during the copy, so a concurrent rotate() does not treat it as
    // stale and delete it.
    const int fd = lockedTemporary(part);
    Handle source, destination;
    try {
        openDatabase(source, databaseFile, SQLITE_OPEN_READWRITE);
        openDatabase(destination, part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The file is synced once, when complete; until then it is scratch.
        run(destination, "PRAGMA synchronous=OFF", part);
        // A stopped copy removes the partial file and returns an empty string, which daily() reads
        // as Stopped.
        if (!copy(source, destination, part, progress, stop)) {
            destination.close();
            removeFiles(part);
            ::close(fd);
            return QString();
        }
        source.close();
        // The copied header says "write-ahead log" as the source's does: the
        // backup becomes one self-contained file.
        run(destination, "PRAGMA journal_mode=DELETE", part);
        // The check runs before the rename, so a damaged copy never gets a backup name.
        checkIntegrity(destination, part);
        destination.close();
        // Synced through the locked descriptor, which refers to the file SQLite wrote. The order
        // is file sync, then rename, then folder sync.
        syncFile(fd, part);
        const QString file = renameNew(part, folder, name);
        syncFolder(folder);
        ::close(fd);
        return file;
    } catch (...) {
        // On any failure, the partial files are removed, the lock is released, and the exception
        // is rethrown.
        destination.close();
        removeFiles(part);
        ::close(fd);
        throw;
    }
}

QStringList rotate(const QString &folder, const QString &databaseFile, int keep)
{
    QStringList removed;
    const QStringList all = backups(folder, databaseFile);
    // Keeps the newest `keep` files, and keeps at least one even when keep is below 1: with keep 3
    // and five backups, the two oldest are removed.
    for (qsizetype i = std::max(keep, 1); i < all.size(); ++i) {
        if (!QFile::remove(all.at(i)))
            throw FileError(errortext::fileFailure(all.at(i), errno, systemText(errno)));
        removed << all.at(i);
    }
    // Temporary files that no live backup holds were left by one that was killed.
    const QDir dir(folder);
    // Stale part files are named ".BASE-....db.part". Taking their lock shows that no running
    // take() holds them.
    const QString prefix = QStringLiteral(".%1-").arg(baseOf(databaseFile));
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".db.part")))
            continue;
        const QString path = dir.filePath(name);
        // Files that cannot be opened are skipped.
        const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removeFiles(path);
            removed << path;
        }
        ::close(fd);
    }
    return removed;
}

Daily daily(const QString &databaseFile, const Settings &settings, const QDateTime &now, const std::atomic<bool> *stop)
{
    // A bad setting is only reported here, when a backup is attempted.
    if (!settings.error.isEmpty())
        throw FileError(settings.error);
    // Only the default folder is created when missing. A configured folder must already exist.
    if (!settings.configured && !QFileInfo(settings.folder).isDir() && !QDir().mkpath(settings.folder)) {
        const int error = errno;
        throw FileError(QStringLiteral("无法建立备份文件夹 %1:%2")
                            .arg(QDir::toNativeSeparators(settings.folder), errortext::fileReason(error)));
    }
    if (!QFileInfo(settings.folder).isDir())
        throw FileError(QStringLiteral("备份文件夹 %1 不存在").arg(QDir::toNativeSeparators(settings.folder)));
    Daily result;
    // A first check without the lock, so on most days no lock file is touched.
    if (!due(settings.folder, databaseFile, now.date()))
        return result;
    const QString lockPath =
        QDir(settings.folder).filePath(QStringLiteral(".%1-backup.lock").arg(baseOf(databaseFile)));
    // When another desk holds the lock, this call returns Busy at once instead of waiting.
    const int lock = tryLock(lockPath, LOCK_EX);
    if (lock < 0) {
        result.outcome = Daily::Busy;
        return result;
    }
    try {
        // Another desk may have taken today's while this one waited for the folder.
        if (due(settings.folder, databaseFile, now.date())) {
            result.file = take(databaseFile, settings.folder, now, {}, stop);
            result.outcome = result.file.isEmpty() ? Daily::Stopped : Daily::Taken;
            // Rotation happens only after a backup was taken, so a stopped run removes nothing.
            if (result.outcome == Daily::Taken)
                rotate(settings.folder, databaseFile, settings.keep);
        }
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);
    return result;
}

QString failureLine(const QString &reason)
{
    // Line breaks become spaces and runs of whitespace collapse, so the reason fits on one line:
    // "a\n  b" gives "a b".
    return QStringLiteral("数据库备份失败:") +
           QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

void check(const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在:%1").arg(file));
    Handle handle;
    openDatabase(handle, file, SQLITE_OPEN_READONLY);
    checkIntegrity(handle, file);
    // A file without a table named yonghu is refused.
    if (texts(handle, "select name from sqlite_master where type='table' and name='yonghu'", file).isEmpty())
        throw DbError(QStringLiteral("%1 不是本系统的数据库(没有收费的表)").arg(file));
}

QString restore(const QString &backupFile, const QString &databaseFile, const QDateTime &when)
{
    check(backupFile);
    const QString database = QFileInfo(databaseFile).absoluteFilePath();
    const QString folder = QFileInfo(database).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw FileError(QStringLiteral("数据库文件夹 %1 不存在").arg(folder));
    // Fails while any desk holds its shared lock from markInUse(), so the file is replaced only
    // while no desk has it open. The lock is held until the new file is in place.
    const int lock = tryLock(inUseFile(database), LOCK_EX);
    if (lock < 0)
        throw DbError(
            QStringLiteral("还有前台(或其他程序)打开着数据库 %1,没有恢复。请先关闭所有前台,再恢复。").arg(database));
    const QString temporary =
        QDir(folder).filePath(QStringLiteral(".%1.restoring").arg(QFileInfo(database).fileName()));
    try {
        // The replacement is built and synced under a temporary name before the live database is
        // touched.
        const int fd = lockedTemporary(temporary);
        try {
            Handle source, destination;
            openDatabase(source, backupFile, SQLITE_OPEN_READONLY);
            openDatabase(destination, temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            run(destination, "PRAGMA synchronous=OFF", temporary);
            // With no stop flag, copy() either returns true or throws, so its result needs no
            // check.
            copy(source, destination, temporary, {}, nullptr);
            source.close();
            run(destination, "PRAGMA journal_mode=DELETE", temporary);
            destination.close();
            syncFile(fd, temporary);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // The desks' users keep the rights they had on the database file.
        struct stat old
        {
        };
        if (::stat(native(database).constData(), &old) == 0) {
            ::fchmod(fd, old.st_mode & 07777);
            // Setting both owner and group usually needs root. Otherwise only the group is set,
            // and a failure of either that or fchmod is ignored.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, uid_t(-1), old.st_gid); // not root: the group at least
        }
        ::close(fd);
        QString replaced;
        if (QFileInfo::exists(database)) {
            // The old database is kept beside the new one as ".replaced-<stamp>", and that path is
            // returned. The return is empty when no database existed.
            replaced = database + QStringLiteral(".replaced-") + stamp(when);
            // Its write-ahead log goes with it: what the last desk wrote is
            // in there until a checkpoint.
            for (const char *suffix : {"", "-wal"}) {
                const QByteArray from = native(database + QLatin1String(suffix));
                // Files that are not there are skipped. A rename failure throws before the
                // temporary file is moved, and the catch below then removes the temporary file.
                if (::access(from.constData(), F_OK) == 0 &&
                    ::rename(from.constData(), native(replaced + QLatin1String(suffix)).constData()) != 0) {
                    const int error = errno;
                    throw FileError(errortext::fileFailure(replaced, error, systemText(error)));
                }
            }
            ::unlink(native(database + QStringLiteral("-shm")).constData());
        }
        // The temporary file takes the database's name within the same folder.
        if (::rename(native(temporary).constData(), native(database).constData()) != 0) {
            const int error = errno;
            throw FileError(errortext::fileFailure(database, error, systemText(error)));
        }
        syncFolder(folder);
        ::close(lock);
        return replaced;
    } catch (...) {
        removeFiles(temporary);
        ::close(lock);
        throw;
    }
}

QString inUseFile(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral("-desks.lock");
}

int markInUse(const QString &databaseFile)
{
    const QString path = inUseFile(databaseFile);
    int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    // errno is read immediately, before any other call can change it.
    int error = fd < 0 ? errno : 0;
    // A lock file made by another user may be read-only for this one; flock works on a read-only
    // descriptor too.
    if (fd < 0 && (error == EACCES || error == EROFS)) {
        // Made by another desk's user: reading is enough for the lock.
        fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        // Not there, in a folder the desk may not write in: SQLite cannot
        // keep its log there either and says so itself, and nobody can put
        // a backup in place there.
        if (fd < 0)
            return -1;
    }
    if (fd < 0)
        throw DbError(QStringLiteral("无法建立数据库的占用标记 %1:%2").arg(path, errortext::fileReason(error)));
    // A restore holds it exclusively for the few seconds it takes.
    for (int attempt = 0;; ++attempt) {
        // The shared lock lets many desks open the database together. A restore's exclusive lock
        // is retried 50 times, 100 ms apart, which is about 5 seconds, before the call gives up.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return fd;
        const int lockError = errno;
        if (lockError != EWOULDBLOCK || attempt == 50) {
            ::close(fd);
            if (lockError == EWOULDBLOCK)
                throw DbError(QStringLiteral("数据库 %1 正在从备份恢复,请稍后再打开。").arg(databaseFile));
            throw DbError(QStringLiteral("无法锁定数据库的占用标记 %1:%2").arg(path, errortext::fileReason(lockError)));
        }
        QThread::msleep(100);
    }
}

void unmarkInUse(int fd)
{
    // -1 from markInUse() means no lock was taken, so there is nothing to close.
    if (fd >= 0)
        ::close(fd);
}

} // namespace sqlitebackup
