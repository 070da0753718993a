#include "palbook/history/notifier.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palbook/history/history_rules.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/input.h"
#include "veneer/dialog_template.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace palbook::history {

namespace {

constexpr UINT TMSG_CTRL_CLICK_ITEM = 459794;

void CopyText(char* to, size_t size, const std::string& text) { std::snprintf(to, size, "%s", text.c_str()); }

}  // namespace

void RegisterNotifierTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT, 153, 184);
    platform::ui::RegisterDialogTemplate(IDD_DLG_NTF, t, module);
}

TDlgNtf::TDlgNtf(CWnd* parent) : veneer::TDialog(IDD_DLG_NTF, parent) {}

TDlgNtf::~TDlgNtf() {
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TDlgNtf::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    MoveWindow(0, 0, kNotifierWidth, kNotifierHeight, FALSE);
    SetBkgnd(RGB(255, 255, 255));
    char theme[1024] = {};
    TGet("theme", theme, sizeof theme);
    if (!theme[0]) GetTheme(theme, sizeof theme);
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();

    veneer::TStrFormat format{4100, 0, 3};
    icon_.Create(CRect(5, 5, 28, 28), this, veneer::TCTRL_PASSIVE);
    icon_.SetImage(veneer::SkinPicturePath("pading_msg.png", theme), veneer::TIMG_ICON, 0);
    veneer::TFont captionFont = veneer::SongFont(12, 0, true);
    caption_.Create(CRect(28, 0, 220, 28), this, veneer::TCTRL_PASSIVE);
    caption_.SetText(PendingCaption(count_).c_str(), &captionFont, &format);

    veneer::tagTCtrl_Attr attr;
    attr.cx = 25;
    attr.cy = 25;
    attr.type = 0;
    attr.iconAlign = 0;
    CopyText(attr.hover, sizeof attr.hover, static_cast<const char*>(veneer::SkinPicturePath("msgbox_bg_select_hover.png", theme)));
    CopyText(attr.pressed, sizeof attr.pressed,
             static_cast<const char*>(veneer::SkinPicturePath("msgbox_bg_select_clicked.png", theme)));
    avatars_.Create(CRect(3, 31, 33, h - 40), this, veneer::TPANEL_VERTICAL);
    avatars_.SetTCtrlAttr(&attr);
    attr.cx = 190;
    attr.type = 3;
    list_.Create(CRect(31, 31, w - 33, h - 40), this, veneer::TPANEL_VERTICAL);
    list_.SetScrButtonVisible(0);
    list_.SetStyle(1);
    list_.SetTCtrlAttr(&attr);

    veneer::TFont linkFont = veneer::SongFont(10, 0, true);
    ignoreAll_.Create(CRect(36, h - 28, 111, h - 2), this, veneer::TCTRL_PUSH);
    ignoreAll_.SetText("忽略所有", &linkFont, &format);
    veneer::TStrFormat right{4100, 2, 3};
    openAll_.Create(CRect(122, h - 28, 197, h - 2), this, veneer::TCTRL_PUSH);
    openAll_.SetText("全部打开", &linkFont, &right);
    Link(true);
    Invalidate();
    return TRUE;
}

void TDlgNtf::Link(bool on) {
    if (on == linked_) return;
    linked_ = on;
    corekit::TObject* self = Self();
    corekit::TObject* avatars = &avatars_;
    corekit::TObject* list = &list_;
    if (on) {
        avatars->Advise(self);
        list->Advise(self);
        self->Advise(avatars);
        self->Advise(list);
        avatars->Advise(list);
        list->Advise(avatars);
    } else {
        avatars->Unadvise(self);
        list->Unadvise(self);
        self->Unadvise(avatars);
        self->Unadvise(list);
        avatars->Unadvise(list);
        list->Unadvise(avatars);
    }
}

void TDlgNtf::Post(UINT message, WPARAM wParam) { Self()->PostMsg(message, wParam, reinterpret_cast<LPARAM>(Self())); }

void TDlgNtf::SetCaption() {
    caption_.SetText(PendingCaption(count_).c_str());
    if (GetSafeHwnd()) Invalidate(FALSE);
}

