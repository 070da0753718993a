/*
 * Shows a small status button inside a creator's window and lets the user pick a status from a
 * popup list. The plug-in object builds the button, the button builds the list, and the list is
 * filled from us.xml in the skin folder. A chosen row calls back into the button, which hides the
 * list, changes its icon and posts an "id;name" text; the plug-in receives that and passes it to
 * its creator. Commands come the other way, through PluginOnCallPlugin. The text is heap memory
 * whose ownership travels with the message.
 */
#include "accessories/presence/presence_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"

namespace {

// The button has one fixed size; the onposition command moves it but sets this same size again.
constexpr int kButtonWidth = 22;
constexpr int kButtonHeight = 13;

// Gives the folder without a closing slash, so callers add "/" and a name. "blue" is the theme
// when GetTheme writes nothing.
std::string SkinFolder() {
    char program[1024] = {};
    GetCurModulePath(program, sizeof(program));
    char theme[260] = "blue";
    GetTheme(theme, sizeof(theme));
    return std::string(program) + "/skins/" + theme;
}

// The templates live with presence's module: other plug-ins use the same numbers.
void RegisterTemplates() {
    platform::ui::DialogTemplate button;
    button.style = WS_CHILD | WS_CLIPSIBLINGS;
    platform::ui::RegisterDialogTemplate(kUsButtonTemplate, button, AfxGetInstanceHandle());
    platform::ui::DialogTemplate list;
    list.style = WS_POPUP | WS_CLIPSIBLINGS;
    platform::ui::RegisterDialogTemplate(kUsListTemplate, list, AfxGetInstanceHandle());
}

}  // namespace

// Builds the text that goes with TMSG_STATUS_CHOSEN: id 3 and "Busy" give "3;Busy", and a null
// name gives "3;". The caller owns the result and releases it with FreeStatusText, since it comes
// from new[].
char* NewStatusText(int id, const char* name) {
    char text[1100];
    const int n = std::snprintf(text, sizeof(text), "%d;%s", id, name ? name : "");
    char* out = new char[static_cast<size_t>(n < 0 ? 0 : n) + 1];
    std::memcpy(out, text, static_cast<size_t>(n < 0 ? 0 : n) + 1);
    return out;
}

// Takes a WPARAM because the text travels as a message parameter; 0 is harmless.
void FreeStatusText(WPARAM text) { delete[] reinterpret_cast<char*>(text); }

// ---- a row of the list ----

TUsListRow::TUsListRow(const tagUS_STATUS& status, TDlgUsList* list) : m_status(status), m_pList(list) {}

// Grows the rectangle to at least one full row, then makes the 11-pixel icon and the name starting
// where the icon ends. The places are provisional: AddStatus calls MoveTo on every row afterwards.
void TUsListRow::Create(CRect rect) {
    if (rect.Width() < kUsListWidth) rect.right = rect.left + kUsListWidth;
    if (rect.Height() < kUsRowHeight) rect.bottom = rect.top + kUsRowHeight;
    m_rect = rect;
    const int top = (rect.Height() - 11) / 2;
    m_icon.Create(CRect(rect.left + 2, top, rect.left + 13, top + 11), m_pList, 3);
    m_icon.SetImage(m_status.icon, veneer::TIMG_ICON, 0);
    m_name.Create(CRect(rect.left + 13, rect.top, rect.right, rect.bottom), m_pList, 3);
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat format{4100, 0, 3};
    m_name.SetText(m_status.name, &font, &format);
}

// Moves the row's rectangle and both controls so the row's top left corner is at (x, y). For (0,
// 2) the icon runs from 6 to 17 vertically and the name starts at x = 13.
void TUsListRow::MoveTo(int x, int y) {
    m_rect.OffsetRect(x - m_rect.left, y - m_rect.top);
    m_icon.Place(CRect(x + 2, y + 4, x + 2 + m_icon.GetRect().Width(), y + 15));
    const CRect name = m_name.GetRect();
    m_name.Place(CRect(x + 13, y, x + 13 + name.Width(), y + name.Height()));
}

