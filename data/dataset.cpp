#include "data/dataset.h"

#include "data/transaction.h"

#include "data/cellvalue.h"
#include "data/driverreader.h"
#include "data/rowwriter.h"
#include "data/postgresreader.h"
#include "data/sqlitereader.h"
#include "data/dberror.h"
#include "data/textutil.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <cctype>
#include <charconv>
#include <cstring>

namespace {

// "select <columns> from <one table> [where|order ...]": the table a new or
// edited row is written back to. Joins and aliases leave it empty.
QString singleTable(const QString &sql)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*select\\s+.+?\\s+from\\s+([^\\s,()]+)\\s*(?:(?:where|order)\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(sql);
    if (!match.hasMatch())
        return QString();
    static const QRegularExpression join(QStringLiteral("\\sjoin\\s"), QRegularExpression::CaseInsensitiveOption);
    if (join.match(sql).hasMatch())
        return QString();
    return match.captured(1);
}

schema::Kind kindOfDriverType(int metaType)
{
    switch (metaType) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return schema::Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return schema::Kind::Decimal;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return schema::Kind::DateTime;
    default:
        return schema::Kind::Text;
    }
}

// The local date-time of a wall-clock text (one time-zone lookup), or an
// invalid one.
QDateTime localDateTime(const QString &text)
{
    QDate date;
    QTime time;
    if (!textutil::splitWallClock(text, &date, &time))
        return QDateTime();
    return QDateTime(date, time);
}

} // namespace

DataSet::DataSet(Connection &connection, QObject *parent) : QObject(parent), m_connection(connection) {}

DataSet::~DataSet()
{
    finishQuery();
}

void DataSet::setSql(const QString &sql)
{
    m_sql = sql;
}

void DataSet::open(const QString &sql)
{
    emit aboutToReset();
    auto announced = qScopeGuard([this] { emit reset(); });
    close();
    setSql(sql);
    open();
}

void DataSet::openForAppend(const QString &table)
{
    // The columns of one of the client's tables come from its description
    // (named as the engine reports them: PostgreSQL folds Latin letters to
    // lower case); any other table's are read once per connection.
    QStringList columns;
    if (const schema::Table *known = schema::findTable(table)) {
        for (const schema::Column &column : known->columns)
            columns << (m_connection.engine() == Engine::Postgres ? column.name.toLower() : column.name);
    } else {
        columns = m_connection.tableColumns(table);
    }
    emit aboutToReset();
    close();
    setSql(QStringLiteral("select * from %1 where 1=0").arg(table));
    m_table = table;
    setColumns(columns, QVector<int>(columns.size(), QMetaType::QString));
    m_state = State::Browse;
    m_current = -1;
    m_eof = true;
    emit reset();
    emit currentRowChanged(m_current);
}

void DataSet::open()
{
    emit aboutToReset();
    // Whatever happens, the announced reset ends (showFirstPage ends it on success).
    bool ended = false;
    auto announced = qScopeGuard([this, &ended] {
        if (!ended)
            emit reset();
    });
    const auto endOnSuccess = [&ended] { ended = true; };
    if (isOpen())
        close();
    m_connection.beforeStatement();
    std::unique_ptr<RowReader> reader;
    if (m_connection.engine() == Engine::Sqlite)
        reader = sqlitereader::open(m_connection, m_sql);
    else if (m_connection.engine() == Engine::Postgres)
        reader = postgresreader::open(m_connection, m_sql);
    if (!reader)
        reader = driverreader::open(m_connection, m_sql);
    m_table = singleTable(m_sql);
    setColumns(reader->names(), reader->driverTypes());
    m_readFromQuery = 0;
    m_queryTotal = -1;
    if (!reader->atEnd()) {
        m_reader = std::move(reader);
        // A statement read past the driver must end before its handle closes.
        if (m_connection.engine() == Engine::Sqlite)
            m_connection.addOpenStatement(this, [this] { finishQuery(); });
    }
    showFirstPage();
    endOnSuccess();
}

