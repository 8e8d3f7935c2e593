#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// A laid-out report: pages of positioned texts and lines, every length in
// millimetres from the top left corner of the paper. Layout builds it without
// any widget or paint device; the painters only draw it.
namespace printing {

// How a text is printed; the defaults are those of a template that states none.
struct TextStyle
{
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    QColor color = Qt::black;
    bool wrap = true;
    int alignment = Qt::AlignLeft | Qt::AlignTop; // Qt::Alignment flags
};

struct PageText
{
    QRectF rect; // mm
    QString text;
    TextStyle style;
    QString band; // the band and object it came from, for readers of the model
    QString object;
};

struct PageLine
{
    QPointF from; // mm
    QPointF to;
    double width = 0.2; // mm
    QColor color = Qt::black;
    QString band;
    QString object;
};

// A picture drawn by the client (a chart, say), fitted into its box with
// its proportions kept and centred there.
struct PageImage
{
    QRectF rect; // mm
    QImage image;
    QString object;
};

// One printing of a band: where it went and for which row of its dataset.
struct PlacedBand
{
    QString band;
    double top = 0; // mm from the top of the paper
    double height = 0; // mm
    int row = -1; // row of the band's dataset, -1 for bands without one
};

struct Page
{
    QList<PlacedBand> bands;
    QList<PageText> texts;
    QList<PageLine> lines;
    QList<PageImage> images;
};

struct PageModel
{
    QString title;
    QSizeF paperSize{210, 297}; // mm
    QMarginsF margins{10, 10, 10, 10};
    QList<Page> pages;
    // Placeholders that named no bound dataset, field or variable: printed empty.
    QStringList problems;
};

} // namespace printing
