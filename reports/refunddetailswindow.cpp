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

namespace {
QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setDate(appclock::now().date());
    return picker;
}
} // namespace

TForm19::TForm19(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm19"));
    setWindowTitle(QStringLiteral("退费明细"));
    setSizableMaximised();

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1", 16);
    // The two days one under the other, the search to their right.
    auto *days = new QWidget;
    auto *rows = new QGridLayout(days);
    rows->setContentsMargins(0, 0, 0, 0);
    lbl1 = new QLabel(QStringLiteral("开始时间:"));
    lbl1->setObjectName(QStringLiteral("lbl1"));
    dtp1 = datePicker("dtp1");
    lbl2 = new QLabel(QStringLiteral("结束时间"));
    lbl2->setObjectName(QStringLiteral("lbl2"));
    dtp2 = datePicker("dtp2");
    lbl1->setBuddy(dtp1);
    lbl2->setBuddy(dtp2);
    rows->addWidget(lbl1, 0, 0);
    rows->addWidget(dtp1, 0, 1);
    rows->addWidget(lbl2, 1, 0);
    rows->addWidget(dtp2, 1, 1);
    top.add(days);
    btn2 = top.searchButton(QStringLiteral("查询"), "btn2");
    top.stretch();

    dbgrd1 = list.grid("dbgrd1", qry1, {.cellPixels = 20});

    listlayout::Band bottom = list.band("pnl2");
    bottom.stretch();
    btn1 = bottom.button(QStringLiteral("关闭"), "btn1");
    for (QPushButton *b : {btn1, btn2})
        b->setMinimumWidth(96);

    connect(btn2, &QPushButton::clicked, this, &TForm19::btn2Click);
    connect(btn1, &QPushButton::clicked, this, &TForm19::btn1Click);

    prompt::guard(this, [&] { chushi(); });
}

void TForm19::chushi()
{
    qry1->close();
    qry1->setSql(QStringLiteral("select yh.姓名,tuifei.日期,tuifei.操作人,tuifei.金额,tuifei.退费方式 from tuifei join "
                                "yonghu as yh on tuifei.用户id=yh.id where 日期>=") +
                 textutil::quote(textutil::dayStart(dtp1->date())) + QStringLiteral(" and 日期<=") +
                 textutil::quote(textutil::dayEnd(dtp2->date())));
    qry1->open();
    grid::setColumnWidth(dbgrd1, 0, 150);
    grid::fitColumns(dbgrd1, 1); // a date-time is wider than the default column
}

void TForm19::btn2Click()
{
    prompt::guard(this, [&] { chushi(); });
}

void TForm19::btn1Click()
{
    close();
}
