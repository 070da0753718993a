/*
 * Gives each thread a message queue and builds the Windows message calls on it. Other threads post
 * messages or send work under the queue's lock and wake its thread through an eventfd. The owner
 * fetches in a fixed order: sent work, the held message, posted ones, quit, the message sources,
 * then timers. With nothing found it sleeps in poll on the eventfd and its notifiers' descriptors.
 * A queue is made when its thread first needs one, and closed and taken out of the registry when
 * the thread ends.
 */
#include "platform/base/msgqueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <shared_mutex>
#include <unordered_map>

#include "platform/base/clock.h"
#include "platform/base/thread.h"

namespace platform {

// Shared by the sending and the receiving thread. The receiver writes the result before it sets
// done, and the sender reads it only after seeing done.
struct SentMessage {
    std::function<LRESULT()> work;
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::shared_ptr<ThreadQueue> replyTo;
};

namespace {

// Message sources are only ever added and live for the rest of the process: every fetch reads
// them without a lock or a copy.
constexpr size_t kMaxSources = 16;

struct Registry {
    std::shared_mutex lock;  // shared: the look-up of a queue on every post
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::mutex sourcesLock;  // adding only
    std::atomic<MessageSource*> sources[kMaxSources] = {};
    std::atomic<size_t> sourceCount{0};
    std::atomic<WindowFilter> filter{nullptr};
    std::atomic<QueueEndHook> endHook{nullptr};
    std::atomic<RetrieveHook> retrieveHook{nullptr};
};

Registry& Reg() {
    // Not destroyed, because the holders below still use it when their threads end.
    static Registry* r = new Registry;
    return *r;
}

std::atomic<UINT_PTR> g_nextThreadTimer{1};

// How long a queue's thread looks for the next message of a burst before it sleeps: some tens
// of microseconds, far less than a wake-up costs the poster and the thread together.
constexpr int kBurstSpins = 1000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    // Tells the processor that this is a spin loop; on other architectures the loop simply runs
    // on.
    __builtin_ia32_pause();
#endif
}
thread_local DWORD t_lastMessageTime = 0;

// Closes the thread's queue when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        {
            // Taken out of the registry before it is closed, so new look-ups stop finding it; a
            // thread that already has the queue is refused by closed_.
            std::unique_lock<std::shared_mutex> g(Reg().lock);
            Reg().queues.erase(queue->ThreadId());
        }
        queue->Close();
        if (auto hook = Reg().endHook.load()) hook(queue->ThreadId());
    }
};
thread_local QueueHolder t_queue;

}  // namespace

void AddMessageSource(MessageSource* source) {
    std::lock_guard<std::mutex> g(Reg().sourcesLock);
    const size_t n = Reg().sourceCount.load(std::memory_order_relaxed);
    if (n == kMaxSources) std::abort();  // a handful exist: the window manager's
    // The entry is stored before the count is published with release. A fetch that reads the count
    // with acquire therefore finds all the entries below it filled.
    Reg().sources[n].store(source, std::memory_order_relaxed);
    Reg().sourceCount.store(n + 1, std::memory_order_release);
}

void SetWindowFilter(WindowFilter filter) { Reg().filter.store(filter); }

void SetQueueEndHook(QueueEndHook hook) { Reg().endHook.store(hook); }

void SetRetrieveHook(RetrieveHook hook) { Reg().retrieveHook.store(hook); }

namespace {

void Retrieved(MSG* msg, UINT removeFlags) {
    if (auto hook = Reg().retrieveHook.load()) hook(msg, removeFlags & PM_REMOVE);
}

}  // namespace

