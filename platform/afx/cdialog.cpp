#include "platform/afx/cdialog.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/afx/module_state_internal.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"
#include "platform/afx/winapp.h"
#include "platform/ui/mnemonic.h"
#include "platform/ui/pump.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

namespace {

LPCSTR DialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = AfxWndProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "#32770";
        RegisterClassA(&wc);
    });
    return "#32770";
}

// The dialog class exists from load, so a module can copy it (GetClassInfo) for a class of its own.
const bool g_dialogClassRegistered = DialogClass() != nullptr;

HWND TopLevelOf(HWND hwnd) {
    while (hwnd && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD)) hwnd = GetParent(hwnd);
    return hwnd;
}

HWND FirstTabStop(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DWORD style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
    }
    return nullptr;
}

}  // namespace

// ---- data exchange --------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    HWND item = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
    if (!item) Fail();
    return item;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    if (control.m_hWnd) return;
    if (HWND item = dx->PrepareCtrl(id); item && !control.SubclassWindow(item)) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND item = dx->PrepareCtrl(id);
    if (!item) return;
    CWnd* wnd = CWnd::FromHandle(item);
    if (dx->m_bSaveAndValidate)
        wnd->GetWindowText(value);
    else
        wnd->SetWindowText(value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    if (!dx->PrepareCtrl(id)) return;
    if (dx->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        int v = static_cast<int>(dx->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE));
        if (ok)
            value = v;
        else
            dx->Fail();
    } else {
        dx->m_pDlgWnd->SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
    }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    if (!dx->PrepareCtrl(id)) return;
    if (dx->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        UINT v = dx->m_pDlgWnd->GetDlgItemInt(id, &ok, FALSE);
        if (ok)
            value = v;
        else
            dx->Fail();
    } else {
        dx->m_pDlgWnd->SetDlgItemInt(id, value, FALSE);
    }
}

// ---- CDialog --------------------------------------------------------------------------------

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BOOL CDialog::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!cs.lpszClass) cs.lpszClass = DialogClass();
    return TRUE;
}

// A top-level dialog whose template gives no place, that its initialisation neither moved nor
// showed, and that has no owner or a disabled one (a modal dialog's), is centred on its owner
// or the work area: left where it was made it would sit in the screen's corner. A dialog the
// code places itself, or a modeless one beside an enabled owner, keeps its place.
bool CDialog::PlacedByNobody(const platform::ui::DialogTemplate& t, const RECT& beforeInit) const {
    if (t.x != 0 || t.y != 0 || (t.style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN))) return false;
    if (::IsWindowVisible(m_hWnd)) return false;
    RECT now{};
    ::GetWindowRect(m_hWnd, &now);
    if (now.left != beforeInit.left || now.top != beforeInit.top) return false;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    return !owner || !::IsWindowEnabled(owner);
}

BOOL CDialog::CreateFromTemplate(HWND parent) {
    platform::ui::DialogTemplate t;
    // Ids repeat across the suite's libraries: the module whose code makes the dialog (where
    // its class is, then the one the thread runs under AFX_MANAGE_STATE) comes before the
    // selected resource module, as each module's own state would have it.
    const std::vector<HINSTANCE> modules{platform::afx::detail::ModuleOf(&typeid(*this)),
                                         platform::afx::detail::ManagedModule(), AfxGetResourceHandle()};
    if (m_indirect) {
        t = *m_indirect;
    } else if (!platform::ui::FindDialogTemplate(m_nIDTemplate, modules, &t)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    RECT px = platform::ui::DialogUnitsToPixels(t, RECT{t.x, t.y, t.x + t.cx, t.y + t.cy});
    bool child = (t.style & WS_CHILD) != 0;
    if (!child && parent && !(t.style & DS_CENTER)) {
        // A popup's template position counts from its owner's client area.
        POINT origin{0, 0};
        ::ClientToScreen(parent, &origin);
        OffsetRect(&px, origin.x, origin.y);
    }
    if (!CreateEx(t.exStyle, nullptr, t.caption.c_str(), t.style & ~WS_VISIBLE, px.left, px.top, px.right - px.left,
                  px.bottom - px.top, parent, nullptr, nullptr))
        return FALSE;
    platform::ui::RememberDialogUnits(m_hWnd, platform::ui::DialogBaseUnits(t.faceName, t.pointSize));
    for (const auto& item : t.items) {
        RECT ipx = platform::ui::DialogUnitsToPixels(t, RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
        HWND control = ::CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                         ipx.left, ipx.top, ipx.right - ipx.left, ipx.bottom - ipx.top, m_hWnd,
                                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), nullptr, nullptr);
        if (!control && !(t.style & DS_NOFAILCREATE)) {
            DWORD error = GetLastError();
            DestroyWindow();
            SetLastError(error);
            return FALSE;
        }
    }
    if ((t.style & DS_CENTER) && m_hWnd) CenterWindow();
    RECT placed{};
    ::GetWindowRect(m_hWnd, &placed);
    HWND focus = FirstTabStop(m_hWnd);
    BOOL setFocus = static_cast<BOOL>(SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), 0));
    if (!m_hWnd) return FALSE;  // OnInitDialog destroyed it
    if (!child && PlacedByNobody(t, placed)) CenterWindow();
    if ((t.style & WS_VISIBLE) || m_modal) {
        if (!m_modal || m_continueModal) ShowWindow(SW_SHOWNORMAL);
    }
    if (setFocus && IsWindowVisible()) ::SetFocus(focus ? focus : m_hWnd);
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    if (parent) m_pParentWnd = parent;
    m_modal = false;
    return CreateFromTemplate(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::InitModalIndirect(const platform::ui::DialogTemplate& tmpl, CWnd* parent) {
    m_indirect = std::make_unique<const platform::ui::DialogTemplate>(tmpl);
    if (parent) m_pParentWnd = parent;
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd) return -1;
    HWND parent = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : ::GetActiveWindow();
    HWND owner = TopLevelOf(parent);
    platform::ui::ModalOwner waiting(owner);
    m_modal = true;
    m_continueModal = true;
    m_nModalResult = -1;
    if (CreateFromTemplate(owner)) {
        HWND self = m_hWnd;
        platform::ui::ModalMessages messages(self);
        while (m_continueModal && ::IsWindow(self)) {
            MSG msg;
            if (!messages.Get(&msg)) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
                break;
            }
            if (!AfxPreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }
    INT_PTR result = m_nModalResult;
    m_modal = false;
    // The owner comes back before the dialog goes, so activation returns to it.
    waiting.GiveBack();
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        DestroyWindow();
    }
    return result;
}

