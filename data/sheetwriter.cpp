/*
 * Writes a result row by row to CSV or to an xlsx workbook, into a hidden ".NAME.part" file beside
 * the target that finish() renames to the target. The constructor picks the format from the path,
 * then either opens the part file (CSV) or creates a constant-memory libxlsxwriter workbook on it
 * (xlsx). addSheet() sets the columns that the following addRow() calls use, so it must come
 * before any row. Cells are converted by their column kind: numbers and date-times become typed
 * cells in xlsx and grid-like text in CSV. Failures throw FileError, and destruction without
 * finish() calls abort(), which deletes the part file.
 */
#include "data/sheetwriter.h"

#include "data/dberror.h"
#include "data/errortext.h"
#include "data/textutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <xlsxwriter.h>

namespace {
QString csvField(QString text)
{
    // A field containing a comma, quote or line break is wrapped in quotes, and each inner quote
    // is doubled: a"b,c becomes "a""b,c". Other fields go out unchanged.
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// The wall-clock date and time of a date-time value (a QDateTime, or a text
// in one of the accepted forms) without consulting a time zone.
bool wallClockOf(const QVariant &value, QDate *date, QTime *time)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        *date = moment.date();
        *time = moment.time();
        // An invalid QDateTime returns false, so the caller writes the value as plain text.
        return moment.isValid();
    }
    if (value.typeId() == QMetaType::QDate) {
        *date = value.toDate();
        *time = QTime(0, 0);
        return date->isValid();
    }
    // Any other type is read as text, and splitWallClock decides which forms it accepts.
    return textutil::splitWallClock(value.toString(), date, time);
}

QString csvText(const QVariant &value, schema::Kind kind)
{
    if (value.isNull())
        return QString();
    QDate date;
    QTime time;
    // As the grid shows it: a date without time of day is the date alone.
    if (kind == schema::Kind::DateTime && wallClockOf(value, &date, &time))
        return time == QTime(0, 0) ? date.toString(QStringLiteral("yyyy-MM-dd")) : textutil::wallClock(date, time);
    // Numbers as the grid shows them: 15 significant digits.
    if (value.typeId() == QMetaType::Double)
        return textutil::general(value.toDouble());
    return value.toString();
}

bool numberOf(const QVariant &value, double *number)
{
    // Native numeric types convert directly. Anything else, such as a decimal read as the text "
    // 12.50 ", is trimmed and parsed; text that does not parse returns false, and the cell is
    // written as text.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        *number = value.toDouble();
        return true;
    default: {
        bool ok = false;
        *number = value.toString().trimmed().toDouble(&ok);
        return ok;
    }
    }
}

void check(lxw_error error, const char *what)
{
    // Wraps the result of every libxlsxwriter call. `what` names the step in the message.
    if (error != LXW_NO_ERROR)
        throw FileError(QStringLiteral("无法写入表格文件 (%1: %2)")
                            .arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(error))));
}

// A file that could not be written: its name and the system's reason, taken
// from errno right after the failing call (a full disk only when the system
// said ENOSPC).
FileError cannotWrite(const QString &path, int errnum, const QString &systemText = QString())
{
    return FileError(errortext::fileFailure(path, errnum, systemText));
}
} // namespace

struct SheetWriter::Impl
{
    QString path;
    // The hidden file that is written until finish() renames it to path.
    QString partPath;
    bool csv = false;
    // Set by finish() or abort(). The destructor aborts while it is still false.
    bool done = false;
    // CSV
    std::unique_ptr<QFile> file;
    // Count of CSV sheets started so far. From the second sheet on, a separator line and a name
    // line precede the titles.
    int sheets = 0;
    // xlsx
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    // Every worksheet added, so that abort() can close their row files.
    QList<lxw_worksheet *> sheetsMade;
    lxw_format *dateTimeFormat = nullptr;
    lxw_format *dateFormat = nullptr;
    lxw_format *titleFormat = nullptr;
    QString sheetName;
    // Count of sheets made under the current name. After the first, each title gets " (n)".
    int sheetNumber = 0;
    // Index of the next row to write. Row 0 holds the titles.
    lxw_row_t row = 0;
    QList<Column> columns;

    void write(const QByteArray &bytes)
    {
        // errno is cleared before the write, so the value read after a failure comes from this
        // call and not from an earlier one.
        errno = 0;
        if (file->write(bytes) != bytes.size()) {
            const int error = errno;
            throw cannotWrite(path, error, file->errorString());
        }
    }

