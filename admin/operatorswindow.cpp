/*
 * Shows the operator accounts in a grid and lets an operator add or delete one, grant or withdraw
 * the charge permission, or clear a password, each through the operators functions. The table of
 * rights decides twice: the constructor hides each control the account may not use, and each
 * handler asks rights::permit again before acting. Each change runs inside prompt::guard. Every
 * operators call reads the list again, so the handler sets the column widths afterwards. The list
 * is first read when the window first shows, with the 开票 column only for an account that may grant
 * charging.
 */
#include "admin/operatorswindow.h"

#include "admin/operators.h"
#include "data/desksession.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "ui/grid.h"
#include "ui/listlayout.h"
#include "ui/look.h"
#include "ui/prompt.h"
#include "ui/rights.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

// m_showsPermissions is fixed here, before any query. listAccounts uses it to choose the
// statement: with 开票 for an account allowed GrantCharging, two columns otherwise.
OperatorsWindow::OperatorsWindow(QWidget *parent)
    : FormDialog(parent),
      m_showsPermissions(permissions::allows(permissions::current(), permissions::Command::GrantCharging))
{
    setObjectName(QStringLiteral("TForm20"));
    setWindowTitle(QStringLiteral("人员管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(895, 433);
    setCentredOnScreen(true);

    accounts = sharedQuery("qry1");

    listlayout::Builder list(this);
    // The grid gets the dataset before it has a statement; listAccounts sets one and opens it.
    accountsGrid = list.grid("dbgrd1", accounts, {.smallTitles = false});
    listlayout::Band bottom = list.band("pnl1");
    nameLabel = bottom.label(QStringLiteral("姓名:"), "lbl1");
    nameEdit = bottom.box("edt1", 160);
    look::setPixels(nameEdit, 24);
    addButton = bottom.button(QStringLiteral("增加人员"), "btn1");
    deleteButton = bottom.button(QStringLiteral("删除人员"), "btn2");
    grantButton = bottom.button(QStringLiteral("允许开票"), "btn4");
    withdrawButton = bottom.button(QStringLiteral("取消开票"), "btn5");
    resetPasswordButton = bottom.button(QStringLiteral("清空密码"), "btn6");
    closeButton = bottom.button(QStringLiteral("关闭"), "btn3");
    // Each control shows only to an account the table of rights lets use it:
    // an operator who may not change accounts only sees the list.
    using permissions::Command;
    // The account is read once, and visibility is set only here, so it holds while the window is
    // open.
    const permissions::Account account = permissions::current();
    const std::pair<QWidget *, Command> gated[] = {
        {nameLabel, Command::AddOperator},
        {nameEdit, Command::AddOperator},
        {addButton, Command::AddOperator},
        {deleteButton, Command::DeleteOperator},
        {grantButton, Command::GrantCharging},
        {withdrawButton, Command::GrantCharging},
        {resetPasswordButton, Command::ResetPassword},
    };
    // 关闭 is not in the table, so every account can close the window.
    for (const auto &[control, command] : gated)
        control->setVisible(permissions::allows(account, command));

    connect(addButton, &QPushButton::clicked, this, &OperatorsWindow::onAddClicked);
    connect(deleteButton, &QPushButton::clicked, this, &OperatorsWindow::onDeleteClicked);
    connect(closeButton, &QPushButton::clicked, this, &OperatorsWindow::onCloseClicked);
    connect(grantButton, &QPushButton::clicked, this, &OperatorsWindow::onGrantClicked);
    connect(withdrawButton, &QPushButton::clicked, this, &OperatorsWindow::onWithdrawClicked);
    connect(resetPasswordButton, &QPushButton::clicked, this, &OperatorsWindow::onResetPasswordClicked);
}

void OperatorsWindow::onFirstShow()
{
    prompt::guard(this, [&] { listAccounts(); });
}

void OperatorsWindow::listAccounts()
{
    // The dataset is closed before its statement changes, then opened again to run the new one.
    accounts->close();
    accounts->setSql(operators::listStatement(m_showsPermissions));
    accounts->open();
    setColumnWidths();
}

void OperatorsWindow::setColumnWidths()
{
    // Column 1 is 用户名 in both list statements (编号 is column 0), and it is the only column given a
    // fixed width.
    grid::setColumnWidth(accountsGrid, 1, 250);
}

void OperatorsWindow::onAddClicked()
{
    if (!rights::permit(this, permissions::Command::AddOperator))
        return;
    // addRefusal and add trim the name again. An empty or all-blank name does nothing and shows no
    // warning.
    const QString name = textutil::trim(nameEdit->text());
    if (name.isEmpty())
        return;
    prompt::guard(this, [&] {
        // A duplicate name is warned about and nothing is written; the typed name stays in the
        // box.
        const QString refusal = operators::addRefusal(deskSession()->connection, name);
        if (!refusal.isEmpty()) {
            prompt::warn(this, refusal);
            return;
        }
        // add reads the list again with the new account current, so the widths are set after that
        // re-read. The box is cleared only once add has returned, so a failed add leaves the name
        // to retry.
        operators::add(*accounts, name, shared.currentOperator);
        setColumnWidths();
        nameEdit->clear();
    });
}

void OperatorsWindow::onDeleteClicked()
{
    // Nothing happens without a selected row, not even a warning.
    if (!rights::permit(this, permissions::Command::DeleteOperator) || !accounts->hasCurrentRow())
        return;
    // The administrator's account and the signed-in operator's own account are refused before any
    // question is asked.
    const QString refusal =
        operators::deleteRefusal(accounts->asText(QStringLiteral("用户名")), shared.currentOperator);
    if (!refusal.isEmpty()) {
        prompt::warn(this, refusal);
        return;
    }
    // confirmFor fills %1 with the selected trimmed name; for an account named ops the question
    // reads 确定删除人员ops吗?
    if (!confirmFor(QStringLiteral("确定删除人员%1吗?")))
        return;
    prompt::guard(this, [&] {
        operators::remove(*accounts, shared.currentOperator);
        setColumnWidths();
    });
}

void OperatorsWindow::onCloseClicked()
{
    close();
}

bool OperatorsWindow::confirmFor(const QString &question)
{
    // With no current row there is no name for the question, so the answer is no without asking.
    if (!accounts->hasCurrentRow())
        return false;
    return prompt::confirm(this, question.arg(textutil::trim(accounts->asText(QStringLiteral("用户名")))),
                           QStringLiteral("人员确认"));
}

void OperatorsWindow::onGrantClicked()
{
    // Rights are checked before the question, so an account without GrantCharging is never asked
    // to confirm.
    if (!rights::permit(this, permissions::Command::GrantCharging) || !confirmFor(QStringLiteral("确定允许%1开票吗?")))
        return;
    prompt::guard(this, [&] {
        operators::setChargePermission(*accounts, true, shared.currentOperator);
        setColumnWidths();
    });
}

void OperatorsWindow::onWithdrawClicked()
{
    if (!rights::permit(this, permissions::Command::GrantCharging) ||
        !confirmFor(QStringLiteral("确定取消%1的开票权限吗?")))
        return;
    prompt::guard(this, [&] {
        // false stores the empty 开票 value and logs 收回开票权限 with the account name.
        operators::setChargePermission(*accounts, false, shared.currentOperator);
        setColumnWidths();
    });
}

void OperatorsWindow::onResetPasswordClicked()
{
    if (!rights::permit(this, permissions::Command::ResetPassword) ||
        !confirmFor(QStringLiteral("确定清空%1的密码吗?")))
        return;
    prompt::guard(this, [&] {
        // The empty password and the 清空密码 log entry are written in one transaction; the list's
        // current row is kept.
        operators::resetPassword(*accounts, shared.currentOperator);
        setColumnWidths();
    });
}
