#pragma once
#include "printing/pagemodel.h"
#include "reports/dailyreport.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Connection;
class DataSet;

// A cashier's shift close ("交班结账"), without widgets: what the system
// recorded for one operator since the operator's previous close, per payment
// method; the counted amounts and their differences; storing a close, and
// its slip (template shiftclose.json, overridable as the receipt's is).
namespace shiftclose {

using Money = dailyreport::Money;

// What an operator reads when the database lacks the shift-close tables.
QString missingTablesText();
// True when the database has both shift-close tables.
bool hasTables(Connection &connection);

// The recorded figures of one payment method in a shift.
struct MethodFigures
{
    QString method;
    Money charges; // vouchers the operator charged in the shift
    Money refunds; // refunds the operator made in the shift
    Money net() const { return charges - refunds; }
};

struct Shift
{
    QString operatorName;
    QString start; // "yyyy-MM-dd HH:mm:ss"
    QString end;
    // True when the shift starts at the operator's previous close: that
    // moment itself belongs to the previous shift. Otherwise it starts at the
    // operator's first charge or refund, which it includes.
    bool afterPreviousClose = false;
    QList<MethodFigures> methods; // the usual methods first, then any other one recorded

    Money charges() const;
    Money refunds() const;
    Money net() const;
    // The figures of a method; zero figures when the shift has none.
    MethodFigures figures(const QString &method) const;
};

// The usual payment methods, as the charge window and the daily report name them.
QStringList usualMethods();

// The operator's shift up to `now`, as stored. Throws DbError.
Shift load(Connection &connection, const QString &operatorName, const QDateTime &now);

// The warning for a counted amount that is not a plain non-negative decimal
// (the charge amount's rule), naming the method's box; empty when it is one.
QString countedRefusal(const QString &method, const QString &countedText);
// Counted minus net, exactly; the counted text must pass countedRefusal().
Money difference(const MethodFigures &figures, const QString &countedText);

struct Outcome
{
    qint64 id = 0; // the stored close; 0 when refused
    QString refusal; // why nothing was stored
};

// What a desk reads when the operator's shift was closed meanwhile (another
// desk of the same operator closing at the same moment).
QString overlapText();

// Stores the close of the shift `shift` ends at `now`: one jiaoban row, one
// jiaobanmx row per method (the recorded figures read again inside the
// transaction, the counted amount, the difference) and the log entry, all or
// nothing. `counted` maps each method to its counted text; a method without
// one counts as 0. Refuses (stores nothing) a counted text that is no plain
// amount and a shift that overlaps a close of the same operator. Throws DbError.
Outcome close(Connection &connection, const Shift &shift, const QMap<QString, QString> &counted, const QString &remark,
              const QDateTime &now);

QString templateFileName();
// The close slip of a stored close. Throws DbError (also for a template that cannot be read).
printing::PageModel slip(Connection &connection, qint64 closeId);

// The manager's view ("交班记录"): one row per close that ended between the
// two days (whole days), newest first: id, 操作人, 开始时间, 结束时间 and the
// exact sums 收费, 退费, 实点, 差额 of its methods, then 备注.
QString recordsStatement(Connection &connection, const QDate &start, const QDate &end);
// The methods of one close, in the order stored: 方式, 收费, 退费, 实点, 差额.
QString methodsStatement(qint64 closeId);
// "合计:N 次交班  收费 …  退费 …  实点 …  差额 …" over every row of a result of
// recordsStatement(), added exactly.
QString recordsTotalLine(const DataSet &closes);

// The operator who made a stored close ("" when there is none).
QString operatorOf(Connection &connection, qint64 closeId);

} // namespace shiftclose
