/*
 * Dialog that adds one fee line to the voucher whose id is in shared.currentVoucherId, for the
 * owner record it is given. Picking a fee or a duration runs pricing::propose with the owner's
 * area and a price lookup by fee name. It then fills in whatever the proposal carries: unit price,
 * amount, due date, and whether the duration and due-date rows are shown. The price and amount
 * fields drop printable keys that pricing::acceptsKey rejects. OK checks the whole line with
 * fullLineRefusal, then appends it through a DataSet opened for appending at first show, and
 * accepts only when the append succeeded.
 */
#include "charge/feelinewindow.h"

#include "ui/prompt.h"
#include "ui/look.h"
#include "charge/pricing.h"
#include "charge/voucher.h"
#include "data/clock.h"
#include "data/desksession.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString ItemPlaceholder = QStringLiteral("请选择费用");
}

FeeLineWindow::FeeLineWindow(QWidget *parent, const DataSet &owner) : FormDialog(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(QStringLiteral("费用选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The font is taken before the dialog's is enlarged to 33 pixels, so the buttons get 25 pixels
    // of the original font instead.
    const QFont base = font();
    setFont(look::pixels(base, 33));

    auto *itemCaption = new QLabel(QStringLiteral("费用名称:"), this);
    itemBox = new QComboBox(this);
    itemBox->setObjectName(QStringLiteral("cbb1"));
    itemBox->setEditable(true);
    itemBox->setInsertPolicy(QComboBox::NoInsert);
    itemBox->setEditText(ItemPlaceholder);
    itemCaption->setBuddy(itemBox);

    monthsLabel = new QLabel(QStringLiteral("收费时长:"), this);
    monthsLabel->setObjectName(QStringLiteral("lbl111"));
    monthsBox = new QComboBox(this);
    monthsBox->setObjectName(QStringLiteral("cbb2"));
    monthsBox->setEditable(true);
    monthsBox->setInsertPolicy(QComboBox::NoInsert);
    for (int m = 1; m <= 12; ++m)
        monthsBox->addItem(QStringLiteral("%1个月").arg(m));
    // Index 11 preselects "12个月"; it is set before the signals are connected, so it does not run
    // proposeLine.
    monthsBox->setCurrentIndex(11);
    monthsLabel->setBuddy(monthsBox);

    dueDateLabel = new QLabel(QStringLiteral("截止日期:"), this);
    dueDateLabel->setObjectName(QStringLiteral("lbl1111"));
    // The due date starts at today's date by the application clock until a proposal sets it.
    dueDateEdit = new QDateEdit(appclock::now().date(), this);
    dueDateEdit->setObjectName(QStringLiteral("dtp1"));
    dueDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dueDateEdit->setCalendarPopup(true);
    dueDateLabel->setBuddy(dueDateEdit);

    auto *priceCaption = new QLabel(QStringLiteral("费用单价:"), this);
    unitPriceEdit = new QLineEdit(QStringLiteral("0"), this);
    unitPriceEdit->setObjectName(QStringLiteral("edtdanjia"));
    priceCaption->setBuddy(unitPriceEdit);
    auto *amountCaption = new QLabel(QStringLiteral("费用金额:"), this);
    amountEdit = new QLineEdit(QStringLiteral("0"), this);
    amountEdit->setObjectName(QStringLiteral("edt1"));
    amountCaption->setBuddy(amountEdit);
    unitPriceEdit->installEventFilter(this);
    // Both edits are filtered so that eventFilter can drop keys before they reach them.
    amountEdit->installEventFilter(this);

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(14);
    const QList<QPair<QLabel *, QWidget *>> pairs = {{itemCaption, itemBox},
                                                     {monthsLabel, monthsBox},
                                                     {dueDateLabel, dueDateEdit},
                                                     {priceCaption, unitPriceEdit},
                                                     {amountCaption, amountEdit}};
    for (int r = 0; r < pairs.size(); ++r) {
        rows->addWidget(pairs[r].first, r, 0, Qt::AlignRight);
        rows->addWidget(pairs[r].second, r, 1);
    }
    rows->setColumnStretch(1, 1);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("btn11"));
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("btn12"));
    // Neither button becomes the default on focus, so the default set below stays on OK even while
    // Cancel has focus.
    for (QPushButton *b : {okButton, cancelButton}) {
        b->setFont(look::pixels(base, 25));
        b->setMinimumSize(140, 48);
        b->setAutoDefault(false);
    }
    okButton->setDefault(true); // Enter confirms
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addSpacing(30);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 26, 30, 22);
    layout->setSpacing(24);
    layout->addLayout(rows);
    layout->addStretch(1); // hidden rows leave room below, the others stay put
    layout->addLayout(buttons);

    setTabOrder(itemBox, monthsBox);
    setTabOrder(monthsBox, dueDateEdit);
    setTabOrder(dueDateEdit, unitPriceEdit);
    setTabOrder(unitPriceEdit, amountEdit);
    setTabOrder(amountEdit, okButton);
    setTabOrder(okButton, cancelButton);

    setFixedSize(640, 500);
    setCentredOnScreen(true);

    // Both combos re-propose the line on every change of their text, including each keystroke.
    connect(itemBox, &QComboBox::editTextChanged, this, &FeeLineWindow::proposeLine);
    connect(monthsBox, &QComboBox::editTextChanged, this, &FeeLineWindow::proposeLine);
    connect(okButton, &QPushButton::clicked, this, &FeeLineWindow::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void FeeLineWindow::onFirstShow()
{
    prompt::guard(this, [&] {
        // The appender has the dialog as parent and lives as long as it; onOkClicked refuses to
        // add a line while it is null.
        m_appender = new DataSet(deskSession()->connection, this);
        // Only appends: the table's old rows are never loaded.
        m_appender->openForAppend(QStringLiteral("bill"));
        const QStringList items =
            columnTexts(deskSession()->connection, QStringLiteral("select * from piao"), QStringLiteral("票种"));
        // The typed or prompt text is kept and signals are blocked, so adding the fee names
        // neither picks one nor runs proposeLine.
        const QString text = itemBox->currentText();
        QSignalBlocker block(itemBox);
        itemBox->addItems(items);
        itemBox->setCurrentIndex(-1);
        itemBox->setEditText(text);
    });
}

// The duration and due-date rows are hidden or shown together; a hidden due date is left out of
// the appended line.
void FeeLineWindow::showMonths(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(monthsLabel), static_cast<QWidget *>(monthsBox),
                       static_cast<QWidget *>(dueDateLabel), static_cast<QWidget *>(dueDateEdit)})
        w->setVisible(visible);
}

