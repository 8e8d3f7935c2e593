/*
 * Finds charge vouchers by part of the owner's room number and reprints the receipt of the
 * selected one. A search closes the shared query and sets SQL that joins vouchers to owners and
 * matches a like pattern built from the trimmed room text; it then reopens the query and fits the
 * columns. A reprint loads the selected voucher's receipt sources on a fresh side session and
 * previews their layout. The window opens empty, and nothing is listed until the first search.
 */
#include "reports/voucherlookupwindow.h"

#include "data/connection.h"
#include "data/desksession.h"
#include "data/sidesession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "printing/reportpreview.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

VoucherLookupWindow::VoucherLookupWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(QStringLiteral("单据查询"));
    setSizableMaximised();

    vouchers = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 27);
    roomLabel = top.label(QStringLiteral("房号:"), "lbl1");
    roomEdit = top.box("edt1");
    roomEdit->setMaximumWidth(360);
    searchButton = top.searchButton(QStringLiteral("查询"), "btn3"); // Enter in the room number searches
    top.stretch(2);

    vouchersGrid = list.grid("dbgrd1", vouchers, {.smallTitles = false});
    vouchersGrid->setAccessibleName(QStringLiteral("单据列表"));

    listlayout::Band bottom = list.band("pnl2");
    reprintButton = bottom.button(QStringLiteral("补打"), "btn2");
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");
    bottom.stretch();
    for (QPushButton *b : {closeButton, reprintButton, searchButton})
        b->setMinimumWidth(96);

    connect(searchButton, &QPushButton::clicked, this, &VoucherLookupWindow::onSearchClicked);
    connect(reprintButton, &QPushButton::clicked, this, &VoucherLookupWindow::onReprintClicked);
    connect(closeButton, &QPushButton::clicked, this, &VoucherLookupWindow::onCloseClicked);
}

VoucherLookupWindow::~VoucherLookupWindow() = default;

void VoucherLookupWindow::onSearchClicked()
{
    prompt::guard(this, [&] {
        // Trimming lets a room number typed with spaces around it still match.
        const QString text = textutil::trim(roomEdit->text());
        vouchers->close();
        vouchers->setSql(QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                        "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                        "yonghu.房号 like  ") +
                         textutil::likePattern(text));
        vouchers->open();
        // A fresh result's columns are wide enough for their values.
        grid::fitColumns(vouchersGrid, 0, vouchersGrid->horizontalHeader()->defaultSectionSize());
    });
}

void VoucherLookupWindow::onReprintClicked()
{
    // An empty result has no current voucher to reprint.
    if (vouchers->isEmpty())
        return;
    prompt::guard(this, [&] {
        const QString id = textutil::trim(vouchers->asText(QStringLiteral("id")));
        // The receipt is released before its session, because the sources were opened on that
        // session's connection. A new session then replaces the old one, so each reprint reads on
        // its own connection and the shared one is left to the list.
        m_receipt.reset();
        m_receiptSession.reset();
        m_receiptSession = std::make_unique<SideSession>(deskSession()->connection);
        // Both live on after the preview, held until the next reprint or until the window goes.
        m_receipt = std::make_unique<receipt::Sources>(m_receiptSession->connection(), this);
        receipt::load(*m_receipt, id);
        printing::preview(this, receipt::layout(*m_receipt));
    });
}

void VoucherLookupWindow::onCloseClicked()
{
    close();
}
