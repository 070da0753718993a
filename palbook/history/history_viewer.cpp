/*
 * Shows the stored messages of one friend at a time, a page of twenty at most, in a read-only rich
 * edit beside a contact pane. A friend clicked in the pane arrives at OnMessage and goes on to
 * ShowConversation, which reads the message ids and opens the last page; ShowPage then fetches
 * each message of that page and Render appends it. The page buttons change current_ and come back
 * through ShowPage. ids_, pages_ and notice_ belong to the conversation loaded last and are
 * replaced together. HistoryPart owns the window and passes calls on only while it exists.
 */
#include "palbook/history/history_viewer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>

#include "corekit/record_lists.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/image_folders.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/key_group.h"
#include "veneer/dialog_template.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "platform/base/paths.h"

namespace palbook::history {

namespace {

// Returns the end of the text and leaves the caret there with nothing selected. Callers rely on
// that side effect: a ReplaceSel right after it appends instead of overwriting.
long EndPos(CRichEditCtrl& edit) {
    edit.SetSel(-1, -1);
    long start = 0, end = 0;
    edit.GetSel(start, end);
    return end;
}

void MakeFolder(const std::string& path) { platform::CreateFolders(path.c_str()); }

}  // namespace

// Has to run before a dialog is created from IDD_DLG_HISTORY. The sizes given here are
// provisional, as OnInitDialog moves both the window and the edit to their final places.
void RegisterHistoryTemplates(HINSTANCE module) {
    platform::ui::DialogTemplate t = veneer::SongDialogTemplate(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 400, 367);
    platform::ui::DialogItem edit;
    edit.id = IDC_HISTORY_EDIT;
    edit.className = "RichEdit20A";
    // A tab stop: the keyboard reaches the record to scroll, select and copy it.
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
    edit.x = 120, edit.y = 49, edit.cx = 274, edit.cy = 295;
    t.items.push_back(edit);
    platform::ui::RegisterDialogTemplate(IDD_DLG_HISTORY, t, module);
    RegisterPaneTemplate(module);
}

TDlgHistory::TDlgHistory(CWnd* parent, AnimatorFactory animators, CardFactory cards)
    : veneer::TDialog(IDD_DLG_HISTORY, parent), animators_(animators ? animators : &CreateAnimator),
      cards_(std::move(cards)) {}

TDlgHistory::~TDlgHistory() {
    // Destroying the window here, while the object is still a whole TDlgHistory, lets WM_DESTROY
    // reach this class's WindowProc, which closes the pane and releases the animator.
    if (GetSafeHwnd()) DestroyWindow();
}

void TDlgHistory::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    // Ties edit_ to the template's control. OnInitDialog hands its window handle to the animator
    // and sets its formats, so the tie must exist by then.
    DDX_Control(dx, IDC_HISTORY_EDIT, edit_);
}

