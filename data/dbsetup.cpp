/*
 * Builds the client's database through a Connection. setUp refuses when the project tables already
 * exist unless replace is set. Otherwise, in one transaction, it drops the tables (on replace),
 * creates them, inserts the fee items, payment methods and version row, adds the administrator
 * and, on request, demo data; after the commit it refreshes the planner's statistics. Every
 * statement goes through run or insertReturningId, which turn a failed prepare or exec into a
 * DbError carrying the driver's text, so the first failure stops the set-up before the commit.
 */
#include "data/dbsetup.h"

#include "data/clock.h"
#include "data/dberror.h"
#include "data/transaction.h"
#include "data/passwordhash.h"
#include "data/schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace dbsetup {
namespace {

// Values are bound in order to the ? placeholders. Prepare, binding and exec all happen inside
// connection.wait, and a false from either prepare or exec leaves ran false.
void run(Connection &connection, const QString &sql, const QVariantList &values = {})
{
    if (values.isEmpty()) { // statements such as DDL cannot be prepared on PostgreSQL
        connection.exec(sql);
        return;
    }
    QSqlQuery query(connection.database());
    bool ran = false;
    connection.wait([&] {
        if (!query.prepare(sql))
            return;
        for (const QVariant &v : values)
            query.addBindValue(v);
        ran = query.exec();
    });
    // lastError covers both a refused prepare and a failed exec.
    if (!ran)
        throw DbError(query.lastError().text());
}

// Appends " returning id" to the insert and reads the first column of the first returned row. The
// SQL must therefore be a single-row insert into a table with an id column; an exec that returns
// no row also throws.
qint64 insertReturningId(Connection &connection, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(connection.database());
    bool ran = false;
    connection.wait([&] {
        if (!query.prepare(sql + QStringLiteral(" returning id")))
            return;
        for (const QVariant &v : values)
            query.addBindValue(v);
        ran = query.exec() && query.next();
    });
    if (!ran)
        throw DbError(query.lastError().text());
    return query.value(0).toLongLong();
}

QString stamp(const QDateTime &dt)
{
    // Date-times are written as text in this fixed, zero-padded layout with no time zone, and the
    // demo data compares and stores them that way.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QList<FeeItem> feeItems()
{
    // The list order is the order loadFixedRows inserts them. loadDemo writes some of these names
    // into bill lines as the same literal text, so a rename must change both places.
    return {{QStringLiteral("水费(住宅)"), 3.5},   {QStringLiteral("水费(商业)"), 5.2},
            {QStringLiteral("电费(住宅)"), 0.6},   {QStringLiteral("电费(商业)"), 1.1},
            {QStringLiteral("物业费(住宅)"), 1.5}, {QStringLiteral("物业费(商业)"), 3.0},
            {QStringLiteral("押金(住宅)"), 2000},  {QStringLiteral("押金(商业)"), 5000},
            {QStringLiteral("垃圾清理费"), 0.5},   {QStringLiteral("装修证卡工本费"), 20},
            {QStringLiteral("证卡押金"), 100}};
}

void dropTables(Connection &connection)
{
    // Each project table is dropped with "if exists", so a database that was only partly set up
    // can be replaced too.
    for (const schema::Table &table : schema::tables())
        run(connection, QStringLiteral("drop table if exists %1").arg(table.name));
    // On PostgreSQL, the like operators taking an integer and text are dropped after the tables,
    // and each operator goes before the function it uses.
    if (connection.engine() == Engine::Postgres) {
        run(connection, QStringLiteral("drop operator if exists ~~ (integer, text)"));
        run(connection, QStringLiteral("drop operator if exists !~~ (integer, text)"));
        run(connection, QStringLiteral("drop function if exists int_like_text(integer, text)"));
        run(connection, QStringLiteral("drop function if exists int_not_like_text(integer, text)"));
    }
}

void createTables(Connection &connection)
{
    // The engine picks the dialect of the statements. Each one runs without bound values, so it
    // goes through exec rather than prepare.
    for (const QString &statement : schema::createStatements(connection.engine()))
        run(connection, statement);
}

void loadFixedRows(Connection &connection, const QString &version)
{
    // The price is stored as text through QString::number, so 3.5 becomes "3.5" and 2000 becomes
    // "2000".
    for (const FeeItem &item : feeItems())
        run(connection, QStringLiteral("insert into piao (票种, 价格) values (?, ?)"),
            {item.name, QString::number(item.price)});
    for (const char *name : {"现金", "银行卡", "二维码"})
        run(connection, QStringLiteral("insert into shoufeitype (name) values (?)"), {QString::fromUtf8(name)});
    // A single system row holds the version that the login dialog reads.
    run(connection, QStringLiteral("insert into system (version) values (?)"), {version});
}

void createAdministrator(Connection &connection, const QString &password)
{
    // Only the hash is stored, even of an empty password, and this account is allowed to charge.
    run(connection, QStringLiteral("insert into users (用户名, 密码, 开票) values (?, ?, ?)"),
        {QStringLiteral("系统管理员"), passwordhash::hash(password), QStringLiteral("是")});
}

void loadDemo(Connection &connection)
{
    // A second operator who may charge; no password until set.
    run(connection, QStringLiteral("insert into users (用户名, 密码, 开票) values (?, ?, ?)"),
        {QStringLiteral("收费员"), QStringLiteral(""), QStringLiteral("是")});
    run(connection, QStringLiteral("insert into users (用户名, 密码, 开票) values (?, ?, ?)"),
        {QStringLiteral("查询员"), QStringLiteral(""), QStringLiteral("否")});

    const QStringList surnames = {QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李"),
                                  QStringLiteral("赵"), QStringLiteral("刘"), QStringLiteral("陈"),
                                  QStringLiteral("杨"), QStringLiteral("黄")};
    const QStringList given = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"),
                               QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("磊")};
    // Every demo date is relative to appclock's today, so the data is always recent.
    const QDate today = appclock::now().date();
    QList<qint64> owners;
    QList<double> areas;
    int n = 0;
    // 3 buildings × 4 floors × 3 units give 36 owners, with n running from 0 to 35 across the
    // nested loops.
    for (int building = 1; building <= 3; ++building)
        for (int floor = 1; floor <= 4; ++floor)
            for (int unit = 1; unit <= 3; ++unit, ++n) {
                // Building-floor then the unit padded to two digits, so building 2, floor 3, unit
                // 1 gives 2-301.
                const QString room =
                    QStringLiteral("%1-%2%3").arg(building).arg(floor).arg(unit, 2, 10, QLatin1Char('0'));
                // The surname changes with every owner and the given name every three owners: n =
                // 9 takes surnames[1] and given[3].
                const QString name = surnames[n % surnames.size()] + given[(n / 3) % given.size()];
                // The area lies between 60 and 139.75; n = 5 gives 60 + 35 + 0.25 = 95.25.
                const double area = 60 + (n * 7) % 80 + (n % 4) * 0.25;
                // The number after "13" is padded to nine digits, so every phone is eleven
                // characters.
                const QString phone = QStringLiteral("13%1").arg(800000000 + n * 7919, 9, 10, QLatin1Char('0'));
                // Every third owner gets a paid-until date at midnight: 120 days ahead for n = 0,
                // then nine days earlier per step of n, so n = 27 lands 123 days back. The other
                // owners get SQL null.
                const QString paidUntil =
                    n % 3 == 0 ? stamp(QDateTime(today.addDays(120 - n * 9), QTime(0, 0))) : QString();
                // The returned ids let vouchers point at their owners, and areas keeps the same
                // index for the fee lines.
                owners << insertReturningId(
                    connection,
                    QStringLiteral("insert into yonghu (姓名, 手机, 房号, 面积, 截止日期) values (?, ?, ?, ?, ?)"),
                    {name, phone, room, QString::number(area),
                     paidUntil.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(paidUntil)});
                areas << area;
            }

    const QStringList methods = {QStringLiteral("现金"), QStringLiteral("银行卡"), QStringLiteral("二维码")};
    const QStringList operators = {QStringLiteral("系统管理员"), QStringLiteral("收费员")};
    // Vouchers over the last three weeks, a few a day, each with one to four lines.
    int v = 0;
    // 21 days × 3 vouchers a day give 63 vouchers, with v from 0 to 62.
    for (int day = 20; day >= 0; --day) {
        for (int k = 0; k < 3; ++k, ++v) {
            // The owner index steps by 5 modulo 36, so v = 8 gives 40 % 36 = 4.
            const int o = (v * 5) % int(owners.size());
            // Charges fall at 9, 12 and 15 o'clock, with minutes and seconds spread by v: v = 5
            // charges at minute 5, second 35.
            const QDateTime when(today.addDays(-day), QTime(9 + k * 3, (v * 13) % 60, (v * 7) % 60));
            const qint64 voucher =
                insertReturningId(connection, QStringLiteral("insert into dlyndx (用户id) values (?)"), {owners[o]});
            double total = 0;
            // Each line adds its amount to total and inserts a bill row; total becomes the
            // voucher's charged amount in the update below.
            auto line = [&](const QString &fee, double price, double amount, const QString &due) {
                total += amount;
                run(connection,
                    QStringLiteral("insert into bill (单号, 费用, 金额, 单价, 截止日期) values (?, ?, ?, ?, ?)"),
                    {voucher, fee, QString::number(amount, 'f', 2), QString::number(price),
                     due.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(due)});
            };
            const QString due = stamp(QDateTime(when.date().addDays(365), QTime(0, 0)));
            // Owner indexes divisible by 5 are treated as commercial and take the commercial
            // rates.
            const bool commercial = o % 5 == 0;
            // Twelve months at the rate times the area, rounded to cents: an area of 95.25 at 1.5
            // gives 1714.50.
            line(commercial ? QStringLiteral("物业费(商业)") : QStringLiteral("物业费(住宅)"), commercial ? 3.0 : 1.5,
                 std::round((commercial ? 3.0 : 1.5) * areas[o] * 12 * 100) / 100, due);
            // Water goes on even vouchers, at 3.5 times a quantity from 10 to 26.
            if (v % 2 == 0)
                line(QStringLiteral("水费(住宅)"), 3.5, 3.5 * (10 + v % 17), QString());
            if (v % 3 == 0)
                line(QStringLiteral("垃圾清理费"), 0.5, std::round(0.5 * areas[o] * 100) / 100, QString());
            // A deposit goes on every seventh voucher (v = 0, 7, …, 56, nine in all), at the full
            // deposit price.
            if (v % 7 == 0)
                line(commercial ? QStringLiteral("押金(商业)") : QStringLiteral("押金(住宅)"), commercial ? 5000 : 2000,
                     commercial ? 5000 : 2000, QString());
            // The voucher is marked paid only after all its lines exist, with the summed total, a
            // method cycling over three and an operator alternating between the two accounts that
            // may charge.
            run(connection,
                QStringLiteral("update dlyndx set 状态=?, 收费日期=?, 收费金额=?, 收费方式=?, 收费人员=? where id=?"),
                {QStringLiteral("1"), stamp(when), QString::number(total, 'f', 2), methods[v % 3], operators[v % 2],
                 voucher});
        }
    }
    // Two refunded deposits.
    QSqlQuery deposits(connection.database());
    bool ran = false;
    QList<QVariantList> refunds;
    // The deposit lines are read in id order, and reading stops once two are held.
    connection.wait([&] {
        ran = deposits.exec(
            QStringLiteral("select bill.id, bill.金额, dlyndx.用户id from bill join dlyndx on dlyndx.id = "
                           "bill.单号 where bill.费用 like '押金%' order by bill.id"));
        while (ran && deposits.next() && refunds.size() < 2)
            refunds << QVariantList{deposits.value(0), deposits.value(1), deposits.value(2)};
    });
    if (!ran)
        throw DbError(deposits.lastError().text());
    for (const QVariantList &r : refunds) {
        // Each refund marks its bill line refunded and records a refund row for the voucher's
        // owner, with the line's amount as text.
        run(connection, QStringLiteral("update bill set 是否退费=? where id=?"), {QStringLiteral("是"), r[0]});
        run(connection,
            QStringLiteral("insert into tuifei (操作人, 日期, 用户id, 金额, 退费方式) values (?, ?, ?, ?, ?)"),
            {QStringLiteral("系统管理员"), stamp(QDateTime(today.addDays(-1), QTime(15, 30))), r[2], r[1].toString(),
             QStringLiteral("现金")});
    }
    // The content has the operator, action, suffix shape that logContent builds for real log
    // entries.
    run(connection, QStringLiteral("insert into log (content, datetime) values (?, ?)"),
        {QStringLiteral("系统管理员,进行了登陆操作的操作!"), stamp(QDateTime(today.addDays(-1), QTime(8, 0)))});
}

void analyse(Connection &connection)
{
    // The project's own tables only: on a shared server a plain "analyze"
    // walks every table the role can see and warns about the others.
    for (const schema::Table &table : schema::tables())
        run(connection, QStringLiteral("analyze ") + table.name);
}

void setUp(Connection &connection, const Options &options)
{
    // The check comes before the transaction, so a refusal changes nothing.
    if (schema::hasTables(connection) && !options.replace)
        throw DbError(QStringLiteral("数据库中已经有本系统的数据表,没有做任何改动。要删除并重建,请加 --replace。"));
    // Every step from the drop to the demo data runs inside this transaction, and commit is
    // reached only after all of them succeed.
    Transaction transaction(connection);
    if (options.replace)
        dropTables(connection);
    createTables(connection);
    loadFixedRows(connection, options.version);
    createAdministrator(connection, options.adminPassword);
    if (options.demo)
        loadDemo(connection);
    transaction.commit();
    // Statistics run after the commit, on tables that now hold the loaded rows.
    analyse(connection);
}

} // namespace dbsetup
