/*
 * Turns a JSON report template into a ReportTemplate, and rejects any bad input by throwing
 * TemplateError with the template's origin and a reason. fromJson reads the paper, the margins and
 * a defaults style, then each band with its objects. styleOf lays each object's settings over the
 * defaults, while number and alignmentOf check single values. An absent key takes its default, but
 * a key that is present with the wrong kind fails. load finds the file through locate, which
 * prefers a copy on disk over the built-in resource, and hands its bytes to fromJson.
 */
#include "printing/reporttemplate.h"

#include "data/programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace printing {

namespace {

struct BandName
{
    BandType type;
    const char *name;
};

// Maps each band type to its JSON name, used both ways: bandTypeName looks up by type, fromJson by
// name.
const BandName BandNames[] = {
    {BandType::ReportTitle, "reportTitle"}, {BandType::PageHeader, "pageHeader"},
    {BandType::MasterData, "masterData"},   {BandType::DetailHeader, "detailHeader"},
    {BandType::DetailData, "detailData"},   {BandType::DetailFooter, "detailFooter"},
    {BandType::PageFooter, "pageFooter"},
};

[[noreturn]] void fail(const QString &origin, const QString &reason)
{
    throw TemplateError(QStringLiteral("报表模板 %1 无法使用: %2").arg(origin, reason));
}

// An absent key gives the fallback. Any value that is present but not a number, null included,
// fails, naming where and the key.
double number(const QJsonObject &o, const char *key, double fallback, const QString &origin, const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isDouble())
        fail(origin, QStringLiteral("%1 的 %2 不是数字").arg(where, QLatin1String(key)));
    return v.toDouble();
}

