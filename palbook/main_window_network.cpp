// The main window's network side: wirelink's events, friend requests and the info-request
// queue, deletions and renames, and the mask-status protocol.
#include <cstdio>
#include <cstring>
#include <vector>

#include "interfaces/wirelink/transfer.h"
#include "palbook/friend_panel.h"
#include "palbook/main_window.h"
#include "palbook/remark_requests.h"
#include "platform/base/report.h"
#include "veneer/skin.h"

namespace palbook {

namespace {

constexpr int kCmdRequest = 10;   // a user asks to become a friend
constexpr int kCmdAnswer = 11;    // the answer to a request of ours
constexpr int kResultAccepted = 12;

// A field of at most `size` bytes; the buffer is the calling thread's, so a burst of texts does
// not clear 32 KB for each.
std::string PacketText(const wirelink::tpacket& packet, const char* name, size_t size) {
    thread_local std::vector<char> buffer;
    if (buffer.size() < size) buffer.resize(size);
    buffer[0] = '\0';
    if (!packet.get(name, buffer.data(), static_cast<int>(size))) return std::string();
    return std::string(buffer.data(), strnlen(buffer.data(), size));
}

}  // namespace

int __stdcall TDlgZOVA::NetEventProc(int type, void* data, void* user) {
    if (user) static_cast<TDlgZOVA*>(user)->NetEvent(type, data);
    return 0;
}

bool TDlgZOVA::PostFromNetwork(UINT message, WPARAM wParam, LPARAM lParam) {
    // Under the lock, so that the teardown cannot begin between the test and the post.
    std::lock_guard<std::mutex> lock(netLock_);
    return netTarget_ && ::PostMessage(netTarget_, message, wParam, lParam);
}

// wirelink's thread: only copies and posts. Packets are valid only during the call.
void TDlgZOVA::NetEvent(int type, void* data) {
    const bool idEvent = type == TNW_EVENT_FRIEND_ONLINE || type == TNW_EVENT_FRIEND_OFFLINE ||
                         type == TNW_EVENT_CLASS_PAGE || type == TNW_EVENT_USER_INFO ||
                         type == TNW_EVENT_USER_CHANGED || type == TNW_EVENT_FRIEND_REMOVED;
    const int id = idEvent && data ? *static_cast<const int*>(data) : 0;
    const auto* packet = idEvent ? nullptr : static_cast<const wirelink::tpacket*>(data);
    switch (type) {
    case TNW_EVENT_LOGIN:
        PostFromNetwork(WM_ZOVA_SIGNED, 1, 0);
        break;
    case TNW_EVENT_LOGOUT:
        PostFromNetwork(WM_ZOVA_SIGNED, 0, 0);
        break;
    case TNW_EVENT_FRIEND_ONLINE:
        PostFromNetwork(WM_ZOVA_FRIEND_COME, 0, id);
        break;
    case TNW_EVENT_FRIEND_OFFLINE:
        PostFromNetwork(WM_ZOVA_FRIEND_GO, 0, id);
        break;
    case TNW_EVENT_CLASS_PAGE:
        PostFromNetwork(WM_ZOVA_CLASS_PAGE, id, 0);
        break;
    case TNW_EVENT_QUERY_REPLY: {
        if (!packet) break;
        std::string doc(65536, '\0');
        if (!packet->getdoc(doc.data(), static_cast<int>(doc.size()))) break;
        doc.resize(std::strlen(doc.c_str()));
        std::lock_guard<std::mutex> lock(netLock_);
        if (!netTarget_) break;
        queryReplies_.push_back(std::move(doc));
        if (!::PostMessage(netTarget_, WM_ZOVA_QUERY_REPLY, 0, 0)) queryReplies_.pop_back();
        break;
    }
    case TNW_EVENT_FRIEND_REQUEST: {
        if (!packet) break;
        FriendRequest request;
        packet->getint("cmd_type", &request.commandType);
        packet->getint("mkfriend_id", &request.requestNumber);
        packet->getint("result", &request.result);
        request.command = PacketText(*packet, "command", 4096);
        packet->getint(request.commandType == kCmdAnswer ? "ack_user" : "ask_user", &request.userId);
        std::lock_guard<std::mutex> lock(netLock_);
        if (!netTarget_) break;
        requestPackets_.push_back(std::move(request));
        if (!::PostMessage(netTarget_, WM_ZOVA_REQUEST_PACKET, 0, 0)) requestPackets_.pop_back();
        break;
    }
    case TNW_EVENT_DISJOIN_REPLY: {
        if (!packet) break;
        int userId = 0, result = 0;
        packet->getint("userid", &userId);
        packet->getint("result", &result);
        PostFromNetwork(WM_ZOVA_DISJOIN_RESULT, result, userId);
        break;
    }
    case TNW_EVENT_USER_INFO:
        PostFromNetwork(WM_ZOVA_USER_INFO, id, 0);
        break;
    case TNW_EVENT_USER_CHANGED:
        PostFromNetwork(WM_ZOVA_USER_CHANGED, id, 0);
        break;
    case TNW_EVENT_FRIENDS_CHANGED:
        PostFromNetwork(WM_ZOVA_FRIENDS_CHANGED, 0, 0);
        break;
    case TNW_EVENT_FRIEND_REMOVED:
        PostFromNetwork(WM_ZOVA_FRIEND_REMOVED, id, 0);
        break;
    case TNW_EVENT_INDUSTRY_CHANGED:
        PostFromNetwork(WM_ZOVA_INDUSTRY_CHANGED, 0, 0);
        break;
    case TNW_EVENT_RENAME: {
        if (!packet) break;
        // Every answer goes on, a refusal too: the window tells an edit of its own refused.
        RemarkAnswer answer;
        packet->getint("result", &answer.result);
        packet->getint("friendid", &answer.friendId);
        answer.name = PacketText(*packet, "name", 256);
        // The copy waits in the window's queue rather than on the heap behind a message, so
        // that a message the window never handles leaves nothing behind.
        std::lock_guard<std::mutex> lock(netLock_);
        if (!netTarget_) break;
        renames_.push_back(std::move(answer));
        if (!::PostMessage(netTarget_, WM_ZOVA_RENAMED, 0, 0)) renames_.pop_back();
        break;
    }
    case TNW_EVENT_CHAT: {
        if (!packet) break;
        ChatText chat;
        packet->getint("senderid", &chat.sender);
        packet->getint("time", &chat.time);
        chat.body = PacketText(*packet, "content", 32768);
        std::lock_guard<std::mutex> lock(netLock_);
        if (!netTarget_) break;
        chats_.push_back(std::move(chat));
        if (!::PostMessage(netTarget_, WM_ZOVA_CHAT_TEXT, 0, 0)) chats_.pop_back();
        break;
    }
    default:
        break;
    }
}

LRESULT TDlgZOVA::OnSigned(WPARAM wParam, LPARAM) {
    char status[32] = {};
    if (!wParam) {
        // The requests of a session that ended are answered in none that follows; a change
        // still awaited is told when its bound passes.
        SessionRemarkRequests().Clear();
        // Without a session nobody sees the chosen status: showing it would be a plain lie.
        // presence shows the offline entry and reports it back, which only the label takes.
        signedOut_ = true;
        ToPresence("disable", nullptr);
        std::snprintf(status, sizeof(status), "%d", kOfflineMaskStatus);
        ToPresence("setstatus", status);
        return 0;
    }
    ToPresence("enable", nullptr);
    if (signedOut_) {
        signedOut_ = false;
        std::snprintf(status, sizeof(status), "%d", ownMaskStatus_);
        ToPresence("setstatus", status);
    }
    return 0;
}

LRESULT TDlgZOVA::OnQueryReply(WPARAM, LPARAM) {
    std::string doc;
    {
        std::lock_guard<std::mutex> lock(netLock_);
        if (queryReplies_.empty()) return 0;
        doc = std::move(queryReplies_.front());
        queryReplies_.pop_front();
    }
    // Only a find dialog that is there now parses it.
    if (findDialog_ && findDialog_->HasWindow()) findDialog_->OnQueryReply(doc);
    return 0;
}

LRESULT TDlgZOVA::OnRequestPacket(WPARAM, LPARAM) {
    FriendRequest packet;
    {
        std::lock_guard<std::mutex> lock(netLock_);
        if (requestPackets_.empty()) return 0;
        packet = std::move(requestPackets_.front());
        requestPackets_.pop_front();
    }
    const int userId = packet.userId;
    InfoRequest request;
    request.userId = userId;
    request.mode = 1;
    request.request = std::make_unique<FriendRequest>(std::move(packet));
    infoRequests_.push_back(std::move(request));
    CMD_GetInfoUp(userId);
    return 0;
}

void TDlgZOVA::RequestUserInfo(int userId, int mode) {
    InfoRequest request;
    request.userId = userId;
    request.mode = mode;
    infoRequests_.push_back(std::move(request));
    CMD_GetInfoUp(userId);
}

LRESULT TDlgZOVA::OnShowUserInfoRequest(WPARAM wParam, LPARAM) {
    RequestUserInfo(static_cast<int>(wParam), 0);
    return 0;
}

LRESULT TDlgZOVA::OnAddFriend(WPARAM wParam, LPARAM) {
    RequestUserInfo(static_cast<int>(wParam), 2);
    return 0;
}

LRESULT TDlgZOVA::OnUserInfo(WPARAM wParam, LPARAM) {
    const int userId = static_cast<int>(wParam);
    // Every entry of the user leaves the list before any is acted on: a modal box of the
    // add-friend sequence runs nested messages that may change the list.
    std::vector<InfoRequest> taken;
    for (auto it = infoRequests_.begin(); it != infoRequests_.end();) {
        if (it->userId == userId) {
            taken.push_back(std::move(*it));
            it = infoRequests_.erase(it);
        } else {
            ++it;
        }
    }
    // A request dialog still waiting for this user's details fills them in.
    for (auto& dialog : requestDialogs_) dialog->OnDetails(userId);
    for (InfoRequest& request : taken) {
        switch (request.mode) {
        case 0:
            ShowUserDetails(userId);
            break;
        case 1:
            if (!request.request) break;
            friendRequests_.push_back(std::move(request.request));
            if (!PostMessage(WM_ZOVA_FRIEND_REQUEST, 0, 0)) friendRequests_.pop_back();
            break;
        case 2:
            parts_->RequestAddFriend(userId, this);
            break;
        default:
            break;
        }
    }
    return 0;
}

LRESULT TDlgZOVA::OnFriendRequest(WPARAM, LPARAM) {
    if (friendRequests_.empty()) return 0;
    std::unique_ptr<FriendRequest> request = std::move(friendRequests_.front());
    friendRequests_.pop_front();
    if (request->commandType == kCmdAnswer && request->result == kResultAccepted) {
        // Only a user the server now lists among the friends is added: an "accepted" from
        // anyone else adds no one.
        std::set<int> friends;
        DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
        if (friends.count(request->userId)) ToList(WM_FRD_ADD, static_cast<WPARAM>(request->userId), 0);
        else platform::Report(platform::ReportLevel::Warning, "an acceptance from %d, who is no friend, was ignored", request->userId);
    } else if (request->commandType == kCmdRequest) {
        auto dialog = parts_->MakeFriendRequest();
        dialog->SetParent(this);
        dialog->Open(request->userId, request->command, request->requestNumber);
        requestDialogs_.push_back(std::move(dialog));
    }
    return 0;
}

LRESULT TDlgZOVA::OnRequestAnswered(WPARAM wParam, LPARAM lParam) {
    int requester = 0;
    for (auto it = requestDialogs_.begin(); it != requestDialogs_.end(); ++it) {
        if ((*it)->Sender() != reinterpret_cast<const void*>(wParam)) continue;
        requester = (*it)->requester;
        requestDialogs_.erase(it);
        break;
    }
    if (requester == 0) return 0;
    if (lParam == 1) {
        // Shown once the server answers: its roster gains the requester (it may have already).
        AwaitChange(PendingChange::What::kAccept, requester);
        TakeAcceptedFriends();
    } else if (lParam == kAcceptNotSent) {
        char text[128] = {};
        std::snprintf(text, sizeof(text), "同意好友请求（%d）未能发出", requester);
        Tell(NotSentWords(text, "，请稍后再试").c_str());
    } else {
        refusedUsers_.insert(requester);
    }
    return 0;
}

void TDlgZOVA::ToList(UINT message, WPARAM wParam, LPARAM lParam) {
    if (panel_) panel_->PostToList(message, wParam, lParam);
}

LRESULT TDlgZOVA::OnNetMessage(WPARAM wParam, LPARAM lParam) {
    const MSG* current = GetCurrentMessage();
    switch (current ? current->message : 0) {
    case WM_ZOVA_FRIEND_COME:
        ToList(WM_FRD_COME, static_cast<WPARAM>(lParam), 0);
        break;
    case WM_ZOVA_FRIEND_GO: {
        ToList(WM_FRD_GO, static_cast<WPARAM>(lParam), 0);
        char text[32] = {};
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(lParam));
        ToPalaver("promsgfriendgo", text);
        break;
    }
    case WM_ZOVA_CLASS_PAGE:
        ToList(WM_FRD_VOCATION, wParam, 0);
        if (history_dlg_) history_dlg_->OnClassPage(static_cast<int>(wParam));
        break;
    case WM_ZOVA_DISJOIN_RESULT: {
        // A refusal the server no longer holds a request for (answered twice, refused at the
        // limit) comes back as a failed deletion: nothing failed that the user asked for.
        const bool refused = refusedUsers_.erase(static_cast<int>(lParam)) > 0;
        if (!refused) TakeChange(PendingChange::What::kDelete, static_cast<int>(lParam));
        if (wParam != 0) {
            if (notifier_ && notifier_->HasWindow()) notifier_->RemovePending(static_cast<int>(lParam));
            ToList(WM_FRD_DEL, static_cast<WPARAM>(lParam), 0);
        } else if (!refused) {
            char text[128] = {};
            std::snprintf(text, sizeof(text), "删除好友（%d）失败！", static_cast<int>(lParam));
            parts_->ShowMessageBox(text, 0, this, nullptr);
        }
        break;
    }
    case WM_ZOVA_FRIEND_REMOVED:
        // The other side ended the friendship: the row goes as after the user's own deletion.
        if (notifier_ && notifier_->HasWindow()) notifier_->RemovePending(static_cast<int>(wParam));
        ToList(WM_FRD_DEL, wParam, 0);
        break;
    case WM_ZOVA_USER_CHANGED:
        if (static_cast<int>(wParam) != DM_GetSelfID()) ToList(WM_FRD_UPDATEINFO, wParam, 0);
        break;
    case WM_ZOVA_INDUSTRY_CHANGED:
        LoadOwnUser();
        ShowIndustry();
        if (panel_) panel_->UpdateGroups();
        break;
    case WM_ZOVA_FRIENDS_CHANGED:
        ToList(WM_FRD_UPDATELIST, 0, 0);
        TakeAcceptedFriends();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT TDlgZOVA::OnRenamed(WPARAM, LPARAM) {
    RemarkAnswer renamed;
    {
        std::lock_guard<std::mutex> lock(netLock_);
        if (renames_.empty()) return 0;
        renamed = std::move(renames_.front());
        renames_.pop_front();
    }
    const auto kind = SessionRemarkRequests().Answered(renamed.friendId);
    const bool awaited = kind == RemarkRequests::Kind::kEdit && TakeChange(PendingChange::What::kRemark, renamed.friendId);
    if (renamed.result == 0) {
        // A query's "no remark" leaves the shown name alone; an edit of ours was refused.
        if (awaited) Tell("备注姓名未能保存，请稍后再试");
        return 0;
    }
    char text[256] = {};
    std::snprintf(text, sizeof(text), "%d;%s", renamed.friendId, renamed.name.c_str());
    if (panel_) panel_->OnFriendNameChange(text);
    ToPalaver("onfriendnamechange", text);
    return 0;
}

// ---- mask status ----------------------------------------------------------------------------

int TDlgZOVA::SendMaskQuery(int friendId, bool force) {
    if (!force && !DM_IsFriendOnline(friendId)) return -1;
    CMD_TextUp(friendId, MaskStatusCommand(kMaskQuery, ownMaskStatus_).c_str());
    return 0;
}

int TDlgZOVA::SendMaskStatus(int friendId, bool force) {
    if (!force && !DM_IsFriendOnline(friendId)) return -1;
    CMD_TextUp(friendId, MaskStatusCommand(kMaskAnswer, ownMaskStatus_).c_str());
    return 0;
}

LRESULT TDlgZOVA::OnMaskStatus(WPARAM wParam, LPARAM lParam) {
    ToList(WM_FRD_STATUS, static_cast<WPARAM>(lParam), static_cast<LPARAM>(wParam));
    char text[64] = {};
    std::snprintf(text, sizeof(text), "%d,%d", static_cast<int>(lParam), static_cast<int>(wParam));
    ToPalaver("profriendmaskstatus", text);
    return 0;
}

LRESULT TDlgZOVA::OnListStatus(WPARAM wParam, LPARAM lParam) {
    char text[64] = {};
    std::snprintf(text, sizeof(text), "%d,%d", static_cast<int>(wParam), static_cast<int>(lParam));
    ToPalaver("profriendmaskstatus", text);
    return 0;
}

LRESULT TDlgZOVA::OnFlash(WPARAM wParam, LPARAM) {
    const int id = static_cast<int>(wParam);
    if (id != DM_GetSelfID()) SendMaskQuery(id, true);
    QueryFace(id);
    return 0;
}

LRESULT TDlgZOVA::OnStatusChosen(WPARAM, LPARAM) {
    if (statusTexts_.empty()) return 0;
    const std::string text = std::move(statusTexts_.front());
    statusTexts_.pop_front();
    int status = -1;
    char name[1024] = {};
    std::sscanf(text.c_str(), "%d;%1023s", &status, name);
    statusName_ = name;
    veneer::TFont font = veneer::SongFont(9, RGB(255, 255, 255));
    GetCtrlFont("client", "lbl_us_text", &font, 0, theme_);
    veneer::TStrFormat format{4100, 0, 3};
    status_.SetText(name, &font, &format);
    if (signedOut_) {
        // The offline entry shown for a lost session: the user's choice stays as it was.
        Invalidate(TRUE);
        return 0;
    }
    ownMaskStatus_ = status;
    loginDb_.StoreMaskStatus(DM_GetSelfID(), status);
    Invalidate(TRUE);
    for (int id : DefaultGroupFriends()) SendMaskStatus(id, false);
    // The window's parent is the desktop: the status has nobody else to tell.
    return 0;
}

}  // namespace palbook
