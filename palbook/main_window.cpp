#include "palbook/main_window.h"

#include <cstdio>
#include <cstring>

#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/transfer.h"
#include "palbook/friend_panel.h"
#include "palbook/screenshot_command.h"
#include "platform/base/report.h"
#include "veneer/msgbox.h"
#include "platform/afx/winapp.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/draw.h"

namespace palbook {

namespace {

constexpr COLORREF kHeaderBand = RGB(0x2B, 0x6C, 0xB0);
constexpr COLORREF kBody = RGB(0xF4, 0xF7, 0xFB);
constexpr COLORREF kFrame = RGB(0xB8, 0xC8, 0xDA);
constexpr COLORREF kPanelFill = RGB(0xFF, 0xFF, 0xFF);
constexpr int kHeaderHeight = 80;
constexpr int kButtonBand = 36;

void MakeLabel(veneer::TCtrl& label, const CRect& rect, veneer::TDialog* owner, const char* text,
               veneer::TFont font) {
    label.Create(rect, owner, veneer::TCTRL_PASSIVE);
    veneer::TStrFormat plain{4100, 0, 3};
    label.SetText(text, &font, &plain);
}

void MakeButton(veneer::TCtrl& button, const CRect& rect, veneer::TDialog* owner, const char* caption) {
    button.Create(rect, owner, veneer::TCTRL_PUSH);
    veneer::TFont font = veneer::SongFont(12, RGB(0x33, 0x33, 0x33));
    veneer::TStrFormat centred{4100, 1, 3};
    button.SetText(caption, &font, &centred);
}

// The own status as the header names it, until the status picker reports the chosen one.
const char* StatusText(int online) { return online ? "在线" : "离线"; }

}  // namespace

BEGIN_MESSAGE_MAP(TDlgZOVA, veneer::TDialog)
    ON_MESSAGE(WM_ZOVA_APMCALL_SHOW, OnApmCall)
    ON_MESSAGE(WM_ZOVA_APMCALL_HIDE, OnApmCall)
    ON_MESSAGE(WM_ZOVA_FRIEND_COME, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_FRIEND_GO, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_CLASS_PAGE, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_DISJOIN_RESULT, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_USER_CHANGED, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_INDUSTRY_CHANGED, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_FRIENDS_CHANGED, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_USER_INFO, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_RENAMED, OnRenamed)
    ON_MESSAGE(WM_ZOVA_CHAT_TEXT, OnChatText)
    ON_MESSAGE(WM_ZOVA_SCREENSHOT, OnScreenshotCommand)
    ON_MESSAGE(WM_ZOVA_SCREENSHOT_END, OnScreenshotCommand)
    ON_WM_GETMINMAXINFO()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void TDlgZOVA::RegisterTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
    // dialog units of the 8-point font for 300 x 530 pixels
    t.cx = 200;
    t.cy = 326;
    t.caption = "企业通讯";
    platform::ui::RegisterDialogTemplate(IDD_DLG_ZOVA, t, module);
}

TDlgZOVA::TDlgZOVA() : veneer::TDialog(IDD_DLG_ZOVA, nullptr) {}

TDlgZOVA::~TDlgZOVA() { StopNetwork(); }

void TDlgZOVA::LoadOwnUser() {
    wirelink::userinfo self;
    if (DM_GetSelfInfo(&self, wirelink::kUserInfoSize) && self.userId) {
        ownName_ = self.name;
        ownIndustry_ = self.companyName;
        ownStatus_ = StatusText(TNW_IsLoggedIn());
    } else {
        ownName_.clear();
        ownIndustry_.clear();
        ownStatus_ = StatusText(0);
    }
}

