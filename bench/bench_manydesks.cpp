// Many front desks charging at once for as long as asked, each a process of
// its own, on owners they share; then the database's invariants are checked
// and the charges per second reported.
//   bench_manydesks CONNECTION [DESKS=10] [SECONDS=120] [OWNERS=20]
// CONNECTION is a database the set-up tool prepared (its rows are added to).
#include "bench/benchconnection.h"
#include "bench/deskload.h"

#include "data/dberror.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    const int desk = deskload::childMain(argc, argv);
    if (desk >= 0)
        return desk;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_manydesks CONNECTION [DESKS] [SECONDS] [OWNERS]\n");
        return 2;
    }
    const QString connectionString = benchconnection::resolved(args[1]);
    const int desks = args.size() > 2 ? args[2].toInt() : 10;
    const int seconds = args.size() > 3 ? args[3].toInt() : 120;
    const int ownerCount = args.size() > 4 ? args[4].toInt() : 20;
    try {
        Connection connection(QStringLiteral("bench"));
        connection.open(connectionString);
        QStringList owners;
        for (int i = 0; i < ownerCount; ++i) {
            DataSet owner(connection);
            owner.openForAppend(QStringLiteral("yonghu"));
            owner.append();
            owner.setText(QStringLiteral("姓名"), QStringLiteral("压力业主%1").arg(i));
            owner.setText(QStringLiteral("房号"), QStringLiteral("99-%1").arg(i));
            owner.post();
            owners << owner.asText(QStringLiteral("id"));
        }
        deskload::Desks run(connectionString, owners);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < desks; ++i)
            run.startDesk(seconds * 1000, quint32(QDateTime::currentMSecsSinceEpoch()) + quint32(i));
        // A desk dies with a voucher open every ten seconds.
        for (int elapsed = 0; elapsed + 10 < seconds; elapsed += 10) {
            if (run.startDyingDesk().isEmpty())
                std::fprintf(stderr, "a dying desk did not start\n");
            QThread::sleep(10);
            run.killDyingDesk();
        }
        QStringList problems;
        const deskload::DeskTally tally = run.finish(&problems, seconds * 1000 + 120000);
        const double took = clock.elapsed() / 1000.0;
        for (const QString &p : problems)
            std::fprintf(stderr, "%s\n", qPrintable(p));
        drafts::sweep(connection); // as the next desk that starts does
        const QStringList broken = deskload::violations(connection);
        const QStringList open = deskload::openVouchers(connection);
        std::printf("%d desks, %.1f s: %d charged (%.0f/s), %d discarded, %d refused\n", desks, took, tally.charged,
                    tally.charged / took, tally.discarded, tally.failed);
        if (!tally.lastError.isEmpty())
            std::printf("last refusal: %s\n", qPrintable(tally.lastError));
        std::printf("invariants: %lld violations, %lld open vouchers left\n", qint64(broken.size()),
                    qint64(open.size()));
        for (const QString &b : broken.mid(0, 20))
            std::printf("  %s\n", qPrintable(b));
        return broken.isEmpty() && open.isEmpty() && problems.isEmpty() ? 0 : 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
