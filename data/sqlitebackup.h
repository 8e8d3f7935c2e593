#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Backups of the embedded (SQLite) database, and putting one back.
//
// A backup is taken with SQLite's online backup API on a connection of its
// own that holds one read transaction from the first page to the last: the
// copy is the database as it was at one moment, and desks keep charging
// meanwhile (the write-ahead log lets writers past a reader). It is written
// under a hidden temporary name (".NAME.part", locked by its writer), checked
// (integrity_check), synced and only then renamed to its name
// "BASE-yyyy-MM-dd_HH-mm-ss.db" (BASE: the database file's name without its
// extension), so a backup killed midway leaves nothing under a backup's name.
//
// Every process that opens the database holds a shared lock on the side file
// "FILE-desks.lock" (Connection takes it); a restore takes it exclusively, so
// it refuses while any desk (or set-up tool) still has the database open, and
// no desk opens it while the restore runs.
namespace sqlitebackup {

inline constexpr int DefaultKeep = 30;

// Where the backups of a database go and how many are kept: "文件夹" and
// "份数" of section "备份" in id.ini. Without a folder, "backups" beside the
// database (created when missing); a relative folder is taken from the
// database's folder. A folder that id.ini names is never created: a USB stick
// or network share that is not there must not turn into a folder on the
// desk's own disk.
struct Settings
{
    QString folder; // absolute
    bool configured = false; // named in id.ini
    int keep = DefaultKeep;
    QString error; // a value of id.ini that cannot be used; nothing is backed up then
};
Settings settingsFrom(const QString &folderValue, const QString &keepValue, const QString &databaseFile);
// The settings of the program's id.ini.
Settings settings(const QString &databaseFile);

// The name of a backup of this database taken at `when`.
QString backupName(const QString &databaseFile, const QDateTime &when);
// The backups of this database in the folder, newest first (full paths).
QStringList backups(const QString &folder, const QString &databaseFile);
// True when the folder holds no backup of this database taken on `today`.
bool due(const QString &folder, const QString &databaseFile, const QDate &today);

// Called after each part of the copy: pages still to copy, pages in all.
using Progress = std::function<void(int remaining, int total)>;

// Takes one backup of the database file into the folder (which must exist)
// and returns its path. Throws FileError (the folder, the disk) or DbError
// (the database; a copy that fails its check). With `stop` set midway it
// stops, removes its temporary file and returns an empty text.
QString take(const QString &databaseFile, const QString &folder, const QDateTime &when, const Progress &progress = {},
             const std::atomic<bool> *stop = nullptr);

// Removes the oldest backups of this database beyond `keep`, and the
// temporary files of backups that were killed (no live process holds them).
// Returns the paths removed. Throws FileError when one cannot be removed.
QStringList rotate(const QString &folder, const QString &databaseFile, int keep);

// What the client's daily backup did.
struct Daily
{
    enum Outcome { NotDue, Busy, Taken, Stopped } outcome = NotDue;
    QString file; // the backup taken
};
// The client's backup: when the folder holds none of today's, takes one and
// rotates. Several desks on one machine: the one that holds the folder's
// ".BASE-backup.lock" does it, the others find it Busy or not due. Throws
// Failure (FileError, DbError) with the reason.
Daily daily(const QString &databaseFile, const Settings &settings, const QDateTime &now,
            const std::atomic<bool> *stop = nullptr);

// The one line the operator reads (status bar, operation log) when a backup failed.
QString failureLine(const QString &reason);

// Checks a database file before it is put back: it opens, passes
// integrity_check and holds the client's tables. Throws DbError naming it.
void check(const QString &file);

// Puts a backup back in place of the database file, after checking it.
// Refuses (DbError) while a process holds the database open. The replaced
// file is kept beside it as "FILE.replaced-yyyy-MM-dd_HH-mm-ss" (its
// write-ahead log, if any, with it); returns that path, empty when there was
// no database file.
QString restore(const QString &backupFile, const QString &databaseFile, const QDateTime &when);

// The side file whose shared lock marks a process that has the database open.
QString inUseFile(const QString &databaseFile);
// Takes the shared lock; returns the descriptor to close when the database
// closes (-1 in a folder the desk may not write in, where the database cannot
// be written either). Throws DbError while a restore holds it, or when it
// cannot be made for another reason.
int markInUse(const QString &databaseFile);
void unmarkInUse(int fd);

} // namespace sqlitebackup