BOOL TDlgZOVA::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowText("企业通讯");
    MoveWindow(0, 0, kZovaWidth, kZovaHeight, FALSE);
    MkCenter(m_hWnd);
    SetBkgnd(kBody);
    CSize minimum(kZovaMinWidth, kZovaMinHeight);
    SetMinSize(minimum);
    LoadOwnUser();
    ownMaskStatus_ = loginDb_.ReadStoredMaskStatus(DM_GetSelfID());

    DrawRectangle(CRect(0, 0, kZovaWidth, kHeaderHeight), kHeaderBand, 0, 0);
    // The face: the own picture comes with the face feature; until then a framed square.
    DrawRectangle(CRect(10, 12, 66, 68), RGB(0xDD, 0xE8, 0xF4), 1, RGB(0xFF, 0xFF, 0xFF));
    face_.Create(CRect(10, 12, 66, 68), this, veneer::TCTRL_PASSIVE);
    MakeLabel(name_, CRect(76, 12, 290, 32), this, ownName_.c_str(), veneer::SongFont(11, RGB(255, 255, 255), true));
    MakeLabel(industry_, CRect(76, 34, 290, 50), this, ownIndustry_.c_str(), veneer::SongFont(9, RGB(0xDD, 0xE8, 0xF4)));
    MakeLabel(status_, CRect(76, 52, 290, 68), this, ownStatus_.c_str(), veneer::SongFont(9, RGB(255, 255, 255)));

    DrawRectangle(CRect(0, kHeaderHeight, kZovaWidth, 111), RGB(0xEA, 0xF1, 0xF8), 0, 0);
    search_.Create(CRect(6, kHeaderHeight + 4, kZovaWidth - 6, 107), this, veneer::TCTRL_PUSH);
    search_.SetWndText("查找好友");

    DrawRectangle(CRect(0, 110, kZovaWidth, kZovaHeight - kButtonBand), kPanelFill, 1, kFrame);
    DrawRectangle(CRect(0, kZovaHeight - kButtonBand, kZovaWidth, kZovaHeight), RGB(0xEA, 0xF1, 0xF8), 1, kFrame);
    MakeButton(findButton_, CRect(8, kZovaHeight - 30, 104, kZovaHeight - 6), this, "查找联系人");
    MakeButton(historyButton_, CRect(112, kZovaHeight - 30, 192, kZovaHeight - 6), this, "消息记录");

    {
        std::lock_guard<std::mutex> lock(netLock_);
        netTarget_ = m_hWnd;
    }
    TNW_SetCallback(&TDlgZOVA::NetEventProc, this);
    netAdvised_ = true;
    return TRUE;
}

void TDlgZOVA::StopNetwork() {
    {
        std::lock_guard<std::mutex> lock(netLock_);
        netTarget_ = nullptr;
        renames_.clear();
        chats_.clear();
    }
    if (netAdvised_) TNW_SetCallback(nullptr, this);
    netAdvised_ = false;
}

void TDlgZOVA::OnDestroy() {
    StopNetwork();
    maskTimes_.Clear();
    veneer::TDialog::OnDestroy();
}

int __stdcall TDlgZOVA::NetEventProc(int type, void* data, void* user) {
    if (user) static_cast<TDlgZOVA*>(user)->NetEvent(type, data);
    return 0;
}

bool TDlgZOVA::PostFromNetwork(UINT message, WPARAM wParam, LPARAM lParam) {
    // Under the lock, so that the teardown cannot begin between the test and the post.
    std::lock_guard<std::mutex> lock(netLock_);
    return netTarget_ && ::PostMessage(netTarget_, message, wParam, lParam);
}

