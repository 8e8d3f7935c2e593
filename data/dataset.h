#pragma once
#include "data/connection.h"
#include "data/rowreader.h"
#include "data/rowstore.h"
#include "data/schema.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

class QSqlQuery;

// A query over the shared connection, read by column name (Latin letters
// without regard to case) and written back row by row. Every failure throws
// DbError with the database's own message; a text that does not fit a number
// or date-time column is refused before anything is written.
//
// Reading years of data. open() runs the statement and reads its first rows
// only (a page); further rows are read when they are asked for: by next(),
// by a row index (setCurrentRow, valueAt, textAt), by a grid scrolling down
// (fetchMore), or all at once by recordCount() on PostgreSQL. Rows read are
// kept packed (RowStore), about the size of their text. So:
//   - walking a result with first()/next()/eof() keeps memory flat until the
//     end; a window that walks to add up totals should let the database add
//     them up (sum/count in SQL) when the result may be large;
//   - recordCount() is exact: on SQLite the engine counts the rows not read
//     yet (count(*) over the statement), on PostgreSQL the rest is read;
//   - fetchedCount()/hasMoreRows()/fetchMore() are for grids.
// On PostgreSQL a result still being read holds the connection; any other
// statement (of any dataset, or Connection::exec) first reads its remaining
// rows (Connection::beforeStatement), so windows need not care. On SQLite the
// statement stays open beside others.
// Rows are read past the driver where it pays: SQLite statements are stepped
// on the engine's own handle, PostgreSQL rows taken from libpq's result, and
// their cells go into the store as the engine's UTF-8 bytes and numbers.
// Date-times are wall-clock values without a zone: asText/textAt give
// "yyyy-MM-dd HH:mm:ss" (a date alone when the time is 00:00:00) without
// consulting any time zone; asDateTime()/value() build a local QDateTime
// from the wall-clock date and time, one conversion per call.
class DataSet : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Browse, Edit, Insert };

    // Watches every row this dataset writes (post), inside one transaction
    // with the write: what the watcher writes commits or rolls back with the
    // row, and a watcher that throws DbError before the write refuses it
    // (nothing is written, the row stays in editing).
    struct RowWrite
    {
        QString table;
        QStringList columns;
        bool inserted = false;
        QVector<bool> changed; // the columns the write sets
        QVector<QVariant> before; // the row as read (empty for a new row)
        QVector<QVariant> after; // the values to write; the row as stored after the write
        QVector<schema::Kind> kinds;
        qint64 key = 0; // the key of the row (after the write for a new row)
    };
    class WriteWatcher
    {
    public:
        virtual ~WriteWatcher() = default;
        virtual void beforeWrite(Connection &connection, const RowWrite &write) = 0;
        virtual void afterWrite(Connection &connection, const RowWrite &write) = 0;
    };
    // Not owned; nullptr for none.
    void setWriteWatcher(WriteWatcher *watcher) { m_watcher = watcher; }

    explicit DataSet(Connection &connection, QObject *parent = nullptr);
    ~DataSet() override;

    // Statement and result.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void open(); // runs the statement; the first row becomes current
    void open(const QString &sql);
    // Opens the table's columns with no rows, ready to append: a window that
    // only adds rows never loads years of old ones.
    void openForAppend(const QString &table);
    void close();
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }

    // Runs a statement that returns no rows, through this dataset's connection.
    void execSql(const QString &sql);

    // Rows.
    int recordCount() const; // exact; see above
    bool isEmpty() const;
    int fetchedCount() const { return m_store.size(); } // rows read so far
    bool hasMoreRows() const { return m_reader != nullptr; }
    int fetchMore(int rows = PageRows); // returns how many came
    static constexpr int PageRows = 256;
    int currentRow() const { return m_current; } // -1 when there is none
    bool hasCurrentRow() const { return isOpen() && m_current >= 0; }
    void setCurrentRow(int row);
    void first();
    void next();
    bool eof() const { return m_eof; }

    // Columns of the current row.
    QStringList fieldNames() const { return m_columns; }
    int fieldIndex(const QString &name) const; // -1 when missing
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    bool isNull(const QString &name) const;
    QVariant value(const QString &name) const;
    QString asText(const QString &name) const; // NULL -> ""
    double asFloat(const QString &name) const; // NULL -> 0
    qint64 asInteger(const QString &name) const;
    QDateTime asDateTime(const QString &name) const; // NULL -> invalid

    // Cell access by position, for grids.
    QVariant valueAt(int row, int column) const;
    QString textAt(int row, int column) const;
    schema::Kind kindAt(int column) const { return m_kinds.value(column); }

    // Changes.
    void append();
    void edit();
    void setText(const QString &name, const QString &text);
    void setFloat(const QString &name, double value);
    void setInteger(const QString &name, qint64 value);
    void setDateTime(const QString &name, const QDateTime &value);
    void setDate(const QString &name, const QDate &value);
    void setNull(const QString &name);
    // The column's new value is an SQL expression the database computes in
    // the write itself (from other rows, say); the stored value comes back
    // with the row. Never put typed text in it: it is not quoted.
    void setExpression(const QString &name, const QString &sqlExpression);
    void post();
    // One more expression for the next post()'s "returning" list, evaluated
    // by the database in the same statement as the write (a lock taken
    // together with the new row, say); its value is postedExtra() afterwards.
    void setPostExtra(const QString &expression) { m_postExtra = expression; }
    QVariant postedExtra() const { return m_postedExtra; }
    void cancel();
    void deleteCurrent();

    // Checks a text against a column's kind without setting it; throws DbError.
    void checkText(const QString &name, const QString &text) const;

    QString tableName() const { return m_table; }
    Connection &connection() const { return m_connection; }

    // The display text of a stored value of the given kind. A date-time shows
    // with its time of day, midnight too, so that a column reads alike from
    // top to bottom; in a column of days (`days`, see schema::holdsDays)
    // midnight shows as the date alone.
    static QString displayText(const QVariant &value, schema::Kind kind, bool days = false);

