#pragma once
#include "data/connection.h"

#include <memory>

// A place to run a statement beside a result still being read on the
// shared connection: on PostgreSQL a session of its own (on the shared
// session the statement would first read that result to its end); on SQLite
// the shared connection itself, whose statements stay open side by side.
// Opening a session costs a few round trips, so one that is given back idle
// is kept open for the next SideSession until the shared connection closes.
class SideSession
{
public:
    explicit SideSession(Connection &shared);
    ~SideSession();
    SideSession(const SideSession &) = delete;
    SideSession &operator=(const SideSession &) = delete;
    Connection &connection() { return m_own ? *m_own : m_shared; }

private:
    Connection &m_shared;
    std::unique_ptr<Connection> m_own;
};
