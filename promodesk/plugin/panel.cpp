#include "promodesk/plugin/panel.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "interfaces/keelson/keelson.h"
#include "platform/ui/winpos.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/plugin/popup.h"
#include "promodesk/plugin/text_cut.h"
#include "veneer/draw.h"
#include "veneer/types.h"
#include "platform/base/trace.h"

namespace promodesk {
namespace {

constexpr int kBadgeSide = 20;
constexpr int kPopupWidth = 250;
constexpr int kPopupHeight = 150;
constexpr int kPopupStep = 151;
constexpr int kTitleBytes = 50;

void Copy(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

int ScreenWidth() { return GetSystemMetrics(SM_CXFULLSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYFULLSCREEN); }

}  // namespace

BEGIN_MESSAGE_MAP(TDlgMarketingPnl, veneer::TDialog)
    ON_MESSAGE(WM_PNL_OPENSEARCH, OnOpenSearch)
    ON_MESSAGE(WM_PNL_CLOSEPOPUP, OnClosePopup)
    ON_MESSAGE(WM_PNL_ENGINEEVENT, OnEngineMessage)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgMarketingPnl::TDlgMarketingPnl() : veneer::TDialog(IDD_MARKETING_PNL, nullptr) {}

TDlgMarketingPnl::~TDlgMarketingPnl() {
    if (m_hWnd) DestroyWindow();
    // Without a window OnDestroy did not run: the popups and the main window still go.
    DestroyMainWindow();
    DestroyPopups();
}

bool TDlgMarketingPnl::CreatePanel(CWnd* parent) {
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.child = 1;
    SetType(&type);
    SetSizeBand(2, 2, 2, 2);
    return Create(IDD_MARKETING_PNL, parent) && m_hWnd;
}

BOOL TDlgMarketingPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, 1600, 1200), (SkinFolder() + "/bg_mask_80.png").c_str(), 255);
    Invalidate(FALSE);
    return TRUE;
}

