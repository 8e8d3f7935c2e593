#include "charge/depositrefundwindow.h"

#include "data/clock.h"
#include "data/desksession.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

TForm18::TForm18(QWidget *parent) : FormDialog(parent), m_refund(kvddm->con1)
{
    setObjectName(QStringLiteral("TForm18"));
    setWindowTitle(QStringLiteral("退押金"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(698, 250);
    setCentredOnScreen(true);

    m_refund.lines().setObjectName(QStringLiteral("qry1"));

    listlayout::Builder list(this);
    dbgrd1 = list.grid("dbgrd1", &m_refund.lines(), {.smallTitles = false});
    listlayout::Band bottom = list.band("pnl1");
    lbl1 = bottom.label(QStringLiteral("退费方式:"), "lbl1");
    cbb1 = new QComboBox;
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->addItems({QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝")});
    cbb1->setEditText(QStringLiteral("请选择退费方式"));
    cbb1->setMinimumWidth(160);
    bottom.add(cbb1);
    btn1 = bottom.button(QStringLiteral("确定"), "btn1");
    btn2 = bottom.button(QStringLiteral("退出"), "btn2");
    bottom.stretch();

    connect(btn1, &QPushButton::clicked, this, &TForm18::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TForm18::btn2Click);

    prompt::guard(this, [&] {
        m_refund.load(shared.refundOwnerId);
        kuandu();
    });
}

void TForm18::kuandu()
{
    const int widths[] = {0, 150, 200, 200, 100, 0}; // the line and owner keys take no room
    for (int column = 0; column < 6; ++column)
        grid::setColumnWidth(dbgrd1, column, widths[column]);
}

void TForm18::btn1Click()
{
    // No line to refund: nothing at all, not even the method warning.
    if (!m_refund.lines().hasCurrentRow())
        return;
    const QString refusal = DepositRefund::methodRefusal(cbb1->currentText());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    if (!prompt::confirm(this, QStringLiteral("是否确定要退费?"), QStringLiteral("退费确认")))
        return;
    prompt::guard(this, [&] {
        const auto outcome = m_refund.refundCurrent(cbb1->currentText(), shared.currentOperator, appclock::now());
        if (outcome != DepositRefund::Outcome::Refunded) {
            // Another desk was first, or the voucher went: the list shows
            // what is left to refund.
            prompt::warn(this, DepositRefund::outcomeText(outcome));
            m_refund.reload();
            kuandu();
            return;
        }
        prompt::ask(this, QStringLiteral("退费成功"), QStringLiteral("提示信息"), QMessageBox::Information,
                    QMessageBox::Ok);
        close();
    });
}

void TForm18::btn2Click()
{
    close();
}
