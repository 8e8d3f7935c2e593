#pragma once
// How every benchmark reads its connection string: a relative SQLite file is
// taken from the folder the benchmark runs in (not the program's folder, as
// the client does), so "sqlite:build/bench.db" names the same file for all.
#include "data/connectionspec.h"
#include "data/dberror.h"

#include <QDir>

namespace benchconnection {

// The parsed string; throws DbError when it names no engine.
inline ConnectionSpec spec(const QString &connectionString)
{
    QString error;
    const ConnectionSpec parsed = ConnectionSpec::parse(connectionString, QDir::currentPath(), &error);
    if (parsed.engine == Engine::None)
        throw DbError(error);
    return parsed;
}

// The string to open: an SQLite file by its absolute path, anything else as given.
inline QString resolved(const QString &connectionString)
{
    const ConnectionSpec parsed = spec(connectionString);
    return parsed.engine == Engine::Sqlite ? QStringLiteral("sqlite:") + parsed.database : connectionString;
}

} // namespace benchconnection
