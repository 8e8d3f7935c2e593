#pragma once
#include "printing/reporttemplate.h"

// The A4 daily charge report ("物业收费日报表"): the resource
// ":/templates/ribao.json", or ribao.json in the program's folder. Its
// datasets are "mingxi" (the listed charge lines, one data band each) and
// "huizong" (the window's ribaoidx row); its variables are jieyu, tuifei,
// zhengka and zhengkayajin, texts that it shows with two decimals.
namespace dailyreporttemplate {

QString fileName();
printing::ReportTemplate load(); // throws TemplateError

} // namespace dailyreporttemplate
