#pragma once
#include "printing/pagemodel.h"
#include "printing/pages.h"
#include "printing/reporttemplate.h"

#include <QMap>
#include <QString>

#include <memory>

class DataSet;

// A template with its datasets bound by name and its variables set, laid out
// into pages. No widget and no paint device are involved.
//
// Bands print in this order: the report title once; the page header at the
// top of every page; for each row of the master band's dataset the master
// band, then its detail (header once, one detail band per row, footer once);
// the page footer at the bottom of every page. A master row whose detail
// dataset is empty prints nothing, and a detail without rows prints neither
// header nor footer. A band that no longer fits above the page footer starts
// a new page. Without a master band the detail bands stand on their own.
//
// Bands have fixed heights, so where pages break needs no text: a first pass
// (ReportPages::paginate) only counts band heights and keeps, per page, where
// it starts (the band and its dataset row); a page is laid out from that when
// asked for. prepare() lays out every page the same way, for small reports
// (receipts) and tests; long reports go to the preview, the printer and PDF
// files as ReportPages, so memory does not grow with the number of pages.
namespace printing {

class ReportPages;

class Report
{
public:
    explicit Report(ReportTemplate reportTemplate);

    const ReportTemplate &reportTemplate() const { return m_template; }

    // The dataset read by [name."field"]: the band's own dataset at the row
    // being printed, any other dataset at its current row (its first when
    // it has none).
    void bind(const QString &name, const DataSet *dataSet);
    void setVariable(const QString &name, const QString &value);

    // Every page laid out (through ReportPages).
    PageModel prepare() const;
    // The pages laid out on demand. The bound datasets must outlive them and
    // stay as they are.
    std::unique_ptr<ReportPages> pages() const;

    // A value shown with a display format: "%W.Pf" (fixed) or "%W.Pn" (with
    // thousands separators), halves away from zero. Texts that are not
    // numbers, and empty formats, leave the value as it is.
    static QString formatValue(const QString &value, const QString &format);

private:
    friend class ReportPages;
    ReportTemplate m_template;
    QMap<QString, const DataSet *> m_dataSets;
    QMap<QString, QString> m_variables;
};

// A report's pages: paginated in one cheap pass (which may run in slices),
// each page laid out when asked for. A few pages laid out last are kept, for
// a preview that paints the same page again.
class ReportPages : public Pages
{
public:
    explicit ReportPages(const Report &report);
    ~ReportPages() override;
    ReportPages(const ReportPages &) = delete;
    ReportPages &operator=(const ReportPages &) = delete;

    QString title() const override;
    QSizeF paperSize() const override;
    QMarginsF margins() const override;
    int pageCount() const override;
    bool paginated() const override;
    bool paginate(int pages) override;
    Page page(int index) const override;
    QStringList problems() const override;

    class Layout;

private:
    Report m_report;
    std::unique_ptr<Layout> m_layout;
    mutable QList<std::pair<int, Page>> m_recent; // the pages laid out last
};

} // namespace printing
