#pragma once
#include "data/datasetexport.h"
#include "data/sheetwriter.h"

#include <QList>
#include <QString>
#include <functional>

class QTableView;
class QWidget;
class Connection;

// "导出到Excel…" of every grid: the grid's whole current result (not only
// the rows it has fetched), its shown columns in their displayed order with
// their titles, to an .xlsx workbook, or to CSV when the name ends in .csv.
// The operator picks the file, watches a progress dialog that can cancel,
// and reads how many rows were written; a cancelled or failed export leaves
// no file under the chosen name.
namespace gridexport {

// Offers the export in the grid's context menu and on Ctrl+E while the grid
// has the focus (grid::bind does this for every grid).
void attach(QTableView *view);

// The grid's shown columns, in the order the operator sees them.
QList<DataSetExport::Column> shownColumns(const QTableView *view);

// The proposed file name: the title and the day, "报表统计_2025-09-12.xlsx".
QString proposedName(const QString &title);

// Sheets written after the grid's rows, into the same file.
using MoreSheets = std::function<void(SheetWriter &writer)>;

// Asks for a file and exports the grid to it. `title` names the proposed
// file, `sheet` the grid's sheet; `more` adds further sheets.
void exportGrid(QTableView *view, const QString &title, const QString &sheet, const MoreSheets &more = {});
// Rows a window worked out itself (not a dataset's result), with the same
// file dialog, progress and messages: `count` rows, `row(i)` giving each
// one's values by column. `connection` is the desk's, whose files are refused.
using RowSource = std::function<QVector<QVariant>(qint64 row)>;
void exportRows(QWidget *window, const Connection &connection, const QString &title,
                const QList<SheetWriter::Column> &columns, qint64 count, const RowSource &row);

// The same with the window's title (and the grid's accessible name, when it
// has one, as the sheet's name).
void exportGrid(QTableView *view);

} // namespace gridexport
