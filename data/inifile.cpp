/*
 * Locates id.ini and reads single values from it as plain UTF-8 text, one line at a time, with no
 * cache. connectionString() and localVersion() both read section 服务器地址 from path() afresh on every
 * call, and missingAddressMessage() explains an empty address by looking at the same file.
 */
#include "data/inifile.h"

#include "data/programfolder.h"

#include <QDir>
#include <QFile>

namespace inifile {

QString pathFor(const QString &programFile)
{
    const QString native = QDir::toNativeSeparators(programFile);
    const QChar sep = QDir::separator();
    const qsizetype last = native.lastIndexOf(sep);
    QString folder;
    if (last < 0) {
        folder = QString();
    } else if (last == 0 || native.at(last - 1) == sep || native.at(last - 1) == QLatin1Char(':')) {
        folder = native.left(last + 1); // a root keeps its separator
    } else {
        folder = native.left(last);
    }
    if (!folder.isEmpty() && !folder.endsWith(sep))
        folder += sep;
    return folder + QStringLiteral("id.ini");
}

QString path()
{
    return programfolder::find(QStringLiteral("id.ini"));
}

QString read(const QString &file, const QString &section, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    bool inSection = false;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            inSection = trimmed.mid(1, trimmed.size() - 2).trimmed() == section;
            continue;
        }
        if (!inSection)
            continue;
        // The key is what stands before the first '=', trimmed. The value after it is not trimmed,
        // so spaces around it are kept. Lines before any section header never match, and the first
        // matching line wins even when the section appears twice.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != key)
            continue;
        return line.mid(eq + 1).left(MaxValueLength);
    }
    return QString();
}

QString connectionString()
{
    return read(path(), QStringLiteral("服务器地址"), QStringLiteral("地址"));
}

QString missingAddressMessage()
{
    const QString file = QDir::toNativeSeparators(path());
    QFile f(path());
    if (!f.exists())
        return QStringLiteral("找不到配置文件 %1:这台前台还没有设置。请以管理员身份运行 "
                              "velmora-setup --join 连接字符串 设置它(见 velmora-setup --help)。")
            .arg(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取配置文件 %1:%2").arg(file, f.errorString());
    // Reached whenever the file opens; the key itself is not read here.
    return QStringLiteral("配置文件 %1 中 [服务器地址] 的 \"地址\" 为空或不存在。").arg(file);
}

QString localVersion()
{
    return read(path(), QStringLiteral("服务器地址"), QStringLiteral("版本"));
}

} // namespace inifile