void FeeLineWindow::proposeLine()
{
    amountEdit->setFocus();
    prompt::guard(this, [&] {
        // The area comes from the owner record's 面积 field; prices are read by fee name through the
        // desk session's connection.
        const double area = m_owner.asFloat(QStringLiteral("面积"));
        const pricing::Proposal p =
            pricing::propose(itemBox->currentText(), monthsBox->currentText(), area, appclock::now(),
                             [](const QString &name) { return pricing::priceOf(deskSession()->connection, name); });
        showMonths(p.showMonths);
        // Price, amount and date change only when the proposal carries a value, and keep their old
        // contents otherwise; an error and a refusal can both be shown.
        if (p.unitPrice)
            unitPriceEdit->setText(*p.unitPrice);
        if (p.amount)
            amountEdit->setText(*p.amount);
        if (p.dueDate)
            dueDateEdit->setDate(*p.dueDate);
        if (!p.error.isEmpty())
            prompt::showError(this, p.error);
        if (!p.refusal.isEmpty())
            prompt::warn(this, p.refusal);
    });
}

bool FeeLineWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key: a printable character that pricing::acceptsKey rejects
    // never reaches the edit.
    if ((watched == amountEdit || watched == unitPriceEdit) && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // Typed characters only; keys without text (arrows, Delete, Tab) pass.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !pricing::acceptsKey(typed.at(0)))
            return true;
    }
    return FormDialog::eventFilter(watched, event);
}

void FeeLineWindow::onOkClicked()
{
    // The raw texts of all four fields are judged together; a refusal keeps the dialog open with
    // nothing written.
    const QString refusal = pricing::fullLineRefusal(itemBox->currentText(), monthsBox->currentText(),
                                                     unitPriceEdit->text(), amountEdit->text());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    const bool ok = prompt::guard(this, [&] {
        if (!m_appender)
            throw DbError(QStringLiteral("费用明细没有打开,不能增加费用"));
        FeeLine line;
        line.voucherId = shared.currentVoucherId;
        line.fee = itemBox->currentText();
        line.amount = amountEdit->text();
        line.unitPrice = unitPriceEdit->text();
        // isVisibleTo(this) tests whether showMonths hid the date, whether or not the dialog
        // itself is on screen.
        if (dueDateEdit->isVisibleTo(this))
            line.dueDate = dueDateEdit->date();
        appendLine(*m_appender, line);
    });
    // The dialog is accepted only when the guarded append did not throw; on failure it stays open
    // after the error.
    if (ok)
        accept();
}