void DataSet::showFirstPage()
{
    m_state = State::Browse;
    try {
        readRows(PageRows);
    } catch (...) {
        close();
        throw;
    }
    if (m_reader && m_connection.engine() == Engine::Postgres)
        m_connection.addPendingReader(this, [this] { readRows(std::numeric_limits<int>::max()); });
    m_current = m_store.size() == 0 ? -1 : 0;
    m_eof = m_store.size() == 0;
    emit reset();
    emit currentRowChanged(m_current);
}

void DataSet::setColumns(const QStringList &names, const QVector<int> &driverTypes)
{
    m_columns.clear();
    m_kinds.clear();
    m_store.clear();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        m_columns << name;
        std::optional<schema::Kind> kind;
        if (!m_table.isEmpty())
            kind = schema::columnKind(m_table, name);
        if (!kind)
            kind = schema::columnKindAnywhere(name);
        m_kinds << (kind ? *kind : kindOfDriverType(driverTypes.value(i)));
    }
}

int DataSet::readRows(int limit) const
{
    if (!m_reader)
        return 0;
    const int first = m_store.size();
    auto announce = [this, first] {
        const int count = m_store.size() - first;
        m_readFromQuery += count;
        if (m_reader && m_reader->atEnd())
            finishQuery();
        if (count > 0)
            emit const_cast<DataSet *>(this)->rowsFetched(first, first + count - 1);
        return count;
    };
    try {
        m_reader->read(m_store, m_kinds, limit);
    } catch (...) {
        announce(); // the rows read before the failure stay, and are shown
        throw;
    }
    return announce();
}

void DataSet::finishQuery() const
{
    if (!m_reader)
        return;
    m_connection.removeOpenStatement(this);
    m_connection.removePendingReader(this);
    m_reader.reset();
}

int DataSet::fetchMore(int rows)
{
    return readRows(rows);
}

bool DataSet::haveRow(int row) const
{
    if (row < 0)
        return false;
    if (row >= m_store.size() && hasMoreRows())
        readRows(std::max(PageRows, row + 1 - m_store.size()));
    return row < m_store.size();
}

int DataSet::recordCount() const
{
    if (!hasMoreRows())
        return m_store.size();
    if (m_connection.engine() == Engine::Postgres) {
        readRows(std::numeric_limits<int>::max());
        return m_store.size();
    }
    // The engine counts what is left; no rows come to the client.
    if (m_queryTotal < 0) {
        QSqlQuery count(m_connection.database());
        if (!count.exec(QStringLiteral("select count(*) from (%1) as counted").arg(m_sql)) || !count.next())
            throw DbError(count.lastError().text());
        m_queryTotal = count.value(0).toLongLong();
    }
    return int(m_store.size() + std::max<qint64>(0, m_queryTotal - m_readFromQuery));
}

bool DataSet::isEmpty() const
{
    return !haveRow(0);
}

void DataSet::close()
{
    const bool wasOpen = isOpen();
    if (wasOpen)
        emit aboutToReset();
    finishQuery();
    m_state = State::Closed;
    m_store.clear();
    m_columns.clear();
    m_kinds.clear();
    m_current = -1;
    m_eof = true;
    if (wasOpen) {
        emit reset();
        emit currentRowChanged(-1);
    }
}

void DataSet::execSql(const QString &sql)
{
    m_connection.exec(sql);
}

QString DataSet::displayText(const QVariant &value, schema::Kind kind, bool days)
{
    if (value.isNull())
        return QString();
    switch (kind) {
    case schema::Kind::Decimal:
        if (value.metaType().id() == QMetaType::Double)
            return textutil::general(value.toDouble());
        return value.toString();
    case schema::Kind::DateTime: {
        QString text = value.metaType().id() == QMetaType::QDateTime
                           ? textutil::wallClock(value.toDateTime().date(), value.toDateTime().time())
                           : value.toString();
        // A day (a due date is one) shows as the date alone; any other
        // date-time with its time of day, midnight too.
        if (days && text.size() == 19 && text.endsWith(QLatin1String(" 00:00:00")))
            text.truncate(10);
        return text;
    }
    case schema::Kind::Integer:
    case schema::Kind::Text:
        return value.toString();
    }
    return value.toString();
}

QVector<QVariant> DataSet::currentValues() const
{
    return m_store.row(m_current, int(m_columns.size()));
}

void DataSet::storeCurrent(const QVector<QVariant> &values)
{
    m_store.replace(m_current, values);
}