// The descriptor is non-blocking so that the loop that drains it can end.
ThreadQueue::ThreadQueue(DWORD threadId) : threadId_(threadId), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadQueue::~ThreadQueue() {
    if (clockListener_) RemoveClockListener(clockListener_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool ThreadQueue::Post(const MSG& msg) { return Post(msg, nullptr); }

// The join callback may merge the new message into the last one waiting, and says so by returning
// true. It runs under the lock and sees only the back of the queue, so the order of messages is
// kept. False means the queue is closed.
bool ThreadQueue::Post(const MSG& msg, PostJoin join) {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return false;
    // A message still waiting was woken for when it came: a join needs no wake-up of its own.
    if (join && !posted_.empty() && join(posted_.back(), msg)) {
        posts_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    posted_.push_back(msg);
    posts_.fetch_add(1, std::memory_order_relaxed);
    WakeLocked();
    return true;
}

// There is one slot, and false tells the caller that it is taken. No lock is used here, so the
// slot belongs to the queue's own thread.
bool ThreadQueue::Hold(const MSG& msg) {
    if (held_) return false;
    heldMsg_ = msg;
    held_ = true;
    return true;
}

bool ThreadQueue::TakeHeld(MSG* msg) {
    if (!held_) return false;
    *msg = heldMsg_;
    held_ = false;
    return true;
}

// Sets a flag instead of queueing a message, so a second call before the quit is fetched only
// replaces the exit code.
void ThreadQueue::PostQuit(int exitCode) {
    std::lock_guard<std::mutex> g(lock_);
    quitPending_ = true;
    quitCode_ = exitCode;
    WakeLocked();
}

// The caller holds lock_, which is what makes sleeping_ and wakePending_ reliable.
void ThreadQueue::WakeLocked() {
    if (sleeping_) {
        // Cleared here so that one write serves one sleep. Further wake-ups before the thread runs
        // only set wakePending_, at the cost of one extra look.
        sleeping_ = false;
        uint64_t one = 1;
        ssize_t r = write(wakeFd_, &one, sizeof(one));
        (void)r;
    } else {
        // The thread is awake, but may have looked at what this wake-up is for (a message source
        // such as the input queue, which it reads outside this lock) just before it was filled:
        // its next sleep ends at once, so it looks again. Dropped, the thread slept with the input
        // waiting (a press on a button stayed unhandled until something else woke the thread).
        wakePending_ = true;
    }
}

void ThreadQueue::Wake() {
    std::lock_guard<std::mutex> g(lock_);
    WakeLocked();
}

// Empties the queue and refuses what comes later. Work that was sent but not run is marked done
// with its result still 0, so its senders return instead of waiting forever.
void ThreadQueue::Close() {
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
        std::lock_guard<std::mutex> g(lock_);
        closed_ = true;
        orphans.swap(sent_);
        sentCount_.store(0);
        posted_.clear();
        held_ = false;
        timers_.clear();
        notifiers_.clear();
    }
    // Done after the lock is released, since Wake takes the sender's lock and two queue locks are
    // not to be held together.
    for (auto& s : orphans) {
        s->done.store(true);
        if (s->replyTo) s->replyTo->Wake();
    }
}

// Runs the work other threads have sent, one item at a time in order of arrival, and tells whether
// there was some.
bool ThreadQueue::ServeSent() {
    // A cheap test without the lock, as each pass of a fetch comes through here. An item that
    // arrives just after it brings its own wake-up.
    if (sentCount_.load(std::memory_order_acquire) == 0) return false;
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> item;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (sent_.empty()) break;
            item = std::move(sent_.front());
            sent_.pop_front();
            sentCount_.fetch_sub(1, std::memory_order_release);
        }
        // Runs without the lock, because the work may itself post or send to this queue.
        item->result = item->work();
        item->done.store(true, std::memory_order_release);
        if (item->replyTo) item->replyTo->Wake();
        any = true;
    }
    return any;
}

// Runs the work on the queue's thread and waits for its result; false means the queue was already
// closed and the work did not run.
bool ThreadQueue::Send(std::function<LRESULT()> work, LRESULT* result) {
    auto me = CurrentThreadQueue(true);
    // Sent to one's own queue, the work is called directly: queued, it would wait for the thread
    // that is waiting here.
    if (me.get() == this) {
        LRESULT r = work();
        if (result) *result = r;
        return true;
    }
    auto item = std::make_shared<SentMessage>();
    item->work = std::move(work);
    item->replyTo = me;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (closed_) return false;
        sent_.push_back(item);
        sentCount_.fetch_add(1, std::memory_order_release);
        WakeLocked();
    }
    // Serve what others send to us meanwhile, or two threads sending to each other deadlock.
    while (!item->done.load(std::memory_order_acquire)) {
        me->ServeSent();
        // Notifiers stay out of this wait, so posted messages and timers are left for the next
        // fetch. The test for done is made under our own lock, and the receiver sets done before
        // it calls Wake, so the wake-up cannot slip in between.
        me->WaitForActivity([&] { return item->done.load(std::memory_order_acquire); }, false);
    }
    if (result) *result = item->result;
    return true;
}

