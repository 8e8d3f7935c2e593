#pragma once
#include "data/backgroundquery.h"

#include <QString>

class Connection;

// The charge lines not refunded, narrowed by part of the voucher number, and
// the sum of their amounts.
namespace receivables {

// "select * from bill where 是否退费 is NULL", with " and 单号 like '%text%'"
// unless the text is blank; % and _ in the text stay wildcards.
QString listSql(const QString &text);

// The exact decimal sum of 金额 over the lines listSql(text) lists, added up
// by the database in one pass (no rows come to the client): "0" when there
// are none. Throws DbError.
QString total(Connection &connection, const QString &text);
// The statement total() runs, for a BackgroundQuery (whose SQLite connection
// needs exactsum::installOn), and the total from its answer.
QString totalStatement(Connection &connection, const QString &text);
QString totalOf(const BackgroundQuery::Results &results);

// "所有没有退的总计为:" + the total in the general number format + "元".
QString caption(const QString &total);

} // namespace receivables
