/*
 * Builds, lays out and tears down the buddy list's main window, and routes the notifications that
 * reach it. Panels and secondary windows report to OnMessage and the child plug-ins to
 * ChildNotifyProc; both mostly turn the notification into a posted window message, which the
 * message map hands to its handler once the caller has returned. Work over the default group's
 * friends goes through ToWorker to OnWorkflowStep on a second thread, and quick-search results
 * come back through a locked queue plus a posted message. netTarget_, guarded by netLock_, is the
 * window that other threads may post to. It is set near the end of OnInitDialog, and OnDestroy
 * clears it before the worker is stopped and the wirelink callback removed.
 */
#include "palbook/main_window.h"

#include <cstdio>
#include <cstring>

#include "corekit/runtime.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/transfer.h"
#include "palbook/friend_panel.h"
#include "palbook/remark_requests.h"
#include "palbook/screenshot_command.h"
#include "platform/afx/winapp.h"
#include "platform/base/report.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/context_menu.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace palbook {

namespace {

constexpr const char* kLayout = "client";
constexpr COLORREF kBackground = RGB(0x2F, 0x80, 0xD8);
constexpr veneer::TStrFormat kPlainFormat{4100, 0, 3};

// Position and size start at zero, so whatever the skin lookups leave unwritten counts as 0 and
// not as a leftover from the stack.
CRect SkinRect(const char* ctrl, const char* theme) {
    POINT pos{0, 0};
    SIZE size{0, 0};
    GetCtrlPos(kLayout, ctrl, &pos, theme);
    GetCtrlSize(kLayout, ctrl, &size, theme);
    return CRect(pos.x, pos.y, pos.x + size.cx, pos.y + size.cy);
}

// A picture is set only when its lookup succeeds, so a state without an entry keeps what the
// control had. The path is emptied between lookups to keep one state's file from being taken for
// the next one's.
void SetSkinPictures(veneer::TCtrl& ctrl, const char* name, const char* theme) {
    char path[1024] = {};
    if (GetCtrlNormal1(kLayout, name, path, sizeof(path), theme)) ctrl.SetImage(path, veneer::TIMG_NORMAL, 0);
    path[0] = '\0';
    if (GetCtrlHover1(kLayout, name, path, sizeof(path), theme)) ctrl.SetImage(path, veneer::TIMG_HOVER, 0);
    path[0] = '\0';
    if (GetCtrlClicked1(kLayout, name, path, sizeof(path), theme)) ctrl.SetImage(path, veneer::TIMG_CLICKED, 0);
}

std::string SkinText(const char* ctrl, const char* theme) {
    char text[1024] = {};
    GetCtrlText(kLayout, ctrl, text, sizeof(text), theme);
    return text;
}

// SetText takes plain pointers to a font and a format, hence the local copy of the constant format
// and the font passed by value.
void SetCaption(veneer::TCtrl& ctrl, const std::string& text, veneer::TFont font) {
    veneer::TStrFormat format = kPlainFormat;
    ctrl.SetText(text.c_str(), &font, &format);
}

// The fallback is written first and the lookup may overwrite it; the lookup's result is not looked
// at, so a control without a font in the skin shows the fallback.
veneer::TFont SkinFont(const char* ctrl, const char* theme, veneer::TFont fallback) {
    veneer::TFont font = fallback;
    GetCtrlFont(kLayout, ctrl, &font, 0, theme);
    return font;
}

// A group name as wirelink gives it, "name#count", up to the "#".
std::string GroupName(int groupId) {
    char name[512] = {};
    DM_GetGroupName(name, sizeof(name), groupId);
    std::string text(name);
    // "Metals#12" gives "Metals". Without a "#" find returns npos and substr keeps the whole text;
    // an empty name stays empty.
    return text.substr(0, text.find('#'));
}

}  // namespace

