/*
 * Computes a cashier's shift figures and stores its close. load() sets the shift's start from the
 * operator's latest close in jiaoban. With no close yet, it uses the earlier of the operator's
 * first charge in dlyndx and first refund in tuifei. figuresOf() sums charges and refunds per
 * payment method over that period. close() checks the counted texts, serialises closes, checks
 * again that no newer close exists, then writes the jiaoban row, one jiaobanmx row per method and
 * a log line in one transaction. slip(), recordsStatement(), methodsStatement() and
 * recordsTotalLine() read stored closes back for printing and for the manager's view.
 */
#include "charge/shiftclose.h"

#include "charge/pricing.h"
#include "charge/refund.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/desksession.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "data/transaction.h"
#include "printing/report.h"
#include "reports/exactsum.h"

#include <algorithm>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this free function, which
// slip() passes to ReportTemplate::load as the registrar of the built-in template.
static void registerShiftCloseResources()
{
    Q_INIT_RESOURCE(shiftclose);
}

namespace shiftclose {
namespace {

// Every stored and compared moment uses this fixed-width, zero-padded form, so comparing the texts
// orders them as times; load() and close() rely on that when they compare first < shift.start and
// latest > shift.start.
const QString Stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString q(const QString &text)
{
    return textutil::quote(text);
}

// The exact sum of an amount column, as text, on either engine.
QString exactSum(Connection &connection, const QString &column)
{
    // On SQLite the exact_sum function is installed on the connection before the statement that
    // calls it is built. Other engines sum the column as numeric and hand back text, so no
    // floating-point rounding enters the figures.
    if (connection.engine() == Engine::Sqlite) {
        exactsum::install(connection);
        return QStringLiteral("exact_sum(%1)").arg(column);
    }
    return QStringLiteral("cast(sum(cast(%1 as numeric)) as text)").arg(column);
}

QString methodOf(const QString &stored)
{
    // Empty and blank-only methods share one row, so a stored "" and a stored " " are added
    // together under "未注明".
    const QString method = textutil::trim(stored);
    return method.isEmpty() ? QStringLiteral("未注明") : method;
}

// The shift's period as a condition on a date-time column.
QString within(const QString &column, const QString &start, bool afterPreviousClose, const QString &end)
{
    // With afterPreviousClose the start is excluded (col > 'S' and col <= 'E'), so the previous
    // close's own end moment is not counted in two shifts; otherwise the start is included (col >=
    // 'S').
    return QStringLiteral(" and %1 %2 %3 and %1 <= %4")
        .arg(column, afterPreviousClose ? QStringLiteral(">") : QStringLiteral(">="), q(start), q(end));
}

// The recorded figures of the period, per method: the usual methods first.
QList<MethodFigures> figuresOf(Connection &connection, const QString &operatorName, const QString &start,
                               bool afterPreviousClose, const QString &end)
{
    // The usual methods are seeded with zero figures, so they always appear in their fixed order
    // even when nothing was recorded for them.
    QList<MethodFigures> methods;
    for (const QString &usual : usualMethods())
        methods << MethodFigures{usual, Money(), Money()};
    // at() returns the row for a stored method and appends a zero row the first time a method
    // appears. Each returned reference is used at once, before another append could move the
    // list's storage.
    const auto at = [&](const QString &stored) -> MethodFigures & {
        const QString method = methodOf(stored);
        for (MethodFigures &figures : methods)
            if (figures.method == method)
                return figures;
        methods << MethodFigures{method, Money(), Money()};
        return methods.last();
    };
    DataSet charges(connection);
    // Only vouchers with a non-empty 状态 count as charged. Groups whose raw methods differ only by
    // surrounding blanks fall into one row through methodOf() and are added together.
    charges.open(QStringLiteral("select 收费方式 as 方式, %1 as 金额 from dlyndx where 收费人员 = ")
                     .arg(exactSum(connection, QStringLiteral("收费金额"))) +
                 q(operatorName) + QStringLiteral(" and 状态 is not null and 状态 <> ''") +
                 within(QStringLiteral("收费日期"), start, afterPreviousClose, end) +
                 QStringLiteral(" group by 收费方式"));
    for (int row = 0; row < charges.recordCount(); ++row)
        at(charges.textAt(row, 0)).charges += Money::fromText(charges.textAt(row, 1));
    DataSet refunds(connection);
    // Refunds have no status filter: every tuifei row of the operator within the period counts.
    refunds.open(QStringLiteral("select 退费方式 as 方式, %1 as 金额 from tuifei where 操作人 = ")
                     .arg(exactSum(connection, QStringLiteral("金额"))) +
                 q(operatorName) + within(QStringLiteral("日期"), start, afterPreviousClose, end) +
                 QStringLiteral(" group by 退费方式"));
    for (int row = 0; row < refunds.recordCount(); ++row)
        at(refunds.textAt(row, 0)).refunds += Money::fromText(refunds.textAt(row, 1));
    // Other methods in the order of their names, after the usual ones.
    std::sort(methods.begin() + usualMethods().size(), methods.end(),
              [](const MethodFigures &a, const MethodFigures &b) { return a.method < b.method; });
    return methods;
}

QString single(Connection &connection, const QString &sql)
{
    DataSet rows(connection);
    rows.open(sql);
    // Only the first column of the first row is read; a result with no row gives the empty text.
    return rows.isEmpty() ? QString() : rows.textAt(0, 0);
}

} // namespace

QString missingTablesText()
{
    return QStringLiteral("数据库缺少交班表,请系统管理员运行 velmora-setup --upgrade。");
}

bool hasTables(Connection &connection)
{
    // Both tables are needed, because close() writes to both and slip() reads both.
    return schema::hasTable(connection, QStringLiteral("jiaoban")) &&
           schema::hasTable(connection, QStringLiteral("jiaobanmx"));
}

QStringList usualMethods()
{
    // The charge window's and the daily report's methods, then the refund window's.
    using dailyreport::Method;
    // A refund method that equals a charge method is not added again, so it keeps its earlier
    // place.
    QStringList methods{dailyreport::methodName(Method::Cash), dailyreport::methodName(Method::BankCard),
                        dailyreport::methodName(Method::QrCode)};
    for (const QString &method : DepositRefund::methods())
        if (!methods.contains(method))
            methods << method;
    return methods;
}

Money Shift::charges() const
{
    Money total;
    for (const MethodFigures &m : methods)
        total += m.charges;
    return total;
}

Money Shift::refunds() const
{
    Money total;
    for (const MethodFigures &m : methods)
        total += m.refunds;
    return total;
}

Money Shift::net() const
{
    return charges() - refunds();
}

MethodFigures Shift::figures(const QString &method) const
{
    // A method the shift does not hold gives zero figures under the requested name, not an error.
    for (const MethodFigures &m : methods)
        if (m.method == method)
            return m;
    return {method, Money(), Money()};
}

Shift load(Connection &connection, const QString &operatorName, const QDateTime &now)
{
    Shift shift;
    shift.operatorName = operatorName;
    shift.end = now.toString(Stamp);
    // max() over the stored texts finds the latest close, because of the fixed Stamp format.
    const QString previous = single(
        connection, QStringLiteral("select max(结束时间) as 结束时间 from jiaoban where 操作人 = ") + q(operatorName));
    if (!previous.isEmpty()) {
        // The start is the previous close's end; afterPreviousClose makes within() exclude that
        // moment.
        shift.start = textutil::wallClock(previous);
        shift.afterPreviousClose = true;
    } else {
        // No close yet: the shift began with the operator's first charge or refund.
        const QString firstCharge = textutil::wallClock(
            single(connection, QStringLiteral("select min(收费日期) as 收费日期 from dlyndx where 收费人员 = ") +
                                   q(operatorName) + QStringLiteral(" and 状态 is not null and 状态 <> ''")));
        const QString firstRefund = textutil::wallClock(single(
            connection, QStringLiteral("select min(日期) as 日期 from tuifei where 操作人 = ") + q(operatorName)));
        // The start begins at the end and is lowered by each earlier first activity. Example:
        // first charge 08:00, first refund 07:30, end 17:00 gives 07:30. With no activity at all,
        // start equals end.
        shift.start = shift.end;
        for (const QString &first : {firstCharge, firstRefund})
            if (!first.isEmpty() && first < shift.start)
                shift.start = first;
    }
    // The figures use the same bounds the shift shows, so the window's rows match its period
    // label.
    shift.methods = figuresOf(connection, operatorName, shift.start, shift.afterPreviousClose, shift.end);
    return shift;
}

QString countedRefusal(const QString &method, const QString &countedText)
{
    return pricing::numberRefusal(QStringLiteral("实点金额(%1)").arg(method), countedText);
}

Money difference(const MethodFigures &figures, const QString &countedText)
{
    // Example: charges 120.00 and refunds 20.00 give a net of 100.00; a counted "98.5" gives
    // -1.50.
    return Money::fromText(countedText) - figures.net();
}

QString overlapText()
{
    return QStringLiteral("这个班次已经由另一台前台结账了(同一操作员),这次结账没有保存。请关闭窗口,查看交班记录。");
}

Outcome close(Connection &connection, const Shift &shift, const QMap<QString, QString> &counted, const QString &remark,
              const QDateTime &now)
{
    // All counted texts are checked before any transaction begins; the first refusal is returned
    // with id 0.
    for (auto it = counted.constBegin(); it != counted.constEnd(); ++it) {
        const QString refusal = countedRefusal(it.key(), it.value());
        if (!refusal.isEmpty())
            return {0, refusal};
    }
    // The close ends now, not at shift.end, so anything recorded while the window was open falls
    // inside the stored period.
    const QString end = now.toString(Stamp);
    const QString who = q(shift.operatorName);

    // Only the commit() at the end makes the rows stay; an early return or a throw below leaves
    // nothing committed.
    Transaction transaction(connection);
    // Closes are serialised before the operator's latest close is read, so
    // two desks of one operator closing at once cannot both pass the check.
    if (connection.engine() == Engine::Postgres)
        connection.exec(QStringLiteral("lock table jiaoban in share row exclusive mode"));
    else
        connection.exec(QStringLiteral("delete from jiaoban where id < 0")); // takes the write lock, as begin immediate
    // This read happens after the lock, so it sees any close that another desk committed first.
    const QString latest = textutil::wallClock(
        single(connection, QStringLiteral("select max(结束时间) as 结束时间 from jiaoban where 操作人 = ") + who));
    // A shift that follows a close is refused only when a later close exists. Example: start 08:00
    // with latest 08:00 passes, but latest 12:00 is refused. A shift with no previous close is
    // refused by any close, because one has appeared since load().
    if (!latest.isEmpty() && (latest > shift.start || !shift.afterPreviousClose))
        return {0, overlapText()};

    // 结束时间 and 结账时间 both get the same moment.
    connection.exec(
        QStringLiteral("insert into jiaoban (操作人, 开始时间, 结束时间, 备注, 结账时间) values (%1, %2, %3, "
                       "%4, %5)")
            .arg(who, q(shift.start), q(end), q(textutil::trim(remark)), q(end)));
    // The new id is looked up by operator and start; a missing or non-positive id throws, so
    // nothing is committed.
    const qint64 id = single(connection, QStringLiteral("select id from jiaoban where 操作人 = ") + who +
                                             QStringLiteral(" and 开始时间 = ") + q(shift.start))
                          .toLongLong();
    if (id <= 0)
        throw DbError(QStringLiteral("交班记录没有写入"));

    // The figures as stored now: a charge made since the window opened counts.
    const QList<MethodFigures> methods =
        figuresOf(connection, shift.operatorName, shift.start, shift.afterPreviousClose, end);
    // The figures are read again inside the transaction. A method recorded since the window opened
    // has no box, so it counts "0": charges of 50.00 on it give a difference of -50.00.
    Money totalDifference;
    for (const MethodFigures &figures : methods) {
        const QString countedText = counted.value(figures.method, QStringLiteral("0"));
        const Money countedMoney = Money::fromText(countedText);
        const Money diff = countedMoney - figures.net();
        totalDifference += diff;
        // Detail rows keep exact amounts, while the log line shows the total rounded to two
        // places.
        connection.exec(
            QStringLiteral(
                "insert into jiaobanmx (交班id, 方式, 收费, 退费, 实点, 差额) values (%1, %2, %3, %4, %5, %6)")
                .arg(QString::number(id), q(figures.method), figures.charges.exactText(), figures.refunds.exactText(),
                     countedMoney.exactText(), diff.exactText()));
    }
    // The log line commits with the close or not at all.
    writeLogLine(connection,
                 QStringLiteral("%1,进行了交班结账的操作!(编号 %2,%3 至 %4,差额合计 %5)")
                     .arg(shift.operatorName, QString::number(id), shift.start, end, totalDifference.fixed2()));
    transaction.commit();
    return {id, QString()};
}

QString templateFileName()
{
    return QStringLiteral("shiftclose.json");
}

printing::PageModel slip(Connection &connection, qint64 closeId)
{
    DataSet closeRow(connection);
    // The whole close row is bound as "close" so the template can show any of its columns.
    closeRow.open(QStringLiteral("select * from jiaoban where id = ") + QString::number(closeId));
    if (closeRow.isEmpty())
        throw DbError(QStringLiteral("交班记录(编号 %1)不存在").arg(closeId));
    DataSet rows(connection);
    rows.open(QStringLiteral("select 方式, 收费, 退费, 实点, 差额 from jiaobanmx where 交班id = ") +
              QString::number(closeId) + QStringLiteral(" order by id"));
    // The slip's totals are added from the stored detail rows, with net computed as charges minus
    // refunds, so a reprint shows what was stored.
    Money charges, refunds, counted, diff;
    for (int row = 0; row < rows.recordCount(); ++row) {
        charges += Money::fromValue(rows.valueAt(row, 1));
        refunds += Money::fromValue(rows.valueAt(row, 2));
        counted += Money::fromValue(rows.valueAt(row, 3));
        diff += Money::fromValue(rows.valueAt(row, 4));
    }
    printing::Report report(printing::ReportTemplate::load(templateFileName(), registerShiftCloseResources));
    report.bind(QStringLiteral("close"), &closeRow);
    report.bind(QStringLiteral("rows"), &rows);
    report.setVariable(QStringLiteral("charges"), charges.fixed2());
    report.setVariable(QStringLiteral("refunds"), refunds.fixed2());
    report.setVariable(QStringLiteral("net"), (charges - refunds).fixed2());
    report.setVariable(QStringLiteral("counted"), counted.fixed2());
    report.setVariable(QStringLiteral("difference"), diff.fixed2());
    printing::PageModel model = report.prepare();
    // The close's id is appended to the template's title, for example "-42".
    model.title += QLatin1Char('-') + QString::number(closeId);
    return model;
}

QString recordsStatement(Connection &connection, const QDate &start, const QDate &end)
{
    QStringList sums;
    // Each sum is aliased to the bare column name, which is how recordsTotalLine() finds it by
    // fieldIndex().
    for (const char *column : {"收费", "退费", "实点", "差额"})
        sums << exactSum(connection, QStringLiteral("m.") + QString::fromUtf8(column)) + QStringLiteral(" as ") +
                    QString::fromUtf8(column);
    // A left join keeps a close that has no detail rows in the list. dayStart and dayEnd make both
    // bounds whole days.
    return QStringLiteral(
               "select j.id, j.操作人, j.开始时间, j.结束时间, %1, j.备注 from jiaoban j left join jiaobanmx m "
               "on m.交班id = j.id where j.结束时间 >= %2 and j.结束时间 <= %3 group by j.id, j.操作人, "
               "j.开始时间, j.结束时间, j.备注 order by j.结束时间 desc, j.id desc")
        .arg(sums.join(QStringLiteral(", ")), q(textutil::dayStart(start)), q(textutil::dayEnd(end)));
}

QString methodsStatement(qint64 closeId)
{
    return QStringLiteral("select 方式, 收费, 退费, 实点, 差额 from jiaobanmx where 交班id = ") +
           QString::number(closeId) + QStringLiteral(" order by id");
}

QString recordsTotalLine(const DataSet &closes)
{
    Money sums[4];
    const char *columns[4] = {"收费", "退费", "实点", "差额"};
    // An unopened result counts zero rows, and a column missing from it (index -1) sums to zero.
    const int rows = closes.isOpen() ? closes.recordCount() : 0;
    for (int c = 0; c < 4; ++c) {
        const int index = closes.fieldIndex(QString::fromUtf8(columns[c]));
        for (int row = 0; index >= 0 && row < rows; ++row)
            sums[c] += Money::fromValue(closes.valueAt(row, index));
    }
    return QStringLiteral("合计:%1 次交班  收费 %2  退费 %3  实点 %4  差额 %5")
        .arg(QString::number(rows), sums[0].fixed2(), sums[1].fixed2(), sums[2].fixed2(), sums[3].fixed2());
}

QString operatorOf(Connection &connection, qint64 closeId)
{
    // Gives the empty text when no close has that id.
    return single(connection, QStringLiteral("select 操作人 from jiaoban where id = ") + QString::number(closeId));
}

} // namespace shiftclose
