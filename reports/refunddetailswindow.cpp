/*
 * Lists the refunds made between two chosen days, each joined to its owner's name, in a grid over
 * a shared query. The constructor builds a top band with two date pickers and a search button,
 * then the grid, then a bottom band with a close button. The constructor and the search button
 * both run listRefunds under prompt::guard. listRefunds closes the query, rebuilds its SQL from
 * the picked days, reopens it and sizes the columns. Nothing is written back.
 */
#include "reports/refunddetailswindow.h"

#include "data/clock.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

RefundDetailsWindow::RefundDetailsWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm19"));
    setWindowTitle(QStringLiteral("退费明细"));
    setSizableMaximised();

    refunds = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 16);
    // The two days one under the other, the search to their right.
    auto *days = new QWidget;
    auto *rows = new QGridLayout(days);
    // Zero margins keep the stacked pickers flush with the rest of the band.
    rows->setContentsMargins(0, 0, 0, 0);
    startLabel = new QLabel(QStringLiteral("开始时间:"));
    startLabel->setObjectName(QStringLiteral("lbl1"));
    startDateEdit = listlayout::datePicker("dtp1");
    endLabel = new QLabel(QStringLiteral("结束时间"));
    endLabel->setObjectName(QStringLiteral("lbl2"));
    endDateEdit = listlayout::datePicker("dtp2");
    startLabel->setBuddy(startDateEdit);
    endLabel->setBuddy(endDateEdit);
    rows->addWidget(startLabel, 0, 0);
    rows->addWidget(startDateEdit, 0, 1);
    rows->addWidget(endLabel, 1, 0);
    rows->addWidget(endDateEdit, 1, 1);
    top.add(days);
    searchButton = top.searchButton(QStringLiteral("查询"), "btn2");
    top.stretch();

    refundsGrid = list.grid("dbgrd1", refunds, {.cellPixels = 20});

    listlayout::Band bottom = list.band("pnl2");
    bottom.stretch();
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");
    for (QPushButton *b : {closeButton, searchButton})
        b->setMinimumWidth(96);

    connect(searchButton, &QPushButton::clicked, this, &RefundDetailsWindow::onSearchClicked);
    connect(closeButton, &QPushButton::clicked, this, &RefundDetailsWindow::onCloseClicked);

    // The first listing runs at once, so the window opens showing the refunds of the pickers'
    // initial days.
    prompt::guard(this, [&] { listRefunds(); });
}

void RefundDetailsWindow::listRefunds()
{
    refunds->close();
    // The bounds are the start of the first day and the end of the last, as textutil::dayStart and
    // dayEnd give them, so both chosen days are wholly included. A start day after the end day
    // gives an empty list, not an error.
    refunds->setSql(
        QStringLiteral("select yh.姓名,tuifei.日期,tuifei.操作人,tuifei.金额,tuifei.退费方式 from tuifei join "
                       "yonghu as yh on tuifei.用户id=yh.id where 日期>=") +
        textutil::quote(textutil::dayStart(startDateEdit->date())) + QStringLiteral(" and 日期<=") +
        textutil::quote(textutil::dayEnd(endDateEdit->date())));
    refunds->open();
    // Column 0, the owner's name, gets a fixed 150 pixels; the columns after it are fitted. This
    // must follow open(), because fitting needs the rows.
    grid::setColumnWidth(refundsGrid, 0, 150);
    grid::fitColumns(refundsGrid, 1); // a date-time is wider than the default column
}

void RefundDetailsWindow::onSearchClicked()
{
    prompt::guard(this, [&] { listRefunds(); });
}

void RefundDetailsWindow::onCloseClicked()
{
    close();
}
