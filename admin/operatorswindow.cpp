#include "admin/operatorswindow.h"

#include "admin/operators.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/look.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

TForm20::TForm20(QWidget *parent)
    : FormDialog(parent), m_administrator(operators::isAdministrator(shared.currentOperator))
{
    setObjectName(QStringLiteral("TForm20"));
    setWindowTitle(QStringLiteral("人员管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(895, 433);
    setCentredOnScreen(true);

    qry1 = sharedQuery("qry1");

    listlayout::Builder list(this);
    dbgrd1 = list.grid("dbgrd1", qry1, {.smallTitles = false});
    listlayout::Band bottom = list.band("pnl1");
    lbl1 = bottom.label(QStringLiteral("姓名:"), "lbl1");
    edt1 = bottom.box("edt1", 160);
    look::setPixels(edt1, 24);
    btn1 = bottom.button(QStringLiteral("增加人员"), "btn1");
    btn2 = bottom.button(QStringLiteral("删除人员"), "btn2");
    btn4 = bottom.button(QStringLiteral("允许开票"), "btn4");
    btn5 = bottom.button(QStringLiteral("取消开票"), "btn5");
    btn6 = bottom.button(QStringLiteral("清空密码"), "btn6");
    btn3 = bottom.button(QStringLiteral("关闭"), "btn3");
    // The administrator's own tools; the window of any other operator has none.
    for (QPushButton *b : {btn4, btn5, btn6})
        b->setVisible(m_administrator);

    connect(btn1, &QPushButton::clicked, this, &TForm20::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TForm20::btn2Click);
    connect(btn3, &QPushButton::clicked, this, &TForm20::btn3Click);
    connect(btn4, &QPushButton::clicked, this, &TForm20::btn4Click);
    connect(btn5, &QPushButton::clicked, this, &TForm20::btn5Click);
    connect(btn6, &QPushButton::clicked, this, &TForm20::btn6Click);
}

void TForm20::FormShow()
{
    prompt::guard(this, [&] { chushi(); });
}

void TForm20::chushi()
{
    qry1->close();
    qry1->setSql(operators::listStatement(m_administrator));
    qry1->open();
    kuandu();
}

void TForm20::kuandu()
{
    grid::setColumnWidth(dbgrd1, 1, 250);
}

void TForm20::btn1Click()
{
    const QString name = textutil::trim(edt1->text());
    if (name.isEmpty())
        return;
    prompt::guard(this, [&] {
        const QString refusal = operators::addRefusal(kvddm->con1, name);
        if (!refusal.isEmpty()) {
            prompt::warn(this, refusal);
            return;
        }
        operators::add(*qry1, name);
        kuandu();
        edt1->clear();
    });
}

void TForm20::btn2Click()
{
    if (!qry1->hasCurrentRow())
        return;
    const QString refusal = operators::deleteRefusal(qry1->asText(QStringLiteral("用户名")), shared.currentOperator);
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    prompt::guard(this, [&] { qry1->deleteCurrent(); });
}

void TForm20::btn3Click()
{
    close();
}

bool TForm20::confirmFor(const QString &question)
{
    if (!m_administrator || !qry1->hasCurrentRow())
        return false;
    return prompt::confirm(this, question.arg(textutil::trim(qry1->asText(QStringLiteral("用户名")))),
                           QStringLiteral("人员确认"));
}

void TForm20::btn4Click()
{
    if (!confirmFor(QStringLiteral("确定允许%1开票吗?")))
        return;
    prompt::guard(this, [&] {
        operators::setChargePermission(*qry1, true, shared.currentOperator);
        kuandu();
    });
}

void TForm20::btn5Click()
{
    if (!confirmFor(QStringLiteral("确定取消%1的开票权限吗?")))
        return;
    prompt::guard(this, [&] {
        operators::setChargePermission(*qry1, false, shared.currentOperator);
        kuandu();
    });
}

void TForm20::btn6Click()
{
    if (!confirmFor(QStringLiteral("确定清空%1的密码吗?")))
        return;
    prompt::guard(this, [&] {
        operators::resetPassword(*qry1, shared.currentOperator);
        kuandu();
    });
}
