#pragma once
#include "data/sheetwriter.h"

#include <QList>
#include <QVector>
#include <QString>
#include <functional>
#include <memory>

class DataSet;
class ResultStream;

// Every row of a dataset's current result written to a sheet, with the
// columns a grid shows in its order and titles.
//
// A dataset still reading its result (a grid fetches a page at a time) has
// its statement run again as a stream (ResultStream), so a million rows go
// out without ever being held. A dataset that holds all of its rows (read to
// the end, or rows appended to a table opened for appending) is written from
// what it holds, which is what its grid shows, unsaved edits included. So is
// one with an edit not yet saved while it is still reading: its remaining
// rows are read into it first, since the statement would not give the
// edited row as the grid shows it. A streamed CSV file takes its cells from
// the engine's own buffers into large writes (the same file, faster).
class DataSetExport
{
public:
    struct Column
    {
        int source = 0; // the dataset's column
        QString title;
    };

    DataSetExport(DataSet &rows, const QList<Column> &columns);
    ~DataSetExport();

    // Whether the statement runs again (false: the held rows are written).
    bool streams() const { return m_stream != nullptr; }
    // How many rows write() will write (the engine counts a statement's).
    qint64 count();

    // Called after every ProgressStep rows with the rows written so far;
    // returning false stops the export.
    using Progress = std::function<bool(qint64 written)>;
    static constexpr int ProgressStep = 256;
    // Adds a sheet of that name and writes the title row and every row.
    // Returns the rows written, or -1 when progress stopped it. Throws
    // Failure (DbError for the statement).
    qint64 write(SheetWriter &writer, const QString &sheetName, const Progress &progress = {});

private:
    DataSet &m_rows;
    QList<Column> m_columns;
    std::unique_ptr<ResultStream> m_stream;
    QVector<schema::Kind> m_kinds; // of every column of the statement
    QVector<int> m_chosen; // the statement's columns written, in order
};
