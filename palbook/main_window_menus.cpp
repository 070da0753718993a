// The main window's commands: the right-click menus and their items, the search edit and its
// drop-down, and the secondary windows the window opens and owns.
#include <cstdio>
#include <ctime>

#include "corekit/config_store.h"
#include "corekit/wait_bound.h"
#include "palbook/friend_panel.h"
#include "palbook/main_window.h"
#include "palbook/remark_requests.h"
#include "palbook/rules.h"
#include "palbook/list/friend_list_model.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/context_menu.h"
#include "platform/ui/input.h"
#include "platform/ui/shellapi.h"
#include "veneer/msgbox.h"

namespace palbook {

namespace {

std::string Setting(const char* name) {
    char value[1024] = {};
    GetCfg(name, value, sizeof(value));
    return value;
}

std::string SessionId() {
    char session[256] = {};
    SS_GetSessionId(session, sizeof(session));
    return session;
}

std::string RealName(int id) {
    char name[1024] = {};
    DM_GetFriendRealname(name, sizeof(name), id);
    return name;
}

}  // namespace

int TPalbookParts::ShowMessageBox(const char* text, int type, CWnd* parent, int* pressed) {
    return VnrMessageBox(text, type, parent, nullptr, nullptr, pressed);
}

void TPalbookParts::OpenAddress(const std::string& address) {
    // The platform's "open" starts the browser with an argument vector, for web addresses only.
    if (!WebOrigin(address).empty()) platform::afx::ShellOpenForUser(nullptr, address.c_str());
}

// ---- menus ----------------------------------------------------------------------------------

LRESULT TDlgZOVA::OnRightClick(WPARAM wParam, LPARAM lParam) {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    RequestMenu(static_cast<int>(wParam), static_cast<int>(lParam), cursor);
    return 0;
}

// The keyboard's request for a menu (Shift+F10, the Menu key), passed up from the friends' list,
// opens the menu a right click on the friend's row the keyboard is on opens, below that row and
// not wherever the pointer happens to be. The keyboard stays on the row.
LRESULT TDlgZOVA::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    if (!platform::ui::ContextMenuFromKeyboard(lParam)) return 0;
    const HWND from = reinterpret_cast<HWND>(wParam);
    if (!from || from == m_hWnd || !::IsChild(m_hWnd, from)) return 0;
    list::KeyboardRow row;
    if (!::SendMessageA(from, list::WM_FRD_KEYBOARDROW, 0, reinterpret_cast<LPARAM>(&row))) return 0;
    RequestMenu(row.friendId, row.groupId, POINT{row.place.left, row.place.bottom});
    return 0;
}

void TDlgZOVA::RequestMenu(int friendId, int groupId, POINT at) {
    const char* name = MenuNameFor(friendId, DM_GetSelfID(), groupId, DM_GetDefaultGroup());
    EnsureMenu(name);
    menuRequests_.push_back(MenuRequest{friendId, name, SW_SHOW, static_cast<int>(at.x), static_cast<int>(at.y)});
    if (!PostMessage(WM_ZOVA_SHOW_MENU, 0, 0)) menuRequests_.pop_back();
}

TDlgMenu* TDlgZOVA::EnsureMenu(const std::string& name) {
    auto it = menus_.find(name);
    if (it == menus_.end()) {
        it = menus_.emplace(name, parts_->MakeMenu(name)).first;
        it->second->Open(this);
    }
    return it->second.get();
}

LRESULT TDlgZOVA::OnShowMenu(WPARAM, LPARAM) {
    if (menuRequests_.empty()) return 0;
    const MenuRequest request = std::move(menuRequests_.front());
    menuRequests_.pop_front();
    auto named = menus_.find(request.name);
    if (named == menus_.end()) return 0;
    named->second->friendId = request.friendId;
    for (auto& [name, menu] : menus_) {
        if (name != request.name || request.show != SW_SHOW) {
            menu->HideWnd();
            continue;
        }
        menu->SortItems();
        const int height = MenuHeight(name, menu->GetItemCount());
        menu->ShowAt(RECT{request.x, request.y, request.x + menu->Width(), request.y + height});
    }
    return 0;
}

