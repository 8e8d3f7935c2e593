#pragma once
#include <QDateTime>

// The one source of "now" for the whole client; tests can pin it.
namespace appclock {
QDateTime now();
void pin(const QDateTime &moment); // an invalid moment unpins
// Milliseconds from the moment (since the epoch) to just past the next whole
// second: when a clock showing seconds must be redrawn.
int msecsToNextSecond(qint64 msecsSinceEpoch);
} // namespace appclock
