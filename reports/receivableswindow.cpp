#include "reports/receivableswindow.h"

#include "data/backgroundquery.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "reports/exactsum.h"
#include "reports/receivables.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

    // The total is added up beside the list, without holding up its first
    // rows or the window: 2 million lines take the database a while.
    m_total = new BackgroundQuery(deskSession()->connection, this);
    m_total->setSqliteSetup(exactsum::installOn);
    connect(m_total, &BackgroundQuery::finished, this, [this](const BackgroundQuery::Results &results) {
        totalLabel->setText(receivables::caption(receivables::totalOf(results)));
    });
    connect(m_total, &BackgroundQuery::failed, this, [this](const QString &message) {
        totalLabel->clear();
        prompt::showError(this, message);
    });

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
    // from the background. A newer search drops the total of an older one.
    prompt::guard(this, [&] {
        m_total->cancel();
        lines->close();
        lines->open(receivables::listSql(text));
        totalLabel->setText(QStringLiteral("正在合计…"));
        m_total->start({receivables::totalStatement(deskSession()->connection, text)});
    });
}

void ReceivablesWindow::done(int result)
{
    m_total->cancel(); // a total still coming is of no use to a closed window
    FormDialog::done(result);
}
