/*
 * Reads query results straight from the SQLite C API into a RowStore. open() prepares the text
 * through prepare(), steps it once so a failing query throws before any reader exists, and hands
 * the statement to SqliteReader. SqliteReader owns the statement from then on, records column
 * names and driver-style types at construction, and stores up to a limit of rows per read() call.
 * Each cell is stored by its engine storage class and the schema kind the caller passes. Errors
 * leave as DbError texts built by engineError.
 */
#include "data/sqlitereader.h"

#include "data/cellvalue.h"
#include "data/connection.h"
#include "data/dberror.h"

#include <cctype>
#include <sqlite3.h>

namespace sqlitereader {
namespace {

// The column type Qt's SQLite driver reports: from the declared type, or for
// an expression from the first row's value.
int driverType(sqlite3_stmt *statement, int column, bool haveRow)
{
    // Only whole lowercased type names match, plus a "numeric" prefix: "NUMERIC(10,2)" gives
    // Double, while "VARCHAR(20)" falls through to QString.
    if (const char *declared = sqlite3_column_decltype(statement, column); declared && *declared) {
        const QByteArray type = QByteArray(declared).toLower();
        if (type == "integer" || type == "int")
            return QMetaType::Int;
        if (type == "double" || type == "float" || type == "real" || type.startsWith("numeric"))
            return QMetaType::Double;
        if (type == "blob")
            return QMetaType::QByteArray;
        if (type == "boolean" || type == "bool")
            return QMetaType::Bool;
        return QMetaType::QString;
    }
    // Without a row, an expression column (e.g. "SELECT 1+1 WHERE 0") has no value to look at, so
    // its type stays unknown.
    if (!haveRow)
        return QMetaType::UnknownType;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    case SQLITE_TEXT:
        return QMetaType::QString;
    default:
        return QMetaType::UnknownType;
    }
}

class SqliteReader : public RowReader
{
public:
    SqliteReader(sqlite3_stmt *statement, bool rowWaiting) : m_statement(statement), m_rowWaiting(rowWaiting)
    {
        // When open's first step gave SQLITE_DONE, the reader starts at its end and read() returns
        // 0 without stepping again.
        m_atEnd = !rowWaiting;
        const int columns = sqlite3_column_count(statement);
        for (int i = 0; i < columns; ++i) {
            // Double quotes are dropped from the names, so a name reported as "\"price\"" is
            // listed as price.
            m_names << QString::fromUtf8(sqlite3_column_name(statement, i)).remove(QLatin1Char('"'));
            // Types are fixed here from the first row alone; later rows with other storage classes
            // do not change them.
            m_driverTypes << driverType(statement, i, rowWaiting);
        }
    }
    // Destroying the reader finalizes the statement, so nobody else may finalize it.
    ~SqliteReader() override { sqlite3_finalize(m_statement); }

    // Returns the rows stored by this call. For 250 rows and a limit of 100, calls return 100,
    // 100, 50, then 0. The row open() already stepped counts toward the limit without a new step.
    int read(RowStore &store, const QVector<schema::Kind> &kinds, int limit) override
    {
        int count = 0;
        while (count < limit && !m_atEnd) {
            if (!m_rowWaiting) {
                const int step = sqlite3_step(m_statement);
                if (step == SQLITE_DONE) {
                    m_atEnd = true;
                    break;
                }
                // Any other result marks the end before throwing, so later calls return 0 instead
                // of stepping a failed statement again.
                if (step != SQLITE_ROW) {
                    m_atEnd = true;
                    throw engineError(sqlite3_db_handle(m_statement), "Unable to fetch row");
                }
            }
            m_rowWaiting = false;
            storeRow(store, kinds);
            ++count;
        }
        return count;
    }

private:
    // The usual cells (numbers in number columns, texts in text columns,
    // canonical date-times) go in as the engine holds them; anything else as
    // the driver's value would after cellvalue::normalise().
    void storeRow(RowStore &store, const QVector<schema::Kind> &kinds) const
    {
        // The column count comes from kinds, which must hold one entry per result column.
        const int columns = int(kinds.size());
        store.beginRow(columns);
        for (int i = 0; i < columns; ++i) {
            const schema::Kind kind = kinds[i];
            switch (sqlite3_column_type(m_statement, i)) {
            case SQLITE_NULL:
                store.addNull();
                continue;
            // An integer 5 goes in as 5.0 in a Decimal column and as text in a Text column.
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(m_statement, i);
                if (kind == schema::Kind::Integer)
                    store.addInteger(v);
                else if (kind == schema::Kind::Decimal)
                    store.addDouble(double(v));
                else if (kind == schema::Kind::Text)
                    cellvalue::storeIntegerText(store, v);
                else
                    store.addValue(cellvalue::normalise(v, kind));
                continue;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(m_statement, i);
                if (kind == schema::Kind::Decimal)
                    store.addDouble(v);
                else
                    store.addValue(cellvalue::normalise(v, kind));
                continue;
            }
            case SQLITE_TEXT: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, i));
                const int length = sqlite3_column_bytes(m_statement, i);
                // A text in a DateTime column goes in unchanged only when isWallClock accepts it;
                // otherwise it goes through normalise.
                if (kind == schema::Kind::Text ||
                    (kind == schema::Kind::DateTime && cellvalue::isWallClock(text, length)))
                    store.addText(text, length);
                else
                    store.addValue(cellvalue::normalise(QString::fromUtf8(text, length), kind));
                continue;
            }
            // NULL, INTEGER, FLOAT and TEXT are handled above, so only blobs reach here.
            default: { // a blob
                const char *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, i));
                const int length = sqlite3_column_bytes(m_statement, i);
                store.addValue(cellvalue::normalise(QByteArray(bytes, length), kind));
            }
            }
        }
        store.endRow();
    }

    sqlite3_stmt *m_statement;
    bool m_rowWaiting; // the current step holds a row not stored yet
};

} // namespace

DbError engineError(sqlite3 *db, const char *what)
{
    // For example "no such table: x Unable to execute statement".
    return DbError(QString::fromUtf8(sqlite3_errmsg(db)) + QLatin1Char(' ') + QString::fromLatin1(what));
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, unsigned flags)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), flags, &statement, &tail) != SQLITE_OK)
        throw engineError(db, "Unable to execute statement");
    // A text holding only blanks or comments prepares without error but gives no statement; that
    // is refused.
    if (!statement)
        throw DbError(QStringLiteral("Unable to execute statement"));
    // Anything but blanks and semicolons after the first statement refuses the text. "SELECT 1;; "
    // passes, while "SELECT 1; SELECT 2" and "SELECT 1; -- note" are refused.
    for (const char *rest = tail; rest && rest < text.constData() + text.size(); ++rest)
        if (!std::isspace(static_cast<unsigned char>(*rest)) && *rest != ';') {
            // The caller never receives this statement, so it is finalized here.
            sqlite3_finalize(statement);
            throw DbError(QStringLiteral("Unable to execute multiple statements at a time"));
        }
    return statement;
}

std::unique_ptr<RowReader> open(Connection &connection, const QString &sql)
{
    sqlite3 *db = connection.sqliteHandle();
    // A connection without a SQLite handle gives nullptr, not an exception.
    if (!db)
        return nullptr;
    sqlite3_stmt *statement = prepare(db, sql);
    const int step = sqlite3_step(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        // The message is taken while the failed step's error is still the handle's last one.
        const DbError error = engineError(db, "Unable to fetch row");
        sqlite3_finalize(statement);
        throw error;
    }
    return std::make_unique<SqliteReader>(statement, step == SQLITE_ROW);
}

} // namespace sqlitereader