// Several messages share one handler, which has to ask GetCurrentMessage which of them it got when
// the difference matters, as OnScreenshotCommand does. A message posted by OnMessage or
// ChildNotifyProc does nothing here without an entry in this map.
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
    ON_MESSAGE(WM_ZOVA_FRIEND_REMOVED, OnNetMessage)
    ON_MESSAGE(WM_ZOVA_USER_INFO, OnUserInfo)
    ON_MESSAGE(WM_ZOVA_RENAMED, OnRenamed)
    ON_MESSAGE(WM_ZOVA_CHAT_TEXT, OnChatText)
    ON_MESSAGE(WM_ZOVA_SIGNED, OnSigned)
    ON_MESSAGE(WM_ZOVA_QUERY_REPLY, OnQueryReply)
    ON_MESSAGE(WM_ZOVA_REQUEST_PACKET, OnRequestPacket)
    ON_MESSAGE(WM_ZOVA_FRIEND_REQUEST, OnFriendRequest)
    ON_MESSAGE(WM_FRDREQUEST_DONE, OnRequestAnswered)
    ON_MESSAGE(WM_ZOVA_ADD_FRIEND, OnAddFriend)
    ON_MESSAGE(WM_ZOVA_SHOW_USERINFO, OnShowUserInfoRequest)
    ON_MESSAGE(WM_ZOVA_STATUS_CHOSEN, OnStatusChosen)
    ON_MESSAGE(WM_ZOVA_MASK_STATUS, OnMaskStatus)
    ON_MESSAGE(WM_ZOVA_LIST_STATUS, OnListStatus)
    ON_MESSAGE(WM_ZOVA_FLASH, OnFlash)
    ON_MESSAGE(WM_ZOVA_LIST_LOADED, OnListLoaded)
    ON_MESSAGE(WM_ZOVA_OPEN_CHAT, OnOpenChat)
    ON_MESSAGE(WM_ZOVA_CHAT_COMPLETED, OnChatCompleted)
    ON_MESSAGE(WM_ZOVA_POPUP_ENTER, OnPopup)
    ON_MESSAGE(WM_ZOVA_POPUP_LEAVE, OnPopup)
    ON_MESSAGE(WM_ZOVA_PENDING_OPEN, OnPendingOpen)
    ON_MESSAGE(WM_ZOVA_PENDING_IGNORED, OnPendingIgnored)
    ON_MESSAGE(WM_ZOVA_RCLICK, OnRightClick)
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
    ON_MESSAGE(WM_ZOVA_SHOW_MENU, OnShowMenu)
    ON_MESSAGE(WM_ZOVA_MENU_CHOSEN, OnChosen)
    ON_MESSAGE(WM_ZOVA_SEARCH_CHOSEN, OnChosen)
    ON_MESSAGE(WM_ZOVA_SEARCH_COMMAND, OnSearchCommand)
    ON_MESSAGE(WM_ZOVA_SEARCH_TEXT, OnSearchText)
    ON_MESSAGE(WM_ZOVA_SEARCH_LEAVE, OnSearchLeave)
    ON_MESSAGE(WM_ZOVA_SEARCH_MORE, OnSearchMore)
    ON_MESSAGE(WM_ZOVA_SEARCH_DONE, OnSearchDone)
    ON_MESSAGE(WM_ZOVA_DLG_CLOSE, OnDlgClose)
    ON_MESSAGE(WM_ZOVA_CHILD_CLOSE, OnChildClose)
    ON_MESSAGE(WM_ZOVA_PROFILE, OnProfile)
    ON_MESSAGE(WM_ZOVA_SHOW_HISTORY, OnShowHistoryMessage)
    ON_MESSAGE(WM_ZOVA_HTTP_COMPLETE, ProcMsgHttpDownloadComplete)
    ON_MESSAGE(WM_ZOVA_SCREENSHOT, OnScreenshotCommand)
    ON_MESSAGE(WM_ZOVA_SCREENSHOT_END, OnScreenshotCommand)
    ON_WM_GETMINMAXINFO()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_NCHITTEST()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void TDlgZOVA::RegisterTemplate(HINSTANCE module) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
    // dialog units of the 8-point font for 300 x 530 pixels
    t.cx = 200;
    // With base units of 6 by 13 pixels, 200 * 6 / 4 = 300 and 326 * 13 / 8 = 529.75. OnInitDialog
    // sets the exact pixel size again with MoveWindow, so the rounding does not last.
    t.cy = 326;
    t.caption = "企业通讯";
    platform::ui::RegisterDialogTemplate(IDD_DLG_ZOVA, t, module);
}

// parts_ starts with the default implementation and SetParts refuses null, so the other methods
// use it unchecked. Folder and theme are read once here, and the skin lookups and picture paths
// below are built from these copies.
TDlgZOVA::TDlgZOVA() : veneer::TDialog(IDD_DLG_ZOVA, nullptr), parts_(std::make_unique<TPalbookParts>()) {
    GetCurModulePath(folder_, sizeof(folder_));
    GetTheme(theme_, sizeof(theme_));
}

// Covers an object whose window was never created or is already gone. StopNetwork and StopWorker
// do nothing harmful when run a second time after OnDestroy, and clearing the post target first
// keeps the worker from posting while it is being ended.
TDlgZOVA::~TDlgZOVA() {
    StopNetwork();
    StopWorker();
    StopDownloads();
}

// Has to come before the window is created: children made by one set of parts are later called and
// released through whatever parts_ holds then.
void TDlgZOVA::SetParts(std::unique_ptr<TPalbookParts> parts) {
    if (parts) parts_ = std::move(parts);
}

// An account counts as known only when wirelink fills the record and the id is not 0; otherwise
// the name and industry are emptied, so that a former user's do not stay, and the status is
// offline.
void TDlgZOVA::LoadOwnUser() {
    wirelink::userinfo self;
    if (DM_GetSelfInfo(&self, wirelink::kUserInfoSize) && self.userId) {
        ownName_ = self.name;
        ownIndustry_ = self.companyName;
        ownStatus_ = TNW_IsLoggedIn() ? "在线" : "离线";
    } else {
        ownName_.clear();
        ownIndustry_.clear();
        ownStatus_ = "离线";
    }
    int first = 0, second = 0;
    DM_GetGroupId(&first, &second, DM_GetSelfID());
    // Groups "Trade#5" and "Metals#2" give "我的行业：Trade>>Metals". The ids start at 0, which is what
    // GroupName gets when wirelink fills in none.
    industryText_ = "我的行业：" + GroupName(first) + ">>" + GroupName(second);
}

// Only shows industryText_, so LoadOwnUser must have run before. The tip carries the same text as
// the label.
void TDlgZOVA::ShowIndustry() {
    SetCaption(industry_, industryText_, SkinFont("lbl_user_Industry", theme_, veneer::SongFont(9, RGB(255, 255, 255))));
    industry_.SetTips(industryText_.c_str());
}

