// The main window's chat side: chat texts from wirelink and the offline messages, the pending
// queue held for friends whose chat is not open, its hand-over to palaver, and the notifier.
#include <cstdio>

#include "interfaces/wirelink/transfer.h"
#include "palbook/friend_panel.h"
#include "palbook/main_window.h"
#include "palbook/plugin.h"
#include "palbook/rules.h"
#include "platform/base/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/winpos.h"

namespace palbook {

namespace {
// A type 1 chat with this transfer type waits in pending_ even while palaver_ is set; OpenChat
// hands it over later.
constexpr int kHeldTransfer = 8;
constexpr int kFaceChange = 0;
constexpr int kChatMessage = 1;
}  // namespace

// Takes one entry per call, so chats_ must gain exactly one entry for each posted message; an
// empty queue is simply ignored. netLock_ is released before the text is parsed, so handling a
// chat does not block whoever is adding the next one.
LRESULT TDlgZOVA::OnChatText(WPARAM, LPARAM) {
    ChatText chat;
    {
        std::lock_guard<std::mutex> lock(netLock_);
        if (chats_.empty()) return 0;
        chat = std::move(chats_.front());
        chats_.pop_front();
    }
    TPChat command(chat.body.c_str());
    const int type = command.GetType();
    if (type == kFaceChange) {
        QueryFace(chat.sender);
    } else if (type == kMaskQuery || type == kMaskAnswer) {
        if (type == kMaskQuery) SendMaskStatus(chat.sender, true);  // answered even when reported offline
        int status = 0;
        if (maskTimes_.Accept(chat.sender, chat.time) && ParseMaskStatus(chat.body, &status))
            PostMessage(WM_ZOVA_MASK_STATUS, static_cast<WPARAM>(status), chat.sender);
    } else if (type == kChatMessage) {
        if (command.GetTransferType() == kHeldTransfer) {
            QueuePendingChat(chat.sender, chat.time, chat.body);
        } else if (palaver_) {
            // Lives on the stack, so the address passed to ToPalaver is valid only until this
            // block ends.
            CHAT_MSG message;
            message.senderId = chat.sender;
            message.time = chat.time;
            message.body = std::move(chat.body);
            ToPalaver("promsgchatcome", reinterpret_cast<const char*>(&message));
        }
    }
    return 0;
}

// Keeps the queue, the notifier and the TMSG_PENDING_ADDED listeners in step: the entry is stored
// first, so whoever reacts to the other two already finds it in pending_.
void TDlgZOVA::QueuePendingChat(int sender, int time, const std::string& body) {
    auto message = std::make_unique<CHAT_MSG>();
    message->senderId = sender;
    message->time = time;
    message->body = body;
    // Equal ticks keep their arrival order: a multimap inserts after its equals.
    pending_.emplace(GetTickCount(), std::move(message));
    if (notifier_ && notifier_->HasWindow()) notifier_->AddPending(sender);
    PostMsg(TMSG_PENDING_ADDED, static_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(this));
}

size_t TDlgZOVA::PendingOf(int friendId) const {
    size_t count = 0;
    for (const auto& entry : pending_)
        if (entry.second->senderId == friendId) ++count;
    return count;
}

LRESULT TDlgZOVA::OnChatCompleted(WPARAM wParam, LPARAM) {
    // The marker occupies a queue entry like a real chat, so PendingOf counts it, but OpenChat
    // erases it without passing it to palaver.
    QueuePendingChat(static_cast<int>(wParam), 0, kChatCompleteMarker);
    return 0;
}

LRESULT TDlgZOVA::OnOpenChat(WPARAM wParam, LPARAM lParam) {
    OpenChat(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

void TDlgZOVA::OpenChat(int flag, int friendId) {
    if (friendId == DM_GetSelfID()) {
        ShowUserDetails(friendId);
        return;
    }
    // Leaving here keeps the friend's entries in pending_, since nothing could receive them.
    if (!palaver_) return;
    char text[256] = {};
    // Friend 42 with flag 0 gives "42,0,0". This goes out before the held texts, so palaver is
    // told to show the chat before its messages come.
    std::snprintf(text, sizeof(text), "%d,%d,%d", friendId, 0, flag);
    ToPalaver("promsgshowmbChat", text);
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second->senderId != friendId) {
            ++it;
            continue;
        }
        if (it->second->body != kChatCompleteMarker)
            ToPalaver("promsgchatcome", reinterpret_cast<const char*>(it->second.get()));
        // erase returns the following entry, which keeps the walk valid while entries of other
        // friends stay in place.
        it = pending_.erase(it);
    }
    PostMsg(TMSG_CHAT_SHOWN, static_cast<WPARAM>(friendId), 0);
    if (notifier_ && notifier_->HasWindow()) notifier_->RemovePending(friendId);
    if (panel_) panel_->GetFriendStatus(friendId);
}

LRESULT TDlgZOVA::OnPendingOpen(WPARAM wParam, LPARAM) {
    // The friend's id moves from wParam to lParam and the flag becomes 0, the layout OnOpenChat
    // reads.
    PostMessage(WM_ZOVA_OPEN_CHAT, 0, static_cast<LPARAM>(wParam));
    return 0;
}

LRESULT TDlgZOVA::OnPendingIgnored(WPARAM, LPARAM) {
    if (!pending_.empty()) PlaceNotifier();
    return 0;
}

void TDlgZOVA::PlaceNotifier() {
    if (!notifier_ || !notifier_->HasWindow() || notifier_->GetPendingCount() < 1) return;
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    RECT work{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    notifier_->ShowAt(PlaceNotifierRect(cursor, work, TaskbarRect(screen, work), notifier_->GetListHeight()));
}

LRESULT TDlgZOVA::OnApmCall(WPARAM, LPARAM) {
    // One handler serves several messages, told apart by the current one. Anything but the show
    // message clears hostFlag_ and starts the countdown to hiding.
    const MSG* current = GetCurrentMessage();
    if (current && current->message == WM_ZOVA_APMCALL_SHOW) {
        hostFlag_ = 1;
        if (!pending_.empty()) PlaceNotifier();
    } else {
        hostFlag_ = 0;
        StartHideTimer();
    }
    return 0;
}

LRESULT TDlgZOVA::OnPopup(WPARAM, LPARAM lParam) {
    // Popup messages from other senders must not change notifierHover_, which holds back hiding.
    if (!notifier_ || reinterpret_cast<const void*>(lParam) != notifier_->Sender()) return 0;
    const MSG* current = GetCurrentMessage();
    notifierHover_ = current && current->message == WM_ZOVA_POPUP_ENTER ? 1 : 0;
    return 0;
}

void TDlgZOVA::StartHideTimer() {
    // Ending the earlier timer first leaves at most one running, the one whose id is in
    // hideTimer_.
    KillHideTimer();
    hideTimer_ = SetTTimer(kNotifierHideMs, 0, 0);
}

void TDlgZOVA::KillHideTimer() {
    if (hideTimer_) KillTTimer(hideTimer_);
    hideTimer_ = 0;
}

int TDlgZOVA::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (ChangeBoundPassed(timerId)) return 0;
    if (timerId == 0 || timerId != hideTimer_) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    // A tick under the host flag or hover restarts the count: the next idle tick raises it from 0
    // to 1, and the one after that hides the notifier.
    if (hostFlag_ || notifierHover_) {
        hideCounter_ = 0;
        return 0;
    }
    if (hideCounter_ > 0) {
        KillHideTimer();
        if (notifier_) notifier_->HideWnd();
        hideCounter_ = 0;
    }
    ++hideCounter_;
    return 0;
}

}  // namespace palbook
