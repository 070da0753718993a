// Opening, placing and closing the friends' chat windows, and the friend's status in them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corekit/record_lists.h"
#include "interfaces/wirelink/transfer.h"
#include "palaver/chat_window.h"
#include "palaver/palaver_service.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"

namespace palaver {

TDlgMbChat* PalaverService::NewChatWindow() { return new TDlgMbChat; }

void PalaverService::RaiseMessageArrived(int friendId) { PostMsg(TMSG_CHAT_MSGARRIVED, friendId, 0); }

// Brings the friend's window forward when its handle is still live, and otherwise leaves the work
// to CreateChatWindow. The new status is stored in the session first, so it is kept on both paths.
int PalaverService::ShowChatWindow(int friendId, int status, bool sendFile) {
    TChatSession* s = GetSession(friendId);
    std::unique_lock<std::recursive_mutex> g(s->lock);
    s->status = status;
    CWnd* w = s->window ? s->window->Wnd() : nullptr;
    if (w && w->m_hWnd) {
        w->ShowWindow(SW_SHOWNORMAL);
        w->SetForegroundWindow();
        IChatWindow* window = s->window;
        // The file dialog runs its own loop; no chat lock is held while it waits.
        g.unlock();
        if (sendFile) window->OnSendFile();
        return 1;
    }
    // GoOffline holds sessionsLock_ while SetChatStatus takes a session's lock, so the list's lock
    // comes first. CreateChatWindow takes sessionsLock_ itself; entering it with the session still
    // locked would turn that order round and could deadlock.
    g.unlock();
    CreateChatWindow(friendId, status, sendFile);
    return 1;
}

// Sets up the window's properties before Create, so they are in place when the dialog initialises.
// The unique_ptr owns the window until Create has succeeded; after that the session holds it.
int PalaverService::CreateChatWindow(int friendId, int status, bool sendFile) {
    std::unique_ptr<TDlgMbChat> w(NewChatWindow());
    if (!w) return 0;
    w->Advise(this);
    w->TSetInt("frdstatus", status);
    w->TSetInt("independence", 1);
    w->TSetInt("friendid", friendId);
    char text[1024] = {};
    TGet("theme", text, sizeof text);
    w->TSet("theme", text);
    char theme[1024];
    // The buffer is used again for the language below, so the theme is kept aside for GetDlgType.
    // An empty theme is then filled in by GetTheme.
    std::memcpy(theme, text, sizeof theme);
    std::memset(text, 0, sizeof text);
    TGet("lang", text, sizeof text);
    w->TSet("lang", text);
    w->SetSizeBand(18, 18, 18, 18);
    if (!theme[0]) GetTheme(theme, sizeof theme);
    tagTDLG_TYPE type;
    if (GetDlgType("mbchat", &type, theme)) w->SetType(&type);
    w->SetShadowBg("bg_shadow_frame.png");
    if (!w->Create(TDlgMbChat::kTemplateId, CWnd::GetDesktopWindow()) || !w->m_hWnd) {
        // The window is deleted when the unique_ptr leaves scope, so this service must stop being
        // its observer before that.
        w->Unadvise(this);
        return 0;
    }
    // From here the window is a raw pointer held by the session; AttachChatWindow or
    // CloseChatWindow deletes it.
    TDlgMbChat* window = w.release();
    AttachChatWindow(friendId, window);
    window->MoveWindow(300, 300, 542, 488);
    window->CenterWindow();
    CRect own;
    window->GetWindowRect(&own);
    int first = 0;
    {
        std::lock_guard<std::recursive_mutex> g(sessionsLock_);
        // New ids go to the front, so this is the most recently opened window still in the list.
        // It is read before the new id is added below, or the window would be placed relative to
        // itself.
        if (!openWindows_.empty()) first = openWindows_.front();
    }
    if (first && first != friendId) {
        WINDOWPLACEMENT place{};
        place.length = sizeof place;
        bool placed = false;
        {
            TChatSession* other = GetSession(first);
            std::lock_guard<std::recursive_mutex> og(other->lock);
            CWnd* ow = other->window ? other->window->Wnd() : nullptr;
            placed = ow && ow->m_hWnd && ::GetWindowPlacement(ow->m_hWnd, &place);
        }
        if (placed) {
            // Cascades from the earlier window's restored position, which GetWindowPlacement gives
            // even when that window is minimised. With the other at 100,80 the new one goes to
            // 120,100; if its right or bottom edge would then pass the screen's full-screen size,
            // it goes to 20,20.
            const int x = place.rcNormalPosition.left + 20, y = place.rcNormalPosition.top + 20;
            if (x + own.Width() <= ::GetSystemMetrics(SM_CXFULLSCREEN) &&
                y + own.Height() <= ::GetSystemMetrics(SM_CYFULLSCREEN))
                window->MoveWindow(x, y, own.Width(), own.Height());
            else
                window->MoveWindow(20, 20, own.Width(), own.Height());
        }
    }
    window->ShowWindow(SW_SHOW);
    window->SetForegroundWindow();
    {
        std::lock_guard<std::recursive_mutex> g(sessionsLock_);
        openWindows_.push_front(friendId);
    }
    if (sendFile) window->OnSendFile();
    return 0;
}

// Makes the window the session's own and takes down a different one still attached for the same
// friend. PMS_REPLAY is posted last, when the session already points at the new window.
int PalaverService::AttachChatWindow(int friendId, TDlgMbChat* window) {
    if (!window || !window->m_hWnd) return 0;
    TChatSession* s = GetSession(friendId);
    {
        std::lock_guard<std::recursive_mutex> g(s->lock);
        if (s->chatWnd && s->chatWnd != window) {
            TDlgMbChat* old = s->chatWnd;
            old->Unadvise(this);
            old->ReleaseChildren();
            if (old->m_hWnd) old->DestroyWindow();
            delete old;
        }
        window->SetService(this);
        s->chatWnd = window;
        s->window = window;
        s->friendId = friendId;
    }
    PostToWorker(PMS_REPLAY, static_cast<WPARAM>(friendId), 0);
    return 0;
}

int PalaverService::CloseChatWindow(int friendId, void* window) {
    (void)window;
    TChatSession* s = GetSession(friendId);
    {
        std::lock_guard<std::recursive_mutex> g(s->lock);
        KeepPutBackInHistory(s);
        if (s->chatWnd) {
            TDlgMbChat* w = s->chatWnd;
            // Both pointers are cleared before the window is destroyed. The lock is recursive, so
            // code that DestroyWindow runs on this thread can still enter the session, and it must
            // find no window there.
            s->chatWnd = nullptr;
            s->window = nullptr;
            w->Unadvise(this);
            w->ReleaseChildren();
            if (w->m_hWnd) w->DestroyWindow();
            delete w;
        } else if (s->window) {
            // A window known only through the interface is not owned here: it is forgotten, not
            // deleted.
            s->window = nullptr;
        }
        // The user was asked before the close: the held texts no longer go, and the history keeps them.
        KeepHeldLeavesInHistory(s, friendId);
        TDLV_MbChatDestroy(friendId);
    }
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    auto it = std::find(openWindows_.begin(), openWindows_.end(), friendId);
    if (it != openWindows_.end()) openWindows_.erase(it);
    return 1;
}

size_t PalaverService::HeldTextCount(int friendId) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    return s->heldLeaves.size();
}

