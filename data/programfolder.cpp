/*
 * Keeps the program folder, which set() can override, and derives from it the configuration folder
 * where host files are looked up before the program folder's own.
 */
#include "data/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace programfolder {
namespace {
QString chosen;
}

QString path()
{
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

void set(const QString &folder)
{
    chosen = folder;
}

QString configFolderOf(const QString &programFolder)
{
    const QString folder = QDir::cleanPath(programFolder);
    const QString parent = QFileInfo(folder).path();
    const QString name = QFileInfo(folder).fileName();
    // Only a folder directly under one named opt maps elsewhere: /usr/local/opt/foo gives
    // /usr/local/etc/opt/foo, and any other folder is its own configuration folder.
    if (name.isEmpty() || QFileInfo(parent).fileName() != QLatin1String("opt"))
        return folder;
    QString prefix = QFileInfo(parent).path();
    if (prefix == QLatin1String("/"))
        prefix.clear();
    return prefix + QStringLiteral("/etc/opt/") + name;
}

QString configPath()
{
    return configFolderOf(path());
}

QString find(const QString &fileName)
{
    const QString configured = QDir(configPath()).filePath(fileName);
    if (QFileInfo::exists(configured))
        return configured;
    const QString own = QDir(path()).filePath(fileName);
    if (QFileInfo::exists(own))
        return own;
    return configured;
}

} // namespace programfolder
