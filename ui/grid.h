#pragma once
#include "data/datasetmodel.h"

class QTableView;

// The grid of every window: a DataSet's rows with its column names as titles,
// whole-row selection, a row indicator, the grid's current row kept in step
// with the dataset's current row, and "导出到Excel…" in its context menu
// (Ctrl+E), see gridexport.
namespace grid {

DataSetModel *bind(QTableView *view, DataSet *dataSet, bool editable = false);
DataSetModel *model(QTableView *view);

// Width by position after the query has opened; width 0 hides the column.
void setColumnWidth(QTableView *view, int column, int width);
void centreAll(QTableView *view);
// The shown columns from `first` on as wide as their text, with a little air,
// and never narrower than minimumWidth.
void fitColumns(QTableView *view, int first = 0, int minimumWidth = 0);

} // namespace grid
