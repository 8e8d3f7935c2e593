#pragma once
#include "data/schema.h"

#include <QVariant>

class QSqlQuery;
struct pg_result;

// One cell as the dataset layer keeps it, whichever way it was read:
// integers as qint64, decimals as double, date-times as wall-clock text
// ("yyyy-MM-dd HH:mm:ss", no time zone), texts as QString, NULL as an
// invalid QVariant. What does not fit its column's kind stays as it came.
namespace cellvalue {

// A value from Qt's driver.
QVariant normalise(const QVariant &raw, schema::Kind kind);

// The PostgreSQL result the driver is reading, to take the text of a cell
// as the server sent it (the driver would build a QDateTime per date-time, a
// time-zone lookup each); nullptr on another engine.
pg_result *pgResult(const QSqlQuery &query);
// A cell of that result.
QVariant fromPg(pg_result *result, int row, int column, schema::Kind kind);

} // namespace cellvalue