LRESULT TDlgZOVA::OnChosen(WPARAM wParam, LPARAM lParam) {
    const void* sender = reinterpret_cast<const void*>(lParam);
    if (dropDown_ && sender == dropDown_->Sender()) {
        wirelink::userinfo user;
        DM_GetFriendInfo(&user, wirelink::kUserInfoSize, static_cast<int>(wParam));
        char text[1200] = {};
        std::snprintf(text, sizeof(text), "%s(%d)", user.name, static_cast<int>(wParam));
        veneer::TFont font = veneer::SongFont(9, RGB(0x60, 0x60, 0x61));
        veneer::TStrFormat format{4100, 0, 3};
        search_.SetText(text, &font, &format);
        search_.ResetRect();
        ShowDropDown(0, 0);
        InvalidateRect(search_.GetRect(), TRUE);
        return 0;
    }
    for (auto& [name, menu] : menus_) {
        if (sender != menu->Sender()) continue;
        const int friendId = menu->friendId;
        menu->HideWnd();
        OnMenuCommand(static_cast<int>(wParam), friendId);
        return 0;
    }
    return 0;
}

void TDlgZOVA::OnMenuCommand(int item, int friendId) {
    switch (item) {
    case 1001:
    case 1002:
    case 1006: {
        const std::string page = ServicePage(item, WebOrigin(Setting("url_lumora_website")), SessionId());
        if (!page.empty()) parts_->OpenAddress(page);
        break;
    }
    case 1003:
        ShowFindDialog(0);
        break;
    case 1007: {
        const std::string home = Setting("url_lumora_website");
        if (!WebOrigin(home).empty()) parts_->OpenAddress(home);
        break;
    }
    case 2001:
    case 3001:
        PostMessage(WM_ZOVA_OPEN_CHAT, 0, friendId);
        break;
    case 2004:
    case 3004:
        PostMessage(WM_ZOVA_OPEN_CHAT, 1, friendId);
        break;
    case 2005:
    case 3005:
    case 4001:
        ShowUserDetails(friendId);
        break;
    case 2006:
        ConfirmDeleteFriend(friendId);
        break;
    case 2007:
        ShowHistory(friendId);
        break;
    case 2008:
        EditRemarkName(friendId);
        break;
    case 3006:
        // The add-friend sequence needs no find dialog; it owns the boxes when there is one.
        parts_->RequestAddFriend(friendId, findDialog_ ? findDialog_->Window() : nullptr);
        break;
    default:
        break;
    }
}

// ---- search edit ----------------------------------------------------------------------------

void TDlgZOVA::ShowDropDown(int flag, int count) {
    if (!dropDown_ || !dropDown_->HasWindow()) return;
    if (flag == SW_SHOW) {
        CRect edit = search_.GetRect();
        ClientToScreen(&edit);
        dropDown_->ShowResults(RECT{edit.left + 8, edit.bottom + 1, edit.left + 8 + edit.Width() - 16,
                                    edit.bottom + 1 + count * 36 + 44},
                               count);
    } else {
        dropDown_->Clear();
    }
}

LRESULT TDlgZOVA::OnSearchCommand(WPARAM, LPARAM) {
    if (editTexts_.empty()) return 0;
    const std::string text = std::move(editTexts_.front());
    editTexts_.pop_front();
    const int id = SearchCommandId(text.c_str());
    if (id > 0) PostMessage(WM_ZOVA_OPEN_CHAT, 0, id);
    return 0;
}

LRESULT TDlgZOVA::OnSearchText(WPARAM, LPARAM) {
    if (editTexts_.empty()) return 0;
    std::string text = std::move(editTexts_.front());
    editTexts_.pop_front();
    search_.SetFocus(1);
    if (auto ticket = quickSearch_.Submit(std::move(text))) StartQuickSearch(std::move(*ticket));
    return 0;
}

void TDlgZOVA::StartQuickSearch(list::LatestSearch::Ticket ticket) {
    auto text = std::make_unique<std::string>(std::move(ticket.text));
    if (ToWorker(WK_QUICK_SEARCH, reinterpret_cast<WPARAM>(text.get()), static_cast<LPARAM>(ticket.generation))) {
        text.release();
        return;
    }
    // Without a worker nothing runs: a text typed meanwhile may not wait for it.
    while (auto next = quickSearch_.Finish()) (void)next;
}

LRESULT TDlgZOVA::OnSearchDone(WPARAM, LPARAM) {
    SearchResult result;
    {
        std::lock_guard<std::mutex> lock(workerLock_);
        if (searchResults_.empty()) return 0;
        result = std::move(searchResults_.front());
        searchResults_.pop_front();
    }
    // A text typed while this one ran is searched now; only the newest text's rows are shown.
    if (auto next = quickSearch_.Finish()) StartQuickSearch(std::move(*next));
    if (!quickSearch_.IsCurrent(result.generation)) return 0;
    if (dropDown_ && dropDown_->HasWindow()) {
        dropDown_->Clear();
        for (const list::SearchHit& hit : result.hits) dropDown_->AddRow(hit.id, hit.matched);
    }
    ShowDropDown(SW_SHOW, static_cast<int>(result.hits.size()));
    return 0;
}

