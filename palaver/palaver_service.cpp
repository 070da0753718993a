#include "palaver/palaver_service.h"

#include "corekit/runtime.h"
#include "platform/base/clock.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"

namespace palaver {

namespace {

void FreeArrival(WPARAM payload) { delete reinterpret_cast<PAL_ARRIVAL*>(payload); }

// Frees the payload of a message that will never be handled.
void DropPayload(UINT message, WPARAM wParam) {
    if (message == PMS_CHAT_COME) FreeArrival(wParam);
}

}  // namespace

PalaverService::PalaverService() = default;

PalaverService::~PalaverService() { StopService(); }

bool PalaverService::CreateService() {
    if (m_hWnd) return true;
    if (!CreateEx(0, nullptr, "PalaverService", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) return false;
    ShowWindow(SW_HIDE);
    worker_ = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(this), 0, &workerId_);
    // The worker's queue exists once it has looked at it.
    while (worker_ && !PostThreadMessageA(workerId_, WM_USER, 0, 0)) Sleep(1);
    return worker_ != nullptr;
}

void PalaverService::StopWorker() {
    if (!worker_) return;
    PostThreadMessageA(workerId_, WM_COMMAND, TCMD_QUIT, 0);
    // Only this thread posts to the worker and the quit came last, so it has run every step.
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    worker_ = nullptr;
}

void PalaverService::StopService() {
    // The worker first: after it has ended nothing new reaches the window.
    StopWorker();
    if (m_hWnd) {
        MSG msg;
        while (PeekMessageA(&msg, m_hWnd, PMS_CHAT_COME, PMS_CHAT_COME, PM_REMOVE)) DropPayload(msg.message, msg.wParam);
        DestroyWindow();
    }
}

TChatSession* PalaverService::GetSession(int friendId) {
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    std::unique_ptr<TChatSession>& s = sessions_[friendId];
    if (!s) {
        s = std::make_unique<TChatSession>();
        s->friendId = friendId;
    }
    return s.get();
}

size_t PalaverService::SessionCount() {
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    return sessions_.size();
}

void PalaverService::SetChatStatus(int friendId, int status) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->status = status;
}

void PalaverService::ShowChatWindow(int friendId, int status, bool sendFile) {
    (void)sendFile;
    SetChatStatus(friendId, status);
}

void PalaverService::GoOffline() {
    online_ = false;
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    for (auto& [id, s] : sessions_) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        s->status = 4;
    }
}

bool PalaverService::PostToWorker(UINT message, WPARAM wParam, LPARAM lParam) {
    return worker_ && PostThreadMessageA(workerId_, message, wParam, lParam);
}

void PalaverService::OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) {
    // Every step is the window's: hand it back to the UI thread.
    if (!m_hWnd || !PostMessage(message, wParam, lParam)) DropPayload(message, wParam);
}

LRESULT PalaverService::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PMS_CHAT_COME) {
        CmdMsgCome(reinterpret_cast<PAL_ARRIVAL*>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void PalaverService::CmdMsgCome(PAL_ARRIVAL* arrival) {
    std::unique_ptr<PAL_ARRIVAL> owned(arrival);
    if (!owned) return;
    std::lock_guard<std::mutex> g(routedLock_);
    routed_.emplace_back(owned->senderId, owned->body);
}

std::vector<std::pair<int, std::string>> PalaverService::RoutedArrivals() {
    std::lock_guard<std::mutex> g(routedLock_);
    return routed_;
}

}  // namespace palaver
