/*
 * Shows a Pages source one page at a time in a modal dialog, and sends it to a printer or a PDF
 * file. The constructor paginates for up to 50 ms. After that, paginateSlice carries on in
 * timer-driven slices, and refresh rewrites the page label and button states from the count known
 * so far. PageView holds a non-owning pointer to the dialog's Pages and lays out only the page it
 * paints. Navigation and zoom clamp their index and then call refresh, which pushes page and zoom
 * into the view. Actions that need the full count call paginateAll first.
 */
#include "printing/reportpreview.h"

#include "ui/modal.h"
#include "ui/prompt.h"
#include "printing/pagepainter.h"
#include "printing/report.h"
#include "ui/filedialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace printing {

namespace {
// Prints on a configured printer (its page range respected); false when the
// printer cannot start.
bool printPages(Pages &pages, QPrinter &printer)
{
    printer.setFullPage(true); // our positions count from the paper's corner
    // All breaks must be known before pageCount can give the last page to print.
    pages.paginateAll();
    int from = 1;
    int to = pages.pageCount();
    // The dialog's range is used only when the operator picked a page range with a start. An end
    // of 0 keeps the last page, so from 3 with to 0 on a 10-page report prints pages 3 to 10.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = printer.toPage() > 0 ? printer.toPage() : to;
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Device pixels per millimetre, for example 600 / 25.4 ≈ 23.6 at 600 dpi.
    paintPages(painter, pages, printer.resolution() / 25.4, from, to);
    painter.end();
    return true;
}

} // namespace

namespace {
// Zoom percents that the zoom buttons step through. HundredPercent is the index of 100 in this
// table, so it must change whenever the table does.
const int ZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
const int ZoomStepCount = int(sizeof ZoomSteps / sizeof ZoomSteps[0]);
const int HundredPercent = 3;
const int Desk = 24; // px of grey around the paper
} // namespace

// The paper of one page at the chosen zoom.
class PageView : public QWidget
{
public:
    explicit PageView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

    // Keeps a non-owning pointer to pages, which must outlive the view; page is 1-based. The fixed
    // size is the paper at this zoom plus the desk on every side, and that size is what gives the
    // scroll area its extent.
    void display(const Pages *pages, int page, int zoom)
    {
        m_pages = pages;
        m_page = page;
        m_zoom = zoom;
        const QSizeF paper = pages->paperSize() * pxPerMm();
        setFixedSize(int(paper.width()) + 2 * Desk, int(paper.height()) + 2 * Desk);
        update();
    }

    // Screen pixels per millimetre at the zoom. At 96 dpi and 100 % this is 96 / 25.4 ≈ 3.78, so a
    // sheet 210 mm wide becomes 793 px, or 841 px with the desk.
    double pxPerMm() const { return logicalDpiX() / 25.4 * m_zoom / 100.0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (!m_pages)
            return;
        const QSizeF paper = m_pages->paperSize() * pxPerMm();
        const QRectF sheet(Desk, Desk, paper.width(), paper.height());
        painter.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 60)); // shadow
        painter.fillRect(sheet, Qt::white);
        painter.setPen(QColor(160, 160, 160));
        painter.drawRect(sheet);
        // The blank sheet still shows when there is no such page, for example when the count is 0.
        if (m_page < 1 || m_page > m_pages->pageCount())
            return;
        painter.translate(sheet.topLeft());
        // page() takes a 0-based index, and the painter was moved to the sheet's corner, so page
        // coordinates start there.
        paintPage(painter, m_pages->page(m_page - 1), pxPerMm());
    }

private:
    const Pages *m_pages = nullptr;
    int m_page = 1;
    int m_zoom = 100;
};

// A fully laid-out model is wrapped in ModelPages, so both constructors share one path.
ReportPreview::ReportPreview(QWidget *parent, PageModel model)
    : ReportPreview(parent, std::make_unique<ModelPages>(std::move(model)))
{
}

