#pragma once
#include "data/schema.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class Connection;
class SideSession;
class QSqlQuery;

// A statement's rows handed over one at a time and then forgotten: a result
// of any length is read in constant memory (an export of the whole operation
// log). The statement runs beside whatever the shared connection is doing:
// on SQLite as a second statement on the same connection; on PostgreSQL on a
// session of its own, because a second statement on the shared connection
// would first read any result still being read there to its end.
// Values come as the dataset layer keeps them: integers as qint64, decimals
// as double, date-times as "yyyy-MM-dd HH:mm:ss" text, texts as QString,
// NULL as an invalid QVariant. Failures throw DbError.
class ResultStream
{
public:
    // `kinds` says how to read each column of the statement; `columns`
    // chooses which of them a row holds, in that order.
    ResultStream(Connection &connection, const QString &sql, const QVector<schema::Kind> &kinds,
                 const QVector<int> &columns);
    ~ResultStream();
    ResultStream(const ResultStream &) = delete;
    ResultStream &operator=(const ResultStream &) = delete;

    // How many rows the statement gives, counted by the engine (no rows
    // travel); the statement itself has not started yet.
    qint64 count();
    // Moves to the next row (the first on the first call); false at the end.
    bool next();
    const QVector<QVariant> &row() const { return m_row; }

    // The session the statement runs on, and the statement, for a reader
    // that takes the cells past the driver (the CSV export).
    Connection &session();
    const QString &sql() const { return m_sql; }

private:
    void start();

    std::unique_ptr<SideSession> m_side; // opened on first use
    Connection &m_connection;
    QString m_sql;
    QVector<schema::Kind> m_kinds;
    QVector<int> m_columns;
    QVector<QVariant> m_row;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_done = false;
};
