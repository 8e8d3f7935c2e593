#pragma once
#include "data/dberror.h"
#include "printing/pagemodel.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// A report layout read at run time from a JSON file: the paper, its margins,
// the bands in printing order and the objects on each band. Programs ship
// their templates as resources under ":/templates/"; a file of the same name
// in the override folder (the program's folder) is used instead, so a front
// desk can move a text without a new build.
namespace printing {

// A template that cannot be read; the guard of the window that asked for the
// report shows it in the standard error box.
class TemplateError : public Failure
{
public:
    using Failure::Failure;
};

enum class BandType { ReportTitle, PageHeader, MasterData, DetailHeader, DetailData, DetailFooter, PageFooter };

QString bandTypeName(BandType type);

struct TemplateObject
{
    enum class Kind { Text, Line };
    Kind kind = Kind::Text;
    QString name;
    QRectF rect; // mm from the band's top left corner (the left margin)
    QString text; // with [dataset."field"] and [variable] placeholders
    QString format; // display format of the values, e.g. "%2.2f", "%2.2n"
    TextStyle style; // lines use its colour
    double lineWidth = 0.2; // mm
};

struct TemplateBand
{
    BandType type = BandType::ReportTitle;
    double height = 0; // mm
    QString dataSet; // master and detail data bands
    QList<TemplateObject> objects;
};

struct ReportTemplate
{
    QString name; // the file name, e.g. "receipt.json"
    QString origin; // where it was read from
    QString title; // shown by the preview and used as the PDF title
    QSizeF paperSize{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    QList<TemplateBand> bands;

    const TemplateBand *band(BandType type) const;

    // Throws TemplateError with the origin and the reason.
    static ReportTemplate fromJson(const QByteArray &json, const QString &origin);
    // The override folder's file when there is one, else the shipped resource.
    // registerResources, when given, first registers the resource file that
    // ships the template: a static library's resources are registered by hand,
    // and Q_INIT_RESOURCE only works outside any namespace. Registering again
    // is harmless.
    static ReportTemplate load(const QString &fileName, void (*registerResources)() = nullptr);
    static QString locate(const QString &fileName);
};

} // namespace printing
