#include "data/clock.h"

namespace appclock {
namespace {
QDateTime pinned;
}

QDateTime now()
{
    return pinned.isValid() ? pinned : QDateTime::currentDateTime();
}

void pin(const QDateTime &moment)
{
    pinned = moment;
}
} // namespace appclock
