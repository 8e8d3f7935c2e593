/*
 * Brings an existing database up to the tables and indexes listed by schema::upgradeStatements for
 * its engine. Each statement's object is looked up in the catalog by the name that follows " if
 * not exists ", and only objects not found are reported or created. missing() and upgrade() share
 * that test, so the list from missing() is what upgrade() would add. upgrade() also rebuilds the
 * PostgreSQL owner index when its definition lacks the id column, and it runs every creation
 * inside one Transaction that is committed after the last one.
 */
#include "data/schemaupgrade.h"

#include "data/dataset.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/textutil.h"
#include "data/transaction.h"

namespace schemaupgrade {
namespace {

// "create table if not exists NAME (…" / "create [unique] index if not exists NAME on …"
QString objectName(const QString &statement)
{
    // The name is the word after the marker, up to the next space: "create index if not exists
    // x_open on t (a)" gives "x_open". A statement without the marker gives an empty name. If no
    // space follows the name, left(-1) keeps the whole rest.
    const QString marker = QStringLiteral(" if not exists ");
    const qsizetype at = statement.indexOf(marker);
    if (at < 0)
        return QString();
    const QString rest = statement.mid(at + marker.size());
    return rest.left(rest.indexOf(QLatin1Char(' ')));
}

bool isTable(const QString &statement)
{
    return statement.startsWith(QStringLiteral("create table"));
}

bool hasIndex(Connection &connection, const QString &name)
{
    DataSet found(connection);
    // PostgreSQL stores unquoted names in lower case in pg_indexes, so the name is compared
    // lowered there; SQLite's catalog is matched as written.
    if (connection.engine() == Engine::Postgres)
        found.open(QStringLiteral("select count(*) as n from pg_indexes where schemaname = current_schema() and "
                                  "indexname = ") +
                   textutil::quote(name.toLower()));
    else
        found.open(QStringLiteral("select count(*) as n from sqlite_master where type = 'index' and name = ") +
                   textutil::quote(name));
    return found.asText(QStringLiteral("n")).toInt() > 0;
}

// Earlier releases indexed an owner's vouchers by the owner alone; on
// PostgreSQL the id must be in the index too, or listing owners with their
// latest voucher reads every voucher (SQLite's index carries the rowid).
bool ownerIndexLacksId(Connection &connection)
{
    if (connection.engine() != Engine::Postgres)
        return false;
    DataSet found(connection);
    found.open(QStringLiteral("select indexdef from pg_indexes where schemaname = current_schema() and "
                              "indexname = 'dlyndx_用户id'"));
    // No row means there is no such index, so nothing needs rebuilding. Otherwise the definition
    // lacks the id column when ", id)" does not appear in it.
    return !found.isEmpty() && !found.asText(QStringLiteral("indexdef")).contains(QStringLiteral(", id)"));
}

bool present(Connection &connection, const QString &statement)
{
    const QString name = objectName(statement);
    // Any statement that does not start with "create table" is treated as an index.
    return isTable(statement) ? schema::hasTable(connection, name) : hasIndex(connection, name);
}

} // namespace

QStringList missing(Connection &connection)
{
    QStringList names;
    for (const QString &statement : schema::upgradeStatements(connection.engine()))
        if (!present(connection, statement))
            names << objectName(statement);
    if (ownerIndexLacksId(connection))
        names << QStringLiteral("dlyndx_用户id");
    return names;
}

QStringList upgrade(Connection &connection)
{
    if (!schema::hasTables(connection))
        throw DbError(QStringLiteral("数据库中还没有本系统的数据表,无需升级:请用 velmora-setup 建好它(或用 --join)。"));
    QStringList added;
    Transaction transaction(connection);
    for (const QString &statement : schema::upgradeStatements(connection.engine())) {
        if (present(connection, statement))
            continue;
        connection.exec(statement);
        added << objectName(statement);
    }
    // This check runs inside the same transaction after the loop, so the rebuilt index commits
    // together with the additions. commit() is reached only if every exec before it returned.
    if (ownerIndexLacksId(connection)) {
        connection.exec(QStringLiteral("drop index dlyndx_用户id"));
        connection.exec(QStringLiteral("create index dlyndx_用户id on dlyndx (用户id, id)"));
        added << QStringLiteral("dlyndx_用户id");
    }
    transaction.commit();
    // The planner learns of the new index at once.
    if (added.contains(QStringLiteral("dlyndx_open")))
        connection.exec(QStringLiteral("analyze dlyndx"));
    return added;
}

} // namespace schemaupgrade
