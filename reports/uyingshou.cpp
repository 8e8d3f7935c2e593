#include "reports/uyingshou.h"

#include "data/data.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "reports/receivables.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

Tfyingshou::Tfyingshou(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("Tfyingshou"));
    setWindowTitle(QStringLiteral("应收查询"));
    setMaximised(); // fixed border: no size grip

    qry1 = new DataSet(kvddm->con1, this);
    qry1->setObjectName(QStringLiteral("qry1"));

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1");
    lbl1 = top.label(QStringLiteral("姓名或是电话,楼号"), "lbl1");
    edt1 = top.box("edt1");
    edt1->setMaximumWidth(360);
    btn2 = top.button(QStringLiteral("查询"), "btn2");
    top.stretch();

    dbgrd1 = list.grid("dbgrd1", qry1);

    listlayout::Band bottom = list.band("pnl11");
    lbl11 = bottom.label(QString(), "lbl11");
    bottom.stretch();
    btn1 = bottom.button(QStringLiteral("关闭"), "btn1");

    connect(btn2, &QPushButton::clicked, this, &Tfyingshou::btn2Click);
    connect(btn1, &QPushButton::clicked, this, &Tfyingshou::btn1Click);

    chaxun(QString());
}

Tfyingshou::~Tfyingshou() = default;

void Tfyingshou::btn2Click()
{
    chaxun(textutil::trim(edt1->text()));
}

void Tfyingshou::btn1Click()
{
    close();
}

void Tfyingshou::chaxun(const QString &text)
{
    prompt::guard(this, [&] {
        // The database adds the amounts up before the list opens: the list
        // is read page by page as the grid scrolls, and on PostgreSQL any
        // statement run beside an unfinished list would read it to the end.
        qry1->close();
        const QString total = receivables::total(kvddm->con1, text);
        qry1->open(receivables::listSql(text));
        lbl11->setText(receivables::caption(total));
    });
}
