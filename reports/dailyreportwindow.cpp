#include "reports/dailyreportwindow.h"

#include "data/backgroundquery.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "printing/report.h"
#include "printing/reportpreview.h"
#include "reports/dailyexport.h"
#include "reports/dailyreporttemplate.h"
#include "reports/exactsum.h"
#include "ui/grid.h"
#include "ui/gridexport.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

namespace {

// A line of controls inside a band.
listlayout::Band line(listlayout::Band &band, const char *name)
{
    auto *row = new QWidget(band.panel());
    row->setObjectName(QLatin1String(name));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    band.layout()->addWidget(row);
    return listlayout::Band(row, layout);
}

} // namespace

DailyReportWindow::DailyReportWindow(QWidget *parent) : FormDialog(parent)
{
    using namespace dailyreport;
    setObjectName(QStringLiteral("TForm16"));
    setWindowTitle(QStringLiteral("报表统计"));
    setSizableMaximised();

    lines = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 16);
    choicePanel = top.panel();
    top.layout()->setDirection(QBoxLayout::TopToBottom);
    top.layout()->setSpacing(6);

    // The days and the eleven fee kinds in two rows, each kind for homes
    // above its kind for shops, so that the window fits a 1024-pixel screen.
    auto *choices = new QWidget(top.panel());
    choices->setObjectName(QStringLiteral("line1"));
    auto *grid = new QGridLayout(choices);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    top.layout()->addWidget(choices);
    startLabel = new QLabel(QStringLiteral("开始时间"), choices);
    startLabel->setObjectName(QStringLiteral("lbl1"));
    startDateEdit = listlayout::datePicker("dtp1");
    startLabel->setBuddy(startDateEdit);
    endLabel = new QLabel(QStringLiteral("结束时间"), choices);
    endLabel->setObjectName(QStringLiteral("lbl11"));
    endDateEdit = listlayout::datePicker("dtp11");
    endLabel->setBuddy(endDateEdit);
    grid->addWidget(startLabel, 0, 0);
    grid->addWidget(startDateEdit, 0, 1);
    grid->addWidget(endLabel, 1, 0);
    grid->addWidget(endDateEdit, 1, 1);
    grid->setColumnMinimumWidth(2, 12);
    // Water, electricity, property fee, deposit: homes on top, shops below;
    // then 垃圾清理费 over 装修证卡工本费, and 证卡押金.
    const QPoint places[FeeKindCount] = {{3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1},
                                         {6, 0}, {6, 1}, {7, 0}, {7, 1}, {8, 0}};
    for (int i = 0; i < FeeKindCount; ++i) {
        feeKindBoxes[i] = new QCheckBox(feeKinds()[i].name, choices);
        feeKindBoxes[i]->setObjectName(QStringLiteral("chk%1").arg(i + 1));
        grid->addWidget(feeKindBoxes[i], places[i].y(), places[i].x());
    }
    grid->setColumnStretch(9, 1);
    listlayout::Band third = line(top, "line3");
    searchLabel = third.label(QStringLiteral("查询内容(姓名,房号,操作员,收费项目)"), "lbl3");
    searchEdit = third.box("edt1", 240);
    searchEdit->setMaximumWidth(480);
    searchButton = third.searchButton(QStringLiteral("查询"), "btn1"); // Enter anywhere queries
    printButton = third.button(QStringLiteral("打印"), "btn11");
    deleteButton = third.button(QStringLiteral("删除"), "btn3");
    closeButton = third.button(QStringLiteral("关闭"), "btn2");
    third.stretch();

    linesGrid = list.grid("dbgrd1", lines);
    linesGrid->setAccessibleName(QStringLiteral("收费明细"));
    auto *exportReportAction = new QAction(QStringLiteral("导出日报到Excel…"), linesGrid);
    exportReportAction->setObjectName(QStringLiteral("exportReportAction"));
    linesGrid->addAction(exportReportAction); // beside the grid's own export
    connect(exportReportAction, &QAction::triggered, this, &DailyReportWindow::exportReport);

    listlayout::Band bottom = list.band("pnl11", 20);
    totalsPanel = bottom.panel();
    totalsLabel = bottom.label(initialLine(), "lbl2");
    totalsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Large amounts wrap onto a second line rather than widen the window.
    totalsLabel->setWordWrap(true);
    bottom.layout()->setStretchFactor(totalsLabel, 1);

    // The totals are added up beside the listing, without holding up its
    // first rows or the window: a year's lines take the database a while.
    m_totalsQuery = new BackgroundQuery(deskSession()->connection, this);
    m_totalsQuery->setSqliteSetup(exactsum::installOn);
    connect(m_totalsQuery, &BackgroundQuery::finished, this, &DailyReportWindow::totalsArrived);
    connect(m_totalsQuery, &BackgroundQuery::failed, this, [this](const QString &message) {
        totalsLabel->setText(dailyreport::failedLine());
        prompt::showError(this, message);
    });

    connect(searchButton, &QPushButton::clicked, this, &DailyReportWindow::onSearchClicked);
    connect(printButton, &QPushButton::clicked, this, &DailyReportWindow::onPrintClicked);
    connect(deleteButton, &QPushButton::clicked, this, &DailyReportWindow::onDeleteClicked);
    connect(closeButton, &QPushButton::clicked, this, &DailyReportWindow::onCloseClicked);

    createSummaryRow();
}

