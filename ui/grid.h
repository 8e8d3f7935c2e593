#pragma once
#include "data/datasetmodel.h"

#include <functional>

class QTableView;

// The grid of every window: a DataSet's rows with its columns' titles, each
// new result's columns as wide as their text, the last column stretched to
// the grid's edge (unless the window set its width), whole-row selection, a row indicator, the grid's current
// row kept in step with the dataset's current row, and "导出到Excel…" in its
// context menu (Ctrl+E), see gridexport; Ctrl+End and Ctrl+Home go to the
// last and first row. Tab and Shift+Tab move on to the
// window's next and previous control.
namespace grid {

DataSetModel *bind(QTableView *view, DataSet *dataSet, bool editable = false);
DataSetModel *model(QTableView *view);

// The grid's current row: the first, or the very last (Ctrl+Home, Ctrl+End).
// The last reads the result to its end, in slices, with the busy cursor; Esc
// stops a long read there, the last row read becoming current.
void goToRow(QTableView *view, int row);
void goToLastRow(QTableView *view);

// Width by position after the query has opened; width 0 hides the column.
// A column given its width keeps it exactly, also when it is the last one.
void setColumnWidth(QTableView *view, int column, int width);
void centreAll(QTableView *view);
// The shown columns from `first` on as wide as their text, with a little air,
// and never narrower than minimumWidth.
void fitColumns(QTableView *view, int first = 0, int minimumWidth = 0);
// What a double click on a row does, and Enter while the grid has a current
// row; that Enter goes no further (it does not press the window's default
// button).
void onOpen(QTableView *view, std::function<void()> open);

} // namespace grid
