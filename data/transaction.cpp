/*
 * Begins a transaction on construction; destruction rolls it back unless commit() ran first.
 */
#include "data/transaction.h"

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}
