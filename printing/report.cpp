/*
 * Fills a report template's bands with dataset rows and variables and lays them out on pages, one
 * page at a time. Layout compiles each object's text once into literal, field and variable
 * segments. It then walks the bands with a Cursor: the title, then for each master row the master
 * band, the detail header, the detail rows and the detail footer. Pagination runs that walk
 * without building pages and records the cursor at which each page starts; layoutPage replays the
 * walk from a recorded cursor to build one page. ReportPages offers this through the Pages
 * interface and keeps the few pages laid out last.
 */
#include "printing/report.h"

#include "data/dataset.h"
#include "data/textutil.h"

#include <QRegularExpression>
#include <cmath>

namespace printing {

namespace {

// Declared here because applyFormat uses it before its definition further down.
QString groupThousands(const QString &digits);

// A display format read once: "%W.Pf" or "%W.Pn".
struct Format
{
    // When valid is false, the value is printed exactly as given.
    bool valid = false;
    bool left = false;
    int width = 0;
    int precision = 2;
    bool grouped = false;
};

// Example: "%-12.3n" gives left alignment, width 12, 3 decimals and grouping; "%8f" gives width 8
// with the default 2 decimals. Any other text, "%d" for instance, leaves valid false.
Format parseFormat(const QString &format)
{
    Format f;
    if (format.isEmpty())
        return f;
    static const QRegularExpression spec(QStringLiteral("^%(-?)(\\d*)(?:\\.(\\d+))?([fn])$"));
    const QRegularExpressionMatch m = spec.match(format);
    if (!m.hasMatch())
        return f;
    f.valid = true;
    f.left = !m.captured(1).isEmpty();
    f.width = m.captured(2).toInt();
    f.precision = m.captured(3).isEmpty() ? 2 : m.captured(3).toInt();
    f.grouped = m.captured(4) == QLatin1String("n");
    return f;
}

QString applyFormat(const QString &value, const Format &f)
{
    double number = 0;
    // A value that is not a number, or a format that did not parse, passes through unchanged, so a
    // text field keeps its text.
    if (!f.valid || !textutil::parseNumber(value, &number))
        return value;
    // Halves away from zero, decided on the number as it is shown (15 digits).
    const double scale = std::pow(10.0, f.precision);
    // Rounding on the 15-digit text of the scaled number keeps binary error from deciding halves.
    // Example: 1.005 * 100 is stored as 100.49999999999999, its 15-digit text is 100.5, round
    // gives 101, so the value shows as 1.01.
    const double shown = QString::number(number * scale, 'g', 15).toDouble();
    const double rounded = std::round(shown) / scale;
    // The sign is dropped before grouping and padding and put back afterwards. A value like -0.004
    // rounds to negative zero, which is not below 0, so it shows as "0.00" and not "-0.00".
    QString text = QString::number(std::fabs(rounded), 'f', f.precision);
    if (f.grouped) {
        // Only the digits before the point are grouped. Example: 1234567.5 with two decimals is
        // "1234567.50", which becomes "1,234,567.50".
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const QString whole = point < 0 ? text : text.left(point);
        text = groupThousands(whole) + (point < 0 ? QString() : text.mid(point));
    }
    if (rounded < 0)
        text.prepend(QLatin1Char('-'));
    // Padding uses spaces and never shortens a longer text. Example: "%-8.1f" on 3.14 gives "3.1"
    // followed by five spaces.
    if (text.size() < f.width)
        text = f.left ? text.leftJustified(f.width) : text.rightJustified(f.width);
    return text;
}

// Where the layout stands: the band printed last, and the rows that the
// placeholders of the master and detail datasets read ([name."field"]).
// This is all the running state a page needs to be laid out again.
enum class Step : quint8 { Start, Title, Master, DetailHeader, Detail, DetailFooter };

// A plain value, so pagination can store one per page start and layoutPage can resume from it.
struct Cursor
{
    Step step = Step::Start;
    // master and detail are the walk's counters. masterRow and detailRow are what placeholders
    // read, and they are also copied from each other when master and detail share a dataset.
    int master = -1; // the master row being printed
    int detail = -1; // the detail row being printed
    int masterRow = -1; // rows read by placeholders; -1 before their band printed
    int detailRow = -1;
};

// A piece of an object's text: as it stands, a dataset field or a variable.
struct Segment
{
    enum class Kind { Literal, Field, Variable };
    Kind kind = Kind::Literal;
    QString text; // the literal or the variable's name
    QString dataSet;
    QString column;
    // A field's dataset and column, looked up at its first printing.
    bool resolved = false;
    const DataSet *source = nullptr;
    int index = -1;
};

Segment literal(const QString &text)
{
    Segment s;
    s.text = text;
    return s;
}

// Holds a pointer into the template, so the template must outlive and stay unchanged under the
// Layout that compiled it.
struct CompiledObject
{
    const TemplateObject *object = nullptr;
    QList<Segment> segments;
    Format format;
};

struct CompiledBand
{
    const TemplateBand *band = nullptr;
    QString name;
    QList<CompiledObject> objects;
    bool expanded = false; // once during pagination, for the problems
};

} // namespace

// Pagination and the layout of one page share this class: the same walk over
// the bands (advance) and the same placing rules; pagination places nothing
// but heights.
class ReportPages::Layout
{
public:
    // Keeps references to the template, bindings and variables it is given, and pointers into the
    // template's bands.
    Layout(const ReportTemplate &t, const QMap<QString, const DataSet *> &dataSets,
           const QMap<QString, QString> &variables)
        : m_t(t), m_dataSets(dataSets), m_variables(variables)
    {
        // A placeholder is bracketed text without nested brackets; it is a field when it reads
        // name, dot, quoted column, with blanks allowed. Example: "Total: [orders."amount"]
        // [user]" compiles to literal "Total: ", field orders/amount, literal " ", variable user.
        static const QRegularExpression placeholder(QStringLiteral("\\[([^\\[\\]]+)\\]"));
        static const QRegularExpression field(QStringLiteral("^\\s*([^.\"\\s]+)\\s*\\.\\s*\"([^\"]+)\"\\s*$"));
        for (const TemplateBand &band : t.bands) {
            // m_bands is indexed by BandType, so each value must be below 7, and a later band of
            // the same type takes the slot of an earlier one.
            CompiledBand &c = m_bands[int(band.type)];
            c.band = &band;
            c.name = bandTypeName(band.type);
            for (const TemplateObject &o : band.objects) {
                CompiledObject compiled;
                compiled.object = &o;
                compiled.format = parseFormat(o.format);
                qsizetype from = 0;
                auto it = placeholder.globalMatch(o.text);
                while (it.hasNext()) {
                    const QRegularExpressionMatch m = it.next();
                    // Text between two placeholders stays a literal segment.
                    if (m.capturedStart() > from)
                        compiled.segments << literal(o.text.mid(from, m.capturedStart() - from));
                    from = m.capturedEnd();
                    const QString inside = m.captured(1);
                    const QRegularExpressionMatch f = field.match(inside);
                    Segment s;
                    if (f.hasMatch()) {
                        s.kind = Segment::Kind::Field;
                        s.dataSet = f.captured(1);
                        s.column = f.captured(2);
                    } else {
                        s.kind = Segment::Kind::Variable;
                        s.text = inside.trimmed();
                    }
                    compiled.segments << s;
                }
                // Trailing text, and an object with no placeholder at all (even an empty one),
                // gets a literal segment; expand returns a lone literal directly.
                if (from < o.text.size() || compiled.segments.isEmpty())
                    compiled.segments << literal(o.text.mid(from));
                c.objects << compiled;
            }
        }
        // Without a master or detail band the name stays empty, and fieldText then matches no
        // dataset to it.
        if (const TemplateBand *master = t.band(BandType::MasterData))
            m_masterName = master->dataSet;
        if (const TemplateBand *detail = t.band(BandType::DetailData))
            m_detailName = detail->dataSet;
    }