// The order matters: the own user's texts are loaded before the controls that show them, and the
// wirelink callback is registered last, when the controls, the children and the drop-down that its
// events lead to exist.
BOOL TDlgZOVA::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowText("企业通讯");
    MoveWindow(0, 0, kZovaWidth, kZovaHeight, FALSE);
    MkCenter(m_hWnd);
    SetBkgnd(kBackground);
    m_nMode = BG_PICTURE;  // the host's picture, drawn unscaled from the corner, once it sets one
    CSize minimum(kZovaMinWidth, kZovaMinHeight);
    SetMinSize(minimum);
    LoadOwnUser();
    // Read before the worker starts and before CreateChildren passes it to presence as its first
    // status. It is -1 when nothing is stored.
    ownMaskStatus_ = loginDb_.ReadStoredMaskStatus(DM_GetSelfID());

    CreateMasks();
    StartWorker();
    // StartWorker returns only once the thread has a message queue, so these two posts are not
    // lost. If the thread could not be made, ToWorker answers false and the queries are simply not
    // sent.
    ToWorker(WK_QUERY_FACES, 0, 0);
    ToWorker(WK_ASK_STATUSES, 0, 0);
    CreateControls();
    dropDown_ = parts_->MakeDropDown();
    dropDown_->Open(this);
    notifier_ = parts_->MakeNotifier();
    if (notifier_) notifier_->Create(this);
    RequestOfflineMessages();

    {
        // The target is set before the callback is registered, so the first event already finds a
        // window to post to. The lock is needed because the worker, running by now, reads
        // netTarget_ too.
        std::lock_guard<std::mutex> lock(netLock_);
        netTarget_ = m_hWnd;
    }
    TNW_SetCallback(&TDlgZOVA::NetEventProc, this);
    // Tells StopNetwork that there is a callback to remove.
    netAdvised_ = true;
    return TRUE;
}

// The three pictures tile the starting height of 530: 0 to 111, 111 to 488 and 488 to 530. They
// are made far wider than the window, so LayoutControls need not widen them when the window grows.
// LayoutControls repeats the 111 and the bottom height of 42, so a change here must be made there
// as well.
void TDlgZOVA::CreateMasks() {
    auto mask = [&](TPlacedCtrl& ctrl, const CRect& rect, const char* file) {
        ctrl.Create(rect, this, veneer::TCTRL_PASSIVE);
        char path[1024] = {};
        std::snprintf(path, sizeof(path), "%s/skins/%s/market/%s", folder_, theme_, file);
        ctrl.SetImage(path, veneer::TIMG_ICON, 0);
    };
    mask(maskTop_, CRect(0, 0, 1600, 111), "bg_top_mask.png");
    mask(maskBottom_, CRect(0, 488, 1600, 530), "bg_bottom_mask.png");
    mask(maskMid_, CRect(0, 111, 1200, 488), "bg_mid_mask.png");
}

