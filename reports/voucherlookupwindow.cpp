#include "reports/voucherlookupwindow.h"

#include "data/connection.h"
#include "data/desksession.h"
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

TForm22::TForm22(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(QStringLiteral("单据查询"));
    setSizableMaximised();

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 27);
    lbl1 = top.label(QStringLiteral("房号:"), "lbl1");
    edt1 = top.box("edt1");
    edt1->setMaximumWidth(360);
    btn3 = top.searchButton(QStringLiteral("查询"), "btn3"); // Enter in the room number searches
    top.stretch(2);

    dbgrd1 = list.grid("dbgrd1", qry1, {.smallTitles = false});
    dbgrd1->setAccessibleName(QStringLiteral("单据列表"));

    listlayout::Band bottom = list.band("pnl2");
    btn2 = bottom.button(QStringLiteral("补打"), "btn2");
    btn1 = bottom.button(QStringLiteral("关闭"), "btn1");
    bottom.stretch();
    for (QPushButton *b : {btn1, btn2, btn3})
        b->setMinimumWidth(96);

    connect(btn3, &QPushButton::clicked, this, &TForm22::btn3Click);
    connect(btn2, &QPushButton::clicked, this, &TForm22::btn2Click);
    connect(btn1, &QPushButton::clicked, this, &TForm22::btn1Click);
}

TForm22::~TForm22() = default;

void TForm22::btn3Click()
{
    prompt::guard(this, [&] {
        const QString text = textutil::trim(edt1->text());
        qry1->close();
        qry1->setSql(QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                    "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                    "yonghu.房号 like  ") +
                     textutil::likePattern(text));
        qry1->open();
        // A fresh result's columns are wide enough for their values.
        grid::fitColumns(dbgrd1, 0, dbgrd1->horizontalHeader()->defaultSectionSize());
    });
}

void TForm22::btn2Click()
{
    if (qry1->isEmpty())
        return;
    prompt::guard(this, [&] {
        const QString id = textutil::trim(qry1->asText(QStringLiteral("id")));
        m_receipt.reset();
        m_receiptSession.reset();
        m_receiptSession = std::make_unique<SideSession>(kvddm->con1);
        m_receipt = std::make_unique<receipt::Sources>(m_receiptSession->connection(), this);
        receipt::load(*m_receipt, id);
        printing::preview(this, receipt::layout(*m_receipt));
    });
}

void TForm22::btn1Click()
{
    close();
}