BOOL TDlgHistory::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    m_nMode = BG_PICTURE;
    MoveWindow(0, 0, kHistoryWidth, kHistoryHeight, FALSE);

    char folder[1024] = {};
    GetCurModulePath(folder, sizeof folder);
    char theme[1024] = {};
    TGet("theme", theme, sizeof theme);
    // A theme set on the window before its creation wins; the general one is asked for only when
    // there is none.
    if (!theme[0]) GetTheme(theme, sizeof theme);
    folders_.program = folder;
    folders_.theme = theme;
    const std::string image = wirelink::ImageFolder(folders_.program);
    folders_.send = wirelink::ImageSendFolder(folders_.program);
    folders_.recv = wirelink::ImageRecvFolder(folders_.program);

    SetBkgnd(veneer::SkinPicturePath("bg_T1_T2_release.png", theme), 255, 0, 0);
    DrawRectangle(CRect(5, 40, 175, 562), kViewColour, 1, 0x606061);
    DrawRectangle(CRect(180, 40, 595, 562), kViewColour, 1, 0x606061);
    titleBack_.Create(CRect(182, 42, 593, 70), this, veneer::TCTRL_PUSH);
    titleBack_.SetImage(veneer::SkinPicturePath("list_title_back.png", theme), veneer::TIMG_ICON, 0);

    MakeFolder(folders_.program + "/users");
    MakeFolder(image);
    MakeFolder(folders_.send);
    MakeFolder(folders_.recv);

    // Without the picture-object service the viewer still shows every message's text.
    if (animators_(animator_.Put()) != S_OK || !animator_ || animator_->Attach(edit_.m_hWnd) != S_OK)
        animator_ = nullptr;

    close_.Create(CRect(557, 0, 600, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme);
    // Esc closes as the close button does (the shadow goes too).
    SetCancelCtrl(&close_);
    minimize_.Create(CRect(514, 0, 557, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(minimize_, "window_minimize", theme);
    struct PageButton {
        veneer::TCtrl* ctrl;
        int left;
        const char* stem;
    };
    for (const PageButton& b : {PageButton{&first_, 220, "v6_btn_firstpage"}, PageButton{&prev_, 305, "v6_btn_prepage"},
                                PageButton{&next_, 390, "v6_btn_nextpage"}, PageButton{&last_, 475, "v6_btn_lastpage"}}) {
        b.ctrl->Create(CRect(b.left, 45, b.left + 75, 66), this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*b.ctrl, b.stem, theme);
        // Nothing is loaded yet, so all four start disabled; SetButtons enables them according to
        // the page shown.
        b.ctrl->Enable(0);
    }
    veneer::TFont titleFont = veneer::SongFont(11, 0xFFFFFF);
    veneer::TStrFormat format{4100, 0, 3};
    title_.Create(CRect(2, 0, 400, 30), this, veneer::TCTRL_PASSIVE);
    title_.SetText("聊天记录", &titleFont, &format);

    // The pane takes its theme from folders_.theme, so this call must stay below the lines that
    // fill it.
    CreatePane();

    edit_.MoveWindow(181, 80, 412, 480);
    CHARFORMAT2A base{};
    base.cbSize = sizeof base;
    edit_.GetSelectionCharFormat(base);
    edit_.SetBackgroundColor(FALSE, kViewColour);
    // Both header formats start as copies of the edit's own format and differ from each other only
    // in colour.
    for (auto [format2, colour] : {std::pair{&friendFormat_, kFriendHeaderColour}, std::pair{&ownFormat_, kOwnHeaderColour}}) {
        *format2 = base;
        format2->cbSize = sizeof *format2;
        // The mask limits the change to size and colour, so the font face and the other attributes
        // of the header stay as they are.
        format2->dwMask = CFM_SIZE | CFM_COLOR;
        // While CFE_AUTOCOLOR is set the rich edit uses the system text colour and ignores
        // crTextColor.
        format2->dwEffects &= ~CFE_AUTOCOLOR;
        // yHeight is in twips, 20 to a point, so the header is half a point larger: 180 becomes
        // 190, which is 9.5 points instead of 9.
        format2->yHeight = base.yHeight + 10;
        format2->crTextColor = colour;
    }
    Invalidate(FALSE);
    return TRUE;
}

// Builds the pane at most once. The theme, the type and the first group are set before Create so
// that they are there when the pane's window is set up. If Create fails pane_ goes back to null
// and the viewer runs on without a pane, which is why other methods test the pointer.
void TDlgHistory::CreatePane() {
    if (pane_) return;
    pane_ = std::make_unique<TDlgFrd>(this, cards_);
    static_cast<corekit::TObject*>(pane_.get())->Advise(this);
    pane_->SetTransParent(1);
    pane_->TSet("theme", folders_.theme.c_str());
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.child = 1;
    pane_->SetType(&type);
    int initGroup = 0;
    // HistoryPart::Open puts this value on the viewer; it is handed down to the pane, as 0 when
    // nobody set it.
    if (!TGetInt("initgroupid", &initGroup)) initGroup = 0;
    pane_->TSetInt("initgroupid", initGroup);
    if (!pane_->Create(IDD_DLG_FRD, this)) {
        pane_.reset();
        return;
    }
    // The friend list is one Tab stop, its rows reached by the arrows: Tab walked every friend
    // (39 of them) before the page buttons. A row the keyboard reaches is scrolled into view: the
    // mark went on below the rows shown.
    TDlgFrd* pane = pane_.get();
    // The callback holds the raw pointer, which is good only until ClosePane resets pane_.
    veneer::SetKeyGroup(pane, nullptr, [pane](veneer::TCtrl* ctrl) { pane->ShowPart(ctrl); });
    pane_->MoveWindow(6, 41, 170, 520);
    pane_->ShowWindow(SW_SHOW);
}

// Unadvise comes first, so a pane being taken down no longer reports to this viewer. The window is
// destroyed before its object goes. A second call finds pane_ null and does nothing.
void TDlgHistory::ClosePane() {
    if (!pane_) return;
    static_cast<corekit::TObject*>(pane_.get())->Unadvise(this);
    pane_->ClosePane();
    pane_->DestroyWindow();
    pane_.reset();
}

void TDlgHistory::EmptyView() {
    // The range 0 to -1 selects the whole text, and replacing it with an empty string deletes it.
    edit_.SetSel(0, -1);
    edit_.ReplaceSel("");
    edit_.SendMessage(WM_CLEAR);
}

void TDlgHistory::SetButtons(const PageButtons& b) {
    first_.Enable(b.first);
    prev_.Enable(b.previous);
    next_.Enable(b.next);
    last_.Enable(b.last);
}

PageButtons TDlgHistory::Buttons() const {
    return {first_.IsEnable() != 0, prev_.IsEnable() != 0, next_.IsEnable() != 0, last_.IsEnable() != 0};
}

void TDlgHistory::ShowConversation(int friendId) {
    if (hasFriend_ && friendId == friend_) {
        // Asked again for the conversation it shows: the store may hold more by now (messages
        // since, or rows a full disk held back and wrote later), or could not be read before.
        // What is shown stays, page and all, while nothing changed, and when the store gives
        // nothing at all now (a conversation never loses messages).
        std::vector<std::string> ids;
        store_.QueryGuids(friendId, &ids);
        if ((ids == ids_ || (ids.empty() && !ids_.empty())) && StoreNotice() == notice_) return;
    }
    // Dropping the old ids and the page count first means that a conversation without messages
    // ends with pages_ at 0, and ShowPage then ignores the page buttons.
    ids_.clear();
    pages_ = 0;
    EmptyView();
    store_.QueryGuids(friendId, &ids_);
    // Taken after the query, so that a status changed by this very read is the one shown and later
    // compared.
    notice_ = StoreNotice();
    friend_ = friendId;
    hasFriend_ = true;
    const int n = static_cast<int>(ids_.size());
    if (n == 0) {
        // An empty page says why when the store could not be read.
        if (!notice_.empty()) edit_.ReplaceSel((notice_ + "\r\n").c_str(), FALSE);
        SetButtons({});
        Invalidate(FALSE);
        return;
    }
    pages_ = HistoryPageCount(n);
    // Opens at the newest page: 45 messages make 3 pages, and index 2 holds the last 5. A reload
    // of the same friend also comes here, so it leaves an older page being read.
    current_ = pages_ - 1;
    ShowPage(current_);
}

void TDlgHistory::ShowPage(int page) {
    if (pages_ <= 0) return;
    page = std::clamp(page, 0, pages_ - 1);
    SetButtons(PageButtonsFor(page, pages_));
    shown_ = page;
    EmptyView();
    // The notice is written again on each page because EmptyView has just removed it.
    if (!notice_.empty()) edit_.ReplaceSel((notice_ + "\r\n").c_str(), FALSE);
    const size_t begin = static_cast<size_t>(page) * kHistoryPageSize;
    // Page 2 of 45 messages runs from 40 to min(60, 45), so the last page may be short.
    const size_t end = std::min(begin + kHistoryPageSize, ids_.size());
    for (size_t i = begin; i < end; ++i) {
        __HISTORY_WRAP message;
        // A message the store does not return with 1 is passed over, so a page can show fewer
        // entries than its range has ids.
        if (store_.QueryHistory(ids_[i].c_str(), &message, kHistoryWrapSize) == 1) Render(message);
    }
    Invalidate(FALSE);
}

// Puts the store's state into words, or gives an empty string when there is nothing to tell.
// ShowConversation compares this text with notice_, so a changed state alone is enough to reload a
// conversation. An unreadable file comes before one set aside, as just one notice is shown.
std::string TDlgHistory::StoreNotice() {
    const HistoryStatus status = store_.Status();
    char text[1024];
    if (status.unreadable) {
        // Two kinds of trouble have words of their own; the others get the general text that the
        // file cannot be opened.
        const bool said = status.trouble == HistoryTrouble::kDamaged || status.trouble == HistoryTrouble::kDiskFull;
        std::snprintf(text, sizeof text, "无法读取聊天记录：%s（%s）",
                      said ? HistoryTroubleWords(status.trouble) : "聊天记录文件无法打开", status.file.c_str());
        return text;
    }
    if (!status.setAside.empty()) {
        std::snprintf(text, sizeof text, "聊天记录文件已损坏，已原样保留为 %s。这里只显示之后保存的聊天记录。",
                      status.setAside.c_str());
        return text;
    }
    return std::string();
}

// Appends one message in steps that depend on each other: the header, its colour, the body text,
// then the pictures and objects inside that text, and last a line break. Each step finds its place
// from the end of the edit, so the order must stay.
void TDlgHistory::Render(const __HISTORY_WRAP& message) {
    char name[1024] = {};
    DM_GetFriendRealname(name, sizeof name, message.senderId);
    const long start = EndPos(edit_);
    edit_.ReplaceSel(MessageHeader(name, message.time).c_str(), TRUE);
    const long headerEnd = EndPos(edit_);
    // Selects just the header, so that the format set next leaves the earlier messages alone.
    edit_.SetSel(start, headerEnd);
    // Whatever was not sent by the friend on show gets the own colour.
    edit_.SetWordCharFormat(message.senderId == friend_ ? friendFormat_ : ownFormat_);
    // The body begins here, and the stored positions count from this point. The call also drops
    // the header's selection, which the body text would otherwise replace.
    const long p = EndPos(edit_);

    const StoredBody body = ReadStoredBody(message.body);
    std::list<std::unique_ptr<tagHIST_IMG>> imgs;
    std::list<std::unique_ptr<tagHIST_OBJ>> objs;
    for (const StoredPicture& s : body.pictures) {
        auto img = std::make_unique<tagHIST_IMG>();
        img->imgGuid = s.imgGuid;
        img->cp = s.cp;
        imgs.push_back(std::move(img));
    }
    for (const StoredObject& s : body.objects) {
        auto obj = std::make_unique<tagHIST_OBJ>();
        obj->cp = s.cp;
        obj->name = s.name;
        obj->sysflag = s.sysflag;
        obj->sysid = s.sysid;
        objs.push_back(std::move(obj));
    }
    // The rich edit reads only its RTF subset (text, fonts, colours, pictures): nothing of a
    // peer's text embeds an object or acts on a field.
    if (!body.rtf.empty()) edit_.ReplaceSel(body.rtf.c_str(), TRUE);

    // Positions were taken with every picture and object in place: putting them back in
    // ascending order rebuilds the message as it was written.
    struct Item {
        int cp;
        const tagHIST_IMG* img;
        const tagHIST_OBJ* obj;
    };
    std::vector<Item> items;
    // The items point into imgs and objs, which must therefore stay unchanged until the loop below
    // is done.
    for (const auto& img : imgs) items.push_back({img->cp, img.get(), nullptr});
    for (const auto& obj : objs) items.push_back({obj->cp, nullptr, obj.get()});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.cp < b.cp; });
    for (const Item& item : items) {
        // With p at 40, the text "ab" and pictures at 1 and 3, the first goes in at 41 between the
        // letters and moves "b" to 42; the second then fits at 43, after it. A negative position
        // is taken as the start of the body.
        const long at = p + std::max(item.cp, 0);
        if (item.img) {
            std::string pict;
            if (!store_.QueryRtfImg(item.img->imgGuid.c_str(), pict) || pict.empty()) continue;
            edit_.SetSel(at, at);
            // The store's picture is a bare fragment; the {\rtf1 group around it makes the rich
            // edit read it as RTF instead of showing its source as text.
            edit_.ReplaceSel(("{\\rtf1" + pict + "}").c_str(), FALSE);
        } else if (animator_) {
            const std::string path = ObjectPicture(folders_, item.obj->sysflag, item.obj->sysid, item.obj->name);
            animator_->InsertPicture(edit_.m_hWnd, path.c_str(), at, item.obj->sysflag, item.obj->sysid);
        }
    }
    corekit::ClearRecordList(objs);
    corekit::ClearRecordListWithBuffers(imgs);

    // The last insertion may have left the caret inside the message, so it goes back to the end
    // before the closing line break.
    EndPos(edit_);
    edit_.ReplaceSel("\r\n", TRUE);
    edit_.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    edit_.UpdateWindow();
}

