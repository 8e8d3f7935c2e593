/*
 * Front-desk search window: the operator types part of a room number, the matching owners are
 * listed, and from the selected row a charge voucher or a deposit refund dialog is opened modally.
 * The owner list is the dataset obtained by sharedQuery("qry1"). search() reopens it, and both
 * open actions read its current row. Before either dialog opens, the chosen owner's id is written
 * to the shared state (selectedOwnerId or refundOwnerId), so the id is already set when the dialog
 * opens.
 */
#include "charge/frontdeskwindow.h"

#include "ui/rights.h"
#include "ui/grid.h"
#include "ui/modal.h"
#include "ui/prompt.h"
#include "ui/listlayout.h"
#include "ui/look.h"
#include "charge/chargevoucherwindow.h"
#include "charge/depositrefundwindow.h"
#include "data/desksession.h"
#include "data/textutil.h"

#include <QLabel>
#include <QLineEdit>
#include <QBoxLayout>
#include <QPushButton>
#include <QTableView>

FrontDeskWindow::FrontDeskWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("前台收费"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMaximised();

    // The owners dataset is fetched by name instead of being created here.
    owners = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 33);
    top.setBackground(QColor(0, 128, 128));
    top.layout()->setContentsMargins(16, 10, 16, 10);
    roomLabel = top.label(QStringLiteral("请输入房号:"), "lbl1");
    look::setPixels(roomLabel, 40, true);
    QPalette labelPalette = roomLabel->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    roomLabel->setPalette(labelPalette);
    roomEdit = top.box("edt1", 320);
    searchButton = top.searchButton(QStringLiteral("搜索"), "btn3");
    top.stretch();

    ownersGrid = list.grid("dbgrd1", owners, {.cellPixels = 27});

    listlayout::Band bottom = list.band("pnl2", 25);
    bottom.stretch();
    refundButton = bottom.button(QStringLiteral("退押金"), "btn1");
    closeButton = bottom.button(QStringLiteral("关闭(&C)"), "btn2");
    for (QPushButton *b : {refundButton, closeButton})
        b->setMinimumWidth(150);

    connect(searchButton, &QPushButton::clicked, this, &FrontDeskWindow::search);
    grid::onOpen(ownersGrid, [this] { openChargeVoucher(); }); // double click or Enter
    connect(refundButton, &QPushButton::clicked, this, &FrontDeskWindow::openDepositRefund);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    // The entry log write runs inside prompt::guard, as the search query does.
    prompt::guard(this, [] {
        writeLog(deskSession()->connection, QStringLiteral("进入了物业收费的界面!"), shared.currentOperator);
    });
}

void FrontDeskWindow::onFirstShow()
{
    roomEdit->setFocus();
}

void FrontDeskWindow::search()
{
    // Blank or all-space input searches nothing and leaves the previous results in the grid.
    const QString room = textutil::trim(roomEdit->text());
    if (room.isEmpty())
        return;
    prompt::guard(this, [&] {
        // The room text becomes the LIKE operand through textutil::likePattern. Widths and
        // centring are set again after every open, because the reopened query supplies the
        // columns.
        owners->open(QStringLiteral("select * from yonghu where 房号 like ") + textutil::likePattern(room));
        setColumnWidths();
        centreCells();
    });
}

void FrontDeskWindow::setColumnWidths()
{
    // Column 0 gets width 0, which keeps it out of sight. Column 1 is fixed at 250 pixels, and
    // fitColumns sizes the columns from index 2 on.
    grid::setColumnWidth(ownersGrid, 0, 0);
    grid::setColumnWidth(ownersGrid, 1, 250);
    grid::fitColumns(ownersGrid, 2); // the other columns as wide as their text
}

void FrontDeskWindow::centreCells()
{
    grid::centreAll(ownersGrid);
}

void FrontDeskWindow::openChargeVoucher()
{
    // With no selected row, rights::permit is never called because of short-circuiting, so the
    // rights check only runs for a real selection.
    if (!owners->hasCurrentRow() || !rights::permit(this, permissions::Command::FrontDesk))
        return;
    // The id goes to the shared state as text before the voucher dialog opens.
    shared.selectedOwnerId = owners->asText(QStringLiteral("id"));
    modal::open<ChargeVoucherWindow>(this);
}

void FrontDeskWindow::openDepositRefund()
{
    if (!owners->hasCurrentRow() || !rights::permit(this, permissions::Command::RefundDeposit))
        return;
    // The refund id is read as an integer and narrowed to int.
    shared.refundOwnerId = int(owners->asInteger(QStringLiteral("id")));
    modal::open<DepositRefundWindow>(this);
}
