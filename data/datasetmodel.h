#pragma once
#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QHash>

// Shows a DataSet in a grid: one column per result column, titled by its name,
// in result order. Read-only unless a window makes it editable; edits go into
// the dataset's current row and are posted when the window says so.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet *dataSet, QObject *parent = nullptr);

    DataSet *dataSet() const { return m_dataSet; }
    void setEditable(bool editable) { m_editable = editable; }
    void setAlignment(int column, Qt::Alignment alignment);
    void setAllAlignment(Qt::Alignment alignment);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Rows come from the dataset a page at a time as the grid scrolls down.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The message of the last refused edit (setData cannot show one itself).
    QString lastError() const { return m_lastError; }

signals:
    void editRefused(const QString &message);
    void fetchFailed(const QString &message);

private:
    void countIn(int first, int last);

    DataSet *m_dataSet;
    int m_rows = 0; // as the views were told
    int m_columns = 0;
    int m_resetDepth = 0; // resets announced and not yet ended
    bool m_announcing = false; // inside the signals of a reset or insertion
    bool m_editable = false;
    QHash<int, Qt::Alignment> m_alignment;
    Qt::Alignment m_defaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString m_lastError;
};
