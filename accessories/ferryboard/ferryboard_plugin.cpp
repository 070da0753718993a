/*
 * Shows file transfers as a column of rows in a child window and drives them by text commands.
 * PluginOnCallPlugin parses a command and calls the list, which owns the rows, stacks them and
 * scrolls them. In the other direction a row's button calls the list's Notify, which posts a
 * message, and the plug-in's OnMessage passes such messages on with TPostMessage. Ids travel in
 * them as bare pointers into the list's own id store, while paths travel as heap copies that must
 * be freed exactly once.
 */
#include "accessories/ferryboard/ferryboard_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corekit/text_helpers.h"
#include "platform/afx/afxdlgs.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace {

constexpr COLORREF kListBackground = RGB(247, 247, 247);

// "blue" is the theme used if GetTheme leaves the buffer alone. The result has no trailing slash,
// so callers add their own.
std::string SkinFolder() {
    char program[1024] = {};
    GetCurModulePath(program, sizeof(program));
    char theme[260] = "blue";
    GetTheme(theme, sizeof(theme));
    return std::string(program) + "/skins/" + theme;
}

// The templates live with ferryboard's module: the buddy list registers others under the same
// numbers.
void RegisterTemplates() {
    platform::ui::DialogTemplate list;
    list.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    platform::ui::DialogItem bar;
    bar.id = kTsfScrollBarId;
    bar.className = "SCROLLBAR";
    // WS_VISIBLE is left out on purpose: Layout shows the bar only when the rows do not fit.
    // Layout also keeps the bar's width and replaces its height.
    bar.style = WS_CHILD | SBS_VERT;
    bar.cx = 8;
    bar.cy = 40;
    list.items.push_back(bar);
    platform::ui::RegisterDialogTemplate(kTsfListTemplate, list, AfxGetInstanceHandle());
    platform::ui::DialogTemplate item;
    item.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    platform::ui::RegisterDialogTemplate(kTsfItemTemplate, item, AfxGetInstanceHandle());
}

// The copy comes from malloc, so it must be released with free, as FreeTsfPath does. If the
// allocation fails the result is null, and Notify then still posts its message, but with no path.
char* HeapCopy(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

void ShowError(const char* text, const char* caption) { ::MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace

void FreeTsfPath(WPARAM path) { std::free(reinterpret_cast<void*>(path)); }

// ---- a row ----

TItemDialog::TItemDialog(TDlgTsf* list, const char* id, int kind)
    : veneer::TDialog(kTsfItemTemplate, list), m_pList(list), m_pId(id), m_nKind(kind) {}

// The window goes while this object is still a whole TItemDialog; the controls it holds as members
// are destroyed only after this body.
TItemDialog::~TItemDialog() {
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TItemDialog::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, kTsfRowWidth, kTsfRowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetBkgnd(kListBackground);
    const int w = kTsfRowWidth;
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, 0, 3};
    m_icon.Create(CRect(4, 2, 36, 34), this, 0);
    m_title.Create(CRect(32, 0, w, 20), this, 0);
    m_title.SetText(m_nKind == TSF_KIND_RECV ? "接收文件" : "发送文件", &font, &format);
    m_name.Create(CRect(32, 21, w, 41), this, 0);
    m_progress.Create(CRect(0, 43, w, 59), this, 0);
    const std::string skin = SkinFolder() + "/progress/";
    m_progress.SetBgs((skin + "pro_bg_left.png").c_str(), (skin + "pro_bg_mid.png").c_str(),
                      (skin + "pro_bg_right.png").c_str(), (skin + "pro_thm_left.png").c_str(),
                      (skin + "pro_thm_mid.png").c_str(), (skin + "pro_thm_right.png").c_str());
    m_progress.SetPos(0);
    m_speed.Create(CRect(2, 61, 82, 85), this, veneer::TCTRL_PUSH);
    m_speed.SetText(" ", &font, &format);
    m_buttonB.Create(CRect(2, 61, 62, 85), this, veneer::TCTRL_PUSH);
    m_buttonB.SetText("确定", &font, &format);
    m_buttonC.Create(CRect(w - 44, 61, w - 2, 85), this, veneer::TCTRL_PUSH);
    m_buttonC.SetText("取消", &font, &format);
    // These rectangles reach 5 pixels below the 80-pixel row: captions centred in them lost
    // their lowest strokes to the row's edge, so they hang from the rectangles' top.
    for (veneer::TCtrl* ctrl : std::initializer_list<veneer::TCtrl*>{&m_speed, &m_buttonB, &m_buttonC})
        ctrl->TSetTextAlignVertical(veneer::AlignVertical::Top);
    // The speed text and the left button share the same corner, so only one of them starts
    // visible. An incoming row offers its two choices first; a row of any other kind starts with
    // the speed text. SetText without font and format changes just the caption.
    if (m_nKind == TSF_KIND_RECV) {
        m_buttonB.SetText("另存为");
        m_buttonC.SetText("拒绝");
        m_speed.Visible(0);
    } else {
        m_buttonB.Visible(0);
        m_buttonC.SetText("取消");
        m_speed.Visible(1);
    }
    return TRUE;
}

void TItemDialog::SetFile(const std::string& path) {
    m_strPath = path;
    const std::string name = TsfFileName(path);
    char ext[64] = {};
    GetExtFromName(name.c_str(), ext, sizeof(ext));
    char icon[1024] = {};
    // If no icon is found for the extension, the previous image stays.
    if (GetSysIcon(ext, icon, sizeof(icon))) m_icon.SetImage(icon, veneer::TIMG_ICON, 0);
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, 0, 3};
    m_name.SetText(name.c_str(), &font, &format);
    Invalidate(FALSE);
}

