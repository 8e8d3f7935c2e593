#pragma once
#include <QString>
#include <QStringList>

enum class Engine { None, Sqlite, Postgres };

// What a connection string from id.ini says, parsed in one place.
// Forms (blanks around the whole string are ignored):
//   sqlite:FILE                        FILE relative to the program folder unless absolute
//   postgresql://USER:PASSWORD@HOST:PORT/DBNAME?KEY=VALUE&...
//   postgresql:host=H port=P dbname=D user=U password=W [other libpq keys]
// A PostgreSQL string may list servers (a primary and its standby):
//   postgresql:host=A,B port=P,Q ...   or   postgresql://U:W@A:P,B:Q/D
// libpq tries them in turn and keeps the first writable one.
struct ConnectionSpec
{
    Engine engine = Engine::None;
    QString database; // SQLite file, or PostgreSQL database name
    QString host; // one host, or libpq's comma-separated list
    int port = -1; // the port when one is given, else -1
    QString ports; // the port or ports as libpq reads them ("5432", "5432,5433", "5432,")
    QString user;
    QString password;
    QStringList options; // further libpq keys as key='value' (quoted for libpq)

    // Parses the text; on failure returns one with engine None and sets
    // *error to a message that never contains the password.
    static ConnectionSpec parse(const QString &text, const QString &programFolder, QString *error);
    // A description for messages and logs, without the password.
    QString describe() const;
    // More than one server is listed (host or port list).
    bool listsServers() const;
    // The libpq options handed to the driver: the given ones, plus a
    // connect_timeout, TCP keepalives, a tcp_user_timeout and a lock_timeout
    // (in libpq's "options") when the string gives none. A list of servers
    // gets target_session_attrs=read-write unless the string names one, and
    // a list of ports travels here (the driver takes one port number).
    QStringList driverOptions() const;
    bool hasOption(const QString &key) const;
    // The value of a libpq key as given (unquoted), empty when not given.
    QString optionValue(const QString &key) const;
    // The client's limit of one wait in ms (0: none): DefaultStatementLimitMs
    // unless "options" names a statement_timeout.
    int statementLimitMs() const;
};

// Defaults for a PostgreSQL connection string that names none: a server
// that does not answer is given up after DefaultConnectTimeout seconds; a
// connection whose peer vanished is found by TCP keepalives while idle and
// by DefaultTcpUserTimeoutMs while a statement is in flight (keepalives do
// not cover unacknowledged data); a row or table lock held by another desk
// is waited for DefaultLockTimeout seconds, as SQLite's busy timeout does.
inline constexpr int DefaultConnectTimeout = 10;
inline constexpr int DefaultKeepalivesIdle = 60;
inline constexpr int DefaultKeepalivesInterval = 10;
inline constexpr int DefaultKeepalivesCount = 3;
inline constexpr int DefaultTcpUserTimeoutMs = 15000;
inline constexpr int DefaultLockTimeout = 10;
// How long the desk waits for one statement (or one fetch) before it asks
// the server to cancel it; CancelGraceMs later, a server that has not
// answered even that is taken as lost (the socket is shut). Counted by the
// client while it waits, not by the server (no statement_timeout is sent by
// default): a grid's result read page by page stays open however long the
// grid is shown, and a server whose answers no longer arrive is noticed
// too. A statement_timeout named in the string's "options" goes to the server
// as given and is the client's limit as well (0: no limit).
inline constexpr int DefaultStatementLimitMs = 300000;
inline constexpr int CancelGraceMs = 3000;

// The message for a connection string that names no known engine.
QString unknownEngineMessage();

// A message with the password's value masked where it stands as a value
// ("password=VALUE", "password='VALUE'", "user:VALUE@", or as a word of its
// own); other text containing its characters stays as it is.
QString maskPassword(const QString &message, const QString &password);
