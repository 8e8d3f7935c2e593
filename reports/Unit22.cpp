/*
 * Searches charge vouchers by part of a room number and reprints the receipt of the one chosen.
 * btn3Click opens qry1 on dlyndx joined with yonghu, and dbgrd1 shows it. btn2Click reads the id
 * of qry1's row and opens three datasets: qrydlyndx on that voucher, qrybill on its lines and
 * qryyonghu on its owner. It then hands all three to receipt::show. A reprint needs a search
 * first, because it reads qry1, and the owner query must follow the voucher query, because it
 * reads the voucher's 用户ID.
 */
#include "reports/Unit22.h"

#include "app/grid.h"
#include "app/prompt.h"
#include "charge/receipt.h"
#include "data/data.h"
#include "data/dataset.h"
#include "data/textutil.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TForm22::TForm22(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(QStringLiteral("单据查询"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    setMaximised();

    // All four datasets use kvddm->con1 and have the dialog as parent, so they are destroyed with
    // it.
    qry1 = new DataSet(kvddm->con1, this);
    qry1->setObjectName(QStringLiteral("qry1"));
    qrydlyndx = new DataSet(kvddm->con1, this);
    qrydlyndx->setObjectName(QStringLiteral("qrydlyndx"));
    qrybill = new DataSet(kvddm->con1, this);
    qrybill->setObjectName(QStringLiteral("qrybill"));
    qryyonghu = new DataSet(kvddm->con1, this);
    qryyonghu->setObjectName(QStringLiteral("qryyonghu"));

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    // The 27-pixel font is set on pnl1 only, so the label, the field and the search button inherit
    // it while the pnl2 buttons keep the default size.
    QFont big = pnl1->font();
    big.setPixelSize(27);
    pnl1->setFont(big);
    lbl1 = new QLabel(QStringLiteral("房号:"), pnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edt1 = new QLineEdit(pnl1);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setAccessibleName(QStringLiteral("房号"));
    edt1->setMaximumWidth(360);
    lbl1->setBuddy(edt1);
    btn3 = new QPushButton(QStringLiteral("查询"), pnl1);
    btn3->setObjectName(QStringLiteral("btn3"));
    auto *top = new QHBoxLayout(pnl1);
    top->setContentsMargins(12, 8, 12, 8);
    top->addWidget(lbl1);
    top->addWidget(edt1, 1);
    top->addWidget(btn3);
    top->addStretch(2);

    dbgrd1 = new QTableView(this);
    dbgrd1->setObjectName(QStringLiteral("dbgrd1"));
    dbgrd1->setAccessibleName(QStringLiteral("单据列表"));
    // The grid is bound to qry1 once, here. Each search closes and reopens that same dataset
    // rather than replacing it, so this binding stays valid.
    grid::bind(dbgrd1, qry1);

    pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    btn2 = new QPushButton(QStringLiteral("补打"), pnl2);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn1 = new QPushButton(QStringLiteral("关闭"), pnl2);
    btn1->setObjectName(QStringLiteral("btn1"));
    auto *bottom = new QHBoxLayout(pnl2);
    bottom->setContentsMargins(12, 6, 12, 8);
    bottom->addWidget(btn2);
    bottom->addWidget(btn1);
    bottom->addStretch(1);
    // Without autoDefault, a focused button does not take Enter in a QDialog, so only btn3, the
    // default, reacts to it.
    for (QPushButton *b : {btn1, btn2, btn3}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
    }
    // Enter in the room-number field searches.
    btn3->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl1);
    layout->addWidget(dbgrd1, 1);
    layout->addWidget(pnl2);

    connect(btn3, &QPushButton::clicked, this, &TForm22::btn3Click);
    connect(btn2, &QPushButton::clicked, this, &TForm22::btn2Click);
    connect(btn1, &QPushButton::clicked, this, &TForm22::btn1Click);
}

TForm22::~TForm22() = default;

void TForm22::btn3Click()
{
    prompt::guard(this, [&] {
        const QString text = textutil::trim(edt1->text());
        // The dataset is closed before its statement is replaced and opened again afterwards.
        qry1->close();
        // The trimmed text goes through likePattern, and the result follows "like" directly.
        // Typing " 3-1 " searches with "3-1".
        qry1->setSql(QStringLiteral("select dlyndx.id,yonghu.姓名,dlyndx.收费日期,yonghu.房号,dlyndx.收费金额,"
                                    "dlyndx.收费人员 from dlyndx join yonghu on dlyndx.用户ID=yonghu.id where "
                                    "yonghu.房号 like  ") +
                     textutil::likePattern(text));
        qry1->open();
        // A fresh result's columns are wide enough for their values.
        grid::fitColumns(dbgrd1, 0, dbgrd1->horizontalHeader()->defaultSectionSize());
    });
}

void TForm22::btn2Click()
{
    // With no search result there is no row to reprint, so the click does nothing and shows no
    // message.
    if (qry1->isEmpty())
        return;
    prompt::guard(this, [&] {
        const QString id = textutil::trim(qry1->asText(QStringLiteral("id")));
        qrydlyndx->close();
        qrydlyndx->setSql(QStringLiteral("select * from dlyndx where id=") + textutil::quote(id));
        qrydlyndx->open();
        qrybill->close();
        // bill.单号 holds the voucher's id, so the same quoted id selects the voucher and its lines.
        qrybill->setSql(QStringLiteral("select * from bill where 单号=") + textutil::quote(id));
        qrybill->open();
        qryyonghu->close();
        // The owner is found through the voucher just opened, so this query has to come after
        // qrydlyndx.open().
        qryyonghu->setSql(QStringLiteral("select * from yonghu where id =") +
                          textutil::quote(qrydlyndx->asText(QStringLiteral("用户ID"))));
        qryyonghu->open();
        // The three datasets stay open after the receipt is shown, until the next reprint closes
        // them.
        receipt::show(this, *qrydlyndx, *qrybill, *qryyonghu);
    });
}

void TForm22::btn1Click()
{
    close();
}