ReportPreview::ReportPreview(QWidget *parent, std::unique_ptr<Pages> pages)
    : QDialog(parent), m_pages(std::move(pages)), m_printer(QPrinter::HighResolution), m_zoomStep(HundredPercent)
{
    // A short report is paginated before it shows; a long one goes on in
    // slices once its first pages are known.
    {
        QElapsedTimer clock;
        clock.start();
        // Each call paginates up to 256 pages. The loop stops when pagination reports done or
        // after 50 ms, whichever comes first.
        while (!m_pages->paginate(256) && clock.elapsed() < 50) {}
    }
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(m_pages->title()));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    // The default printer, paper of the report, positions from the paper's corner.
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!defaultPrinter.isEmpty())
        m_printer.setPrinterName(defaultPrinter);
    m_printer.setFullPage(true);
    // The paper size comes from the pages, with zero margins, so the printer's page matches the
    // layout until the operator changes it in page setup.
    m_printer.setPageLayout(QPageLayout(QPageSize(m_pages->paperSize(), QPageSize::Millimeter), QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0)));
    m_printer.setDocName(m_pages->title());

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);

    QStyle *s = style();
    QToolButton *print = addButton(bar, "btnPrint", "打印", "打印报表", &ReportPreview::printReport);
    print->setShortcut(QKeySequence::Print);
    addButton(bar, "btnPageSetup", "页面设置", "页面设置", &ReportPreview::pageSetup);
    addButton(bar, "btnExportPdf", "导出PDF", "导出为PDF文件", &ReportPreview::exportToPdf);
    auto separator = [&] {
        auto *line = new QFrame(bar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->addWidget(line);
    };
    separator();
    m_zoomOut = addButton(bar, "btnZoomOut", "缩小", "缩小", &ReportPreview::zoomOut);
    m_zoomLabel = new QLabel(bar);
    m_zoomLabel->setObjectName(QStringLiteral("lblZoom"));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomLabel->setMinimumWidth(48);
    m_zoomLabel->setAccessibleName(QStringLiteral("显示比例"));
    row->addWidget(m_zoomLabel);
    m_zoomIn = addButton(bar, "btnZoomIn", "放大", "放大", &ReportPreview::zoomIn);
    m_zoomIn->setShortcut(QKeySequence::ZoomIn);
    m_zoomOut->setShortcut(QKeySequence::ZoomOut);
    separator();
    m_first = addButton(bar, "btnFirstPage", "首页", "第一页", &ReportPreview::firstPage);
    m_first->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
    m_previous = addButton(bar, "btnPreviousPage", "上一页", "上一页", &ReportPreview::previousPage);
    m_previous->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
    m_previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setMinimumWidth(110);
    m_pageLabel->setAccessibleName(QStringLiteral("页码"));
    row->addWidget(m_pageLabel);
    m_next = addButton(bar, "btnNextPage", "下一页", "下一页", &ReportPreview::nextPage);
    m_next->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
    m_next->setShortcut(QKeySequence(Qt::Key_PageDown));
    m_last = addButton(bar, "btnLastPage", "末页", "最后一页", &ReportPreview::lastPage);
    m_last->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
    row->addStretch(1);
    // This button gets no slot; it is wired to reject, so closing makes modal::exec return
    // Rejected.
    QToolButton *close = addButton(bar, "btnClose", "关闭", "关闭预览", nullptr);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    m_view = new PageView(this);
    m_view->setObjectName(QStringLiteral("previewPage"));
    m_view->setAccessibleName(QStringLiteral("报表页面"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("previewArea"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    // refresh must run before the window size below is computed, because it gives the view its
    // size for the paper. Pagination that is still left is queued on the event loop, so the dialog
    // shows first.
    refresh();
    if (!m_pages->paginated())
        QTimer::singleShot(0, this, &ReportPreview::paginateSlice);
    // Wide enough for the whole width of the paper at 100 %.
    const QSize want(m_view->width() + 40, 900);
    // Uses the parent's screen when there is one, and keeps 40 px of the screen's height free.
    const QRect screen = (parent ? parent->screen() : QWidget::screen())->availableGeometry();
    resize(std::min(want.width(), screen.width()), std::min(want.height(), screen.height() - 40));
}

ReportPreview::~ReportPreview() = default;

PageModel ReportPreview::pageModel() const
{
    return m_pages->toModel();
}

// Runs slices of 256 for up to 30 ms, refreshes the label with the new count, and requeues itself
// until paginate reports done. Each return to the event loop keeps the dialog responsive.
void ReportPreview::paginateSlice()
{
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    while (!(done = m_pages->paginate(256)) && clock.elapsed() < 30) {}
    refresh();
    if (!done)
        QTimer::singleShot(0, this, &ReportPreview::paginateSlice);
}

// Finishes pagination in one blocking call under a wait cursor. It returns at once when pagination
// is already done.
void ReportPreview::paginateAll()
{
    if (m_pages->paginated())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pages->paginateAll();
    QApplication::restoreOverrideCursor();
    refresh();
}

// Adds a tool button to the bar's layout, using accessible as both tooltip and accessible name. A
// null slot leaves the click unconnected, for the caller to wire.
QToolButton *ReportPreview::addButton(QWidget *bar, const QString &name, const QString &text, const QString &accessible,
                                      void (ReportPreview::*slot)())
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(accessible);
    button->setAccessibleName(accessible);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    bar->layout()->addWidget(button);
    if (slot)
        connect(button, &QToolButton::clicked, this, slot);
    return button;
}

int ReportPreview::zoom() const
{
    return ZoomSteps[m_zoomStep];
}

// The label counts at least 1 page, so an empty report reads page 1 of 1. While pagination runs,
// Next and Last stay enabled at the last known page, because more pages may still come.
void ReportPreview::refresh()
{
    m_view->display(m_pages.get(), m_page, zoom());
    const int count = std::max(pageCount(), 1);
    const bool known = m_pages->paginated();
    m_pageLabel->setText(known ? QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page).arg(count)
                               : QStringLiteral("第 %1 页 / 正在分页 %2…").arg(m_page).arg(count));
    m_zoomLabel->setText(QStringLiteral("%1%").arg(zoom()));
    m_first->setEnabled(m_page > 1);
    m_previous->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < pageCount() || !known);
    m_last->setEnabled(m_page < pageCount() || !known);
    m_zoomIn->setEnabled(m_zoomStep + 1 < ZoomStepCount);
    m_zoomOut->setEnabled(m_zoomStep > 0);
}