void CDialog::EndDialog(int result) {
    if (m_modal) {
        m_nModalResult = result;
        m_continueModal = false;
        if (m_hWnd) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wakes the modal loop
    } else if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (!msg || !m_hWnd) return FALSE;
    if (msg->message < WM_KEYDOWN || msg->message > WM_SYSCHAR) return FALSE;
    return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // As the dialog manager does: the close box is the Cancel button.
            ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
            return 0;
        case DM_GETDEFID: return MAKELRESULT(m_defId, DC_HASDEFID);
        case DM_SETDEFID: m_defId = static_cast<UINT>(wParam); return TRUE;
        case WM_INITDIALOG: return TRUE;
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

namespace {

// A child whose controls take part in its dialog's tab order: one marked as holding controls,
// as a dialog inside a dialog is (its pages, panels and forms).
bool HoldsControls(HWND child) {
    if (::GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) return true;
    return dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(child)) != nullptr;
}

// The dialog's tab stops in tab order: visible, enabled children with WS_TABSTOP, those inside
// children that hold controls in their place.
void CollectTabStops(HWND parent, std::vector<HWND>& stops) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(::GetWindowLongPtrA(child, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
        if (style & WS_TABSTOP)
            stops.push_back(child);
        else if (HoldsControls(child))
            CollectTabStops(child, stops);
    }
}

// Where the tab order of a dialog's controls runs: through the dialog that holds it, when it
// is itself a page or form inside another.
HWND TabOrderRoot(HWND dialog) {
    while ((::GetWindowLongPtrA(dialog, GWL_STYLE) & WS_CHILD) && HoldsControls(dialog) && ::GetParent(dialog))
        dialog = ::GetParent(dialog);
    return dialog;
}

// The focus on a control as the dialog manager puts it there: an edit's whole text selected.
void FocusTabItem(HWND control) {
    if (!control) return;
    ::SetFocus(control);
    if (::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageA(control, EM_SETSEL, 0, -1);
}

constexpr LRESULT kButtonCodes = DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON;

// The dialog's visible controls in tab order as the access keys see them: buttons and labels by
// their captions, the other tab stops as the controls a label's key moves to.
void CollectMnemonicItems(HWND parent, std::vector<HWND>& windows, std::vector<platform::ui::MnemonicItem>& items) {
    using platform::ui::MnemonicKind;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(::GetWindowLongPtrA(child, GWL_STYLE));
        if (!(style & WS_VISIBLE)) continue;
        const LRESULT code = ::SendMessageA(child, WM_GETDLGCODE, 0, 0);
        platform::ui::MnemonicItem item;
        item.enabled = !(style & WS_DISABLED);
        if (code & (kButtonCodes | DLGC_STATIC)) {
            item.kind = (code & DLGC_STATIC) ? MnemonicKind::kLabel : MnemonicKind::kButton;
            if (!(item.kind == MnemonicKind::kLabel && (style & SS_NOPREFIX))) {
                char caption[256] = {};
                ::GetWindowTextA(child, caption, sizeof(caption));
                item.key = platform::ui::MnemonicOf(caption);
            }
        } else if (!(style & WS_TABSTOP)) {
            if (HoldsControls(child)) CollectMnemonicItems(child, windows, items);
            continue;
        }
        windows.push_back(child);
        items.push_back(item);
    }
}

}  // namespace

