/*
 * Shows the shift closes that ended between two days, the payment methods of the selected close
 * beneath them, and a totals line; it also reprints a close slip. Two shared queries work as
 * master and detail. listCloses reopens the closes for the chosen days, reads every row for the
 * totals line, then refreshes the methods. Each change of the current close reopens the methods
 * for that close's id. When the shift tables are absent, the search and reprint buttons stay
 * disabled, and the first showing warns and then rejects the window.
 */
#include "reports/shiftrecordswindow.h"

#include "charge/shiftclose.h"
#include "data/dataset.h"
#include "data/desksession.h"
#include "data/permissions.h"
#include "printing/reportpreview.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"
#include "ui/rights.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

ShiftRecordsWindow::ShiftRecordsWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("ShiftRecordsWindow"));
    setWindowTitle(QStringLiteral("交班记录"));
    setSizableMaximised();

    closes = sharedQuery("qry1");
    methods = sharedQuery("qry2");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 16);
    top.label(QStringLiteral("结账日期从:"), "lbl1");
    startDateEdit = listlayout::datePicker("dtp1");
    startDateEdit->setDate(startDateEdit->date().addDays(-6)); // the last seven days
    top.add(startDateEdit);
    top.label(QStringLiteral("到:"), "lbl2");
    endDateEdit = listlayout::datePicker("dtp2");
    top.add(endDateEdit);
    searchButton = top.searchButton(QStringLiteral("查询"), "btn2");
    top.stretch();

    closesGrid = list.grid("dbgrd1", closes, {.cellPixels = 16}, 3);
    listlayout::Band middle = list.band("pnl3", 16);
    totalLabel = middle.label(QString(), "lbl3");
    middle.stretch();
    methodsGrid = list.grid("dbgrd2", methods, {.cellPixels = 16}, 2);

    listlayout::Band bottom = list.band("pnl2");
    bottom.stretch();
    reprintButton = bottom.button(QStringLiteral("补打交班单"), "btn3");
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");
    for (QPushButton *b : {reprintButton, closeButton, searchButton})
        b->setMinimumWidth(96);

    connect(searchButton, &QPushButton::clicked, this, &ShiftRecordsWindow::onSearchClicked);
    connect(reprintButton, &QPushButton::clicked, this, &ShiftRecordsWindow::onReprintClicked);
    connect(closeButton, &QPushButton::clicked, this, &ShiftRecordsWindow::onCloseClicked);
    // Every move in the closes grid reopens the methods, under guard because that query can fail
    // inside the signal handler.
    connect(closes, &DataSet::currentRowChanged, this, [this] { prompt::guard(this, [&] { showMethods(); }); });

    bool hasTables = false;
    const bool checked = prompt::guard(this, [&] { hasTables = shiftclose::hasTables(deskSession()->connection); });
    // The tables count as missing only when the check completed and answered no. A check that
    // failed under guard still leaves both buttons disabled, but it does not also bring the
    // missing-tables warning.
    m_missingTables = checked && !hasTables;
    if (hasTables)
        prompt::guard(this, [&] { listCloses(); });
    for (QPushButton *b : {searchButton, reprintButton})
        b->setEnabled(hasTables);
}

ShiftRecordsWindow::~ShiftRecordsWindow()
{
    // The methods must not follow the closes while the window goes.
    disconnect(closes, nullptr, this, nullptr);
}

void ShiftRecordsWindow::onFirstShow()
{
    if (m_missingTables) {
        prompt::warn(this, shiftclose::missingTablesText());
        // Queued, so the reject runs after onFirstShow has returned and the window has finished
        // showing, not from inside its own show handling.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

void ShiftRecordsWindow::listCloses()
{
    closes->close();
    closes->open(shiftclose::recordsStatement(deskSession()->connection, startDateEdit->date(), endDateEdit->date()));
    closes->recordCount(); // a few rows: all of them, for the totals line
    totalLabel->setText(shiftclose::recordsTotalLine(*closes));
    grid::fitColumns(closesGrid);
    // showMethods is called directly here, so the lower grid follows the freshly opened closes
    // even when no currentRowChanged arrives.
    showMethods();
}

void ShiftRecordsWindow::showMethods()
{
    methods->close();
    // With no current close, as after an empty day range, the methods stay closed and their grid
    // is empty.
    if (!closes->hasCurrentRow())
        return;
    methods->open(shiftclose::methodsStatement(closes->asInteger(QStringLiteral("id"))));
    grid::fitColumns(methodsGrid);
}

void ShiftRecordsWindow::onSearchClicked()
{
    prompt::guard(this, [&] { listCloses(); });
}

void ShiftRecordsWindow::onReprintClicked()
{
    // There is nothing to reprint when the closes were never opened (tables missing) or hold no
    // rows.
    if (!closes->isOpen() || !closes->hasCurrentRow())
        return;
    const qint64 id = closes->asInteger(QStringLiteral("id"));
    // One's own slip is one's own to reprint; another operator's, the administrator's.
    if (closes->asText(QStringLiteral("操作人")) != shared.currentOperator &&
        !rights::permit(this, permissions::Command::ReprintOthersSlip))
        return;
    prompt::guard(this, [&] { printing::preview(this, shiftclose::slip(deskSession()->connection, id)); });
}

void ShiftRecordsWindow::onCloseClicked()
{
    close();
}
