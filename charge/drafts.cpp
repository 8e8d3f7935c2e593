#include "charge/drafts.h"

#include "data/dataset.h"
#include "data/transaction.h"
#include "data/dberror.h"
#include "data/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drafts {
namespace {

// Voucher ids this process has claimed: its own claims are re-entrant on
// PostgreSQL, so the sweep must know them.
QSet<qint64> &claimed()
{
    static QSet<qint64> ids;
    return ids;
}

QString lockPair(qint64 id)
{
    return QStringLiteral("%1, %2").arg(ClaimSpace).arg(id);
}

bool pgTry(Connection &connection, const QString &function, qint64 id)
{
    DataSet answer(connection);
    answer.open(QStringLiteral("select %1(%2) as ok").arg(function, lockPair(id)));
    const QString ok = answer.asText(QStringLiteral("ok")).toLower();
    return ok == QLatin1String("true") || ok == QLatin1String("t") || ok == QLatin1String("1");
}

QString sqliteFile(Connection &connection)
{
    return connection.database().databaseName();
}

QString claimPath(Connection &connection, qint64 id)
{
    return QDir(claimFolder(sqliteFile(connection))).filePath(QStringLiteral("%1.lock").arg(id));
}

// Opens and locks a claim file; -1 when another open description holds it.
int lockFile(const QString &path, bool *busy)
{
    *busy = false;
    const QByteArray native = QFile::encodeName(path);
    // Read-only is enough for flock: a claim file another desk user left
    // behind can be locked without being his.
    const int fd = ::open(native.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        (void)::fchmod(fd, 0644); // readable by every desk user whatever the umask; only the owner may
    if (fd < 0)
        throw DbError(
            QStringLiteral("无法建立单据占用标记 %1:%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            *busy = true;
            return -1;
        }
        throw DbError(
            QStringLiteral("无法锁定单据占用标记 %1:%2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    return fd;
}

// Opens and locks the claim file that stands under its path now. A desk that
// releases a claim unlinks the file before closing it: a lock taken on the
// unlinked file, or on one already replaced by a new file of the same name,
// belongs to nobody and is dropped, and the path is tried again.
int lockCurrentFile(const QString &path, bool *busy)
{
    const QByteArray native = QFile::encodeName(path);
    for (;;) {
        const int fd = lockFile(path, busy);
        if (fd < 0)
            return fd;
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &held) != 0) {
            const int error = errno;
            ::close(fd);
            throw DbError(
                QStringLiteral("无法锁定单据占用标记 %1:%2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (::stat(native.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
}

void unlockFile(int fd, const QString &path)
{
    // Removed while still locked: a desk that opens it later finds no owner.
    ::unlink(QFile::encodeName(path).constData());
    ::close(fd);
}

// The claim folder beside the database, made with the permissions of the
// database's folder: in a folder the desk users' group shares (set-gid,
// group-writable) every desk user may claim, whoever made it first.
bool makeClaimFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    struct stat parent
    {
    };
    const QByteArray native = QFile::encodeName(folder);
    if (::stat(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), &parent) != 0)
        return false;
    const mode_t mode = parent.st_mode & 07777;
    if (::mkdir(native.constData(), mode) != 0)
        return errno == EEXIST && QFileInfo(folder).isDir();
    (void)::chmod(native.constData(), mode); // the umask may have taken bits away
    return true;
}

} // namespace

bool removeIfOpen(Connection &connection, const QString &voucherId)
{
    // The voucher row decides, in the same transaction as its lines: a
    // voucher charged since it was read as open keeps its row, and so its
    // lines. On PostgreSQL a charge still in progress holds the row, and the
    // condition is checked again on the row as that charge left it.
    const QString key = textutil::quote(voucherId);
    Transaction transaction(connection);
    const int gone = connection.execCount(QStringLiteral("delete from dlyndx where id=") + key +
                                          QStringLiteral(" and (状态 is null or 状态='')"));
    if (gone != 1)
        return false; // the transaction rolls back: nothing was written
    connection.exec(QStringLiteral("delete from bill where 单号=") + key);
    transaction.commit();
    return true;
}

QString claimFolder(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral("-open-vouchers");
}

Claim::Claim(Connection &connection, qint64 voucherId, Taken) : m_connection(connection), m_id(voucherId)
{
    claimed().insert(m_id);
    m_connection.addReconnectStep(this, [this] {
        if (m_connection.engine() == Engine::Postgres)
            pgTry(m_connection, QStringLiteral("pg_try_advisory_lock"), m_id);
    });
}

QString lockExpression(const QString &idColumn)
{
    return QStringLiteral("pg_try_advisory_lock(%1, %2) as claimed").arg(ClaimSpace).arg(idColumn);
}

Claim::Claim(Connection &connection, qint64 voucherId) : m_connection(connection), m_id(voucherId)
{
    take();
    claimed().insert(m_id);
    // A new PostgreSQL session has lost the lock: the voucher is still ours.
    m_connection.addReconnectStep(this, [this] {
        if (m_connection.engine() == Engine::Postgres)
            pgTry(m_connection, QStringLiteral("pg_try_advisory_lock"), m_id);
    });
}

Claim::~Claim()
{
    m_connection.removeReconnectStep(this);
    release();
    claimed().remove(m_id);
}

void Claim::take()
{
    if (m_connection.engine() == Engine::Postgres) {
        if (!pgTry(m_connection, QStringLiteral("pg_try_advisory_lock"), m_id))
            throw DbError(QStringLiteral("单据 %1 正被另一个前台使用").arg(m_id));
    } else if (m_connection.engine() == Engine::Sqlite) {
        const QString folder = claimFolder(sqliteFile(m_connection));
        if (!makeClaimFolder(folder))
            throw DbError(QStringLiteral("无法建立文件夹 %1").arg(folder));
        m_path = claimPath(m_connection, m_id);
        bool busy = false;
        m_fd = lockCurrentFile(m_path, &busy);
        if (busy)
            throw DbError(QStringLiteral("单据 %1 正被另一个前台使用").arg(m_id));
    }
}

void Claim::release() noexcept
{
    if (m_fd >= 0) {
        unlockFile(m_fd, m_path);
        m_fd = -1;
        return;
    }
    if (m_connection.engine() == Engine::Postgres && m_connection.isOpen()) {
        try {
            pgTry(m_connection, QStringLiteral("pg_advisory_unlock"), m_id);
        } catch (...) {
            // A session that is gone has released it already.
        }
    }
}

QString openVouchersStatement()
{
    return QStringLiteral("select id from dlyndx where 状态 is null or 状态=''");
}

QList<qint64> sweep(Connection &connection)
{
    QList<qint64> candidates;
    {
        DataSet open(connection);
        open.open(openVouchersStatement());
        for (open.first(); !open.eof(); open.next())
            candidates << open.asInteger(QStringLiteral("id"));
    }
    QList<qint64> removed;
    for (const qint64 id : std::as_const(candidates)) {
        if (claimed().contains(id))
            continue;
        int fd = -1;
        QString path;
        if (connection.engine() == Engine::Postgres) {
            if (!pgTry(connection, QStringLiteral("pg_try_advisory_lock"), id))
                continue; // a live desk is drawing it up
        } else {
            path = claimPath(connection, id);
            makeClaimFolder(claimFolder(sqliteFile(connection)));
            bool busy = false;
            fd = lockCurrentFile(path, &busy);
            if (busy)
                continue;
        }
        auto unlock = [&] {
            if (fd >= 0)
                unlockFile(fd, path);
            else
                pgTry(connection, QStringLiteral("pg_advisory_unlock"), id);
        };
        try {
            if (removeIfOpen(connection, QString::number(id)))
                removed << id;
        } catch (...) {
            try {
                unlock();
            } catch (...) {
            }
            throw;
        }
        unlock();
    }
    return removed;
}

} // namespace drafts