void TItemDialog::SetSpeed(int bytesPerSecond) {
    m_speed.SetText(TsfSpeedText(bytesPerSecond).c_str());
    m_speed.Visible(1);
    Invalidate(FALSE);
}

void TItemDialog::SetPercent(int percent) {
    if (m_progress.SetPos(percent)) Invalidate(FALSE);
}

int TItemDialog::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // lParam holds the address of the clicked control, so the buttons are told apart by identity,
    // not by caption or id.
    if (lParam == reinterpret_cast<LONG_PTR>(&m_buttonB)) {
        SaveAs();
    } else if (lParam == reinterpret_cast<LONG_PTR>(&m_buttonC)) {
        // The click only asks for removal. The row stays until the plug-in is told to remove it,
        // because erasing it here would destroy the object whose handler is still running.
        if (m_pList && m_pList->GetSafeHwnd()) m_pList->Notify(TMSG_TSF_REMOVE, nullptr, m_pId);
    }
    return 1;
}

void TItemDialog::SaveAs() {
    const std::string preset = TsfFileName(m_strPath);
    CFileDialog dialog(FALSE, nullptr, preset.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       "所有文件 (*.*)|*.*||", this);
    char folder[1024] = {};
    // The current directory belongs to the whole process, so it is noted before the dialog opens
    // and put back once a file has been chosen.
    GetCurrentDirectoryA(sizeof(folder), folder);
    if (dialog.DoModal() != IDOK) return;
    SetCurrentDirectoryA(folder);
    const std::string chosen = dialog.GetPathName().GetString();
    if (chosen.empty()) return;
    m_buttonB.Visible(0);
    m_speed.Visible(1);
    m_bSaveAs = true;
    m_strSavePath = chosen;
    SetFile(chosen);
    // The message is posted and may be handled after `chosen` is gone, hence the heap copy. The id
    // needs none, as it points into the list's store.
    if (m_pList) m_pList->Notify(TMSG_TSF_FILENAME, HeapCopy(chosen), m_pId);
}

// ---- the list ----