    const QStringList &problems() const { return m_problems; }
    int pageCount() const { return int(m_starts.size()); }
    bool paginated() const { return m_paginated; }

    // Goes on finding page breaks where it stopped: up to `pages` of them.
    bool paginate(int pages)
    {
        // Once the end is found, further calls return at once.
        if (m_paginated)
            return true;
        // On the first call, page 0 starts at the Start cursor, and the page header is put for its
        // problems only.
        if (m_starts.isEmpty()) {
            m_starts << Cursor();
            m_now = Cursor();
            m_y = startPage(nullptr);
            m_bandsOnPage = 0;
        }
        int breaks = 0;
        for (;;) {
            // advance works on a copy, so m_cur stays at the last placed band. The recorded page
            // start is the cursor before the band that broke, which is where layoutPage resumes
            // its walk.
            Cursor next = m_cur;
            if (!advance(next)) {
                finishPage(nullptr);
                m_paginated = true;
                return true;
            }
            // The rows move before the band is placed: a page footer and the
            // next page header print with the rows of the band that broke.
            m_now = next;
            const TemplateBand &band = *bandAt(next.step).band;
            if (breaksBefore(band, m_y, m_bandsOnPage)) {
                finishPage(nullptr);
                m_starts << m_cur;
                m_y = startPage(nullptr);
                m_bandsOnPage = 0;
                ++breaks;
            }
            put(bandAt(next.step), next, m_y, nullptr);
            m_y += band.height;
            ++m_bandsOnPage;
            m_cur = next;
            // Breaks are counted only when a page ends. Example: paginate(1) from the start
            // returns false just after the first band of page 2 is placed, with pageCount() at 2.
            if (breaks >= pages)
                return false;
        }
    }

