/*
 * Builds the collection statistics dialog: the year box and the arrears day drive refresh, which
 * loads a year's figures and the arrears per building through collectionstats. It keeps them in
 * m_figures, m_arrears and m_arrearsDay, then rebuilds the table and both charts from those
 * members. Printing, the PDF and the PNG build fresh charts from the same kept members, not from
 * the boxes' current values, and draw them off screen with drawn. Each view owns its chart, and
 * replaceChart deletes the previous one every time a new one is set.
 */
#include "reports/collectionstatswindow.h"

#include "data/clock.h"
#include "data/dberror.h"
#include "data/desksession.h"
#include "printing/pagepainter.h"
#include "printing/reportpreview.h"
#include "ui/filedialog.h"
#include "ui/listlayout.h"
#include "ui/look.h"
#include "ui/modal.h"
#include "ui/prompt.h"

#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

double toDouble(const collectionstats::Money &amount)
{
    // Goes through the exact decimal text, so the chart plots the amount as the core writes it.
    // Digits beyond a double's precision are lost, and this value is used only for drawing.
    return amount.exactText().toDouble();
}

// A value axis from 0 to a round figure above the highest value.
QValueAxis *valueAxis(double highest, bool whole)
{
    auto *axis = new QValueAxis;
    // A series of all zeros would give a range of 0 to 0; the floor of 1 keeps the axis drawable.
    axis->setRange(0, highest > 0 ? highest : 1);
    axis->applyNiceNumbers();
    axis->setLabelFormat(whole ? QStringLiteral("%d") : QStringLiteral("%.0f"));
    // Nice numbers can land on a fraction for small whole counts. If the nice maximum were 3.5,
    // ceil gives 4 and the tick count 5, so there is one tick per whole number and the %d labels
    // never repeat.
    if (whole && axis->max() < 10) {
        axis->setRange(0, std::max(1.0, std::ceil(axis->max())));
        axis->setTickCount(int(axis->max()) + 1);
    }
    return axis;
}

// A chart drawn off the screen in the given size, at twice the pixels so
// that it prints sharply. On a scene of its own, laid out at once: a hidden
// chart view lays its chart out only once shown, and draws it empty before.
QImage drawn(QChart *chart, const QSize &size)
{
    // The scene deletes the chart when it goes out of scope, so the caller's pointer is dead once
    // this returns.
    QGraphicsScene scene; // owns the chart from here on
    scene.addItem(chart);
    chart->resize(size);
    if (chart->layout())
        chart->layout()->activate();
    // The image is twice the logical size and carries a device pixel ratio of 2, so painting in
    // logical units fills it. A 1300×650 size gives a 2600×1300 image.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), size);
    // Source and target are the same logical rectangle, so the scene is drawn at one to one in
    // logical units.
    scene.render(&painter, area, area);
    painter.end();
    return image;
}

// Pixels for a box of the printout, its proportions kept.
QSize pixelsFor(const QSizeF &millimetres, int width)
{
    // Width is fixed and height is scaled to the box. A box 180 mm by 90 mm at width 1300 gives
    // 1300×650, with fractions truncated.
    return QSize(width, int(width * millimetres.height() / millimetres.width()));
}

