#include "data/datasetmodel.h"

#include "data/dberror.h"

DataSetModel::DataSetModel(DataSet *dataSet, QObject *parent) : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(dataSet, &DataSet::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataSet, &DataSet::rowInserted, this, [this](int row) {
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    });
    connect(dataSet, &DataSet::rowsFetched, this, [this](int first, int last) {
        beginInsertRows(QModelIndex(), first, last);
        endInsertRows();
    });
    connect(dataSet, &DataSet::rowRemoved, this, [this](int row) {
        beginRemoveRows(QModelIndex(), row, row);
        endRemoveRows();
    });
    // The row indicator follows the dataset's current row.
    connect(dataSet, &DataSet::currentRowChanged, this, [this] {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    });
}

void DataSetModel::setAlignment(int column, Qt::Alignment alignment)
{
    m_alignment[column] = alignment;
    emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

void DataSetModel::setAllAlignment(Qt::Alignment alignment)
{
    m_alignment.clear();
    m_defaultAlignment = alignment;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataSet->fetchedCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_dataSet->fieldNames().size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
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
        return m_dataSet->fieldNames().value(section);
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
        m_dataSet->setCurrentRow(index.row());
        m_dataSet->edit();
        m_dataSet->setText(m_dataSet->fieldNames().at(index.column()), value.toString());
    } catch (const DbError &error) {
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
    if (parent.isValid())
        return;
    try {
        m_dataSet->fetchMore();
    } catch (const DbError &error) {
        emit fetchFailed(error.message());
    }
}
