#include "data/programfolder.h"

#include <QCoreApplication>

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

} // namespace programfolder
