#pragma once
#include "printing/pagemodel.h"
#include "printing/pages.h"

#include <QString>

class QPainter;

// Draws pages of a page model. The same drawing serves the preview, the
// printer and PDF files; only the scale differs. Needs no widgets.
namespace printing {

// Draws one page with its paper corner at the painter's origin, pxPerMm
// device pixels to the millimetre. Fonts are sized in points of the paper,
// whatever the device's resolution.
void paintPage(QPainter &painter, const Page &page, double pxPerMm);

// Every page through an open painter on a paged device (printer or PDF);
// the device's origin must be the paper's corner.
// Pages are laid out one at a time and dropped once painted.
void paintPages(QPainter &painter, const PageModel &model, double pxPerMm, int fromPage = 1, int toPage = 0);
void paintPages(QPainter &painter, Pages &pages, double pxPerMm, int fromPage = 1, int toPage = 0);

// Writes the pages as a PDF file of their paper size, one page at a time.
// False with the reason when the file cannot be written.
bool exportPdf(const PageModel &model, const QString &path, QString *error = nullptr);
bool exportPdf(Pages &pages, const QString &path, QString *error = nullptr);

} // namespace printing
