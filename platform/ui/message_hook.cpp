// Message hooks (WH_GETMESSAGE): the base's GetMessage and PeekMessage hand every message they
// return to RunMessageHooks, which runs the calling thread's chain on it.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/base/trace.h"
#include "platform/ui/message.h"
#include "platform/ui/ui_state_internal.h"

namespace platform::ui::detail {

namespace {

using Hook = UiState::MessageHooks::Hook;

// A chain being run on this thread; the innermost is the one CallNextHookEx continues. A hook
// that retrieves messages itself starts a chain of its own.
struct Walk {
    // Shared ownership keeps a record alive while its hook runs, even if the hook unhooks itself
    // and the sweep erases it from the list.
    std::vector<std::shared_ptr<Hook>> chain;
    size_t next = 0;
};
// Points at Walk objects on the stack of RunMessageHooks, so an entry must be popped before its
// frame ends.
thread_local std::vector<Walk*> t_walks;

// The position moves on before the hook is called, because the hook comes back here through
// CallNextHookEx. In a chain of three whose second is removed, the first call runs entry 0, the
// nested one skips 1 and runs 2, and a further one returns 0.
LRESULT CallNext(Walk& walk, int code, WPARAM wParam, LPARAM lParam) {
    while (walk.next < walk.chain.size()) {
        const auto& hook = walk.chain[walk.next++];
        if (!hook->removed.load()) return hook->proc(code, wParam, lParam);
    }
    return 0;
}

// Drops unhooked records and those of threads that ended; under the lock.
void SweepLocked() {
    auto& state = MessageHookState();
    std::erase_if(state.hooks, [](const auto& h) { return h->removed.load() || h->queue.expired(); });
    // Kept equal to the list's size so that RunMessageHooks can test for hooks without the lock.
    state.count.store(state.hooks.size());
}

void RunMessageHooks(MSG* msg, UINT removeFlag) {
    auto& state = MessageHookState();
    if (state.count.load(std::memory_order_relaxed) == 0) return;
    auto queue = platform::CurrentThreadQueue(false);
    DWORD thread = GetCurrentThreadId();
    Walk walk;
    {
        // The lock covers only the copying. Hooks run without it, since one that sets or removes a
        // hook takes this same non-recursive mutex.
        std::lock_guard<std::mutex> g(state.lock);
        // The queue is compared as well as the id, because the system may give an ended thread's
        // id to a new thread.
        for (const auto& h : state.hooks)
            if (h->threadId == thread && !h->removed.load() && h->queue.lock() == queue) walk.chain.push_back(h);
    }
    if (walk.chain.empty()) return;
    t_walks.push_back(&walk);
    // Pops on every way out, an exception from a hook included, so no pointer to a dead Walk stays
    // behind.
    struct Pop {
        ~Pop() { t_walks.pop_back(); }
    } pop;
    // The chain's result is dropped; a hook has its effect by changing the MSG.
    CallNext(walk, HC_ACTION, removeFlag, reinterpret_cast<LPARAM>(msg));
}

}  // namespace

}  // namespace platform::ui::detail

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    using namespace platform::ui::detail;
    if (idHook != WH_GETMESSAGE) {
        PLATFORM_UNSUPPORTED_ONCE("SetWindowsHookEx: hook kind %d is not kept", idHook);
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (threadId == 0) {
        PLATFORM_UNSUPPORTED_ONCE("SetWindowsHookEx: hooks for every thread are not kept");
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto queue = threadId == GetCurrentThreadId() ? platform::CurrentThreadQueue(true)
                                                  : platform::ThreadQueueOf(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    // A static local is initialised once even if threads race here, so the retrieve hook is set on
    // the first request that gets this far.
    static const bool installed = (platform::SetRetrieveHook(RunMessageHooks), true);
    (void)installed;
    auto hook = std::make_shared<Hook>();
    hook->proc = proc;
    hook->threadId = threadId;
    hook->queue = queue;
    auto& state = MessageHookState();
    std::lock_guard<std::mutex> g(state.lock);
    // The handle is a running number, not an address: it is only compared, never dereferenced.
    hook->handle = reinterpret_cast<HHOOK>(state.nextHandle++);
    // Inserting at the front gives the newest-first order in which chains are copied and run.
    state.hooks.insert(state.hooks.begin(), hook);
    SweepLocked();
    return hook->handle;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
    using namespace platform::ui::detail;
    // Outside a running hook there is no chain to continue, so the answer is 0.
    return t_walks.empty() ? 0 : CallNext(*t_walks.back(), code, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
    auto& state = platform::ui::detail::MessageHookState();
    std::lock_guard<std::mutex> g(state.lock);
    auto it = std::find_if(state.hooks.begin(), state.hooks.end(), [&](const auto& h) { return h->handle == handle; });
    if (it == state.hooks.end() || (*it)->removed.load()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    (*it)->removed.store(true);
    // Erasing alone would not stop a chain already copied by a running walk; the flag set above
    // makes CallNext skip the record there.
    platform::ui::detail::SweepLocked();
    return TRUE;
}