bool TDlgMbChat::MayCloseWithHeldTexts() {
    const size_t held = m_pService ? m_pService->HeldTextCount(m_nFriendId) : 0;
    if (held == 0) return true;
    char text[256];
    std::snprintf(text, sizeof text, "还有%zu条留言正在等待发送，关闭窗口后将不再发送（聊天记录中会标为未发出）。\r\n是否仍要关闭?",
                  held);
    // Preset to cancel, so the window stays open unless the box reports OK.
    int pressed = VNR_MSGBOX_CANCEL;
    VnrMessageBox(text, 1, this, nullptr, nullptr, &pressed);
    return pressed == VNR_MSGBOX_OK;
}

// Statuses up to 3 only reach the window. Anything above 3, such as the 4 from GoOffline, also
// ends what was under way with the friend. Without a window the status is stored and nothing else
// happens.
void PalaverService::SetChatStatus(int friendId, int status) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    s->status = status;
    IChatWindow* w = s->window;
    if (!w) return;
    w->ApplyFriendStatus(status);
    if (status <= 3) return;
    w->ShowSendFileResult("", "", 4);
    // Ended outside the chat locks held here: a transfer set's lock comes before them.
    if (m_hWnd) PostMessage(PMS_END_FILE_TRANSFERS, static_cast<WPARAM>(friendId), 0);
    corekit::ClearRecordList(s->objs);
    corekit::ClearRecordList(s->awaitingObjs);
    corekit::ClearRecordList(s->waitingObjs);
    corekit::ClearRecordListWithBuffers(s->imgs);
    corekit::ClearRecordListWithBuffers(s->waitingImgs);
    // What was still on its way broke: shown so and said, and a press asks for it again once
    // the friend is back (before, it stayed broken, silent and dead to presses).
    while (!s->receivingImgs.empty()) {
        // Copied because the record is freed by pop_front. The user is told only when the
        // placeholder was found in the view and marked as failed.
        const std::string id = s->receivingImgs.front()->imgGuid;
        if (ShowPictureFailed(s, id.c_str(), true)) TellPictureBroke(s, id);
        s->receivingImgs.pop_front();
    }
    while (!s->receivingObjs.empty()) {
        const std::string id = s->receivingObjs.front()->objGuid;
        // A built-in emoticon came with its message: nothing of it was on its way.
        const bool emoticon = s->receivingObjs.front()->sysflag == 1;
        if (!emoticon && ShowObjectFailed(s, id.c_str(), true)) TellPictureBroke(s, id);
        s->receivingObjs.pop_front();
    }
}

void PalaverService::GoOffline() {
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    online_ = false;
    for (auto& [id, s] : sessions_) SetChatStatus(id, 4);
}

void PalaverService::RefreshChatLogo(int userId) {
    TChatSession* s = GetSession(userId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    if (s->window) s->window->ReloadFriendLogo(userId);
}

// Returns a copy, so the caller can walk it without the lock while windows open and close.
std::list<int> PalaverService::OpenWindows() {
    std::lock_guard<std::recursive_mutex> g(sessionsLock_);
    return openWindows_;
}

// The lock covers only the read. The pointer is good until AttachChatWindow or CloseChatWindow
// deletes the window, so it should not be stored.
TDlgMbChat* PalaverService::ChatWindowOf(int friendId) {
    TChatSession* s = GetSession(friendId);
    std::lock_guard<std::recursive_mutex> g(s->lock);
    return s->chatWnd;
}

}  // namespace palaver
