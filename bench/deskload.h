#pragma once
// Several front desks charging at once, each a real process of its own, on
// owners they share: the load that the many-desks test runs for a few seconds
// and bench_manydesks for as long as it is told. Every desk works through the
// product's own rules (the clean-up as a voucher window opens, the voucher,
// its lines, the charge, the discard on close); afterwards the database is
// checked for what must hold whatever the timing.
//
// A program that uses it calls deskload::childMain() first thing in main():
// started as a desk (VELMORA_LOAD_DESK set) it runs the desk and exits.
#include "charge/drafts.h"
#include "charge/voucher.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace deskload {

struct DeskTally
{
    int charged = 0;
    int discarded = 0;
    int failed = 0; // actions the database refused (busy, lock timeout, ...)
    QString lastError;
};

inline QString cents(qint64 value)
{
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QLatin1Char('0'));
}

// One desk until the time is up: a voucher window opens (the clean-up runs),
// one to three lines are added, and the voucher is charged with its total or
// (one time in four) closed uncharged.
inline DeskTally runDesk(const QString &connectionString, const QStringList &owners, int milliseconds, quint32 seed)
{
    DeskTally tally;
    QRandomGenerator random(seed);
    Connection connection(QStringLiteral("load-desk"));
    connection.open(connectionString);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        DataSet owner(connection);
        Voucher voucher(connection, owner);
        try {
            drafts::sweep(connection);
            voucher.loadOwner(owners.at(int(random.bounded(owners.size()))));
            voucher.create();
            DataSet appender(connection);
            appender.openForAppend(QStringLiteral("bill"));
            qint64 total = 0;
            const int lines = 1 + int(random.bounded(3));
            for (int i = 0; i < lines; ++i) {
                const qint64 amount = 1 + random.bounded(500000);
                total += amount;
                const bool propertyFee = random.bounded(3) == 0;
                appendLine(appender,
                           {voucher.id(), propertyFee ? QStringLiteral("物业费(住宅)") : QStringLiteral("水费(住宅)"),
                            cents(amount), QStringLiteral("1.5"),
                            propertyFee ? std::optional<QDate>(QDate(2027, 1, 1).addDays(random.bounded(900)))
                                        : std::nullopt});
            }
            if (random.bounded(4) == 0) {
                if (voucher.discardIfOpen())
                    ++tally.discarded;
            } else {
                voucher.charge(QStringLiteral("现金"), cents(total), QStringLiteral("收费员"),
                               QDateTime(QDate::currentDate(), QTime(12, 0)));
                ++tally.charged;
            }
        } catch (const DbError &e) {
            ++tally.failed;
            tally.lastError = e.message();
            try {
                voucher.discardIfOpen(); // as the window does on close
            } catch (const DbError &) {
                // Left open and unclaimed: another desk's clean-up takes it.
            }
        }
    }
    return tally;
}

