#include "reports/logwindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QPushButton>
#include <QTableView>

Tflog::Tflog(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("Tflog"));
    setWindowTitle(QStringLiteral("系统日志"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    setCentredOnScreen(true);
    resize(1088, 545);

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    list.band("pnl1").panel()->setFixedHeight(41);
    dbgrd1 = list.grid("dbgrd1", qry1);
    listlayout::Band bottom = list.band("pnl11");
    bottom.stretch();
    btn1 = bottom.button(QStringLiteral("关闭"), "btn1");

    connect(btn1, &QPushButton::clicked, this, &Tflog::btn1Click);

    initkvd();
}

Tflog::~Tflog() = default;

void Tflog::btn1Click()
{
    close();
}

void Tflog::initkvd()
{
    prompt::guard(this, [&] {
        qry1->close();
        qry1->open(QStringLiteral("select * from log"));
    });
}