void TDlgZOVA::CreateControls() {
    const int self = DM_GetSelfID();
    CRect client;
    GetClientRect(&client);

    char titleText[1200] = {};
    // A skin title "Chat" and the id 42 give "Chat(42)".
    std::snprintf(titleText, sizeof(titleText), "%s(%d)", SkinText("lbl_title", theme_).c_str(), self);
    titleText_ = titleText;
    title_.Create(SkinRect("lbl_title", theme_), this, veneer::TCTRL_PASSIVE);
    SetCaption(title_, titleText_, veneer::SongFont(11, RGB(255, 255, 255)));
    char icon[1024] = {};
    if (GetCtrlNormal1(kLayout, "lbl_title", icon, sizeof(icon), theme_)) title_.SetImage(icon, veneer::TIMG_ICON, 0);

    close_.Create(SkinRect("btn_close", theme_), this, veneer::TCTRL_PUSH);
    SetSkinPictures(close_, "btn_close", theme_);

    POINT maxPos{0, 0};
    SIZE minSize{0, 0};
    GetCtrlPos(kLayout, "btn_max", &maxPos, theme_);
    GetCtrlSize(kLayout, "btn_minimize", &minSize, theme_);
    // The x range is fixed, the top comes from the skin's btn_max entry and the height from
    // btn_minimize. 214 to 257 is where LayoutControls puts the button in a client 300 wide: 300 -
    // 86 and 300 - 43.
    minimize_.Create(CRect(214, maxPos.y, 257, maxPos.y + minSize.cy), this, veneer::TCTRL_PUSH);
    SetSkinPictures(minimize_, "btn_minimize", theme_);
    minimize_.Advise(this);

    face_.Create(SkinRect("btn_user_logo", theme_), this, veneer::TCTRL_PUSH);
    face_.SetIconType(2);
    char logo[260] = {};
    // A negative result means there is no picture to set. What is found locally shows at once,
    // ahead of the service's answer to QueryFace.
    if (GetFriendLogo(self, self, logo, sizeof(logo)) >= 0) face_.SetImage(logo, veneer::TIMG_ICON, 0);
    SetSkinPictures(face_, "btn_user_logo", theme_);
    // The own face is asked for here because DefaultGroupFriends leaves the own id out, so the
    // worker's WK_QUERY_FACES does not cover it.
    QueryFace(self);

    const std::string info = ownName_ + "(" + ownIndustry_ + ")";
    userInfo_.Create(SkinRect("lbl_user_info", theme_), this, veneer::TCTRL_PASSIVE);
    SetCaption(userInfo_, info, SkinFont("lbl_user_info", theme_, veneer::SongFont(9, RGB(255, 255, 255))));
    userInfo_.SetTips(info.c_str());

    industry_.Create(SkinRect("lbl_user_Industry", theme_), this, veneer::TCTRL_PASSIVE);
    ShowIndustry();

    statusCaption_.Create(SkinRect("lbl_record", theme_), this, veneer::TCTRL_PASSIVE);
    SetCaption(statusCaption_, "状态：", SkinFont("lbl_record", theme_, veneer::SongFont(9, RGB(255, 255, 255))));
    status_.Create(SkinRect("lbl_us_text", theme_), this, veneer::TCTRL_PASSIVE);
    statusName_ = "用户状态";
    SetCaption(status_, statusName_, SkinFont("lbl_us_text", theme_, veneer::SongFont(9, RGB(255, 255, 255))));

    CreateChildren();

    const CRect edit = SkinRect("ed_search", theme_);
    search_.Create(edit, this, veneer::TCTRL_LATCH);
    search_.Advise(this);
    search_.SetSizeBand(24, 24);
    search_.SetIconType(3);
    search_.SetTextType(2);
    SetSkinPictures(search_, "ed_search", theme_);
    search_.SetIcon3("main_icon_search.png", "main_icon_search.png", "main_icon_search.png");
    SetCaption(search_, "[搜索好友]", SkinFont("ed_search", theme_, veneer::SongFont(9, RGB(0x60, 0x60, 0x61))));
    // ReSize takes the change in width, not the new width. An edit from 10 to 250 in a client 300
    // wide grows by 300 - 10 - 240 = 50, which brings its right edge to the client's. One that
    // already reaches the edge is left as the skin has it.
    if (edit.right < client.Width()) search_.ReSize(client.Width() - edit.left - edit.Width(), 0);
    char searchIcon[1024] = {};
    std::snprintf(searchIcon, sizeof(searchIcon), "%s/skins/%s/main_icon_search.png", folder_, theme_);
    search_.SetImage(searchIcon, veneer::TIMG_ICON, 0);

    // The history button's picture is its icon beside the text; stretched over the whole
    // button as well, a small picture would only smear.
    auto bottomButton = [&](TPlacedCtrl& button, const char* name, bool pictureAsNormal) {
        // The skin gives x, width and height; its y is replaced so that the button keeps to the
        // bottom. In a client 530 high the top is 496, and later LayoutControls places the button
        // by its lower edge instead.
        CRect rect = SkinRect(name, theme_);
        rect.MoveToY(client.Height() - 34);
        button.Create(rect, this, veneer::TCTRL_PUSH);
        char normal[1024] = {};
        if (GetCtrlNormal1(kLayout, name, normal, sizeof(normal), theme_)) {
            button.SetImage(normal, veneer::TIMG_ICON, 0);
            if (pictureAsNormal) button.SetImage(normal, veneer::TIMG_NORMAL, 0);
        }
        SetCaption(button, SkinText(name, theme_), SkinFont(name, theme_, veneer::SongFont(9, RGB(0x33, 0x33, 0x33))));
    };
    bottomButton(history_, "btn_sys_msg", false);
    history_.SetIconType(1);
    history_.SetTextType(1);
    bottomButton(find_, "btn_frd_add", true);
    find_.SetTips("查找");
    // Neither shows a hover picture, by which the keyboard tells a button from a label: named as
    // links they are Tab stops with the buttons' mark, and Enter or Space opens the history and
    // the find window as a click does.
    AddLinkCtrl(&history_);
    AddLinkCtrl(&find_);
}

// A child that cannot be made leaves a null handle, and ToPresence and ToPalaver then do nothing,
// so the window works on without it. The observer is joined before the first command is sent, so a
// notification that command raises is heard.
void TDlgZOVA::CreateChildren() {
    POINT place{0, 0};
    GetCtrlPos(kLayout, "us_select", &place, theme_);
    presence_ = parts_->CreateChild("presence", "TUStatus", "", m_hWnd);
    if (presence_) {
        parts_->AdviseChild(presence_, &TDlgZOVA::ChildNotifyProc, this);
        char pos[64] = {};
        // The position travels as text, "x;y": a skin place of 60, 70 is sent as "60;75".
        std::snprintf(pos, sizeof(pos), "%d;%d", static_cast<int>(place.x), static_cast<int>(place.y) + 5);
        ToPresence("onposition", pos);
        char background[260] = {};
        GetCurrentBg(background, sizeof(background));
        parts_->SetChild(presence_, "parentbg", background);
        ToPresence("transparent", "");
        char status[32] = {};
        std::snprintf(status, sizeof(status), "%d", ownMaskStatus_);
        ToPresence("setstatus", status);
    }
    palaver_ = parts_->CreateChild("palaver", "TPlgMbChat", nullptr, m_hWnd);
    if (palaver_) {
        // palaver's windows follow the current skin.
        char lang[1024] = {};
        GetLang(lang, sizeof(lang));
        parts_->SetChild(palaver_, "theme", theme_);
        parts_->SetChild(palaver_, "lang", lang);
        parts_->AdviseChild(palaver_, &TDlgZOVA::ChildNotifyProc, this);
        // Sent last, after the theme, the language and the observer are in place.
        ToPalaver("creatembservice", nullptr);
    }
}