void replaceChart(QChartView *view, QChart *chart)
{
    // The view gives up its old chart without deleting it, so it is deleted here once detached.
    // The first call removes the empty chart the view was built with.
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

// The table under the chart: the figures as the core wrote them, amounts to
// the right, the totals row in bold. Read-only.
class CollectionStatsWindow::TableModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // A full reset, because the row count and every cell change at once. The last row given is the
    // one data shows in bold as the totals row.
    void setRows(const QList<QStringList> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: only the invisible root has rows.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // The count follows the titles, not the rows' lengths, so every row is read across the
        // same columns.
        return parent.isValid() ? 0 : int(m_titles.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_rows[index.row()].value(index.column());
        if (role == Qt::TextAlignmentRole)
            return int((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        // Only the last row is bold. With no rows, size() - 1 is -1 and matches no row.
        if (role == Qt::FontRole && index.row() == m_rows.size() - 1) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (orientation == Qt::Horizontal)
            return m_titles.value(section);
        // The vertical header is hidden, so it gets no text.
        return QString();
    }

private:
    // Read once, when the model is made, so the column count stays fixed for the model's life.
    const QStringList m_titles = collectionstats::columnTitles();
    QList<QStringList> m_rows;
};

CollectionStatsWindow::CollectionStatsWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("CollectionStatsWindow"));
    setWindowTitle(QStringLiteral("收费统计"));
    setSizableMaximised();

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1");
    top.label(QStringLiteral("年份"), "lbl1");
    yearBox = new QSpinBox;
    yearBox->setObjectName(QStringLiteral("spn1"));
    // A fixed range of years. The box starts at the year that appclock::now gives.
    yearBox->setRange(1990, 2100);
    yearBox->setValue(appclock::now().date().year());
    yearBox->setAccessibleName(QStringLiteral("年份"));
    top.add(yearBox);
    top.label(QStringLiteral("欠费截至"), "lbl2");
    arrearsDayPicker = listlayout::datePicker("dtp1");
    arrearsDayPicker->setAccessibleName(QStringLiteral("欠费截至"));
    top.add(arrearsDayPicker);
    queryButton = top.searchButton(QStringLiteral("查询"), "btn1");
    top.stretch();
    printButton = top.button(QStringLiteral("打印"), "btn2");
    saveButton = top.button(QStringLiteral("保存…"), "btn3");
    closeButton = top.button(QStringLiteral("关闭"), "btn4");

    // The two charts side by side, the year's the wider.
    auto *charts = new QWidget(this);
    charts->setObjectName(QStringLiteral("pnl2"));
    auto *chartsRow = new QHBoxLayout(charts);
    chartsRow->setContentsMargins(0, 0, 0, 0);
    chartsRow->setSpacing(2);
    collectionsView = new QChartView(charts);
    collectionsView->setObjectName(QStringLiteral("cht1"));
    collectionsView->setRenderHint(QPainter::Antialiasing);
    collectionsView->setAccessibleName(QStringLiteral("收费统计图"));
    arrearsView = new QChartView(charts);
    arrearsView->setObjectName(QStringLiteral("cht2"));
    arrearsView->setRenderHint(QPainter::Antialiasing);
    arrearsView->setAccessibleName(QStringLiteral("欠费户数图"));
    // Stretch factors 5 and 2: the collections chart gets five sevenths of the row's width.
    chartsRow->addWidget(collectionsView, 5);
    chartsRow->addWidget(arrearsView, 2);
    charts->setMinimumHeight(240);
    // Relies on the dialog's layout being a QVBoxLayout. Stretch 1 gives the charts all spare
    // height, while the table keeps the fixed height that refresh sets.
    static_cast<QVBoxLayout *>(layout())->addWidget(charts, 1);

    // The figures are a dozen rows the client holds, not a result being
    // read: a view of its own over them, shaped as the grids are.
    tableGrid = new QTableView(this);
    tableGrid->setObjectName(QStringLiteral("dbgrd1"));
    tableModel = new TableModel(tableGrid);
    tableGrid->setModel(tableModel);
    tableGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    tableGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableGrid->setTabKeyNavigation(false);
    // Every row and column in sight on a 1024×768 screen: a size smaller
    // type, no row indicator (the month names the row).
    look::setPixels(tableGrid, 11);
    tableGrid->verticalHeader()->hide();
    // Rows just taller than the smaller type. refresh uses this default size to compute the
    // table's exact height.
    tableGrid->verticalHeader()->setDefaultSectionSize(tableGrid->fontMetrics().height() + 6);
    tableGrid->horizontalHeader()->setHighlightSections(false);
    tableGrid->horizontalHeader()->setStretchLastSection(true);
    tableGrid->setAccessibleName(QStringLiteral("收费统计表"));
    static_cast<QVBoxLayout *>(layout())->addWidget(tableGrid, 0);

    listlayout::Band bottom = list.band("pnl3");
    arrearsLabel = bottom.label(QString(), "lbl3");
    bottom.stretch();

    connect(queryButton, &QPushButton::clicked, this, &CollectionStatsWindow::onQueryClicked);
    connect(printButton, &QPushButton::clicked, this, &CollectionStatsWindow::onPrintClicked);
    connect(saveButton, &QPushButton::clicked, this, &CollectionStatsWindow::onSaveClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    // Runs the first query at once with the default year and day, so the window opens with figures
    // shown.
    refresh();
}

CollectionStatsWindow::~CollectionStatsWindow() = default;

QChart *CollectionStatsWindow::collectionsChart(const collectionstats::Year &figures)
{
    // Each fee kind becomes one bar set of twelve monthly values, stacked per month. highest
    // tracks the tallest stack or refund, so both series fit the shared amount axis.
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("%1年收费统计(元)").arg(figures.year));
    auto *fees = new QStackedBarSeries(chart);
    fees->setName(QStringLiteral("收费"));
    double highest = 0;
    // Stacked bars reach the sum of their kinds, so the axis must cover monthly sums. 300 in water
    // and 200 in electricity in March give a 500 stack.
    std::array<double, 12> monthTotals{};
    for (int kind = 0; kind < dailyreport::FeeKindCount; ++kind) {
        auto *set = new QBarSet(dailyreport::feeKinds()[kind].name);
        for (int month = 0; month < 12; ++month) {
            const double value = toDouble(figures.fee(month, kind));
            *set << value;
            monthTotals[month] += value;
        }
        fees->append(set);
    }
    // The refunds as a series of their own: a line over the months.
    auto *refunds = new QLineSeries(chart);
    refunds->setName(QStringLiteral("退费"));
    refunds->setPointsVisible(true);
    QPen pen(Qt::red);
    pen.setWidth(2);
    refunds->setPen(pen);
    QStringList months;
    for (int month = 0; month < 12; ++month) {
        const double refund = toDouble(figures.months[month].refunds());
        // The x value is the month index 0 to 11, the positions of the category axis, so each
        // point sits over its month's bar.
        refunds->append(month, refund);
        highest = std::max({highest, monthTotals[month], refund});
        months << QStringLiteral("%1月").arg(month + 1);
    }
    chart->addSeries(fees);
    chart->addSeries(refunds);
    auto *monthAxis = new QBarCategoryAxis(chart);
    monthAxis->append(months);
    chart->addAxis(monthAxis, Qt::AlignBottom);
    QValueAxis *amountAxis = valueAxis(highest, false);
    chart->addAxis(amountAxis, Qt::AlignLeft);
    // attachAxis needs both series and both axes already in the chart, so it runs after the
    // addSeries and addAxis calls.
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(monthAxis);
        series->attachAxis(amountAxis);
    }
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

QChart *CollectionStatsWindow::arrearsChart(const QList<std::pair<QString, int>> &buildings, const QDate &day)
{
    auto *chart = new QChart;
    // The title uses the same caption as the label under the table, for the same day and total.
    chart->setTitle(collectionstats::arrearsCaption(day, collectionstats::arrearsTotal(buildings)));
    auto *series = new QBarSeries(chart);
    auto *set = new QBarSet(QStringLiteral("欠费户数"));
    QStringList captions;
    int highest = 0;
    for (const auto &[building, owners] : buildings) {
        *set << owners;
        captions << collectionstats::buildingCaption(building);
        // The highest count sets the whole-number axis. With no buildings it stays 0, and
        // valueAxis widens that to 1.
        highest = std::max(highest, owners);
    }
    series->append(set);
    // Bar labels are shown only for up to twelve buildings; with more, the bars are left
    // unlabelled.
    series->setLabelsVisible(buildings.size() <= 12);
    chart->addSeries(series);
    auto *buildingAxis = new QBarCategoryAxis(chart);
    buildingAxis->append(captions);
    chart->addAxis(buildingAxis, Qt::AlignBottom);
    series->attachAxis(buildingAxis);
    QValueAxis *ownersAxis = valueAxis(highest, true);
    chart->addAxis(ownersAxis, Qt::AlignLeft);
    series->attachAxis(ownersAxis);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

void CollectionStatsWindow::onQueryClicked()
{
    refresh();
}

void CollectionStatsWindow::refresh()
{
    // The inputs are read before the guard. Results go into locals first and are stored only once
    // both queries have returned, so a query that throws leaves the previous figures, table and
    // charts in place.
    const int year = yearBox->value();
    const QDate day = arrearsDayPicker->date();
    prompt::guard(this, [&] {
        Connection &connection = deskSession()->connection;
        collectionstats::Year figures = collectionstats::yearOf(connection, year);
        QList<std::pair<QString, int>> buildings = collectionstats::arrearsByBuilding(connection, day);
        m_figures = figures;
        m_arrears = buildings;
        m_arrearsDay = day;
        tableModel->setRows(collectionstats::tableRows(m_figures));
        // As wide as what they hold with a little air, fourteen columns
        // side by side on the smallest screen.
        for (int c = 0; c < tableModel->columnCount(); ++c) {
            // Six pixels of air beyond the contents for every column.
            tableGrid->resizeColumnToContents(c);
            tableGrid->setColumnWidth(c, tableGrid->columnWidth(c) + 6);
        }
        // The height is the header, plus rows times row height, plus the frame on both sides. A 24
        // px header, 13 rows of 19 px and a 1 px frame give 24 + 247 + 2 = 273, so the table never
        // scrolls and takes no stretch.
        tableGrid->setFixedHeight(tableGrid->horizontalHeader()->sizeHint().height() +
                                  tableModel->rowCount() * tableGrid->verticalHeader()->defaultSectionSize() +
                                  2 * tableGrid->frameWidth());
        // Built from the stored members, as printout and collectionsImage build theirs, so screen
        // and output agree.
        replaceChart(collectionsView, collectionsChart(m_figures));
        replaceChart(arrearsView, arrearsChart(m_arrears, m_arrearsDay));
        arrearsLabel->setText(collectionstats::arrearsCaption(day, collectionstats::arrearsTotal(m_arrears)));
    });
}

QImage CollectionStatsWindow::collectionsImage() const
{
    // A fresh chart, 1300 logical pixels wide in the proportions of the printout's box. drawn's
    // scene deletes it afterwards.
    return drawn(collectionsChart(m_figures), pixelsFor(collectionstats::collectionsChartBox(), 1300));
}

printing::PageModel CollectionStatsWindow::printout() const
{
    // Both images are drawn anew on each call. The arrears chart is 1100 wide in its own box's
    // proportions.
    return collectionstats::printout(
        m_figures, collectionsImage(), m_arrears, m_arrearsDay,
        drawn(arrearsChart(m_arrears, m_arrearsDay), pixelsFor(collectionstats::arrearsChartBox(), 1100)));
}

void CollectionStatsWindow::onPrintClicked()
{
    printing::preview(this, printout());
}

void CollectionStatsWindow::onSaveClicked()
{
    // Falls back to the home folder when the documents location is empty or does not exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const auto dialog = filedialog::create(this, QStringLiteral("保存收费统计"), folder,
                                           QStringLiteral("PNG 图片 (*.png);;PDF 文件 (*.pdf)"));
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets .png, so save always finds a suffix to choose by.
    dialog->setDefaultSuffix(QStringLiteral("png"));
    // The suggested name carries the year of the figures shown, which may differ from the year box
    // if it was changed without a query.
    dialog->selectFile(QStringLiteral("收费统计_%1.png").arg(m_figures.year));
    // Cancelling, or accepting with no file, saves nothing.
    if (modal::exec(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    save(dialog->selectedFiles().first());
}

void CollectionStatsWindow::save(const QString &path)
{
    // Compared in lower case, so "统计.PDF" goes to the PDF branch.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        QString error;
        if (!printing::exportPdf(printout(), path, &error))
            prompt::warn(this, QStringLiteral("无法写入文件 %1:%2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    // Any other suffix, such as .jpg, is refused with a warning and nothing is written.
    if (suffix != QLatin1String("png")) {
        prompt::warn(this, QStringLiteral("只能保存为 PNG 图片或 PDF 文件:%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The format is given explicitly, so the writer does not guess it from the name.
    QImageWriter writer(path, "png");
    // The PNG holds only the collections chart; the table and arrears appear only in the PDF.
    if (!writer.write(collectionsImage()))
        prompt::warn(this,
                     QStringLiteral("无法写入文件 %1:%2").arg(QDir::toNativeSeparators(path), writer.errorString()));
}