BOOL TDlgZOVA::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The edit itself reports leaving only for a press elsewhere in this window; a click into
    // another window took the focus without one. Looked at once the focus has moved.
    const HWND edit = search_.GetEdit()->GetSafeHwnd();
    if (edit && HIWORD(wParam) == EN_KILLFOCUS && reinterpret_cast<HWND>(lParam) == edit)
        PostMessage(WM_ZOVA_SEARCH_LEAVE, 1, 0);
    return veneer::TDialog::OnCommand(wParam, lParam);
}

LRESULT TDlgZOVA::OnSearchLeave(WPARAM wParam, LPARAM) {
    if (wParam == 1) {
        // The focus is back in the edit, or the pointer is on the drop-down the user is choosing
        // from (a press there may take the focus from the edit before its click is heard).
        const HWND focus = ::GetFocus();
        if (focus && focus == search_.GetEdit()->GetSafeHwnd()) return 0;
        POINT pointer{};
        ::GetCursorPos(&pointer);
        const HWND under = ::GetAncestor(::WindowFromPoint(pointer), GA_ROOT);
        const auto* shown = under ? dynamic_cast<const corekit::TObject*>(CWnd::FromHandlePermanent(under)) : nullptr;
        if (dropDown_ && shown && shown == dropDown_->Sender()) return 0;
    }
    ShowDropDown(0, 0);
    return 0;
}

LRESULT TDlgZOVA::OnSearchMore(WPARAM, LPARAM) {
    ShowDropDown(0, 0);
    CString text;
    search_.GetText(text);
    ShowFindDialog(LeadingNumber(static_cast<const char*>(text)));
    return 0;
}

// ---- secondary windows ----------------------------------------------------------------------

void TDlgZOVA::ShowHistory(int friendId) {
    // A window asked for again comes back at its normal size, even from the task bar.
    int how = SW_SHOWNORMAL;
    if (!history_dlg_ || !history_dlg_->HasWindow()) {
        how = SW_SHOW;
        history_dlg_ = parts_->MakeHistory();
        char title[1200] = {};
        if (friendId < 1) std::snprintf(title, sizeof(title), "聊天记录");
        else std::snprintf(title, sizeof(title), "与%d(%s)的聊天记录", friendId, RealName(friendId).c_str());
        history_dlg_->Open(title);
    }
    history_dlg_->ShowConversation(friendId);
    history_dlg_->Show(how);
}

LRESULT TDlgZOVA::OnShowHistoryMessage(WPARAM wParam, LPARAM) {
    ShowHistory(static_cast<int>(wParam));
    return 0;
}

void TDlgZOVA::ShowFindDialog(int number) {
    if (!findDialog_) {
        findDialog_ = parts_->MakeFindDialog();
        findDialog_->SetParent(this);
    }
    if (!findDialog_->HasWindow()) return;
    findDialog_->PrefillNumber(number);
    findDialog_->ShowAt(300, 200, 540, 441);
}

LRESULT TDlgZOVA::OnDlgClose(WPARAM, LPARAM lParam) {
    if (findDialog_ && reinterpret_cast<const void*>(lParam) == findDialog_.get()) findDialog_.reset();
    return 0;
}

void TDlgZOVA::ShowUserDetails(int userId) {
    auto it = userInfos_.find(userId);
    int how = SW_SHOWNORMAL;
    if (it == userInfos_.end()) {
        how = SW_SHOW;
        auto details = parts_->MakeUserInfo();
        details->SetOwner(this);
        details->Open(userId, RealName(userId) + "的资料");
        it = userInfos_.emplace(userId, std::move(details)).first;
    }
    it->second->Show(how);
}

LRESULT TDlgZOVA::OnProfile(WPARAM wParam, LPARAM) {
    ShowUserDetails(static_cast<int>(wParam));
    return 0;
}

LRESULT TDlgZOVA::OnChildClose(WPARAM wParam, LPARAM) {
    auto it = userInfos_.find(static_cast<int>(wParam));
    if (it == userInfos_.end()) return 0;
    it->second->Shutdown();
    userInfos_.erase(it);
    return 0;
}