int TDlgNtf::AddPending(int friendId) {
    if (!GetSafeHwnd()) return 1;
    auto found = listItems_.find(friendId);
    if (found != listItems_.end()) {
        if (veneer::TCtrl* ctrl = list_.GetTCtrl(friendId)) {
            CString text;
            ctrl->GetText(text);
            ctrl->SetText(BumpPendingLine(static_cast<const char*>(text)).c_str());
            InvalidateRect(ctrl->GetRect(), FALSE);
        }
    } else {
        wirelink::userinfo rec{};
        DM_GetFriendInfo(&rec, wirelink::kUserInfoSize, friendId);
        auto item = std::make_unique<veneer::TCtrl_Wrap>();
        item->id = friendId;
        CopyText(item->text, sizeof item->text, PendingLine(1, friendId, rec.name));
        // Seconds of the first message: friends stay in the order their messages came.
        item->order = static_cast<int>(static_cast<uint32_t>(std::time(nullptr)));
        auto avatar = std::make_unique<veneer::TCtrl_Wrap>(*item);
        avatar->ctrl = nullptr;
        char logo[260] = {};
        if (GetFriendLogo(DM_GetSelfID(), friendId, logo, sizeof logo)) {
            CopyText(avatar->icon, sizeof avatar->icon, logo);
        } else {
            // No face of the friend's own yet: the default avatar, as the friend list shows it.
            char folder[1024] = {};
            GetCurModulePath(folder, sizeof folder);
            CopyText(avatar->icon, sizeof avatar->icon, std::string(folder) + "/skins/user/wolf.png");
        }
        list_.AddTCtrl(item.get(), 2);
        avatars_.AddTCtrl(avatar.get(), 2);
        listItems_[friendId] = std::move(item);
        avatarItems_[friendId] = std::move(avatar);
        ++count_;
        SetCaption();
    }
    Invalidate(FALSE);
    return 1;
}

int TDlgNtf::RemovePending(int friendId) {
    auto avatar = avatarItems_.find(friendId);
    if (avatar != avatarItems_.end()) {
        avatars_.RemoveTCtrl(avatar->second.get());
        avatarItems_.erase(avatar);
    }
    auto item = listItems_.find(friendId);
    if (item != listItems_.end()) {
        list_.RemoveTCtrl(item->second.get());
        Post(TMSG_PENDING_IGNORED, static_cast<WPARAM>(friendId));
        listItems_.erase(item);
        if (count_ > 0) --count_;
    }
    if (listItems_.empty()) Post(TMSG_PENDING_CLEARED, 0);
    SetCaption();
    return 1;
}

int TDlgNtf::ClearPending() {
    for (auto& [id, item] : avatarItems_) avatars_.RemoveTCtrl(item.get());
    avatarItems_.clear();
    for (auto& [id, item] : listItems_) {
        list_.RemoveTCtrl(item.get());
        Post(TMSG_PENDING_IGNORED, static_cast<WPARAM>(id));
    }
    listItems_.clear();
    count_ = 0;
    SetCaption();
    return 1;
}

CString TDlgNtf::LineOf(int friendId) const {
    CString text;
    if (veneer::TCtrl* ctrl = list_.GetTCtrl(friendId)) ctrl->GetText(text);
    return text;
}

CString TDlgNtf::Caption() const {
    CString text;
    caption_.GetText(text);
    return text;
}

int TDlgNtf::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &ignoreAll_) {
        ClearPending();
        Post(TMSG_PENDING_CLEARED, 0);
    } else if (ctrl == &openAll_) {
        Post(TMSG_PENDING_CLEARED, 0);
        for (const auto& [id, item] : listItems_) Post(TMSG_PENDING_OPEN, static_cast<WPARAM>(id));
        ClearPending();
    }
    return 1;
}

int TDlgNtf::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    corekit::TObject* from = static_cast<corekit::TObject*>(sender);
    if (message == TMSG_PANEL_SCROLL && from == static_cast<corekit::TObject*>(&avatars_)) {
        UINT none = 0;
        list_.Scroll(static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam), none);
    } else if (message == TMSG_CTRL_CLICK_ITEM && from == static_cast<corekit::TObject*>(&list_)) {
        const int id = static_cast<int>(wParam);
        Post(TMSG_PENDING_OPEN, static_cast<WPARAM>(id));
        RemovePending(id);
    }
    return 1;
}