    // Replays the walk from the page's recorded start with the same placing and break rules as
    // pagination, so both find the same break. An index out of range gives an empty Page.
    Page layoutPage(int index)
    {
        Page page;
        if (index < 0 || index >= m_starts.size())
            return page;
        Cursor cur = m_starts.at(index);
        m_now = cur;
        // The rows move to the page's first band before the header is put, just as pagination
        // moved them before starting the page, so both headers read the same rows.
        if (index > 0) {
            Cursor first = cur;
            if (advance(first))
                m_now = first;
        }
        double y = startPage(&page);
        int bandsOnPage = 0;
        for (;;) {
            Cursor next = cur;
            if (!advance(next))
                break;
            m_now = next;
            const TemplateBand &band = *bandAt(next.step).band;
            if (breaksBefore(band, y, bandsOnPage))
                break;
            put(bandAt(next.step), next, y, &page);
            y += band.height;
            ++bandsOnPage;
            cur = next;
        }
        // The footer reads m_now, which holds the rows of the band that did not fit, or of the
        // last band when the walk ended.
        finishPage(&page);
        return page;
    }

private:
    // Start has no band; advance never returns with that step.
    CompiledBand &bandAt(Step step)
    {
        switch (step) {
        case Step::Title:
            return m_bands[int(BandType::ReportTitle)];
        case Step::Master:
            return m_bands[int(BandType::MasterData)];
        case Step::DetailHeader:
            return m_bands[int(BandType::DetailHeader)];
        case Step::Detail:
            return m_bands[int(BandType::DetailData)];
        case Step::DetailFooter:
            return m_bands[int(BandType::DetailFooter)];
        case Step::Start:
            break;
        }
        Q_UNREACHABLE();
    }

    bool has(BandType type) const { return m_bands[int(type)].band != nullptr; }

    // The walk over the bands: the title once; for each master row with
    // detail rows the master band, the detail header, one detail band per
    // row and the detail footer (without a master the detail once). Moves
    // the cursor to the next band; false after the last.
    bool advance(Cursor &c)
    {
        // Start falls through to Title when there is no title band. Without a master band, the
        // detail runs once and the walk ends after it.
        switch (c.step) {
        case Step::Start:
            if (has(BandType::ReportTitle)) {
                c.step = Step::Title;
                return true;
            }
            [[fallthrough]];
        case Step::Title:
            if (has(BandType::MasterData))
                return nextMaster(c);
            return beginDetail(c);
        case Step::Master:
            return beginDetail(c);
        case Step::DetailHeader:
        case Step::Detail:
            return nextDetail(c);
        case Step::DetailFooter:
            return has(BandType::MasterData) && nextMaster(c);
        }
        return false;
    }

    bool nextMaster(Cursor &c)
    {
        // Besides ending after the last master row, this ends the whole walk when the detail has
        // no rows. Example: 5 master rows and an empty detail print no master band at all.
        if (++c.master >= masterRows() || detailRows() == 0)
            return false;
        c.step = Step::Master;
        c.masterRow = c.master;
        // When both bands use one dataset, a field of that dataset reads the current master row.
        if (m_masterName == m_detailName)
            c.detailRow = c.master;
        return true;
    }

    bool beginDetail(Cursor &c)
    {
        // nextMaster returns false when there are no detail rows, so the walk ends here either
        // way.
        if (detailRows() == 0)
            return has(BandType::MasterData) && nextMaster(c);
        // Resetting the counter walks detail rows 0 to detailRows() - 1 again under every master
        // row.
        c.detail = -1;
        if (has(BandType::DetailHeader)) {
            c.step = Step::DetailHeader;
            return true;
        }
        return nextDetail(c);
    }