int TDlgHistory::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        // Closing only hides the window: the loaded conversation stays, and HistoryPart::Show can
        // bring it back.
        HideWnd();
    } else if (ctrl == &minimize_) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (ctrl == &first_ || ctrl == &prev_ || ctrl == &next_ || ctrl == &last_) {
        if (ctrl == &first_) current_ = 0;
        else if (ctrl == &prev_) current_ = current_ - 1;
        else if (ctrl == &next_) current_ = current_ + 1;
        else current_ = pages_ - 1;
        // Previous on page 0 gives -1, which becomes 0 again. The inner max matters when no page
        // is loaded: std::clamp requires an upper bound not below the lower one, and pages_ - 1
        // would be -1.
        current_ = std::clamp(current_, 0, std::max(pages_ - 1, 0));
        ShowPage(current_);
    }
    return 1;
}

int TDlgHistory::OnMessage(UINT message, WPARAM wParam, LPARAM, void* sender) {
    // The sender is compared as a TObject address. With several base classes that address can
    // differ from the pane's own, so the cast must match the one used for Advise.
    if (message == TMSG_GROUP_FRIEND_CLICK && pane_ && sender == static_cast<corekit::TObject*>(pane_.get()))
        ShowConversation(static_cast<int>(wParam));
    return 1;
}

