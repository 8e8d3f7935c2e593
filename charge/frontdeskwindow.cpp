#include "charge/frontdeskwindow.h"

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

TForm4::TForm4(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("前台收费"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMaximised();

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 33);
    top.setBackground(QColor(0, 128, 128));
    top.layout()->setContentsMargins(16, 10, 16, 10);
    lbl1 = top.label(QStringLiteral("请输入房号:"), "lbl1");
    look::setPixels(lbl1, 40, true);
    QPalette labelPalette = lbl1->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    lbl1->setPalette(labelPalette);
    edt1 = top.box("edt1", 320);
    btn3 = top.searchButton(QStringLiteral("搜索"), "btn3");
    top.stretch();

    dbgrd1 = list.grid("dbgrd1", qry1, {.cellPixels = 27});

    listlayout::Band bottom = list.band("pnl2", 25);
    bottom.stretch();
    btn1 = bottom.button(QStringLiteral("退押金"), "btn1");
    btn2 = bottom.button(QStringLiteral("关闭(&C)"), "btn2");
    for (QPushButton *b : {btn1, btn2})
        b->setMinimumWidth(150);

    connect(btn3, &QPushButton::clicked, this, &TForm4::btn3Click);
    connect(dbgrd1, &QTableView::doubleClicked, this, &TForm4::dbgrd1DblClick);
    connect(btn1, &QPushButton::clicked, this, &TForm4::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &QDialog::close);

    prompt::guard(this, [] { kvddm->logjilu(QStringLiteral("进入了物业收费的界面!"), shared.currentOperator); });
}

void TForm4::FormShow()
{
    edt1->setFocus();
}

void TForm4::btn3Click()
{
    const QString room = textutil::trim(edt1->text());
    if (room.isEmpty())
        return;
    prompt::guard(this, [&] {
        qry1->open(QStringLiteral("select * from yonghu where 房号 like ") + textutil::likePattern(room));
        inibiaoge();
        juzhong();
    });
}

void TForm4::inibiaoge()
{
    grid::setColumnWidth(dbgrd1, 0, 0);
    grid::setColumnWidth(dbgrd1, 1, 250);
    grid::fitColumns(dbgrd1, 2); // the other columns as wide as their text
}

void TForm4::juzhong()
{
    grid::centreAll(dbgrd1);
}

void TForm4::dbgrd1DblClick()
{
    if (!qry1->hasCurrentRow())
        return;
    shared.selectedOwnerId = qry1->asText(QStringLiteral("id"));
    modal::open<TForm10>(this);
}

void TForm4::btn1Click()
{
    if (!qry1->hasCurrentRow())
        return;
    shared.refundOwnerId = int(qry1->asInteger(QStringLiteral("id")));
    modal::open<TForm18>(this);
}
