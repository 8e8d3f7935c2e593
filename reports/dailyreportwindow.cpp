#include "reports/dailyreportwindow.h"

#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "printing/report.h"
#include "printing/reportpreview.h"
#include "reports/dailyexport.h"
#include "reports/dailyreporttemplate.h"
#include "ui/grid.h"
#include "ui/gridexport.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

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

QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

} // namespace

TForm16::TForm16(QWidget *parent) : FormDialog(parent)
{
    using namespace dailyreport;
    setObjectName(QStringLiteral("TForm16"));
    setWindowTitle(QStringLiteral("报表统计"));
    setSizableMaximised();

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 16);
    pnl1 = top.panel();
    top.layout()->setDirection(QBoxLayout::TopToBottom);
    top.layout()->setSpacing(6);

    // Start day and chk1 … chk9; end day and chk10, chk11; the search line.
    listlayout::Band first = line(top, "line1");
    lbl1 = first.label(QStringLiteral("开始时间"), "lbl1");
    dtp1 = datePicker("dtp1");
    first.add(dtp1);
    listlayout::Band second = line(top, "line2");
    lbl11 = second.label(QStringLiteral("结束时间"), "lbl11");
    dtp11 = datePicker("dtp11");
    second.add(dtp11);
    for (int i = 0; i < FeeKindCount; ++i) {
        chk[i] = new QCheckBox(feeKinds()[i].name);
        chk[i]->setObjectName(QStringLiteral("chk%1").arg(i + 1));
        (i < 9 ? first : second).add(chk[i]);
    }
    first.stretch();
    second.stretch();
    listlayout::Band third = line(top, "line3");
    lbl3 = third.label(QStringLiteral("查询内容(姓名,房号,操作员,收费项目)"), "lbl3");
    edt1 = third.box("edt1", 240);
    edt1->setMaximumWidth(480);
    btn1 = third.searchButton(QStringLiteral("查询"), "btn1"); // Enter anywhere queries
    btn11 = third.button(QStringLiteral("打印"), "btn11");
    btn3 = third.button(QStringLiteral("删除"), "btn3");
    btn2 = third.button(QStringLiteral("关闭"), "btn2");
    third.stretch();

    dbgrd1 = list.grid("dbgrd1", qry1);
    dbgrd1->setAccessibleName(QStringLiteral("收费明细"));
    auto *exportReportAction = new QAction(QStringLiteral("导出日报到Excel…"), dbgrd1);
    exportReportAction->setObjectName(QStringLiteral("exportReportAction"));
    dbgrd1->addAction(exportReportAction); // beside the grid's own export
    connect(exportReportAction, &QAction::triggered, this, &TForm16::exportReport);

    listlayout::Band bottom = list.band("pnl11", 20);
    pnl11 = bottom.panel();
    lbl2 = bottom.label(initialLine(), "lbl2");
    lbl2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom.stretch();

    connect(btn1, &QPushButton::clicked, this, &TForm16::btn1Click);
    connect(btn11, &QPushButton::clicked, this, &TForm16::btn11Click);
    connect(btn3, &QPushButton::clicked, this, &TForm16::btn3Click);
    connect(btn2, &QPushButton::clicked, this, &TForm16::btn2Click);

    FormCreate();
}

TForm16::~TForm16()
{
    // A window destroyed without being closed still gives its row back.
    FormCloseQuery();
}

void TForm16::FormCreate()
{
    // The window's own summary row, for its whole life. Only this row is
    // loaded: other desks' rows are none of this window's business.
    m_summary = sharedQuery("summary");
    prompt::guard(this, [&] {
        m_summary->openForAppend(QStringLiteral("ribaoidx"));
        m_summaryId = dailyreport::createSummary(*m_summary);
    });
}

void TForm16::FormShow()
{
    const QDate today = appclock::now().date();
    dtp1->setDate(today);
    dtp11->setDate(today);
    chushi();
}

void TForm16::FormCloseQuery()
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

void TForm16::done(int result)
{
    FormCloseQuery();
    FormDialog::done(result);
}

dailyreport::Choice TForm16::choice() const
{
    dailyreport::Choice c;
    c.start = dtp1->date();
    c.end = dtp11->date();
    c.search = edt1->text();
    for (int i = 0; i < dailyreport::FeeKindCount; ++i)
        c.ticked[i] = chk[i]->isChecked();
    return c;
}

void TForm16::chushi()
{
    m_totalsPending = false;
    prompt::guard(this, [&] {
        qry1->close();
        m_choice = choice();
        qry1->setSql(dailyreport::listStatement(m_choice));
        qry1->open();
        grid::setColumnWidth(dbgrd1, 0, 0);
        const int widths[] = {200, 200, 80, 100, 200};
        for (int column = 1; column <= 5; ++column)
            grid::setColumnWidth(dbgrd1, column, widths[column - 1]);

        // The grid shows its first rows before the totals are added up: a
        // year's totals take the database a while. They follow as soon as the
        // window has painted, and anything that needs them waits for them.
        lbl2->setText(dailyreport::pendingLine());
        m_totalsPending = true;
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) // not for a window closed in the meantime
                prompt::guard(this, [this] { totalUp(); });
        });
    });
}

void TForm16::totalUp()
{
    if (!m_totalsPending)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    try {
        m_totals = dailyreport::totalsOf(kvddm->con1, m_choice);
    } catch (const Failure &) {
        // The line must not go on saying the totals are coming; the caller's
        // guard shows why. Printing or exporting tries again.
        lbl2->setText(dailyreport::failedLine());
        throw;
    }
    m_totalsPending = false;
    lbl2->setText(m_totals.line());
}

void TForm16::huibao()
{
    prompt::guard(this, [&] {
        totalUp();
        dailyreport::writeSummary(*m_summary, m_totals, dtp1->date(), dtp11->date());
        printing::Report report(ribaotemplate::load());
        report.bind(QStringLiteral("mingxi"), qry1);
        report.bind(QStringLiteral("huizong"), m_summary);
        for (const auto &[name, value] : dailyreport::reportVariables(m_totals))
            report.setVariable(name, value);
        printing::preview(this, report.prepare());
    });
}

void TForm16::exportReport()
{
    if (!prompt::guard(this, [this] { totalUp(); }))
        return;
    gridexport::exportGrid(dbgrd1, windowTitle() + QStringLiteral("日报"), dbgrd1->accessibleName(),
                           [this](SheetWriter &writer) {
                               dailyexport::writeSummary(writer, m_totals, m_choice.start, m_choice.end);
                           });
}

void TForm16::btn1Click()
{
    chushi();
}

void TForm16::btn11Click()
{
    huibao();
}

void TForm16::btn3Click()
{
    const QString refusal = dailyreport::deletionRefusal(shared.currentOperator, !qry1->hasCurrentRow());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    if (!prompt::confirm(this, QStringLiteral("确定要删除这条数据吗?"), QStringLiteral("删除确认")))
        return;
    prompt::guard(this, [&] {
        const QString id = textutil::trim(qry1->asText(QStringLiteral("id")));
        // Read before the list is rebuilt: the row deleted still names its owner.
        const QString owner = qry1->asText(QStringLiteral("姓名"));
        dailyreport::deleteVoucher(kvddm->con1, id, owner, shared.currentOperator);
        prompt::warn(this, QStringLiteral("删除成功"));
        chushi();
    });
}

void TForm16::btn2Click()
{
    close();
}
