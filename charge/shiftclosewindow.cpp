/*
 * Builds the shift-close dialog on top of shiftclose. The constructor checks the tables and loads
 * the operator's shift. It then lays out one grid row per method, each with a counted-amount box
 * and a difference label, kept in lists whose index matches m_shift.methods. Each edit recomputes
 * every difference and the total. 结账 checks each box, calls shiftclose::close(), previews the slip
 * and accepts. When the tables are missing, onFirstShow() warns and rejects.
 */
#include "charge/shiftclosewindow.h"

#include "data/clock.h"
#include "data/desksession.h"
#include "printing/reportpreview.h"
#include "ui/look.h"
#include "ui/prompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Numbers are right-aligned by default; each label gets its parent when the layout places it.
QLabel *cell(const QString &text, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter)
{
    auto *label = new QLabel(text);
    label->setAlignment(alignment);
    return label;
}

} // namespace

ShiftCloseWindow::ShiftCloseWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("ShiftCloseWindow"));
    setWindowTitle(QStringLiteral("交班结账"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setCentredOnScreen(true);

    auto *layout = new QVBoxLayout(this);
    periodLabel = new QLabel;
    periodLabel->setObjectName(QStringLiteral("lbl1"));
    layout->addWidget(periodLabel);

    auto *table = new QGridLayout;
    table->setHorizontalSpacing(16);
    layout->addLayout(table);

    // checked is false when the table check itself failed (guard has shown the error). Then
    // m_missingTables stays false, so only a confirmed absence brings the upgrade warning.
    // loadShift() runs only when the tables exist, and a failure leaves m_ready false, which
    // disables 结账.
    bool hasTables = false;
    const bool checked = prompt::guard(this, [&] { hasTables = shiftclose::hasTables(deskSession()->connection); });
    // A shift that could not be read (the error has been shown) is not closed either.
    m_ready = hasTables && prompt::guard(this, [&] { loadShift(); });
    m_missingTables = checked && !hasTables;

    const QStringList captions = {QStringLiteral("收费方式"), QStringLiteral("收费"),     QStringLiteral("退费"),
                                  QStringLiteral("应交"),     QStringLiteral("实点金额"), QStringLiteral("差额")};
    for (int c = 0; c < captions.size(); ++c) {
        QLabel *caption =
            cell(captions[c], c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        look::setPixels(caption, 14, true);
        table->addWidget(caption, 0, c);
    }
    int row = 1;
    // When the shift was not read, methods is empty, so only the captions and a zero total row
    // appear.
    for (const shiftclose::MethodFigures &figures : m_shift.methods) {
        table->addWidget(cell(figures.method, Qt::AlignLeft | Qt::AlignVCenter), row, 0);
        table->addWidget(cell(figures.charges.fixed2()), row, 1);
        table->addWidget(cell(figures.refunds.fixed2()), row, 2);
        table->addWidget(cell(figures.net().fixed2()), row, 3);
        auto *counted = new QLineEdit;
        // Boxes and difference labels are named by grid row: edt1 and lbl101 for the first method.
        counted->setObjectName(QStringLiteral("edt%1").arg(row));
        counted->setAccessibleName(QStringLiteral("实点金额(%1)").arg(figures.method));
        counted->setAlignment(Qt::AlignRight);
        counted->setMaximumWidth(140);
        table->addWidget(counted, row, 4);
        auto *difference = cell(QString());
        difference->setObjectName(QStringLiteral("lbl%1").arg(100 + row));
        difference->setMinimumWidth(90);
        table->addWidget(difference, row, 5);
        countedEdits << counted;
        differenceLabels << difference;
        // Any edit recomputes all rows, because the total depends on every box.
        connect(counted, &QLineEdit::textChanged, this, &ShiftCloseWindow::showDifferences);
        ++row;
    }
    QLabel *sum = cell(QStringLiteral("合计"), Qt::AlignLeft | Qt::AlignVCenter);
    look::setPixels(sum, 14, true);
    table->addWidget(sum, row, 0);
    table->addWidget(cell(m_shift.charges().fixed2()), row, 1);
    table->addWidget(cell(m_shift.refunds().fixed2()), row, 2);
    table->addWidget(cell(m_shift.net().fixed2()), row, 3);

    totalLabel = new QLabel;
    totalLabel->setObjectName(QStringLiteral("lbl2"));
    look::setPixels(totalLabel, 16, true);
    layout->addWidget(totalLabel);

    auto *remarkRow = new QHBoxLayout;
    auto *remarkCaption = new QLabel(QStringLiteral("备注:"));
    remarkEdit = new QLineEdit;
    remarkEdit->setObjectName(QStringLiteral("edt0"));
    remarkCaption->setBuddy(remarkEdit);
    remarkRow->addWidget(remarkCaption);
    remarkRow->addWidget(remarkEdit, 1);
    layout->addLayout(remarkRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    closeShiftButton = new QPushButton(QStringLiteral("结账"));
    closeShiftButton->setObjectName(QStringLiteral("btn1"));
    exitButton = new QPushButton(QStringLiteral("关闭"));
    exitButton->setObjectName(QStringLiteral("btn2"));
    for (QPushButton *b : {closeShiftButton, exitButton}) {
        b->setMinimumWidth(96);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // The button stays disabled unless the tables exist and the shift was read.
    closeShiftButton->setEnabled(m_ready);

    connect(closeShiftButton, &QPushButton::clicked, this, &ShiftCloseWindow::onCloseShiftClicked);
    connect(exitButton, &QPushButton::clicked, this, &ShiftCloseWindow::onExitClicked);
    // Fills the difference column and the total before anything is typed.
    showDifferences();
    // At least 640 pixels wide, or wider if the content needs it.
    resize(qMax(640, sizeHint().width()), sizeHint().height());
}

void ShiftCloseWindow::onFirstShow()
{
    if (m_missingTables) {
        // A database of an earlier release: say what to do, and nothing else.
        prompt::warn(this, shiftclose::missingTablesText());
        // Queued, so the dialog is rejected after its first show has finished rather than while it
        // is still running.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

void ShiftCloseWindow::loadShift()
{
    // The shift belongs to the desk's current operator and ends at the application clock's now.
    m_shift = shiftclose::load(deskSession()->connection, shared.currentOperator, appclock::now());
    periodLabel->setText(
        QStringLiteral("操作员:%1    班次:%2 至 %3").arg(m_shift.operatorName, m_shift.start, m_shift.end));
}

void ShiftCloseWindow::showDifferences()
{
    shiftclose::Money total;
    bool complete = true;
    // Box i pairs with method i. A text that is not a plain amount shows "—" and makes the total
    // incomplete instead of adding a partial sum.
    for (qsizetype i = 0; i < countedEdits.size(); ++i) {
        const shiftclose::MethodFigures &figures = m_shift.methods.at(i);
        const QString text = countedEdits.at(i)->text();
        if (!shiftclose::countedRefusal(figures.method, text).isEmpty()) {
            differenceLabels.at(i)->setText(QStringLiteral("—"));
            complete = false;
            continue;
        }
        const shiftclose::Money difference = shiftclose::difference(figures, text);
        differenceLabels.at(i)->setText(difference.fixed2());
        total += difference;
    }
    totalLabel->setText(complete ? QStringLiteral("差额合计:%1").arg(total.fixed2())
                                 : QStringLiteral("差额合计:(请填写每种方式的实点金额)"));
}

void ShiftCloseWindow::onCloseShiftClicked()
{
    // Guards against a call while the shift is unread, even though the button is disabled then.
    if (!m_ready)
        return;
    QMap<QString, QString> counted;
    // The first invalid box is reported and gets the focus, and nothing is stored.
    for (qsizetype i = 0; i < countedEdits.size(); ++i) {
        const QString method = m_shift.methods.at(i).method;
        const QString refusal = shiftclose::countedRefusal(method, countedEdits.at(i)->text());
        if (!refusal.isEmpty()) {
            prompt::warn(this, refusal);
            countedEdits.at(i)->setFocus();
            return;
        }
        // The raw text is passed on; shiftclose::close() checks it again itself.
        counted.insert(method, countedEdits.at(i)->text());
    }
    shiftclose::Outcome outcome;
    // A thrown error leaves the transaction uncommitted, so guard returns false and nothing is
    // stored.
    if (!prompt::guard(this, [&] {
            outcome =
                shiftclose::close(deskSession()->connection, m_shift, counted, remarkEdit->text(), appclock::now());
        }))
        return; // nothing stored: the window stays for another try
    // Covers both a refused counted text and a shift that another desk of the same operator has
    // already closed.
    if (!outcome.refusal.isEmpty()) {
        prompt::warn(this, outcome.refusal);
        return;
    }
    // The close is stored: the window goes even when the slip cannot be
    // shown (交班记录 reprints it).
    prompt::guard(this, [&] { printing::preview(this, shiftclose::slip(deskSession()->connection, outcome.id)); });
    accept();
}

void ShiftCloseWindow::onExitClicked()
{
    // This is the widget's own close(), not shiftclose::close(): it leaves the dialog without
    // storing anything.
    close();
}
