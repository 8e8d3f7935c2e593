// The sentences the operator reads: a driver's text (SQLite, PostgreSQL,
// libpq) to the cause and the sentence in front of it, and a file that could
// not be written to its name and the system's reason in Chinese.
#include "data/errortext.h"

#include <QTest>

#include <cerrno>

using errortext::Cause;

class TestErrorText : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a driver's text with the cause it must map to; an empty lead means the
    // expected first paragraph is sentence(cause), while the two NotANumber rows spell out their
    // lead because it quotes the offending value (and the 单号 when the text has one).
    void driverTexts_data()
    {
        QTest::addColumn<QString>("driverText");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("lead"); // empty: the cause's sentence
        // The lead defaults to an empty QString, so most rows name only the text and the cause;
        // the cause travels as int because the column type is int.
        const auto row = [](const char *name, const char *text, Cause cause, const QString &lead = QString()) {
            QTest::newRow(name) << QString::fromUtf8(text) << int(cause) << lead;
        };
        row("sqlite folder not writable", "PRAGMA journal_mode=WAL: unable to open database file", Cause::CannotOpen);
        row("sqlite path is a folder", "Error opening database unable to open database file", Cause::CannotOpen);
        row("sqlite disk i/o", "disk I/O error Unable to fetch row", Cause::IoError);
        row("pg read error", "ERROR:  could not read block 7 in file \"base/1/2\": Input/output error", Cause::IoError);
        row("pg without tables",
            "ERROR:  relation \"system\" does not exist\nLINE 1: select version from system\n(42P01) QPSQL: Unable to "
            "create query",
            Cause::NotSetUp);
        row("sqlite without tables", "no such table: system Unable to execute statement", Cause::NotSetUp);
        // A missing database must count as NotSetUp, like missing tables, while a missing role is
        // expected to be Login, so "does not exist" alone cannot decide the cause.
        row("pg database missing",
            "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"velmora\" does not exist\n"
            "QPSQL: Unable to connect",
            Cause::NotSetUp);
        row("pg wrong password",
            "connection to server at \"10.0.0.2\", port 5432 failed: FATAL:  password authentication failed for user "
            "\"desk\"\nQPSQL: Unable to connect",
            Cause::Login);
        row("pg no password",
            "connection to server at \"10.0.0.2\", port 5432 failed: fe_sendauth: no password supplied", Cause::Login);
        row("pg unknown role",
            "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  role \"前台\" does not exist",
            Cause::Login);
        row("pg host not allowed",
            "connection to server at \"10.0.0.2\", port 5432 failed: FATAL:  no pg_hba.conf entry for host "
            "\"10.0.0.9\", user \"desk\", database \"velmora\", no encryption",
            Cause::Login);
        row("pg refused", "connection to server at \"10.0.0.2\", port 5432 failed: Connection refused",
            Cause::Unreachable);
        row("sqlite full", "database or disk is full Unable to commit transaction", Cause::DiskFull);
        row("sqlite read-only file", "attempt to write a readonly database Unable to fetch row", Cause::ReadOnly);
        row("pg write on a standby",
            "ERROR:  cannot execute INSERT in a read-only transaction\n(25006) QPSQL: Unable to create query",
            Cause::ServerReadOnly);
        row("pg commit on a demoted primary",
            "ERROR:  cannot execute UPDATE in a read-only transaction\n(25006) QPSQL: Unable to commit transaction",
            Cause::ServerReadOnly);
        // Although this text contains "Connection refused", the expected cause is ServerReadOnly
        // and not Unreachable, because another server in the same list answered that it is in hot
        // standby.
        row("pg no writable server in the list",
            "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n\tIs the server running on "
            "that host and accepting TCP/IP connections?\nconnection to server at \"127.0.0.1\", port 5433 failed: "
            "server is in hot standby mode\nQPSQL: Unable to connect",
            Cause::ServerReadOnly);
        row("pg read-only session refused",
            "connection to server at \"10.0.0.3\", port 5432 failed: session is read-only", Cause::ServerReadOnly);
        // The expected lead takes the quoted value 12元 and the 单号 12 from the driver text, as in
        // 数据库里的金额“12元”不是数字(单号 12).
        row("exact_sum not a number", "amount is not a number (单号 12): \"12元\" Unable to fetch row",
            Cause::NotANumber,
            QStringLiteral("数据库里的金额“12元”不是数字(单号 12),无法合计,这次操作没有完成。请管理员改正这个金额。"));
        row("pg cast not a number",
            "ERROR:  invalid input syntax for type numeric: \"abc\"\n(22P02) QPSQL: Unable to "
            "create query",
            Cause::NotANumber,
            QStringLiteral("数据库里的金额“abc”不是数字,无法合计,这次操作没有完成。请管理员改正这个金额。"));
        // A text matching no cause yields None, and explain must then return it unchanged.
        row("something else", "ERROR:  syntax error at or near \"selec\"", Cause::None);
    }
    void driverTexts()
    {
        QFETCH(QString, driverText);
        QFETCH(int, cause);
        QFETCH(QString, lead);
        // Enum values are compared as int, the type the column was declared with.
        QCOMPARE(int(errortext::causeOf(driverText)), cause);
        const QString shown = errortext::explain(driverText);
        if (cause == int(Cause::None)) {
            QCOMPARE(shown, driverText);
            return;
        }
        // Fills the lead from the cause only for rows that left it empty.
        if (lead.isEmpty())
            lead = errortext::sentence(Cause(cause));
        QVERIFY(!lead.isEmpty());
        // The explained text must be the lead, a blank line, detailMarker() and the trimmed driver
        // text; for "sqlite full" that is sentence(DiskFull) + "\n\n" + marker + "database or disk
        // is full Unable to commit transaction".
        QCOMPARE(shown, lead + "\n\n" + errortext::detailMarker() + driverText.trimmed());
        // Explaining an already explained text must give it back unchanged, so a message passed
        // through twice keeps a single lead.
        QCOMPARE(errortext::explain(shown), shown); // explained once, not twice
    }

    // Every cause has a sentence of its own.
    void sentencesDiffer()
    {
        QStringList seen;
        // Walks every value after None up to NotANumber, so it checks each cause only if those
        // enumerators are consecutive and NotANumber is the last.
        for (int c = int(Cause::None) + 1; c <= int(Cause::NotANumber); ++c) {
            const QString s = errortext::sentence(Cause(c));
            // On failure the message is the cause's number, naming which cause had an empty or
            // repeated sentence.
            QVERIFY2(!s.isEmpty() && !seen.contains(s), qPrintable(QString::number(c)));
            seen << s;
        }
    }

    // Each row maps an errno and the system's text to the Chinese reason; known codes get a fixed
    // phrase, others quote the system's words, and errno 0 with empty text reads 原因不明.
    void fileReasons_data()
    {
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no permission") << EACCES << "Permission denied"
                                       << "没有写入权限";
        QTest::newRow("not permitted") << EPERM << "Operation not permitted"
                                       << "没有写入权限";
        QTest::newRow("read-only volume") << EROFS << "Read-only file system"
                                          << "所在的磁盘是只读的";
        QTest::newRow("disk full") << ENOSPC << "No space left on device"
                                   << "磁盘空间已满";
        QTest::newRow("quota") << EDQUOT << "Disk quota exceeded"
                               << "磁盘配额已用完";
        QTest::newRow("folder gone") << ENOENT << "No such file or directory"
                                     << "文件夹不存在";
        QTest::newRow("a file on the way") << ENOTDIR << "Not a directory"
                                           << "路径中有一段不是文件夹";
        QTest::newRow("disk error") << EIO << "Input/output error"
                                    << "磁盘读写出错";
        // EXDEV has no phrase of its own, so the reason is 系统的原话: followed by the system text.
        QTest::newRow("other, the system's words") << EXDEV << "Invalid cross-device link"
                                                   << "系统的原话:Invalid cross-device link";
        QTest::newRow("unknown") << 0 << ""
                                 << "原因不明";
    }
    void fileReasons()
    {
        QFETCH(int, errnum);
        QFETCH(QString, systemText);
        QFETCH(QString, reason);
        QCOMPARE(errortext::fileReason(errnum, systemText), reason);
        // The path has non-ASCII segments and must appear in the message exactly as given.
        const QString message = errortext::fileFailure("/srv/导出/read-only/日报.xlsx", errnum, systemText);
        // The message is 无法写入文件, the path, a full-width colon, then the reason from fileReason.
        QCOMPARE(message, "无法写入文件 /srv/导出/read-only/日报.xlsx:" + reason);
        // A file's failure is never the database's, and the disk is full
        // only when the system said so.
        QVERIFY(!message.contains("数据库"));
        QCOMPARE(message.contains("磁盘空间已满"), errnum == ENOSPC);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_data_errortext.moc"
