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

TForm21::TForm21(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm21"));
    setWindowTitle(QStringLiteral("收费明细"));
    setSizableMaximised();

    qry1 = sharedQuery("qry1");
    qry2 = sharedQuery("qry2");
    qry3 = sharedQuery("qry3");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 20);
    lbl1 = top.label(QStringLiteral("查询内容:"), "lbl1");
    edt1 = top.box("edt1");
    edt1->setMaximumWidth(360);
    btn1 = top.searchButton(QStringLiteral("查询"), "btn1");
    btn2 = top.button(QStringLiteral("关闭"), "btn2");
    top.stretch();

    const listlayout::GridLook cells{.cellPixels = CellPixels};
    dbgrd1 = list.grid("dbgrd1", qry1, cells, 0);
    dbgrd1->setFixedHeight(OwnerStripHeight);
    dbgrd1->setAccessibleName(QStringLiteral("业主"));
    dbgrd2 = list.grid("dbgrd2", qry2, cells);
    dbgrd2->setAccessibleName(QStringLiteral("单据"));
    dbgrd3 = list.grid("dbgrd3", qry3, cells, 0);
    dbgrd3->setFixedHeight(LineStripHeight);
    dbgrd3->setAccessibleName(QStringLiteral("收费项目"));
    list.band("pnl121").panel()->setFixedHeight(24);

    connect(btn1, &QPushButton::clicked, this, &TForm21::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TForm21::btn2Click);
    // Opening a list makes its first row current, which reloads the lists
    // below it: owners -> vouchers -> lines.
    connect(qry1, &DataSet::currentRowChanged, this, &TForm21::ds1DataChange);
    connect(qry2, &DataSet::currentRowChanged, this, &TForm21::ds2DataChange);

    chaxun(QString());
}

TForm21::~TForm21()
{
    // The lists below must not follow the owners while the window goes.
    disconnect(qry1, nullptr, this, nullptr);
    disconnect(qry2, nullptr, this, nullptr);
}

void TForm21::btn1Click()
{
    chaxun(textutil::trim(edt1->text()));
}

void TForm21::btn2Click()
{
    close();
}

void TForm21::chaxun(const QString &text)
{
    prompt::guard(this, [&] {
        qry1->close();
        qry1->open(chargedetails::ownersSql(text));
        grid::setColumnWidth(dbgrd1, 0, 0);
        for (int column = 1; column <= 3; ++column)
            grid::setColumnWidth(dbgrd1, column, 200);
    });
}

void TForm21::ds1DataChange()
{
    prompt::guard(this, [&] {
        if (!qry1->hasCurrentRow()) {
            qry2->close();
            qry3->close();
            return;
        }
        // The vouchers' first row becomes current on opening: ds2DataChange
        // loads its lines.
        qry2->open(chargedetails::vouchersSql(qry1->asText(QStringLiteral("id"))));
        grid::setColumnWidth(dbgrd2, 0, 0);
        grid::setColumnWidth(dbgrd2, 1, 0);
    });
}

void TForm21::ds2DataChange()
{
    prompt::guard(this, [&] {
        if (!qry2->hasCurrentRow()) {
            qry3->close();
            return;
        }
        qry3->open(chargedetails::linesSql(qry2->asText(QStringLiteral("id"))));
        grid::setColumnWidth(dbgrd3, 0, 0);
        grid::setColumnWidth(dbgrd3, 1, 0);
    });
}
