#include "data/clock.h"

namespace appclock {
namespace {
QDateTime pinned;
}

QDateTime now()
{
    return pinned.isValid() ? pinned : QDateTime::currentDateTime();
}

int msecsToNextSecond(qint64 msecsSinceEpoch)
{
    // A few milliseconds late rather than early: early would show the old second again.
    const int margin = 2;
    const int intoSecond = int(((msecsSinceEpoch % 1000) + 1000) % 1000);
    return 1000 - intoSecond + margin;
}

void pin(const QDateTime &moment)
{
    pinned = moment;
}
} // namespace appclock
