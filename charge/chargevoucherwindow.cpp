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

TForm10::TForm10(QWidget *parent) : FormDialog(parent), m_voucher(kvddm->con1, *kvddm->qry1)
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
    lbl411 = valueLabel(QStringLiteral("lbl411"), panel);
    auto *areaCaption = new QLabel(QStringLiteral("房间大小:"), panel);
    lbl4112 = valueLabel(QStringLiteral("lbl4112"), panel);
    auto *totalCaption = new QLabel(QStringLiteral("本次收费总金额:"), panel);
    lbl4111 = valueLabel(QStringLiteral("lbl4111"), panel);
    nameCaption->setBuddy(lbl411);
    areaCaption->setBuddy(lbl4112);
    totalCaption->setBuddy(lbl4111);
    auto *panelLayout = new QGridLayout(panel);
    panelLayout->setContentsMargins(16, 10, 16, 10);
    panelLayout->setHorizontalSpacing(10);
    panelLayout->addWidget(nameCaption, 0, 0);
    panelLayout->addWidget(lbl411, 0, 1);
    panelLayout->addWidget(areaCaption, 0, 2);
    panelLayout->addWidget(lbl4112, 0, 3);
    panelLayout->addWidget(totalCaption, 1, 0);
    panelLayout->addWidget(lbl4111, 1, 1, 1, 3);
    panelLayout->setColumnStretch(1, 1);
    panelLayout->setColumnStretch(3, 1);

    // Lines.
    dbgrd1 = new QTableView(this);
    dbgrd1->setObjectName(QStringLiteral("dbgrd1"));
    grid::bind(dbgrd1, &m_voucher.lines());
    dbgrd1->horizontalHeader()->setFont(smallFont);
    dbgrd1->verticalHeader()->setFont(smallFont);

    // Payment.
    auto *methodCaption = new QLabel(QStringLiteral("收费方式:"), this);
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    cbb1->setMinimumWidth(260);
    cbb1->setEditText(MethodPlaceholder);
    methodCaption->setBuddy(cbb1);
    auto *amountCaption = new QLabel(QStringLiteral("收费金额:"), this);
    edt1 = new QLineEdit(QStringLiteral("0"), this);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setMinimumWidth(200);
    amountCaption->setBuddy(edt1);
    auto *payment = new QHBoxLayout;
    payment->addWidget(methodCaption);
    payment->addWidget(cbb1, 1);
    payment->addSpacing(24);
    payment->addWidget(amountCaption);
    payment->addWidget(edt1, 1);

    btn1 = new QPushButton(QStringLiteral("增加费用"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn12 = new QPushButton(QStringLiteral("删除费用"), this);
    btn12->setObjectName(QStringLiteral("btn12"));
    btn11 = new QPushButton(QStringLiteral("收费并打印"), this);
    btn11->setObjectName(QStringLiteral("btn11"));
    btn2 = new QPushButton(QStringLiteral("关闭"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    for (QPushButton *b : {btn1, btn12, btn11, btn2}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(48);
        buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(panel);
    layout->addWidget(dbgrd1, 1);
    layout->addLayout(payment);
    layout->addLayout(buttons);

    setFixedSize(1000, 640);
    setCentredOnScreen(true);

    connect(btn1, &QPushButton::clicked, this, &TForm10::btn1Click);
    connect(btn12, &QPushButton::clicked, this, &TForm10::btn12Click);
    connect(btn11, &QPushButton::clicked, this, &TForm10::btn11Click);
    connect(btn2, &QPushButton::clicked, this, &QDialog::close);
    connect(cbb1, &QComboBox::editTextChanged, this, &TForm10::cbb1Change);
}

void TForm10::FormShow()
{
    const bool created = prompt::guard(this, [&] {
        // Vouchers left by desks that died go first; cheap when there are none.
        drafts::sweep(kvddm->con1);
        m_voucher.loadOwner(shared.selectedOwnerId);
        lbl411->setText(kvddm->qry1->asText(QStringLiteral("姓名")));
        lbl4112->setText(kvddm->qry1->asText(QStringLiteral("面积")));
        cbbitems();
        m_voucher.create();
        mingxi();
    });
    if (!created) {
        // The error has been shown; a window without its voucher is of no use.
        for (QWidget *w : {static_cast<QWidget *>(btn1), static_cast<QWidget *>(btn12),
                           static_cast<QWidget *>(btn11), static_cast<QWidget *>(edt1),
                           static_cast<QWidget *>(cbb1)})
            w->setEnabled(false);
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

void TForm10::cbbitems()
{
    const QStringList methods = columnTexts(kvddm->con1, QStringLiteral("select * from shoufeitype"), QStringLiteral("name"));
    const QString text = cbb1->currentText();
    QSignalBlocker block(cbb1);
    cbb1->addItems(methods);
    cbb1->setCurrentIndex(-1);
    cbb1->setEditText(text);
}

void TForm10::mingxi()
{
    const double total = m_voucher.refresh();
    lbl4111->setText(textutil::general(total));
    edt1->setText(textutil::general(total));
    if (!m_voucher.lines().isEmpty())
        grid::fitColumns(dbgrd1);
}

void TForm10::btn1Click()
{
    if (m_voucher.id().isEmpty())
        return; // the voucher could not be created
    shared.currentVoucherId = m_voucher.id();
    modal::open<TForm14>(this);
    prompt::guard(this, [&] { mingxi(); });
}

void TForm10::btn12Click()
{
    if (!m_voucher.lines().hasCurrentRow())
        return;
    prompt::guard(this, [&] {
        m_voucher.deleteCurrentLine();
        mingxi();
    });
}

void TForm10::cbb1Change()
{
    edt1->setFocus();
}

void TForm10::btn11Click()
{
    if (m_voucher.id().isEmpty())
        return; // the voucher could not be created
    const QString refusal = Voucher::chargeRefusal(cbb1->currentText(), edt1->text());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    prompt::guard(this, [&] {
        chargeflow::charge(m_voucher, cbb1->currentText(), edt1->text(), shared.currentOperator, appclock::now(),
                           [this](const printing::PageModel &receipt) { printing::preview(this, receipt); });
        close();
    });
}

void TForm10::FormCloseQuery()
{
    // Never stops the close: a voucher that was not charged goes.
    prompt::guard(this, [&] { m_voucher.discardIfOpen(); });
}

void TForm10::done(int result)
{
    if (!m_closeChecked) {
        m_closeChecked = true;
        FormCloseQuery();
    }
    FormDialog::done(result);
}
