/*
 * Shows the owners in arrears for the filter in the top band and adds them up while the grid stays
 * usable. search() opens the owners dataset on arrears::listSql and resets the model. It then
 * schedules showTotals, which runs a TotalsRun one 20 ms slice per event-loop turn. m_searches
 * numbers each search so that slices of an older one stop. m_listed keeps the filter of the list
 * on screen, which the notices, their log and the PDF name use. Printing, saving as PDF and
 * exporting all build their rows from the model.
 */
#include "reports/arrearswindow.h"

#include "data/clock.h"
#include "data/dataset.h"
#include "data/desksession.h"
#include "printing/pagepainter.h"
#include "printing/reportpreview.h"
#include "reports/remindernotices.h"
#include "ui/filedialog.h"
#include "ui/gridexport.h"
#include "ui/listlayout.h"
#include "ui/modal.h"
#include "ui/prompt.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <algorithm>

ArrearsWindow::ArrearsWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("ArrearsWindow"));
    setWindowTitle(QStringLiteral("欠费查询"));
    setMaximised();

    owners = sharedQuery("qry1");
    model = new arrears::Model(owners, this);

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1");
    top.label(QStringLiteral("截至日期"), "lbl1");
    dateEdit = listlayout::datePicker("dtp1");
    top.add(dateEdit);
    top.label(QStringLiteral("无截止日期者起算"), "lbl2");
    startEdit = listlayout::datePicker("dtp2");
    // The start field defaults to 1 January of the year appclock reports.
    startEdit->setDate(QDate(appclock::now().date().year(), 1, 1));
    top.add(startEdit);
    top.label(QStringLiteral("房号含"), "lbl3");
    roomEdit = top.box("edt1");
    roomEdit->setMaximumWidth(120);
    top.label(QStringLiteral("至少欠费月数"), "lbl4");
    monthsEdit = new QSpinBox;
    monthsEdit->setObjectName(QStringLiteral("sed1"));
    // The range starts at 0, so this field never trips refusal's negative-months check.
    monthsEdit->setRange(0, 9999);
    top.add(monthsEdit);
    searchButton = top.searchButton(QStringLiteral("查询"), "btn2");
    top.stretch();

    ownersGrid = list.grid("dbgrd1", model);
    ownersGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ownersGrid->setAccessibleName(QStringLiteral("欠费业主"));
    auto *exportAction = new QAction(QStringLiteral("导出到Excel…"), ownersGrid);
    exportAction->setObjectName(QStringLiteral("exportAction"));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // As a widget shortcut, Ctrl+E works only while the grid has focus; the context menu lists the
    // grid's actions.
    exportAction->setShortcutContext(Qt::WidgetShortcut);
    ownersGrid->addAction(exportAction);
    ownersGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(exportAction, &QAction::triggered, this, &ArrearsWindow::exportList);

    listlayout::Band bottom = list.band("pnl11");
    totalLabel = bottom.label(QString(), "lbl11");
    bottom.stretch();
    printSelectedButton = bottom.button(QStringLiteral("打印所选催缴单"), "btn3");
    printAllButton = bottom.button(QStringLiteral("全部打印催缴单"), "btn4");
    pdfButton = bottom.button(QStringLiteral("催缴单存为PDF…"), "btn5");
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");

    connect(searchButton, &QPushButton::clicked, this, &ArrearsWindow::onSearchClicked);
    connect(printSelectedButton, &QPushButton::clicked, this, &ArrearsWindow::onPrintSelectedClicked);
    connect(printAllButton, &QPushButton::clicked, this, &ArrearsWindow::onPrintAllClicked);
    connect(pdfButton, &QPushButton::clicked, this, &ArrearsWindow::onSavePdfClicked);
    connect(closeButton, &QPushButton::clicked, this, &ArrearsWindow::onCloseClicked);

    // Runs a first search with the fields' initial values, so the window opens with a list.
    search();
}

ArrearsWindow::~ArrearsWindow() = default;

arrears::Filter ArrearsWindow::filter() const
{
    arrears::Filter f;
    f.date = dateEdit->date();
    f.startDate = startEdit->date();
    f.room = roomEdit->text().trimmed();
    f.minMonths = monthsEdit->value();
    return f;
}