void TDlgZOVA::NetEvent(int type, void* data) {
    const int id = data && type != TNW_EVENT_QUERY_REPLY && type != TNW_EVENT_FRIEND_REQUEST &&
                           type != TNW_EVENT_DISJOIN_REPLY && type != TNW_EVENT_CHAT && type != TNW_EVENT_RENAME
                       ? *static_cast<const int*>(data)
                       : 0;
    const auto* packet = static_cast<const wirelink::tpacket*>(data);
    switch (type) {
    case TNW_EVENT_FRIEND_ONLINE:
        PostFromNetwork(WM_ZOVA_FRIEND_COME, 0, id);
        break;
    case TNW_EVENT_FRIEND_OFFLINE:
        PostFromNetwork(WM_ZOVA_FRIEND_GO, 0, id);
        break;
    case TNW_EVENT_CLASS_PAGE:
        PostFromNetwork(WM_ZOVA_CLASS_PAGE, id, 0);
        break;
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
    case TNW_EVENT_INDUSTRY_CHANGED:
        PostFromNetwork(WM_ZOVA_INDUSTRY_CHANGED, 0, 0);
        break;
    case TNW_EVENT_RENAME: {
        if (!packet) break;
        int result = -1, friendId = 0;
        packet->getint("result", &result);
        if (result == 0) break;
        char name[256] = {};
        packet->getint("friendid", &friendId);
        packet->get("name", name, sizeof(name));
        // The copy waits in the window's queue rather than on the heap behind a message, so
        // that a message the window never handles leaves nothing behind.
        std::lock_guard<std::mutex> lock(netLock_);
        if (!netTarget_) break;
        renames_.emplace_back(friendId, name);
        if (!::PostMessage(netTarget_, WM_ZOVA_RENAMED, 0, 0)) renames_.pop_back();
        break;
    }
    case TNW_EVENT_CHAT: {
        if (!packet) break;
        ChatText chat;
        packet->getint("senderid", &chat.sender);
        packet->getint("time", &chat.time);
        std::string content(32768, '\0');
        packet->get("content", content.data(), static_cast<int>(content.size()));
        content.resize(std::strlen(content.c_str()));
        chat.body = std::move(content);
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
    if (type == kMaskQuery) SendMaskStatus(chat.sender, true);  // answered even when reported offline
    if (type == kMaskQuery || type == kMaskAnswer) {
        int status = 0;
        if (maskTimes_.Accept(chat.sender, chat.time) && ParseMaskStatus(chat.body, &status))
            ToList(WM_FRD_STATUS, static_cast<WPARAM>(chat.sender), status);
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
    case WM_ZOVA_FRIEND_GO:
        ToList(WM_FRD_GO, static_cast<WPARAM>(lParam), 0);
        break;
    case WM_ZOVA_CLASS_PAGE:
        ToList(WM_FRD_VOCATION, wParam, 0);
        break;
    case WM_ZOVA_DISJOIN_RESULT:
        if (wParam != 0) {
            ToList(WM_FRD_DEL, static_cast<WPARAM>(lParam), 0);
        } else {
            char text[128] = {};
            std::snprintf(text, sizeof(text), "删除好友（%d）失败！", static_cast<int>(lParam));
            VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr);
        }
        break;
    case WM_ZOVA_USER_CHANGED:
        if (static_cast<int>(wParam) != DM_GetSelfID()) ToList(WM_FRD_UPDATEINFO, wParam, 0);
        break;
    case WM_ZOVA_INDUSTRY_CHANGED:
        LoadOwnUser();
        if (panel_) panel_->UpdateGroups();
        break;
    case WM_ZOVA_FRIENDS_CHANGED:
        ToList(WM_FRD_UPDATELIST, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT TDlgZOVA::OnRenamed(WPARAM, LPARAM) {
    std::pair<int, std::string> renamed;
    {
        std::lock_guard<std::mutex> lock(netLock_);
        if (renames_.empty()) return 0;
        renamed = std::move(renames_.front());
        renames_.pop_front();
    }
    char text[256] = {};
    std::snprintf(text, sizeof(text), "%d;%s", renamed.first, renamed.second.c_str());
    if (panel_) panel_->OnFriendNameChange(text);
    return 0;
}

// Enter and Esc belong to the search edit, not to the window.
void TDlgZOVA::OnOK() {}
void TDlgZOVA::OnCancel() {}

void TDlgZOVA::SetPanel(TFriendPanel* panel) {
    if (panel_) panel_->Unadvise(this);
    panel_ = panel;
    if (panel_) panel_->Advise(this);
}

LRESULT TDlgZOVA::OnApmCall(WPARAM, LPARAM) {
    // The notifier's show and hide come with the pending chats.
    return 0;
}

void TDlgZOVA::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kZovaMinWidth;
    info->ptMinTrackSize.y = kZovaMinHeight;
}

LRESULT TDlgZOVA::OnScreenshotCommand(WPARAM, LPARAM) {
    const MSG* current = GetCurrentMessage();
    const bool show = current && current->message == WM_ZOVA_SCREENSHOT;
    return SendScreenshotCommand(show ? kScreenshotShow : kScreenshotHide, ScreenshotCommandPort());
}

}  // namespace palbook