void TDlgHistory::OnBkgndChange() {
    for (veneer::TCtrl* ctrl : {&title_, &first_, &prev_, &next_, &last_}) ctrl->OnBkgndChange();
}

LRESULT TDlgHistory::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT && pane_ && pane_->GetSafeHwnd()) {
        // The pane shows the viewer's picture at its place, composed by the painting below.
        CSingleLock lock(&m_csPaint, TRUE);
        CRect placed;
        pane_->GetWindowRect(&placed);
        // GetWindowRect gives screen coordinates, while the picture in m_dcMem is laid out from
        // the viewer's client corner.
        ScreenToClient(&placed);
        pane_->TTransParent(&m_dcMem, placed.TopLeft());
    }
    if (message == WM_DESTROY) {
        // WM_DESTROY reaches a parent before its child windows are destroyed, so the pane and the
        // animator go while the edit still has its window.
        ClosePane();
        animator_ = nullptr;
    }
    return veneer::TDialog::WindowProc(message, wParam, lParam);
}

// ---- as the main window holds it ----

HistoryPart::HistoryPart() = default;
HistoryPart::~HistoryPart() { wnd_.reset(); }

// The object can outlive its window, so both are tested. After such a loss Open replaces the old
// object with a new one.
bool HistoryPart::HasWindow() const { return wnd_ && wnd_->GetSafeHwnd(); }