// 0 also stands for a missing child, so a caller cannot tell that from a child that answered 0.
int TDlgZOVA::ToPresence(const char* cmd, const char* arg) {
    return presence_ ? parts_->CallChild(presence_, cmd, arg) : 0;
}

int TDlgZOVA::ToPalaver(const char* cmd, const char* arg) {
    return palaver_ ? parts_->CallChild(palaver_, cmd, arg) : 0;
}

// `user` is the window given to AdviseChild. The cases here post and return, so the handlers run
// after the child's own call has unwound and may then call the child again.
int __stdcall TDlgZOVA::ChildNotifyProc(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
    auto* self = static_cast<TDlgZOVA*>(user);
    if (!self) return 0;
    switch (msg) {
    case TMSG_STATUS_CHOSEN_CHILD: {
        // presence's heap text is freed here; the window keeps a copy until it is handled.
        auto* text = reinterpret_cast<char*>(wParam);
        if (!text) break;
        if (self->GetSafeHwnd()) {
            self->statusTexts_.emplace_back(text);
            // The text is queued before the post, so the handler finds it. When the post fails the
            // entry is taken back, which keeps one queued text per posted message; a leftover
            // would be handed to the next message.
            if (!self->PostMessage(WM_ZOVA_STATUS_CHOSEN, 0, lParam)) self->statusTexts_.pop_back();
        }
        // Freed whether or not the window exists, as the child has given the text away.
        delete[] text;
        break;
    }
    case TMSG_CHAT_SHOWHISTORY_CHILD:
        self->PostMessage(WM_ZOVA_SHOW_HISTORY, wParam, lParam);
        break;
    case TMSG_CHAT_MSGARRIVED_CHILD:
        // Goes two ways: PostMsg tells this window's own observers, and the posted message has the
        // window deal with its pending chats.
        self->PostMsg(TMSG_CHAT_MSGARRIVED_CHILD, wParam, lParam);
        self->PostMessage(WM_ZOVA_CHAT_COMPLETED, wParam, lParam);
        break;
    case TMSG_CHAT_SCREENSHOT_CHILD:
        self->PostMessage(WM_ZOVA_SCREENSHOT, wParam, lParam);
        break;
    case TMSG_CHAT_SCREENSHOT_END_CHILD:
        self->PostMessage(WM_ZOVA_SCREENSHOT_END, wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

// Called by the objects this window observes. Most notifications are posted on, so the sender has
// left its own call before a handler runs that might close or destroy it. Messages not listed are
// ignored, and the result is 1 in each case.
int TDlgZOVA::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (!GetSafeHwnd()) {
        // The edit's heap text is this observer's to free, window or not.
        if (message == TMSG_CMDEDIT_COMMAND || message == TMSG_CMDEDIT_TEXT) delete[] reinterpret_cast<char*>(wParam);
        return 1;
    }
    auto post = [&](UINT to) { PostMessage(to, wParam, lParam); };
    switch (message) {
    case 5124: post(WM_ZOVA_RCLICK); break;                               // TMSG_FRD_RCLICK
    // The friend id changes places: the list gives it in wParam, while WM_ZOVA_OPEN_CHAT takes a
    // flag in wParam and the friend in lParam.
    case 5125: PostMessage(WM_ZOVA_OPEN_CHAT, 0, static_cast<LPARAM>(wParam)); break;  // TMSG_FRD_DBLCLK
    case 5127: post(WM_ZOVA_LIST_STATUS); break;                          // TMSG_FRD_STATUS
    case 5136: post(WM_ZOVA_FLASH); break;                                // TMSG_FRD_FLASH
    // Sent, not posted: the handler has finished before the sender goes on.
    case TMSG_DLG_CLOSE: SendMessage(WM_ZOVA_DLG_CLOSE, wParam, lParam); break;
    case TMSG_POPUP_ENTER: post(WM_ZOVA_POPUP_ENTER); break;
    case TMSG_POPUP_LEAVE: post(WM_ZOVA_POPUP_LEAVE); break;
    case 328724: post(WM_ZOVA_LIST_LOADED); break;                        // TMSG_FRD_LOADED
    // TMSG_STATUS_CHOSEN_CHILD has the same number, 332800. The two do not mix, because the
    // children's arrive through ChildNotifyProc and only the drop-down's own sender is accepted
    // here.
    case TMSG_SEARCH_CHOSEN:  // from the quick-search drop-down
        if (dropDown_ && sender == dropDown_->Sender()) post(WM_ZOVA_SEARCH_CHOSEN);
        break;
    case TMSG_CMDEDIT_COMMAND:
    case TMSG_CMDEDIT_TEXT: {
        // The edit's heap text is freed here; the handler reads the copy.
        auto* text = reinterpret_cast<char*>(wParam);
        // The text's ownership comes with the message whichever edit sent it; only the window's
        // own search edit has its text queued and its message posted.
        const bool fromEdit = lParam == reinterpret_cast<LPARAM>(&search_);
        if (fromEdit) editTexts_.emplace_back(text ? text : "");
        delete[] text;
        // Command and text messages share editTexts_, one entry per post and in the same order. A
        // failed post is undone with pop_back, as the entry just added is still the last one.
        if (fromEdit && !PostMessage(message == TMSG_CMDEDIT_COMMAND ? WM_ZOVA_SEARCH_COMMAND : WM_ZOVA_SEARCH_TEXT, 0,
                         lParam))
            editTexts_.pop_back();
        break;
    }
    case TMSG_CMDEDIT_LEAVE:
        if (lParam == reinterpret_cast<LPARAM>(&search_)) post(WM_ZOVA_SEARCH_LEAVE);
        break;
    case TMSG_SEARCH_MORE: post(WM_ZOVA_SEARCH_MORE); break;
    case TMSG_SHOW_USERINFO: post(WM_ZOVA_SHOW_USERINFO); break;
    case TMSG_CHILD_CLOSE: post(WM_ZOVA_CHILD_CLOSE); break;
    case TMSG_MENU_CHOSEN: post(WM_ZOVA_MENU_CHOSEN); break;
    case TMSG_FRIEND_PROFILE: post(WM_ZOVA_PROFILE); break;
    case 394243:  // TMSG_PENDING_CLEARED, the notifier's, for the host
        // Passed on to this window's observers only when its own notifier raised it.
        if (notifier_ && sender == notifier_->Sender()) PostMsg(394243, wParam, lParam);
        break;
    case TMSG_PENDING_IGNORED: post(WM_ZOVA_PENDING_IGNORED); break;
    case TMSG_PENDING_OPEN: post(WM_ZOVA_PENDING_OPEN); break;
    case TMSG_HTTP_COMPLETE: post(WM_ZOVA_HTTP_COMPLETE); break;
    default: break;
    }
    return 1;
}

// ---- worker ---------------------------------------------------------------------------------

void TDlgZOVA::StartWorker() {
    // A second call keeps the running thread.
    if (worker_) return;
    // The cast to TWorkerOwner comes before the pointer turns into void*. The window has two base
    // classes, so the address of this base can differ from the object's, and the thread must get
    // back the type that was put in.
    worker_ = CreateThread(nullptr, 0, RunWorkerLoop, static_cast<corekit::TWorkerOwner*>(this), 0, &workerId_);
    if (!worker_) {
        workerId_ = 0;
        return;
    }
    // The thread's queue exists once a post to it succeeds.
    while (!PostThreadMessage(workerId_, WM_USER, 0, 0)) Sleep(1);
}

// False means the message was not queued, and anything allocated for wParam still belongs to the
// caller. After true it belongs to OnWorkflowStep.
bool TDlgZOVA::ToWorker(UINT message, WPARAM wParam, LPARAM lParam) {
    return workerId_ && PostThreadMessage(workerId_, message, wParam, lParam);
}

void TDlgZOVA::StopWorker() {
    if (!worker_) return;
    // The worker holds no lock of the UI thread and leaves its loop at the next message.
    PostThreadMessage(workerId_, WM_COMMAND, TCMD_QUIT, 0);
    // Waits without limit, so the caller must hold neither workerLock_ nor netLock_: a quick
    // search takes both before it ends, and the two threads would wait for each other.
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    worker_ = nullptr;
    // With the id at 0 ToWorker refuses further messages, and with the handle null a second
    // StopWorker returns at once.
    workerId_ = 0;
}

// The ids come out ascending and without duplicates, as they pass through a set. With friends 3, 7
// and 9 and the own id 7 the result is 3, 9. The group is read anew on each call, so friends
// loaded later are included next time.
std::vector<int> TDlgZOVA::DefaultGroupFriends() const {
    std::set<int> ids;
    DM_GetFriendsInGroup(ids, DM_GetDefaultGroup());
    const int self = DM_GetSelfID();
    std::vector<int> friends;
    for (int id : ids)
        if (id != self) friends.push_back(id);
    return friends;
}

// Runs on the worker thread and so must not touch the controls or the containers marked for the UI
// thread. Each step takes its own list of friends.
void TDlgZOVA::OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WK_QUICK_SEARCH: {
        // Takes over the string that came as wParam, so it is freed on each way out of this case.
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(wParam));
        if (!text) break;
        // The worker only computes and posts; the UI thread fills and places the drop-down.
        std::vector<list::SearchFriend> friends;
        for (int id : DefaultGroupFriends()) {
            wirelink::userinfo user;
            DM_GetFriendInfo(&user, wirelink::kUserInfoSize, id);
            friends.push_back({id, user.companyName, user.name, user.email, user.mobile, user.homepage});
        }
        // workerLock_ is taken first and netLock_ inside it. Code that needs both has to keep this
        // order, or the two threads can block each other.
        std::lock_guard<std::mutex> lock(workerLock_);
        // lParam is the search's generation, carried along so that the UI thread can tell which
        // search a result answers.
        searchResults_.push_back({static_cast<uint64_t>(lParam), list::MatchFriends(std::move(friends), *text)});
        std::lock_guard<std::mutex> net(netLock_);
        // PostMessage does not wait for the UI thread, which may itself be waiting in StopWorker;
        // SendMessage could hang here. When the window is going or the post fails, the result is
        // withdrawn; workerLock_ is still held, so the last entry is the one just added.
        if (!netTarget_ || !::PostMessage(netTarget_, WM_ZOVA_SEARCH_DONE, 0, 0)) searchResults_.pop_back();
        break;
    }
    case WK_QUERY_FACES:
        for (int id : DefaultGroupFriends()) QueryFace(id);
        break;
    case WK_ASK_STATUSES:
        // Without `force` only friends whom wirelink reports online are asked.
        for (int id : DefaultGroupFriends()) SendMaskQuery(id, false);
        break;
    case WK_TELL_STATUS:
        for (int id : DefaultGroupFriends()) SendMaskStatus(id, false);
        break;
    default:
        break;
    }
}