void ArrearsWindow::onSearchClicked()
{
    search();
}

void ArrearsWindow::onCloseClicked()
{
    close();
}

void ArrearsWindow::search()
{
    // A refused filter leaves the previous list and its totals untouched.
    const arrears::Filter f = filter();
    const QString refused = arrears::refusal(f);
    if (!refused.isEmpty()) {
        prompt::warn(this, refused);
        return;
    }
    // The list first, so that its first rows show at once; the totals,
    // which need every row, follow once the window is back in its loop.
    const int searchNumber = ++m_searches;
    totalLabel->setText(QStringLiteral("正在合计…"));
    prompt::guard(this, [&] {
        owners->close();
        // The model is reset while the dataset is closed, so no view asks for rows of the old
        // list. The second reset after open() announces the first fetched rows.
        model->reopened();
        // Prices are stored on the model before the list opens. showTotals copies them from the
        // model, so the grid and the totals price rows alike.
        model->setPrices(arrears::prices(owners->connection()));
        owners->open(arrears::listSql(owners->connection().engine(), f));
        model->reopened();
        // m_listed changes only after the open succeeded, so notices use the list shown, not
        // fields edited since.
        m_listed = f;
        ownersGrid->resizeColumnsToContents();
        // A zero timer lets the window paint the first rows before any totalling starts.
        QTimer::singleShot(0, this, [this, searchNumber] { showTotals(searchNumber); });
    });
}

void ArrearsWindow::showTotals(int searchNumber)
{
    if (searchNumber != m_searches || !owners->isOpen())
        return;
    // A new run replaces, and so destroys, any run still left from an earlier search.
    m_totalsRun = std::make_unique<arrears::TotalsRun>(*owners, model->prices());
    continueTotals(searchNumber);
}

// A slice of the totals per turn of the event loop: the grid paints, scrolls
// and answers keys meanwhile; a newer search or closing drops the rest.
void ArrearsWindow::continueTotals(int searchNumber)
{
    if (searchNumber != m_searches || !m_totalsRun || !owners->isOpen())
        return;
    constexpr int SliceMs = 20;
    bool done = false;
    // On a failed slice the run is dropped. refresh() still follows because the run may have
    // fetched rows the views do not yet know.
    if (!prompt::guard(this, [&] { done = m_totalsRun->step(SliceMs); })) {
        m_totalsRun.reset();
        totalLabel->setText(QStringLiteral("合计失败"));
        model->refresh();
        return;
    }
    if (!done) {
        // Each unfinished slice schedules the next one for the following turn of the event loop.
        QTimer::singleShot(0, this, [this, searchNumber] { continueTotals(searchNumber); });
        return;
    }
    totalLabel->setText(arrears::totalsText(m_totalsRun->result()));
    m_totalsRun.reset();
    // The run fetched every row, so refresh() adds any the grid had not shown yet.
    model->refresh();
}

QList<arrears::Row> ArrearsWindow::selectedOwners() const
{
    QList<arrears::Row> rows;
    // selectedRows follows the order of selection, so sorting puts the notices in grid order.
    QModelIndexList selected = ownersGrid->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : selected)
        rows << model->row(index.row());
    return rows;
}

QList<arrears::Row> ArrearsWindow::allOwners()
{
    QList<arrears::Row> rows;
    if (!owners->isOpen())
        return rows;
    // Fetching everything first makes fetchedCount the full list size.
    model->fetchAll();
    const int count = owners->fetchedCount();
    for (int i = 0; i < count; ++i)
        rows << model->row(i);
    return rows;
}

bool ArrearsWindow::notices(const QList<arrears::Row> &rows, printing::PageModel *pages)
{
    if (rows.isEmpty()) {
        prompt::warn(this, QStringLiteral("没有要打印催缴通知单的业主"));
        return false;
    }
    // Returns false when layout or logging fails. If layout throws, nothing is logged.
    return prompt::guard(this, [&] {
        *pages = remindernotices::layout(rows, m_listed.date);
        // The log records the operator, the number of notices and the filter of the list on
        // screen.
        remindernotices::log(owners->connection(), shared.currentOperator, int(rows.size()), m_listed);
    });
}

