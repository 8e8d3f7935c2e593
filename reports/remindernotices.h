#pragma once
#include "printing/pagemodel.h"
#include "reports/arrears.h"

#include <QDate>
#include <QList>
#include <QString>

class Connection;

// Reminder notices ("催缴通知单"), one page per owner in arrears, laid out by
// the template "cuijiao.json" (A5 across; shipped as a resource, a file of
// that name in the program folder is used instead). Each notice binds the
// variables [房号], [姓名], [手机], [面积], [截止日期], [类别], [单价],
// [欠费月数], [欠费金额], [大写金额] and [日期].
namespace remindernotices {

QString templateFileName();

// The notices of these owners, dated `date`. Throws TemplateError for a
// template that cannot be read.
printing::PageModel layout(const QList<arrears::Row> &owners, const QDate &date);

// The operation-log text of printing `count` notices under `filter`:
// "打印催缴通知单3份(截至2026-06-15,…)".
QString logText(int count, const arrears::Filter &filter);

// Writes that one entry. Throws DbError.
void log(Connection &connection, const QString &operatorName, int count, const arrears::Filter &filter);

} // namespace remindernotices
