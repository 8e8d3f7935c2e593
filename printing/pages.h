#pragma once
#include "printing/pagemodel.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

// The pages of a report as the preview, the printer and PDF files read them:
// one page at a time. A report of tens of thousands of pages is never held
// laid out as a whole; a page is laid out when it is asked for and dropped
// after painting (printing/report.h, ReportPages). A model laid out already
// (a receipt) is read through ModelPages.
namespace printing {

class Pages
{
public:
    virtual ~Pages() = default;

    virtual QString title() const = 0;
    virtual QSizeF paperSize() const = 0; // mm
    // Pages known so far: all of them once paginated() is true.
    virtual int pageCount() const = 0;
    virtual bool paginated() const { return true; }
    // Finds up to `pages` more page breaks; true when the last page is known.
    virtual bool paginate(int pages)
    {
        Q_UNUSED(pages);
        return true;
    }
    void paginateAll()
    {
        while (!paginate(1 << 20)) {}
    }
    // Page `index` (0-based, below pageCount()), laid out.
    virtual Page page(int index) const = 0;
    // Placeholders that named no bound dataset, field or variable; complete
    // once paginated.
    virtual QStringList problems() const = 0;

    // Every page laid out at once: for small reports and for tests.
    PageModel toModel()
    {
        paginateAll();
        PageModel model;
        model.title = title();
        model.paperSize = paperSize();
        model.margins = margins();
        model.problems = problems();
        const int count = pageCount();
        model.pages.reserve(count);
        for (int i = 0; i < count; ++i)
            model.pages << page(i);
        return model;
    }
    virtual QMarginsF margins() const = 0;
};

// A model laid out already.
class ModelPages : public Pages
{
public:
    explicit ModelPages(PageModel model) : m_model(std::move(model)) {}

    QString title() const override { return m_model.title; }
    QSizeF paperSize() const override { return m_model.paperSize; }
    QMarginsF margins() const override { return m_model.margins; }
    int pageCount() const override { return int(m_model.pages.size()); }
    Page page(int index) const override { return m_model.pages.at(index); }
    QStringList problems() const override { return m_model.problems; }

private:
    PageModel m_model;
};

} // namespace printing