// Repeats the two requests made at start, which could only cover the friends known then.
LRESULT TDlgZOVA::OnListLoaded(WPARAM, LPARAM) {
    ToWorker(WK_QUERY_FACES, 0, 0);
    ToWorker(WK_ASK_STATUSES, 0, 0);
    return 0;
}

// ---- layout ---------------------------------------------------------------------------------

void TDlgZOVA::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // A minimized size must not get through: FitSearchEdit works with differences from the last
    // size and would shrink the edit by nearly its whole width.
    if (type == SIZE_MINIMIZED || IsIconic() || cx < 0 || cy < 0 || IsQuitting()) return;
    if (panel_) {
        CRect rc;
        GetWindowRect(&rc);
        // For a window of 300 x 530 the panel is 298 x 379, starting at 111 and ending at 490: one
        // pixel free at each side and 40 below for the buttons.
        panel_->SetPanelPos(1, 111, rc.Width() - 2, rc.Height() - 151);
    }
    CRect client;
    GetClientRect(&client);
    LayoutControls(client);
    FitSearchEdit(cx, cy);
    Invalidate(TRUE);
    UpdateWindow();
}

// The right-hand buttons follow the client's width and the bottom parts its height. At 300 x 530
// close lies from 257 to 300, minimize from 214 to 257, the bottom mask from 488 to 530.
void TDlgZOVA::LayoutControls(const CRect& client) {
    if (!close_.GetParent()) return;  // before CreateControls
    const int w = client.Width();
    const int b = client.bottom;
    auto move = [](TPlacedCtrl& ctrl, const CRect& rect) { ctrl.Place(rect); };
    move(close_, CRect(w - 43, 0, w, 21));
    move(minimize_, CRect(w - 86, 0, w - 43, 21));
    move(maskTop_, CRect(0, 0, 1600, 111));
    move(maskBottom_, CRect(maskBottom_.GetRect().left, b - 42, 1600, b));
    // Reads maskTop_'s rectangle, so it has to follow that mask's move. Its lower edge is the
    // bottom mask's upper one, which leaves neither gap nor overlap.
    move(maskMid_, CRect(maskMid_.GetRect().left, maskTop_.GetRect().top + 111, maskMid_.GetRect().right, b - 42));
    for (TPlacedCtrl* button : {&history_, &find_}) {
        CRect rc = button->GetRect();
        // Keeps the button's lower edge 5 pixels above the client's: a button 29 high in a client
        // of 530 runs from 496 to 525.
        rc.MoveToY(b - 5 - rc.Height());
        move(*button, rc);
    }
    Invalidate(TRUE);
    UpdateWindow();
}