// A desk that opens a voucher, adds a line and waits to be killed: the
// process that dies with a voucher open.
inline int runDyingDesk(const QString &connectionString, const QString &owner)
{
    Connection connection(QStringLiteral("dying-desk"));
    connection.open(connectionString);
    DataSet ownerRow(connection);
    Voucher voucher(connection, ownerRow);
    voucher.loadOwner(owner);
    voucher.create();
    DataSet appender(connection);
    appender.openForAppend(QStringLiteral("bill"));
    appendLine(appender, {voucher.id(), QStringLiteral("押金(住宅)"), QStringLiteral("2000"), QStringLiteral("2000"),
                          std::nullopt});
    std::printf("voucher %s\n", qPrintable(voucher.id()));
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// Runs the desk this process was started as, when it was; -1 otherwise.
inline int childMain(int argc, char **argv)
{
    const QString desk = qEnvironmentVariable("VELMORA_LOAD_DESK");
    if (desk.isEmpty())
        return -1;
    QCoreApplication app(argc, argv);
    const QStringList owners = qEnvironmentVariable("VELMORA_LOAD_OWNERS").split(QLatin1Char(','));
    try {
        if (qEnvironmentVariableIsSet("VELMORA_LOAD_DYING"))
            return runDyingDesk(desk, owners.first());
        const DeskTally tally = runDesk(desk, owners, qEnvironmentVariableIntValue("VELMORA_LOAD_MS"),
                                        quint32(qEnvironmentVariableIntValue("VELMORA_LOAD_SEED")));
        std::printf("charged %d discarded %d failed %d\n", tally.charged, tally.discarded, tally.failed);
        if (!tally.lastError.isEmpty())
            std::fprintf(stderr, "desk: last refusal: %s\n", qPrintable(tally.lastError));
        return 0;
    } catch (const DbError &e) {
        std::fprintf(stderr, "desk: %s\n", e.what());
        return 1;
    }
}

// The desks of one run, each a process of this program.
class Desks
{
public:
    Desks(QString connectionString, QStringList owners)
        : m_connection(std::move(connectionString)), m_owners(std::move(owners))
    {
    }
    ~Desks()
    {
        for (auto &p : m_processes) {
            p->kill();
            p->waitForFinished(10000);
        }
    }

    void startDesk(int milliseconds, quint32 seed)
    {
        QProcessEnvironment env = base();
        env.insert(QStringLiteral("VELMORA_LOAD_MS"), QString::number(milliseconds));
        env.insert(QStringLiteral("VELMORA_LOAD_SEED"), QString::number(seed));
        start(env);
    }
    // Starts the desk that will die; returns the voucher it holds open, or "".
    QString startDyingDesk()
    {
        QProcessEnvironment env = base();
        env.insert(QStringLiteral("VELMORA_LOAD_DYING"), QStringLiteral("1"));
        QProcess &p = start(env);
        while (!p.canReadLine())
            if (!p.waitForReadyRead(20000))
                return QString();
        m_dying = &p;
        m_died.insert(&p);
        return QString::fromUtf8(p.readLine()).simplified().section(QLatin1Char(' '), 1, 1);
    }
    void killDyingDesk()
    {
        if (m_dying) {
            m_dying->kill(); // SIGKILL: no clean-up of its own
            m_dying->waitForFinished(10000);
        }
    }
    // Waits for the working desks; returns their tallies added up, and an
    // empty list of problems when each ended well.
    DeskTally finish(QStringList *problems, int timeoutMs)
    {
        DeskTally sum;
        for (auto &p : m_processes) {
            if (m_died.contains(p.get()))
                continue;
            if (!p->waitForFinished(timeoutMs) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                *problems << QStringLiteral("a desk ended badly: %1").arg(QString::fromUtf8(p->readAllStandardError()));
                continue;
            }
            const QStringList words =
                QString::fromUtf8(p->readAllStandardOutput()).simplified().split(QLatin1Char(' '));
            if (words.size() == 6) {
                sum.charged += words[1].toInt();
                sum.discarded += words[3].toInt();
                sum.failed += words[5].toInt();
            }
            const QString errors = QString::fromUtf8(p->readAllStandardError()).trimmed();
            if (!errors.isEmpty())
                sum.lastError = errors;
        }
        return sum;
    }

private:
    QProcessEnvironment base() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_LOAD_DESK"), m_connection);
        env.insert(QStringLiteral("VELMORA_LOAD_OWNERS"), m_owners.join(QLatin1Char(',')));
        return env;
    }
    QProcess &start(const QProcessEnvironment &env)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess &p = *m_processes.back();
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        p.waitForStarted(10000);
        return p;
    }

    QString m_connection;
    QStringList m_owners;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_dying = nullptr;
    QSet<const QProcess *> m_died;
};

// What must hold after any number of desks charged, discarded and died at
// once: every charged voucher has lines that add up to what was charged, no
// line lost its voucher, no voucher number is there twice. Returns the
// violations found, described; empty when all holds.
inline QStringList violations(Connection &connection)
{
    QStringList found;
    auto toCents = [](const QString &text) { return std::llround(text.toDouble() * 100); };

    QHash<qint64, qint64> linesOf; // voucher -> sum of its lines in cents
    QHash<qint64, int> lineCount;
    DataSet lines(connection);
    lines.open(QStringLiteral("select 单号, 金额 from bill"));
    for (lines.first(); !lines.eof(); lines.next()) {
        const qint64 voucher = lines.asInteger(QStringLiteral("单号"));
        linesOf[voucher] += toCents(lines.asText(QStringLiteral("金额")));
        ++lineCount[voucher];
    }
    QHash<qint64, int> seen;
    DataSet vouchers(connection);
    vouchers.open(QStringLiteral("select id, 状态, 收费金额 from dlyndx"));
    for (vouchers.first(); !vouchers.eof(); vouchers.next()) {
        const qint64 id = vouchers.asInteger(QStringLiteral("id"));
        if (++seen[id] == 2)
            found << QStringLiteral("voucher %1 is there twice").arg(id);
        if (vouchers.asText(QStringLiteral("状态")).trimmed() != QLatin1String("1"))
            continue;
        if (lineCount.value(id) == 0)
            found << QStringLiteral("charged voucher %1 has no lines").arg(id);
        else if (linesOf.value(id) != toCents(vouchers.asText(QStringLiteral("收费金额"))))
            found << QStringLiteral("charged voucher %1: lines %2, charged %3")
                         .arg(id)
                         .arg(cents(linesOf.value(id)), vouchers.asText(QStringLiteral("收费金额")));
    }
    for (auto it = lineCount.cbegin(); it != lineCount.cend(); ++it)
        if (!seen.contains(it.key()))
            found << QStringLiteral("%1 lines of voucher %2, which is not there").arg(it.value()).arg(it.key());
    return found;
}

// The open vouchers (状态 empty) the database holds.
inline QStringList openVouchers(Connection &connection)
{
    QStringList ids;
    DataSet open(connection);
    open.open(QStringLiteral("select id from dlyndx where 状态 is null or 状态='' order by id"));
    for (open.first(); !open.eof(); open.next())
        ids << open.asText(QStringLiteral("id"));
    return ids;
}

} // namespace deskload