    void startXlsxSheet(const QString &name)
    {
        // A sheet name may have at most 31 characters. A continuation sheet keeps 24 characters
        // and adds " (n)", so " (2)" gives 28 characters.
        QString title = name.left(31);
        if (sheetNumber > 0)
            title = QStringLiteral("%1 (%2)").arg(name.left(24)).arg(sheetNumber + 1);
        sheet = workbook_add_worksheet(workbook, title.toUtf8().constData());
        if (!sheet)
            throw cannotWrite(path, 0, QStringLiteral("workbook_add_worksheet"));
        sheetsMade << sheet;
        ++sheetNumber;
        row = 0;
        // Titles are written again on every continuation sheet, so each sheet can be read on its
        // own.
        for (int c = 0; c < columns.size(); ++c) {
            // Wide enough for a date and time (a narrow column shows ####).
            if (columns.at(c).kind == schema::Kind::DateTime)
                check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 19, nullptr), "column");
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), columns.at(c).title.toUtf8().constData(), titleFormat),
                  "title");
        }
        row = 1;
    }
};

SheetWriter::SheetWriter(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->csv = isCsv(path);
    const QFileInfo info(path);
    // "/out/list.xlsx" gives "/out/.list.xlsx.part". Any leftover part file from an earlier run is
    // removed first.
    d->partPath = info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".part"));
    QFile::remove(d->partPath);
    if (d->csv) {
        d->file = std::make_unique<QFile>(d->partPath);
        errno = 0;
        if (!d->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int error = errno;
            throw cannotWrite(path, error, d->file->errorString());
        }
        d->write(QByteArray("\xEF\xBB\xBF"));
    } else {
        // The workbook is written out only when it closes: find out now,
        // not after a million rows, whether the folder takes the file.
        QFile probe(d->partPath);
        errno = 0;
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int error = errno;
            throw cannotWrite(path, error, probe.errorString());
        }
        // The probe leaves an empty part file behind. The workbook later writes to that same path,
        // and abort() removes it if the writer never finishes.
        probe.close();
        lxw_workbook_options options = {};
        // In constant-memory mode, each row is flushed to a temporary file under tmpdir. Rows must
        // therefore go out in ascending order, which addRow() keeps by only ever incrementing row.
        options.constant_memory = LXW_TRUE;
        const QByteArray tmp = QDir::tempPath().toUtf8();
        options.tmpdir = const_cast<char *>(tmp.constData());
        d->workbook = workbook_new_opt(d->partPath.toUtf8().constData(), &options);
        if (!d->workbook)
            throw cannotWrite(path, 0, QStringLiteral("workbook_new_opt"));
        d->dateTimeFormat = workbook_add_format(d->workbook);
        format_set_num_format(d->dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
        d->dateFormat = workbook_add_format(d->workbook);
        format_set_num_format(d->dateFormat, "yyyy-mm-dd");
        d->titleFormat = workbook_add_format(d->workbook);
        format_set_bold(d->titleFormat);
    }
}

SheetWriter::~SheetWriter()
{
    // Also reached when finish() itself threw, so a failed finish still leaves no part file
    // behind.
    if (!d->done)
        abort();
}

