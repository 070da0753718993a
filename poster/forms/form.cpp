/*
 * Builds dialog forms from native windows in code and runs them modally over an owner. Window
 * messages enter through a static procedure that finds the form in the window's user data and
 * passes them to a member handler, which turns them into the callbacks set on the form. ShowModal
 * pumps messages until Close clears the modal flag, and offers each one to the keyboard handling
 * before dispatching it. Label colours, fonts and link states are kept by control id and used when
 * a label paints. A control must be added before it can be made a link, and the form font set
 * before the controls that are to receive it.
 */
#include "poster/forms/form.h"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "platform/afx/cdialog.h"
#include "platform/afx/shell_open.h"
#include "platform/base/msgqueue.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "platform/ui/message.h"
#include "platform/ui/pump.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/winpos.h"

namespace poster::forms {
namespace {

constexpr char kFormClass[] = "PosterForm";

// The static initialiser runs once, even with several threads, so the first form registers the
// class and later ones reuse it.
void RegisterFormClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcA;  // replaced per window at WM_NCCREATE
        wc.lpszClassName = kFormClass;
        // A class brush may be a system colour index plus one instead of a brush handle; the one
        // keeps index 0 from reading as no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
}

DWORD StyleOf(TBorder border) {
    switch (border) {
        case TBorder::Dialog: return WS_POPUP | WS_CAPTION | WS_SYSMENU;
        case TBorder::DialogNoSysMenu: return WS_POPUP | WS_CAPTION;
        case TBorder::None: return WS_POPUP;
        case TBorder::Sizeable: return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    }
    return WS_POPUP;
}

// One sink serves all forms. It is built on first use, so it can be set before any form exists;
// while it is empty, errors are dropped.
std::function<void(const std::string&)>& ExceptionSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

// The own procedures of the labels made links, by window: a link outlives its form's pointer
// (the form lets go of its window before destroying it) and must still end as a label.
class TLinkProcs {
public:
    void Keep(HWND hwnd, WNDPROC proc) {
        std::lock_guard<std::mutex> g(lock_);
        procs_[hwnd] = proc;
    }
    WNDPROC Find(HWND hwnd) {
        std::lock_guard<std::mutex> g(lock_);
        auto it = procs_.find(hwnd);
        return it == procs_.end() ? nullptr : it->second;
    }
    // Window handles are reused by the system, so an entry must go with its window, or a later
    // window could be given a stale procedure.
    void Drop(HWND hwnd) {
        std::lock_guard<std::mutex> g(lock_);
        procs_.erase(hwnd);
    }

private:
    // The map is shared by the links of all forms, whatever thread they run on. Find hands out a
    // copy of the pointer, so the procedure is called with the lock released.
    std::mutex lock_;
    std::map<HWND, WNDPROC> procs_;
};

TLinkProcs& LinkProcs() {
    static TLinkProcs procs;
    return procs;
}

std::function<void(TForm&)>& ShownHook() {
    static std::function<void(TForm&)> hook;
    return hook;
}

}  // namespace

void SetFormExceptionSink(std::function<void(const std::string&)> sink) { ExceptionSink() = std::move(sink); }

void OpenWebAddress(HWND owner, const std::string& address) {
    // Searching backwards from position 0 tests the prefix only. The match is case-sensitive, and
    // any other address is ignored without a message.
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return;
    platform::afx::ShellOpenForUser(owner, address.c_str());
}

namespace testing {
void SetFormShownHook(std::function<void(TForm&)> hook) { ShownHook() = std::move(hook); }
}  // namespace testing

TForm::TForm(HWND owner, const std::string& caption, int clientWidth, int clientHeight, TBorder border,
             TPosition position)
    : owner_(owner), position_(position) {
    RegisterFormClass();
    const DWORD style = StyleOf(border) | WS_CLIPCHILDREN;
    // The size asked for is the inside of the window. The rectangle grows outwards, its left and
    // top going negative: with 3-pixel borders and a 20-pixel caption, 300 by 200 becomes -3, -23,
    // 303, 203, hence the differences below, 306 by 226.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    hwnd_ = CreateWindowExA(0, kFormClass, caption.c_str(), style, 0, 0, frame.right - frame.left,
                            frame.bottom - frame.top, owner, nullptr, nullptr, nullptr);
    if (hwnd_) {
        // The pointer goes in before the procedure, so Proc finds its form from the first message.
        // Messages sent during creation have already gone to DefWindowProcA and reach no callback.
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm::Proc));
    }
}

TForm::~TForm() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // With the pointer cleared, Proc and LinkProc fall back to default handling, so the
        // messages sent by DestroyWindow do not call into a form being destroyed. Fonts and
        // brushes are deleted only after the windows that use them.
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (auto& [key, font] : fonts_) DeleteObject(font);
    if (formFont_) DeleteObject(formFont_);
    for (auto& [key, brush] : brushes_) DeleteObject(brush);
}