BEGIN_MESSAGE_MAP(TDlgTsf, veneer::TDialog)
    ON_MESSAGE(WM_TSF_ADDITEM, OnAddItem)
    ON_MESSAGE(WM_TSF_REMOVEITEM, OnRemoveItem)
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_SIZE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

TDlgTsf::TDlgTsf(CWnd* parent) : veneer::TDialog(kTsfListTemplate, parent) {}

// Order matters: the rows are child windows that point back to the list, so they go first. The bar
// is then detached from m_bar, and the list's own window goes last.
TDlgTsf::~TDlgTsf() {
    m_rows.clear();
    if (m_bar.GetSafeHwnd()) m_bar.UnsubclassWindow();
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TDlgTsf::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(kListBackground);
    m_bar.SubclassDlgItem(kTsfScrollBarId, this);
    if (m_bar.GetSafeHwnd()) m_bar.ShowWindow(SW_HIDE);
    return TRUE;
}

// Gives a pointer that stays good after the row is erased, which posted messages rely on. Nothing
// here takes an id out again, and a repeated id gets the same pointer.
const char* TDlgTsf::Intern(const std::string& id) { return m_ids.insert(id).first->c_str(); }

// The id is posted as a bare pointer, so it must come from Intern or be null; a text that lives
// only for the call would dangle by the time the message is read.
void TDlgTsf::Notify(UINT message, char* heap, const char* id) {
    if (heap) PostMsg(message, reinterpret_cast<WPARAM>(heap), reinterpret_cast<LPARAM>(id), &FreeTsfPath);
    else PostMsg(message, 0, reinterpret_cast<LPARAM>(id));
}

// Compares the text, not the pointer, so any copy of an id will do; a null id finds nothing. The
// row still belongs to m_rows and is valid until it is erased.
TItemDialog* TDlgTsf::Find(const char* id) const {
    for (const auto& row : m_rows)
        if (id && std::strcmp(row->Id(), id) == 0) return row.get();
    return nullptr;
}

void TDlgTsf::Add(const tagTSF_ADD_VALUE& value) {
    if (TItemDialog* row = Find(value.id.c_str())) {
        // An outgoing row, or an incoming one whose save path was chosen, is accepted again.
        if (row->Kind() == TSF_KIND_SEND || (row->Kind() == TSF_KIND_RECV && row->Chosen()))
            Notify(TMSG_TSF_ACCEPT, HeapCopy(row->SavePath()), row->Id());
        return;
    }
    // A new id travels through the window's own message, so the row is built on the thread that
    // owns the window. SendMessage waits for it, and OnAddItem takes over the record.
    auto* record = new tagTSF_ADD{value.id, value.kind, value.path};
    SendMessage(WM_TSF_ADDITEM, reinterpret_cast<WPARAM>(record), 0);
}

LRESULT TDlgTsf::OnAddItem(WPARAM wParam, LPARAM) {
    // Ownership is taken before any check, so the early returns free the record too.
    std::unique_ptr<tagTSF_ADD> record(reinterpret_cast<tagTSF_ADD*>(wParam));
    if (!record || !GetSafeHwnd()) return 0;
    auto row = std::make_unique<TItemDialog>(this, Intern(record->id), record->kind);
    row->Advise(this);
    tagTDLG_TYPE type;
    type.child = 1;
    row->SetType(&type);
    row->SetTransParent(1);
    if (!row->Create(kTsfItemTemplate, this)) {
        row->Unadvise(this);
        return 0;
    }
    row->SetFile(record->path);
    row->SetWindowPos(nullptr, 0, kTsfRowHeight * static_cast<int>(m_rows.size()), kTsfRowWidth, kTsfRowHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE);
    row->ShowWindow(SW_SHOW);
    // The row must be in m_rows before Layout runs, since Layout counts and places only what is
    // there. The list is shown afterwards, already arranged.
    m_rows.push_back(std::move(row));
    Layout();
    ShowWindow(SW_SHOW);
    return 1;
}

