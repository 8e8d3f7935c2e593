/*
 * Front-desk window built with plain Qt layouts: a teal band holding a large yellow prompt, the
 * room-number box and the default search button, then a grid of matching owners, then the refund
 * and close buttons. The owners come from its own DataSet qry1 on kvddm->con1. btn3Click reopens
 * qry1 with a LIKE on the room number, then sets column widths and centring. A double-click stores
 * the row's id in shared.selectedOwnerId and opens TForm10 modally. btn1Click stores the row's id
 * in shared.refundOwnerId.
 */
#include "charge/maipiao.h"

#include "app/grid.h"
#include "app/modal.h"
#include "app/prompt.h"
#include "charge/look.h"
#include "charge/shoufei.h"
#include "data/data.h"
#include "data/textutil.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TForm4::TForm4(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("前台收费"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMaximised();

    // qry1 has the dialog as its QObject parent, so it is destroyed with the dialog. Its object
    // name lets it be found as "qry1".
    qry1 = new DataSet(kvddm->con1, this);
    qry1->setObjectName(QStringLiteral("qry1"));

    // Top band: the room number and the search.
    auto *band = new QFrame(this);
    band->setObjectName(QStringLiteral("pnl1"));
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor(0, 128, 128));
    band->setPalette(bandPalette);
    lbl1 = new QLabel(QStringLiteral("请输入房号:"), band);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    look::setPixels(lbl1, 40, true);
    QPalette labelPalette = lbl1->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    lbl1->setPalette(labelPalette);
    edt1 = new QLineEdit(band);
    edt1->setObjectName(QStringLiteral("edt1"));
    look::setPixels(edt1, 33);
    edt1->setMinimumWidth(320);
    // As the label's buddy, the room box receives focus when the label's shortcut is used.
    lbl1->setBuddy(edt1);
    btn3 = new QPushButton(QStringLiteral("搜索"), band);
    btn3->setObjectName(QStringLiteral("btn3"));
    look::setPixels(btn3, 33);
    btn3->setDefault(true); // Enter anywhere searches
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(16, 10, 16, 10);
    bandLayout->setSpacing(14);
    bandLayout->addWidget(lbl1);
    bandLayout->addWidget(edt1, 1);
    bandLayout->addWidget(btn3);
    bandLayout->addStretch(1);

    // The owners found.
    dbgrd1 = new QTableView(this);
    dbgrd1->setObjectName(QStringLiteral("dbgrd1"));
    // Headers use the 14-pixel application-based font, while the cells get 27 pixels.
    const QFont titleFont = look::small();
    look::setPixels(dbgrd1, 27);
    grid::bind(dbgrd1, qry1);
    dbgrd1->horizontalHeader()->setFont(titleFont);
    dbgrd1->verticalHeader()->setFont(titleFont);

    // Bottom band.
    btn1 = new QPushButton(QStringLiteral("退押金"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    for (QPushButton *b : {btn1, btn2}) {
        look::setPixels(b, 25);
        // With autoDefault off, focusing these buttons does not make them take Enter, so Enter
        // keeps reaching the search button.
        b->setAutoDefault(false);
        b->setMinimumWidth(150);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 6, 10, 10);
    bottom->addStretch(1);
    bottom->addWidget(btn1);
    bottom->addWidget(btn2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(band);
    // Stretch factor 1 gives the grid all spare height between the two bands.
    layout->addWidget(dbgrd1, 1);
    layout->addLayout(bottom);

    connect(btn3, &QPushButton::clicked, this, &TForm4::btn3Click);
    // Only a double-click opens a voucher here; the grid has no Enter binding.
    connect(dbgrd1, &QTableView::doubleClicked, this, &TForm4::dbgrd1DblClick);
    connect(btn1, &QPushButton::clicked, this, &TForm4::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &QDialog::close);

    prompt::guard(this, [] { kvddm->logjilu(QStringLiteral("进入了物业收费的界面!"), shared.currentOperator); });
}

void TForm4::FormShow()
{
    edt1->setFocus();
}

void TForm4::btn3Click()
{
    const QString room = textutil::trim(edt1->text());
    // Blank or all-space input leaves the grid as it was.
    if (room.isEmpty())
        return;
    prompt::guard(this, [&] {
        qry1->open(QStringLiteral("select * from yonghu where 房号 like ") + textutil::likePattern(room));
        inibiaoge();
        juzhong();
    });
}

void TForm4::inibiaoge()
{
    // Column 0 is zero-width, column 1 is 250 pixels, and the rest fit their text.
    grid::setColumnWidth(dbgrd1, 0, 0);
    grid::setColumnWidth(dbgrd1, 1, 250);
    grid::fitColumns(dbgrd1, 2); // the other columns as wide as their text
}

void TForm4::juzhong()
{
    grid::centreAll(dbgrd1);
}

void TForm4::dbgrd1DblClick()
{
    // A double-click on an empty grid does nothing.
    if (!qry1->hasCurrentRow())
        return;
    shared.selectedOwnerId = qry1->asText(QStringLiteral("id"));
    modal::open<TForm10>(this);
}

void TForm4::btn1Click()
{
    if (!qry1->hasCurrentRow())
        return;
    // The owner id is narrowed from the integer field to int.
    shared.refundOwnerId = int(qry1->asInteger(QStringLiteral("id")));
    // The deposit refund dialog is opened from here once it is part of the client.
}
