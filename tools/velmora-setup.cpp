// Creates a database for the client: velmora-setup --help
#include "data/connection.h"
#include "data/dberror.h"
#include "data/dbsetup.h"
#include "data/schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-setup"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates the tables of the front-desk client, its fixed rows and the administrator account.\n"
        "The administrator's initial password is read from the environment variable\n"
        "VELMORA_ADMIN_PASSWORD or from --admin-password-file; without one it stays empty."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("connection"),
                                 QStringLiteral("Connection string, as in id.ini (sqlite:FILE or postgresql:...)"));
    QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Drop the existing tables and create them anew."));
    QCommandLineOption ifMissing(QStringLiteral("if-missing"),
                                 QStringLiteral("Leave a database that already has the tables alone and succeed."));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Add demo owners, vouchers, lines and refunds."));
    QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Version stored in table system."),
                               QStringLiteral("text"), QStringLiteral("v3.0 2025-08-19"));
    QCommandLineOption passwordFile(QStringLiteral("admin-password-file"),
                                    QStringLiteral("File whose first line is the administrator's password."),
                                    QStringLiteral("file"));
    QCommandLineOption writeIni(QStringLiteral("write-ini"),
                                QStringLiteral("Also write id.ini (connection string and version) into this folder, "
                                               "unless one is there."),
                                QStringLiteral("folder"));
    parser.addOptions({replace, ifMissing, demo, version, passwordFile, writeIni});
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        err << "velmora-setup: give exactly one connection string (see --help)\n";
        return 2;
    }
    const QString connectionString = parser.positionalArguments().first();

    dbsetup::Options options;
    options.replace = parser.isSet(replace);
    options.demo = parser.isSet(demo);
    options.version = parser.value(version);
    options.adminPassword = qEnvironmentVariable("VELMORA_ADMIN_PASSWORD");
    if (parser.isSet(passwordFile)) {
        QFile f(parser.value(passwordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "velmora-setup: cannot read " << f.fileName() << "\n";
            return 2;
        }
        options.adminPassword = QString::fromUtf8(f.readLine()).trimmed();
    }

    try {
        Connection connection(QStringLiteral("setup"));
        connection.open(connectionString, Connection::MissingFile::Create);
        if (schema::hasTables(connection) && !options.replace && parser.isSet(ifMissing)) {
            out << "数据库已经建好,未做改动:" << connection.description() << "\n";
        } else {
            dbsetup::setUp(connection, options);
            out << "已建好数据库:" << connection.description() << "\n";
            if (options.demo)
                out << "已加入演示数据。\n";
            if (options.adminPassword.isEmpty())
                out << "未给出管理员初始密码:账户“系统管理员”的密码为空,登录后请在【系统设置】→“修改密码”中设置。\n";
            else
                out << "账户“系统管理员”已设好初始密码。\n";
        }
    } catch (const DbError &e) {
        err << "velmora-setup: " << e.message() << "\n";
        return 1;
    }

    if (parser.isSet(writeIni)) {
        const QString iniPath = QDir(parser.value(writeIni)).filePath(QStringLiteral("id.ini"));
        if (QFile::exists(iniPath)) {
            out << iniPath << " 已存在,未改动。\n";
        } else {
            QFile ini(iniPath);
            if (!ini.open(QIODevice::WriteOnly)) {
                err << "velmora-setup: cannot write " << iniPath << "\n";
                return 1;
            }
            QTextStream s(&ini);
            s << "[服务器地址]\n地址=" << connectionString << "\n版本=" << options.version << "\n";
            out << "已写入 " << iniPath << "\n";
        }
    }
    return 0;
}
