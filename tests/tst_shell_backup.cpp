// The client's daily backup as the desk meets it: nothing to see when it
// works, one line in the status bar and in the operation log when it fails.
#include "fixtures.h"
#include "testdb.h"
#include "shellsupport.h"

#include "app/mainwindow.h"
#include "app/startup.h"
#include "data/dailybackup.h"
#include "data/sqlitebackup.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>

namespace {
// Finds the status bar label named backupNotice; it is null until a failure notice has been added,
// which the success test relies on.
QLabel *notice(MainWindow *window)
{
    return window->statusBar()->findChild<QLabel *>(QStringLiteral("backupNotice"));
}
} // namespace

class TestShellBackup : public QObject
{
    Q_OBJECT
    QString cs;
    QString database;

    // Writes the client's ini: the server entry points at this test's database, then a version
    // line, then whatever backup section the test passes. An empty section leaves every backup
    // setting at its default.
    void writeIni(const QByteArray &backupSection)
    {
        testdb::writeIniText("[服务器地址]\n地址=" + cs.toUtf8() + "\n版本=v3.0 2025-08-19\n" + backupSection);
    }

private slots:
    // Each test starts from a reset process and a freshly prepared database.
    void init()
    {
        fixture::resetProcess();
        cs = testdb::preparedDatabase();
        // Drops the seven characters of the sqlite: prefix, leaving the database file path, so
        // "sqlite:a/b.db" becomes "a/b.db".
        database = cs.mid(int(qstrlen("sqlite:")));
    }

    void takenSilentlyAtStart()
    {
        writeIni("");
        startup::Program program;
        QVERIFY(program.begin());
        QVERIFY(program.dailyBackup());
        // The spies are attached only after begin() returns, so the test relies on taken or failed
        // arriving later from the event loop; wait() runs that loop for up to 30 s.
        QSignalSpy taken(program.dailyBackup(), &DailyBackup::taken);
        QSignalSpy failed(program.dailyBackup(), &DailyBackup::failed);
        QVERIFY(taken.wait(30000));
        // With no backup section, the backups go into a folder named backups beside the database
        // file.
        const QString folder = QFileInfo(database).absolutePath() + "/backups";
        // Exactly one backup exists, and it is the one named by taken's first argument.
        QCOMPARE(sqlitebackup::backups(folder, database), QStringList{taken.at(0).at(0).toString()});
        QCOMPARE(failed.size(), 0);
        QCOMPARE(notice(program.mainWindow()), nullptr);
        QCOMPARE(shelltest::logContentsOf(cs), QStringList());
        // A second desk the same day takes none.
        program.dailyBackup()->checkNow();
        // Polls while the event loop runs, until the second check has finished.
        QTRY_VERIFY(!program.dailyBackup()->running());
        QCOMPARE(sqlitebackup::backups(folder, database).size(), 1);
    }

    void failureIsOneLineInStatusBarAndLog()
    {
        writeIni("[备份]\n文件夹=/media/velmora-test-missing-stick\n份数=7\n");
        startup::Program program;
        QVERIFY(program.begin());
        QSignalSpy failed(program.dailyBackup(), &DailyBackup::failed);
        QVERIFY(failed.wait(30000));
        const QString line = "数据库备份失败:备份文件夹 /media/velmora-test-missing-stick 不存在";
        QCOMPARE(failed.at(0).at(0).toString(), line);
        QLabel *shown = notice(program.mainWindow());
        QVERIFY(shown);
        QCOMPARE(shown->text(), line);
        QCOMPARE(shelltest::logContentsOf(cs), QStringList{line});
        // The failed run must not create the folder it could not find.
        QVERIFY(!QFileInfo::exists("/media/velmora-test-missing-stick"));
    }
};

// A full QApplication is needed because the program builds the main window and its status bar.
QTEST_MAIN(TestShellBackup)

#include "tst_shell_backup.moc"
