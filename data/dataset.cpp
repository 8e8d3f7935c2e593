#include "data/dataset.h"

#include "data/dberror.h"
#include "data/textutil.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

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

QDateTime parseDateTime(const QString &text)
{
    const QString t = textutil::trim(text);
    static const char *const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                                          "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy/M/d H:mm:ss",
                                          "yyyy/M/d H:mm", "yyyy-M-d H:mm:ss", "yyyy-M-d H:mm"};
    for (const char *format : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    for (const char *format : {"yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(format));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return QDateTime();
}

} // namespace

DataSet::DataSet(Connection &connection, QObject *parent) : QObject(parent), m_connection(connection) {}

void DataSet::setSql(const QString &sql)
{
    m_sql = sql;
}

void DataSet::open(const QString &sql)
{
    close();
    setSql(sql);
    open();
}

void DataSet::openForAppend(const QString &table)
{
    open(QStringLiteral("select * from %1 where 1=0").arg(table));
}

void DataSet::open()
{
    if (isOpen())
        close();
    m_connection.beforeStatement();
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!query.exec(m_sql))
        throw DbError(query.lastError().text());
    m_table = singleTable(m_sql);
    loadResult(query);
    m_state = State::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit reset();
    emit currentRowChanged(m_current);
}

void DataSet::loadResult(QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    m_columns.clear();
    m_kinds.clear();
    m_rows.clear();
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        m_columns << name;
        std::optional<schema::Kind> kind;
        if (!m_table.isEmpty())
            kind = schema::columnKind(m_table, name);
        if (!kind)
            kind = schema::columnKindAnywhere(name);
        m_kinds << (kind ? *kind : kindOfDriverType(record.field(i).metaType().id()));
    }
    while (query.next()) {
        QVector<QVariant> row(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row[i] = normalise(query.value(i), m_kinds[i]);
        m_rows.append(row);
    }
}

