#include "data/serverwait.h"

#include "data/dberror.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace serverwait {
namespace {

using Clock = std::chrono::steady_clock;

// Each side of a hand-off spins for a moment before it sleeps. A quick
// statement answers within that moment, and the charge's next statement
// follows within it: waking a sleeping thread costs more than the statement
// on a virtual machine, and two such wake-ups per statement made a charge of
// a dozen statements twice as slow as the same statements on one thread.
// Past the moment both sides sleep as before, so a long call or an idle
// desk uses no processor. The spin yields the processor at every look, so
// the server or the reading thread that needs it gets it; one processor
// alone spins never.
constexpr auto SpinFor = std::chrono::microseconds(300);

bool spinning()
{
    static const bool several = std::thread::hardware_concurrency() > 1;
    return several;
}

// Spins until `ready()` or SpinFor has passed; true when ready.
template <typename Ready> bool spinUntil(Ready ready)
{
    if (!spinning())
        return ready();
    const Clock::time_point until = Clock::now() + SpinFor;
    for (;;) {
        for (int i = 0; i < 4; ++i) {
            if (ready())
                return true;
            std::this_thread::yield();
        }
        if (Clock::now() >= until)
            return ready();
    }
}

// One thread for the whole run, started at the first call: a thread per
// statement would cost more than a quick statement itself. The call and its
// end are handed over in atomics; the mutex and the condition variables only
// serve a side that went to sleep (a store made under the mutex cannot fall
// between the sleeper's last look and its sleep).
class Worker
{
public:
    ~Worker()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_quit.store(true);
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Hands the call over; the caller then waits with waitDone().
    void start(const std::function<void()> *call)
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        m_error = nullptr;
        m_done.store(false, std::memory_order_relaxed);
        {
            std::lock_guard lock(m_mutex);
            m_call.store(call, std::memory_order_release);
        }
        m_wake.notify_one();
    }

    // True when the call ended before the deadline.
    bool waitDone(Clock::time_point deadline)
    {
        auto done = [this] { return m_done.load(std::memory_order_acquire); };
        if (spinUntil(done))
            return true;
        std::unique_lock lock(m_mutex);
        return m_finished.wait_until(lock, deadline, done);
    }

    // The call's exception, read once waitDone() said it ended.
    std::exception_ptr error() const { return m_error; }

private:
    void loop()
    {
        auto called = [this] { return m_quit.load() || m_call.load(std::memory_order_acquire); };
        for (;;) {
            if (!spinUntil(called)) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, called);
            }
            if (m_quit.load())
                return;
            const std::function<void()> *call = m_call.exchange(nullptr, std::memory_order_acquire);
            std::exception_ptr error;
            try {
                (*call)();
            } catch (...) {
                error = std::current_exception();
            }
            m_error = error;
            {
                std::lock_guard lock(m_mutex);
                m_done.store(true, std::memory_order_release);
            }
            m_finished.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::thread m_thread;
    std::atomic<const std::function<void()> *> m_call{nullptr};
    std::atomic<bool> m_done{true};
    std::atomic<bool> m_quit{false};
    std::exception_ptr m_error; // written before m_done, read after it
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

void refuseIfBusy()
{
    if (inFlight)
        throw DbError(QStringLiteral("数据库连接正忙(上一条语句还在等待服务器),这次操作没有完成。"));
}

// The wait's timeline, whoever does the waiting (the worker for run()):
// `answeredBy(deadline)` waits until the call ended (true) or the deadline
// passed (false); in between come the stages, and the hook's notice past
// NoticeAfterMs.
void waitHere(const std::function<bool(Clock::time_point)> &answeredBy, const std::vector<Stage> &stages)
{
    refuseIfBusy();
    inFlight = true;
    struct Reset
    {
        ~Reset() { inFlight = false; }
    } reset;

    const Clock::time_point started = Clock::now();
    const Clock::time_point notice = started + std::chrono::milliseconds(NoticeAfterMs);
    std::size_t stagesDone = 0; // stages come in the order of their times
    auto stageTime = [&](std::size_t i) { return started + std::chrono::milliseconds(stages[i].afterMs); };
    bool noticed = false;
    Hook active; // the hook told Begin is the one told Tick and End
    // The call goes on whatever a hook does: nothing a hook throws may end
    // the wait while the call still uses the connection.
    auto tell = [&active](Phase phase) {
        try {
            active(phase);
        } catch (...) {
        }
    };
    for (;;) {
        Clock::time_point next = noticed ? Clock::now() + std::chrono::milliseconds(TickMs) : notice;
        if (stagesDone < stages.size())
            next = std::min(next, stageTime(stagesDone));
        if (answeredBy(next))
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
}

void run(const std::function<void()> &call, const std::vector<Stage> &stages)
{
    Worker &w = worker();
    bool started = false;
    waitHere(
        [&](Clock::time_point deadline) {
            if (!started) { // not before the busy check
                w.start(&call);
                started = true;
            }
            return w.waitDone(deadline);
        },
        stages);
    if (const std::exception_ptr error = w.error())
        std::rethrow_exception(error);
}

} // namespace serverwait
