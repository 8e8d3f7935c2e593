#include "ui/grid.h"

#include "ui/gridexport.h"
#include "ui/prompt.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace grid {

DataSetModel *bind(QTableView *view, DataSet *dataSet, bool editable)
{
    auto *m = new DataSetModel(dataSet, view);
    m->setEditable(editable);
    view->setModel(m);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->verticalHeader()->setVisible(true); // the row indicator
    view->verticalHeader()->setMinimumWidth(22);
    view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);

    // Grid -> dataset: moving in the grid moves the dataset (posting an edit).
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [view, dataSet](const QModelIndex &current) {
                         if (current.isValid() && current.row() != dataSet->currentRow())
                             prompt::guard(view, [&] { dataSet->setCurrentRow(current.row()); });
                     });
    // Dataset -> grid.
    auto follow = [view, m](int row) {
        if (row < 0 || row >= m->rowCount())
            return;
        const QModelIndex current = view->selectionModel()->currentIndex();
        if (current.isValid() && current.row() == row)
            return;
        const int column = current.isValid() ? current.column() : 0;
        view->selectionModel()->setCurrentIndex(m->index(row, column),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    QObject::connect(dataSet, &DataSet::currentRowChanged, view, follow);
    QObject::connect(m, &QAbstractItemModel::modelReset, view, [dataSet, follow] { follow(dataSet->currentRow()); });
    QObject::connect(m, &DataSetModel::editRefused, view,
                     [view](const QString &message) { prompt::showError(view, message); });
    QObject::connect(m, &DataSetModel::fetchFailed, view,
                     [view](const QString &message) { prompt::showError(view, message); });
    follow(dataSet->currentRow());
    gridexport::attach(view);
    return m;
}

DataSetModel *model(QTableView *view)
{
    return qobject_cast<DataSetModel *>(view->model());
}

void setColumnWidth(QTableView *view, int column, int width)
{
    if (width <= 0) {
        view->setColumnHidden(column, true);
        return;
    }
    view->setColumnHidden(column, false);
    view->setColumnWidth(column, width);
}

void centreAll(QTableView *view)
{
    if (DataSetModel *m = model(view))
        m->setAllAlignment(Qt::AlignCenter);
}

void fitColumns(QTableView *view, int first, int minimumWidth)
{
    for (int c = first; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        view->resizeColumnToContents(c);
        view->setColumnWidth(c, std::max(minimumWidth, view->columnWidth(c) + 16));
    }
}

} // namespace grid
