#include "printing/report.h"

#include "data/dataset.h"
#include "data/textutil.h"

#include <QRegularExpression>
#include <cmath>

namespace printing {

namespace {

// One run of the layout: the pages so far and where the next band goes.
class Layout
{
public:
    Layout(const ReportTemplate &t, const QMap<QString, const DataSet *> &dataSets,
           const QMap<QString, QString> &variables)
        : m_t(t), m_dataSets(dataSets), m_variables(variables)
    {
        m_model.paperSize = t.paperSize;
        m_model.margins = t.margins;
        m_model.title = t.title;
    }

    PageModel run()
    {
        startPage();
        if (const TemplateBand *title = m_t.band(BandType::ReportTitle))
            place(*title, -1);
        if (const TemplateBand *master = m_t.band(BandType::MasterData)) {
            const DataSet *masterData = dataSet(master->dataSet);
            const int rows = masterData ? masterData->recordCount() : 0;
            for (int row = 0; row < rows; ++row) {
                if (detailRows() == 0)
                    continue;
                m_rows[master->dataSet] = row;
                place(*master, row);
                printDetail();
            }
        } else {
            printDetail();
        }
        finishPage();
        return m_model;
    }

private:
    const DataSet *dataSet(const QString &name)
    {
        const DataSet *ds = m_dataSets.value(name);
        if (!ds)
            problem(QStringLiteral("数据集 \"%1\" 未绑定").arg(name));
        return ds;
    }

    int detailRows()
    {
        const TemplateBand *detail = m_t.band(BandType::DetailData);
        if (!detail)
            return 0;
        const DataSet *ds = dataSet(detail->dataSet);
        return ds ? ds->recordCount() : 0;
    }

    void printDetail()
    {
        const TemplateBand *detail = m_t.band(BandType::DetailData);
        const int rows = detailRows();
        if (rows == 0)
            return;
        if (const TemplateBand *header = m_t.band(BandType::DetailHeader))
            place(*header, -1);
        for (int row = 0; row < rows; ++row) {
            m_rows[detail->dataSet] = row;
            place(*detail, row);
        }
        if (const TemplateBand *footer = m_t.band(BandType::DetailFooter))
            place(*footer, -1);
    }

    double footerHeight() const
    {
        const TemplateBand *footer = m_t.band(BandType::PageFooter);
        return footer ? footer->height : 0;
    }

    double bottomLimit() const { return m_t.paperSize.height() - m_t.margins.bottom() - footerHeight(); }

    void startPage()
    {
        m_model.pages << Page();
        m_y = m_t.margins.top();
        m_bandsOnPage = 0;
        if (const TemplateBand *header = m_t.band(BandType::PageHeader)) {
            put(*header, -1, m_y);
            m_y += header->height;
        }
    }

    void finishPage()
    {
        if (const TemplateBand *footer = m_t.band(BandType::PageFooter))
            put(*footer, -1, bottomLimit());
    }

    void place(const TemplateBand &band, int row)
    {
        // A band taller than a whole page is printed anyway rather than
        // pushing empty pages forever.
        if (m_y + band.height > bottomLimit() + 1e-9 && m_bandsOnPage > 0) {
            finishPage();
            startPage();
        }
        put(band, row, m_y);
        m_y += band.height;
        ++m_bandsOnPage;
    }

    void put(const TemplateBand &band, int row, double top)
    {
        Page &page = m_model.pages.last();
        const QString name = bandTypeName(band.type);
        page.bands << PlacedBand{name, top, band.height, row};
        const QPointF origin(m_t.margins.left(), top);
        for (const TemplateObject &o : band.objects) {
            const QRectF rect = o.rect.translated(origin);
            if (o.kind == TemplateObject::Kind::Line) {
                PageLine line;
                line.from = rect.topLeft();
                line.to = rect.topRight();
                line.width = o.lineWidth;
                line.color = o.style.color;
                line.band = name;
                line.object = o.name;
                page.lines << line;
                continue;
            }
            PageText text;
            text.rect = rect;
            text.text = expand(o.text, o.format);
            text.style = o.style;
            text.band = name;
            text.object = o.name;
            page.texts << text;
        }
    }

