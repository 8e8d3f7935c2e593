/*
 * Makes fonts sized in pixels from a base font, keeping its other attributes; small() is the
 * application's font at 14 pixels.
 */
#include "ui/look.h"

#include <QApplication>
#include <QWidget>

namespace look {

QFont pixels(const QFont &base, int pixelSize, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setPixels(QWidget *widget, int pixelSize, bool bold)
{
    widget->setFont(pixels(widget->font(), pixelSize, bold));
}

QFont small()
{
    return pixels(QApplication::font(), 14);
}

} // namespace look
