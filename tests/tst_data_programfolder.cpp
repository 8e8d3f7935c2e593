// Where the client finds the host's own files: id.ini and template overrides
// in the configuration folder (/etc/opt/NAME for a program in /opt/NAME),
// else in the program folder, and a relative SQLite file beside the id.ini
// that names it.
#include "fixtures.h"
#include "data/connection.h"
#include "data/inifile.h"
#include "data/programfolder.h"
#include "printing/reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
} // namespace

class TestProgramFolder : public QObject
{
    Q_OBJECT
    QTemporaryDir scratch;
    QString program; // ROOT/opt/velmora, as the package unpacked into ROOT
    QString config; // ROOT/etc/opt/velmora

private slots:
    void init()
    {
        fixture::resetProcess();
        const QString root = scratch.filePath(QString::fromLatin1(QTest::currentDataTag()) + "root");
        program = root + "/opt/velmora";
        config = root + "/etc/opt/velmora";
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(config));
        programfolder::set(program);
    }
    void cleanup() { programfolder::set(QString()); }

    void configurationFolder_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the package") << "/opt/velmora"
                                     << "/etc/opt/velmora";
        QTest::newRow("trailing separator") << "/opt/velmora/"
                                            << "/etc/opt/velmora";
        QTest::newRow("unpacked into a root") << "/tmp/root/opt/velmora"
                                              << "/tmp/root/etc/opt/velmora";
        QTest::newRow("a build folder") << "/work/velmora/build"
                                        << "/work/velmora/build";
        QTest::newRow("deeper in /opt") << "/opt/velmora/bin"
                                        << "/opt/velmora/bin";
        QTest::newRow("/opt itself") << "/opt"
                                     << "/opt";
    }
    void configurationFolder()
    {
        QFETCH(QString, programFolder);
        QFETCH(QString, expected);
        QCOMPARE(programfolder::configFolderOf(programFolder), expected);
    }

    // id.ini and a template override: the configuration folder's wins, the
    // program folder's is used when only it has one (an older package's
    // desk), and a missing id.ini is named where it should be made.
    void hostFilesAreLookedUpInOrder_data()
    {
        QTest::addColumn<bool>("inConfig");
        QTest::addColumn<bool>("inProgram");
        QTest::addColumn<QString>("winner"); // config, program, or shipped
        QTest::newRow("both") << true << true << "config";
        QTest::newRow("configuration folder only") << true << false << "config";
        QTest::newRow("program folder only") << false << true << "program";
        QTest::newRow("neither") << false << false << "shipped";
    }
    void hostFilesAreLookedUpInOrder()
    {
        QFETCH(bool, inConfig);
        QFETCH(bool, inProgram);
        QFETCH(QString, winner);
        for (const QString &name : {QStringLiteral("id.ini"), QStringLiteral("receipt.json")}) {
            if (inConfig)
                writeFile(config + "/" + name, "{}");
            if (inProgram)
                writeFile(program + "/" + name, "{}");
        }
        const QString folder = winner == "program" ? program : config;
        QCOMPARE(inifile::path(), folder + "/id.ini");
        QCOMPARE(printing::ReportTemplate::locate("receipt.json"),
                 winner == "shipped" ? QString(":/templates/receipt.json") : folder + "/receipt.json");
        if (winner == "shipped")
            QVERIFY2(inifile::missingAddressMessage().contains(config + "/id.ini"),
                     qPrintable(inifile::missingAddressMessage()));
    }

    // A relative SQLite file is the one beside the id.ini in use, as the
    // set-up tool makes it.
    void relativeDatabaseBesideItsIni_data()
    {
        QTest::addColumn<bool>("iniInConfig");
        QTest::newRow("configuration folder") << true;
        QTest::newRow("program folder") << false;
    }
    void relativeDatabaseBesideItsIni()
    {
        QFETCH(bool, iniInConfig);
        const QString folder = iniInConfig ? config : program;
        writeFile(folder + "/id.ini", "[服务器地址]\n地址=sqlite:data/velmora.db\n");
        Connection c(QStringLiteral("relative"));
        c.open(inifile::connectionString(), Connection::MissingFile::Create);
        c.exec(QStringLiteral("create table t (a integer)"));
        c.close();
        QVERIFY(QFileInfo::exists(folder + "/data/velmora.db"));
        QVERIFY(!QFileInfo::exists((iniInConfig ? program : config) + "/data/velmora.db"));
    }
};

QTEST_MAIN(TestProgramFolder)
#include "tst_data_programfolder.moc"
