// The hand-over of worker calls to the UI thread: `Invoke` runs a call on the thread that made
// the object and returns once it ran. The UI thread runs it from its message loop (the modal
// loops included), so calls wait while no loop runs.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>

#include "platform/base/wintypes.h"

namespace poster::forms {

class TUiThread {
public:
    TUiThread();  // on the UI thread
    // Calls still waiting are released without running.
    ~TUiThread();
    TUiThread(const TUiThread&) = delete;
    TUiThread& operator=(const TUiThread&) = delete;

    // From the UI thread the call runs at once (re-entrant); from any other thread it runs on the
    // UI thread and this returns afterwards. false when it could not run (the object is going).
    bool Invoke(const std::function<void()>& call);
    bool OnUiThread() const;

private:
    struct Pending {
        const std::function<void()>* call;
        bool done = false;
    };
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void RunPending();

    DWORD thread_;
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::condition_variable doneCv_;
    std::list<Pending*> queue_;
    bool closed_ = false;
};

}  // namespace poster::forms
