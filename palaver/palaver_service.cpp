#include "palaver/palaver_service.h"

#include "interfaces/wirelink/image_folders.h"
#include "interfaces/wirelink/transfer.h"
#include "palaver/chat_window.h"
#include "palaver/handled_work.h"

#include <filesystem>

#include "corekit/config_store.h"
#include "corekit/record_lists.h"
#include "corekit/runtime.h"
#include "corekit/text_helpers.h"
#include "platform/base/clock.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/afx/cdialog.h"
#include "platform/afx/winapp.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"
#include "veneer/msgbox.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"

namespace palaver {

namespace {

// Frees the payload of a message that will never be handled.
void DropPayload(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PMS_CHAT_COME: delete reinterpret_cast<PAL_ARRIVAL*>(wParam); break;
    case PMS_SEND_FILE: delete reinterpret_cast<tagFILE_SEND_REQ*>(lParam); break;
    case PMS_SEND_OBJECT:
        delete reinterpret_cast<PAL_SEND_HEADER*>(wParam);
        delete reinterpret_cast<tagCHAT_OBJ*>(lParam);
        break;
    case PMS_SEND_PICTURE:
        delete reinterpret_cast<PAL_SEND_HEADER*>(wParam);
        delete reinterpret_cast<tagCHAT_IMG*>(lParam);
        break;
    case PMS_BODY_TO_RELAY: delete reinterpret_cast<tagSENT_BODY*>(lParam); break;
    case PMS_FILE_SENT:
    case PMS_FILE_RECEIVED: delete[] reinterpret_cast<char*>(wParam); break;
    case PMS_TDLV_EVENT: delete reinterpret_cast<PAL_TDLV_EVENT*>(lParam); break;
    default: break;
    }
}

// The hidden service window's template: no controls, shared with the chat windows.
void RegisterServiceTemplate() {
    static const bool registered = [] {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT;
        t.cx = 186;
        t.cy = 90;
        platform::ui::RegisterDialogTemplate(PalaverService::kTemplateId, t, AfxGetInstanceHandle());
        return true;
    }();
    (void)registered;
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
        switch (service ? service->OfferKey(msg) : PalaverService::KeyOffer::kNotTaken) {
        case PalaverService::KeyOffer::kTaken:
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
            break;
        case PalaverService::KeyOffer::kPassAsSkip: code = -1; break;
        case PalaverService::KeyOffer::kNotTaken: break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

PalaverService::PalaverService() : veneer::TDialog(kTemplateId, nullptr) {}

PalaverService::~PalaverService() { StopService(); }

bool PalaverService::CreateService() {
    if (m_hWnd) return true;
    RegisterServiceTemplate();
    char theme[260] = {};
    TGet("theme", theme, sizeof theme);
    if (!theme[0]) GetTheme(theme, sizeof theme);
    tagTDLG_TYPE type;
    if (GetDlgType("mbchat", &type, theme)) SetType(&type);
    SetShadowBg("bg_shadow_frame.png");
    if (!Create(kTemplateId, nullptr)) return false;
    ShowWindow(SW_HIDE);
    return worker_ != nullptr;
}

BOOL PalaverService::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        if (!g_hookService) {
            g_hookService = this;
            hook_ = SetWindowsHookEx(WH_GETMESSAGE, GetMsgHookProc, nullptr, GetCurrentThreadId());
        }
    }
    LoadSettings();
    StartWorker();
    TDLV_SetCallback(&PalaverService::OnTdlvEvent, this);
    return TRUE;
}

void PalaverService::StartWorker() {
    if (worker_) return;
    worker_ = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(this), 0, &workerId_);
    // The worker's queue exists once it has looked at it.
    while (worker_ && !PostThreadMessageA(workerId_, WM_USER, 0, 0)) Sleep(1);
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
    settings_.programDir = folder;
    settings_.pictureDir = wirelink::ImageFolder(folder);
    settings_.sendDir = wirelink::ImageSendFolder(folder);
    settings_.recvDir = wirelink::ImageRecvFolder(folder);
    // A folder that cannot be made shows when a file is written there. The platform's own
    // creation keeps these folders of the user data to their owner.
    platform::CreateFolders(settings_.sendDir.c_str());
    platform::CreateFolders(settings_.recvDir.c_str());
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
    // wirelink stops reporting first; what it posted already is dropped with the window's queue.
    if (m_hWnd) TDLV_SetCallback(nullptr, this);
    // The worker first: after it has ended nothing new reaches the window.
    StopWorker();
    // Every relay transfer, download and upload ends here, before the window and this object
    // go: nothing that still runs may report to them afterwards.
    StopAllTransfers();
    StopRequests();
    CloseSessions();
    if (hook_) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
        std::lock_guard<std::mutex> g(g_hookLock);
        g_hookService = nullptr;
    }
    if (m_hWnd) {
        MSG msg;
        while (PeekMessageA(&msg, m_hWnd, PMS_SEND_CHAT, PMS_TDLV_EVENT, PM_REMOVE))
            DropPayload(msg.message, msg.wParam, msg.lParam);
        DestroyWindow();
    }
}