DailyReportWindow::~DailyReportWindow()
{
    // A window destroyed without being closed still gives its row back.
    deleteSummaryRow();
}

void DailyReportWindow::createSummaryRow()
{
    // The window's own summary row, for its whole life. Only this row is
    // loaded: other desks' rows are none of this window's business.
    m_summary = sharedQuery("summary");
    prompt::guard(this, [&] {
        m_summary->openForAppend(QStringLiteral("ribaoidx"));
        m_summaryId = dailyreport::createSummary(*m_summary);
    });
}

void DailyReportWindow::onFirstShow()
{
    const QDate today = appclock::now().date();
    startDateEdit->setDate(today);
    endDateEdit->setDate(today);
    search();
}

void DailyReportWindow::deleteSummaryRow()
{
    // Never stops the close.
    if (m_summaryId == 0)
        return;
    const qint64 id = m_summaryId;
    m_summaryId = 0;
    prompt::guard(this, [&] {
        m_summary->close();
        m_summary->execSql(dailyreport::deleteSummaryStatement(id));
    });
}

void DailyReportWindow::done(int result)
{
    m_totalsQuery->cancel(); // totals still coming are of no use to a closed window
    deleteSummaryRow();
    FormDialog::done(result);
}

dailyreport::Choice DailyReportWindow::choice() const
{
    dailyreport::Choice c;
    c.start = startDateEdit->date();
    c.end = endDateEdit->date();
    c.search = searchEdit->text();
    for (int i = 0; i < dailyreport::FeeKindCount; ++i)
        c.ticked[i] = feeKindBoxes[i]->isChecked();
    return c;
}

void DailyReportWindow::search()
{
    m_totalsPending = false;
    m_totalsQuery->cancel();
    prompt::guard(this, [&] {
        lines->close();
        m_choice = choice();
        lines->setSql(dailyreport::listStatement(m_choice));
        lines->open();
        // The columns as wide as their texts (the grid fits them): the old
        // 200-px columns pushed 单价 and 金额 off a 1024-px screen.
        grid::setColumnWidth(linesGrid, 0, 0);

        // The grid shows its first rows while the totals are added up in the
        // background; anything that needs them before they arrive adds them
        // up itself (totalUp).
        totalsLabel->setText(dailyreport::pendingLine());
        m_totalsPending = true;
        m_totalsQuery->start(dailyreport::totalsStatements(deskSession()->connection, m_choice));
    });
}

void DailyReportWindow::totalsArrived(const BackgroundQuery::Results &results)
{
    if (!m_totalsPending)
        return;
    prompt::guard(this, [&] {
        try {
            m_totals = dailyreport::totalsOf(results);
        } catch (const Failure &) {
            totalsLabel->setText(dailyreport::failedLine());
            throw;
        }
        m_totalsPending = false;
        totalsLabel->setText(m_totals.line());
    });
}

void DailyReportWindow::totalUp()
{
    if (!m_totalsPending)
        return;
    m_totalsQuery->cancel(); // added up here and now instead
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        m_totals = dailyreport::totalsOf(deskSession()->connection, m_choice);
    } catch (const Failure &) {
        // The line must not go on saying the totals are coming; the caller's
        // guard shows why. Printing or exporting tries again.
        totalsLabel->setText(dailyreport::failedLine());
        throw;
    }
    m_totalsPending = false;
    totalsLabel->setText(m_totals.line());
}

void DailyReportWindow::printReport()
{
    prompt::guard(this, [&] {
        totalUp();
        dailyreport::writeSummary(*m_summary, m_totals, startDateEdit->date(), endDateEdit->date());
        printing::Report report(dailyreporttemplate::load());
        report.bind(QStringLiteral("mingxi"), lines);
        report.bind(QStringLiteral("huizong"), m_summary);
        for (const auto &[name, value] : dailyreport::reportVariables(m_totals))
            report.setVariable(name, value);
        printing::preview(this, report);
    });
}

void DailyReportWindow::exportReport()
{
    if (!prompt::guard(this, [this] { totalUp(); }))
        return;
    gridexport::exportGrid(
        linesGrid, windowTitle() + QStringLiteral("日报"), linesGrid->accessibleName(),
        [this](SheetWriter &writer) { dailyexport::writeSummary(writer, m_totals, m_choice.start, m_choice.end); });
}

void DailyReportWindow::onSearchClicked()
{
    search();
}

void DailyReportWindow::onPrintClicked()
{
    printReport();
}

void DailyReportWindow::onDeleteClicked()
{
    const QString refusal = dailyreport::deletionRefusal(shared.currentOperator, !lines->hasCurrentRow());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    if (!prompt::confirm(this, QStringLiteral("确定要删除这条数据吗?"), QStringLiteral("删除确认")))
        return;
    prompt::guard(this, [&] {
        const QString id = textutil::trim(lines->asText(QStringLiteral("id")));
        // Read before the list is rebuilt: the row deleted still names its owner.
        const QString owner = lines->asText(QStringLiteral("姓名"));
        dailyreport::deleteVoucher(deskSession()->connection, id, owner, shared.currentOperator);
        prompt::warn(this, QStringLiteral("删除成功"));
        search();
    });
}

void DailyReportWindow::onCloseClicked()
{
    close();
}
