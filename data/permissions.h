#pragma once
#include <QString>
#include <QVector>

// Who may do what: one table for every command of the client, checked by
// every route that reaches the command (menu, tool bar, button, grid), so a
// command refused on one route is refused on all of them.
namespace permissions {

// The logged-in account as far as rights go.
struct Account
{
    bool administrator = false; // the account named "系统管理员", exactly
    bool mayCharge = false; // its 开票 is "是"
};

// The account from its stored name and 开票 value.
Account accountOf(const QString &operatorName, const QString &chargePermission);
// The account logged in at this desk.
Account current();
// The administrator's account name.
QString administratorName();

enum class Command {
    FrontDesk, // 前台收费
    RefundDeposit, // 退押金, on the front desk
    DailyReport, // 报表查询
    DeleteVoucher, // 删除, in the daily report
    ChargeDetails, // 收费明细
    RefundDetails, // 退费明细
    Receivables, // 应收查询
    Arrears, // 欠费查询, with its reminder notices
    VoucherLookup, // 单据查询
    CollectionStats, // 收费统计: the year's collections at a glance
    OwnerRegister, // 业主管理: open, search, add and correct owners
    EditPaidUntil, // 截止日期 of an owner, by hand
    Operators, // 内部职员: the accounts list
    AddOperator, // 增加人员
    DeleteOperator, // 删除人员
    GrantCharging, // 允许开票 / 取消开票
    ResetPassword, // 清空密码
    ChangeOwnPassword, // 修改密码
    Log, // 系统日志
    About, // 关于系统
    Exit, // 退出系统 / 关闭系统
    ShiftClose, // 交班结账
    ShiftRecords, // 交班记录
    ReprintOthersSlip, // 交班记录: reprint another operator's close slip
};

enum class Requirement { Anyone, ChargePermission, Administrator };

Requirement requirement(Command command);
// Every command, in the order of the table above.
QVector<Command> allCommands();
// The command's name as the desk sees it ("前台收费", "删除人员" …).
QString commandName(Command command);

bool allows(const Account &account, Command command);
// The sentence shown to an account that may not run `command`.
QString refusalText(Command command);
// refusalText(command) when `account` may not run it, the empty text when it may.
QString refusal(const Account &account, Command command);

} // namespace permissions
