#include "data/serverwait.h"

#include "data/dberror.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace serverwait {
namespace {

using Clock = std::chrono::steady_clock;

// One thread for the whole run, started at the first call: a thread per
// statement would cost more than a quick statement itself.
class Worker
{
public:
    ~Worker()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Hands the call over; the caller then waits with waitDone().
    void start(const std::function<void()> *call)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        m_call = call;
        m_done = false;
        m_error = nullptr;
        m_wake.notify_one();
    }

    // True when the call ended before the deadline.
    bool waitDone(Clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        return m_finished.wait_until(lock, deadline, [this] { return m_done; });
    }

    std::exception_ptr error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_call; });
            if (m_quit)
                return;
            const std::function<void()> *call = m_call;
            m_call = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                (*call)();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_done = true;
            m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::thread m_thread;
    const std::function<void()> *m_call = nullptr;
    bool m_done = true;
    bool m_quit = false;
    std::exception_ptr m_error;
};

Worker &worker()
{
    static Worker instance;
    return instance;
}

Hook &hook()
{
    static Hook instance;
    return instance;
}

bool inFlight = false;

} // namespace

Hook setHook(Hook fresh)
{
    Hook previous = std::move(hook());
    hook() = std::move(fresh);
    return previous;
}

bool busy()
{
    return inFlight;
}

void run(const std::function<void()> &call, const std::vector<Stage> &stages)
{
    if (inFlight)
        throw DbError(QStringLiteral("数据库连接正忙(上一条语句还在等待服务器),这次操作没有完成。"));
    inFlight = true;
    struct Reset
    {
        ~Reset() { inFlight = false; }
    } reset;

    Worker &w = worker();
    const Clock::time_point started = Clock::now();
    const Clock::time_point notice = started + std::chrono::milliseconds(NoticeAfterMs);
    std::size_t stagesDone = 0; // stages come in the order of their times
    auto stageTime = [&](std::size_t i) { return started + std::chrono::milliseconds(stages[i].afterMs); };
    bool noticed = false;
    Hook active; // the hook told Begin is the one told Tick and End
    // The call goes on whatever a hook does: nothing a hook throws may end
    // the wait while the worker still uses the connection.
    auto tell = [&active](Phase phase) {
        try {
            active(phase);
        } catch (...) {
        }
    };
    w.start(&call);
    for (;;) {
        Clock::time_point next = noticed ? Clock::now() + std::chrono::milliseconds(TickMs) : notice;
        if (stagesDone < stages.size())
            next = std::min(next, stageTime(stagesDone));
        if (w.waitDone(next))
            break;
        const Clock::time_point now = Clock::now();
        while (stagesDone < stages.size() && now >= stageTime(stagesDone)) {
            if (stages[stagesDone].action)
                stages[stagesDone].action();
            ++stagesDone;
        }
        if (!noticed && now >= notice) {
            noticed = true;
            active = hook();
            if (active)
                tell(Phase::Begin);
        } else if (noticed && active) {
            tell(Phase::Tick);
        }
    }
    if (active)
        tell(Phase::End);
    if (const std::exception_ptr error = w.error())
        std::rethrow_exception(error);
}

} // namespace serverwait
