#pragma once
#include "data/schema.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

// Writes rows to a spreadsheet file, one row at a time, so that a result of
// any size goes out in constant memory. A name ending in ".csv" gets CSV
// (UTF-8 with a byte-order mark, so a spreadsheet program shows Chinese);
// any other name gets an .xlsx workbook, numbers as numbers and date-times as
// date-times. The file appears under its name only when finish() succeeds:
// until then it is written beside it under a temporary name, which abort()
// (or destruction without finish()) removes. Failures throw FileError, which
// names the file and the system's reason.
class SheetWriter
{
public:
    struct Column
    {
        QString title;
        schema::Kind kind = schema::Kind::Text;
    };

    explicit SheetWriter(const QString &path);
    ~SheetWriter();
    SheetWriter(const SheetWriter &) = delete;
    SheetWriter &operator=(const SheetWriter &) = delete;

    // Starts a sheet with its column titles. In CSV a further sheet follows
    // the previous one after an empty line, under a line with its name.
    void addSheet(const QString &name, const QList<Column> &columns);
    // Values by column, as the dataset layer reads them; NULL stays empty.
    void addRow(const QVector<QVariant> &values);
    // A row whose cells are of other kinds than its sheet's columns (a
    // summary listing a date above amounts).
    void addRow(const QVector<QVariant> &values, const QVector<schema::Kind> &kinds);
    void finish();
    void abort();

    // CSV: whether the file is CSV; rows already formatted as CSV lines
    // (UTF-8, each ending in "\r\n") are written as they are, in one call
    // for many rows; and one cell's text as addRow() writes it.
    bool writesCsv() const;
    void addCsvLines(const char *utf8, qsizetype size);
    static QByteArray csvCell(const QVariant &value, schema::Kind kind);

    static bool isCsv(const QString &path);
    // Rows an .xlsx sheet holds; a longer result continues on a new sheet.
    static constexpr int MaxSheetRows = 1048576;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
