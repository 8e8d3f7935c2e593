#include "data/datasetexport.h"

#include "data/dataset.h"
#include "data/resultstream.h"

#include <limits>

DataSetExport::DataSetExport(DataSet &rows, const QList<Column> &columns) : m_rows(rows), m_columns(columns)
{
    if (!rows.hasMoreRows())
        return;
    if (rows.state() == DataSet::State::Edit || rows.state() == DataSet::State::Insert) {
        rows.fetchMore(std::numeric_limits<int>::max());
        return;
    }
    QVector<schema::Kind> kinds;
    for (int c = 0; c < rows.fieldNames().size(); ++c)
        kinds << rows.kindAt(c);
    QVector<int> chosen;
    for (const Column &column : columns)
        chosen << column.source;
    m_stream = std::make_unique<ResultStream>(rows.connection(), rows.sql(), kinds, chosen);
}

DataSetExport::~DataSetExport() = default;

qint64 DataSetExport::count()
{
    return m_stream ? m_stream->count() : m_rows.fetchedCount();
}

qint64 DataSetExport::write(SheetWriter &writer, const QString &sheetName, const Progress &progress)
{
    QList<SheetWriter::Column> titles;
    for (const Column &column : std::as_const(m_columns))
        titles << SheetWriter::Column{column.title, m_rows.kindAt(column.source)};
    writer.addSheet(sheetName, titles);

    qint64 written = 0;
    auto step = [&] { return !progress || written % ProgressStep != 0 || progress(written); };
    if (m_stream) {
        while (m_stream->next()) {
            writer.addRow(m_stream->row());
            ++written;
            if (!step())
                return -1;
        }
    } else {
        QVector<QVariant> values(m_columns.size());
        const int held = m_rows.fetchedCount();
        for (int r = 0; r < held; ++r) {
            for (int i = 0; i < m_columns.size(); ++i) {
                const int c = m_columns[i].source;
                // A date-time as its wall-clock text: no time-zone lookup per cell.
                values[i] =
                    m_rows.kindAt(c) == schema::Kind::DateTime ? QVariant(m_rows.textAt(r, c)) : m_rows.valueAt(r, c);
                if (values[i].typeId() == QMetaType::QString && values[i].toString().isEmpty() &&
                    m_rows.kindAt(c) == schema::Kind::DateTime)
                    values[i] = QVariant();
            }
            writer.addRow(values);
            ++written;
            if (!step())
                return -1;
        }
    }
    if (progress && !progress(written))
        return -1;
    return written;
}
