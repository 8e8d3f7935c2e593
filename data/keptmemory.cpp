#include "data/keptmemory.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/mman.h>

namespace keptmemory {
namespace {

using Clock = std::chrono::steady_clock;

class Kept
{
public:
    char *take()
    {
        std::lock_guard lock(m_mutex);
        m_lastUse = Clock::now();
        if (m_blocks.empty())
            return nullptr;
        char *block = m_blocks.back(); // the last kept: the likeliest in the caches
        m_blocks.pop_back();
        return block;
    }

    bool keep(char *block)
    {
        bool first = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_blocks.size() * BlockBytes >= MostKeptBytes)
                return false;
            first = m_blocks.empty();
            m_blocks.push_back(block);
            m_lastUse = Clock::now();
            if (!m_janitor) {
                // Detached: it only ever sleeps or gives blocks back, and the
                // process may end while it waits.
                std::thread([this] { giveBackWhenUnused(); }).detach();
                m_janitor = true;
            }
        }
        // Only a janitor that sleeps with nothing kept needs waking; one
        // that waits for its time looks at the last use again when it comes.
        if (first)
            m_changed.notify_one();
        return true;
    }

    std::size_t keptBytes()
    {
        std::lock_guard lock(m_mutex);
        return m_blocks.size() * BlockBytes;
    }

    void giveBackAll()
    {
        std::vector<char *> blocks;
        {
            std::lock_guard lock(m_mutex);
            blocks.swap(m_blocks);
        }
        for (char *block : blocks)
            munmap(block, BlockBytes);
    }

private:
    // Sleeps while nothing is kept; otherwise until KeepForMs after the last
    // use, then gives everything back. An idle desk wakes it once.
    void giveBackWhenUnused()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_blocks.empty()) {
                m_changed.wait(lock, [this] { return !m_blocks.empty(); });
                continue;
            }
            const Clock::time_point due = m_lastUse + std::chrono::milliseconds(KeepForMs);
            if (Clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
            std::vector<char *> blocks;
            blocks.swap(m_blocks);
            lock.unlock();
            for (char *block : blocks)
                munmap(block, BlockBytes);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char *> m_blocks;
    Clock::time_point m_lastUse;
    bool m_janitor = false;
};

// Never destroyed: a store closed during the program's exit still gives its
// blocks here, and the detached thread still uses it.
Kept &kept()
{
    static Kept *const instance = new Kept;
    return *instance;
}

} // namespace

char *take()
{
    return kept().take();
}

bool keep(char *block)
{
    return kept().keep(block);
}

std::size_t keptBytes()
{
    return kept().keptBytes();
}

void giveBackAll()
{
    kept().giveBackAll();
}

} // namespace keptmemory