// The list's mouse handlers get a control's address in lParam, so a row recognises its own by
// comparing addresses. A row must therefore stay where it was created, which holding it by
// unique_ptr ensures.
bool TUsListRow::Holds(LONG_PTR ctrl) const {
    return ctrl == reinterpret_cast<LONG_PTR>(&m_icon) || ctrl == reinterpret_cast<LONG_PTR>(&m_name);
}

// ---- the popup list ----

TDlgUsList::TDlgUsList(CWnd* owner) : veneer::TDialog(kUsListTemplate, owner) {}

TDlgUsList::~TDlgUsList() {
    // The rows' controls were created on this window, so they go while it still exists.
    m_rows.clear();
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TDlgUsList::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    SetWindowPos(nullptr, 0, 0, kUsListWidth, kUsRowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetBkgnd(RGB(255, 255, 255));
    // The highlight bar stays hidden until the mouse is over a row; OnTMouseHover then gives it
    // its real place and size.
    m_select.Create(CRect(0, 0, 100, 36), this, 0);
    m_select.SetImage((SkinFolder() + "/bg_select_row.png").c_str(), veneer::TIMG_ICON, 0);
    m_select.Visible(0);
    return TRUE;
}

// Adds a row and makes the window one row taller, except for the first, which uses the height set
// in OnInitDialog. Does nothing before the window exists.
void TDlgUsList::AddStatus(const tagUS_STATUS& status) {
    if (!GetSafeHwnd()) return;
    if (!m_rows.count(status.id)) {  // the first row with an id stays
        auto row = std::make_unique<TUsListRow>(status, this);
        CRect client;
        GetClientRect(&client);
        CRect rect = client;
        const int n = static_cast<int>(m_rows.size());
        if (n > 0) {
            const CRect& last = m_rows.rbegin()->second->m_rect;
            rect = CRect(last.left, kUsRowHeight * n, last.right, kUsRowHeight * n + kUsRowHeight);
            SetWindowPos(nullptr, 0, 0, client.Width(), kUsRowHeight * n + kUsRowHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        row->Create(rect);
        m_rows[status.id] = std::move(row);
        Invalidate(FALSE);
    }
    int k = 0;
    // Rows are laid out in the map's order, by id and not by arrival. If id 5 comes first and id 2
    // second, 2 moves to y = 2 and 5 goes one row height below it.
    for (auto& [id, row] : m_rows) row->MoveTo(0, 2 + kUsRowHeight * k++);
}

// Null when the address belongs to no row, as with the highlight bar.
TUsListRow* TDlgUsList::RowOf(LONG_PTR ctrl) {
    for (auto& [id, row] : m_rows)
        if (row->Holds(ctrl)) return row.get();
    return nullptr;
}

int TDlgUsList::OnTLButtonDown(UINT_PTR, LONG_PTR lParam) {
    if (TUsListRow* row = RowOf(lParam)) {
        // The callback ends in TDlgUs::ShowAndReport, which hides this list but keeps its rows, so
        // the row is still valid.
        if (onChoose) onChoose(row->m_status.id);
    }
    return 1;
}

int TDlgUsList::OnTMouseHover(UINT_PTR, LONG_PTR lParam) {
    if (TUsListRow* row = RowOf(lParam)) {
        CRect client;
        GetClientRect(&client);
        const CRect name = row->m_name.GetRect();
        m_select.Place(CRect(0, name.top, client.Width(), name.bottom));
        m_select.Visible(1);
        Invalidate(FALSE);
    }
    return 1;
}

// ---- the status button ----

TDlgUs::TDlgUs(CWnd* parent) : veneer::TDialog(kUsButtonTemplate, parent) {}

TDlgUs::~TDlgUs() {
    // The list goes first: its callback holds a pointer to this button, and its window was created
    // on the parent, not on this one.
    m_pList.reset();
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TDlgUs::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, kButtonWidth, kButtonHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::string skin = SkinFolder();
    const int w = kButtonWidth, h = kButtonHeight;
    // The creator's picture under the status icon, when the skin has it.
    char content[260] = {};
    // The plug-in has to set "content" before Create, because it is read just this once, while the
    // dialog is being made.
    TGet("content", content, sizeof(content));
    if (*content) {
        const std::string picture = skin + "/" + content;
        if (::GetFileAttributesA(picture.c_str()) != INVALID_FILE_ATTRIBUTES)
            PaintRectangle(CRect(0, 0, w, h), picture.c_str(), 255);
    }
    m_hover.Create(CRect(0, 0, w, h), this, 0);
    m_hover.SetImage((skin + "/userstatus/hover.png").c_str(), veneer::TIMG_ICON, 0);
    m_hover.Visible(0);
    m_arrow.Create(CRect(w - 9, (h - 8) / 2, w - 1, (h - 8) / 2 + 8), this, 0);
    // In the 22 by 13 button the arrow covers x 13 to 21 and y 2 to 10; the status icon, 11 pixels
    // square, sits at (1, 1) to its left.
    m_arrow.SetImage((skin + "/userstatus/buttondown.png").c_str(), veneer::TIMG_ICON, 0);
    m_status.Create(CRect(1, (h - 11) / 2, 12, (h - 11) / 2 + 11), this, 0);

    m_pList = std::make_unique<TDlgUsList>(GetParent());
    m_pList->TSet("theme", "blue");
    tagTDLG_TYPE type;
    type.frame = 1;
    m_pList->SetType(&type);
    m_pList->SetShadowBg("bg_tips_shadow_frame.png");
    // If this fails the list object stays but has no window, which is why the other methods test
    // its handle as well as the pointer.
    if (m_pList->Create(kUsListTemplate, GetParent())) {
        m_pList->onChoose = [this](int id) { ShowAndReport(id); };
        m_pList->SetWindowPos(nullptr, 0, h + 2, kUsListWidth, kUsRowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        m_pList->ShowWindow(SW_HIDE);
        LoadStatuses();
    }
    return TRUE;
}

// Reads one status per "row" element. If the file is missing or has no root element the list stays
// empty and ShowList will not open it.
void TDlgUs::LoadStatuses() {
    const std::string folder = SkinFolder() + "/userstatus";
    corekit::CMarkup doc;
    if (!doc.Load((folder + "/us.xml").c_str()) || !doc.FindElem()) return;
    while (doc.FindChildElem("row")) {
        tagUS_STATUS status;
        char text[1024] = {};
        // A row without an id is stored under -1, and choosing it is reported as 0 because
        // ShowAndReport raises negative ids to 0.
        status.id = MkGet(&doc, "id", text, sizeof(text)) ? std::atoi(text) : -1;
        if (!MkGet(&doc, "name", status.name, sizeof(status.name))) status.name[0] = 0;
        char icon[1024] = {};
        MkGet(&doc, "icon", icon, sizeof(icon));
        std::snprintf(status.icon, sizeof(status.icon), "%s/%.900s", folder.c_str(), icon);
        m_pList->AddStatus(status);
    }
}

// Used both for a click in the list and for the setstatus command, so a status set by command is
// reported back as well. An id with no row clears the icon and is still reported, 9 as "9;".
// Without a list window nothing is shown or sent.
void TDlgUs::ShowAndReport(int id) {
    if (!m_pList || !m_pList->GetSafeHwnd()) return;
    if (id < 0) id = 0;
    const TUsListRow* row = m_pList->Row(id);
    HideList();
    m_nShown = id;
    m_status.SetImage(row ? row->m_status.icon : "", veneer::TIMG_ICON, 0);
    Invalidate(FALSE);
    // From here the text belongs to the message: OnMessage of the plug-in hands it on or frees it.
    PostMsg(TMSG_STATUS_CHOSEN, reinterpret_cast<WPARAM>(NewStatusText(id, row ? row->m_status.name : "")),
            reinterpret_cast<LPARAM>(this), &FreeStatusText);
}

void TDlgUs::HideList() {
    if (m_pList && m_pList->GetSafeHwnd()) m_pList->ShowWindow(SW_HIDE);
}

void TDlgUs::ShowList() {
    if (!m_pList || !m_pList->GetSafeHwnd() || m_pList->RowCount() == 0) return;
    CRect button;
    GetWindowRect(&button);
    CRect list;
    // The list's client height has grown with each row added, so it is the height to keep here.
    m_pList->GetClientRect(&list);
    // The list is a popup: screen coordinates.
    m_pList->SetWindowPos(&CWnd::wndTop, button.left, button.bottom, kUsListWidth, list.Height(), SWP_NOACTIVATE);
    m_pList->ShowWindow(SW_SHOWNOACTIVATE);
}

int TDlgUs::OnTLButtonDown(UINT_PTR, LONG_PTR) {
    if (m_bEnabled) ShowList();
    return 1;
}

// Opens the list like OnTLButtonDown, for the handler that gets a point instead of a control.
int TDlgUs::OnTDlgLButtonDown(UINT, CPoint) {
    if (m_bEnabled) ShowList();
    return 1;
}

int TDlgUs::OnDlgMouseHover(UINT_PTR, LONG_PTR) {
    if (m_bEnabled) {
        m_hover.Visible(1);
        Invalidate(FALSE);
    }
    return 1;
}

int TDlgUs::OnDlgMouseLeave(UINT_PTR, LONG_PTR) {
    if (m_bEnabled) {
        m_hover.Visible(0);
        Invalidate(FALSE);
    }
    return 1;
}

// ---- the plug-in ----

TPresencePlugin::TPresencePlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
    // Without a parent window m_pButton stays null, and the other methods check for that.
    if (!parent || !parent->GetSafeHwnd()) return;
    // Both templates must be registered before Create, which looks for the button's here and, from
    // OnInitDialog, for the list's.
    RegisterTemplates();
    m_pButton = std::make_unique<TDlgUs>(parent);
    m_pButton->Advise(this);
    tagTDLG_TYPE type;
    type.resize = 1;
    type.child = 1;
    m_pButton->SetType(&type);
    m_pButton->TSet("content", name ? name : "");
    m_pButton->SetSizeBand(2, 2, 2, 2);
    if (!m_pButton->Create(kUsButtonTemplate, parent)) {
        // The button was advised before Create, so a failed one is detached before it is
        // destroyed.
        m_pButton->Unadvise(this);
        m_pButton.reset();
        return;
    }
    if (h) h->hWnd = m_pButton->GetSafeHwnd();
    m_pButton->ShowWindow(SW_SHOW);
}

TPresencePlugin::~TPresencePlugin() {
    // Detached first, so the button cannot report to a plug-in that is being destroyed.
    if (m_pButton) m_pButton->Unadvise(this);
    m_pButton.reset();
}

int TPresencePlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    // Only the choice goes on; its text is the creator's to free.
    if (message == TMSG_STATUS_CHOSEN && wParam) {
        // Once posted, the text is the creator's; if posting fails nobody else will get it, so it
        // is freed here.
        if (!TPostMessage(message, wParam, lParam)) FreeStatusText(wParam);
    }
    return 1;
}

// Runs a command from the creator. Names must match exactly, and an unknown one is ignored with
// the same result of 1.
int TPresencePlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd || !m_pButton || !m_pButton->GetSafeHwnd()) return 1;
    const auto is = [cmd](const char* name) { return std::strcmp(cmd, name) == 0; };
    if (is("onposition")) {
        int x = 0, y = 0;
        // "12;30" moves the button to (12, 30). A number that is missing or unreadable leaves its
        // coordinate at 0.
        if (arg) std::sscanf(arg, "%d;%d", &x, &y);
        m_pButton->SetWindowPos(nullptr, x, y, kButtonWidth, kButtonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        m_pButton->Invalidate(FALSE);
    } else if (is("transparent")) {
        char background[260] = {};
        // The background comes from the "parentbg" property, not from arg, so it has to be set
        // before this command.
        TGet("parentbg", background, sizeof(background));
        m_pButton->TransParent(background);
        m_pButton->Invalidate(FALSE);
    } else if (is("onhidelist")) {
        m_pButton->HideList();
    } else if (is("setstatus")) {
        // Works on a disabled button too, since ShowAndReport does not look at the enabled state.
        // A null or non-numeric argument means status 0.
        m_pButton->ShowAndReport(arg ? std::atoi(arg) : 0);
    } else if (is("enable")) {
        m_pButton->SetEnabled(true);
    } else if (is("disable")) {
        m_pButton->SetEnabled(false);
    }
    return 1;
}