    bool nextDetail(Cursor &c)
    {
        if (++c.detail < detailRows()) {
            c.step = Step::Detail;
            c.detailRow = c.detail;
            if (m_masterName == m_detailName)
                c.masterRow = c.detail;
            return true;
        }
        // After the last detail row the footer comes once; the next call, from the footer step,
        // goes on to the next master row.
        if (has(BandType::DetailFooter) && c.step != Step::DetailFooter) {
            c.step = Step::DetailFooter;
            return true;
        }
        return has(BandType::MasterData) && nextMaster(c);
    }

    // Counted on first use, with -1 meaning not yet counted; an unbound dataset counts as 0 rows
    // and is reported as a problem.
    int masterRows()
    {
        if (m_masterRows < 0) {
            const DataSet *ds = dataSet(m_masterName);
            m_masterRows = ds ? ds->recordCount() : 0;
        }
        return m_masterRows;
    }

    int detailRows()
    {
        if (m_detailRows < 0) {
            const DataSet *ds = has(BandType::DetailData) ? dataSet(m_detailName) : nullptr;
            m_detailRows = ds ? ds->recordCount() : 0;
        }
        return m_detailRows;
    }

    // Called on every unresolved lookup; problem() keeps the report free of repeats.
    const DataSet *dataSet(const QString &name)
    {
        const DataSet *ds = m_dataSets.value(name);
        if (!ds)
            problem(QStringLiteral("数据集 \"%1\" 未绑定").arg(name));
        return ds;
    }

    double footerHeight() const
    {
        const TemplateBand *footer = m_bands[int(BandType::PageFooter)].band;
        return footer ? footer->height : 0;
    }

    // The page footer takes the bottom of the printable area. Example: A4 at 297 mm with a 10 mm
    // bottom margin and a 15 mm footer leaves the body ending at 272 mm.
    double bottomLimit() const { return m_t.paperSize.height() - m_t.margins.bottom() - footerHeight(); }

    // A band taller than a whole page is printed anyway rather than pushing
    // empty pages forever.
    bool breaksBefore(const TemplateBand &band, double y, int bandsOnPage) const
    {
        // The 1e-9 tolerance lets a band that ends exactly at the limit fit despite rounding.
        // Example: y 260, band 12, limit 272 fits. With no band yet on the page, even a taller
        // band is placed.
        return y + band.height > bottomLimit() + 1e-9 && bandsOnPage > 0;
    }

    // The page header; returns where the body starts.
    double startPage(Page *page)
    {
        // The empty Cursor only makes the placed header's row -1; its placeholders read m_now.
        double y = m_t.margins.top();
        CompiledBand &header = m_bands[int(BandType::PageHeader)];
        if (header.band) {
            put(header, Cursor(), y, page);
            y += header.band->height;
        }
        return y;
    }

    void finishPage(Page *page)
    {
        CompiledBand &footer = m_bands[int(BandType::PageFooter)];
        if (footer.band)
            put(footer, Cursor(), bottomLimit(), page);
    }

    // Places a band on the page; without a page only its texts' problems are
    // collected, at its first printing.
    void put(CompiledBand &band, const Cursor &at, double top, Page *page)
    {
        // During pagination a band is only expanded, once, so that its missing datasets, fields
        // and variables are reported.
        if (!page) {
            if (!band.expanded) {
                band.expanded = true;
                for (CompiledObject &o : band.objects)
                    if (o.object->kind == TemplateObject::Kind::Text)
                        expand(o);
            }
            return;
        }
        // A row is recorded only for a master or detail band printed at its own step; every other
        // band gets -1.
        int row = -1;
        if (at.step == Step::Master && (band.band->type == BandType::MasterData))
            row = at.master;
        else if (at.step == Step::Detail && band.band->type == BandType::DetailData)
            row = at.detail;
        page->bands << PlacedBand{band.name, top, band.band->height, row};
        const QPointF origin(m_t.margins.left(), top);
        for (CompiledObject &c : band.objects) {
            const TemplateObject &o = *c.object;
            const QRectF rect = o.rect.translated(origin);
            // A line runs along the top edge of its object's rect; the rect's height is not used.
            if (o.kind == TemplateObject::Kind::Line) {
                PageLine line;
                line.from = rect.topLeft();
                line.to = rect.topRight();
                line.width = o.lineWidth;
                line.color = o.style.color;
                line.band = band.name;
                line.object = o.name;
                page->lines << line;
                continue;
            }
            PageText text;
            text.rect = rect;
            text.text = expand(c);
            text.style = o.style;
            text.band = band.name;
            text.object = o.name;
            page->texts << text;
        }
    }