void DataSet::setCurrentRow(int row)
{
    if (!haveRow(row) || row == m_current) {
        if (row >= 0 && row < m_store.size())
            m_eof = false;
        return;
    }
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    m_current = row;
    m_eof = false;
    emit currentRowChanged(m_current);
}

void DataSet::first()
{
    if (!haveRow(0)) {
        m_eof = true;
        return;
    }
    setCurrentRow(0);
    m_eof = false;
}

void DataSet::next()
{
    if (!haveRow(m_current + 1)) {
        m_eof = true;
        return;
    }
    setCurrentRow(m_current + 1);
}

int DataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSet::requireField(const QString &name) const
{
    if (!isOpen())
        throw DbError(QStringLiteral("数据集没有打开,不能读取字段 %1").arg(name));
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("找不到字段 %1").arg(name));
    return index;
}

void DataSet::requireRow() const
{
    if (m_current < 0 || m_current >= m_store.size())
        throw DbError(QStringLiteral("数据集中没有当前记录"));
}

QVariant DataSet::value(const QString &name) const
{
    const int index = requireField(name);
    if (m_current < 0)
        return QVariant(); // an empty result reads as NULL
    return valueAt(m_current, index);
}

bool DataSet::isNull(const QString &name) const
{
    const int index = requireField(name);
    return m_current < 0 || m_store.cell(m_current, index).isNull();
}

QString DataSet::asText(const QString &name) const
{
    const int index = requireField(name);
    if (m_current < 0)
        return QString();
    return displayText(m_store.cell(m_current, index), m_kinds[index], schema::holdsDays(m_columns[index]));
}

double DataSet::asFloat(const QString &name) const
{
    const int index = requireField(name);
    const QVariant v = m_current < 0 ? QVariant() : m_store.cell(m_current, index);
    if (v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::QString) {
        double d = 0;
        if (m_kinds[index] == schema::Kind::DateTime || !textutil::parseNumber(v.toString(), &d))
            throw DbError(m_kinds[index] == schema::Kind::DateTime
                              ? QStringLiteral("字段 %1 不是数字").arg(name)
                              : QStringLiteral("“%1”不是有效的数字").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

qint64 DataSet::asInteger(const QString &name) const
{
    const int index = requireField(name);
    const QVariant v = m_current < 0 ? QVariant() : m_store.cell(m_current, index);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok)
        return i;
    const double d = asFloat(name);
    return qint64(d);
}

QDateTime DataSet::asDateTime(const QString &name) const
{
    const int index = requireField(name);
    const QVariant v = m_current < 0 ? QVariant() : m_store.cell(m_current, index);
    if (v.isNull())
        return QDateTime();
    QDateTime dt = localDateTime(v.toString());
    if (!dt.isValid())
        throw DbError(QStringLiteral("“%1”不是有效的日期时间").arg(v.toString()));
    return dt;
}

QVariant DataSet::valueAt(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || !haveRow(row))
        return QVariant();
    QVariant v = m_store.cell(row, column);
    if (m_kinds[column] == schema::Kind::DateTime && !v.isNull()) {
        const QDateTime dt = localDateTime(v.toString());
        return dt.isValid() ? QVariant(dt) : v;
    }
    return v;
}

QString DataSet::textAt(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || !haveRow(row))
        return QString();
    const schema::Kind kind = m_kinds[column];
    return displayText(m_store.cell(row, column), kind,
                       kind == schema::Kind::DateTime && schema::holdsDays(m_columns[column]));
}

void DataSet::requireEditing(const char *action) const
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("数据集不在编辑状态,不能%1").arg(QString::fromUtf8(action)));
}

void DataSet::append()
{
    if (!isOpen())
        throw DbError(QStringLiteral("数据集没有打开,不能追加记录"));
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("只有单表查询的结果才能追加记录"));
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    m_before.clear();
    m_changed = QVector<bool>(m_columns.size(), false);
    m_store.append(QVector<QVariant>(m_columns.size()));
    m_state = State::Insert;
    m_current = m_store.size() - 1;
    m_eof = false;
    emit rowInserted(m_current);
    emit currentRowChanged(m_current);
}

void DataSet::edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (!isOpen())
        throw DbError(QStringLiteral("数据集没有打开,不能修改记录"));
    requireRow();
    if (m_table.isEmpty())
        throw DbError(QStringLiteral("只有单表查询的结果才能修改记录"));
    m_before = currentValues();
    m_changed = QVector<bool>(m_columns.size(), false);
    m_state = State::Edit;
}

QVariant DataSet::convertText(int column, const QString &text) const
{
    const QString t = textutil::trim(text);
    switch (m_kinds[column]) {
    case schema::Kind::Text:
        return text;
    case schema::Kind::Integer: {
        if (t.isEmpty())
            return QVariant();
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("“%1”不是有效的整数(字段 %2)").arg(text, m_columns[column]));
        return v;
    }
    case schema::Kind::Decimal: {
        if (t.isEmpty())
            return QVariant();
        double v = 0;
        if (!textutil::parseNumber(t, &v))
            throw DbError(QStringLiteral("“%1”不是有效的数字(字段 %2)").arg(text, m_columns[column]));
        return t; // the decimal as typed: no round trip through a double
    }
    case schema::Kind::DateTime: {
        if (t.isEmpty())
            return QVariant();
        const QString canonical = textutil::wallClock(t);
        if (canonical.isNull())
            throw DbError(QStringLiteral("“%1”不是有效的日期时间(字段 %2)").arg(text, m_columns[column]));
        return canonical;
    }
    }
    return text;
}

void DataSet::checkText(const QString &name, const QString &text) const
{
    convertText(requireField(name), text);
}

void DataSet::setText(const QString &name, const QString &text)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    QVector<QVariant> row = currentValues();
    row[index] = convertText(index, text);
    storeCurrent(row);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setFloat(const QString &name, double value)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    QVector<QVariant> row = currentValues();
    row[index] = m_kinds[index] == schema::Kind::Text ? QVariant(textutil::general(value))
                                                      : cellvalue::normalise(value, m_kinds[index]);
    storeCurrent(row);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setInteger(const QString &name, qint64 value)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    QVector<QVariant> row = currentValues();
    row[index] = cellvalue::normalise(value, m_kinds[index]);
    storeCurrent(row);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setDateTime(const QString &name, const QDateTime &value)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    // The wall-clock date and time in whole seconds, what both engines store.
    QVector<QVariant> row = currentValues();
    row[index] = value.isValid() ? QVariant(textutil::wallClock(value.date(), value.time())) : QVariant();
    storeCurrent(row);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setDate(const QString &name, const QDate &value)
{
    setDateTime(name, value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

void DataSet::setExpression(const QString &name, const QString &sqlExpression)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    m_expressions.insert(index, sqlExpression);
    m_changed[index] = true;
}

void DataSet::setNull(const QString &name)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    QVector<QVariant> row = currentValues();
    row[index] = QVariant();
    storeCurrent(row);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

QVariant DataSet::bindValue(int column, const QVariant &value) const
{
    return rowwriter::bindValue(m_kinds[column], value);
}

QString DataSet::keyColumn() const
{
    if (fieldIndex(QStringLiteral("id")) >= 0)
        return m_columns[fieldIndex(QStringLiteral("id"))];
    if (const schema::Table *table = schema::findTable(m_table))
        if (!table->key.isEmpty() && fieldIndex(table->key) >= 0)
            return m_columns[fieldIndex(table->key)];
    return QString();
}

QVector<QVariant> DataSet::runWrite(const QString &sql, const QVariantList &values)
{
    const QVector<QVariant> raw = rowwriter::run(m_connection, sql, values);
    // The row's columns, then any extra value asked for (see setPostExtra).
    QVector<QVariant> row(raw.size());
    for (int i = 0; i < raw.size(); ++i)
        row[i] = i < m_columns.size() ? cellvalue::normalise(raw[i], m_kinds[i]) : raw[i];
    return row;
}

void DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    QString returning = QStringLiteral(" returning ") + m_columns.join(QLatin1Char(','));
    const bool extra = !m_postExtra.isEmpty();
    if (extra)
        returning += QLatin1Char(',') + m_postExtra;
    m_postExtra.clear();
    m_postedExtra = QVariant();
    // The row as stored, and the extra value after it when one was asked for.
    auto keep = [this, extra](QVector<QVariant> stored) {
        if (extra)
            m_postedExtra = stored.takeLast();
        storeCurrent(stored);
    };
    const QVector<QVariant> current = currentValues();
    QStringList names;
    QStringList marks; // "?" for a value, or the column's SQL expression
    QVariantList values;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_changed[i]) {
            names << m_columns[i];
            const auto expression = m_expressions.constFind(i);
            if (expression != m_expressions.constEnd()) {
                marks << *expression;
            } else {
                marks << QStringLiteral("?");
                values << bindValue(i, current[i]);
            }
        }
    m_expressions.clear();

    const bool writes = m_state == State::Insert || !names.isEmpty();
    RowWrite watched;
    std::optional<Transaction> transaction;
    if (m_watcher && writes) {
        watched.table = m_table;
        watched.columns = m_columns;
        watched.inserted = m_state == State::Insert;
        watched.changed = m_changed;
        watched.before = m_before;
        watched.after = current;
        watched.kinds = m_kinds;
        const QString key = keyColumn();
        if (!watched.inserted && !key.isEmpty())
            watched.key = m_before[fieldIndex(key)].toLongLong();
        if (!m_connection.inTransaction())
            transaction.emplace(m_connection);
        m_watcher->beforeWrite(m_connection, watched);
    }

    QVector<QVariant> written;
    if (m_state == State::Insert) {
        written = runWrite(rowwriter::insertStatement(m_table, names, marks) + returning, values);
        if (written.isEmpty())
            throw DbError(QStringLiteral("数据库没有返回新记录,记录没有保存"));
    } else if (!names.isEmpty()) {
        const QString key = keyColumn();
        if (key.isEmpty())
            throw DbError(QStringLiteral("表 %1 没有主键,不能修改记录").arg(m_table));
        values << m_before[fieldIndex(key)].toLongLong();
        written = runWrite(rowwriter::updateStatement(m_table, names, marks, key) + returning, values);
        if (written.isEmpty())
            throw DbError(QStringLiteral("这条记录已被删除,修改没有保存"));
    }
    if (m_watcher && writes) {
        watched.after = written.mid(0, m_columns.size());
        const QString key = keyColumn();
        if (!key.isEmpty())
            watched.key = watched.after[fieldIndex(key)].toLongLong();
        m_watcher->afterWrite(m_connection, watched);
        if (transaction)
            transaction->commit();
    }
    if (writes)
        keep(written);
    m_state = State::Browse;
    m_before.clear();
    emit rowChanged(m_current);
}

void DataSet::cancel()
{
    m_expressions.clear();
    if (m_state == State::Insert) {
        const int row = m_current;
        // Browsing before the removal is announced: a view that moves its
        // current row away from the row going must not post it on the way.
        m_state = State::Browse;
        emit rowAboutToBeRemoved(row);
        m_store.remove(row);
        m_current = m_store.size() == 0 ? -1 : qMin(row, m_store.size() - 1);
        emit rowRemoved(row);
        emit currentRowChanged(m_current);
    } else if (m_state == State::Edit) {
        storeCurrent(m_before);
        m_state = State::Browse;
        emit rowChanged(m_current);
    }
}

void DataSet::deleteCurrent()
{
    if (!isOpen())
        throw DbError(QStringLiteral("数据集没有打开,不能删除记录"));
    requireRow();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    const QString key = keyColumn();
    if (m_table.isEmpty() || key.isEmpty())
        throw DbError(QStringLiteral("这个查询结果不能删除记录"));
    runWrite(rowwriter::deleteStatement(m_table, key), {m_store.cell(m_current, fieldIndex(key)).toLongLong()});
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_store.remove(row);
    m_current = m_store.size() == 0 ? -1 : qMin(row, m_store.size() - 1);
    m_eof = m_store.size() == 0;
    emit rowRemoved(row);
    emit currentRowChanged(m_current);
}

QStringList columnTexts(Connection &connection, const QString &sql, const QString &column)
{
    DataSet rows(connection);
    rows.open(sql);
    QStringList texts;
    for (rows.first(); !rows.eof(); rows.next())
        texts << rows.asText(column);
    return texts;
}