void TDlgZOVA::FitSearchEdit(int cx, int cy) {
    // The first size is only noted, making the first difference 0. From a width of 300, going to
    // 380 widens the edit by 80 and then going to 340 narrows it by 40. Sizes that come before the
    // edit exists are noted too, and CreateControls fits the edit to the client it finds.
    if (!searchSized_) {
        searchSized_ = true;
        searchCx_ = cx;
        searchCy_ = cy;
    }
    if (search_.GetParent()) {
        search_.ReSize(cx - searchCx_, 0);
        CString text;
        // Read back and set again, so what the user has typed survives the new caption.
        search_.GetText(text);
        SetCaption(search_, static_cast<const char*>(text), veneer::SongFont(9, RGB(0x60, 0x60, 0x61)));
        SetCaption(history_, SkinText("btn_sys_msg", theme_), SkinFont("btn_sys_msg", theme_, veneer::SongFont(9, RGB(0x33, 0x33, 0x33))));
        SetCaption(find_, SkinText("btn_frd_add", theme_), SkinFont("btn_frd_add", theme_, veneer::SongFont(9, RGB(0x33, 0x33, 0x33))));
    }
    searchCx_ = cx;
    searchCy_ = cy;
}

LRESULT TDlgZOVA::OnNcHitTest(CPoint point) {
    CPoint local = point;
    ScreenToClient(&local);
    CRect client;
    GetClientRect(&client);
    const int r = client.Width();
    // Two areas act as a title bar for dragging: at a width of 300, x below 210 with y below 30,
    // which stops short of the minimize button at 214, and x from 51 to 299 with y from 31 to 89.
    // Client mouse messages do not reach the window there, so a clickable control must lie outside
    // them.
    const bool caption = (local.x < r - 90 && local.y < 30) || (local.x > 50 && local.x < r && local.y > 30 && local.y < 90);
    if (!caption) return veneer::TDialog::OnNcHitTest(point);
    // Windows hit-tests on mouse moves as well, so these two calls run while the pointer merely
    // passes over the area, without a click, and often.
    ShowDropDown(0, 0);
    ToPresence("onhidelist", nullptr);
    return HTCAPTION;
}