void DataSet::close()
{
    const bool wasOpen = isOpen();
    m_state = State::Closed;
    m_rows.clear();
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

QVariant DataSet::normalise(const QVariant &raw, schema::Kind kind) const
{
    if (raw.isNull())
        return QVariant();
    switch (kind) {
    case schema::Kind::Integer: {
        bool ok = false;
        const qint64 v = raw.toLongLong(&ok);
        if (ok)
            return v;
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(qint64(d)) : raw;
    }
    case schema::Kind::Decimal: {
        bool ok = false;
        const double v = raw.toDouble(&ok);
        return ok ? QVariant(v) : raw;
    }
    case schema::Kind::DateTime: {
        if (raw.metaType().id() == QMetaType::QDateTime)
            return raw.toDateTime();
        if (raw.metaType().id() == QMetaType::QDate)
            return QDateTime(raw.toDate(), QTime(0, 0));
        const QDateTime dt = parseDateTime(raw.toString());
        return dt.isValid() ? QVariant(dt) : raw;
    }
    case schema::Kind::Text:
        if (raw.metaType().id() == QMetaType::Double)
            return textutil::general(raw.toDouble());
        if (raw.metaType().id() == QMetaType::QDateTime)
            return raw.toDateTime().toString(DateTimeFormat);
        return raw.toString();
    }
    return raw;
}

QString DataSet::displayText(const QVariant &value, schema::Kind kind)
{
    if (value.isNull())
        return QString();
    switch (kind) {
    case schema::Kind::Decimal:
        if (value.metaType().id() == QMetaType::Double)
            return textutil::general(value.toDouble());
        return value.toString();
    case schema::Kind::DateTime:
        if (value.metaType().id() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            // A date without time of day shows as the date alone.
            if (dt.time() == QTime(0, 0))
                return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            return dt.toString(DateTimeFormat);
        }
        return value.toString();
    case schema::Kind::Integer:
    case schema::Kind::Text:
        return value.toString();
    }
    return value.toString();
}

void DataSet::setCurrentRow(int row)
{
    if (row < 0 || row >= m_rows.size() || row == m_current) {
        if (row >= 0 && row < m_rows.size())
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
    if (m_rows.isEmpty()) {
        m_eof = true;
        return;
    }
    setCurrentRow(0);
    m_eof = false;
}

void DataSet::next()
{
    if (m_current + 1 >= m_rows.size()) {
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
    if (m_current < 0 || m_current >= m_rows.size())
        throw DbError(QStringLiteral("数据集中没有当前记录"));
}

QVariant DataSet::value(const QString &name) const
{
    const int index = requireField(name);
    if (m_current < 0)
        return QVariant(); // an empty result reads as NULL
    return m_rows[m_current][index];
}

bool DataSet::isNull(const QString &name) const
{
    return value(name).isNull();
}

QString DataSet::asText(const QString &name) const
{
    const int index = requireField(name);
    if (m_current < 0)
        return QString();
    return displayText(m_rows[m_current][index], m_kinds[index]);
}

double DataSet::asFloat(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::QString) {
        double d = 0;
        if (!textutil::parseNumber(v.toString(), &d))
            throw DbError(QStringLiteral("“%1”不是有效的数字").arg(v.toString()));
        return d;
    }
    if (v.metaType().id() == QMetaType::QDateTime)
        throw DbError(QStringLiteral("字段 %1 不是数字").arg(name));
    return v.toDouble();
}

qint64 DataSet::asInteger(const QString &name) const
{
    const QVariant v = value(name);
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
    const QVariant v = value(name);
    if (v.isNull())
        return QDateTime();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QDateTime dt = parseDateTime(v.toString());
    if (!dt.isValid())
        throw DbError(QStringLiteral("“%1”不是有效的日期时间").arg(v.toString()));
    return dt;
}

QVariant DataSet::valueAt(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return QVariant();
    return m_rows[row][column];
}

QString DataSet::textAt(int row, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    return displayText(valueAt(row, column), m_kinds[column]);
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
    m_rows.append(QVector<QVariant>(m_columns.size()));
    m_state = State::Insert;
    m_current = int(m_rows.size()) - 1;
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
    m_before = m_rows[m_current];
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
        const QDateTime dt = parseDateTime(t);
        if (!dt.isValid())
            throw DbError(QStringLiteral("“%1”不是有效的日期时间(字段 %2)").arg(text, m_columns[column]));
        return dt;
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
    m_rows[m_current][index] = convertText(index, text);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setFloat(const QString &name, double value)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    m_rows[m_current][index] = m_kinds[index] == schema::Kind::Text ? QVariant(textutil::general(value))
                                                                    : normalise(value, m_kinds[index]);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setInteger(const QString &name, qint64 value)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    m_rows[m_current][index] = normalise(value, m_kinds[index]);
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setDateTime(const QString &name, const QDateTime &value)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    // Whole seconds: what both engines store.
    QDateTime seconds = value;
    if (seconds.isValid())
        seconds.setTime(QTime(value.time().hour(), value.time().minute(), value.time().second()));
    m_rows[m_current][index] =
        !seconds.isValid() ? QVariant()
                           : (m_kinds[index] == schema::Kind::Text ? QVariant(seconds.toString(DateTimeFormat))
                                                                   : QVariant(seconds));
    m_changed[index] = true;
    emit rowChanged(m_current);
}

void DataSet::setDate(const QString &name, const QDate &value)
{
    setDateTime(name, value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

void DataSet::setNull(const QString &name)
{
    requireEditing("设置字段");
    const int index = requireField(name);
    m_rows[m_current][index] = QVariant();
    m_changed[index] = true;
    emit rowChanged(m_current);
}

QVariant DataSet::bindValue(int column, const QVariant &value) const
{
    if (value.isNull())
        return QVariant(QMetaType(QMetaType::QString)); // NULL
    switch (m_kinds[column]) {
    case schema::Kind::Integer:
        return value.toLongLong();
    case schema::Kind::Decimal:
        // Sent as decimal text so that PostgreSQL keeps the exact number.
        return value.metaType().id() == QMetaType::Double ? textutil::general(value.toDouble()) : value.toString();
    case schema::Kind::DateTime:
        // Sent as wall-clock text: no engine or driver shifts it by a time zone.
        return value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().toString(DateTimeFormat)
                                                             : value.toString();
    case schema::Kind::Text:
        return value.toString();
    }
    return value;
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

QVector<QVariant> DataSet::runReturningRow(QSqlQuery &query)
{
    if (!query.exec())
        throw DbError(query.lastError().text());
    QVector<QVariant> row;
    if (query.next()) {
        row.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row[i] = normalise(query.value(i), m_kinds[i]);
    }
    return row;
}

void DataSet::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const QString returning = QStringLiteral(" returning ") + m_columns.join(QLatin1Char(','));
    m_connection.beforeStatement();
    QSqlQuery query(m_connection.database());
    QStringList names;
    QVariantList values;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_changed[i]) {
            names << m_columns[i];
            values << bindValue(i, m_rows[m_current][i]);
        }

    if (m_state == State::Insert) {
        QString sql;
        if (names.isEmpty()) {
            sql = QStringLiteral("insert into %1 default values").arg(m_table);
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(m_table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        if (!query.prepare(sql + returning))
            throw DbError(query.lastError().text());
        for (const QVariant &v : values)
            query.addBindValue(v);
        const QVector<QVariant> stored = runReturningRow(query);
        if (!stored.isEmpty())
            m_rows[m_current] = stored;
    } else {
        if (!names.isEmpty()) {
            const QString key = keyColumn();
            if (key.isEmpty())
                throw DbError(QStringLiteral("表 %1 没有主键,不能修改记录").arg(m_table));
            QStringList sets;
            for (const QString &name : names)
                sets << name + QStringLiteral("=?");
            const QString sql = QStringLiteral("update %1 set %2 where %3=?")
                                    .arg(m_table, sets.join(QLatin1Char(',')), key);
            if (!query.prepare(sql + returning))
                throw DbError(query.lastError().text());
            for (const QVariant &v : values)
                query.addBindValue(v);
            query.addBindValue(m_before[fieldIndex(key)].toLongLong());
            const QVector<QVariant> stored = runReturningRow(query);
            if (stored.isEmpty())
                throw DbError(QStringLiteral("这条记录已被删除,修改没有保存"));
            m_rows[m_current] = stored;
        }
    }
    m_state = State::Browse;
    m_before.clear();
    emit rowChanged(m_current);
}

void DataSet::cancel()
{
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows.removeAt(row);
        m_state = State::Browse;
        m_current = m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1);
        emit rowRemoved(row);
        emit currentRowChanged(m_current);
    } else if (m_state == State::Edit) {
        m_rows[m_current] = m_before;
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
    m_connection.beforeStatement();
    QSqlQuery query(m_connection.database());
    if (!query.prepare(QStringLiteral("delete from %1 where %2=?").arg(m_table, key)))
        throw DbError(query.lastError().text());
    query.addBindValue(m_rows[m_current][fieldIndex(key)].toLongLong());
    if (!query.exec())
        throw DbError(query.lastError().text());
    const int row = m_current;
    m_rows.removeAt(row);
    m_current = m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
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
