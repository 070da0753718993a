/*
 * Builds the templates of the platform windows and runs the two dialogs that send a platform or an
 * account to the service. Both dialogs follow one path: Submit checks the fields, locks the input,
 * sets waiting_ and calls the engine, and OnEngineEvent later unlocks or closes when the matching
 * answer arrives. waiting_ ties the two halves together: it stops a second submission and makes a
 * stray answer fall away. The templates have to be registered before a window is created, which is
 * why the constructors do it too.
 */
#include "promodesk/pages/platform_dialogs.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/afx/afxctrls.h"
#include "platform/controls/button.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/page_keys.h"
#include "promodesk/pages/product_rules.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

using platform::ui::DialogItem;
using platform::ui::DialogTemplate;

DialogItem Item(WORD id, const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy) {
    DialogItem item;
    item.id = id;
    item.className = cls;
    item.text = text;
    item.style = style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

DialogTemplate Template(DWORD style, DWORD exStyle, short cx, short cy, const char* caption) {
    DialogTemplate t;
    t.style = style | DS_SETFONT;
    t.exStyle = exStyle;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    return t;
}

// Registers the templates while the program loads. The order of static objects across source files
// is not fixed, so the dialog constructors call the same function and do not depend on this object
// having run.
struct TemplatesAtLoad {
    TemplatesAtLoad() { RegisterPlatformTemplates(); }
} g_templatesAtLoad;

// The hook lives inside the function so that it is constructed on first use, whichever code asks
// first. It starts empty, and callers test it before the call.
std::function<void(TDlgPlaformAccount&)>& OpenHook() {
    static std::function<void(TDlgPlaformAccount&)> hook;
    return hook;
}

void Say(const char* text, CWnd* parent) { VnrMessageBox(text, 0, parent, nullptr, nullptr, nullptr); }

// An align of 0 puts the text at the near edge and 1 centres it, as the formats named near and
// centred below use the same field.
void SetCaption(veneer::TCtrl& ctrl, const char* text, int align) {
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, align, 3};
    ctrl.SetText(text, &font, &format);
}