void TDlgMarketingPnl::OnPosition(int left, int top) {
    left_ = left;
    top_ = top;
    TSetInt("this_left", left);
    TSetInt("this_top", top);
    CRect client;
    GetClientRect(&client);
    SetWindowPos(nullptr, left, top, client.Width(), client.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDlgMarketingPnl::OnSize(int width, int height) {
    SetWindowPos(nullptr, left_, top_, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    CRect client;
    GetClientRect(&client);
    BuildIconPanel(client.Width(), client.Height());
}

void TDlgMarketingPnl::ApplyBackground(const char* file) {
    veneer::TDialog::TransParent(file);
    Invalidate(FALSE);
}

void TDlgMarketingPnl::BuildIconPanel(int width, int height) {
    const std::string skin = SkinFolder();
    icons_.Unadvise(this);
    icons_.Advise(this);
    icons_.Clear();
    veneer::tagTCtrl_Attr attr;
    attr.cx = 82;
    attr.cy = 82;
    attr.type = 3;
    attr.iconAlign = 0;
    Copy(attr.hover, sizeof(attr.hover), skin + "/marketing/icons/icon_frame.png");
    Copy(attr.pressed, sizeof(attr.pressed), skin + "/marketing/icons/icon_frame.png");
    icons_.SetSpace(30, 45);
    icons_.SetTCtrlAttr(&attr);
    const CRect area(16, 38, width - 12, height - 38);
    if (!iconsCreated_) {
        icons_.Create(area, this, veneer::TPANEL_VERTICAL);
        icons_.SetScrButtonVisible(0);
        iconsCreated_ = true;
    } else {
        icons_.SetPnlPos(area.left, area.top, area.Width(), area.Height());
    }

    corekit::CMarkup doc;
    if (!doc.Load((skin + "/marketing/marketing.xml").c_str()) || !doc.FindElem()) {
        Invalidate(FALSE);
        return;
    }
    std::set<int> seen;
    while (doc.FindChildElem("item")) {
        char text[260] = {};
        const int id = MkGet(&doc, "id", text, sizeof(text)) ? std::atoi(text) : 0;
        char logo[260] = {};
        MkGet(&doc, "logo", logo, sizeof(logo));
        if (!seen.insert(id).second) continue;  // one icon per id
        veneer::TCtrl_Wrap item;
        item.id = id;
        item.order = -1;
        Copy(item.icon, sizeof(item.icon), skin + "/marketing/icons/" + logo);
        icons_.AddTCtrl(&item);
    }
    if (veneer::TCtrl* first = icons_.GetTCtrl(0)) {
        const CPoint at = first->GetRect().TopLeft();
        const CRect place(at.x, at.y, at.x + kBadgeSide, at.y + kBadgeSide);
        if (!badgeCreated_) {
            badge_.Create(place, this, 0);
            badge_.SetImage((skin + "/market/icon_msg.png").c_str(), veneer::TIMG_ICON, 0);
            veneer::TFont font = veneer::SongFont(9, RGB(255, 255, 255));
            veneer::TStrFormat format{4100, 1, 0};
            badge_.SetText("0", &font, &format);
            badgeCreated_ = true;
        } else {
            badge_.Place(place);
        }
        badge_.Visible(unread_ > 0 ? 1 : 0);
    }
    Invalidate(FALSE);
}

void TDlgMarketingPnl::SetUnreadCount(int count) {
    unread_ = count < 0 ? 0 : count;
    if (badgeCreated_) {
        badge_.Visible(unread_ > 0 ? 1 : 0);
        if (unread_ > 0) badge_.Enable(1);
        badge_.SetText(std::to_string(unread_).c_str());
        if (m_hWnd) InvalidateRect(badge_.GetRect(), FALSE);
    }
    if (main_ && main_->m_hWnd) main_->SetUnreadCount(unread_);
    PostMsg(TMSG_MKT_UNREAD, static_cast<WPARAM>(unread_), 0);
}

void CALLBACK TDlgMarketingPnl::OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TDlgMarketingPnl*>(user);
    if (!self) return;
    if (value == MKT_EV_SESSIONINVALID) {
        std::printf("TMarketMgr return -1 !!!\n");
        return;
    }
    // The engine may call from its own threads: the panel handles its events on the UI thread.
    const HWND window = self->m_hWnd;
    if (window)
        ::PostMessageA(window, WM_PNL_ENGINEEVENT, static_cast<WPARAM>((module << 16) | (event & 0xFFFF)),
                       static_cast<LPARAM>(value));
}

LRESULT TDlgMarketingPnl::OnEngineMessage(WPARAM wParam, LPARAM lParam) {
    const int module = static_cast<int>(wParam >> 16);
    const int event = static_cast<int>(wParam & 0xFFFF);
    const MKT_EVENT_VALUE value = static_cast<MKT_EVENT_VALUE>(lParam);
    if (module == 0 && event == MKT_EV_COUNT) {
        // A failed count request leaves the badge as it is.
        if (value >= 0) SetUnreadCount(static_cast<int>(value));
    }
    else if (main_ && main_->m_hWnd)
        main_->RouteEngineEvent(module, event, value);
    return 0;
}

void TDlgMarketingPnl::RegisterEngine() {
    MKT_SetEventCallback(&TDlgMarketingPnl::OnEngineEvent, reinterpret_cast<LONG_PTR>(this));
    engineRegistered_ = true;
    if (main_ && main_->m_hWnd) main_->RefreshWebDiag();
    MKT_RequestPendingCount();
}

void TDlgMarketingPnl::EnsureMainWindow() {
    // A kept main window whose window failed is made again.
    if (main_ && main_->m_hWnd) return;
    DestroyMainWindow();
    auto window = std::make_unique<TDlgMarketing>();
    window->Advise(this);
    if (!window->CreateMain()) {
        window->Unadvise(this);
        return;
    }
    window->SetUnreadCount(unread_);
    main_ = std::move(window);
    if (engineRegistered_) main_->RefreshWebDiag();
}

void TDlgMarketingPnl::DestroyMainWindow() {
    if (!main_) return;
    main_->Unadvise(this);
    if (main_->m_hWnd) main_->DestroyWindow();
    main_.reset();
}

void TDlgMarketingPnl::ShowMainWindow() {
    if (!main_ || !main_->m_hWnd) return;
    if (main_->IsIconic())
        main_->PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    else
        main_->ShowWindow(SW_SHOW);
    main_->SetForegroundWindow();
}

void TDlgMarketingPnl::UpdateGroup() {
    if (main_ && main_->m_hWnd) main_->UpdateGroup();
}

bool TDlgMarketingPnl::PreTranslate(MSG* msg) {
    if (!main_ || !main_->m_hWnd || !msg) return false;
    // A key of the window's own pages is offered as a program's loop offers it, from the page up:
    // the start page presses the button the keyboard reached there with Space, which the window's
    // dialog handling, offered the key first, took and dropped.
    if (msg->hwnd && ::IsChild(main_->m_hWnd, msg->hwnd))
        return CWnd::WalkPreTranslateTree(main_->m_hWnd, msg) != FALSE;
    return main_->PreTranslateMessage(msg) != FALSE;
}

void TDlgMarketingPnl::OnBuiltinCall(int code) {
    if (code == 30004) {
        PostMsg(TMSG_HOST_REQUEST, 0, 4);
        return;
    }
    EnsureMainWindow();
    if (main_) main_->OnBuiltinCall(code);
    if (code == 30000) SetUnreadCount(unread_);
}

std::string TDlgMarketingPnl::AuditNotice(const char* time, const char* title, int passed) {
    const std::string cut = CutAtCharacter(title ? title : "", kTitleBytes);
    char text[1024] = {};
    std::snprintf(text, sizeof(text),
                  passed ? "    您于%s发布的产品推广信息“%s...”已经通过审核。"
                         : "    您于%s发布的产品推广信息“%s...”审核未通过。",
                  time ? time : "", cut.c_str());
    return text;
}

void TDlgMarketingPnl::OnAuditNotice(int productId, int passed) {
    SetUnreadCount(unread_ + 1);
    if (main_ && main_->m_hWnd) main_->NotifyAudit(productId, passed);
    auto product = std::make_unique<tagPRD_INFO>();
    if (PRD_GetProduct(product.get(), productId) != 0) return;
    const std::time_t when = product->time;
    std::tm local{};
    localtime_r(&when, &local);
    char time[512] = {};
    std::snprintf(time, sizeof(time), "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    ShowMsgPopup(productId, AuditNotice(time, product->title, passed).c_str());
}

int TDlgMarketingPnl::MostPopups() {
    const int most = ScreenHeight() / kPopupStep;
    return most > 0 ? most : 1;
}

void TDlgMarketingPnl::PlacePopup(TDlgMktMsg& popup, int slot, int lift) {
    popup.SetWindowPos(&CWnd::wndTopMost, ScreenWidth() - kPopupWidth - 2,
                       ScreenHeight() - kPopupHeight - kPopupStep * slot - lift, kPopupWidth, kPopupHeight,
                       SWP_NOACTIVATE);
}

void TDlgMarketingPnl::ShowMsgPopup(int productId, const char* text) {
    // The service reviews a publication at each of its reports (a held one's, then its retry's):
    // the same notice again for the same product is the one already on screen.
    const std::string notice = text ? text : "";
    for (const auto& shown : popups_)
        if (shown->ProductId() == productId && shown->Notice() == notice) return;
    auto popup = std::make_unique<TDlgMktMsg>();
    popup->Advise(this);
    tagTDLG_TYPE type{};
    type.round = 1;
    type.frame = 1;
    popup->SetType(&type);
    popup->SetSizeBand(2, 2, 2, 2);
    if (!popup->Create(IDD_MKT_MSG, nullptr) || !popup->m_hWnd) {
        popup->Unadvise(this);
        return;
    }
    // The work area holds so many: a notice beyond them takes the oldest one's place.
    while (static_cast<int>(popups_.size()) >= MostPopups()) {
        auto& oldest = popups_.front();
        oldest->Unadvise(this);
        if (oldest->m_hWnd) oldest->DestroyWindow();
        popups_.pop_front();
        RestackPopups();
    }
    PlacePopup(*popup, static_cast<int>(popups_.size()), 1);
    // A notice comes while the user works in another window: it shows without taking the
    // keyboard from there (a click on it still acts).
    popup->ShowWindow(SW_SHOWNOACTIVATE);
    popup->SetProductId(productId);
    popup->SetNotice(text);
    popups_.push_back(std::move(popup));
}

void TDlgMarketingPnl::RemovePopup(TDlgMktMsg* popup) {
    for (auto it = popups_.begin(); it != popups_.end(); ++it) {
        if (it->get() != popup) continue;
        std::unique_ptr<TDlgMktMsg> gone = std::move(*it);
        popups_.erase(it);
        gone->Unadvise(this);
        if (gone->m_hWnd) gone->DestroyWindow();
        gone.reset();
        // The others move down after a pause, on a timer: the UI thread is not held.
        if (restackTimer_) KillTTimer(restackTimer_);
        restackTimer_ = SetTTimer(kRestackDelayMs, 0, 0);
        if (!restackTimer_) RestackPopups();
        return;
    }
}

int TDlgMarketingPnl::RestackPopups() {
    int placed = 0;
    for (auto& popup : popups_) {
        if (!popup->m_hWnd) continue;
        PlacePopup(*popup, placed, 0);
        ++placed;
    }
    return placed;
}

int TDlgMarketingPnl::DestroyPopups() {
    const int count = static_cast<int>(popups_.size());
    for (auto& popup : popups_) {
        popup->Unadvise(this);
        if (popup->m_hWnd) popup->DestroyWindow();
    }
    popups_.clear();
    return count;
}

int TDlgMarketingPnl::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId != restackTimer_ || !restackTimer_) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    KillTTimer(restackTimer_);
    restackTimer_ = 0;
    RestackPopups();
    return 1;
}

int TDlgMarketingPnl::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    PLATFORM_TRACE(diag, "OnTLButtonDown:wParam=%d,lParam=%d", static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

int TDlgMarketingPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    const int id = static_cast<int>(static_cast<INT_PTR>(wParam));
    // Only the icon panel's own notices about icon 4 ask the host: other messages carry
    // product ids in wParam, and product 4 is a product like any other.
    if ((message == TMSG_CTRL_CLICK || message == TMSG_CTRL_LBUTTONUP) && id == 4) {
        PostMsg(TMSG_HOST_REQUEST, 0, 4);
        return 1;
    }
    switch (message) {
        case TMSG_CTRL_CLICK:
            EnsureMainWindow();
            if (main_) main_->ShowPage(id);
            if (id == 0) SetUnreadCount(unread_);
            return 1;
        case TMSG_CTRL_LBUTTONUP:
            return 1;
        case TMSG_MKT_RELOGIN:
        case TMSG_PENDING_ADDED:
        case TMSG_PENDING_CLEARED:
        case TMSG_CHAT_MSGARRIVED:
        case TMSG_CHAT_SHOWN:
            PostMsg(message, wParam, lParam);
            return 1;
        case TMSG_MKT_MSGREAD:
            SetUnreadCount(unread_ > 0 ? unread_ - 1 : 0);
            return 1;
        case TMSG_MKT_POPUP_DETAIL:
            if (m_hWnd) PostMessage(WM_PNL_OPENSEARCH, wParam, lParam);
            return 1;
        case TMSG_MKT_POPUP_CLOSE:
            if (m_hWnd) PostMessage(WM_PNL_CLOSEPOPUP, wParam, lParam);
            return 1;
        default:
            return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

LRESULT TDlgMarketingPnl::OnOpenSearch(WPARAM wParam, LPARAM lParam) {
    PostMessage(WM_PNL_CLOSEPOPUP, wParam, lParam);
    EnsureMainWindow();
    if (main_ && main_->m_hWnd) {
        main_->ShowPage(0);
        SetUnreadCount(unread_);
    }
    return 0;
}

LRESULT TDlgMarketingPnl::OnClosePopup(WPARAM, LPARAM lParam) {
    RemovePopup(reinterpret_cast<TDlgMktMsg*>(lParam));
    return 0;
}

void TDlgMarketingPnl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    icons_.Unadvise(this);
    if (restackTimer_) KillTTimer(restackTimer_);
    restackTimer_ = 0;
    DestroyMainWindow();
    DestroyPopups();
}

}  // namespace promodesk
