#pragma once
#include "data/rowstore.h"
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

// What an engine's text stands for in a column of the kind: the one parser
// of cell texts (PostgreSQL's cells, SQLite texts in other columns). An
// integer or decimal when the whole text is one; a date-time's canonical
// wall-clock text when it is not in that form already; otherwise the text
// as it came (Kept).
struct ParsedText
{
    enum class Is { Integer, Decimal, Canonical, Kept } is = Is::Kept;
    qint64 integer = 0;
    double decimal = 0;
    QString canonical;
};
ParsedText parseText(const char *text, qsizetype length, schema::Kind kind);

// Stores an engine's text into the row being written, parsed as above.
void storeText(RowStore &store, const char *text, qsizetype length, schema::Kind kind);
// Stores an integer as its decimal text (a number in a text column).
void storeIntegerText(RowStore &store, qint64 value);

// "yyyy-MM-dd HH:mm:ss" with a real date and time: the form the client keeps
// date-times in, and what both engines hand back for them.
bool isWallClock(const char *text, qsizetype length);

} // namespace cellvalue
