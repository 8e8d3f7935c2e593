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

TForm14::TForm14(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm14"));
    setWindowTitle(QStringLiteral("费用选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const QFont base = font();
    setFont(look::pixels(base, 33));

    auto *itemCaption = new QLabel(QStringLiteral("费用名称:"), this);
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    cbb1->setEditText(ItemPlaceholder);
    itemCaption->setBuddy(cbb1);

    lbl111 = new QLabel(QStringLiteral("收费时长:"), this);
    lbl111->setObjectName(QStringLiteral("lbl111"));
    cbb2 = new QComboBox(this);
    cbb2->setObjectName(QStringLiteral("cbb2"));
    cbb2->setEditable(true);
    cbb2->setInsertPolicy(QComboBox::NoInsert);
    for (int m = 1; m <= 12; ++m)
        cbb2->addItem(QStringLiteral("%1个月").arg(m));
    cbb2->setCurrentIndex(11);
    lbl111->setBuddy(cbb2);

    lbl1111 = new QLabel(QStringLiteral("截止日期:"), this);
    lbl1111->setObjectName(QStringLiteral("lbl1111"));
    dtp1 = new QDateEdit(appclock::now().date(), this);
    dtp1->setObjectName(QStringLiteral("dtp1"));
    dtp1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtp1->setCalendarPopup(true);
    lbl1111->setBuddy(dtp1);

    auto *priceCaption = new QLabel(QStringLiteral("费用单价:"), this);
    edtdanjia = new QLineEdit(QStringLiteral("0"), this);
    edtdanjia->setObjectName(QStringLiteral("edtdanjia"));
    priceCaption->setBuddy(edtdanjia);
    auto *amountCaption = new QLabel(QStringLiteral("费用金额:"), this);
    edt1 = new QLineEdit(QStringLiteral("0"), this);
    edt1->setObjectName(QStringLiteral("edt1"));
    amountCaption->setBuddy(edt1);
    edtdanjia->installEventFilter(this);
    edt1->installEventFilter(this);

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(14);
    const QList<QPair<QLabel *, QWidget *>> pairs = {
        {itemCaption, cbb1}, {lbl111, cbb2}, {lbl1111, dtp1}, {priceCaption, edtdanjia}, {amountCaption, edt1}};
    for (int r = 0; r < pairs.size(); ++r) {
        rows->addWidget(pairs[r].first, r, 0, Qt::AlignRight);
        rows->addWidget(pairs[r].second, r, 1);
    }
    rows->setColumnStretch(1, 1);

    btn11 = new QPushButton(QStringLiteral("确定"), this);
    btn11->setObjectName(QStringLiteral("btn11"));
    btn12 = new QPushButton(QStringLiteral("取消"), this);
    btn12->setObjectName(QStringLiteral("btn12"));
    for (QPushButton *b : {btn11, btn12}) {
        b->setFont(look::pixels(base, 25));
        b->setMinimumSize(140, 48);
        b->setAutoDefault(false);
    }
    btn11->setDefault(true); // Enter confirms
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn11);
    buttons->addSpacing(30);
    buttons->addWidget(btn12);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 26, 30, 22);
    layout->setSpacing(24);
    layout->addLayout(rows);
    layout->addStretch(1); // hidden rows leave room below, the others stay put
    layout->addLayout(buttons);

    setTabOrder(cbb1, cbb2);
    setTabOrder(cbb2, dtp1);
    setTabOrder(dtp1, edtdanjia);
    setTabOrder(edtdanjia, edt1);
    setTabOrder(edt1, btn11);
    setTabOrder(btn11, btn12);

    setFixedSize(640, 500);
    setCentredOnScreen(true);

    connect(cbb1, &QComboBox::editTextChanged, this, &TForm14::cbb1Change);
    connect(cbb2, &QComboBox::editTextChanged, this, &TForm14::cbb1Change);
    connect(btn11, &QPushButton::clicked, this, &TForm14::btn11Click);
    connect(btn12, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm14::FormShow()
{
    prompt::guard(this, [&] {
        m_appender = new DataSet(kvddm->con1, this);
        // Only appends: the table's old rows are never loaded.
        m_appender->openForAppend(QStringLiteral("bill"));
        const QStringList items = columnTexts(kvddm->con1, QStringLiteral("select * from piao"), QStringLiteral("票种"));
        const QString text = cbb1->currentText();
        QSignalBlocker block(cbb1);
        cbb1->addItems(items);
        cbb1->setCurrentIndex(-1);
        cbb1->setEditText(text);
    });
}

void TForm14::showMonths(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(lbl111), static_cast<QWidget *>(cbb2),
                       static_cast<QWidget *>(lbl1111), static_cast<QWidget *>(dtp1)})
        w->setVisible(visible);
}

void TForm14::cbb1Change()
{
    edt1->setFocus();
    prompt::guard(this, [&] {
        const double area = kvddm->qry1->asFloat(QStringLiteral("面积"));
        const pricing::Proposal p =
            pricing::propose(cbb1->currentText(), cbb2->currentText(), area, appclock::now(),
                             [](const QString &name) { return pricing::priceOf(kvddm->con1, name); });
        showMonths(p.showMonths);
        if (p.unitPrice)
            edtdanjia->setText(*p.unitPrice);
        if (p.amount)
            edt1->setText(*p.amount);
        if (p.dueDate)
            dtp1->setDate(*p.dueDate);
        if (!p.error.isEmpty())
            prompt::showError(this, p.error);
        if (!p.refusal.isEmpty())
            prompt::warn(this, p.refusal);
    });
}

bool TForm14::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == edt1 || watched == edtdanjia) && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // Typed characters only; keys without text (arrows, Delete, Tab) pass.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !pricing::acceptsKey(typed.at(0)))
            return true;
    }
    return FormDialog::eventFilter(watched, event);
}

void TForm14::btn11Click()
{
    const QString refusal =
        pricing::fullLineRefusal(cbb1->currentText(), cbb2->currentText(), edtdanjia->text(), edt1->text());
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    const bool ok = prompt::guard(this, [&] {
        if (!m_appender)
            throw DbError(QStringLiteral("费用明细没有打开,不能增加费用"));
        FeeLine line;
        line.voucherId = shared.currentVoucherId;
        line.fee = cbb1->currentText();
        line.amount = edt1->text();
        line.unitPrice = edtdanjia->text();
        if (dtp1->isVisibleTo(this))
            line.dueDate = dtp1->date();
        appendLine(*m_appender, line);
    });
    if (ok)
        accept();
}
