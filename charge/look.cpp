#include "charge/look.h"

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

} // namespace look
