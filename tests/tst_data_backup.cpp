// Backups of the embedded database: taken while desks (real processes) charge,
// consistent and holding every charge committed before it began; a backup
// killed midway leaves nothing under a backup's name; the newest N are kept;
// a restore puts back exactly the rows backed up, and refuses while a desk
// has the database open. SQLite only: PostgreSQL is backed up with the
// server's own tools.
#include "testdb.h"
#include "fixtures.h"

#include "bench/deskload.h"
#include "data/dberror.h"
#include "data/sqlitebackup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Drops the scheme prefix by its length, so "sqlite:/tmp/a.db" gives "/tmp/a.db"; the connection
// string must start with that prefix, since the first seven characters are cut whatever they are.
QString fileOf(const QString &connectionString)
{
    return connectionString.mid(int(qstrlen("sqlite:")));
}

// Makes the database big enough (about 40 MB) that a backup takes many steps.
void bulk(int logRows)
{
    // One insert-select adds logRows rows, each carrying 300 hex characters from 150 random bytes,
    // so the file grows in step with logRows: 200000 rows make a backup run over many progress
    // steps, and 20000 overflow the small file system in fullDisk.
    testdb::exec(QStringLiteral("insert into log (content, datetime) select '收费员,进行了物业费的收取:' || "
                                "hex(randomblob(150)) || '的操作!', '2026-01-01 08:00:00' from ") +
                 testdb::series(logRows));
}

// Every row of the ledger's tables, in order, for comparing two states.
QStringList everything(Connection &connection)
{
    // Each row becomes "table|cell|cell…" built from textAt, so two snapshots compare equal only
    // when every table holds the same rows, with the same shown texts, in the same order.
    QStringList all;
    for (const schema::Table &table : schema::tables()) {
        DataSet rows(connection);
        // Rows are ordered by the table's key, or by rowid when the schema gives it none, so the
        // order does not depend on how the engine happens to return them.
        rows.open(QStringLiteral("select * from %1 order by %2")
                      .arg(table.name, table.key.isEmpty() ? QStringLiteral("rowid") : table.key));
        const int columns = int(rows.fieldNames().size());
        for (rows.first(); !rows.eof(); rows.next()) {
            QStringList cells{table.name};
            for (int c = 0; c < columns; ++c)
                cells << rows.textAt(rows.currentRow(), c);
            all << cells.join(QLatin1Char('|'));
        }
    }
    return all;
}

// Reads a database file through a connection of its own named "inspect", so a file can be compared
// after the desk session was closed or after a restore replaced it.
QStringList everythingIn(const QString &file)
{
    Connection c(QStringLiteral("inspect"));
    c.open(QStringLiteral("sqlite:") + file);
    return everything(c);
}