// The iterator is dead after the erase, so callers must not step on from it. Unadvise comes first
// because erasing destroys the row.
void TDlgTsf::Erase(std::list<std::unique_ptr<TItemDialog>>::iterator it) {
    (*it)->Unadvise(this);
    m_rows.erase(it);
    Layout();
    if (m_rows.empty()) ShowWindow(SW_HIDE);
}

// SendMessage returns only after the row is gone, so the caller's id need not outlive this call.
// The null check here is what lets OnRemoveItem compare without one.
void TDlgTsf::Remove(const char* id) {
    if (id) SendMessage(WM_TSF_REMOVEITEM, reinterpret_cast<WPARAM>(id), 0);
}

LRESULT TDlgTsf::OnRemoveItem(WPARAM wParam, LPARAM) {
    const char* id = reinterpret_cast<const char*>(wParam);
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (std::strcmp((*it)->Id(), id) == 0) {
            Erase(it);
            return 1;
        }
    }
    return 0;
}

bool TDlgTsf::RemoveOldest() {
    if (m_rows.empty()) return false;
    // Rows are only appended at the back, so the first one is the oldest.
    Erase(m_rows.begin());
    return true;
}

// m_nRoom keeps the height on offer even when Layout makes the window lower, so the list can grow
// back later. A negative height becomes 0.
void TDlgTsf::PlaceIn(int x, int y, int width, int height) {
    m_nRoom = std::max(0, height);
    SetWindowPos(nullptr, x, y, width, m_nRoom, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Fits the window to the rows, sets the bar and places the rows. With five 80-pixel rows and room
// for 200, the content is 400 and the height is cut to 160, so the offset is 240: the rows start
// at -240, -160, -80, 0 and 80, and the two newest are in view.
void TDlgTsf::Layout() {
    if (!GetSafeHwnd() || m_bLaying) return;
    CRect client;
    GetClientRect(&client);
    const int n = static_cast<int>(m_rows.size());
    const int content = kTsfRowHeight * n;
    // A negative m_nRoom means that no room was set, and the window's own height counts instead.
    const int room = m_nRoom >= 0 ? m_nRoom : static_cast<int>(client.Height());
    // One pixel too few does not bring up the bar: content of 400 scrolls at a room of 398, not at
    // 399.
    const bool scroll = n > 0 && room < content - 1;
    // When the rows need the bar, the list is as high as the whole rows that fit: the newest
    // row stays in view without the oldest one shown cut in half above it.
    const int height = scroll && room >= kTsfRowHeight ? room / kTsfRowHeight * kTsfRowHeight : room;
    if (m_nRoom >= 0 && client.Height() != height) {
        CRect window;
        GetWindowRect(&window);
        // SetWindowPos sends WM_SIZE before it returns, and OnSize calls Layout again; the flag
        // turns that nested call away. The client area is read anew afterwards.
        m_bLaying = true;
        SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_bLaying = false;
        GetClientRect(&client);
    }
    m_nApplied = scroll ? content - client.Height() : 0;
    if (m_bar.GetSafeHwnd()) {
        CRect bar;
        m_bar.GetWindowRect(&bar);
        m_bar.SetWindowPos(nullptr, client.Width() - bar.Width(), 0, bar.Width(), client.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
        // The position asked for is the full content height, beyond the end on purpose: the bar
        // limits it to its last position, which is read back below. This brings the newest row
        // into view.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, std::max(content - 1, 0),
                        static_cast<UINT>(std::max<LONG>(client.Height(), 0)), content, 0};
        m_bar.SetScrollInfo(&info, TRUE);
        m_bar.ShowWindow(scroll ? SW_SHOW : SW_HIDE);
        if (scroll) m_nApplied = m_bar.GetScrollPos();
    }
    int k = 0;
    for (auto& row : m_rows)
        row->SetWindowPos(nullptr, 0, kTsfRowHeight * k++ - m_nApplied, kTsfRowWidth, kTsfRowHeight,
                          SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

// Callers may pass a position outside the range, such as now - kTsfLineStep at the top. The bar
// limits it, and if the value read back has not changed, no row is moved.
void TDlgTsf::ScrollTo(int position) {
    if (!m_bar.GetSafeHwnd()) return;
    m_bar.SetScrollPos(position, TRUE);
    // Every move is applied at once, so the rows always end where the bar is.
    const int applied = m_bar.GetScrollPos();
    if (applied == m_nApplied) return;
    m_nApplied = applied;
    int k = 0;
    for (auto& row : m_rows) {
        row->SetWindowPos(nullptr, 0, kTsfRowHeight * k++ - m_nApplied, kTsfRowWidth, kTsfRowHeight,
                          SWP_NOZORDER | SWP_NOACTIVATE);
        row->Invalidate(FALSE);
    }
}

void TDlgTsf::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (!m_bar.GetSafeHwnd() || (bar && bar->GetSafeHwnd() != m_bar.GetSafeHwnd())) return;
    CRect client;
    GetClientRect(&client);
    const int now = m_bar.GetScrollPos();
    switch (code) {
        case SB_LINEUP: ScrollTo(now - kTsfLineStep); break;
        case SB_LINEDOWN: ScrollTo(now + kTsfLineStep); break;
        // A page is the visible height, which Layout keeps to whole rows when at least one fits.
        case SB_PAGEUP: ScrollTo(now - client.Height()); break;
        case SB_PAGEDOWN: ScrollTo(now + client.Height()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: ScrollTo(static_cast<int>(pos)); break;
        default: break;
    }
}

// The wheel point is in screen coordinates, so it is tested against the window rectangle. Each
// message moves one line step, whatever the size of delta, and FALSE leaves the message unhandled
// when there is nothing to scroll.
BOOL TDlgTsf::OnMouseWheel(UINT, short delta, CPoint point) {
    CRect window;
    GetWindowRect(&window);
    if (delta == 0 || !window.PtInRect(point) || !m_bar.GetSafeHwnd() || !m_bar.IsWindowVisible()) return FALSE;
    const int now = m_bar.GetScrollPos();
    ScrollTo(delta < 0 ? now + kTsfLineStep : now - kTsfLineStep);
    return TRUE;
}

void TDlgTsf::TakeParentPicture(const char* file) {
    // veneer's TransParent takes the picture at this window's offset; the list had a plain
    // colour until now, so the picture form is switched on here.
    if (TransParent(file)) m_nMode = BG_PICTURE;
    Invalidate(FALSE);
}

void TDlgTsf::OnPaint() {
    // Only the list takes the parent's picture: the rows keep their own light ground, on which
    // their black captions stay readable whatever the chat window's wallpaper is.
    veneer::TDialog::OnPaint();
}

void TDlgTsf::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED) Layout();
}

// ---- the plug-in ----

TFerryboardPlugin::TFerryboardPlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
    // Without a usable parent there is no list, and PluginOnCallPlugin then answers 1 to every
    // command without acting.
    if (!parent || !parent->GetSafeHwnd()) return;
    // Create looks the templates up by number, so they must be registered before any list or row
    // is made.
    RegisterTemplates();
    m_pList = std::make_unique<TDlgTsf>(parent);
    m_pList->Advise(this);
    tagTDLG_TYPE type;
    type.resize = 1;
    type.child = 1;
    m_pList->SetType(&type);
    m_pList->SetSizeBand(2, 2, 2, 2);
    if (!m_pList->Create(kTsfListTemplate, parent)) {
        m_pList->Unadvise(this);
        m_pList.reset();
        return;
    }
    if (h) h->hWnd = m_pList->GetSafeHwnd();
    m_pList->ShowWindow(SW_HIDE);
}

TFerryboardPlugin::~TFerryboardPlugin() {
    // The list stops reporting to the plug-in before it is destroyed, so its teardown cannot call
    // into a half-destroyed object.
    if (m_pList) m_pList->Unadvise(this);
    m_pList.reset();
}

int TFerryboardPlugin::PluginOnMessage(UINT, WPARAM, LPARAM, _HPLUGIN*) { return 1; }

// Only these two messages carry a heap path in wParam. If posting fails nobody else will get the
// path, so it is freed here; once posted, it must not be.
int TFerryboardPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    const bool heap = wParam && (message == TMSG_TSF_FILENAME || message == TMSG_TSF_ACCEPT);
    if (!TPostMessage(message, wParam, lParam) && heap) FreeTsfPath(wParam);
    return 0;
}