void PalaverService::CloseSessions() {
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    for (auto& [id, s] : sessions_) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        KeepPutBackInHistory(s.get());
        if (TDlgMbChat* w = s->chatWnd) {
            s->chatWnd = nullptr;
            w->Unadvise(this);
            w->ReleaseChildren();
            if (w->m_hWnd) w->DestroyWindow();
            delete w;
        }
        s->window = nullptr;
        s->arrivals.clear();
        s->earlyImgs.clear();
        KeepHeldLeavesInHistory(s.get(), id);
        for (auto* objs : {&s->objs, &s->shownObjs, &s->awaitingObjs, &s->waitingObjs, &s->receivingObjs})
            corekit::ClearRecordList(*objs);
        for (auto* imgs : {&s->imgs, &s->shownImgs, &s->waitingImgs, &s->receivingImgs})
            corekit::ClearRecordListWithBuffers(*imgs);
    }
}

void PalaverService::OnBkgndChange() {
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    for (auto& [id, s] : sessions_) {
        std::lock_guard<std::recursive_mutex> sg(s->lock);
        if (s->window) s->window->ChangeBkgnd();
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

PalaverService::KeyOffer PalaverService::OfferKey(MSG* msg) {
    constexpr UINT kKeyFirst = 0x100, kKeyLast = 0x108;  // the keyboard messages
    if (msg->message < kKeyFirst || msg->message > kKeyLast || !msg->hwnd) return KeyOffer::kNotTaken;
    HWND active = ::GetActiveWindow();
    if (!active || (msg->hwnd != active && !::IsChild(active, msg->hwnd))) return KeyOffer::kNotTaken;
    // A popup holding the pointer (the send-key menu) has the keyboard too: its Esc, arrows and
    // Enter are its own, where the window and the dialog keys took Esc and the menu stayed up.
    if (HWND capture = ::GetCapture(); capture && capture != active && !::IsChild(active, capture))
        return KeyOffer::kNotTaken;
    CWnd* window = nullptr;
    {
        // Only the lookup under the sessions lock: the window is asked outside every chat
        // lock, since the transfer callback's thread takes a session lock and then waits on
        // this thread's rich edits.
        std::lock_guard<std::recursive_mutex> g(sessionsLock_);
        for (auto& [id, s] : sessions_) {
            CWnd* w = s->window ? s->window->Wnd() : nullptr;
            if (w && w->m_hWnd == active) {
                window = w;
                break;
            }
        }
    }
    if (!window) return KeyOffer::kNotTaken;
    if (window->PreTranslateMessage(msg)) return KeyOffer::kTaken;
    if (!IsDialogMessage(window->m_hWnd, msg)) return KeyOffer::kNotTaken;
    // The Shift key pressed under Control goes on to the host as it came, and the hooks after
    // this one are told to let it be.
    if (::GetKeyState(VK_CONTROL) < 0 && msg->wParam == VK_SHIFT) return KeyOffer::kPassAsSkip;
    return KeyOffer::kTaken;
}

bool PalaverService::PostToWorker(UINT message, WPARAM wParam, LPARAM lParam) {
    return worker_ && PostThreadMessageA(workerId_, message, wParam, lParam);
}

void PalaverService::OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) {
    // The worker does no chat work: each step goes back to the window, after the handler that
    // queued it.
    switch (message) {
    case PMS_RELAY_DONE:
    case PMS_CHAT_COME:
    case PMS_STOP_TRANSFERS:
    case PMS_SEND_FILE:
    case PMS_SEND_OBJECT:
    case PMS_SEND_PICTURE:
    case PMS_REPLAY:
        break;
    case PMS_CHAT_SEND_REQUEST:
        message = PMS_SEND_CHAT;
        break;
    default:
        DropPayload(message, wParam, lParam);
        return;
    }
    if (!m_hWnd || !PostMessage(message, wParam, lParam)) DropPayload(message, wParam, lParam);
}

int PalaverService::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
    case TMSG_WINDOW_CLOSED:
        CloseChatWindow(static_cast<int>(wParam), reinterpret_cast<void*>(lParam));
        return 1;
    case TMSG_CHAT_SEND:
        if (m_hWnd) PostMessage(PMS_SEND_CHAT, wParam, lParam);
        return 1;
    case TMSG_RELAY_DONE:
        PostToWorker(PMS_RELAY_DONE, wParam, lParam);
        return 0;
    case TMSG_RELAY_SPEED:
        if (m_hWnd) PostMessage(PMS_RELAY_SPEED, wParam, lParam);
        return 0;
    case TMSG_RELAY_PERCENT:
        if (m_hWnd) PostMessage(PMS_RELAY_PERCENT, wParam, lParam);
        return 0;
    case TMSG_UPLOAD_COMPLETE:
        if (m_hWnd) PostMessage(PMS_UPLOAD_DONE, wParam, lParam);
        return 0;
    case TMSG_HTTP_COMPLETE:
        if (m_hWnd) PostMessage(PMS_DOWNLOAD_DONE, wParam, lParam);
        return 0;
    case 336901:  // friend profile
    case 590852:  // show history
    case 611329:  // screenshot
        PostMsg(message, wParam, lParam);
        return 0;
    default:
        return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

LRESULT PalaverService::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PMS_SEND_CHAT:
        SendChatMessage(static_cast<int>(wParam));
        return 0;
    case PMS_RELAY_DONE:
        OnChatData(static_cast<int>(wParam), reinterpret_cast<TTransfer*>(lParam));
        return 0;
    case PMS_UPLOAD_DONE:
        OnUploadDone(static_cast<int>(wParam), reinterpret_cast<corekit::TTcpUpload*>(lParam));
        return 0;
    case PMS_CHAT_COME:
        CmdMsgCome(reinterpret_cast<PAL_ARRIVAL*>(wParam));
        return 0;
    case PMS_RELAY_SPEED:
    case PMS_RELAY_PERCENT:
        OnRelaySpeed(static_cast<int>(wParam), reinterpret_cast<TTransfer*>(lParam), message == PMS_RELAY_PERCENT);
        return 1;
    case PMS_STOP_TRANSFERS:
        StopAllTransfers();
        return 0;
    case PMS_SEND_FILE:
        SendFileRequest(static_cast<int>(wParam), reinterpret_cast<tagFILE_SEND_REQ*>(lParam));
        return 0;
    case PMS_SEND_OBJECT:
        CmdSendOleObj(reinterpret_cast<PAL_SEND_HEADER*>(wParam), reinterpret_cast<tagCHAT_OBJ*>(lParam));
        return 0;
    case PMS_SEND_PICTURE:
        CmdSendRtfImg(reinterpret_cast<PAL_SEND_HEADER*>(wParam), reinterpret_cast<tagCHAT_IMG*>(lParam));
        return 0;
    case PMS_DOWNLOAD_DONE:
        OnDownloadDone(static_cast<int>(wParam), reinterpret_cast<corekit::THttpDownload*>(lParam));
        return 0;
    case PMS_REPLAY: {
        const int friendId = static_cast<int>(wParam);
        ReplayArrivals(friendId);
        TChatSession* s = GetSession(friendId);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        CWnd* w = s->window ? s->window->Wnd() : nullptr;
        // Every text of the friend that arrived stands in the open window now.
        if (w && w->m_hWnd) TextsShown(friendId);
        return 0;
    }
    case PMS_TDLV_EVENT: {
        std::unique_ptr<PAL_TDLV_EVENT> e(reinterpret_cast<PAL_TDLV_EVENT*>(lParam));
        if (e) HandleTdlvEvent(e->code, e->id.c_str(), e->v2, e->v3);
        return 0;
    }
    case PMS_END_FILE_TRANSFERS:
        EndFileTransfersWith(static_cast<int>(wParam));
        return 0;
    case PMS_BODY_TO_RELAY:
        ProChangeSendTsfByTcp(reinterpret_cast<tagSENT_BODY*>(lParam));
        return 1;
    case PMS_FILE_SENT:
        OnFileSent(reinterpret_cast<char*>(wParam));
        return 0;
    case PMS_FILE_RECEIVED:
        OnFileReceived(reinterpret_cast<char*>(wParam));
        return 0;
    case WM_TIMER:
        if (wParam != kRelayOfferWaitTimer) return veneer::TDialog::WindowProc(message, wParam, lParam);
        OnRelayOfferWaitTimer();
        return 0;
    default:
        return veneer::TDialog::WindowProc(message, wParam, lParam);
    }
}

void PalaverService::Route(UINT message, int friendId, const std::string& text) {
    if (TraceHandledWork) TraceHandledWork(message, friendId, text);
}

void PalaverService::ShowMessageBox(const char* text) {
    // The box answers the chat window the user was in (a press of 发送): the keyboard goes back
    // to its input box, as after the window's own boxes.
    const HWND chat = ::GetActiveWindow();
    VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr);
    if (!chat || !::IsWindow(chat)) return;
    if (auto* w = dynamic_cast<TDlgMbChat*>(CWnd::FromHandlePermanent(chat))) w->FocusInput();
}

}  // namespace palaver