void TForm::SetFormFont(const char* face, int points, BYTE charset) {
    LOGFONTA lf{};
    GetObjectA(platform::controls::DefaultControlFont(), sizeof(lf), &lf);
    // For 8 points, 768 + 36 = 804, and 804 / 72 gives 11. The minus sign asks for that character
    // height rather than a cell height.
    lf.lfHeight = -(points * 96 + 36) / 72;  // points at 96 pixels an inch, rounded
    lf.lfWidth = 0;
    lf.lfCharSet = charset;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", face);
    HFONT font = CreateFontIndirectA(&lf);
    // On failure the previous form font and the fonts derived from it stay in use.
    if (!font) return;
    // The derived fonts are made again from the new base.
    for (auto& [key, derived] : fonts_) DeleteObject(derived);
    fonts_.clear();
    if (formFont_) DeleteObject(formFont_);
    formFont_ = font;
}

HFONT TForm::FormFont() const { return formFont_ ? formFont_ : platform::controls::DefaultControlFont(); }

// For a child window the menu parameter carries the control id, by which Item finds it later. Only
// WS_CHILD is added to the style, so visibility and tab stop are up to the caller.
HWND TForm::Add(const char* cls, const std::string& text, DWORD style, int x, int y, int w, int h, int id) {
    HWND child = CreateWindowExA(0, cls, text.c_str(), WS_CHILD | style, x, y, w, h, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (child && formFont_) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
    return child;
}

HWND TForm::Item(int id) const { return GetDlgItem(hwnd_, id); }

std::string TForm::Text(int id) const {
    HWND item = Item(id);
    if (!item) return {};
    // One character more than the length, for the null that GetWindowTextA writes; the resize then
    // cuts the string to the count really copied.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TForm::SetText(int id, const std::string& text) {
    if (HWND item = Item(id)) SetWindowTextA(item, text.c_str());
}

void TForm::Show(int id, bool shown) {
    if (HWND item = Item(id)) ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

void TForm::Enable(int id, bool enabled) {
    if (HWND item = Item(id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

void TForm::SetCaption(const std::string& caption) { SetWindowTextA(hwnd_, caption.c_str()); }

void TForm::SetDefaultButton(int id) {
    // The default button draws its heavier frame from its style.
    auto restyle = [this](int button, bool isDefault) {
        HWND item = Item(button);
        if (!item) return;
        const LONG style = GetWindowLongA(item, GWL_STYLE);
        // The low four bits hold the button type and are replaced as a whole; the other style
        // bits, such as visibility and tab stop, are kept.
        SetWindowLongA(item, GWL_STYLE, (style & ~0x0FL) | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
        InvalidateRect(item, nullptr, FALSE);
    };
    if (default_ && default_ != id) restyle(default_, false);
    default_ = id;
    restyle(id, true);
}

HFONT TForm::FontFor(bool bold, bool underline) {
    if (!bold && !underline) return FormFont();
    // Bit 0 of the key is bold and bit 1 underline, so both together are key 3. Key 0 is not used,
    // as the plain font is the form's own. Each font is made on first request and belongs to the
    // form.
    HFONT& font = fonts_[(bold ? 1 : 0) | (underline ? 2 : 0)];
    if (!font) {
        LOGFONTA lf{};
        GetObjectA(FormFont(), sizeof(lf), &lf);
        if (bold) lf.lfWeight = FW_BOLD;
        lf.lfUnderline = underline ? 1 : 0;
        font = CreateFontIndirectA(&lf);
    }
    return font;
}

void TForm::SetLabelBackground(int id, COLORREF color) {
    // Labels of one colour share a brush, which the form owns until its destructor.
    HBRUSH& brush = brushes_[color];
    if (!brush) brush = CreateSolidBrush(color);
    auto it = labels_.find(id);
    // A label not styled before starts with the system text colour, so that setting a background
    // does not alter its text.
    if (it == labels_.end()) it = labels_.emplace(id, LabelStyle{GetSysColor(COLOR_BTNTEXT), false}).first;
    it->second.background = brush;
    if (HWND item = Item(id)) InvalidateRect(item, nullptr, FALSE);
}

void TForm::SetLabelStyle(int id, COLORREF color, bool bold) {
    // An existing entry keeps its background and underline; a new one is created if the label had
    // none.
    LabelStyle& style = labels_[id];
    style.color = color;
    style.bold = bold;
    if (HWND item = Item(id)) {
        SendMessageA(item, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(bold, style.underline)), TRUE);
        InvalidateRect(item, nullptr, FALSE);
    }
}

void TForm::SetLink(int id, COLORREF normal, COLORREF hover) {
    HWND item = Item(id);
    // A second call for the same id must do nothing: it would record LinkProc as the label's own
    // procedure, and LinkProc would then call itself without end.
    if (!item || links_.count(id)) return;
    // Kept before the swap, because LinkProc looks the procedure up on each message.
    LinkProcs().Keep(item, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(item, GWLP_WNDPROC)));
    links_[id] = {normal, hover};
    SetWindowLongPtrA(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm::LinkProc));
    SetLabelStyle(id, normal, false);
}

COLORREF TForm::LabelColor(int id) const {
    auto it = labels_.find(id);
    return it == labels_.end() ? GetSysColor(COLOR_BTNTEXT) : it->second.color;
}

bool TForm::LabelUnderlined(int id) const {
    auto it = labels_.find(id);
    return it != labels_.end() && it->second.underline;
}

void TForm::Hover(int id, bool over) {
    auto link = links_.find(id);
    if (link == links_.end()) return;
    LabelStyle& style = labels_[id];
    if (style.underline == over) return;
    // Set before SetLabelStyle, which reads the underline from this entry to choose the font.
    style.underline = over;
    SetLabelStyle(id, over ? link->second.hover : link->second.normal, style.bold);
}

LRESULT CALLBACK TForm::LinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const WNDPROC own = LinkProcs().Find(hwnd);
    if (!own) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // This is the last message a window gets, so the entry is dropped here. The procedure was
    // copied out above and can still be called.
    if (msg == WM_NCDESTROY) {
        LinkProcs().Drop(hwnd);
        return CallWindowProcA(own, hwnd, msg, wParam, lParam);
    }
    auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrA(GetParent(hwnd), GWLP_USERDATA));
    const int id = GetDlgCtrlID(hwnd);
    if (!self || !self->links_.count(id)) return CallWindowProcA(own, hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_SETCURSOR:
            // Returning TRUE ends the cursor handling, so that the default arrow does not replace
            // the hand.
            SetCursor(LoadCursorA(nullptr, IDC_HAND));
            return TRUE;
        case WM_MOUSEMOVE:
            // The underline doubles as the mark that the mouse is inside. Leave tracking lasts for
            // one WM_MOUSELEAVE only, so it is requested again on each entry, but not on each
            // move.
            if (!self->LabelUnderlined(id)) {
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof(track);
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hwnd;
                TrackMouseEvent(&track);
                self->Hover(id, true);
            }
            break;
        case WM_MOUSELEAVE: self->Hover(id, false); break;
        default: break;
    }
    return CallWindowProcA(own, hwnd, msg, wParam, lParam);
}

void TForm::StartTimer(UINT_PTR id, UINT ms) { SetTimer(hwnd_, id, ms, nullptr); }
void TForm::StopTimer(UINT_PTR id) { KillTimer(hwnd_, id); }

int TForm::ShowModal() {
    if (!hwnd_) return IDCANCEL;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (position_ == TPosition::OwnerCenter && owner_ && IsWindow(owner_)) GetWindowRect(owner_, &area);
    RECT self{};
    GetWindowRect(hwnd_, &self);
    const int w = self.right - self.left, h = self.bottom - self.top;
    // Centred on the owner or the screen: over an area from 100 to 900, a form 300 wide starts at
    // 100 + (800 - 300) / 2 = 350.
    SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Only an owner disabled here is enabled again at the end. One that an outer dialog had
    // already disabled stays so.
    const bool ownerWasEnabled = owner_ && IsWindow(owner_) && IsWindowEnabled(owner_);
    if (ownerWasEnabled) EnableWindow(owner_, FALSE);
    modal_ = true;
    closing_ = false;
    // If the loop ends by a quit request or the loss of the window, the caller sees a cancel.
    result_ = IDCANCEL;
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (HWND first = Item(focus_)) SetFocus(first);
    else SetFocus(hwnd_);
    const HWND self_hwnd = hwnd_;
    // Runs with modal_ already set, so a Close from this callback clears it and the loop below is
    // not entered.
    if (OnShow) OnShow();
    if (ShownHook()) ShownHook()(*this);
    MSG msg;
    platform::ui::ModalMessages messages(self_hwnd);
    while (modal_ && IsWindow(self_hwnd)) {
        const BOOL got = messages.Get(&msg);
        if (got <= 0) {
            // A quit request ends this loop and is left for the loop outside.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (DialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    modal_ = false;
    // The owner is enabled before the form is hidden; a disabled owner could not take the
    // activation, which would pass to some other window.
    if (ownerWasEnabled && IsWindow(owner_)) {
        EnableWindow(owner_, TRUE);
        SetForegroundWindow(owner_);
    }
    if (IsWindow(self_hwnd)) ShowWindow(self_hwnd, SW_HIDE);
    return result_;
}

// Handles what is waiting and returns without blocking, so that long work on this thread can keep
// the windows responsive.
void TForm::PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit request has been removed from the queue, so it is posted again for the loop
        // outside.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (DialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void TForm::Close(int result) {
    // OnCloseQuery may show a message box or call Close itself; the flag makes such a nested call
    // return at once. If the query refuses, the result and the modal state stay as they were.
    if (closing_) return;
    closing_ = true;
    const bool agreed = !OnCloseQuery || OnCloseQuery();
    closing_ = false;
    if (!agreed) return;
    result_ = result;
    // A modal form is only flagged here; ShowModal hides it once the owner is enabled again.
    if (modal_) modal_ = false;
    else ShowWindow(hwnd_, SW_HIDE);
    // Wakes the modal loop, which may be waiting for a message.
    PostMessageA(hwnd_, WM_NULL, 0, 0);
}

void TForm::Press(int id) {
    HWND item = Item(id);
    // A disabled or hidden button cannot be pressed from the keyboard. Escape closes the form
    // directly only if it has no control with the id IDCANCEL.
    if (item && IsWindowEnabled(item) && IsWindowVisible(item)) {
        if (OnClick) OnClick(id);
    } else if (!item && id == IDCANCEL) {
        Close(IDCANCEL);
    }
}

// Tab and Shift+Tab: the next (previous) visible, enabled control with WS_TABSTOP, in z-order,
// wrapping round.
void TForm::NextTabStop(bool forward) {
    std::vector<HWND> stops;
    for (HWND w = GetWindow(hwnd_, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if ((GetWindowLongA(w, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(w) && IsWindowEnabled(w)) stops.push_back(w);
    if (stops.empty()) return;
    // The focus may lie deeper, as in the edit field inside a combo box, so climb to the direct
    // child of the form.
    HWND focus = GetFocus();
    while (focus && GetParent(focus) != hwnd_) focus = GetParent(focus);
    // One past the end stands for a focus on none of the stops; Tab then starts at the first and
    // Shift+Tab at the last.
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus) at = i;
    const size_t n = stops.size();
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: with three
    // stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    const size_t next = at == n ? (forward ? 0 : n - 1) : (forward ? (at + 1) % n : (at + n - 1) % n);
    SetFocus(stops[next]);
}

// True means the message is used up, and the loops then neither translate nor dispatch it.
bool TForm::DialogKey(const MSG& msg) {
    if (DialogMnemonic(hwnd_, &msg)) return true;  // a caption's "&" key, as in every dialog
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
        // A control that wants the Tab character for itself says so in its answer to
        // WM_GETDLGCODE, and the key is left to it.
        if (msg.hwnd != hwnd_ && (SendMessageA(msg.hwnd, WM_GETDLGCODE, VK_TAB, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
            return false;
        NextTabStop(!(GetKeyState(VK_SHIFT) & 0x8000));
        return true;
    }
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE)) return false;
    if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
    // A multi-line edit keeps its Enter.
    if (msg.wParam == VK_RETURN && msg.hwnd != hwnd_ && (SendMessageA(msg.hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS))
        return false;
    const int id = msg.wParam == VK_RETURN ? default_ : cancel_;
    // Without a button set for the key, it goes on to the focused control as ordinary input.
    if (!id) return false;
    Press(id);
    return true;
}

LRESULT CALLBACK TForm::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // An error in an event is reported and ends that event only; the form goes on.
    try {
        return self->Handle(msg, wParam, lParam);
    } catch (const std::exception& e) {
        if (ExceptionSink()) ExceptionSink()(e.what());
    } catch (...) {
        if (ExceptionSink()) ExceptionSink()("unknown error");
    }
    return 0;
}

LRESULT TForm::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CLOSE:
            Close(IDCANCEL);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // BN_CLICKED is 0, the same code a menu command carries; only a control's message has
            // its window in lParam, which tells the two apart.
            if (lParam && (code == BN_CLICKED)) {
                if (OnClick) OnClick(id);
            } else if (OnCommand) {
                OnCommand(id, code);
            }
            return 0;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            return OnNotify && header ? OnNotify(static_cast<int>(header->idFrom), header) : 0;
        }
        case WM_TIMER:
            if (OnTimer) OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        case WM_SIZE:
            if (OnResize) OnResize();
            return 0;
        case WM_CTLCOLORSTATIC: {
            auto it = labels_.find(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            if (it == labels_.end()) break;
            SetTextColor(reinterpret_cast<HDC>(wParam), it->second.color);
            // Keeps the text from painting its own box, so the brush returned below shows behind
            // it.
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(it->second.background ? it->second.background : GetSysColorBrush(COLOR_BTNFACE));
        }
        default:
            // A true answer from OnMessage ends the message; otherwise it goes on to the default
            // procedure.
            if (msg >= WM_APP && OnMessage && OnMessage(msg, wParam, lParam)) return 0;
            break;
    }
    return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

}  // namespace poster::forms
