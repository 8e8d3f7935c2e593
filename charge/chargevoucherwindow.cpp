/*
 * Dialog that draws up and charges one owner's voucher, held in m_voucher and built from the desk
 * session's connection and owner query. Its first show sweeps abandoned drafts, loads the owner
 * chosen at the front desk, fills the payment methods and creates the voucher; if any step fails,
 * the inputs are disabled and the dialog rejects itself. Adding a line hands the voucher id to
 * FeeLineWindow through shared.currentVoucherId, and every add or delete re-reads the lines and
 * their total. Charging goes through chargeflow with a print preview as the receipt display, and
 * closing by any path passes through done, which discards an uncharged voucher once.
 */
#include "charge/chargevoucherwindow.h"

#include "ui/grid.h"
#include "ui/modal.h"
#include "ui/prompt.h"
#include "ui/look.h"
#include "charge/chargeflow.h"
#include "charge/drafts.h"
#include "charge/feelinewindow.h"
#include "data/clock.h"
#include "data/desksession.h"
#include "data/textutil.h"
#include "printing/reportpreview.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString MethodPlaceholder = QStringLiteral("请选择收费方式");

// Value labels start at "0" in blue and can be selected with the mouse, so the operator can copy
// the owner's name, area or total.
QLabel *valueLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

