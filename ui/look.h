#pragma once
#include <QFont>

class QWidget;

// Type sizes of the fee-collection windows: fonts given in pixels, so the
// windows look the same whatever the screen's resolution.
namespace look {
QFont pixels(const QFont &base, int pixelSize, bool bold = false);
void setPixels(QWidget *widget, int pixelSize, bool bold = false);
// The application's small default font, held fast so that a child given it
// keeps it inside a window with large type.
QFont small();
} // namespace look