void ArrearsWindow::onPrintSelectedClicked()
{
    // Checked here so that an empty selection gets its own message rather than the one from
    // notices().
    if (ownersGrid->selectionModel()->selectedRows().isEmpty()) {
        prompt::warn(this, QStringLiteral("请先在列表中选择业主"));
        return;
    }
    printing::PageModel pages;
    if (notices(selectedOwners(), &pages))
        printing::preview(this, pages);
}

void ArrearsWindow::onPrintAllClicked()
{
    printing::PageModel pages;
    QList<arrears::Row> rows;
    // allOwners fetches the rest of the list, which can fail, so it runs inside the guard.
    if (!prompt::guard(this, [&] { rows = allOwners(); }))
        return;
    if (notices(rows, &pages))
        printing::preview(this, pages);
}

void ArrearsWindow::onSavePdfClicked()
{
    QList<arrears::Row> rows;
    if (!prompt::guard(this, [&] {
            // Only a selection of more than one row limits the PDF; with one or no row selected it
            // covers the whole list.
            rows = ownersGrid->selectionModel()->selectedRows().size() > 1 ? selectedOwners() : allOwners();
        }))
        return;
    if (rows.isEmpty()) {
        prompt::warn(this, QStringLiteral("没有要打印催缴通知单的业主"));
        return;
    }
    const auto dialog = filedialog::create(this, QStringLiteral("催缴通知单存为PDF"), QDir::homePath(),
                                           QStringLiteral("PDF 文件 (*.pdf)"));
    dialog->setObjectName(QStringLiteral("pdfFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(QStringLiteral("催缴通知单_%1.pdf").arg(m_listed.date.toString(QStringLiteral("yyyy-MM-dd"))));
    // A cancelled dialog, or one that returns no file, ends without building the notices.
    if (modal::exec(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    const QString path = dialog->selectedFiles().first();
    printing::PageModel pages;
    if (!notices(rows, &pages))
        return;
    QString error;
    if (!printing::exportPdf(pages, path, &error)) {
        prompt::warn(this, error);
        return;
    }
    // The message gives the number of notices and the path in the platform's own separators.
    prompt::ask(this,
                QStringLiteral("已将 %1 份催缴通知单存入\n%2").arg(rows.size()).arg(QDir::toNativeSeparators(path)),
                QStringLiteral("提示信息"), QMessageBox::Information, QMessageBox::Ok);
}

void ArrearsWindow::exportList()
{
    QList<SheetWriter::Column> columns;
    const QStringList titles = arrears::Model::titles();
    for (int i = 0; i < titles.size(); ++i) {
        schema::Kind kind = schema::Kind::Text;
        // These kinds follow the cell order of Model::cells: area (3), unit price (6) and amount
        // (8) are decimals, months (7) is an integer.
        if (i == 3 || i == 6 || i == 8)
            kind = schema::Kind::Decimal;
        else if (i == 7)
            kind = schema::Kind::Integer;
        columns << SheetWriter::Column{titles.at(i), kind};
    }
    qint64 count = 0;
    // The list is read to its end first so that the count covers every owner. A closed dataset
    // exports no rows.
    if (!prompt::guard(this, [&] {
            if (owners->isOpen()) {
                model->fetchAll();
                count = owners->fetchedCount();
            }
        }))
        return;
    // Each exported row is built on request from model->row, the same texts the grid shows.
    gridexport::exportRows(this, owners->connection(), windowTitle(), columns, count, [this](qint64 i) {
        const QStringList cells = arrears::Model::cells(model->row(int(i)));
        QVector<QVariant> values;
        for (int c = 0; c < cells.size(); ++c) {
            const QString &cell = cells.at(c);
            // An empty cell, such as the amount of an unpriced owner, is written as an empty value
            // rather than 0.
            if (cell.isEmpty())
                values << QVariant();
            else if (c == 7)
                values << cell.toLongLong();
            else if (c == 3 || c == 6 || c == 8)
                values << cell.toDouble();
            else
                values << cell;
        }
        return values;
    });
}
