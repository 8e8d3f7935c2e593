#include "reports/receivableswindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "reports/receivables.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableView>

Tfyingshou::Tfyingshou(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("Tfyingshou"));
    setWindowTitle(QStringLiteral("应收查询"));
    setMaximised(); // fixed border: no size grip

    qry1 = sharedQuery("qry1");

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
    // The list first, so that its first rows show at once; the total follows
    // as soon as the window is back in its event loop. A newer search makes
    // the total of an older one moot.
    const int search = ++m_searches;
    prompt::guard(this, [&] {
        qry1->close();
        qry1->open(receivables::listSql(text));
        QTimer::singleShot(0, this, [this, text, search] { showTotal(text, search); });
    });
}

void Tfyingshou::showTotal(const QString &text, int search)
{
    if (search != m_searches)
        return;
    prompt::guard(this, [&] { lbl11->setText(receivables::caption(receivables::total(kvddm->con1, text))); });
}
