/*
 * Keeps one table that pairs each Command with its Requirement and displayed name. requirement(),
 * commandName() and allCommands() all read that table. allows() matches the requirement against an
 * Account built from the desk's logged-in name and 开票 value, and refusal() and refusalText() turn
 * a refused command into the sentence the desk shows.
 */
#include "data/permissions.h"

#include "data/desksession.h"
#include "data/gates.h"

namespace permissions {

QString administratorName()
{
    return QStringLiteral("系统管理员");
}

Account accountOf(const QString &operatorName, const QString &chargePermission)
{
    // Rights go by the exact name: no other account can be made to look like
    // the administrator's by a blank (the accounts list trims every new name).
    return {operatorName == administratorName(), gates::mayCharge(chargePermission)};
}

Account current()
{
    // Reads the operator name and 开票 value kept in shared, so the answer follows whoever is logged
    // in at the moment of the call.
    return accountOf(shared.currentOperator, shared.chargePermission);
}

namespace {

struct Entry
{
    Command command;
    Requirement requirement;
    const char *name;
};

// The table. Charging goes by 开票 for every account, the administrator's
// too (who may grant it to himself); what changes accounts, deletes vouchers
// or moves a paid-until date is the administrator's alone.
constexpr Entry table[] = {
    {Command::FrontDesk, Requirement::ChargePermission, "前台收费"},
    {Command::RefundDeposit, Requirement::ChargePermission, "退押金"},
    {Command::DailyReport, Requirement::Anyone, "报表查询"},
    {Command::DeleteVoucher, Requirement::Administrator, "删除单据"},
    {Command::ChargeDetails, Requirement::Anyone, "收费明细"},
    {Command::RefundDetails, Requirement::Anyone, "退费明细"},
    {Command::Receivables, Requirement::Anyone, "应收查询"},
    {Command::Arrears, Requirement::Anyone, "欠费查询"},
    {Command::VoucherLookup, Requirement::Anyone, "单据查询"},
    {Command::CollectionStats, Requirement::Anyone, "收费统计"},
    {Command::OwnerRegister, Requirement::Anyone, "业主管理"},
    {Command::EditPaidUntil, Requirement::Administrator, "修改截止日期"},
    {Command::Operators, Requirement::Anyone, "内部职员"},
    {Command::AddOperator, Requirement::Administrator, "增加人员"},
    {Command::DeleteOperator, Requirement::Administrator, "删除人员"},
    {Command::GrantCharging, Requirement::Administrator, "允许开票/取消开票"},
    {Command::ResetPassword, Requirement::Administrator, "清空密码"},
    {Command::ChangeOwnPassword, Requirement::Anyone, "修改密码"},
    {Command::Log, Requirement::Anyone, "系统日志"},
    {Command::About, Requirement::Anyone, "关于系统"},
    {Command::Exit, Requirement::Anyone, "退出系统"},
    {Command::ShiftClose, Requirement::ChargePermission, "交班结账"},
    {Command::ShiftRecords, Requirement::Anyone, "交班记录"},
    {Command::ReprintOthersSlip, Requirement::Administrator, "补打他人交班单"},
};

// A linear search over the 24 rows. A command added to the enum without a row here silently takes
// FrontDesk's requirement and name.
const Entry &entryOf(Command command)
{
    for (const Entry &e : table)
        if (e.command == command)
            return e;
    return table[0]; // unreachable: every command has its row
}

} // namespace

Requirement requirement(Command command)
{
    return entryOf(command).requirement;
}

// Follows the table's order, which is also the enum's order.
QVector<Command> allCommands()
{
    QVector<Command> commands;
    for (const Entry &e : table)
        commands << e.command;
    return commands;
}

QString commandName(Command command)
{
    // The name is a UTF-8 literal decoded on each call.
    return QString::fromUtf8(entryOf(command).name);
}

bool allows(const Account &account, Command command)
{
    // Example: the administrator without 开票 asking for FrontDesk reaches ChargePermission and gets
    // false, because being administrator does not grant charging.
    switch (requirement(command)) {
    case Requirement::Anyone:
        return true;
    case Requirement::ChargePermission:
        return account.mayCharge;
    case Requirement::Administrator:
        return account.administrator;
    }
    // Reached only for a Requirement value outside the three named ones.
    return false;
}

QString refusal(const Account &account, Command command)
{
    // An empty result means the command may run.
    return allows(account, command) ? QString() : refusalText(command);
}

QString refusalText(Command command)
{
    // Every ChargePermission and Administrator command has its own case, so the default serves
    // only Anyone commands; DailyReport, for example, gives "对不起,你没有报表查询的权限!".
    switch (command) {
    case Command::FrontDesk:
    case Command::RefundDeposit:
    case Command::ShiftClose:
        return QStringLiteral("对不起,你没有收费权限!");
    case Command::DeleteVoucher:
        return QStringLiteral("只有系统管理员可以删除单据!");
    case Command::EditPaidUntil:
        return QStringLiteral("只有系统管理员可以修改截止日期!");
    case Command::AddOperator:
    case Command::DeleteOperator:
    case Command::GrantCharging:
    case Command::ResetPassword:
        return QStringLiteral("只有系统管理员可以管理人员!");
    case Command::ReprintOthersSlip:
        return QStringLiteral("只有系统管理员可以补打其他操作员的交班单!");
    default:
        return QStringLiteral("对不起,你没有%1的权限!").arg(commandName(command));
    }
}

} // namespace permissions
