/*
 * Keeps the owner register's audit trail. Audit, set as the dataset's write watcher, is called on
 * the write's connection before and after each row write. beforeWrite refuses a paid-until change
 * when the operator lacks that right; for an update it also locks the row and copies its stored
 * values into m_stored. afterWrite compares those stored values with the written ones and records
 * one log line naming the operator, the owner and each changed column. Values are compared and
 * printed as display text, so two values that show alike count as unchanged.
 */
#include "admin/ownerregister.h"

#include "data/permissions.h"
#include "data/dberror.h"
#include "data/desksession.h"
#include "data/textutil.h"

namespace ownerregister {

QString paidUntilColumn()
{
    return QStringLiteral("截止日期");
}

namespace {

// A value as the register's grid shows it (a paid-until date as a day).
QString display(const DataSet::RowWrite &write, const QVector<QVariant> &row, int column)
{
    return textutil::trim(
        DataSet::displayText(row.value(column), write.kinds[column], schema::holdsDays(write.columns[column])));
}

// An empty display value prints as 空, so "old → new" stays readable, e.g. 面积 空 → 89.
QString shown(const DataSet::RowWrite &write, const QVector<QVariant> &row, int column)
{
    const QString text = display(write, row, column);
    return text.isEmpty() ? QStringLiteral("空") : text;
}

int columnOf(const DataSet::RowWrite &write, const QString &name)
{
    // Names match without regard to case. The result is -1 when the write has no such column.
    for (int i = 0; i < write.columns.size(); ++i)
        if (write.columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString textOf(const QVector<QVariant> &row, const DataSet::RowWrite &write, const QString &name)
{
    const int i = columnOf(write, name);
    // Returns empty text when the column is missing or the row is shorter, so the owner label
    // still forms without a room or name.
    return i < 0 || i >= row.size() ? QString() : display(write, row, i);
}

bool same(const QVariant &a, const QVariant &b, schema::Kind kind)
{
    // Compared as display text for the column's kind, so two variants that print alike count as
    // equal.
    return DataSet::displayText(a, kind) == DataSet::displayText(b, kind);
}

// Empty parts are dropped together with their space: room 3-302, no name and id 17 give 业主
// 3-302(编号 17).
QString ownerLabel(const QString &room, const QString &name, qint64 id)
{
    QString label = QStringLiteral("业主");
    if (!room.isEmpty())
        label += QLatin1Char(' ') + room;
    if (!name.isEmpty())
        label += QLatin1Char(' ') + name;
    return label + QStringLiteral("(编号 %1)").arg(id);
}

} // namespace

QString changeText(const QString &room, const QString &name, qint64 id, const QStringList &changes)
{
    return QStringLiteral("修改了") + ownerLabel(room, name, id) + QStringLiteral(": ") +
           changes.join(QStringLiteral(", "));
}

QString additionText(const QString &room, const QString &name, qint64 id, const QStringList &values)
{
    QString text = QStringLiteral("增加了") + ownerLabel(room, name, id);
    // With no values the text ends at the owner label, with no colon.
    if (!values.isEmpty())
        text += QStringLiteral(": ") + values.join(QStringLiteral(", "));
    return text;
}

Audit::Audit(QString operatorName, bool mayEditPaidUntil)
    : m_operator(std::move(operatorName)), m_mayEditPaidUntil(mayEditPaidUntil)
{
}

void Audit::beforeWrite(Connection &connection, const DataSet::RowWrite &write)
{
    const int paidUntil = columnOf(write, paidUntilColumn());
    // Cleared for every write, so an insert never carries an earlier update's values into
    // afterWrite.
    m_stored.clear();
    // An insert has no stored row to read. It is refused only when it brings a non-empty
    // paid-until and the operator lacks the right.
    if (write.inserted) {
        if (!m_mayEditPaidUntil && paidUntil >= 0 && write.changed[paidUntil] &&
            !display(write, write.after, paidUntil).isEmpty())
            throw DbError(permissions::refusalText(permissions::Command::EditPaidUntil));
        return;
    }
    // Take the row's lock first (a write that changes nothing), then read it:
    // on SQLite the database's write lock, on PostgreSQL the row's, so the
    // values read are the ones this write replaces.
    const QString key = QString::number(write.key);
    // A count other than 1 means no row with this id remains.
    if (connection.execCount(QStringLiteral("update ") + write.table + QStringLiteral(" set id=id where id=") + key) !=
        1)
        throw DbError(QStringLiteral("这条记录已被删除,修改没有保存"));
    DataSet stored(connection);
    // Reads the same columns in the same order as the write, so m_stored[i] lines up with
    // write.after[i] and write.changed[i].
    stored.open(QStringLiteral("select ") + write.columns.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                write.table + QStringLiteral(" where id=") + key);
    if (stored.isEmpty())
        throw DbError(QStringLiteral("这条记录已被删除,修改没有保存"));
    for (int i = 0; i < write.columns.size(); ++i)
        m_stored << stored.valueAt(0, i);
    // The check is against the stored value, not the window's. A paid-until marked changed that
    // still shows the same as stored passes.
    if (!m_mayEditPaidUntil && paidUntil >= 0 && write.changed[paidUntil] &&
        !same(m_stored[paidUntil], write.after[paidUntil], write.kinds[paidUntil]))
        throw DbError(permissions::refusalText(permissions::Command::EditPaidUntil));
}

void Audit::afterWrite(Connection &connection, const DataSet::RowWrite &write)
{
    QStringList parts;
    for (int i = 0; i < write.columns.size(); ++i) {
        // Unchanged columns and the id column never appear in the log.
        if (!write.changed[i] || write.columns[i].compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0)
            continue;
        if (write.inserted) {
            // An insert lists only the values it sets; empty ones are skipped.
            if (!display(write, write.after, i).isEmpty())
                parts << write.columns[i] + QLatin1Char(' ') + shown(write, write.after, i);
        } else if (!same(m_stored[i], write.after[i], write.kinds[i])) {
            parts << write.columns[i] + QLatin1Char(' ') + shown(write, m_stored, i) + QStringLiteral(" → ") +
                         shown(write, write.after, i);
        }
    }
    QString text;
    if (write.inserted) {
        // An insert is always logged, even with no values, as the owner label alone.
        text = additionText(textOf(write.after, write, QStringLiteral("房号")),
                            textOf(write.after, write, QStringLiteral("姓名")), write.key, parts);
    } else {
        if (parts.isEmpty())
            return; // the same values again: nothing changed, nothing to record
        // The owner as the row stood before the change.
        text = changeText(textOf(m_stored, write, QStringLiteral("房号")),
                          textOf(m_stored, write, QStringLiteral("姓名")), write.key, parts);
    }
    // The line starts with the operator given to the constructor, then a comma.
    writeLogLine(connection, m_operator + QLatin1Char(',') + text);
}

} // namespace ownerregister
