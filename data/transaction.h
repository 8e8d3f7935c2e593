#pragma once
#include "data/connection.h"

// Groups statements: commits when told, rolls back when left without commit.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};