// Setting a timer that exists, by window and id, restarts it with the new time and procedure. The
// result is nonzero on success: a window timer with id 0 keeps that id but returns 1.
UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    std::lock_guard<std::mutex> g(lock_);
    if (closed_) return 0;
    uint64_t due = NowMs() + elapseMs;
    for (auto& t : timers_) {
        // A thread timer asked for with id 0 matches nothing and is always a new one.
        if (t.hwnd == hwnd && t.id == id && (hwnd || id)) {
            t.elapse = elapseMs;
            t.proc = proc;
            t.due = due;
            WakeLocked();
            return hwnd && !id ? 1 : id;
        }
    }
    // A thread timer the thread does not have gets a new id, so ids stay unique in the process.
    if (!hwnd) id = g_nextThreadTimer.fetch_add(1);
    timers_.push_back(Timer{hwnd, id, elapseMs, proc, due});
    if (!clockListener_) {
        // A weak reference, or the listener would keep the queue alive after its thread has ended.
        std::weak_ptr<ThreadQueue> weak = weak_from_this();
        clockListener_ = AddClockListener([weak] {
            if (auto q = weak.lock()) q->Wake();
        });
    }
    // A sleeping thread worked out its time-out without this timer, so it has to look again.
    WakeLocked();
    return hwnd && !id ? 1 : id;
}

// Timer messages are made at fetch time and not put among the posted ones, so a killed timer
// leaves none behind there.
bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

void ThreadQueue::KillWindowTimers(HWND hwnd) {
    std::lock_guard<std::mutex> g(lock_);
    std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
}

int ThreadQueue::AddNotifier(int fd, short events, std::function<void(short)> onReady) {
    std::lock_guard<std::mutex> g(lock_);
    int id = nextNotifier_++;
    notifiers_.emplace(id, Notifier{fd, events, std::move(onReady)});
    // A poll already under way does not know the new descriptor; the wake-up makes the thread
    // build its list again.
    WakeLocked();
    return id;
}

void ThreadQueue::RemoveNotifier(int id) {
    std::lock_guard<std::mutex> g(lock_);
    // Needs no wake-up: if a running poll still reports the descriptor, the look-up by id
    // afterwards finds nothing and skips it.
    notifiers_.erase(id);
}

// Both limits at 0 mean no range. A null filter takes all windows, -1 takes messages without a
// window, and another handle takes that window and those the installed filter function relates to
// it.
bool ThreadQueue::Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) const {
    if (minMsg || maxMsg) {
        if (m.message < minMsg || m.message > maxMsg) return false;
    }
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
    if (m.hwnd == filter) return true;
    WindowFilter f = Reg().filter.load();
    return m.hwnd && f && f(m.hwnd, filter);
}

// The held message comes before the posted ones, and quit last, so messages posted earlier that
// pass the filter are delivered before it. Without remove, the message stays and the next fetch
// can return it again.
bool ThreadQueue::FetchPosted(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    if (held_ && Matches(heldMsg_, filter, minMsg, maxMsg)) {
        *msg = heldMsg_;
        if (remove) held_ = false;
        return true;
    }
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        if (!Matches(*it, filter, minMsg, maxMsg)) continue;
        *msg = *it;
        if (remove) posted_.erase(it);
        return true;
    }
    // WM_QUIT ignores the filter, as on Windows.
    if (quitPending_) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, static_cast<DWORD>(NowMs()), {0, 0}};
        if (remove) quitPending_ = false;
        return true;
    }
    return false;
}