bool SheetWriter::isCsv(const QString &path)
{
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

void SheetWriter::addSheet(const QString &name, const QList<Column> &columns)
{
    d->columns = columns;
    if (d->csv) {
        // CSV puts all sheets in one file. From the second sheet on, a blank line and the quoted
        // name come before the titles.
        if (d->sheets > 0)
            d->write(QByteArray("\r\n") + csvField(name).toUtf8() + QByteArray("\r\n"));
        QStringList titles;
        for (const Column &c : columns)
            titles << csvField(c.title);
        d->write(titles.join(QLatin1Char(',')).toUtf8() + QByteArray("\r\n"));
        ++d->sheets;
        return;
    }
    d->sheetName = name;
    // Reset so that the first sheet under a new name gets no " (n)" suffix.
    d->sheetNumber = 0;
    d->startXlsxSheet(name);
}

void SheetWriter::addRow(const QVector<QVariant> &values)
{
    QVector<schema::Kind> kinds;
    kinds.reserve(d->columns.size());
    // Each cell takes its column's kind.
    for (const Column &column : std::as_const(d->columns))
        kinds << column.kind;
    addRow(values, kinds);
}

void SheetWriter::addRow(const QVector<QVariant> &values, const QVector<schema::Kind> &kinds)
{
    if (d->csv) {
        QStringList fields;
        // The loop runs over the sheet's columns, not over the values. A missing value becomes an
        // empty field, and extra values are dropped.
        for (int c = 0; c < d->columns.size(); ++c)
            fields << csvField(csvText(values.value(c), kinds.value(c)));
        d->write(fields.join(QLatin1Char(',')).toUtf8() + QByteArray("\r\n"));
        return;
    }
    // row starts at 1, so after 1048575 data rows it equals MaxSheetRows, and the next row opens a
    // continuation sheet under the same name.
    if (d->row >= lxw_row_t(MaxSheetRows))
        d->startXlsxSheet(d->sheetName);
    for (int c = 0; c < d->columns.size(); ++c) {
        const QVariant value = values.value(c);
        // A NULL value leaves the cell unwritten, so it stays empty.
        if (value.isNull())
            continue;
        const lxw_col_t col = lxw_col_t(c);
        switch (kinds.value(c)) {
        case schema::Kind::Integer:
        case schema::Kind::Decimal: {
            double number = 0;
            if (numberOf(value, &number)) {
                check(worksheet_write_number(d->sheet, d->row, col, number, nullptr), "number");
                continue;
            }
            // A value that is not a number falls through to the text write below, as does every
            // Text cell.
            break;
        }
        case schema::Kind::DateTime: {
            QDate date;
            QTime time;
            if (wallClockOf(value, &date, &time)) {
                // Fractions of a second are dropped, because only time.second() is passed.
                lxw_datetime when = {date.year(), date.month(),  date.day(),
                                     time.hour(), time.minute(), double(time.second())};
                // A value at exactly midnight gets the date-only format, matching what the CSV
                // path prints.
                check(worksheet_write_datetime(d->sheet, d->row, col, &when,
                                               time == QTime(0, 0) ? d->dateFormat : d->dateTimeFormat),
                      "date-time");
                continue;
            }
            break;
        }
        case schema::Kind::Text:
            break;
        }
        check(worksheet_write_string(d->sheet, d->row, col, value.toString().toUtf8().constData(), nullptr), "text");
    }
    ++d->row;
}

bool SheetWriter::writesCsv() const
{
    return d->csv;
}

// Only for a CSV writer; an xlsx writer has no file. The bytes are written unchanged, so the
// caller supplies the "\r\n" line ends.
void SheetWriter::addCsvLines(const char *utf8, qsizetype size)
{
    errno = 0;
    if (d->file->write(utf8, size) != size) {
        const int error = errno;
        throw cannotWrite(d->path, error, d->file->errorString());
    }
}

// Static, so a caller can format cells with it and build the lines for addCsvLines(); it gives the
// same bytes that addRow() writes for that cell.
QByteArray SheetWriter::csvCell(const QVariant &value, schema::Kind kind)
{
    return csvField(csvText(value, kind)).toUtf8();
}

void SheetWriter::finish()
{
    if (d->csv) {
        errno = 0;
        // close() reports nothing, so a failure to flush the buffered rows is caught here instead.
        if (!d->file->flush()) {
            const int error = errno;
            throw cannotWrite(d->path, error, d->file->errorString());
        }
        d->file->close();
    } else {
        lxw_workbook *workbook = d->workbook;
        // The pointer is cleared before closing, so abort(), which runs when closing fails, does
        // not touch the workbook again.
        d->workbook = nullptr;
        errno = 0;
        const lxw_error error = workbook_close(workbook);
        if (error != LXW_NO_ERROR) {
            const int system = errno;
            throw cannotWrite(d->path, system, QString::fromUtf8(lxw_strerror(error)));
        }
    }
    // QFile::rename does not replace an existing file, so the old target is removed first.
    QFile::remove(d->path);
    errno = 0;
    if (!QFile::rename(d->partPath, d->path)) {
        const int error = errno;
        throw cannotWrite(d->path, error);
    }
    // Marked done only after the rename, so any earlier throw leaves cleanup to abort().
    d->done = true;
}

void SheetWriter::abort()
{
    // abort() also runs after a failed finish(). Closing an already closed file does nothing, and
    // a workbook cleared by finish() is skipped.
    if (d->file)
        d->file->close();
    if (d->workbook) {
        // Dropped without being assembled (that would take as long as the
        // rows took): the rows' temporary files are closed, which deletes
        // them, and the workbook is freed.
        for (lxw_worksheet *sheet : std::as_const(d->sheetsMade))
            if (sheet->optimize_tmpfile) {
                fclose(sheet->optimize_tmpfile);
                // Cleared after fclose, so that nothing later uses the closed stream.
                sheet->optimize_tmpfile = nullptr;
            }
        lxw_workbook_free(d->workbook);
        d->workbook = nullptr;
    }
    // Also removes the empty probe file made by the constructor.
    QFile::remove(d->partPath);
    d->done = true;
}