    QString expand(const QString &text, const QString &format)
    {
        static const QRegularExpression placeholder(QStringLiteral("\\[([^\\[\\]]+)\\]"));
        static const QRegularExpression field(QStringLiteral("^\\s*([^.\"\\s]+)\\s*\\.\\s*\"([^\"]+)\"\\s*$"));
        QString out;
        qsizetype from = 0;
        auto it = placeholder.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
            const QString inside = m.captured(1);
            const QRegularExpressionMatch f = field.match(inside);
            const QString value = f.hasMatch() ? fieldText(f.captured(1), f.captured(2)) : variable(inside.trimmed());
            out += Report::formatValue(value, format);
        }
        out += text.mid(from);
        return out;
    }

    QString fieldText(const QString &name, const QString &column)
    {
        const DataSet *ds = dataSet(name);
        if (!ds)
            return QString();
        const int index = ds->fieldIndex(column);
        if (index < 0) {
            problem(QStringLiteral("数据集 \"%1\" 没有字段 \"%2\"").arg(name, column));
            return QString();
        }
        int row = m_rows.value(name, -1);
        if (row < 0)
            row = ds->currentRow() >= 0 ? ds->currentRow() : 0;
        if (row >= ds->recordCount())
            return QString();
        return ds->textAt(row, index);
    }

    QString variable(const QString &name)
    {
        const auto it = m_variables.constFind(name);
        if (it == m_variables.constEnd()) {
            problem(QStringLiteral("变量 \"%1\" 未设置").arg(name));
            return QString();
        }
        return *it;
    }

    void problem(const QString &text)
    {
        if (!m_model.problems.contains(text))
            m_model.problems << text;
    }

    const ReportTemplate &m_t;
    const QMap<QString, const DataSet *> &m_dataSets;
    const QMap<QString, QString> &m_variables;
    QMap<QString, int> m_rows; // the row each data band is printing
    PageModel m_model;
    double m_y = 0;
    int m_bandsOnPage = 0;
};

QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

} // namespace

Report::Report(ReportTemplate reportTemplate) : m_template(std::move(reportTemplate)) {}

void Report::bind(const QString &name, const DataSet *dataSet)
{
    m_dataSets.insert(name, dataSet);
}

void Report::setVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

PageModel Report::prepare() const
{
    return Layout(m_template, m_dataSets, m_variables).run();
}

QString Report::formatValue(const QString &value, const QString &format)
{
    if (format.isEmpty())
        return value;
    static const QRegularExpression spec(QStringLiteral("^%(-?)(\\d*)(?:\\.(\\d+))?([fn])$"));
    const QRegularExpressionMatch m = spec.match(format);
    double number = 0;
    if (!m.hasMatch() || !textutil::parseNumber(value, &number))
        return value;
    const int precision = m.captured(3).isEmpty() ? 2 : m.captured(3).toInt();
    // Halves away from zero, decided on the number as it is shown (15 digits).
    const double scale = std::pow(10.0, precision);
    const double shown = QString::number(number * scale, 'g', 15).toDouble();
    const double rounded = std::round(shown) / scale;
    QString text = QString::number(std::fabs(rounded), 'f', precision);
    if (m.captured(4) == QLatin1String("n")) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const QString whole = point < 0 ? text : text.left(point);
        text = groupThousands(whole) + (point < 0 ? QString() : text.mid(point));
    }
    if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    const int width = m.captured(2).toInt();
    if (text.size() < width)
        text = m.captured(1).isEmpty() ? text.rightJustified(width) : text.leftJustified(width);
    return text;
}

} // namespace printing