void MsgButtonImages(veneer::TCtrl& button, const std::string& theme) {
    button.SetImage((theme + "/msg_but_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    button.SetImage((theme + "/msg_but_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    button.SetImage((theme + "/msg_but_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
}

}  // namespace

void RegisterPlatformTemplates() {
    // The load-time object and each dialog constructor come here; the flag lets the registration
    // run once and makes a concurrent caller wait until it is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        // 4055 the management window (902 x 602), 4047 its platform manager (893 x 478).
        platform::ui::RegisterDialogTemplate(
            4055, Template(WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 601, 370, "商贸营销 平台管理"));
        // Template sizes are dialog units, not pixels. With base units of 6 x 13, 595 * 6 / 4 =
        // 892.5 and 294 * 13 / 8 = 477.75, which is the 893 x 478 named above.
        DialogTemplate sync = Template(WS_CHILD | WS_CLIPCHILDREN, 0, 595, 294, "");
        sync.items.push_back(Item(4072, "SysTreeView32", "",
                                  WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                      TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOSCROLL,
                                  0, 0, 107, 294));
        platform::ui::RegisterDialogTemplate(4047, sync);
        // In the same units 227 x 105 comes to about 340 x 170 pixels, the kWidth and kHeight that
        // the page sets again when it shows the dialog.
        DialogTemplate add = Template(WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 0, 227, 105,
                                      "商贸营销 添加平台");
        add.items.push_back(Item(IDC_ADD_NAME, "EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 80, 25, 130, 10));
        add.items.push_back(Item(IDC_ADD_SITE, "EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 80, 45, 130, 10));
        // CBS_DROPDOWN leaves the text part open to typing, so a selection index alone does not
        // prove a choice; SelectedType compares the texts. The height of 80 includes the dropped
        // list. There is no CBS_SORT, which FillTypes depends on.
        add.items.push_back(Item(IDC_ADD_TYPE, "COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 80, 65, 130, 80));
        platform::ui::RegisterDialogTemplate(IDD_T2_MGR_ADD, add);
        DialogTemplate account = Template(WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, 0, 280, 160, "");
        account.faceName = "MS Shell Dlg";
        account.pointSize = 8;
        // The three edits share one rectangle here; OnInitDialog moves each of them to its own
        // row.
        for (WORD id : {IDC_ACCOUNT_NAME, IDC_ACCOUNT_PWD, IDC_ACCOUNT_PWD2})
            account.items.push_back(Item(id, "EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 90, 40, 130, 12));
        // The three buttons have no WS_VISIBLE and so stay unseen; the drawn controls take their
        // place on screen, while OnCommand still answers these ids with the same actions.
        account.items.push_back(Item(IDC_ACCOUNT_QUIT, "BUTTON", "退出", BS_PUSHBUTTON, 0, 0, 40, 14));
        account.items.push_back(Item(IDC_ACCOUNT_SUBMIT, "BUTTON", " 修改帐号", BS_PUSHBUTTON, 0, 0, 40, 14));
        account.items.push_back(Item(IDC_ACCOUNT_SHOW, "BUTTON", "显示密码", BS_PUSHBUTTON, 0, 0, 40, 14));
        platform::ui::RegisterDialogTemplate(IDD_PLATFORM_ACCOUNT, account);
    });
}

// ---- add-platform dialog ----

BEGIN_MESSAGE_MAP(T2_Mgr_Add, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

T2_Mgr_Add::T2_Mgr_Add() : veneer::TDialog(IDD_T2_MGR_ADD, nullptr), link_(MKT_MODULE_TRADE, WM_MKT_EVENT) {
    RegisterPlatformTemplates();
}

// The link goes first, so that the engine has no window to report to while it is being destroyed.
// The window is destroyed here, while the object is still a T2_Mgr_Add, so that this class's
// OnDestroy runs; in the base destructor its message map would no longer apply.
T2_Mgr_Add::~T2_Mgr_Add() {
    link_.Remove();
    if (m_hWnd) DestroyWindow();
}

// Binds the template's controls to the members. Until this has run their m_hWnd is null, which is
// what FillTypes, SetPlatformType, SelectedType and OnSize test.
void T2_Mgr_Add::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ADD_NAME, name_);
    DDX_Control(dx, IDC_ADD_SITE, site_);
    DDX_Control(dx, IDC_ADD_TYPE, types_);
}

// The order counts: the base call comes first because it binds the edits used below, and the
// labels exist before the closing OnSize, which places the edits beside them.
BOOL T2_Mgr_Add::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    MKT_SyncSiteList(MKT_MODULE_TRADE);
    link_.Register(m_hWnd);
    const std::string theme = ThemeFolder();
    SetBkgnd((theme + "/msgbox_bg.png").c_str(), 255, 0, 0);
    title_.Create(this, "商贸营销 添加平台", CRect(0, 0, 300, 32));
    title_.EnableMaximise(false);
    const char* captions[3] = {"平台名称", "平台网址", "平台类型"};
    int top = 40;
    // The label tops come out as 40, 70 and 100; OnSize takes the rows of the edits from these
    // rectangles.
    for (int i = 0; i < 3; ++i) {
        labels_[i].Create(CRect(20, top, 100, top + 20), this, veneer::TCTRL_PASSIVE);
        SetCaption(labels_[i], captions[i], 0);
        top += 30;
    }
    submit_.Create(CRect(80, 141, 165, 162), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(submit_, "btn_submit_data");
    out_.Create(CRect(195, 141, 280, 162), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(out_, "btn_out");
    // Enter submits what the fields hold.
    SetDefaultCtrl(&submit_);
    name_.LimitText(static_cast<int>(kPlatformNameBytes));
    site_.LimitText(static_cast<int>(kPlatformSiteBytes));
    FillTypes();
    CRect client;
    GetClientRect(&client);
    // Laid out by hand once, because OnSize ignores a size message that comes before submit_ has
    // been created.
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    return TRUE;
}

// AddString appends in the order of classes_, so an entry's number is its position there. Submit
// relies on this when it turns the selection into a cid.
void T2_Mgr_Add::FillTypes() {
    if (!types_.m_hWnd) return;
    types_.ResetContent();
    // Entry k is class k: the service's classes in its order, whatever their number.
    for (const tagBSM_CLASS& c : classes_) types_.AddString(c.cname);
    SetPlatformType(type_);
}

// Before the window exists only type_ is kept, and FillTypes applies it later. With 4 classes, 0
// to 3 select an entry, while 4 or -1 clears the selection.
void T2_Mgr_Add::SetPlatformType(int type) {
    type_ = type;
    if (!types_.m_hWnd) return;
    types_.SetCurSel(type >= 0 && type < static_cast<int>(classes_.size()) ? type : -1);
}

int T2_Mgr_Add::SelectedType() {
    if (!types_.m_hWnd) return -1;
    const int sel = types_.GetCurSel();
    if (sel < 0) return -1;
    // Free text typed over a chosen entry is no choice.
    CString shown;
    types_.GetWindowText(shown);
    CString entry;
    types_.GetLBText(sel, entry);
    // The selection counts only while the text part still equals the chosen entry exactly; entry 2
    // with one more character typed behind it gives -1.
    return shown == entry ? sel : -1;
}

void T2_Mgr_Add::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // A size message can arrive while the window is being created, before the labels have
    // rectangles to lay the fields out by.
    if (!submit_.GetParent()) return;
    title_.Layout(cx);
    CWnd* fields[3] = {&name_, &site_, &types_};
    for (int i = 0; i < 3; ++i) {
        if (!fields[i]->m_hWnd) continue;
        const CRect label = labels_[i].GetRect();
        CRect now;
        fields[i]->GetWindowRect(&now);
        int w = now.Width(), h = now.Height();
        if (i < 2) {
            CRect format;
            static_cast<CEdit*>(fields[i])->GetRect(&format);
            if (format.Width() > 0) w = format.Width();
            // The height comes from the edit's text area, not from its window: an area 12 pixels
            // high gives a field of 22.
            h = format.Height() + 10;
        }
        // Each field starts 20 pixels right of its label, at x = 120 for labels ending at 100. It
        // moves without a repaint, since the Invalidate after the loop redraws the window once.
        fields[i]->MoveWindow(label.right + 20, label.top, w, h, FALSE);
    }
    Invalidate(FALSE);
}

// Goes together with waiting_: off before the request, on again when the request fails at once or
// its answer arrives.
void T2_Mgr_Add::EnableInput(bool enable) {
    for (CWnd* w : {static_cast<CWnd*>(&name_), static_cast<CWnd*>(&site_), static_cast<CWnd*>(&types_)})
        if (w->m_hWnd) w->EnableWindow(enable);
    submit_.Enable(enable ? 1 : 0);
    out_.Enable(enable ? 1 : 0);
}

// Checks name, address and type in that order. The first one that fails shows its message and
// returns before anything is locked or sent, so the user can correct the field and press again.
void T2_Mgr_Add::Submit() {
    if (waiting_) return;
    // Cut to the byte limits before the checks, so that they judge the same text that goes into
    // the record.
    const std::string name = CutAtCharBoundary(WindowText(name_), kPlatformNameBytes);
    const std::string site = CutAtCharBoundary(WindowText(site_), kPlatformSiteBytes);
    if (name.empty()) return Say("平台名称不能为空", this);
    if (site.empty()) return Say("平台网址不能为空", this);
    if (!IsPlatformAddress(site)) return Say("请输入正确的平台网址", this);
    const int sel = SelectedType();
    if (sel < 0 || sel >= static_cast<int>(classes_.size())) return Say("请选择正确的平台类型", this);
    tagBSM_PLATFORM record{};
    std::snprintf(record.pname, sizeof record.pname, "%s", name.c_str());
    std::snprintf(record.psite, sizeof record.psite, "%s", site.c_str());
    record.cid = classes_[static_cast<size_t>(sel)].cid;
    // Kept because the answer carries only a result number; OnEngineEvent passes this class on to
    // the owner.
    lastCid_ = record.cid;
    EnableInput(false);
    // Set before the request goes out: OnEngineEvent drops an answer that finds it false, and the
    // input would stay locked.
    waiting_ = true;
    // A negative result means that no answer is awaited, so the wait is undone here.
    if (BSM_UpdateUserPlatform(&record) < 0) {
        waiting_ = false;
        EnableInput(true);
        Say("网络繁忙，请稍后再试", this);
    }
}

// An event of another kind, or one that comes when no submission is open, is ignored.
LRESULT T2_Mgr_Add::OnEngineEvent(WPARAM event, LPARAM value) {
    if (static_cast<int>(event) != MKT_EV_PLATFORMUPDATED || !waiting_) return 0;
    waiting_ = false;
    EnableInput(true);
    const auto v = static_cast<MKT_EVENT_VALUE>(value);
    // A value of 1 means stored, a higher one that the address exists already, and 0 or less a
    // failure. On success the fields are emptied because the window is only hidden and will be
    // shown again; after the other answers the text stays for another try.
    if (v == 1) {
        name_.SetWindowText("");
        site_.SetWindowText("");
        // Posted rather than sent, so this dialog is hidden before the owner starts to reload its
        // classes.
        if (owner_) ::PostMessage(owner_, WM_BSM_PLATFORMADDED, static_cast<WPARAM>(lastCid_), 0);
        HideWnd();
    } else if (v > 1) {
        Say("平台网址已经存在", this);
    } else {
        Say("网络繁忙，请稍后再试", this);
    }
    return 0;
}

// lParam is the address of the drawn control that was clicked, so controls are told apart by
// comparing pointers. Returning 1 reports the click as handled; an unknown control goes to the
// base class.
int T2_Mgr_Add::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    switch (title_.Which(lParam)) {
        case TTitleBar::CLOSE: HideWnd(); return 1;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); return 1;
        default: break;
    }
    const auto* ctrl = reinterpret_cast<const veneer::TCtrl*>(lParam);
    if (ctrl == &out_) {
        HideWnd();
        return 1;
    }
    if (ctrl == &submit_) {
        Submit();
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// The object can outlive its window and be created again by the page, so waiting_ must not stay
// set, or Submit would refuse everything in the new window.
void T2_Mgr_Add::OnDestroy() {
    link_.Remove();
    waiting_ = false;
    veneer::TDialog::OnDestroy();
}

// ---- account dialog ----

BEGIN_MESSAGE_MAP(TDlgPlaformAccount, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgPlaformAccount::TDlgPlaformAccount(CWnd* parent)
    : veneer::TDialog(IDD_PLATFORM_ACCOUNT, parent), link_(MKT_MODULE_TRADE, WM_MKT_EVENT) {
    RegisterPlatformTemplates();
}

TDlgPlaformAccount::~TDlgPlaformAccount() {
    link_.Remove();
    if (m_hWnd) DestroyWindow();
}

void TDlgPlaformAccount::SetOpenHook(std::function<void(TDlgPlaformAccount&)> hook) { OpenHook() = std::move(hook); }

void TDlgPlaformAccount::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ACCOUNT_NAME, name_);
    DDX_Control(dx, IDC_ACCOUNT_PWD, pwd_);
    DDX_Control(dx, IDC_ACCOUNT_PWD2, repeat_);
    DDX_Control(dx, IDC_ACCOUNT_SHOW, hiddenShow_);
}

std::string TDlgPlaformAccount::WindowTitle() const {
    return "修改平台帐号信息-" + CutAtCharBoundary(platformName, kTitleBytes);
}

// Fills the edits from account and password, which the caller sets before DoModal. The template
// gives the edits no useful place, so each is moved to its row here.
BOOL TDlgPlaformAccount::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string theme = ThemeFolder();
    const char* bands[3] = {"top_mask.png", "mid_mask.png", "bottom_mask.png"};
    // The bottom band overlaps the last 35 pixels of the middle one, from 224 to 259.
    const CRect bandRects[3] = {CRect(0, 0, 422, 36), CRect(0, 36, 422, 259), CRect(0, 224, 422, 259)};
    for (int i = 0; i < 3; ++i) {
        bands_[i].Create(bandRects[i], this, veneer::TCTRL_PASSIVE);
        bands_[i].SetImage((theme + "/" + bands[i]).c_str(), veneer::TIMG_ICON, 0);
    }
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    caption_.Create(CRect(0, 0, 300, 32), this, veneer::TCTRL_PASSIVE);
    veneer::TFont white = veneer::SongFont(11, RGB(255, 255, 255));
    veneer::TStrFormat near{4100, 0, 3};
    caption_.SetText("商贸营销 平台管理 修改账号", &white, &near);
    close_.Create(CRect(w - 43, 0, w, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close");
    const char* captions[3] = {"用户名:", "密码:", "确认密码:"};
    const int tops[3] = {55, 95, 140};
    CEdit* edits[3] = {&name_, &pwd_, &repeat_};
    for (int i = 0; i < 3; ++i) {
        labels_[i].Create(CRect(45, tops[i], 125, tops[i] + 30), this, veneer::TCTRL_PASSIVE);
        veneer::TFont grey = veneer::SongFont(9, 0x606061);
        veneer::TStrFormat format{4100, 0, 3};
        labels_[i].SetText(captions[i], &grey, &format);
        // An offset of 4 centres the 22-pixel edit on its 30-pixel label: in the first row the
        // label spans 55 to 85 and the edit 59 to 81.
        edits[i]->MoveWindow(130, tops[i] + 4, 200, 22, FALSE);
        edits[i]->LimitText(i == 0 ? 255 : 127);  // the record's account and password fields
    }
    show_.Create(CRect(115, 230, 190, 251), this, veneer::TCTRL_PUSH);
    MsgButtonImages(show_, theme);
    submit_.Create(CRect(265, 230, 340, 251), this, veneer::TCTRL_PUSH);
    MsgButtonImages(submit_, theme);
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat centred{4100, 1, 3};
    submit_.SetText("修改账号", &font, &centred);
    // Enter submits the account.
    SetDefaultCtrl(&submit_);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    MkCenter(m_hWnd);
    // The mask is applied before the texts are set, so a password that is to be hidden is not
    // drawn in clear first.
    ApplyPasswordChar();
    SetWindowText(WindowTitle().c_str());
    name_.SetWindowText(account.c_str());
    pwd_.SetWindowText(password.c_str());
    repeat_.SetWindowText(password.c_str());
    if (OpenHook()) OpenHook()(*this);
    return TRUE;
}

// A password character of 0 makes an edit show its text. The caption names what the next press
// does, so hidden passwords go with "显示密码"; the unseen template button is kept in step with the
// drawn one.
void TDlgPlaformAccount::ApplyPasswordChar() {
    const char mask = showPassword ? 0 : '*';
    pwd_.SetPasswordChar(mask);
    repeat_.SetPasswordChar(mask);
    const char* caption = showPassword ? "隐藏密码" : "显示密码";
    if (hiddenShow_.m_hWnd) hiddenShow_.SetWindowText(caption);
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat centred{4100, 1, 3};
    show_.SetText(caption, &font, &centred);
}

// The switch holds for this dialog alone: the page hands its own setting in and does not read this
// one back.
void TDlgPlaformAccount::ToggleShow() {
    const std::string typed = WindowText(pwd_);
    const std::string again = WindowText(repeat_);
    showPassword = showPassword ? 0 : 1;
    ApplyPasswordChar();
    // Written back so that each edit draws its own text with the new character.
    pwd_.SetWindowText(typed.c_str());
    repeat_.SetWindowText(again.c_str());
    Invalidate(FALSE);
}

// close_ is not in the list, so the user can still cancel while an answer is awaited.
void TDlgPlaformAccount::EnableInput(bool enable) {
    for (CEdit* e : {&name_, &pwd_, &repeat_}) e->EnableWindow(enable);
    show_.Enable(enable ? 1 : 0);
    submit_.Enable(enable ? 1 : 0);
}

// Runs for the drawn button, for Enter and for the template button's command. A press during the
// wait returns at once, so one submission is under way at a time.
void TDlgPlaformAccount::Submit() {
    if (waiting_) return;
    const std::string name = WindowText(name_);
    const std::string typed = WindowText(pwd_);
    const std::string again = WindowText(repeat_);
    // The dialog stands above every other window (topmost): a box without it as its owner
    // showed beneath it, where the user could neither read nor answer it.
    if (name.empty()) return Say("帐号名不能为空", this);
    // A platform is posted to with the account and its password: an account without one is of
    // no use, and the service would store it as having none.
    if (typed.empty()) return Say("密码不能为空", this);
    // The full texts are compared, before any cut, so a difference beyond byte 127 is still
    // noticed.
    if (typed != again) return Say("两次输入的密码不相同", this);
    // Held aside until the service answers: account and password, which the caller reads, change
    // only on success.
    typedAccount_ = CutAtCharBoundary(name, 255);
    typedPassword_ = CutAtCharBoundary(typed, 127);
    // The link is made at the first submission; a retry after a failure finds it registered and
    // keeps it.
    if (!link_.Registered()) link_.Register(m_hWnd);
    // OK only once the service stored it: input waits for the answer.
    EnableInput(false);
    waiting_ = true;
    if (BSM_SetPlatformAccount(pid, typedAccount_.c_str(), typedPassword_.c_str()) < 0) {
        waiting_ = false;
        EnableInput(true);
        Say("网络繁忙，请稍后再试", this);
    }
}

// Success copies the submitted texts to the public members and closes the dialog; failure unlocks
// the input with the typed text still in place, so that the user can try again.
LRESULT TDlgPlaformAccount::OnEngineEvent(WPARAM event, LPARAM value) {
    if (static_cast<int>(event) != MKT_EV_ACCOUNTSET || !waiting_) return 0;
    waiting_ = false;
    // The engine reports the service's number, 0 or below for a failure.
    if (static_cast<MKT_EVENT_VALUE>(value) > 0) {
        account = typedAccount_;
        password = typedPassword_;
        // Given here, after the answer, because the page takes IDOK to mean that the account is
        // stored. OnOK is empty so that the dialog's default handling does not end it earlier.
        EndDialog(IDOK);
        return 0;
    }
    EnableInput(true);
    Say("修改帐号失败，请您稍后再试", this);
    return 0;
}

int TDlgPlaformAccount::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    const auto* ctrl = reinterpret_cast<const veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        EndDialog(IDCANCEL);
        return 1;
    }
    if (ctrl == &show_) {
        ToggleShow();
        return 1;
    }
    if (ctrl == &submit_) {
        Submit();
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// Gives the unseen template buttons the same three actions as the drawn controls in
// OnTLButtonClick; a change to one path belongs in the other as well.
BOOL TDlgPlaformAccount::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case IDC_ACCOUNT_QUIT: EndDialog(IDCANCEL); return TRUE;
        case IDC_ACCOUNT_SUBMIT: Submit(); return TRUE;
        case IDC_ACCOUNT_SHOW: ToggleShow(); return TRUE;
        default: return veneer::TDialog::OnCommand(wParam, lParam);
    }
}

// With waiting_ cleared, an answer handled after this point is ignored and cannot try to end the
// dialog.
void TDlgPlaformAccount::OnDestroy() {
    link_.Remove();
    waiting_ = false;
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk
