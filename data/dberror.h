#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

// The base of every error the client reports to the operator: the message is
// what the operator reads. A window's guard (prompt::guard) catches this one
// type, shows it and ends the action in progress.
class Failure : public std::exception
{
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// An error of the data layer. It carries the database's own message (or the
// conversion's).
class DbError : public Failure
{
public:
    using Failure::Failure;
};

// A file the client could not read or write itself (an export), not the
// database: its message names the file and the system's reason
// (errortext::fileFailure) and is shown as it is, never read as a database's
// text.
class FileError : public Failure
{
public:
    using Failure::Failure;
};
