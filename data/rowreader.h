#pragma once
#include "data/rowstore.h"
#include "data/schema.h"

#include <QStringList>
#include <QVector>

// A statement's result still being read, row by row into a RowStore. One
// implementation per way of reading (sqlitereader.h: on the SQLite handle
// itself; postgresreader.h: on the libpq session itself; driverreader.h:
// through Qt's driver, where neither handle is at hand). The dataset keeps
// one while rows are left; destroying it ends the statement.
class RowReader
{
public:
    virtual ~RowReader() = default;

    // Reads up to `limit` rows into the store, each cell in its column's
    // kind, and returns how many. At the result's end it reads fewer and
    // atEnd() turns true. Throws DbError: the rows stored before the failure
    // stay, and the reader is at its end.
    virtual int read(RowStore &store, const QVector<schema::Kind> &kinds, int limit) = 0;
    bool atEnd() const { return m_atEnd; }

    // The result's column names, and the type the driver reports for each
    // (a QMetaType id), for columns the schema does not know.
    const QStringList &names() const { return m_names; }
    const QVector<int> &driverTypes() const { return m_driverTypes; }

protected:
    QStringList m_names;
    QVector<int> m_driverTypes;
    bool m_atEnd = false;
};
