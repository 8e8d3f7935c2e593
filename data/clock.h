#pragma once
#include <QDateTime>

// The one source of "now" for the whole client; tests can pin it.
namespace appclock {
QDateTime now();
void pin(const QDateTime &moment); // an invalid moment unpins
} // namespace appclock