void TDlgZOVA::OnPaint() {
    if (panel_) panel_->RepaintPanel();
    veneer::TDialog::OnPaint();
}

void TDlgZOVA::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kZovaMinWidth;
    info->ptMinTrackSize.y = kZovaMinHeight;
    // SM_CYFULLSCREEN excludes the taskbar and a caption's height. This window has no system
    // caption, so the caption and frame heights are added back. The maximum width is left as
    // Windows filled it in.
    info->ptMaxSize.y = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
}

// Presence draws over the window's background, so it gets the new picture's path and is then told
// again to be transparent, in the same order as in CreateChildren.
void TDlgZOVA::OnBkgndChange() {
    statusCaption_.OnBkgndChange();
    status_.OnBkgndChange();
    if (!presence_) return;
    char background[260] = {};
    GetCurrentBg(background, sizeof(background));
    parts_->SetChild(presence_, "parentbg", background);
    ToPresence("transparent", "");
}

// ---- buttons --------------------------------------------------------------------------------

int TDlgZOVA::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // lParam is the clicked control's address and is compared with the window's own members. The
    // close button only hides the window; a click on any control also closes presence's list.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) HideWnd();
    else if (ctrl == &minimize_) SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (ctrl == &history_) ShowHistory(0);
    else if (ctrl == &find_) ShowFindDialog(0);
    else if (ctrl == &face_) ShowUserDetails(DM_GetSelfID());
    ToPresence("onhidelist", "");
    return 1;
}

// Enter and Esc belong to the search edit, not to the window.
void TDlgZOVA::OnOK() {}
void TDlgZOVA::OnCancel() {}

// The old panel is left before the new one is joined, so it no longer reports here. The window
// does not own the panel, which therefore has to outlive its stay here or be dropped with null.
void TDlgZOVA::SetPanel(TFriendPanel* panel) {
    if (panel_) panel_->Unadvise(this);
    panel_ = panel;
    if (panel_) panel_->Advise(this);
}

LRESULT TDlgZOVA::OnScreenshotCommand(WPARAM, LPARAM) {
    const MSG* current = GetCurrentMessage();
    // Both screenshot messages come here, and only the current message tells show from hide. With
    // no current message it counts as hide.
    const bool show = current && current->message == WM_ZOVA_SCREENSHOT;
    return SendScreenshotCommand(show ? kScreenshotShow : kScreenshotHide, ScreenshotCommandPort());
}

// ---- teardown -------------------------------------------------------------------------------

void TDlgZOVA::StopNetwork() {
    {
        // The target and the queues are emptied under one lock, so wirelink's thread cannot add a
        // copy between the two steps.
        std::lock_guard<std::mutex> lock(netLock_);
        netTarget_ = nullptr;
        renames_.clear();
        chats_.clear();
        queryReplies_.clear();
        requestPackets_.clear();
    }
    // Done after the lock is released, so a callback that is just waiting for it can finish. The
    // flag keeps the second call, from the destructor, from removing a callback that is no longer
    // there.
    if (netAdvised_) TNW_SetCallback(nullptr, this);
    netAdvised_ = false;
}

// The order runs from what can still call in to what is only stored: timers, panel and children
// first, then the network target and the worker, then the secondary windows and queues. The base
// class comes last.
void TDlgZOVA::OnDestroy() {
    KillHideTimer();
    for (const PendingChange& change : pendingChanges_)
        if (change.timer) KillTTimer(change.timer);
    pendingChanges_.clear();
    SessionRemarkRequests().Clear();
    editName_.reset();
    maskTimes_.Clear();
    if (panel_) panel_->Unadvise(this);
    if (presence_) {
        // The observer is removed before the child is released, so nothing the child reports while
        // it ends reaches this window.
        parts_->UnadviseChild(presence_, &TDlgZOVA::ChildNotifyProc);
        parts_->ReleaseChild(presence_);
        presence_ = nullptr;
    }
    // palaver goes after presence: nothing may call back into a window being destroyed.
    if (palaver_) {
        parts_->UnadviseChild(palaver_, &TDlgZOVA::ChildNotifyProc);
        parts_->ReleaseChild(palaver_);
        palaver_ = nullptr;
    }
    // Nothing is posted to the window from here on; then the worker ends (its posts check the
    // same target) and the callback is removed.
    {
        // The block ends before StopWorker, which must be called without this lock.
        std::lock_guard<std::mutex> lock(netLock_);
        netTarget_ = nullptr;
    }
    StopWorker();
    StopDownloads();
    StopNetwork();
    {
        // Emptied only after the worker has ended, so no result can be added afterwards.
        std::lock_guard<std::mutex> lock(workerLock_);
        searchResults_.clear();
    }
    findDialog_.reset();
    notifier_.reset();
    requestDialogs_.clear();
    history_dlg_.reset();
    dropDown_.reset();
    // Each details window is shut down while all of them still exist, and only then are the
    // objects destroyed.
    for (auto& entry : userInfos_) entry.second->Shutdown();
    userInfos_.clear();
    menus_.clear();
    // These queues belong to messages that were posted but will no longer be handled; their
    // entries go with them.
    statusTexts_.clear();
    menuRequests_.clear();
    editTexts_.clear();
    friendRequests_.clear();
    infoRequests_.clear();
    veneer::TDialog::OnDestroy();
}

}  // namespace palbook
