/*
 * Hands out a separate PostgreSQL connection opened like the shared one, or the shared connection
 * itself on SQLite. A single spare connection is parked on the shared Connection and reused. The
 * destructor returns its own connection as that spare only when the connection is idle and no
 * spare is already held.
 */
#include "data/sidesession.h"

SideSession::SideSession(Connection &shared) : m_shared(shared)
{
    if (shared.engine() != Engine::Postgres)
        return;
    if (shared.m_spareSide) {
        m_own = std::move(shared.m_spareSide);
        return;
    }
    static int serial = 0;
    m_own = std::make_unique<Connection>(shared.name() + QStringLiteral(".side%1").arg(++serial));
    m_own->openLike(shared);
}

SideSession::~SideSession()
{
    // Kept only when nothing of its work is left on it.
    if (m_own && m_own->isOpen() && m_shared.isOpen() && !m_shared.m_spareSide && m_own->m_transactionDepth == 0 &&
        m_own->m_pendingReaders.isEmpty() && m_own->m_openStatements.isEmpty())
        m_shared.m_spareSide = std::move(m_own);
}