// An empty name keeps the fallback's bits for that axis, and an unknown name fails. With a
// fallback of left and vcenter, horizontal "right" and an empty vertical give right and vcenter.
int alignmentOf(const QString &horizontal, const QString &vertical, int fallback, const QString &origin)
{
    int h = fallback & Qt::AlignHorizontal_Mask;
    int v = fallback & Qt::AlignVertical_Mask;
    if (!horizontal.isEmpty()) {
        if (horizontal == QLatin1String("left"))
            h = Qt::AlignLeft;
        else if (horizontal == QLatin1String("center"))
            h = Qt::AlignHCenter;
        else if (horizontal == QLatin1String("right"))
            h = Qt::AlignRight;
        else
            fail(origin, QStringLiteral("未知的水平对齐 \"%1\"").arg(horizontal));
    }
    if (!vertical.isEmpty()) {
        if (vertical == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (vertical == QLatin1String("center"))
            v = Qt::AlignVCenter;
        else if (vertical == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else
            fail(origin, QStringLiteral("未知的垂直对齐 \"%1\"").arg(vertical));
    }
    return h | v;
}

// Font, colour, wrapping and alignment: the template's defaults, overridden
// by whatever the object states.
TextStyle styleOf(const QJsonObject &o, const TextStyle &base, const QString &origin, const QString &where)
{
    TextStyle s = base;
    // A font value that is not a string keeps the base family. Bold and wrap likewise keep the
    // base unless they are given as booleans.
    if (o.contains(QLatin1String("font")))
        s.family = o.value(QLatin1String("font")).toString(s.family);
    s.pointSize = number(o, "size", s.pointSize, origin, where);
    // The check comes after the merge, so a zero or negative size fails whether it comes from the
    // object or from the defaults.
    if (s.pointSize <= 0)
        fail(origin, QStringLiteral("%1 的字号必须大于 0").arg(where));
    s.bold = o.value(QLatin1String("bold")).toBool(s.bold);
    if (o.contains(QLatin1String("color"))) {
        // A colour text that QColor cannot parse fails, and so does a value that is not a string,
        // since it reads as empty.
        const QColor c = QColor::fromString(o.value(QLatin1String("color")).toString());
        if (!c.isValid())
            fail(origin, QStringLiteral("%1 的颜色无效").arg(where));
        s.color = c;
    }
    s.wrap = o.value(QLatin1String("wrap")).toBool(s.wrap);
    s.alignment = alignmentOf(o.value(QLatin1String("align")).toString(), o.value(QLatin1String("valign")).toString(),
                              s.alignment, origin);
    return s;
}

TemplateObject objectOf(const QJsonObject &o, const TextStyle &base, const QString &origin, const QString &where)
{
    TemplateObject object;
    object.name = o.value(QLatin1String("name")).toString();
    // Errors name the object as band/name, for example detailData/price, or just the band when the
    // object has no name.
    const QString at = object.name.isEmpty() ? where : where + QLatin1Char('/') + object.name;
    // A missing type means text.
    const QString kind = o.value(QLatin1String("type")).toString(QStringLiteral("text"));
    if (kind == QLatin1String("text"))
        object.kind = TemplateObject::Kind::Text;
    else if (kind == QLatin1String("line"))
        object.kind = TemplateObject::Kind::Line;
    else
        fail(origin, QStringLiteral("%1 的对象类型 \"%2\" 未知").arg(at, kind));
    // Missing geometry counts as 0.
    object.rect = QRectF(number(o, "left", 0, origin, at), number(o, "top", 0, origin, at),
                         number(o, "width", 0, origin, at), number(o, "height", 0, origin, at));
    object.style = styleOf(o, base, origin, at);
    object.text = o.value(QLatin1String("text")).toString();
    object.format = o.value(QLatin1String("format")).toString();
    // When absent, lineWidth keeps the default it has in TemplateObject.
    object.lineWidth = number(o, "lineWidth", object.lineWidth, origin, at);
    return object;
}

} // namespace

QString bandTypeName(BandType type)
{
    for (const BandName &b : BandNames)
        if (b.type == type)
            return QString::fromLatin1(b.name);
    // Returns an empty string for a type that is not in the table.
    return QString();
}

// Returns the first band of that type, or null; fromJson allows only one of each.
const TemplateBand *ReportTemplate::band(BandType type) const
{
    for (const TemplateBand &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

ReportTemplate ReportTemplate::fromJson(const QByteArray &json, const QString &origin)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(origin, QStringLiteral("第 %1 个字符处: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        fail(origin, QStringLiteral("内容不是一个对象"));
    const QJsonObject root = document.object();

    ReportTemplate t;
    t.origin = origin;
    t.name = QFileInfo(origin).fileName();
    t.title = root.value(QLatin1String("title")).toString(t.name);
    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    // Missing page settings default to 210 × 297 with margins of 10.
    t.paperSize = QSizeF(number(page, "width", 210, origin, "page"), number(page, "height", 297, origin, "page"));
    const QJsonObject margins = page.value(QLatin1String("margins")).toObject();
    t.margins =
        QMarginsF(number(margins, "left", 10, origin, "margins"), number(margins, "top", 10, origin, "margins"),
                  number(margins, "right", 10, origin, "margins"), number(margins, "bottom", 10, origin, "margins"));
    // The paper must be wider than 0 and taller than both vertical margins together, so a height
    // of 20 with margins of 10 and 10 fails.
    if (t.paperSize.width() <= 0 || t.paperSize.height() <= t.margins.top() + t.margins.bottom())
        fail(origin, QStringLiteral("纸张尺寸无效"));

    // The defaults object is validated too, so a bad default size or colour fails even when every
    // object overrides it.
    const TextStyle defaults =
        styleOf(root.value(QLatin1String("defaults")).toObject(), TextStyle(), origin, "defaults");

    const QJsonArray bands = root.value(QLatin1String("bands")).toArray();
    for (const QJsonValue value : bands) {
        const QJsonObject b = value.toObject();
        const QString typeName = b.value(QLatin1String("type")).toString();
        TemplateBand band;
        bool known = false;
        for (const BandName &n : BandNames)
            if (typeName == QLatin1String(n.name)) {
                band.type = n.type;
                known = true;
            }
        if (!known)
            fail(origin, QStringLiteral("未知的区域类型 \"%1\"").arg(typeName));
        // t.band searches only the bands added so far, so the second band of a type already seen
        // fails.
        if (t.band(band.type))
            fail(origin, QStringLiteral("区域 \"%1\" 出现了两次").arg(typeName));
        band.height = number(b, "height", 0, origin, typeName);
        if (band.height < 0)
            fail(origin, QStringLiteral("区域 \"%1\" 的高度为负").arg(typeName));
        band.dataSet = b.value(QLatin1String("dataset")).toString();
        // The master and detail data bands need a dataset name; the other bands may leave it
        // empty.
        if ((band.type == BandType::MasterData || band.type == BandType::DetailData) && band.dataSet.isEmpty())
            fail(origin, QStringLiteral("数据区域 \"%1\" 没有指定数据集").arg(typeName));
        for (const QJsonValue o : b.value(QLatin1String("objects")).toArray())
            band.objects << objectOf(o.toObject(), defaults, origin, typeName);
        t.bands << band;
    }
    // A master band is accepted only together with a detail data band.
    if (t.band(BandType::MasterData) && !t.band(BandType::DetailData))
        fail(origin, QStringLiteral("主数据区域需要一个明细数据区域"));
    return t;
}

QString ReportTemplate::locate(const QString &fileName)
{
    // The host's own copy: the configuration folder's, else the program folder's.
    QString own = programfolder::find(fileName);
    // Only an existing regular file counts. Otherwise the resource path is returned without
    // checking that it exists.
    if (QFileInfo(own).isFile())
        return own;
    return QStringLiteral(":/templates/") + fileName;
}

ReportTemplate ReportTemplate::load(const QString &fileName, void (*registerResources)())
{
    // Called before locate, so any resources it registers are in place when locate falls back to
    // the resource path.
    if (registerResources)
        registerResources();
    const QString path = locate(fileName);
    QFile file(path);
    // A file that cannot be opened fails with its path and the file's error text.
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    return fromJson(file.readAll(), path);
}

} // namespace printing