// Picks the timer that has been due longest among those that pass the filter. With remove, the
// next tick counts from now: a 50 ms timer due at 200 and fetched at 430 is next due at 480. A
// peek without removal leaves the timer due.
bool ThreadQueue::FetchTimer(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    std::lock_guard<std::mutex> g(lock_);
    if (timers_.empty()) return false;
    uint64_t now = NowMs();
    Timer* best = nullptr;
    for (auto& t : timers_) {
        if (t.due > now) continue;
        // Tested as the message it would become, so the window and range rules are those of posted
        // messages.
        MSG probe{t.hwnd, WM_TIMER, t.id, 0, 0, {0, 0}};
        if (!Matches(probe, filter, minMsg, maxMsg)) continue;
        if (!best || t.due < best->due) best = &t;
    }
    if (!best) return false;
    *msg = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
    // Ticks missed while the thread was busy collapse into one, as on Windows.
    if (remove) best->due = now + std::max<UINT>(best->elapse, 1);
    return true;
}

void ThreadQueue::WaitForMessage(int maxMs) {
    // Returns after serving sent work, as that may have changed what the caller was waiting for.
    if (ServeSent()) return;
    WaitForActivity([] { return false; }, true, maxMs);
}

// Sleeps until something may need a look, and returns without saying what, so callers check again
// in a loop. A negative maxMs sets no limit. Without notifiers, only sent work, the ready test,
// closing and wake-ups count.
void ThreadQueue::WaitForActivity(const std::function<bool()>& ready, bool withNotifiers, int maxMs) {
    if (withNotifiers) {
        // Woken for more than one post since the last sleep: a burst is likely still coming.
        // A short look first takes its next message without a sleep and a wake-up per post.
        const uint64_t seen = posts_.load(std::memory_order_relaxed);
        // Example: with 10 posts counted at the last sleep, 12 now lead to the short look, while
        // 11 go straight on to the sleep.
        if (seen - postsAtSleep_ >= 2) {
            for (int i = 0; i < kBurstSpins; ++i) {
                if (posts_.load(std::memory_order_relaxed) != seen || sentCount_.load(std::memory_order_relaxed)) return;
                CpuRelax();
            }
        }
        postsAtSleep_ = posts_.load(std::memory_order_relaxed);
    }
    std::vector<pollfd> fds;
    std::vector<int> ids;
    int timeout = maxMs;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Checked under the lock the posters take, and sleeping_ is set before it is released. A
        // post is therefore either seen here or finds the thread marked asleep and writes to the
        // descriptor.
        if (ready() || !sent_.empty() || closed_) return;
        if (withNotifiers) {
            if (!posted_.empty() || held_ || quitPending_) return;
            for (auto& t : timers_) {
                int left = RealTimeoutUntil(t.due);
                if (left == 0) return;
                // The nearest timer sets the time-out: with no limit and timers 40 and 15 ms away,
                // poll gets 15. A negative value leaves the time-out as it is.
                if (left > 0 && (timeout < 0 || left < timeout)) timeout = left;
            }
        }
        // The wake-up descriptor is always entry 0, so the notifier of entry i has its id at ids[i
        // - 1].
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        if (withNotifiers) {
            for (auto& [id, n] : notifiers_) {
                fds.push_back(pollfd{n.fd, n.events, 0});
                ids.push_back(id);
            }
        }
        // A wake-up came while the thread was awake: it is used up here and the caller looks once
        // more.
        if (wakePending_) {
            wakePending_ = false;
            return;
        }
        sleeping_ = true;
    }
    int n = poll(fds.data(), fds.size(), timeout);
    {
        std::lock_guard<std::mutex> g(lock_);
        // After a time-out or a ready descriptor the mark is still set; left so, the next wake-up
        // would go to the descriptor and not to wakePending_.
        sleeping_ = false;
    }
    uint64_t drained;
    // A read takes the whole counter and the next one fails, which ends the loop. Left unread, it
    // would end the next poll at once.
    while (read(wakeFd_, &drained, sizeof(drained)) > 0) {
    }
    if (n <= 0) return;
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        std::function<void(short)> fn;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Looked up again, since an earlier callback of this round may have removed it. The
            // function is copied because the callback may remove its own notifier while it runs.
            auto it = notifiers_.find(ids[i - 1]);
            if (it == notifiers_.end()) continue;
            fn = it->second.onReady;
        }
        fn(fds[i].revents);
    }
}

