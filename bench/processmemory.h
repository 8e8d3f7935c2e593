#pragma once
// The benchmark process's own memory, from /proc (Linux).
#include <QByteArray>
#include <QFile>

namespace processmemory {

// A "Vm…:" line of /proc/self/status in kB, or -1.
inline qint64 statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Sets the peak (VmHWM) back to what the process holds now.
inline void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

} // namespace processmemory
