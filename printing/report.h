#pragma once
#include "printing/pagemodel.h"
#include "printing/reporttemplate.h"

#include <QMap>
#include <QString>

class DataSet;

// A template with its datasets bound by name and its variables set, laid out
// into pages. No widget and no paint device are involved.
//
// Bands print in this order: the report title once; the page header at the
// top of every page; for each row of the master band's dataset the master
// band, then its detail (header once, one detail band per row, footer once);
// the page footer at the bottom of every page. A master row whose detail
// dataset is empty prints nothing, and a detail without rows prints neither
// header nor footer. A band that no longer fits above the page footer starts
// a new page. Without a master band the detail bands stand on their own.
namespace printing {

class Report
{
public:
    explicit Report(ReportTemplate reportTemplate);

    const ReportTemplate &reportTemplate() const { return m_template; }

    // The dataset read by [name."field"]: the band's own dataset at the row
    // being printed, any other dataset at its current row (its first when
    // it has none).
    void bind(const QString &name, const DataSet *dataSet);
    void setVariable(const QString &name, const QString &value);

    PageModel prepare() const;

    // A value shown with a display format: "%W.Pf" (fixed) or "%W.Pn" (with
    // thousands separators), halves away from zero. Texts that are not
    // numbers, and empty formats, leave the value as it is.
    static QString formatValue(const QString &value, const QString &format);

private:
    ReportTemplate m_template;
    QMap<QString, const DataSet *> m_dataSets;
    QMap<QString, QString> m_variables;
};

} // namespace printing
