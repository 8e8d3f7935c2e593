#pragma once
#include <chrono>
#include <functional>
#include <vector>

// Waiting for the PostgreSQL server without freezing the window silently.
//
// Qt's PostgreSQL driver blocks the calling thread until the server answers.
// A call that may wait (a statement, a commit, a connect) is therefore run on
// one reusable worker thread while the calling thread waits for it; a fetch
// waits on the calling thread for its row to arrive (waitHere). Below NoticeAfterMs nothing else happens (no
// events are processed, so nothing can start a second statement). Past it the
// hook is told Begin once, then Tick every TickMs until the call ends, then
// End. The window layer registers a hook that sets the wait cursor and a note
// in the status bar and repaints the windows; the core knows no widgets.
//
// Only one call is in flight at a time: the calling thread waits for it, and
// the connection is touched by one thread at a time.
namespace serverwait {

inline constexpr int NoticeAfterMs = 1000;
inline constexpr int TickMs = 50;

enum class Phase { Begin, Tick, End };
using Hook = std::function<void(Phase)>;

// Installs the hook (an empty one removes it); returns the previous one.
Hook setHook(Hook hook);

// Something to do once a call has run afterMs (on the waiting thread, once;
// the wait goes on until the call ends).
struct Stage
{
    int afterMs;
    std::function<void()> action;
};

// Runs `call` on the worker thread and waits for it, doing each stage when
// its time comes. An exception thrown by the call is thrown here. A call
// made while another one is waiting (from a hook) throws DbError: the
// connection is busy.
void run(const std::function<void()> &call, const std::vector<Stage> &stages = {});

// The same wait done on the calling thread, for a call that can tell when
// the server has answered without blocking (a fetch: the socket is watched
// here, the row read once it is in). `answeredBy(deadline)` waits until then
// for the answer and says whether it came; the stages and the notice are
// those of run(). A second wait while one is in flight throws as run() does.
void waitHere(const std::function<bool(std::chrono::steady_clock::time_point)> &answeredBy,
              const std::vector<Stage> &stages = {});

// True while a call is in flight.
bool busy();

// Throws the DbError of a call made while another one is waiting (from a
// hook): a statement must not even be sent then.
void refuseIfBusy();

} // namespace serverwait
