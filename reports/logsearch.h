#pragma once
#include <QDate>
#include <QString>

// The operation log's statement: newest entries first (read through the
// index on datetime, so the first page comes at once on a million entries),
// optionally within days and containing a text.
namespace logsearch {

struct Filter
{
    QString text; // part of the entry; blanks around it ignored; % and _ act as wildcards
    bool byDate = false;
    QDate from; // whole days, both included
    QDate to;
};

QString statement(const Filter &filter);

} // namespace logsearch
