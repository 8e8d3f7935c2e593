// Spreadsheet files written row by row: read back cell by cell (xlsx through
// openpyxl), CSV with its byte-order mark, and no file left behind by a
// cancelled or failed export.
#include "fixtures.h"

#include "data/dberror.h"
#include "data/sheetwriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <functional>

namespace {
QStringList rowOf(const fixture::Workbook &book, const QString &sheet, int row)
{
    return book.sheets.value(sheet).value(row);
}

const QList<SheetWriter::Column> Columns = {{QStringLiteral("房号"), schema::Kind::Text},
                                            {QStringLiteral("金额"), schema::Kind::Decimal},
                                            {QStringLiteral("单号"), schema::Kind::Integer},
                                            {QStringLiteral("收费日期"), schema::Kind::DateTime}};
} // namespace

class TestSheetWriter : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;

private slots:
    void init() { fixture::resetProcess(); }

    void xlsxCellsKeepTheirTypes()
    {
        const QString path = folder.filePath("单据.xlsx");
        SheetWriter writer(path);
        writer.addSheet("单据", Columns);
        writer.addRow({"1-101", "1917.50", 17, QDateTime(QDate(2025, 9, 12), QTime(8, 30, 5))});
        writer.addRow({"2-2,\"B\"", QVariant(), 18, QVariant()});
        writer.addRow({"3-3", "0.1", 19, "2025-09-13 00:00:00"});
        writer.addSheet("汇总", {{"现金", schema::Kind::Decimal}});
        writer.addRow({"1200.00"});
        writer.finish();

        const auto book = fixture::readXlsx(path);
        QCOMPARE(book.sheetNames, QStringList({"单据", "汇总"}));
        QCOMPARE(rowOf(book, "单据", 0), QStringList({"s:房号", "s:金额", "s:单号", "s:收费日期"}));
        QCOMPARE(rowOf(book, "单据", 1), QStringList({"s:1-101", "n:1917.5", "n:17", "d:2025-09-12 08:30:05"}));
        QCOMPARE(rowOf(book, "单据", 2), QStringList({"s:2-2,\"B\"", "-", "n:18", "-"}));
        QCOMPARE(rowOf(book, "单据", 3), QStringList({"s:3-3", "n:0.1", "n:19", "d:2025-09-13 00:00:00"}));
        QCOMPARE(rowOf(book, "汇总", 1), QStringList({"n:1200"}));
        QVERIFY(!QFile::exists(folder.filePath(".单据.xlsx.part")));
    }

    void csvIsUtf8WithMarkAndQuotes()
    {
        const QString path = folder.filePath("单据.csv");
        SheetWriter writer(path);
        writer.addSheet("单据", Columns);
        writer.addRow({"2-2,\"B\"", "35", 18, QDateTime(QDate(2025, 9, 12), QTime(8, 30, 5))});
        writer.addSheet("汇总", {{"现金", schema::Kind::Decimal}});
        writer.addRow({"1200.00"});
        writer.finish();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("\xEF\xBB\xBF") +
                     QString("房号,金额,单号,收费日期\r\n\"2-2,\"\"B\"\"\",35,18,2025-09-12 08:30:05\r\n"
                             "\r\n汇总\r\n现金\r\n1200.00\r\n")
                         .toUtf8());
    }

    // A cancelled export leaves neither the file nor its temporary; an
    // earlier file of that name stays as it was until an export finishes.
    void abortLeavesNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "cancel.xlsx";
        QTest::newRow("csv") << "cancel.csv";
    }
    void abortLeavesNoFile()
    {
        QFETCH(QString, name);
        QTemporaryDir own;
        const QString path = own.filePath(name);
        {
            SheetWriter writer(path);
            writer.addSheet("单据", Columns);
            writer.addRow({"1-101", "1", 1, QVariant()});
            writer.abort();
        }
        {
            SheetWriter writer(path);
            writer.addSheet("单据", Columns);
            // destroyed without finish(): a failure on the way
        }
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A disk that fills up on the way: the operator reads that the disk is
    // full, and neither the file nor its temporary twin is left.
    void fullDiskSaysSoAndLeavesNoFile_data() { abortLeavesNoFile_data(); }
    void fullDiskSaysSoAndLeavesNoFile()
    {
        QFETCH(QString, name);
        QTemporaryDir small;
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small.path()}) != 0)
            QSKIP("mounting a small file system needs root");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {small.path()}); });
        const QString path = small.filePath(name);
        QString message;
        try {
            SheetWriter writer(path);
            writer.addSheet("日志", Columns);
            for (int i = 0; i < 200000; ++i)
                writer.addRow({QString("%1-楼-%2").arg(i).arg(i * 7919), QString::number(i * 1.37, 'f', 2), i,
                               QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i)});
            writer.finish();
        } catch (const Failure &failure) {
            message = failure.message();
        }
        QCOMPARE(message, "无法写入文件 " + path + ":磁盘空间已满");
        QCOMPARE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void unwritableFolderFails()
    {
        QVERIFY_THROWS_EXCEPTION(FileError, SheetWriter(folder.filePath("missing/folder/x.csv")));
    }

    // A folder the desk may not write in, a read-only volume, a missing
    // folder: the message names the file and the system's reason, on a
    // nearly full volume too (the disk is full only when the system says so).
    void fileErrorsNameTheirReason_data()
    {
        QTest::addColumn<QString>("mountOptions"); // empty: no volume of its own
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QString>("reason");
        for (const char *name : {"x.xlsx", "x.csv"}) {
            const QString n = QString::fromLatin1(name);
            QTest::newRow(qPrintable("folder not writable " + n)) << ""
                                                                  << "只读/" + n << "没有写入权限";
            QTest::newRow(qPrintable("not writable, nearly full volume " + n)) << "size=64k"
                                                                               << "只读/" + n << "没有写入权限";
            QTest::newRow(qPrintable("read-only volume " + n)) << "ro,size=64k" << n << "所在的磁盘是只读的";
            QTest::newRow(qPrintable("missing folder " + n)) << ""
                                                             << "没有/" + n << "文件夹不存在";
        }
    }
    void fileErrorsNameTheirReason()
    {
        QFETCH(QString, mountOptions);
        QFETCH(QString, subfolder);
        QFETCH(QString, reason);
        QTemporaryDir own;
        QVERIFY(QFile::setPermissions(own.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ExeOther | QFile::ExeGroup));
        std::function<void()> unmount = [] {};
        if (!mountOptions.isEmpty()) {
            if (QProcess::execute("mount", {"-t", "tmpfs", "-o", mountOptions, "tmpfs", own.path()}) != 0)
                QSKIP("mounting a small file system needs root");
            unmount = [&] { QProcess::execute("umount", {own.path()}); };
        }
        const auto cleanUp = qScopeGuard([&] { unmount(); });
        if (!mountOptions.startsWith("ro")) {
            QVERIFY(QDir(own.path()).mkdir("只读"));
            QVERIFY(QFile::setPermissions(own.filePath("只读"),
                                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
            // Fills the volume up to its last few kilobytes.
            if (!mountOptions.isEmpty()) {
                QFile filler(own.filePath("filler"));
                QVERIFY(filler.open(QIODevice::WriteOnly));
                filler.write(QByteArray(56 * 1024, 'x'));
            }
        }
        const QString path = own.filePath(subfolder);
        QString message;
        bool fileError = false;
        {
            fixture::AsUnprivileged desk;
            try {
                SheetWriter writer(path);
                writer.addSheet("日志", Columns);
                writer.addRow({"1-101", "1.5", 1, QVariant()});
                writer.finish();
            } catch (const FileError &failure) {
                fileError = true;
                message = failure.message();
            } catch (const Failure &failure) {
                message = failure.message();
            }
        }
        QVERIFY2(fileError, qPrintable(message));
        QCOMPARE(message, "无法写入文件 " + path + ":" + reason);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestSheetWriter)
#include "tst_data_sheetwriter.moc"
