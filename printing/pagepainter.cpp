/*
 * Turns laid-out pages, measured in millimetres, into painter calls by multiplying every
 * coordinate by a pixels-per-millimetre factor, so preview, printer and PDF share one drawing
 * path. paintPage draws a page's images, then its lines, then its texts, so texts land on top.
 * paintPages paginates a Pages source fully, clamps the requested page range and asks a paged
 * device for a new page between pages. exportPdf first checks that the path can be opened for
 * writing. It then sets up a PDF writer at the paper size with zero margins and paints through
 * paintPages at the writer's resolution.
 */
#include "printing/pagepainter.h"

#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace printing {

void paintPage(QPainter &painter, const Page &page, double pxPerMm)
{
    // save() here and restore() at the end give the caller back its own pen, font and render
    // hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A device that reports no logical resolution is treated as 96 dpi. Example: a preview at 4
    // px/mm on a 96 dpi screen gives 4 * 25.4 / 96 ≈ 1.058, so a 10 pt text is set as about 10.58
    // pt, which is 14.1 pixels, the 3.53 mm of 10 points at 4 px/mm.
    const int dpi = painter.device()->logicalDpiY();
    // Point sizes are resolved against the device's logical resolution; scale
    // them so that a 10 point text is 10 points of paper at any zoom.
    const double fontScale = pxPerMm * 25.4 / (dpi > 0 ? dpi : 96);

    for (const PageImage &image : page.images) {
        // A picture the client left empty takes no space and draws nothing.
        if (image.image.isNull())
            continue;
        // The box is scaled to device pixels, and the image is fitted inside it and centred.
        // Example: a 200x100 image in a 100x100 box becomes 100x50, with 25 pixels free above and
        // below.
        const QRectF box(image.rect.x() * pxPerMm, image.rect.y() * pxPerMm, image.rect.width() * pxPerMm,
                         image.rect.height() * pxPerMm);
        QSizeF size = image.image.size();
        size.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                            size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image.image);
    }
    for (const PageLine &line : page.lines) {
        QPen pen(line.color);
        // The pen is never thinner than one device pixel, so a 0.2 mm rule on a 2 px/mm preview
        // (0.4 px) still shows.
        pen.setWidthF(std::max(line.width * pxPerMm, 1.0));
        painter.setPen(pen);
        painter.drawLine(QPointF(line.from.x() * pxPerMm, line.from.y() * pxPerMm),
                         QPointF(line.to.x() * pxPerMm, line.to.y() * pxPerMm));
    }
    // Neighbouring texts mostly share a font and a colour: set them only
    // when they change (a year's report paints millions of texts).
    const TextStyle *previous = nullptr;
    for (const PageText &text : page.texts) {
        // Empty texts are skipped before `previous` moves, so the next text is compared with the
        // last one actually painted.
        if (text.text.isEmpty())
            continue;
        const TextStyle &style = text.style;
        // Only family, size and boldness make a new font; wrap and alignment go into the per-text
        // flags instead.
        if (!previous || previous->family != style.family || previous->pointSize != style.pointSize ||
            previous->bold != style.bold) {
            QFont font(style.family);
            font.setPointSizeF(style.pointSize * fontScale);
            font.setBold(style.bold);
            font.setStyleStrategy(QFont::PreferAntialias);
            painter.setFont(font);
        }
        if (!previous || previous->color != style.color)
            painter.setPen(style.color);
        // `previous` points into page.texts, which stays unchanged for the whole loop.
        previous = &style;
        const QRectF box(text.rect.x() * pxPerMm, text.rect.y() * pxPerMm, text.rect.width() * pxPerMm,
                         text.rect.height() * pxPerMm);
        // Texts are not clipped to their boxes: a wrapped second line shows
        // below a short box, and the payee line runs past the right margin.
        const int flags = style.alignment | Qt::TextDontClip | (style.wrap ? Qt::TextWordWrap : 0);
        painter.drawText(box, flags, text.text);
    }
    painter.restore();
}

void paintPages(QPainter &painter, const PageModel &model, double pxPerMm, int fromPage, int toPage)
{
    // ModelPages takes its own copy of the model, which is already laid out.
    ModelPages pages(model);
    paintPages(painter, pages, pxPerMm, fromPage, toPage);
}

void paintPages(QPainter &painter, Pages &pages, double pxPerMm, int fromPage, int toPage)
{
    // Paginating first makes pageCount() the full count, so toPage can be clamped against it.
    pages.paginateAll();
    // On a device that is not paged the cast yields null, and no page break is asked for.
    auto *device = dynamic_cast<QPagedPaintDevice *>(painter.device());
    const int count = pages.pageCount();
    // A toPage of 0 or past the end means the last page, and a fromPage below 1 means the first.
    // Example: 12 pages, fromPage 3, toPage 0 paints pages 3 to 12; if first ends up past last,
    // nothing is painted.
    const int last = (toPage <= 0 || toPage > count) ? count : toPage;
    const int first = std::max(fromPage, 1);
    for (int i = first; i <= last; ++i) {
        // The device already holds an open first page, so a new one is started only before the
        // second and later pages.
        if (i > first && device)
            device->newPage();
        paintPage(painter, pages.page(i - 1), pxPerMm);
    }
}

bool exportPdf(const PageModel &model, const QString &path, QString *error)
{
    ModelPages pages(model);
    return exportPdf(pages, path, error);
}

bool exportPdf(Pages &pages, const QString &path, QString *error)
{
    {
        // Opening for writing creates or truncates the file and reports the reason when that is
        // refused. The scope closes the probe before the PDF writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = probe.errorString();
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setTitle(pages.title());
    // Zero margins put the device origin at the paper's corner, as paintPages needs; the template
    // margins are already part of every page coordinate.
    writer.setPageLayout(
        QPageLayout(QPageSize(pages.paperSize(), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    // A failure here reports only the file name, not a reason from the system.
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(QFileInfo(path).fileName());
        return false;
    }
    // Dots per inch over 25.4 gives dots per millimetre; at 1200 dpi, for example, that is about
    // 47.24.
    paintPages(painter, pages, writer.resolution() / 25.4);
    painter.end();
    return true;
}

} // namespace printing
