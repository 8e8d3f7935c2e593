/*
 * Builds one fixed description of the tables (columns, kinds and the database-assigned key) and
 * derives everything else from it: the create and upgrade statements for each engine, and lookups
 * of a column's kind or title. Every lookup goes through tables(), a function-local static built
 * on first use, so a Table pointer it hands out stays valid for the rest of the program. Names are
 * compared through sameName, which ignores Latin case. createStatements and upgradeStatements
 * share shiftCloseStatements and openVouchersIndexStatement and differ only in whether each
 * statement carries "if not exists".
 */
#include "data/schema.h"

#include <QSqlDatabase>

namespace schema {

namespace {
// The names are UTF-8 literals, most of them Chinese, so they are decoded from UTF-8 explicitly
// rather than taken as Latin-1.
Column col(const char *name, Kind kind)
{
    return {QString::fromUtf8(name), kind};
}

// createStatements emits the tables in this order. A table with an empty key gets no primary key
// column; the key column is given its identity or autoincrement definition whatever its Kind says.
QList<Table> buildTables()
{
    using K = Kind;
    return {
        {QStringLiteral("yonghu"),
         {col("id", K::Integer), col("姓名", K::Text), col("手机", K::Text), col("房号", K::Text),
          col("面积", K::Decimal), col("截止日期", K::DateTime)},
         QStringLiteral("id")},
        {QStringLiteral("dlyndx"),
         {col("id", K::Integer), col("用户id", K::Integer), col("状态", K::Text), col("收费日期", K::DateTime),
          col("收费金额", K::Decimal), col("收费方式", K::Text), col("收费人员", K::Text)},
         QStringLiteral("id")},
        {QStringLiteral("bill"),
         {col("id", K::Integer), col("单号", K::Integer), col("费用", K::Text), col("金额", K::Decimal),
          col("单价", K::Decimal), col("截止日期", K::DateTime), col("是否退费", K::Text)},
         QStringLiteral("id")},
        {QStringLiteral("piao"), {col("票种", K::Text), col("价格", K::Decimal)}, QString()},
        {QStringLiteral("shoufeitype"), {col("name", K::Text)}, QString()},
        {QStringLiteral("tuifei"),
         {col("操作人", K::Text), col("日期", K::DateTime), col("用户id", K::Integer), col("金额", K::Decimal),
          col("退费方式", K::Text)},
         QString()},
        {QStringLiteral("ribaoidx"),
         {col("id", K::Integer), col("微信收款", K::Decimal), col("支付宝收款", K::Decimal), col("现金", K::Decimal),
          col("总计收款", K::Decimal), col("开始日期", K::Text), col("结束日期", K::Text), col("住宅水费", K::Decimal),
          col("商业水费", K::Decimal), col("住宅电费", K::Decimal), col("商业电费", K::Decimal),
          col("住宅物业费", K::Decimal), col("商业物业费", K::Decimal), col("垃圾清理费", K::Decimal),
          col("住宅押金", K::Decimal), col("商业押金", K::Decimal)},
         QStringLiteral("id")},
        {QStringLiteral("users"),
         {col("编号", K::Integer), col("用户名", K::Text), col("密码", K::Text), col("开票", K::Text)},
         QStringLiteral("编号")},
        {QStringLiteral("log"), {col("content", K::Text), col("datetime", K::DateTime)}, QString()},
        {QStringLiteral("system"), {col("version", K::Text)}, QString()},
        // A cashier's shift close: one row per close, one per payment method.
        {QStringLiteral("jiaoban"),
         {col("id", K::Integer), col("操作人", K::Text), col("开始时间", K::DateTime), col("结束时间", K::DateTime),
          col("备注", K::Text), col("结账时间", K::DateTime)},
         QStringLiteral("id")},
        {QStringLiteral("jiaobanmx"),
         {col("id", K::Integer), col("交班id", K::Integer), col("方式", K::Text), col("收费", K::Decimal),
          col("退费", K::Decimal), col("实点", K::Decimal), col("差额", K::Decimal)},
         QStringLiteral("id")},
    };
}

// Maps a kind to its column type. The final return is reached only by a value outside the four
// enumerators.
QString typeName(Kind kind, Engine engine)
{
    switch (kind) {
    case Kind::Integer:
        return QStringLiteral("integer");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Decimal:
        // Exact decimals on PostgreSQL, stored as typed; SQLite keeps numbers.
        return QStringLiteral("numeric");
    case Kind::DateTime:
        // Wall-clock local time without zone: "yyyy-MM-dd HH:mm:ss" text on SQLite.
        return engine == Engine::Postgres ? QStringLiteral("timestamp(0) without time zone")
                                          : QStringLiteral("datetime");
    }
    return QStringLiteral("text");
}

// Kept as one string so that the partial index and the queries built from the same predicate
// cannot drift apart.
const QString OpenVoucherPredicate = QStringLiteral("状态 is null or 状态=''");

// Qt::CaseInsensitive folds letter case, so "ID" matches "id"; Chinese names have no case and must
// match exactly.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

// C++ initializes a function-local static only once, even when several threads call this at the
// same time.
const QList<Table> &tables()
{
    static const QList<Table> all = buildTables();
    return all;
}

// Linear scan returning the first match, or nullptr for an unknown name. The pointer refers into
// the static list.
const Table *findTable(const QString &name)
{
    for (const Table &table : tables())
        if (sameName(table.name, name))
            return &table;
    return nullptr;
}

std::optional<Kind> columnKind(const QString &tableName, const QString &column)
{
    const Table *table = findTable(tableName);
    if (!table)
        return std::nullopt;
    for (const Column &c : table->columns)
        if (sameName(c.name, column))
            return c.kind;
    return std::nullopt;
}

// "id" is Integer in every table that has it, so it yields Integer, and "截止日期" is DateTime in both
// yonghu and bill, so it yields DateTime. A name two tables disagree on yields nullopt, exactly as
// a name no table has does, so a caller cannot tell the two cases apart.
std::optional<Kind> columnKindAnywhere(const QString &column)
{
    std::optional<Kind> found;
    for (const Table &table : tables())
        for (const Column &c : table.columns)
            if (sameName(c.name, column)) {
                if (found && *found != c.kind)
                    return std::nullopt;
                found = c.kind;
            }
    return found;
}

// The same case-insensitive linear lookup as findTable: "ID" is titled like "id", and any name not
// in the list comes back unchanged.
QString columnTitle(const QString &column)
{
    static const QList<std::pair<QString, QString>> titles = {
        {QStringLiteral("id"), QStringLiteral("编号")},      {QStringLiteral("用户id"), QStringLiteral("用户编号")},
        {QStringLiteral("content"), QStringLiteral("内容")}, {QStringLiteral("datetime"), QStringLiteral("时间")},
        {QStringLiteral("name"), QStringLiteral("名称")},    {QStringLiteral("version"), QStringLiteral("版本")},
    };
    for (const auto &[name, title] : titles)
        if (sameName(name, column))
            return title;
    return column;
}

// An exact, case-sensitive comparison that does not depend on the table: any result column with
// this name counts as holding days.
bool holdsDays(const QString &column)
{
    return column == QStringLiteral("截止日期");
}

// The key is matched exactly, not through sameName. For example, piao on SQLite gives "create
// table piao (票种 text, 价格 numeric)", while users on PostgreSQL opens with "编号 integer generated by
// default as identity primary key".
QString createTableStatement(const Table &table, Engine engine, bool ifMissing)
{
    QStringList defs;
    for (const Column &c : table.columns) {
        if (c.name == table.key) {
            defs << (engine == Engine::Postgres
                         ? c.name + QStringLiteral(" integer generated by default as identity primary key")
                         : c.name + QStringLiteral(" integer primary key autoincrement"));
        } else {
            defs << c.name + QLatin1Char(' ') + typeName(c.kind, engine);
        }
    }
    return QStringLiteral("create table %1%2 (%3)")
        .arg(ifMissing ? QStringLiteral("if not exists ") : QString(), table.name, defs.join(QStringLiteral(", ")));
}

// Both tables named here must stay in buildTables, because the result of findTable is dereferenced
// without a check.
QStringList shiftCloseStatements(Engine engine, bool ifMissing)
{
    const QString index = ifMissing ? QStringLiteral("create index if not exists ") : QStringLiteral("create index ");
    const QString unique =
        ifMissing ? QStringLiteral("create unique index if not exists ") : QStringLiteral("create unique index ");
    QStringList statements;
    for (const char *name : {"jiaoban", "jiaobanmx"})
        statements << createTableStatement(*findTable(QString::fromUtf8(name)), engine, ifMissing);
    // Two closes of one operator never start at the same moment: of two
    // desks closing the same shift at once, one fails here at the latest.
    statements << unique + QStringLiteral("jiaoban_操作人_开始时间 on jiaoban (操作人, 开始时间)")
               << index + QStringLiteral("jiaoban_结束时间 on jiaoban (结束时间)")
               << index + QStringLiteral("jiaobanmx_交班id on jiaobanmx (交班id)");
    return statements;
}

// A partial index that holds only the rows matching OpenVoucherPredicate, keyed by id.
QString openVouchersIndexStatement(bool ifMissing)
{
    // Only the few open vouchers: the desks' clean-up reads them by this
    // very predicate (charge/drafts.cpp), which both planners match textually.
    return (ifMissing ? QStringLiteral("create index if not exists ") : QStringLiteral("create index ")) +
           QStringLiteral("dlyndx_open on dlyndx (id) where ") + OpenVoucherPredicate;
}

// The two shift-close tables are skipped here and added through shiftCloseStatements below, so
// that each table is created exactly once. None of these statements carries "if not exists", so
// they assume an empty database.
QStringList createStatements(Engine engine)
{
    QStringList statements;
    for (const Table &table : tables())
        if (table.name != QLatin1String("jiaoban") && table.name != QLatin1String("jiaobanmx"))
            statements << createTableStatement(table, engine, false);
    // What the daily work searches by, so years of data stay fast.
    statements << QStringLiteral("create index bill_单号 on bill (单号)")
               << QStringLiteral("create index bill_费用 on bill (费用)")
               // With the id: an owner's vouchers newest first, on PostgreSQL
               // too (SQLite's index carries the rowid anyway).
               << QStringLiteral("create index dlyndx_用户id on dlyndx (用户id, id)")
               << QStringLiteral("create index dlyndx_收费日期 on dlyndx (收费日期)")
               << QStringLiteral("create index tuifei_日期 on tuifei (日期)")
               << QStringLiteral("create index tuifei_用户id on tuifei (用户id)")
               << QStringLiteral("create index yonghu_房号 on yonghu (房号)")
               << QStringLiteral("create index users_用户名 on users (用户名)")
               << QStringLiteral("create index log_datetime on log (datetime)") << openVouchersIndexStatement(false);
    statements << shiftCloseStatements(engine, false);
    // LIKE is the operator ~~ in PostgreSQL, and it has no integer-to-text form built in. These
    // functions cast the integer to its decimal text, so "单号 like '%35%'" matches 135 or 3500.
    // Each operator names the other as its negator.
    if (engine == Engine::Postgres) {
        // "单号 like '%35%'" on the integer voucher key: compare its decimal text.
        statements << QStringLiteral("create function int_like_text(integer, text) returns boolean language sql "
                                     "immutable as $$ select $1::text like $2 $$")
                   << QStringLiteral("create function int_not_like_text(integer, text) returns boolean language sql "
                                     "immutable as $$ select $1::text not like $2 $$")
                   << QStringLiteral("create operator ~~ (leftarg = integer, rightarg = text, "
                                     "function = int_like_text, negator = !~~)")
                   << QStringLiteral("create operator !~~ (leftarg = integer, rightarg = text, "
                                     "function = int_not_like_text, negator = ~~)");
    }
    return statements;
}

// Only the shift-close tables with their indexes, plus the open-voucher index, all with "if not
// exists". No other table or index is touched.
QStringList upgradeStatements(Engine engine)
{
    return shiftCloseStatements(engine, true) << openVouchersIndexStatement(true);
}

// The driver's table list is fetched inside connection.wait, and each name is then compared
// ignoring Latin case, so "YONGHU" counts as yonghu.
bool hasTable(Connection &connection, const QString &table)
{
    const QSqlDatabase db = connection.database();
    QStringList existing;
    connection.wait([&] { existing = db.tables(); });
    for (const QString &name : existing)
        if (sameName(name, table))
            return true;
    return false;
}

// yonghu stands for the whole schema: its presence alone is taken as proof that the tables were
// created.
bool hasTables(Connection &connection)
{
    return hasTable(connection, QStringLiteral("yonghu"));
}

} // namespace schema
