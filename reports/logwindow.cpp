#include "reports/logwindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QPushButton>
#include <QTableView>

LogWindow::LogWindow(QWidget *parent) : FormDialog(parent)
{
    setObjectName(QStringLiteral("Tflog"));
    setWindowTitle(QStringLiteral("系统日志"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    setCentredOnScreen(true);
    resize(1088, 545);

    entries = sharedQuery("qry1");

    listlayout::Builder list(this);
    list.band("pnl1").panel()->setFixedHeight(41);
    entriesGrid = list.grid("dbgrd1", entries);
    listlayout::Band bottom = list.band("pnl11");
    bottom.stretch();
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");

    connect(closeButton, &QPushButton::clicked, this, &LogWindow::onCloseClicked);

    listEntries();
}

LogWindow::~LogWindow() = default;

void LogWindow::onCloseClicked()
{
    close();
}

void LogWindow::listEntries()
{
    prompt::guard(this, [&] {
        entries->close();
        entries->open(QStringLiteral("select * from log"));
    });
}