BOOL DialogMnemonic(HWND dialog, const MSG* msg) {
    if (!dialog || !msg || !msg->hwnd || (msg->hwnd != dialog && !::IsChild(dialog, msg->hwnd))) return FALSE;
    // A letter alone is an access key only where a button has the keyboard (or none of the
    // dialog's controls has): a box, a list or a tree takes its letters as its own.
    const bool typing = msg->hwnd != dialog && !(::SendMessageA(msg->hwnd, WM_GETDLGCODE, 0, 0) & kButtonCodes);
    const char key = platform::ui::MnemonicKeyOf(*msg, typing);
    if (!key) return FALSE;
    const HWND root = TabOrderRoot(dialog);
    std::vector<HWND> windows;
    std::vector<platform::ui::MnemonicItem> items;
    CollectMnemonicItems(root, windows, items);
    int current = -1;
    for (HWND w = msg->hwnd; w && w != root && current < 0; w = ::GetParent(w))
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == w) current = static_cast<int>(i);
    const platform::ui::MnemonicHit hit = platform::ui::FindMnemonic(items, current, key);
    if (hit.act == platform::ui::MnemonicAct::kNone) return FALSE;
    const HWND target = windows[static_cast<size_t>(hit.item)];
    const LRESULT code = ::SendMessageA(target, WM_GETDLGCODE, 0, 0);
    if (hit.act == platform::ui::MnemonicAct::kPress && (code & kButtonCodes)) {
        // A check box or a radio button takes the keyboard with its press; a push button is
        // pressed where it is, as its click.
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) FocusTabItem(target);
        ::SendMessageA(target, BM_CLICK, 0, 0);
    } else {
        FocusTabItem(target);
    }
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    if (!::IsWindow(dialog)) return nullptr;
    std::vector<HWND> stops;
    CollectTabStops(dialog, stops);
    if (stops.empty()) return nullptr;
    // The stop that holds the control (a combo box's edit is inside the combo box).
    auto at = stops.end();
    for (HWND w = control; w && w != dialog && at == stops.end(); w = ::GetParent(w))
        at = std::find(stops.begin(), stops.end(), w);
    if (at == stops.end()) return previous ? stops.back() : stops.front();
    const size_t i = static_cast<size_t>(at - stops.begin()), n = stops.size();
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

void CDialog::NextDlgCtrl() const { FocusTabItem(::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE)); }
void CDialog::PrevDlgCtrl() const { FocusTabItem(::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE)); }
void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) ::SetFocus(control->m_hWnd);
}
void CDialog::SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

// ---- the dialog manager's functions ---------------------------------------------------------

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!dialog || !msg || !msg->hwnd) return FALSE;
    if (msg->hwnd != dialog && !::IsChild(dialog, msg->hwnd)) return FALSE;
    if (DialogMnemonic(dialog, msg)) return TRUE;
    // Tab and Shift+Tab move the focus through the tab stops (of the outer dialog too, for a
    // page inside one), unless the focus control takes Tab itself. The character the display makes of the key (it arrives as WM_CHAR of its own,
    // at the control the key left) goes with it.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_TAB) {
        MSG asKey = *msg;
        asKey.message = WM_KEYDOWN;
        const LRESULT code = msg->hwnd == dialog ? 0
                                                 : ::SendMessageA(msg->hwnd, WM_GETDLGCODE, VK_TAB,
                                                                  reinterpret_cast<LPARAM>(&asKey));
        if (!(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) && ::GetKeyState(VK_CONTROL) >= 0) {
            if (msg->message == WM_KEYDOWN)
                FocusTabItem(::GetNextDlgTabItem(TabOrderRoot(dialog), msg->hwnd, ::GetKeyState(VK_SHIFT) < 0));
            return TRUE;
        }
    }
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        // Asked of the dialog too when it holds the focus itself: a control drawn in it that the
        // keyboard reached takes Enter as its own.
        LRESULT code = ::SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            UINT id = IDCANCEL;
            HWND button = nullptr;
            if (msg->wParam == VK_RETURN && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                // The push button the keyboard is on is the one pressed, as its mark shows: Enter on
                // 取消 had pressed the default 确定.
                button = msg->hwnd;
                id = static_cast<UINT>(::GetDlgCtrlID(button));
            } else if (msg->wParam == VK_RETURN) {
                LRESULT def = ::SendMessageA(dialog, DM_GETDEFID, 0, 0);
                id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            }
            if (!button) button = ::GetDlgItem(dialog, static_cast<int>(id));
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            return TRUE;
        }
    }
    ::TranslateMessage(msg);
    ::DispatchMessageA(msg);
    return TRUE;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dialog))) {
        dlg->EndDialog(static_cast<int>(result));
        return TRUE;
    }
    if (!::IsWindow(dialog)) return FALSE;
    ::ShowWindow(dialog, SW_HIDE);
    return TRUE;
}
