#include "data/cellvalue.h"

#include "data/textutil.h"

#include <QSqlQuery>
#include <QSqlResult>

#include <charconv>
#include <libpq-fe.h>

namespace cellvalue {

QVariant normalise(const QVariant &raw, schema::Kind kind)
{
    if (raw.isNull())
        return QVariant();
    const int type = raw.metaType().id();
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
        // A QDateTime from a driver gives its date and time, nothing else.
        if (type == QMetaType::QDateTime)
            return textutil::wallClock(raw.toDateTime().date(), raw.toDateTime().time());
        if (type == QMetaType::QDate)
            return textutil::wallClock(raw.toDate(), QTime(0, 0));
        const QString text = raw.toString();
        const QString canonical = textutil::wallClock(text);
        return canonical.isNull() ? QVariant(text) : QVariant(canonical);
    }
    case schema::Kind::Text:
        if (type == QMetaType::Double)
            return textutil::general(raw.toDouble());
        if (type == QMetaType::QDateTime)
            return textutil::wallClock(raw.toDateTime().date(), raw.toDateTime().time());
        return raw.toString();
    }
    return raw;
}

pg_result *pgResult(const QSqlQuery &query)
{
    const QVariant handle = query.result()->handle();
    // The driver declares the handle with libpq's struct name (PGresult is a typedef).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(handle.constData());
}

QVariant fromPg(pg_result *result, int row, int column, schema::Kind kind)
{
    if (PQgetisnull(result, row, column))
        return QVariant();
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (kind) {
    case schema::Kind::Integer: {
        qint64 v = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, v); error == std::errc() && end == text + length)
            return v;
        double d = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, d); error == std::errc() && end == text + length)
            return qint64(d);
        break;
    }
    case schema::Kind::Decimal: {
        double d = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, d); error == std::errc() && end == text + length)
            return d;
        break;
    }
    case schema::Kind::DateTime: {
        const QString raw = QString::fromLatin1(text, length);
        const QString canonical = textutil::wallClock(raw);
        return canonical.isNull() ? raw : canonical;
    }
    case schema::Kind::Text:
        break;
    }
    return QString::fromUtf8(text, length);
}

} // namespace cellvalue