void TDlgZOVA::ConfirmDeleteFriend(int friendId) {
    char text[1200] = {};
    std::snprintf(text, sizeof(text), "确定删除好友(%s(%d))吗？", RealName(friendId).c_str(), friendId);
    int pressed = -1;
    if (parts_->ShowMessageBox(text, 1, this, &pressed) != 1 || pressed != 0) return;
    // The row goes once the server answers that the friendship ended (WM_ZOVA_DISJOIN_RESULT).
    if (CMD_DisJoin(friendId, static_cast<int>(std::time(nullptr)))) {
        AwaitChange(PendingChange::What::kDelete, friendId);
        return;
    }
    std::snprintf(text, sizeof(text), "删除好友（%d）失败！", friendId);
    Tell(NotSentWords(text, "").c_str());
}

void TDlgZOVA::EditRemarkName(int friendId) {
    editName_ = parts_->MakeEditName();
    std::string name;
    if (!editName_->RunModal(friendId, &name) || name.empty()) return;
    // The list shows the name once the server answers that it stored it (OnRenamed).
    if (CMD_EditFriendName(friendId, name.c_str())) {
        SessionRemarkRequests().Sent(friendId, RemarkRequests::Kind::kEdit);
        AwaitChange(PendingChange::What::kRemark, friendId, name);
        return;
    }
    Tell(NotSentWords("备注姓名未能保存", "，请稍后再试").c_str());
}

std::string TDlgZOVA::NotSentWords(const std::string& what, const std::string& busyEnd) {
    // Signed out, the cause is the session's end, in the words of the host's status line; trying
    // again later without signing in again would fail the same way.
    if (!TNW_IsLoggedIn()) return "已离线：与服务器的连接已断开，" + what;
    return "网络繁忙：" + what + busyEnd;
}

void TDlgZOVA::Tell(const char* text) { parts_->ShowMessageBox(text, 0, this, nullptr); }

void TDlgZOVA::AwaitChange(PendingChange::What what, int friendId, const std::string& name) {
    PendingChange change;
    change.what = what;
    change.friendId = friendId;
    change.name = name;
    change.timer = SetTTimer(corekit::kServiceBoundMs, 0, 0);
    pendingChanges_.push_back(std::move(change));
}

bool TDlgZOVA::TakeChange(PendingChange::What what, int friendId) {
    for (auto it = pendingChanges_.begin(); it != pendingChanges_.end(); ++it) {
        if (it->what != what || it->friendId != friendId) continue;
        if (it->timer) KillTTimer(it->timer);
        pendingChanges_.erase(it);
        return true;
    }
    return false;
}

bool TDlgZOVA::ChangeBoundPassed(UINT timerId) {
    if (timerId == 0) return false;
    for (auto it = pendingChanges_.begin(); it != pendingChanges_.end(); ++it) {
        if (it->timer != timerId) continue;
        KillTTimer(timerId);
        const PendingChange change = *it;
        // An acceptance stays awaited, told: should the friendship still be made, the friend is
        // shown as new then (a roster change alone adds the row unseen).
        if (it->what == PendingChange::What::kAccept) it->timer = 0;
        else pendingChanges_.erase(it);
        // A request that went out cannot be called back: its answer, should it still come, shows
        // in the list as any answer does.
        char text[512] = {};
        if (change.what == PendingChange::What::kRemark)
            std::snprintf(text, sizeof(text), "服务器没有及时答复：备注姓名“%s”未能确认保存，请稍后查看或重新修改",
                          change.name.c_str());
        else if (change.what == PendingChange::What::kAccept)
            std::snprintf(text, sizeof(text), "服务器没有及时答复：同意好友请求（%d）未能确认，请稍后查看",
                          change.friendId);
        else
            std::snprintf(text, sizeof(text), "服务器没有及时答复：删除好友（%d）未能确认，请稍后查看或重新删除",
                          change.friendId);
        Tell(text);
        return true;
    }
    return false;
}

void TDlgZOVA::TakeAcceptedFriends() {
    std::set<int> friends;
    DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
    std::vector<int> answered;
    for (const PendingChange& change : pendingChanges_)
        if (change.what == PendingChange::What::kAccept && friends.count(change.friendId)) answered.push_back(change.friendId);
    for (int friendId : answered)
        if (TakeChange(PendingChange::What::kAccept, friendId)) ToList(WM_FRD_ADD, static_cast<WPARAM>(friendId), 0);
}

}  // namespace palbook
