#pragma once
#include "data/connection.h"
#include "data/schema.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

// A query over the shared connection whose result is held in memory: rows are
// walked in the order the database returned them, counted exactly, read and
// written by column name (Latin letters without regard to case), appended,
// edited, posted and deleted. Every failure throws DbError with the database's
// own message; a text that does not fit a number or date-time column is
// refused before anything is written.
class DataSet : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Browse, Edit, Insert };

    explicit DataSet(Connection &connection, QObject *parent = nullptr);

    // Statement and result.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void open();               // runs the statement; the first row becomes current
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
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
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
    void post();
    void cancel();
    void deleteCurrent();

    // Checks a text against a column's kind without setting it; throws DbError.
    void checkText(const QString &name, const QString &text) const;

    QString tableName() const { return m_table; }
    Connection &connection() const { return m_connection; }

    // The display text of a stored value of the given kind.
    static QString displayText(const QVariant &value, schema::Kind kind);

signals:
    void reset();                 // opened or closed: columns and rows replaced
    void rowChanged(int row);     // a row's values changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);

private:
    int requireField(const QString &name) const;
    void requireRow() const;
    void requireEditing(const char *action) const;
    QVariant convertText(int column, const QString &text) const;
    QVariant normalise(const QVariant &raw, schema::Kind kind) const;
    QVariant bindValue(int column, const QVariant &value) const;
    QString keyColumn() const;
    QVector<QVariant> runReturningRow(QSqlQuery &query);
    void loadResult(QSqlQuery &query);

    Connection &m_connection;
    QString m_sql;
    QString m_table; // set when the statement reads one table
    QStringList m_columns;
    QVector<schema::Kind> m_kinds;
    QVector<QVector<QVariant>> m_rows;
    int m_current = -1;
    bool m_eof = true;
    State m_state = State::Closed;
    QVector<QVariant> m_before; // the row as it was before editing
    QVector<bool> m_changed;
};

// One column of a statement's rows, as text, in the order the database
// returns them: the entries of a list box (operators, fee items, payment
// methods). Runs on a dataset of its own.
QStringList columnTexts(Connection &connection, const QString &sql, const QString &column);