QStringList namesIn(const QString &folder)
{
    // Hidden files are listed too, so the dot-prefixed part and lock files show up; sorting by
    // name makes the list comparable with an expected QStringList.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Started as the backup to be killed: copies the database and stops dead
// after the first part, telling the test it got there.
int childMain()
{
    // main calls this first; without the variable it returns -1, and the process goes on as the
    // test program.
    const QString database = qEnvironmentVariable("VELMORA_BACKUP_CHILD");
    if (database.isEmpty())
        return -1;
    try {
        // The progress callback runs after the first step: it prints one line and flushes it, so
        // the parent's canReadLine sees it through the pipe. It then blocks for good, leaving the
        // backup half written until the parent kills the process.
        sqlitebackup::take(database, qEnvironmentVariable("VELMORA_BACKUP_FOLDER"),
                           QDateTime(QDate(2026, 3, 1), QTime(23, 0)), [](int remaining, int total) {
                               std::printf("copying %d of %d\n", total - remaining, total);
                               std::fflush(stdout);
                               // pause returns after any handled signal, so the loop keeps the
                               // child stopped until the kill.
                               for (;;)
                                   ::pause();
                           });
    } catch (const Failure &e) {
        // A failure goes to stderr and exits with 1; the parent shows stderr when it waits in vain
        // for the progress line.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// init makes a fresh session for each test; scratch lives as long as the test object, so each test
// works in a subfolder of its own.
class TestBackup : public QObject
{
    Q_OBJECT
    std::unique_ptr<testdb::Session> session;
    // Path of the session's database file, taken from its connection string in init.
    QString database;
    QTemporaryDir scratch;

private slots:
    void initTestCase()
    {
        if (testdb::engine() != Engine::Sqlite)
            QSKIP("backups of the embedded database");
    }
    void init()
    {
        // The process state is reset before the session is made, so each test starts from the same
        // ground.
        fixture::resetProcess();
        session = std::make_unique<testdb::Session>();
        database = fileOf(session->connectionString);
    }
    // Dropping the session after each test leaves the next init to build a new one.
    void cleanup() { session.reset(); }

    void consistentWhileDesksCharge()
    {
        QStringList owners;
        for (int i = 0; i < 3; ++i)
            owners << QString(
                fixture::addOwner(QString("业主%1").arg(i), QString("8-80%1").arg(i), "88", "2026-06-30"));
        // A large database, so the backup needs more than two steps (asserted below) and the desks
        // get to commit while it copies.
        bulk(200000);
        const QString folder = scratch.filePath("while-charging");
        QVERIFY(QDir().mkpath(folder));

        deskload::Desks run(session->connectionString, owners);
        // Three desk processes, each with its own seed from 77 to 79, charge the owners while the
        // backup runs.
        for (int i = 0; i < 3; ++i)
            run.startDesk(4000, quint32(77 + i));
        // Until the desks have charged something.
        for (int waited = 0; testdb::scalar("select count(*) from dlyndx where 状态='1'").toInt() < 10; waited += 50) {
            QVERIFY2(waited < 20000, "the desks charged nothing");
            QTest::qWait(50);
        }
        // Charges committed before the backup began, as "id=amount"; each of them must appear in
        // the copy with the same amount.
        const QStringList before =
            testdb::column("select id || '=' || 收费金额 from dlyndx where 状态='1' order by id");
        int steps = 0;
        // The callback only counts its calls, which gives the number of steps the copy took.
        const QString file = sqlitebackup::take(database, folder, QDateTime(QDate(2026, 3, 1), QTime(9, 30)),
                                                [&](int, int) { ++steps; });
        // Only reported in the log, because charges committed while copying may or may not be in
        // the backup.
        const int chargedWhenDone = testdb::scalar("select count(*) from dlyndx where 状态='1'").toInt();
        QStringList problems;
        // Waits for the desks with 60000 as its limit and gathers what went wrong in them; any
        // problem fails the test.
        const deskload::DeskTally tally = run.finish(&problems, 60000);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        qInfo("backup in %d steps; %d charged before it, %d when it was done, %d in all", steps, int(before.size()),
              chargedWhenDone, tally.charged);

        // The name is the database's base name, a dash and the start time: a database "a.db"
        // backed up at 2026-03-01 09:30 gives "a-2026-03-01_09-30-00.db".
        QCOMPARE(QFileInfo(file).fileName(), QFileInfo(database).completeBaseName() + "-2026-03-01_09-30-00.db");
        QCOMPARE(namesIn(folder), QStringList{QFileInfo(file).fileName()}); // one file, no journal or part
        // More than two steps shows the copy was spread over several, with desks writing between
        // them.
        QVERIFY(steps > 2);
        // check is called on the finished file; an exception from it ends the test as a failure.
        sqlitebackup::check(file);
        Connection copy(QStringLiteral("backup"));
        copy.open(QStringLiteral("sqlite:") + file);
        // The desks' own consistency rules are checked on the copy; only the first ten breaches
        // are printed.
        const QStringList broken = deskload::violations(copy);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.mid(0, 10).join('\n')));
        // Every charge committed before the backup began is in it, as charged.
        DataSet charged(copy);
        charged.open("select id || '=' || 收费金额 as v from dlyndx where 状态='1' order by id");
        QSet<QString> inBackup;
        for (charged.first(); !charged.eof(); charged.next())
            inBackup << charged.asText("v");
        // Only charges from before the start are required; later ones may or may not be present.
        for (const QString &voucher : before)
            QVERIFY2(inBackup.contains(voucher), qPrintable(voucher + " is missing from the backup"));
    }

    void killedMidwayLeavesNoBackupName()
    {
        // Enough rows that the child is surely stopped before the copy ends.
        bulk(200000);
        const QString folder = scratch.filePath("killed");
        QVERIFY(QDir().mkpath(folder));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_BACKUP_CHILD", database);
        env.insert("VELMORA_BACKUP_FOLDER", folder);
        child.setProcessEnvironment(env);
        // Runs this same test program again without arguments; the environment variables send it
        // into childMain.
        child.start(QCoreApplication::applicationFilePath(), {});
        // Each wait allows 20 s for output; on a timeout the child's stderr is shown.
        while (!child.canReadLine())
            QVERIFY2(child.waitForReadyRead(20000), qPrintable(child.readAllStandardError()));
        const QString line = QString::fromUtf8(child.readLine()).trimmed();
        // The progress line proves the child is inside the callback, past its first step.
        QVERIFY2(line.startsWith("copying "), qPrintable(line));
        child.kill(); // SIGKILL: no clean-up of its own
        QVERIFY(child.waitForFinished(10000));

        // Its temporary file is there, under no backup's name.
        const QStringList left = namesIn(folder);
        // Something written shows the backup was killed after it had started writing.
        QVERIFY2(!left.isEmpty(), "the killed backup wrote nothing: it was not midway");
        // Every leftover must be hidden and marked ".part", the only kind of name the killed
        // backup may leave.
        for (const QString &name : left)
            QVERIFY2(name.startsWith('.') && name.contains(".part"), qPrintable(name));
        // The partial file is not listed as a backup, and the day still counts as due, so it
        // cannot stand in for a real backup.
        QCOMPARE(sqlitebackup::backups(folder, database), QStringList());
        QVERIFY(sqlitebackup::due(folder, database, QDate(2026, 3, 1)));

        // The next backup clears it away and takes a whole one.
        const sqlitebackup::Settings settings = sqlitebackup::settingsFrom(folder, "30", database);
        const sqlitebackup::Daily daily =
            sqlitebackup::daily(database, settings, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        QCOMPARE(daily.outcome, sqlitebackup::Daily::Taken);
        // Afterwards only the lock file and the new backup remain, so the killed run's part file
        // was removed.
        QCOMPARE(namesIn(folder), QStringList({"." + QFileInfo(database).completeBaseName() + "-backup.lock",
                                               QFileInfo(daily.file).fileName()}));
    }

    // One backup a day at most, the newest N kept; other files stay.
    void dailyAndRotation()
    {
        const QString folder = scratch.filePath("rotation");
        QVERIFY(QDir().mkpath(folder));
        const QString base = QFileInfo(database).completeBaseName();
        // An unrelated file, a backup under another base name, and a file of this base name
        // without a time stamp: rotation must neither count nor delete them.
        const QStringList foreigners{"notes.txt", "other-2026-01-01_08-00-00.db", base + "-old.db"};
        for (const QString &foreign : foreigners) {
            QFile f(QDir(folder).filePath(foreign));
            // Opening for writing creates each as an empty file.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const sqlitebackup::Settings keepThree = sqlitebackup::settingsFrom(folder, "3", database);
        // The count text "3" is read as 3.
        QCOMPARE(keepThree.keep, 3);
        QStringList taken;
        // Five days, each with a backup at 08:00:05 and a second try at 09:00 the same day, which
        // must be NotDue.
        for (int day = 1; day <= 5; ++day) {
            const QDate date(2026, 4, day);
            const auto first = sqlitebackup::daily(database, keepThree, QDateTime(date, QTime(8, 0, 5)));
            QCOMPARE(first.outcome, sqlitebackup::Daily::Taken);
            taken << first.file;
            // The second desk of the day, or the same desk an hour later.
            QCOMPARE(sqlitebackup::daily(database, keepThree, QDateTime(date, QTime(9, 0))).outcome,
                     sqlitebackup::Daily::NotDue);
        }
        // backups lists newest first; with keep 3 the daily run had already removed the first two
        // days' files.
        QCOMPARE(sqlitebackup::backups(folder, database), QStringList({taken[4], taken[3], taken[2]}));
        QCOMPARE(QFileInfo(taken[4]).fileName(), base + "-2026-04-05_08-00-05.db");
        for (const QString &foreign : foreigners)
            QVERIFY2(QFile::exists(QDir(folder).filePath(foreign)), qPrintable(foreign));
        // Two in one second: both kept, the later one named apart.
        const QString again = sqlitebackup::take(database, folder, QDateTime(QDate(2026, 4, 5), QTime(8, 0, 5)));
        QCOMPARE(QFileInfo(again).fileName(), base + "-2026-04-05_08-00-05-2.db");
        // rotate returns the paths it removed, newest first: keeping 2 of again, taken[4],
        // taken[3] and taken[2] removes the last two.
        QCOMPARE(sqlitebackup::rotate(folder, database, 2), QStringList({taken[3], taken[2]}));
        // again sorts before taken[4], so the "-2" file counts as the newer one.
        QCOMPARE(sqlitebackup::backups(folder, database), QStringList({again, taken[4]}));
    }

    // What the operator reads when the backup cannot be taken; nothing is
    // left under a backup's name.
    void failuresAreOneLine_data()
    {
        // Each row gives the folder text, the keep count text and the exact line the operator must
        // see; an empty text leaves that setting blank.
        QTest::addColumn<QString>("folderValue");
        QTest::addColumn<QString>("keepValue");
        QTest::addColumn<QString>("line");
        QTest::newRow("missing USB stick") << "/media/velmora-test-missing/备份"
                                           << ""
                                           << "数据库备份失败:备份文件夹 /media/velmora-test-missing/备份 不存在";
        // A count that is not digits, with no folder given.
        QTest::newRow("bad count") << ""
                                   << "三十"
                                   << "数据库备份失败:id.ini 中 [备份] 的“份数”应为正整数,现在是“三十”";
        // Zero is refused like any count that is not a positive integer.
        QTest::newRow("zero") << ""
                              << "0"
                              << "数据库备份失败:id.ini 中 [备份] 的“份数”应为正整数,现在是“0”";
    }
    void failuresAreOneLine()
    {
        QFETCH(QString, folderValue);
        QFETCH(QString, keepValue);
        QFETCH(QString, line);
        // settingsFrom is outside the try, so bad values must get through it and fail only in
        // daily.
        const sqlitebackup::Settings settings = sqlitebackup::settingsFrom(folderValue, keepValue, database);
        QString shown;
        try {
            sqlitebackup::daily(database, settings, QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
            shown = "taken";
        } catch (const Failure &e) {
            // failureLine turns the exception's message into the one line compared below.
            shown = sqlitebackup::failureLine(e.message());
        }
        QCOMPARE(shown, line);
        // The failed attempt must create neither the missing folder nor a backups folder beside
        // the database.
        QVERIFY(!QFileInfo::exists("/media/velmora-test-missing"));
        QVERIFY(!QFileInfo::exists(QFileInfo(database).absolutePath() + "/backups"));
    }

    // A full disk: the system's reason, and no file left behind.
    void fullDisk()
    {
        // Root is needed to mount the small file system.
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // 20000 rows are far more than the 256 KiB the tmpfs holds.
        bulk(20000);
        const QString folder = scratch.filePath("small-disk");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "velmora-test", folder}), 0);
        // The destructor unmounts even when a QCOMPARE or QVERIFY returns from the test early.
        struct Unmount
        {
            QString folder;
            ~Unmount() { QProcess::execute("umount", {folder}); }
        } unmount{folder};
        QString shown;
        try {
            sqlitebackup::take(database, folder, QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
            shown = "taken";
        } catch (const FileError &e) {
            shown = sqlitebackup::failureLine(e.message());
        }
        // The message names the hidden file being written in the folder and ends with the reason
        // the system gave.
        QVERIFY2(shown.startsWith("数据库备份失败:无法写入文件 " + folder + "/.") && shown.endsWith(":磁盘空间已满"),
                 qPrintable(shown));
        // Nothing is left behind, not even the part file.
        QCOMPARE(namesIn(folder), QStringList());
    }

    void restorePutsBackExactlyTheRows()
    {
        const QString owner = QString(fixture::addOwner("李娜", "3-301", "95.5", "2026-06-30"));
        // One charged voucher, and one bill line that points at it through max(id), the voucher
        // just inserted.
        testdb::exec("insert into dlyndx (用户id, 状态, 收费日期, 收费金额, 收费方式, 收费人员) values (" + owner +
                     ", '1', '2026-02-03 10:11:12', 1234.56, '现金', '收费员')");
        testdb::exec("insert into bill (单号, 费用, 金额, 单价, 是否退费) select max(id), '水费(住宅)', 1234.56, 1.5, "
                     "NULL from dlyndx");
        // The rows the backup must bring back, read before it is taken.
        const QStringList backedUp = everything(deskSession()->connection);
        const QString folder = scratch.filePath("restore");
        QVERIFY(QDir().mkpath(folder));
        const QString file = sqlitebackup::take(database, folder, QDateTime(QDate(2026, 2, 3), QTime(18, 0)));

        // The day goes on after the backup.
        testdb::exec("delete from bill");
        // With the delete above, this update and the insert below change the database in three
        // ways after the backup.
        testdb::exec("update yonghu set 姓名='王芳' where id=" + owner);
        testdb::exec("insert into log (content, datetime) values ('later', '2026-02-04 09:00:00')");
        const QStringList later = everything(deskSession()->connection);
        // The state must differ, or the comparison after the restore would prove nothing.
        QVERIFY(later != backedUp);

        // Refused while a desk has the database open; nothing changes.
        try {
            // The desk session is still open here, so restore must throw and leave the rows as
            // they were.
            sqlitebackup::restore(file, database, QDateTime(QDate(2026, 2, 4), QTime(12, 0)));
            QFAIL("restored under an open desk");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith("还有前台(或其他程序)打开着数据库"), qPrintable(e.message()));
        }
        QCOMPARE(everything(deskSession()->connection), later);

        // A file that is no backup is refused before anything is touched.
        session->desk.reset();
        const QString junk = scratch.filePath("junk.db");
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 8192 bytes of 'x' are no database file, so restore refuses it before touching the
            // database.
            f.write(QByteArray(8192, 'x'));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, sqlitebackup::restore(junk, database, QDateTime::currentDateTime()));
        QCOMPARE(everythingIn(database), later);

        // restore moves the current database aside under ".replaced-" and the given time, and
        // returns that path.
        const QString replaced = sqlitebackup::restore(file, database, QDateTime(QDate(2026, 2, 4), QTime(12, 0)));
        QCOMPARE(replaced, database + ".replaced-2026-02-04_12-00-00");
        QCOMPARE(everythingIn(database), backedUp);
        QCOMPARE(everythingIn(replaced), later); // kept beside it, whole
        // A desk opens the restored database and carries on.
        session->desk = std::make_unique<DeskSession>();
        session->desk->connect();
        testdb::exec("insert into yonghu (姓名, 房号) values ('赵敏', '5-501')");
        QCOMPARE(testdb::scalar("select count(*) from yonghu"),
                 QString::number(backedUp.filter(QRegularExpression("^yonghu\\|")).size() + 1));
    }

    // The set-up tool's commands: a backup into a folder, a restore refused
    // while a desk is open, then done, and PostgreSQL pointed to its tools.
    void setupToolCommands()
    {
        const QString folder = scratch.filePath("tool");
        QVERIFY(QDir().mkpath(folder));
        // Runs the set-up tool at the path in VELMORA_SETUP and waits up to 60 s. It hands back
        // stdout and stderr joined, and returns the exit code, or -1 when the tool did not exit
        // normally.
        auto tool = [](const QStringList &arguments, QString *out) {
            QProcess p;
            p.start(QStringLiteral(VELMORA_SETUP), arguments);
            p.waitForFinished(60000);
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString out;
        // Exit codes seen here: 0 when done, 1 when refused or failed, 2 for a PostgreSQL
        // connection string.
        QCOMPARE(tool({"--backup", folder, session->connectionString}, &out), 0);
        const QStringList taken = sqlitebackup::backups(folder, database);
        QCOMPARE(taken.size(), 1);
        QVERIFY2(out.startsWith("已备份到 " + taken.first()), qPrintable(out));
        const QStringList backedUp = everything(deskSession()->connection);
        // A change after the backup, so the restore below has something to undo.
        testdb::exec("delete from piao");

        // Refused with 1 while the desk session is open.
        QCOMPARE(tool({"--restore", taken.first(), session->connectionString}, &out), 1);
        QVERIFY2(out.contains("没有恢复:还有前台(或其他程序)打开着数据库"), qPrintable(out));
        session->desk.reset();
        QCOMPARE(tool({"--restore", taken.first(), session->connectionString}, &out), 0);
        // The tool reports where the old database was kept.
        QVERIFY2(out.contains("原来的数据库保留为 " + database + ".replaced-"), qPrintable(out));
        QCOMPARE(everythingIn(database), backedUp);

        QCOMPARE(tool({"--backup", scratch.filePath("nowhere"), session->connectionString}, &out), 1);
        QVERIFY2(out.contains("数据库备份失败:备份文件夹 " + scratch.filePath("nowhere") + " 不存在"), qPrintable(out));
        // A PostgreSQL connection string is turned away with 2, and the output mentions pg_dump.
        QCOMPARE(tool({"--backup", folder, "postgresql:host=127.0.0.1 dbname=velmora user=desk"}, &out), 2);
        QVERIFY2(out.contains("pg_dump"), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    // Each childMain returns a negative number when this process is not that kind of child. So the
    // backup child is tried first, then a desk process, and only then the test run.
    const int child = childMain();
    if (child >= 0)
        return child;
    const int desk = deskload::childMain(argc, argv);
    if (desk >= 0)
        return desk;
    QCoreApplication app(argc, argv);
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_backup.moc"