int TDlgNtf::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId == leaveTimer_ && leaveTimer_) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        CRect window;
        GetWindowRect(&window);
        if (!window.PtInRect(cursor)) {
            KillTTimer(leaveTimer_);
            leaveTimer_ = 0;
            Post(TMSG_POPUP_LEAVE, 0);
        }
        return 1;
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

void TDlgNtf::Layout(int width, int height) {
    avatars_.SetPnlPos(3, 31, 30, height - 71);
    list_.SetPnlPos(31, 31, width - 64, height - 71);
    ignoreAll_.Place(CRect(36, height - 28, 111, height - 2));
    openAll_.Place(CRect(122, height - 28, 197, height - 2));
    ignoreAll_.SetText("忽略所有");
    openAll_.SetText("全部打开");
    Invalidate(FALSE);
}

LRESULT TDlgNtf::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_HOVER | TME_LEAVE;
            track.hwndTrack = m_hWnd;
            track.dwHoverTime = 1;
            tracking_ = ::TrackMouseEvent(&track) ? 1 : 0;
        }
        break;
    case WM_MOUSEHOVER:
        tracking_ = 1;
        Post(TMSG_POPUP_ENTER, 0);
        break;
    case WM_MOUSELEAVE:
        tracking_ = 0;
        if (leaveTimer_) KillTTimer(leaveTimer_);
        leaveTimer_ = SetTTimer(kLeaveCheckMs, 0, 0);
        break;
    case WM_SIZE: {
        const LRESULT result = veneer::TDialog::WindowProc(message, wParam, lParam);
        if (wParam != SIZE_MINIMIZED && linked_) Layout(LOWORD(lParam), HIWORD(lParam));
        return result;
    }
    case WM_DESTROY:
        if (leaveTimer_) KillTTimer(leaveTimer_);
        leaveTimer_ = 0;
        Link(false);
        ClearPending();
        break;
    default:
        break;
    }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

// ---- as the main window holds it ----

NotifierPart::NotifierPart() = default;

NotifierPart::~NotifierPart() {
    if (wnd_ && observer_) static_cast<corekit::TObject*>(wnd_.get())->Unadvise(observer_);
    wnd_.reset();
}

void NotifierPart::Create(corekit::TObject* observer) {
    if (wnd_) return;
    RegisterNotifierTemplate(nullptr);
    wnd_ = std::make_unique<history::TDlgNtf>();
    observer_ = observer;
    if (observer_) wnd_->Self()->Advise(observer_);
    char theme[1024] = {};
    GetTheme(theme, sizeof theme);
    wnd_->TSet("theme", theme);
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.resize = 1;
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    type.child = 0;
    wnd_->SetType(&type);
    wnd_->SetSizeBand(4, 4, 4, 4);
    wnd_->SetShadowBg("bg_tips_shadow_frame.png");
    if (!wnd_->Create(IDD_DLG_NTF, nullptr)) return;
    wnd_->HideWnd();
}

bool NotifierPart::HasWindow() const { return wnd_ && wnd_->GetSafeHwnd(); }
void NotifierPart::AddPending(int friendId) {
    if (HasWindow()) wnd_->AddPending(friendId);
}
void NotifierPart::RemovePending(int friendId) {
    if (HasWindow()) wnd_->RemovePending(friendId);
}
int NotifierPart::GetPendingCount() const { return wnd_ ? wnd_->GetPendingCount() : 0; }
int NotifierPart::GetListHeight() const { return wnd_ ? wnd_->GetListHeight() : 0; }

void NotifierPart::ShowAt(const RECT& rc) {
    if (!HasWindow()) return;
    wnd_->SetWindowPos(&CWnd::wndTopMost, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void NotifierPart::HideWnd() {
    if (HasWindow()) wnd_->HideWnd();
}

const void* NotifierPart::Sender() const {
    return wnd_ ? static_cast<const corekit::TObject*>(wnd_.get()) : static_cast<const void*>(this);
}

}  // namespace palbook::history