signals:
    // Every change is announced before it is made, as Qt's models do: a
    // reset by aboutToReset() (pairs nest: a reset ends when every announced
    // one has been followed by reset()), a removal by rowAboutToBeRemoved().
    // Rows inserted or fetched at the end are announced after they are
    // stored: a model counts them in only when told.
    void aboutToReset();
    void reset(); // opened or closed: columns and rows replaced
    void rowAboutToBeRemoved(int row);
    void rowChanged(int row); // a row's values changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void rowsFetched(int first, int last); // rows read from the result and added at the end

private:
    int requireField(const QString &name) const;
    void requireRow() const;
    void requireEditing(const char *action) const;
    QVariant convertText(int column, const QString &text) const;
    QVariant bindValue(int column, const QVariant &value) const;
    QString keyColumn() const;
    // A write through rowwriter; the row it returned in the columns' kinds.
    QVector<QVariant> runWrite(const QString &sql, const QVariantList &values);
    void setColumns(const QStringList &names, const QVector<int> &driverTypes);
    int readRows(int limit) const; // from the open result; returns how many
    bool haveRow(int row) const; // reads up to that row when needed
    void finishQuery() const;
    void showFirstPage(); // of a statement just started
    QVector<QVariant> currentValues() const;
    void storeCurrent(const QVector<QVariant> &values);

    Connection &m_connection;
    QString m_sql;
    QString m_table; // set when the statement reads one table
    QStringList m_columns;
    QVector<schema::Kind> m_kinds;
    mutable RowStore m_store;
    mutable std::unique_ptr<RowReader> m_reader; // the result while rows are left to read
    mutable qint64 m_readFromQuery = 0;
    mutable qint64 m_queryTotal = -1; // counted by the engine
    int m_current = -1;
    bool m_eof = true;
    State m_state = State::Closed;
    QVector<QVariant> m_before; // the row as it was before editing
    QVector<bool> m_changed;
    QString m_postExtra;
    QHash<int, QString> m_expressions;
    QVariant m_postedExtra;
    WriteWatcher *m_watcher = nullptr;
};

// One column of a statement's rows, as text, in the order the database
// returns them: the entries of a list box (operators, fee items, payment
// methods). Runs on a dataset of its own.
QStringList columnTexts(Connection &connection, const QString &sql, const QString &column);
