/*
 * Mirrors a DataSet into a Qt table model, keeping its own row and column counts as the views were
 * last told and changing them only inside a matching begin…/end… pair. The constructor connects
 * each dataset signal to a lambda. Nested resets are counted in m_resetDepth so that only the
 * outermost pair reaches the views. Inserts, fetches and removals that arrive inside a reset are
 * ignored, because the end of the reset reads the counts again. Cell text and edits go straight to
 * the dataset, and fetchMore asks it for the next page, whose rowsFetched signal comes back
 * through countIn.
 */
#include "data/datasetmodel.h"

#include "data/dberror.h"

#include <QScopedValueRollback>

DataSetModel::DataSetModel(DataSet *dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_rows(dataSet->fetchedCount()),
      m_columns(int(dataSet->fieldNames().size()))
{
    // The counts the views see change only between a begin… and its end…:
    // rows the dataset has stored already are counted in when announced.
    connect(dataSet, &DataSet::aboutToReset, this, [this] {
        // Only the first of nested announcements begins a model reset, so two aboutToReset signals
        // followed by two reset signals give the views one begin and one end.
        if (m_resetDepth++ == 0)
            beginResetModel();
    });
    connect(dataSet, &DataSet::reset, this, [this] {
        // With depth 2, the first reset drops it to 1 and returns; the second drops it to 0 and
        // goes on to end the model reset.
        if (m_resetDepth == 0)
            beginResetModel(); // a reset nobody announced: still one whole reset
        else if (--m_resetDepth > 0)
            return;
        // The counts are read again only here, after the dataset has finished, so the views never
        // see a count that changed before beginResetModel.
        m_rows = m_dataSet->fetchedCount();
        m_columns = int(m_dataSet->fieldNames().size());
        // m_announcing stays true while endResetModel runs, so a fetchMore that a view makes from
        // inside it is skipped; it goes back to false when this scope ends.
        const QScopedValueRollback announcing(m_announcing, true);
        endResetModel();
    });
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        // Rows at or past m_rows are not yet known to the views, so a change there is not
        // signalled.
        if (m_resetDepth == 0 && row >= 0 && row < m_rows && m_columns > 0)
            emit dataChanged(index(row, 0), index(row, m_columns - 1));
    });
    connect(dataSet, &DataSet::rowInserted, this, [this](int row) { countIn(row, row); });
    connect(dataSet, &DataSet::rowsFetched, this, [this](int first, int last) { countIn(first, last); });
    connect(dataSet, &DataSet::rowAboutToBeRemoved, this, [this](int row) {
        // A row the views were never told of is removed silently; the same test in rowRemoved
        // keeps beginRemoveRows and endRemoveRows paired.
        if (m_resetDepth == 0 && row < m_rows)
            beginRemoveRows(QModelIndex(), row, row);
    });
    connect(dataSet, &DataSet::rowRemoved, this, [this](int row) {
        if (m_resetDepth == 0 && row < m_rows) {
            --m_rows;
            endRemoveRows();
        }
    });
    // The row indicator follows the dataset's current row.
    connect(dataSet, &DataSet::currentRowChanged, this, [this] {
        // Every row header is refreshed because the signal does not say which row was current
        // before, and its marker has to go too.
        if (m_resetDepth == 0 && m_rows > 0)
            emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    });
}

// The new rows are always announced after the m_rows already known, and first and last only give
// how many. For first 100 and last 355, the views get rows m_rows to m_rows + 255, and m_rows
// grows by 256.
void DataSetModel::countIn(int first, int last)
{
    // Inside a reset the rows are counted when it ends.
    if (m_resetDepth > 0 || last < first)
        return;
    const QScopedValueRollback announcing(m_announcing, true);
    beginInsertRows(QModelIndex(), m_rows, m_rows + (last - first));
    m_rows += last - first + 1;
    endInsertRows();
}

void DataSetModel::setAlignment(int column, Qt::Alignment alignment)
{
    // The entry is stored even for a column beyond m_columns; dataChanged is emitted only for a
    // column the views have.
    m_alignment[column] = alignment;
    if (m_rows > 0 && column < m_columns)
        emit dataChanged(index(0, column), index(m_rows - 1, column));
}

void DataSetModel::setAllAlignment(Qt::Alignment alignment)
{
    // Dropping the per-column entries makes every column fall back to the new default in data().
    m_alignment.clear();
    m_defaultAlignment = alignment;
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_dataSet->textAt(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_alignment.value(index.column(), m_defaultAlignment));
    return QVariant();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return schema::columnTitle(m_dataSet->fieldNames().value(section));
    // The row indicator: a marker at the current row, no numbers.
    return section == m_dataSet->currentRow() ? QStringLiteral("\u25B6") : QString();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || role != Qt::EditRole || !index.isValid())
        return false;
    try {
        // The dataset edits its current row, so the row is made current first. The field is then
        // named through fieldNames at the column's index. Nothing is posted here.
        m_dataSet->setCurrentRow(index.row());
        m_dataSet->edit();
        m_dataSet->setText(m_dataSet->fieldNames().at(index.column()), value.toString());
    } catch (const DbError &error) {
        // The message is kept for lastError() and also emitted, because returning false tells the
        // view nothing about why the edit was refused.
        m_lastError = error.message();
        emit editRefused(m_lastError);
        return false;
    }
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_dataSet->hasMoreRows();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    // Rows fetched while the views are still being told of a change would be
    // announced inside that change; the next ask (a view asks as it lays
    // out and scrolls) fetches.
    if (parent.isValid() || m_announcing)
        return;
    try {
        // A failed fetch is reported by signal rather than thrown, so that no exception has to
        // cross the view's own code that called this.
        m_dataSet->fetchMore();
    } catch (const DbError &error) {
        emit fetchFailed(error.message());
    }
}