// The central loop behind getting, peeking and waiting. With wait it returns only once it has a
// message; sent work is served on each pass but does not end the call.
bool ThreadQueue::Fetch(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlags, bool wait) {
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    for (;;) {
        ServeSent();
        if (FetchPosted(msg, filter, minMsg, maxMsg, remove)) return true;
        const size_t sources = Reg().sourceCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < sources; ++i) {
            if (Reg().sources[i].load(std::memory_order_relaxed)->Fetch(*this, msg, filter, minMsg, maxMsg, remove))
                return true;
        }
        if (FetchTimer(msg, filter, minMsg, maxMsg, remove)) return true;
        if (!wait) {
            // A peek still lets ready descriptors turn into messages.
            std::vector<pollfd> fds;
            // Copied under the lock and called after it, because the callbacks may post to this
            // queue.
            std::vector<std::function<void(short)>> fns;
            {
                std::lock_guard<std::mutex> g(lock_);
                for (auto& [id, n] : notifiers_) {
                    fds.push_back(pollfd{n.fd, n.events, 0});
                    fns.push_back(n.onReady);
                }
            }
            if (!fds.empty()) {
                if (poll(fds.data(), fds.size(), 0) > 0) {
                    for (size_t i = 0; i < fds.size(); ++i)
                        if (fds[i].revents) fns[i](fds[i].revents);
                    // Only held, posted and quit messages are tried again, so what a callback
                    // posts is found by this same peek.
                    if (FetchPosted(msg, filter, minMsg, maxMsg, remove)) return true;
                }
            }
            return false;
        }
        WaitForActivity([] { return false; }, true);
    }
}

// The thread's holder keeps the queue and closes it at thread end. With create false, a thread
// that has no queue gets null.
std::shared_ptr<ThreadQueue> CurrentThreadQueue(bool create) {
    if (!t_queue.queue && create) {
        DWORD id = GetCurrentThreadId();
        auto q = std::make_shared<ThreadQueue>(id);
        {
            std::unique_lock<std::shared_mutex> g(Reg().lock);
            Reg().queues[id] = q;
        }
        t_queue.queue = q;
    }
    return t_queue.queue;
}

// The caller's reference keeps the queue object alive beyond its thread, but posting to it then
// fails.
std::shared_ptr<ThreadQueue> ThreadQueueOf(DWORD threadId) {
    std::shared_lock<std::shared_mutex> g(Reg().lock);
    auto it = Reg().queues.find(threadId);
    return it == Reg().queues.end() ? nullptr : it->second;
}

void ForEachThreadQueue(const std::function<void(ThreadQueue&)>& fn) {
    // The queues are copied first so that the function runs without the registry lock, which a
    // queue's making or ending has to take alone.
    std::vector<std::shared_ptr<ThreadQueue>> all;
    {
        std::shared_lock<std::shared_mutex> g(Reg().lock);
        for (auto& [id, q] : Reg().queues) all.push_back(q);
    }
    for (auto& q : all) fn(*q);
}

}  // namespace platform

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto q = platform::ThreadQueueOf(threadId);
    // Fails for a thread that has no queue yet: one comes into being with its first message call,
    // such as a peek.
    if (!q || !q->Post(MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT minMsg, UINT maxMsg) {
    auto q = platform::CurrentThreadQueue(true);
    q->Fetch(msg, hwnd, minMsg, maxMsg, PM_REMOVE, true);
    // The hook sees the message before the caller does, and the time is taken from the message
    // after that.
    platform::Retrieved(msg, PM_REMOVE);
    platform::t_lastMessageTime = msg->time;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags) {
    auto q = platform::CurrentThreadQueue(true);
    if (!q->Fetch(msg, hwnd, minMsg, maxMsg, removeFlags, false)) return FALSE;
    platform::Retrieved(msg, removeFlags);
    platform::t_lastMessageTime = msg->time;
    return TRUE;
}

void PostQuitMessage(int exitCode) { platform::CurrentThreadQueue(true)->PostQuit(exitCode); }

BOOL WaitMessage() {
    MSG m;
    auto q = platform::CurrentThreadQueue(true);
    // Nothing is removed, so the message that ended the wait is still there for the next get or
    // peek.
    q->Fetch(&m, nullptr, 0, 0, PM_NOREMOVE, true);
    return TRUE;
}

DWORD GetMessageTime() { return platform::t_lastMessageTime; }
