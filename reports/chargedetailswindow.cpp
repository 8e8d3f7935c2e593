/*
 * Shows owners, the vouchers of the current owner and the lines of the current voucher in three
 * grids over the datasets that sharedQuery returns for qry1, qry2 and qry3. A search reopens the
 * owners. A change of the current owner reloads the vouchers, and a change of the current voucher
 * reloads the lines, so one search runs down the whole chain. Every load runs inside
 * prompt::guard.
 */
#include "reports/chargedetailswindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "reports/chargedetails.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {
constexpr int CellPixels = 20;
constexpr int OwnerStripHeight = 220;
constexpr int LineStripHeight = 200;
} // namespace

ChargeDetailsWindow::ChargeDetailsWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm21"));
    setWindowTitle(QStringLiteral("收费明细"));
    setSizableMaximised();

    owners = sharedQuery("qry1");
    vouchers = sharedQuery("qry2");
    lines = sharedQuery("qry3");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 20);
    searchLabel = top.label(QStringLiteral("查询内容:"), "lbl1");
    searchEdit = top.box("edt1");
    searchEdit->setMaximumWidth(360);
    searchButton = top.searchButton(QStringLiteral("查询"), "btn1");
    closeButton = top.button(QStringLiteral("关闭"), "btn2");
    top.stretch();

    const listlayout::GridLook cells{.cellPixels = CellPixels};
    // The owner and line grids pass 0 as the last argument and get a fixed height; the voucher
    // grid between them does neither.
    ownersGrid = list.grid("dbgrd1", owners, cells, 0);
    ownersGrid->setFixedHeight(OwnerStripHeight);
    ownersGrid->setAccessibleName(QStringLiteral("业主"));
    vouchersGrid = list.grid("dbgrd2", vouchers, cells);
    vouchersGrid->setAccessibleName(QStringLiteral("单据"));
    linesGrid = list.grid("dbgrd3", lines, cells, 0);
    linesGrid->setFixedHeight(LineStripHeight);
    linesGrid->setAccessibleName(QStringLiteral("收费项目"));
    list.band("pnl121").panel()->setFixedHeight(24);

    connect(searchButton, &QPushButton::clicked, this, &ChargeDetailsWindow::onSearchClicked);
    connect(closeButton, &QPushButton::clicked, this, &ChargeDetailsWindow::onCloseClicked);
    // Opening a list makes its first row current, which reloads the lists
    // below it: owners -> vouchers -> lines.
    connect(owners, &DataSet::currentRowChanged, this, &ChargeDetailsWindow::showVouchersOfOwner);
    connect(vouchers, &DataSet::currentRowChanged, this, &ChargeDetailsWindow::showLinesOfVoucher);

    // The window opens with every owner listed, since an empty text adds no filter.
    search(QString());
}

ChargeDetailsWindow::~ChargeDetailsWindow()
{
    // The lists below must not follow the owners while the window goes.
    disconnect(owners, nullptr, this, nullptr);
    disconnect(vouchers, nullptr, this, nullptr);
}

void ChargeDetailsWindow::onSearchClicked()
{
    // Trimmed first, so the like-pattern is built from the text without its surrounding spaces.
    search(textutil::trim(searchEdit->text()));
}

void ChargeDetailsWindow::onCloseClicked()
{
    close();
}

void ChargeDetailsWindow::search(const QString &text)
{
    prompt::guard(this, [&] {
        owners->close();
        owners->open(chargedetails::ownersSql(text));
        // Column 0 is set to width 0 and columns 1 to 3 to 200 each time the owners are reopened.
        grid::setColumnWidth(ownersGrid, 0, 0);
        for (int column = 1; column <= 3; ++column)
            grid::setColumnWidth(ownersGrid, column, 200);
    });
}

void ChargeDetailsWindow::showVouchersOfOwner()
{
    prompt::guard(this, [&] {
        // With no current owner, for example after a search that matches nothing, both lower lists
        // are closed, so no vouchers or lines of an earlier owner stay on screen.
        if (!owners->hasCurrentRow()) {
            vouchers->close();
            lines->close();
            return;
        }
        // The vouchers' first row becomes current on opening: showLinesOfVoucher
        // loads its lines.
        vouchers->open(chargedetails::vouchersSql(owners->asText(QStringLiteral("id"))));
        grid::setColumnWidth(vouchersGrid, 0, 0);
        grid::setColumnWidth(vouchersGrid, 1, 0);
    });
}

void ChargeDetailsWindow::showLinesOfVoucher()
{
    prompt::guard(this, [&] {
        // Without a current voucher only the lines are closed; the owner's vouchers stay open.
        if (!vouchers->hasCurrentRow()) {
            lines->close();
            return;
        }
        // The current voucher's id selects its lines through their 单号 column.
        lines->open(chargedetails::linesSql(vouchers->asText(QStringLiteral("id"))));
        grid::setColumnWidth(linesGrid, 0, 0);
        grid::setColumnWidth(linesGrid, 1, 0);
    });
}
