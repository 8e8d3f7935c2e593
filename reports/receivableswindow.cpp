#include "reports/receivableswindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "reports/receivables.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableView>

ReceivablesWindow::ReceivablesWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("Tfyingshou"));
    setWindowTitle(QStringLiteral("应收查询"));
    setMaximised(); // fixed border: no size grip

    lines = sharedQuery("qry1");

    listlayout::Builder list(this);
    listlayout::Band top = list.band("pnl1");
    searchLabel = top.label(QStringLiteral("姓名或是电话,楼号"), "lbl1");
    searchEdit = top.box("edt1");
    searchEdit->setMaximumWidth(360);
    searchButton = top.button(QStringLiteral("查询"), "btn2");
    top.stretch();

    linesGrid = list.grid("dbgrd1", lines);

    listlayout::Band bottom = list.band("pnl11");
    totalLabel = bottom.label(QString(), "lbl11");
    bottom.stretch();
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");

    connect(searchButton, &QPushButton::clicked, this, &ReceivablesWindow::onSearchClicked);
    connect(closeButton, &QPushButton::clicked, this, &ReceivablesWindow::onCloseClicked);

    search(QString());
}

ReceivablesWindow::~ReceivablesWindow() = default;

void ReceivablesWindow::onSearchClicked()
{
    search(textutil::trim(searchEdit->text()));
}

void ReceivablesWindow::onCloseClicked()
{
    close();
}

void ReceivablesWindow::search(const QString &text)
{
    // The list first, so that its first rows show at once; the total follows
    // as soon as the window is back in its event loop. A newer search makes
    // the total of an older one moot.
    const int searchNumber = ++m_searches;
    prompt::guard(this, [&] {
        lines->close();
        lines->open(receivables::listSql(text));
        QTimer::singleShot(0, this, [this, text, searchNumber] { showTotal(text, searchNumber); });
    });
}

void ReceivablesWindow::showTotal(const QString &text, int searchNumber)
{
    if (searchNumber != m_searches)
        return;
    prompt::guard(
        this, [&] { totalLabel->setText(receivables::caption(receivables::total(deskSession()->connection, text))); });
}
