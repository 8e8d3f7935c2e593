/*
 * Font helpers that copy a widget's or the application's font with a pixel size and weight, and a
 * helper that widens visible table columns to their text.
 */
#include "charge/look.h"

#include <QApplication>
#include <QTableView>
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

void fitColumns(QTableView *view, int first)
{
    // The view must have a model. Columns before `first` keep their widths.
    for (int c = first; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        view->resizeColumnToContents(c);
        // Content width plus 16 pixels of padding, e.g. 84 becomes 100. Hidden columns are skipped
        // so they stay hidden.
        view->setColumnWidth(c, view->columnWidth(c) + 16);
    }
}

} // namespace look
