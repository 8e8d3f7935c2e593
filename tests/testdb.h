#pragma once
// Test databases: every program that includes this file runs twice, on a
// temporary SQLite file and on the throwaway PostgreSQL server of the test run
// (VELMORA_TEST_ENGINE=sqlite|pg).
#include "data/connection.h"
#include "data/data.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testdb {

Engine engine();
QString engineName();

// A new, empty database; returns its connection string.
QString emptyDatabase();

// A new database with the tables and fixed rows (no demo data); the
// administrator "系统管理员" has the given password.
QString preparedDatabase(const QString &adminPassword = QString());

// Writes id.ini (connection string and version) into a private folder and
// points the client's id.ini reads at it.
void writeIni(const QString &connectionString, const QString &version = QStringLiteral("v3.0 2025-08-19"));
void writeIniText(const QByteArray &content);

// The data module of a test: kvddm on a prepared database, connected.
struct Session
{
    explicit Session(const QString &adminPassword = QString());
    ~Session();
    QString connectionString;
    std::unique_ptr<Tkvddm> dataModule;
};

// Runs one statement on kvddm's connection and returns the first column of
// each row as text (NULL as "<null>").
QStringList column(const QString &sql);
QString scalar(const QString &sql);
void exec(const QString &sql);

} // namespace testdb