void ReportPreview::showPage(int page)
{
    // Clamps into 1..count, using 1 when the count is 0. So showPage(0) gives page 1, and
    // showPage(12) on a 10-page report gives 10. It then scrolls back to the top of the page.
    m_page = std::clamp(page, 1, std::max(pageCount(), 1));
    refresh();
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoomStep(int step)
{
    // Clamped to the table's indices 0..8, so repeated zoom-ins stop at 400 %.
    m_zoomStep = std::clamp(step, 0, ZoomStepCount - 1);
    refresh();
}

void ReportPreview::zoomIn()
{
    setZoomStep(m_zoomStep + 1);
}
void ReportPreview::zoomOut()
{
    setZoomStep(m_zoomStep - 1);
}
void ReportPreview::firstPage()
{
    showPage(1);
}
void ReportPreview::previousPage()
{
    showPage(m_page - 1);
}
void ReportPreview::nextPage()
{
    // At the last known page, pagination is asked for one more page, so Next can move past it
    // before the slices reach it. showPage clamps if no further page exists.
    if (m_page >= pageCount())
        m_pages->paginate(1);
    showPage(m_page + 1);
}
void ReportPreview::lastPage()
{
    // The last page is known only once every break has been found.
    paginateAll();
    showPage(pageCount());
}

void ReportPreview::printReport()
{
    QPrintDialog dialog(&m_printer, this);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setWindowTitle(QStringLiteral("打印"));
    // Paginating before setMinMax lets the dialog's range cover every page.
    paginateAll();
    dialog.setMinMax(1, std::max(pageCount(), 1));
    if (modal::exec(&dialog) != QDialog::Accepted)
        return;
    if (!printPages(*m_pages, m_printer))
        prompt::warn(this, QStringLiteral("打印机无法开始打印!"));
}

void ReportPreview::pageSetup()
{
    QPageSetupDialog dialog(&m_printer, this);
    dialog.setObjectName(QStringLiteral("pageSetupDialog"));
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    modal::exec(&dialog);
}

void ReportPreview::exportToPdf()
{
    // Proposes the documents folder, or the home folder when that location is unknown or missing,
    // with the report title as the file name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const auto dialog = filedialog::create(this, QStringLiteral("导出PDF"), folder, QStringLiteral("PDF 文件 (*.pdf)"));
    dialog->setObjectName(QStringLiteral("pdfFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(m_pages->title() + QStringLiteral(".pdf"));
    if (modal::exec(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = exportPdf(*m_pages, dialog->selectedFiles().first(), &error);
    QApplication::restoreOverrideCursor();
    // Refreshes so the label and buttons match the page count as it stands after the export.
    refresh();
    if (!written)
        prompt::warn(this, QStringLiteral("导出PDF失败:%1").arg(error));
}

// The dialog lives on the stack for the modal run and is destroyed when it closes.
int preview(QWidget *parent, const PageModel &model)
{
    ReportPreview window(parent, model);
    return modal::exec(&window);
}

int preview(QWidget *parent, const Report &report)
{
    // The dialog takes ownership of the report's pages, so they go when it closes.
    ReportPreview window(parent, report.pages());
    return modal::exec(&window);
}

} // namespace printing
