/*
 * Dialog that lists the refundable deposit lines of the owner in shared.refundOwnerId, read
 * through DepositRefund when the dialog is built, and refunds the current line by the chosen
 * method. OK checks in order: a current row, the method, the operator's confirmation. A refund
 * that comes back as anything but Refunded is reported, the list is read again with its widths
 * reset, and the dialog stays open.
 */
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

DepositRefundWindow::DepositRefundWindow(QWidget *parent) : FormDialog(parent), m_refund(deskSession()->connection)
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
    linesGrid = list.grid("dbgrd1", &m_refund.lines(), {.smallTitles = false});
    listlayout::Band bottom = list.band("pnl1");
    methodLabel = bottom.label(QStringLiteral("退费方式:"), "lbl1");
    methodBox = new QComboBox;
    methodBox->setObjectName(QStringLiteral("cbb1"));
    methodBox->setEditable(true);
    // The prompt is left as edit text, so currentText() returns it until a method is picked, and
    // methodRefusal judges it.
    methodBox->addItems(DepositRefund::methods());
    methodBox->setEditText(QStringLiteral("请选择退费方式"));
    methodBox->setMinimumWidth(160);
    bottom.add(methodBox);
    okButton = bottom.button(QStringLiteral("确定"), "btn1");
    exitButton = bottom.button(QStringLiteral("退出"), "btn2");
    bottom.stretch();

    connect(okButton, &QPushButton::clicked, this, &DepositRefundWindow::onOkClicked);
    connect(exitButton, &QPushButton::clicked, this, &DepositRefundWindow::onExitClicked);

    prompt::guard(this, [&] {
        m_refund.load(shared.refundOwnerId);
        setColumnWidths();
    });
}

void DepositRefundWindow::setColumnWidths()
{
    // The loop assumes the list has exactly six columns in this order.
    const int widths[] = {0, 150, 200, 200, 100, 0}; // the line and owner keys take no room
    for (int column = 0; column < 6; ++column)
        grid::setColumnWidth(linesGrid, column, widths[column]);
}

void DepositRefundWindow::onOkClicked()
{
    // No line to refund: nothing at all, not even the method warning.
    if (!m_refund.lines().hasCurrentRow())
        return;
    const QString refusal = DepositRefund::methodRefusal(methodBox->currentText());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    if (!prompt::confirm(this, QStringLiteral("是否确定要退费?"), QStringLiteral("退费确认")))
        return;
    prompt::guard(this, [&] {
        // The operator and the current time go with the refund; only Outcome::Refunded counts as
        // success.
        const auto outcome = m_refund.refundCurrent(methodBox->currentText(), shared.currentOperator, appclock::now());
        if (outcome != DepositRefund::Outcome::Refunded) {
            // Another desk was first, or the voucher went: the list shows
            // what is left to refund.
            prompt::warn(this, DepositRefund::outcomeText(outcome));
            m_refund.reload();
            setColumnWidths();
            return;
        }
        prompt::ask(this, QStringLiteral("退费成功"), QStringLiteral("提示信息"), QMessageBox::Information,
                    QMessageBox::Ok);
        // The dialog closes after the success message.
        close();
    });
}

void DepositRefundWindow::onExitClicked()
{
    close();
}