// The result is 1 in every case, so a caller cannot tell from it whether a command was known or
// succeeded.
int TFerryboardPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd || !m_pList) return 1;
    const auto is = [cmd](const char* name) { return std::strcmp(cmd, name) == 0; };
    TDlgTsf& list = *m_pList;
    const bool window = list.GetSafeHwnd() != nullptr;
    if (is("onposition") && window) {
        int x = 0, y = 0;
        if (arg) std::sscanf(arg, "%d;%d", &x, &y);
        CRect parent;
        if (CWnd* owner = list.GetParent()) owner->GetClientRect(&parent);
        // The height is what remains of the parent below y, less 203: a parent 600 high and y =
        // 100 give 297.
        list.PlaceIn(x, y, 141, static_cast<int>(parent.Height()) - y - 203);
        // A move that leaves the size alone sends no WM_SIZE, so Layout is called directly.
        list.Layout();
    } else if (is("onsize") && window) {
        int x = 0, y = 0, h = 0;
        // Fields missing from the text stay 0. "0;100;600" gives a height of 320, while "0;100"
        // gives -280, which PlaceIn turns into 0.
        if (arg) std::sscanf(arg, "%d;%d;%d", &x, &y, &h);
        list.PlaceIn(x, y, 150, h - y - 180);
        list.Invalidate(TRUE);
    } else if (is("onadd")) {
        if (!arg) {
            ShowError("pParam is NULL", "pParam Error");
            return 1;
        }
        const tagTSF_ADD_VALUE value = ParseTsfAdd(arg);
        if (!value.ok) ShowError(value.error, "TTsfList::AddItem Error");
        else list.Add(value);
    } else if (is("onremove")) {
        if (!arg) ShowError("pParam is NULL", "List Error");
        else list.Remove(arg);
    } else if (is("onspeed") || is("onpercent")) {
        const bool speed = is("onspeed");
        if (!arg) {
            ShowError(speed ? "the list is empty Or pParam is NULL" : "pParam is NULL", "List Error");
            return 1;
        }
        // The argument is split at its first semicolon: "a1;42" means id "a1" and value 42. Text
        // without a semicolon or with an unknown id is ignored, and a value that is not a number
        // counts as 0.
        const char* sep = std::strchr(arg, ';');
        if (!sep) return 1;
        const std::string id(arg, sep);
        if (TItemDialog* row = list.Find(id.c_str())) {
            if (speed) row->SetSpeed(std::atoi(sep + 1));
            else row->SetPercent(std::atoi(sep + 1));
        }
    } else if (is("oncompleterecv") && window) {
        // A finished receive ends at a full bar; the row stays until the creator removes it.
        if (TItemDialog* row = arg ? list.Find(arg) : nullptr) row->SetPercent(100);
    } else if (is("transparent") && window) {
        char background[260] = {};
        TGet("parentbg", background, sizeof(background));
        list.TakeParentPicture(background);
    } else if (is("clear")) {
        // One call removes one row, the oldest, so emptying the list takes as many calls as there
        // are rows. The notice carries no id, and an empty list sends none.
        if (list.RemoveOldest()) list.Notify(TMSG_TSF_FAILED, nullptr, nullptr);
    } else if (is("count")) {
        // The number of rows into the property `rows`, so a creator can clear them all.
        TSetInt("rows", static_cast<int>(list.RowCount()));
    }
    return 1;
}
