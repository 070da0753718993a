#include "palaver/palaver_service.h"

#include <filesystem>

#include "corekit/config_store.h"
#include "corekit/runtime.h"
#include "corekit/text_helpers.h"
#include "platform/base/clock.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/afx/cdialog.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace palaver {

namespace {

void FreeArrival(WPARAM payload) { delete reinterpret_cast<PAL_ARRIVAL*>(payload); }

// Frees the payload of a message that will never be handled.
void DropPayload(UINT message, WPARAM wParam) {
    if (message == PMS_CHAT_COME) FreeArrival(wParam);
}

// Tab and Shift+Tab: the focus goes to the next (previous) visible, enabled tab stop among
// the window's children, wrapping around. The platform's dialog keys know Esc and Enter only.
bool StepTabFocus(HWND dialog, MSG* msg) {
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return false;
    if (::SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) &
        (DLGC_WANTTAB | DLGC_WANTALLKEYS))
        return false;
    std::vector<HWND> stops;
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if ((::GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && ::IsWindowVisible(c) && ::IsWindowEnabled(c))
            stops.push_back(c);
    }
    if (stops.empty()) return false;
    HWND focus = ::GetFocus();
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || ::IsChild(stops[i], focus)) at = i;
    const bool back = ::GetKeyState(VK_SHIFT) < 0;
    size_t next = 0;
    if (at == stops.size()) next = back ? stops.size() - 1 : 0;
    else next = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    ::SetFocus(stops[next]);
    return true;
}

// The service whose chat windows get their keys; one per process, like the hook.
std::mutex g_hookLock;
PalaverService* g_hookService = nullptr;

LRESULT CALLBACK GetMsgHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && lParam) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        PalaverService* service = nullptr;
        {
            std::lock_guard<std::mutex> g(g_hookLock);
            service = g_hookService;
        }
        // The hook runs on the service's own thread, which also ends the service.
        if (service && service->OfferKey(msg)) msg->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

PalaverService::PalaverService() = default;

PalaverService::~PalaverService() { StopService(); }

bool PalaverService::CreateService() {
    if (m_hWnd) return true;
    if (!CreateEx(0, nullptr, "PalaverService", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) return false;
    ShowWindow(SW_HIDE);
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        if (!g_hookService) {
            g_hookService = this;
            hook_ = SetWindowsHookEx(WH_GETMESSAGE, GetMsgHookProc, nullptr, GetCurrentThreadId());
        }
    }
    LoadSettings();
    worker_ = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(this), 0, &workerId_);
    // The worker's queue exists once it has looked at it.
    while (worker_ && !PostThreadMessageA(workerId_, WM_USER, 0, 0)) Sleep(1);
    return worker_ != nullptr;
}

namespace {

std::string CfgText(const char* name, int size) {
    std::string value(static_cast<size_t>(size), '\0');
    if (!GetCfg(name, value.data(), size)) return std::string();
    return value.c_str();
}

int CfgNumber(const char* name) {
    int value = 0;
    GetCfgInt(name, &value);
    return value;
}

}  // namespace

void PalaverService::LoadSettings() {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof folder);
    settings_.pictureDir = std::string(folder) + "/users/image";
    settings_.sendDir = settings_.pictureDir + "/send";
    settings_.recvDir = settings_.pictureDir + "/recv";
    std::error_code ignored;  // a folder that cannot be made shows when a file is written there
    std::filesystem::create_directories(settings_.sendDir, ignored);
    std::filesystem::create_directories(settings_.recvDir, ignored);
    settings_.relayIp = CfgText("tcp_transfer_srv_ip", 256);
    settings_.relayPort = CfgNumber("tcp_transfer_srv_port");
    settings_.uploadIp = CfgText("upload_srv_ip", 256);
    settings_.uploadPort = CfgNumber("upload_srv_port");
    settings_.leaveUrl = CfgText("url_lmsg", 260);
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
    if (hook_) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
        std::lock_guard<std::mutex> g(g_hookLock);
        g_hookService = nullptr;
    }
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

bool PalaverService::OfferKey(MSG* msg) {
    if (msg->message < WM_KEYDOWN || msg->message > WM_SYSKEYUP || !msg->hwnd) return false;
    if (::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_SHIFT) < 0) return false;
    HWND active = ::GetActiveWindow();
    if (!active || (msg->hwnd != active && !::IsChild(active, msg->hwnd))) return false;
    CWnd* window = nullptr;
    {
        // Only the lookup under the sessions lock: the window is asked outside every chat
        // lock, since the transfer callback's thread takes a session lock and then waits on
        // this thread's rich edits.
        std::lock_guard<std::recursive_mutex> g(sessionsLock_);
        for (auto& [id, s] : sessions_) {
            if (s->window && s->window->m_hWnd == active) {
                window = s->window;
                break;
            }
        }
    }
    if (!window) return false;
    if (window->PreTranslateMessage(msg)) return true;
    if (StepTabFocus(window->m_hWnd, msg)) return true;
    return IsDialogMessage(window->m_hWnd, msg) != FALSE;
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
