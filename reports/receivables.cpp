#include "reports/receivables.h"

#include "data/connection.h"
#include "data/sidesession.h"
#include "data/dberror.h"
#include "data/dataset.h"
#include "data/textutil.h"
#include "reports/exactsum.h"

namespace receivables {
namespace {

QString filter(const QString &text)
{
    if (textutil::trim(text).isEmpty())
        return QString();
    return QStringLiteral(" and 单号 like ") + textutil::likePattern(text);
}

} // namespace

QString listSql(const QString &text)
{
    return QStringLiteral("select * from bill where 是否退费 is NULL") + filter(text);
}

QString totalStatement(Connection &connection, const QString &text)
{
    // PostgreSQL adds numeric exactly; SQLite holds amounts as binary
    // fractions, so its sum() drifts over many lines: it gets exact_sum.
    // An amount that is no number fails the total (naming the line) rather
    // than counting as 0.
    QString expression = QStringLiteral("cast(sum(cast(金额 as numeric)) as text)");
    if (connection.engine() == Engine::Sqlite)
        expression = QStringLiteral("exact_sum(金额, '明细 ', id)");
    return QStringLiteral("select %1 as total from bill where 是否退费 is NULL").arg(expression) + filter(text);
}

QString totalOf(const BackgroundQuery::Results &results)
{
    if (results.isEmpty() || results.first().rows.isEmpty() || results.first().rows.first().isEmpty())
        return QStringLiteral("0");
    const QString exact = results.first().rows.first().first().toString();
    return exact.isEmpty() ? QStringLiteral("0") : exact;
}

QString total(Connection &connection, const QString &text)
{
    exactsum::install(connection);
    // The list may still be being read on the shared connection.
    SideSession side(connection);
    DataSet sum(side.connection());
    sum.open(totalStatement(connection, text));
    const QString exact = sum.asText(QStringLiteral("total"));
    return exact.isEmpty() ? QStringLiteral("0") : exact;
}

QString caption(const QString &total)
{
    return QStringLiteral("所有没有退的总计为:") + textutil::generalDecimal(total) + QStringLiteral("元");
}

} // namespace receivables
