/*
 * Builds the log dialog: a search band, a grid over the shared query entries and a close button.
 * It lists the log once on opening. Each search rebuilds the statement from the widgets' current
 * values through logsearch and reopens entries. The date pickers are enabled only while the date
 * box is checked.
 */
#include "reports/logwindow.h"

#include "data/desksession.h"
#include "data/dataset.h"
#include "reports/logsearch.h"
#include "ui/listlayout.h"
#include "ui/prompt.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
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
    listlayout::Band top = list.band("pnl1");
    top.panel()->setFixedHeight(41);
    searchLabel = top.label(QStringLiteral("内容:"), "lblSearch");
    searchEdit = top.box("edtSearch", 200);
    byDateBox = new QCheckBox(QStringLiteral("日期从"));
    byDateBox->setObjectName(QStringLiteral("chkByDate"));
    top.add(byDateBox);
    fromPicker = listlayout::datePicker("dtpFrom");
    top.add(fromPicker);
    toLabel = top.label(QStringLiteral("到"), "lblTo");
    toPicker = listlayout::datePicker("dtpTo");
    top.add(toPicker);
    searchButton = top.searchButton(QStringLiteral("查询"), "btnSearch");
    top.stretch();
    entriesGrid = list.grid("dbgrd1", entries);
    listlayout::Band bottom = list.band("pnl11");
    bottom.stretch();
    closeButton = bottom.button(QStringLiteral("关闭"), "btn1");

    // Called once so the pickers start in step with the box, then again on every toggle.
    auto datesFollowBox = [this] {
        fromPicker->setEnabled(byDateBox->isChecked());
        toPicker->setEnabled(byDateBox->isChecked());
    };
    datesFollowBox();
    connect(byDateBox, &QCheckBox::toggled, this, datesFollowBox);
    connect(searchButton, &QPushButton::clicked, this, &LogWindow::onSearchClicked);
    connect(closeButton, &QPushButton::clicked, this, &LogWindow::onCloseClicked);

    listEntries();
}

LogWindow::~LogWindow() = default;

void LogWindow::onSearchClicked()
{
    // An inverted range is refused only when dates are in use; the list then stays as it was.
    if (byDateBox->isChecked() && fromPicker->date() > toPicker->date()) {
        prompt::warn(this, QStringLiteral("开始日期不能晚于结束日期!"));
        return;
    }
    listEntries();
}

void LogWindow::onCloseClicked()
{
    close();
}

void LogWindow::listEntries()
{
    // Both dates are passed even when the box is unchecked; statement ignores them unless byDate
    // is set.
    const logsearch::Filter filter{searchEdit->text(), byDateBox->isChecked(), fromPicker->date(), toPicker->date()};
    // entries is closed before it is reopened with the new statement, all inside prompt::guard.
    prompt::guard(this, [&] {
        entries->close();
        entries->open(logsearch::statement(filter));
    });
}
