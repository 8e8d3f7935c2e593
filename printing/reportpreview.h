#pragma once
#include "printing/pagemodel.h"
#include "printing/pages.h"

#include <QDialog>
#include <QPrinter>

#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;

namespace printing {

class PageView;
class Report;

// The report preview: one page at a time on a grey desk, opened at 100 %,
// with printing (the system's print dialog, the default printer chosen),
// page setup, zoom, page navigation and export to PDF. Shown modally through
// modal::exec; it returns when the operator closes it.
//
// It lays out only the page it shows: a long report's first page shows at
// once, while the page breaks are found in slices from the event loop (the
// page label says so until the count is known). Printing and PDF lay out and
// paint one page at a time.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    ReportPreview(QWidget *parent, PageModel model);
    ReportPreview(QWidget *parent, std::unique_ptr<Pages> pages);
    ~ReportPreview() override;

    // Every page laid out: for small reports and tests.
    PageModel pageModel() const;
    Pages &pages() const { return *m_pages; }
    int currentPage() const { return m_page; } // 1-based
    int pageCount() const { return m_pages->pageCount(); } // so far while paginating
    int zoom() const; // percent
    QPrinter &printer() { return m_printer; }

public slots:
    void printReport();
    void pageSetup();
    void exportToPdf();
    void zoomIn();
    void zoomOut();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

private:
    QToolButton *addButton(QWidget *bar, const QString &name, const QString &text, const QString &accessible,
                           void (ReportPreview::*slot)());
    void showPage(int page);
    void setZoomStep(int step);
    void refresh();
    void paginateSlice();
    void paginateAll();

    std::unique_ptr<Pages> m_pages;
    QPrinter m_printer;
    int m_page = 1;
    int m_zoomStep = 0;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QToolButton *m_first = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QToolButton *m_zoomOut = nullptr;
};

// Shows a laid-out report in a fresh preview, modally; returns when closed.
int preview(QWidget *parent, const PageModel &model);
// Shows a report, its pages laid out as they are shown; returns when closed.
int preview(QWidget *parent, const Report &report);

} // namespace printing