// The voucher is built in the initialiser list from the desk session, so the session and its owner
// query must exist before this window is constructed.
ChargeVoucherWindow::ChargeVoucherWindow(QWidget *parent)
    : FormDialog(parent), m_voucher(deskSession()->connection, *deskSession()->ownerQuery)
{
    setObjectName(QStringLiteral("TForm10"));
    setWindowTitle(QStringLiteral("物业收费"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const QFont smallFont = look::small();
    setFont(look::pixels(smallFont, 25));

    // Owner panel.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnl1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *nameCaption = new QLabel(QStringLiteral("收费对象:"), panel);
    ownerNameLabel = valueLabel(QStringLiteral("lbl411"), panel);
    auto *areaCaption = new QLabel(QStringLiteral("房间大小:"), panel);
    areaLabel = valueLabel(QStringLiteral("lbl4112"), panel);
    auto *totalCaption = new QLabel(QStringLiteral("本次收费总金额:"), panel);
    totalLabel = valueLabel(QStringLiteral("lbl4111"), panel);
    nameCaption->setBuddy(ownerNameLabel);
    areaCaption->setBuddy(areaLabel);
    totalCaption->setBuddy(totalLabel);
    auto *panelLayout = new QGridLayout(panel);
    panelLayout->setContentsMargins(16, 10, 16, 10);
    panelLayout->setHorizontalSpacing(10);
    panelLayout->addWidget(nameCaption, 0, 0);
    panelLayout->addWidget(ownerNameLabel, 0, 1);
    panelLayout->addWidget(areaCaption, 0, 2);
    panelLayout->addWidget(areaLabel, 0, 3);
    panelLayout->addWidget(totalCaption, 1, 0);
    panelLayout->addWidget(totalLabel, 1, 1, 1, 3);
    panelLayout->setColumnStretch(1, 1);
    panelLayout->setColumnStretch(3, 1);

    // Lines.
    linesGrid = new QTableView(this);
    linesGrid->setObjectName(QStringLiteral("dbgrd1"));
    // The grid shows the voucher's own lines model, so every refresh of m_voucher appears here
    // without binding again.
    grid::bind(linesGrid, &m_voucher.lines());
    linesGrid->horizontalHeader()->setFont(smallFont);
    linesGrid->verticalHeader()->setFont(smallFont);

    // Payment.
    auto *methodCaption = new QLabel(QStringLiteral("收费方式:"), this);
    methodBox = new QComboBox(this);
    methodBox->setObjectName(QStringLiteral("cbb1"));
    methodBox->setEditable(true);
    methodBox->setInsertPolicy(QComboBox::NoInsert);
    methodBox->setMinimumWidth(260);
    // The prompt is edit text, not a placeholder, so currentText() returns it until a method is
    // chosen or typed, and chargeRefusal is given it.
    methodBox->setEditText(MethodPlaceholder);
    methodCaption->setBuddy(methodBox);
    auto *amountCaption = new QLabel(QStringLiteral("收费金额:"), this);
    amountEdit = new QLineEdit(QStringLiteral("0"), this);
    amountEdit->setObjectName(QStringLiteral("edt1"));
    amountEdit->setMinimumWidth(200);
    amountCaption->setBuddy(amountEdit);
    auto *payment = new QHBoxLayout;
    payment->addWidget(methodCaption);
    payment->addWidget(methodBox, 1);
    payment->addSpacing(24);
    payment->addWidget(amountCaption);
    payment->addWidget(amountEdit, 1);

    addLineButton = new QPushButton(QStringLiteral("增加费用"), this);
    addLineButton->setObjectName(QStringLiteral("btn1"));
    deleteLineButton = new QPushButton(QStringLiteral("删除费用"), this);
    deleteLineButton->setObjectName(QStringLiteral("btn12"));
    chargeButton = new QPushButton(QStringLiteral("收费并打印"), this);
    chargeButton->setObjectName(QStringLiteral("btn11"));
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("btn2"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // With autoDefault off, none of these buttons becomes the default when focused, so Enter in
    // the amount field presses no button.
    for (QPushButton *b : {addLineButton, deleteLineButton, chargeButton, closeButton}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(48);
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(panel);
    layout->addWidget(linesGrid, 1);
    layout->addLayout(payment);
    layout->addLayout(buttons);

    setFixedSize(1000, 640);
    setCentredOnScreen(true);

    connect(addLineButton, &QPushButton::clicked, this, &ChargeVoucherWindow::onAddLineClicked);
    connect(deleteLineButton, &QPushButton::clicked, this, &ChargeVoucherWindow::onDeleteLineClicked);
    connect(chargeButton, &QPushButton::clicked, this, &ChargeVoucherWindow::onChargeClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    // Any change to the method text, typed or picked, moves focus to the amount field; loadMethods
    // blocks this signal while it fills the list.
    connect(methodBox, &QComboBox::editTextChanged, this, &ChargeVoucherWindow::onMethodChanged);
}

void ChargeVoucherWindow::onFirstShow()
{
    const bool created = prompt::guard(this, [&] {
        // Vouchers left by desks that died go first; cheap when there are none.
        drafts::sweep(deskSession()->connection);
        m_voucher.loadOwner(shared.selectedOwnerId);
        ownerNameLabel->setText(m_voucher.owner().asText(QStringLiteral("姓名")));
        areaLabel->setText(m_voucher.owner().asText(QStringLiteral("面积")));
        loadMethods();
        m_voucher.create();
        refreshLines();
    });
    // created is false when a step inside the guard threw.
    if (!created) {
        // The error has been shown; a window without its voucher is of no use.
        for (QWidget *w : {static_cast<QWidget *>(addLineButton), static_cast<QWidget *>(deleteLineButton),
                           static_cast<QWidget *>(chargeButton), static_cast<QWidget *>(amountEdit),
                           static_cast<QWidget *>(methodBox)})
            w->setEnabled(false);
        // Queued so the dialog rejects after the first-show handling returns; reject goes through
        // done, which discards a voucher that was created before a later step failed.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

void ChargeVoucherWindow::loadMethods()
{
    // Method names come from the name column of shoufeitype; the current edit text is saved and
    // put back after the items are added, so the prompt survives and no method is preselected.
    const QStringList methods =
        columnTexts(deskSession()->connection, QStringLiteral("select * from shoufeitype"), QStringLiteral("name"));
    const QString text = methodBox->currentText();
    QSignalBlocker block(methodBox);
    methodBox->addItems(methods);
    methodBox->setCurrentIndex(-1);
    methodBox->setEditText(text);
}

void ChargeVoucherWindow::refreshLines()
{
    // The total returned by refresh fills both the total label and the amount field, so an amount
    // typed earlier is replaced after each add or delete.
    const double total = m_voucher.refresh();
    totalLabel->setText(textutil::general(total));
    amountEdit->setText(textutil::general(total));
    if (!m_voucher.lines().isEmpty())
        grid::fitColumns(linesGrid);
}

void ChargeVoucherWindow::onAddLineClicked()
{
    if (m_voucher.id().isEmpty())
        return; // the voucher could not be created
    // FeeLineWindow writes this id into each line it appends, so it must be set before that window
    // opens.
    shared.currentVoucherId = m_voucher.id();
    modal::open<FeeLineWindow>(this, m_voucher.owner());
    // The lines are re-read after the fee window, whether it added a line or was cancelled.
    prompt::guard(this, [&] { refreshLines(); });
}

void ChargeVoucherWindow::onDeleteLineClicked()
{
    if (!m_voucher.lines().hasCurrentRow())
        return;
    prompt::guard(this, [&] {
        m_voucher.deleteCurrentLine();
        refreshLines();
    });
}

void ChargeVoucherWindow::onMethodChanged()
{
    amountEdit->setFocus();
}

void ChargeVoucherWindow::onChargeClicked()
{
    if (m_voucher.id().isEmpty())
        return; // the voucher could not be created
    // A non-empty refusal says what is wrong with the method or amount text, and the charge is not
    // attempted.
    const QString refusal = Voucher::chargeRefusal(methodBox->currentText(), amountEdit->text());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    prompt::guard(this, [&] {
        chargeflow::charge(m_voucher, methodBox->currentText(), amountEdit->text(), shared.currentOperator,
                           appclock::now(),
                           [this](const printing::PageModel &receipt) { printing::preview(this, receipt); });
        // Closing comes only after the charge and its preview succeed; a throw in either leaves
        // the dialog open.
        close();
    });
}

void ChargeVoucherWindow::discardIfUncharged()
{
    // Never stops the close: a voucher that was not charged goes.
    prompt::guard(this, [&] { m_voucher.discardIfOpen(); });
}

void ChargeVoucherWindow::done(int result)
{
    // The flag makes the discard run only on the first call to done; later calls go straight to
    // the base class.
    if (!m_closeChecked) {
        m_closeChecked = true;
        discardIfUncharged();
    }
    FormDialog::done(result);
}