// Does nothing while a window exists, not even change its title. The theme, the first group and
// the type are set before Create because OnInitDialog runs inside that call and already reads the
// first two. If Create fails no object is kept, and a later call can try again.
void HistoryPart::Open(const std::string& title) {
    if (HasWindow()) return;
    RegisterHistoryTemplates(nullptr);
    wnd_ = std::make_unique<history::TDlgHistory>();
    wnd_->TSetInt("independence", 1);
    char theme[1024] = {};
    GetTheme(theme, sizeof theme);
    wnd_->TSet("theme", theme);
    wnd_->TSetInt("initgroupid", DM_GetDefaultGroup());
    tagTDLG_TYPE type{};
    type.shadow = 1;
    type.move = 1;
    type.frame = 1;
    wnd_->SetType(&type);
    wnd_->SetSizeBand(4, 4, 31, 4);
    wnd_->SetShadowBg("bg_shadow_frame.png");
    if (!wnd_->Create(IDD_DLG_HISTORY, nullptr)) {
        wnd_.reset();
        return;
    }
    wnd_->SetWindowText(title.c_str());
}

void HistoryPart::ShowConversation(int friendId) {
    if (HasWindow()) wnd_->ShowConversation(friendId);
}

void HistoryPart::Show(int how) {
    if (!HasWindow()) return;
    wnd_->ShowWindow(how);
    wnd_->SetForegroundWindow();
}

void HistoryPart::OnClassPage(int classId) {
    // The pane is tested separately because the viewer can be open without one.
    if (HasWindow() && wnd_->Pane()) wnd_->Pane()->OnClassPage(classId);
}

}  // namespace palbook::history
