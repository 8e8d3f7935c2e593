/*
 * Builds the log query from a Filter. It limits datetime from the start of the first day to the
 * end of the last, and matches the trimmed text with LIKE. Conditions are joined with and; with
 * none, every entry is listed newest first.
 */
#include "reports/logsearch.h"

#include "data/textutil.h"

#include <QStringList>

namespace logsearch {

QString statement(const Filter &filter)
{
    QStringList conditions;
    if (filter.byDate) {
        conditions << QStringLiteral("datetime >= ") + textutil::quote(textutil::dayStart(filter.from))
                   << QStringLiteral("datetime <= ") + textutil::quote(textutil::dayEnd(filter.to));
    }
    const QString text = textutil::trim(filter.text);
    if (!text.isEmpty())
        conditions << QStringLiteral("content like ") + textutil::likePattern(text);
    QString sql = QStringLiteral("select * from log");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql + QStringLiteral(" order by datetime desc");
}

} // namespace logsearch