    QString expand(CompiledObject &c)
    {
        if (c.segments.size() == 1 && c.segments.first().kind == Segment::Kind::Literal)
            return c.segments.first().text;
        QString out;
        for (Segment &s : c.segments) {
            switch (s.kind) {
            case Segment::Kind::Literal:
                out += s.text;
                break;
            case Segment::Kind::Field:
                // The object's format applies to each placeholder's value, never to the literal
                // text around it.
                out += applyFormat(fieldText(s), c.format);
                break;
            case Segment::Kind::Variable:
                out += applyFormat(variable(s.text), c.format);
                break;
            }
        }
        return out;
    }

    QString fieldText(Segment &s)
    {
        if (!s.resolved) {
            s.resolved = true;
            s.source = dataSet(s.dataSet);
            if (s.source) {
                s.index = s.source->fieldIndex(s.column);
                if (s.index < 0)
                    problem(QStringLiteral("数据集 \"%1\" 没有字段 \"%2\"").arg(s.dataSet, s.column));
            }
        }
        if (!s.source || s.index < 0)
            return QString();
        int row = -1;
        // The detail name is checked first, so a dataset used by both bands reads detailRow.
        // Before its band has printed (row -1), or for any other dataset, the dataset's current
        // row is read, or row 0.
        if (!m_detailName.isEmpty() && s.dataSet == m_detailName)
            row = m_now.detailRow;
        else if (!m_masterName.isEmpty() && s.dataSet == m_masterName)
            row = m_now.masterRow;
        if (row < 0)
            row = s.source->currentRow() >= 0 ? s.source->currentRow() : 0;
        // A row past the end, such as row 0 of an empty dataset, prints empty.
        if (row >= s.source->recordCount())
            return QString();
        return s.source->textAt(row, s.index);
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
        // Problems keep the order in which they were first met, each text once.
        if (!m_problems.contains(text))
            m_problems << text;
    }

    const ReportTemplate &m_t;
    const QMap<QString, const DataSet *> &m_dataSets;
    const QMap<QString, QString> &m_variables;
    CompiledBand m_bands[7]; // by BandType
    QString m_masterName;
    QString m_detailName;
    int m_masterRows = -1;
    int m_detailRows = -1;
    QStringList m_problems;
    // Shared by pagination and layoutPage; each sets it before any band is put.
    Cursor m_now; // the rows placeholders read

    // Pagination: where each page starts, and where it stands.
    QList<Cursor> m_starts;
    Cursor m_cur;
    double m_y = 0;
    int m_bandsOnPage = 0;
    bool m_paginated = false;
};

namespace {

// Expects digits only. A comma goes before each digit whose count of remaining digits is a
// multiple of 3: "1234567" gives "1,234,567", and "123" stays as it is.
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
    // The ReportPages built here lays out every page at once and is dropped after the copy into
    // the model.
    return pages()->toModel();
}

std::unique_ptr<ReportPages> Report::pages() const
{
    return std::make_unique<ReportPages>(*this);
}

// Applies the same format rules as placeholders, so a value formatted here matches the printed
// report.
QString Report::formatValue(const QString &value, const QString &format)
{
    if (format.isEmpty())
        return value;
    return applyFormat(value, parseFormat(format));
}

ReportPages::ReportPages(const Report &report)
    : m_report(report),
      m_layout(std::make_unique<Layout>(m_report.m_template, m_report.m_dataSets, m_report.m_variables))
{
}

ReportPages::~ReportPages() = default;

QString ReportPages::title() const
{
    return m_report.m_template.title;
}

QSizeF ReportPages::paperSize() const
{
    return m_report.m_template.paperSize;
}

QMarginsF ReportPages::margins() const
{
    return m_report.m_template.margins;
}

int ReportPages::pageCount() const
{
    return m_layout->pageCount();
}

bool ReportPages::paginated() const
{
    return m_layout->paginated();
}

bool ReportPages::paginate(int pages)
{
    return m_layout->paginate(pages);
}

Page ReportPages::page(int index) const
{
    // Up to four laid-out pages are kept, the oldest dropped first, so going back and forth
    // between nearby pages in a preview does not lay them out again.
    for (const auto &[number, page] : m_recent)
        if (number == index)
            return page;
    Page page = m_layout->layoutPage(index);
    if (m_recent.size() >= 4)
        m_recent.removeFirst();
    m_recent.append({index, page});
    return page;
}

QStringList ReportPages::problems() const
{
    return m_layout->problems();
}

} // namespace printing
