// The control window and its "Internet Explorer_Server" child: painting, scrolling, mouse and
// keys. In design mode input goes to the editing model; in browse mode links are followed.
#include "platform/html/browser/browser_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/base/codepage.h"
#include "platform/base/text_case.h"
#include "platform/controls/scrollbar.h"
#include "platform/html/editing/editing.h"
#include "platform/html/objects/mshtml.h"
#include "platform/ui/caret.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace platform::html {
namespace {

// Pixels for one arrow key or scroll-bar arrow. It is also the overlap kept when paging, and a
// wheel notch moves three of these.
constexpr int kLineStep = 20;
constexpr int kCaretWidth = 1;

// Compares without regard to case, as Windows itself treats class names. A null window matches
// nothing.
bool ClassIs(HWND hwnd, const char* name) {
    char buffer[128] = {};
    return hwnd && GetClassNameA(hwnd, buffer, sizeof buffer) > 0 && strcasecmp(buffer, name) == 0;
}

// Reads the pointer that ControlProc keeps in the control's extra bytes. It is null before
// WM_NCCREATE has stored it and after WM_NCDESTROY has cleared it, so callers have to allow for
// null.
Browser* OfControl(HWND hwnd) { return reinterpret_cast<Browser*>(GetWindowLongPtrA(hwnd, 0)); }

bool KeyHeld(int vk) { return GetKeyState(vk) < 0; }

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DocumentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

// Accepts either window of the pair: the document child is first replaced by its parent, since
// only the control carries the pointer. The class is checked before the extra bytes are read,
// because in a foreign window they would mean something else.
Browser* BrowserOfWindow(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    if (ClassIs(hwnd, kDocumentWindowClass)) hwnd = GetParent(hwnd);
    if (ClassIs(hwnd, kBrowserClassName) || ClassIs(hwnd, kBrowserClassId)) return OfControl(hwnd);
    return nullptr;
}

void RegisterBrowserWindowClasses() {
    WNDCLASSA control{};
    control.style = CS_DBLCLKS | CS_GLOBALCLASS;
    control.lpfnWndProc = ControlProc;
    // Room for the one Browser pointer that OfControl reads at offset 0.
    control.cbWndExtra = sizeof(void*);
    control.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    control.lpszClassName = kBrowserClassName;
    RegisterClassA(&control);
    WNDCLASSA doc{};
    // Without CS_DBLCLKS Windows would send a second plain press instead of WM_LBUTTONDBLCLK, and
    // selecting a word by double click would stop working.
    doc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    doc.lpfnWndProc = DocumentProc;
    doc.hCursor = nullptr;  // set per point (links, text in design mode)
    doc.lpszClassName = kDocumentWindowClass;
    RegisterClassA(&doc);
}

Browser::Impl::Impl() : view(std::make_unique<View>()) {}

// The load is told to stop before the join, so that the wait is short. The join itself is
// required: destroying a std::thread that is still joinable terminates the program.
Browser::Impl::~Impl() {
    if (httpLoad) httpLoad->stop.Stop();
    if (loader.joinable()) loader.join();
}

// ---- showing ------------------------------------------------------------------------------------

int Browser::Impl::ClientWidth() const {
    RECT rc{};
    if (docHwnd) GetClientRect(docHwnd, &rc);
    // The scroll bar's share is taken off, so the result depends on whether the bar is shown. It
    // is kept at 1 or more, so layout gets a positive width.
    return std::max(1, static_cast<int>(rc.right - rc.left) - platform::controls::OwnScrollBarExtent(docHwnd, SB_VERT));
}

int Browser::Impl::ClientHeight() const {
    RECT rc{};
    if (docHwnd) GetClientRect(docHwnd, &rc);
    return std::max(0, static_cast<int>(rc.bottom - rc.top));
}

// Lays the page out for the current width, updates the bar, then checks whether that changed the
// width. The limit of two passes also ends the case where the bar would come and go with each
// layout.
void Browser::Impl::Relayout() {
    if (!page) return;
    // A bar that appears or goes changes the width: at most a second pass.
    for (int pass = 0; pass < 2; ++pass) {
        int width = ClientWidth();
        view->Layout(page->Doc(), width);
        UpdateScrollBar();
        if (ClientWidth() == width) break;
    }
}

// Fits the bar to the laid-out height and pulls scrollY back into range when the page has become
// shorter. The range's end is inclusive: with content 1000 high and a window of 300, nMax is 999
// and the last position is 999 - 300 + 1 = 700, the same as maxScroll.
void Browser::Impl::UpdateScrollBar() {
    if (!docHwnd) return;
    int height = page ? view->ContentHeight() : 0;
    int page_ = ClientHeight();
    int maxScroll = std::max(0, height - page_);
    scrollY = std::clamp(scrollY, 0, maxScroll);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, height - 1);
    si.nPage = static_cast<UINT>(std::max(1, page_));
    si.nPos = scrollY;
    SetScrollInfo(docHwnd, SB_VERT, &si, TRUE);
    platform::controls::PlaceOwnScrollBars(docHwnd);
}

// Callers may pass any position, even a negative one or the full content height, because it is
// clamped here. The layout is refreshed first so that the clamp uses the current height. The caret
// is a window-level object and has to be moved along with the content.
void Browser::Impl::ScrollTo(int y) {
    if (!docHwnd) return;
    Relayout();
    int maxScroll = std::max(0, (page ? view->ContentHeight() : 0) - ClientHeight());
    y = std::clamp(y, 0, maxScroll);
    if (y == scrollY) return;
    scrollY = y;
    SetScrollPos(docHwnd, SB_VERT, scrollY, TRUE);
    InvalidateRect(docHwnd, nullptr, FALSE);
    UpdateCaret();
}

// Shows the caret only for a focused page in design mode with a collapsed selection that has a
// caret rectangle; otherwise it is removed. Call it after whatever changes one of these, or the
// scroll position.
void Browser::Impl::UpdateCaret() {
    if (!docHwnd) return;
    bool want = focused && page && page->DesignMode();
    Range sel;
    RECT rect{};
    if (want) {
        Relayout();
        sel = page->Selection();
        want = sel.Collapsed() && view->CaretRect(sel.end, &rect);
    }
    if (!want) {
        // DestroyCaret acts on the caret of the whole message queue, so it is called only when
        // this browser made one.
        if (caretMade) DestroyCaret();
        caretMade = false;
        return;
    }
    int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
    // A caret's size is fixed when it is created, so moving to a line of another height needs a
    // new one.
    if (caretMade) DestroyCaret();
    CreateCaret(docHwnd, nullptr, kCaretWidth, height);
    caretMade = true;
    // The rectangle is in canvas coordinates, measured from the top of the page, while the caret
    // is placed in window coordinates.
    SetCaretPos(rect.left, rect.top - scrollY);
    ShowCaret(docHwnd);
}

// Scrolls by the least amount that shows the caret. With scrollY 100 and a window 300 high, a
// caret whose bottom is at 420 scrolls to 120, and one whose top is at 80 scrolls to 80.
void Browser::Impl::ScrollCaretIntoView() {
    if (!page || !docHwnd) return;
    Relayout();
    Range sel = page->Selection();
    RECT rect{};
    if (!view->CaretRect(sel.end, &rect)) return;
    int h = ClientHeight();
    if (rect.top < scrollY) ScrollTo(rect.top);
    else if (rect.bottom > scrollY + h) ScrollTo(rect.bottom - h);
}

// Takes a mask of changes and handles them in dependency order: the old layout is dropped, the new
// one is made, the view scrolls by it, and the caret is placed last, when both layout and scroll
// position are settled.
void Browser::Impl::OnPageChanged(unsigned changes) {
    if (changes & kPageDocument) view->Invalidate();
    if (changes & (kPageContent | kPageDocument | kPageRefresh)) Relayout();
    if ((changes & kPageSelection) && page && page->DesignMode()) ScrollCaretIntoView();
    if (changes & (kPageSelection | kPageDesignMode | kPageContent | kPageDocument)) UpdateCaret();
    if (docHwnd) InvalidateRect(docHwnd, nullptr, FALSE);
}

namespace {

Browser::Impl* ImplOf(HWND docHwnd) {
    Browser* b = BrowserOfWindow(docHwnd);
    return b ? &b->impl() : nullptr;
}

// Turns a mouse message's window point into a canvas point. The halves go through short because a
// captured mouse can be left of or above the window: 0xFFFB has to read as -5, not 65531.
POINT CanvasPoint(const Browser::Impl& s, LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) + s.scrollY};
}

// Records the current event on the page. Mouse events find their source by position; key events
// pass (-1, -1) and take the element holding the start of the selection. When neither gives an
// element, the body is the source.
void SetPageEvent(Browser::Impl& s, const char* type, POINT canvas, long button, long key) {
    if (!s.page) return;
    Page::Event e;
    e.type = type;
    e.button = button;
    e.keyCode = key;
    e.clientX = canvas.x;
    e.clientY = canvas.y - s.scrollY;
    // Only a point negative on both axes counts as having no position, so a mouse point just left
    // of the window still goes through the hit test.
    if (canvas.x >= 0 || canvas.y >= 0) {
        e.source = s.view->ElementAt(canvas);
    } else {
        Range sel = s.page->Selection();
        Node* n = sel.start.node;
        e.source = n && n->IsText() ? n->Parent() : n;
    }
    if (!e.source) e.source = s.page->Doc().Body();
    s.page->SetCurrentEvent(e);
}

// The word around a position inside its text (CJK runs count as one word).
Range WordAt(const Position& pos) {
    // Outside text there is no word, so the result is a collapsed range at the position.
    if (!pos.node || !pos.node->IsText()) return {pos, pos};
    const std::string& s = pos.node->Data();
    // Works on UTF-8 bytes, where each byte of a non-ASCII character is 0x80 or above and so
    // counts as part of a word. In "ab, c", offset 1 grows to the range 0 to 2.
    auto isWordByte = [&](size_t i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        return c >= 0x80 || std::isalnum(c) || c == '_';
    };
    size_t a = std::min(pos.offset, s.size()), b = a;
    while (a > 0 && isWordByte(a - 1)) --a;
    while (b < s.size() && isWordByte(b)) ++b;
    // Back to character boundaries (UTF-8 continuation bytes never start a character).
    while (a > 0 && (static_cast<unsigned char>(s[a]) & 0xC0) == 0x80) --a;
    while (b < s.size() && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) ++b;
    return {{pos.node, a}, {pos.node, b}};
}

// Finds the line whose box holds the rectangle's top left corner. One pixel of slack at each side
// admits a caret standing on the edge, and an empty line counts as one pixel high. The pointer
// leads into the tree's own list, so it must not be kept across a layout.
const LineBox* LineOfRect(const LayoutTree& tree, const RECT& r) {
    for (const LineBox& line : tree.lines)
        if (r.top >= line.top && r.top < line.top + std::max(1, line.height) && r.left >= line.left - 1 &&
            r.left <= line.right + 1)
            return &line;
    return nullptr;
}

// Links within the page and addresses that CP936 cannot express are ignored. A "_blank" target
// goes to OpenExternal before the kind of address is looked at; the other links navigate this
// browser only for http, file and blank addresses.
void FollowLink(Browser::Impl& s, Node* link) {
    if (!link || !s.page) return;
    std::string href;
    if (!TryUtf8ToCp936(link->AttrOr("href"), href)) return;
    if (href.empty() || href[0] == '#') return;
    std::string target = s.page->ResolveUrl(href);
    const std::string where = platform::LowerAscii(link->AttrOr("target"));
    ResolvedUrl r = ResolveUrl(target);
    if (where == "_blank") {
        Browser::OpenExternal(target);
        return;
    }
    if (r.kind == UrlKind::kHttp || r.kind == UrlKind::kFile || r.kind == UrlKind::kBlank) s.self->Navigate(target);
}

// Keys in design mode; true when handled.
bool DesignKey(Browser::Impl& s, UINT vk) {
    // The caller must have checked that there is a page.
    Page& page = *s.page;
    Editor editor(page);
    bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
    bool vertical = vk == VK_UP || vk == VK_DOWN;
    // caretX remembers the column in which a run of Up and Down presses began, so that passing a
    // short line does not lose it. Other keys reset it to -1, meaning not set.
    if (!vertical) s.caretX = -1;
    if (ctrl) {
        ULONG command = 0;
        switch (vk) {
            case 'A': command = IDM_SELECTALL; break;
            case 'C': command = IDM_COPY; break;
            case 'X': command = IDM_CUT; break;
            case 'V': command = IDM_PASTE; break;
            case 'Z': command = IDM_UNDO; break;
            case 'Y': command = IDM_REDO; break;
            case 'B': command = IDM_BOLD; break;
            case 'I': command = IDM_ITALIC; break;
            case 'U': command = IDM_UNDERLINE; break;
            case VK_HOME: editor.MoveCaret(Editor::Unit::kDocumentStart, 1, shift); return true;
            case VK_END: editor.MoveCaret(Editor::Unit::kDocumentEnd, 1, shift); return true;
            case VK_LEFT: editor.MoveCaret(Editor::Unit::kWord, -1, shift); return true;
            case VK_RIGHT: editor.MoveCaret(Editor::Unit::kWord, 1, shift); return true;
            default: break;
        }
        // A Ctrl combination without a command falls through to the plain keys below, so
        // Ctrl+Backspace deletes as Backspace does.
        if (command) {
            editor.Exec(command, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
            return true;
        }
    }
    switch (vk) {
        case VK_LEFT: editor.MoveCaret(Editor::Unit::kCharacter, -1, shift); return true;
        case VK_RIGHT: editor.MoveCaret(Editor::Unit::kCharacter, 1, shift); return true;
        case VK_UP:
        case VK_DOWN: {
            s.Relayout();
            Range sel = page.Selection();
            RECT r{};
            if (!s.view->CaretRect(sel.end, &r)) return true;
            if (s.caretX < 0) s.caretX = r.left;
            // Aims just outside the caret's own line to reach its neighbour: a caret from 40 to 56
            // gives y 38 for Up and 57 for Down. The column is the remembered one, not the caret's
            // present left edge.
            POINT target{s.caretX, vk == VK_UP ? r.top - 2 : r.bottom + 1};
            if (target.y < 0) target.y = 0;
            Position p = s.view->HitTest(target);
            if (!p.node) return true;
            // Shift keeps the start of the selection and moves its end, which is also the end the
            // caret rectangle was taken from.
            if (shift) page.SetSelection({sel.start, p});
            else page.SetCaret(p);
            return true;
        }
        case VK_HOME:
        case VK_END: {
            s.Relayout();
            Range sel = page.Selection();
            RECT r{};
            const LineBox* line = s.view->CaretRect(sel.end, &r) ? LineOfRect(s.view->Tree(), r) : nullptr;
            // With no caret rectangle, or none that falls in a line box, the editor finds the
            // line's start or end instead.
            if (!line) {
                editor.MoveCaret(vk == VK_HOME ? Editor::Unit::kLineStart : Editor::Unit::kLineEnd, 1, shift);
                return true;
            }
            // A point far beyond the line's edge, at the line's own height, makes the hit test
            // settle on that end of the visual line, even where the text merely wraps.
            POINT target{vk == VK_HOME ? line->left - 1000 : line->right + 1000, line->top};
            Position p = s.view->HitTest(target);
            if (shift) page.SetSelection({sel.start, p});
            else page.SetCaret(p);
            return true;
        }
        case VK_BACK: editor.DeleteBackward(); return true;
        case VK_DELETE: editor.DeleteForward(); return true;
        case VK_RETURN:
            if (shift) editor.InsertLineBreak();
            else editor.InsertParagraph();
            return true;
        default: return false;
    }
}

bool BrowseKey(Browser::Impl& s, UINT vk) {
    int h = s.ClientHeight();
    switch (vk) {
        case VK_UP: s.ScrollTo(s.scrollY - kLineStep); return true;
        case VK_DOWN: s.ScrollTo(s.scrollY + kLineStep); return true;
        // Paging keeps one line step in view: a window 300 high moves by 280. In a very low window
        // the move is still a whole line step, so the key does not stall or go backwards.
        case VK_PRIOR: s.ScrollTo(s.scrollY - std::max(kLineStep, h - kLineStep)); return true;
        case VK_NEXT:
        case VK_SPACE: s.ScrollTo(s.scrollY + std::max(kLineStep, h - kLineStep)); return true;
        case VK_HOME: s.ScrollTo(0); return true;
        // Asks for more than the last position; ScrollTo clamps it to the bottom.
        case VK_END: s.ScrollTo(s.view->ContentHeight()); return true;
        default: break;
    }
    // Copying and selecting all work in browse mode too, through the same editor commands as in
    // design mode.
    if (KeyHeld(VK_CONTROL) && (vk == 'A' || vk == 'C')) {
        Editor editor(*s.page);
        editor.Exec(vk == 'A' ? IDM_SELECTALL : IDM_COPY, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
        return true;
    }
    return false;
}

// Characters arrive as single CP936 bytes, so a Chinese character takes two calls: for D6 D0 the
// first call stores the lead byte and returns, and the second inserts the character as UTF-8.
void TypeChar(Browser::Impl& s, unsigned char ch) {
    if (!s.page || !s.page->DesignMode()) return;
    const std::string gbk = s.typed.Feed(ch);
    if (gbk.empty()) return;  // a lead byte waits for its trail
    // Enter, Backspace, Tab and control keys come as WM_KEYDOWN.
    if (gbk.size() == 1 && (ch < 0x20 || ch == 0x7F)) return;
    std::string utf8;
    if (!TryCp936ToUtf8(gbk, utf8)) return;
    Editor(*s.page).InsertText(utf8);
}

// Lays out before painting, since the content may have changed since the last layout. The
// selection is handed over by pointer, so the local range has to live until Paint returns.
void Draw(HWND, Browser::Impl& s, HDC dc, const PAINTSTRUCT& ps) {
    if (s.page) {
        s.Relayout();
        Range sel = s.page->Selection();
        View::PaintOptions options;
        options.selection = &sel;
        // In browse mode the selection is painted as focused even when another window has the
        // focus.
        options.focused = s.focused || !s.page->DesignMode();
        s.view->Paint(dc, ps.rcPaint, 0, s.scrollY, options);
    } else {
        HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        FillRect(dc, &ps.rcPaint, white);
    }
}

// ---- the document window's messages ----------------------------------------------------------

void Resized(HWND hwnd, Browser::Impl& s) {
    s.Relayout();
    InvalidateRect(hwnd, nullptr, FALSE);
    s.UpdateCaret();
}

bool FocusMoved(HWND, Browser::Impl& s, bool gained) {
    // A drag must not go on after the focus has left, or later mouse moves would still change the
    // selection.
    if (!gained) s.dragging = false;
    s.UpdateCaret();
    return true;
}

// The document window's state is its browser's, made and freed with the control window. The
// caret is the browser's too: shown only in design mode (UpdateCaret).
const platform::controls::CommonHandlers<Browser::Impl> kDocumentCommon{.borrowed = ImplOf,
                                                                        .draw = Draw,
                                                                        .resized = Resized,
                                                                        .focused = &Browser::Impl::focused,
                                                                        .focus = FocusMoved};

// The control keeps every key but two: an editing document inserts nothing for Tab, so Tab and
// Shift+Tab are left to the dialog, as a box with line breaks leaves them, to move on to the
// window's other controls; kept here, they held a user without a mouse in the document. Esc does
// nothing in it either, and goes to the dialog as from any of its boxes (a box with line breaks
// closes its dialog on Esc too): in the composer's 内容 it did nothing while in 标题 it asked to
// close. (Enter, Delete, Backspace and the Ctrl keys stay the editor's.) `lParam` is the key's
// message, as the dialog manager asks.
LRESULT DialogCode(const Browser::Impl* s, LPARAM lParam) {
    LRESULT code = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Zero when the dialog manager asks in general and not about a particular key; the full set of
    // flags is returned then.
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE) && s && s->page &&
        s->page->DesignMode())
        code &= ~DLGC_WANTALLKEYS;
    return code;
}

LRESULT OnGetDlgCode(HWND, Browser::Impl& s, WPARAM, LPARAM lParam) { return DialogCode(&s, lParam); }

// Each request becomes a target position for ScrollTo, which clamps it, so none of the cases
// checks a limit.
LRESULT OnVScroll(HWND hwnd, Browser::Impl& s, WPARAM wParam, LPARAM) {
    int h = s.ClientHeight();
    switch (LOWORD(wParam)) {
        case SB_LINEUP: s.ScrollTo(s.scrollY - kLineStep); break;
        case SB_LINEDOWN: s.ScrollTo(s.scrollY + kLineStep); break;
        case SB_PAGEUP: s.ScrollTo(s.scrollY - std::max(kLineStep, h - kLineStep)); break;
        case SB_PAGEDOWN: s.ScrollTo(s.scrollY + std::max(kLineStep, h - kLineStep)); break;
        case SB_TOP: s.ScrollTo(0); break;
        case SB_BOTTOM: s.ScrollTo(s.view->ContentHeight()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            // The thumb position is read from the scroll info because the message carries only 16
            // bits of it, which is too little for a page higher than 65535 pixels.
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(hwnd, SB_VERT, &si)) s.ScrollTo(si.nTrackPos);
            break;
        }
        default: break;
    }
    return 0;
}

LRESULT OnMouseWheel(HWND, Browser::Impl& s, WPARAM wParam, LPARAM) {
    int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // One notch is a delta of 120, hence 60 pixels, and turning away from the user scrolls up.
    // Multiplying before dividing keeps the small deltas of fine wheels: 60 gives 30 pixels
    // instead of 0.
    s.ScrollTo(s.scrollY - delta * 3 * kLineStep / WHEEL_DELTA);
    return 0;
}

// The message carries no position, so the cursor is asked for its own. Returning TRUE stops
// further processing, which could otherwise replace the shape set here.
LRESULT OnSetCursor(HWND hwnd, Browser::Impl& s, WPARAM, LPARAM) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    LPCSTR shape = IDC_ARROW;
    if (s.page) {
        POINT canvas{pt.x, pt.y + s.scrollY};
        if (s.page->DesignMode()) shape = IDC_IBEAM;
        else if (s.view->LinkAt(canvas)) shape = IDC_HAND;
    }
    SetCursor(LoadCursorA(nullptr, shape));
    return TRUE;
}

// A press (or a double click) of the left button: in browse mode it remembers the link under it;
// in design mode it places the caret, selects a word or a picture, or starts a drag.
LRESULT PressLeft(HWND hwnd, Browser::Impl& s, WPARAM wParam, LPARAM lParam, bool dbl) {
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (!s.page) return 0;
    s.Relayout();
    POINT canvas = CanvasPoint(s, lParam);
    SetPageEvent(s, dbl ? "dblclick" : "mousedown", canvas, 1, 0);
    // The page is tested again after the event has been set, before it is used further.
    if (!s.page) return 0;
    if (!s.page->DesignMode()) {
        Node* link = s.view->LinkAt(canvas);
        // The address is kept and not the node, so the release can compare it without holding a
        // pointer into a document that may have changed meanwhile.
        s.pressedLink = link ? link->AttrOr("href") : std::string();
        return 0;
    }
    Position p = s.view->HitTest(canvas);
    if (!p.node) return 0;
    // A click starts a new column for Up and Down.
    s.caretX = -1;
    if (dbl) {
        s.page->SetSelection(WordAt(p));
        return 0;
    }
    // A click on a picture selects the picture, so that it can be deleted or replaced.
    Node* under = s.view->ElementAt(canvas);
    if (under && under->Is("img") && under->Parent() && !(wParam & MK_SHIFT)) {
        // A picture has no text offsets, so it is selected as the span of its parent's children
        // from i to i + 1. Returning here starts no drag, while the anchor lets a later
        // Shift+click extend from the picture.
        size_t i = under->IndexInParent();
        s.anchor = {under->Parent(), i};
        s.page->SetSelection({{under->Parent(), i}, {under->Parent(), i + 1}});
        return 0;
    }
    if (wParam & MK_SHIFT) {
        Range sel = s.page->Selection();
        // An edit may have removed the node the anchor points to. The start of the selection then
        // takes its place.
        if (!s.anchor.node || !s.page->IsLive(s.anchor.node)) s.anchor = sel.start;
        s.page->SetSelection({s.anchor, p});
    } else {
        s.anchor = p;
        s.page->SetCaret(p);
    }
    s.dragging = true;
    // With the capture the moves and the release arrive even outside the window; OnLButtonUp gives
    // it back.
    SetCapture(hwnd);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, Browser::Impl& s, WPARAM wParam, LPARAM lParam) {
    return PressLeft(hwnd, s, wParam, lParam, false);
}

LRESULT OnLButtonDblClk(HWND hwnd, Browser::Impl& s, WPARAM wParam, LPARAM lParam) {
    return PressLeft(hwnd, s, wParam, lParam, true);
}

// Extends the selection from the anchor to the mouse while a drag that PressLeft began is running.
// The anchor is checked on each move, because the document can change during the drag.
LRESULT OnMouseMove(HWND, Browser::Impl& s, WPARAM, LPARAM lParam) {
    if (!s.dragging || !s.page || !s.page->DesignMode()) return 0;
    s.Relayout();
    POINT canvas = CanvasPoint(s, lParam);
    Position p = s.view->HitTest(canvas);
    if (p.node && s.anchor.node && s.page->IsLive(s.anchor.node)) s.page->SetSelection({s.anchor, p});
    return 0;
}

// Ends any drag, then sets "mouseup" and "click" one after the other, so "click" is the event left
// as the current one. In browse mode a link is followed only when the press and the release were
// on the same address.
LRESULT OnLButtonUp(HWND hwnd, Browser::Impl& s, WPARAM, LPARAM lParam) {
    bool wasDragging = s.dragging;
    s.dragging = false;
    if (GetCapture() == hwnd) ReleaseCapture();
    if (!s.page) return 0;
    POINT canvas = CanvasPoint(s, lParam);
    SetPageEvent(s, "mouseup", canvas, 1, 0);
    SetPageEvent(s, "click", canvas, 1, 0);
    if (!s.page->DesignMode() && !wasDragging) {
        Node* link = s.view->LinkAt(canvas);
        std::string pressed;
        // The swap also empties the stored address, so one press can follow a link at most once.
        pressed.swap(s.pressedLink);
        if (link && link->AttrOr("href") == pressed) FollowLink(s, link);
    }
    return 0;
}

// Also WM_RBUTTONDBLCLK.
LRESULT OnRButtonDown(HWND hwnd, Browser::Impl& s, WPARAM, LPARAM lParam) {
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // Button 2 stands for the right button here, and 1 for the left in the handlers above. The
    // right button leaves selection and caret alone.
    if (s.page) SetPageEvent(s, "mousedown", CanvasPoint(s, lParam), 2, 0);
    return 0;
}

LRESULT OnRButtonUp(HWND, Browser::Impl& s, WPARAM, LPARAM lParam) {
    if (s.page) SetPageEvent(s, "contextmenu", CanvasPoint(s, lParam), 2, 0);
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, Browser::Impl& s, WPARAM wParam, LPARAM lParam) {
    if (!s.page) return 0;
    // The event is set before the key acts, so its source reflects the selection as it was before
    // the key changed it.
    SetPageEvent(s, "keydown", POINT{-1, -1}, 0, static_cast<long>(wParam));
    if (!s.page) return 0;
    bool handled = s.page->DesignMode() ? DesignKey(s, static_cast<UINT>(wParam)) : BrowseKey(s, static_cast<UINT>(wParam));
    // Keys that neither mode handles go on to the default procedure.
    return handled ? 0 : DefWindowProcA(hwnd, WM_KEYDOWN, wParam, lParam);
}

LRESULT OnChar(HWND, Browser::Impl& s, WPARAM wParam, LPARAM) {
    if (!s.page) return 0;
    SetPageEvent(s, "keypress", POINT{-1, -1}, 0, static_cast<long>(wParam));
    // Only the low byte is passed, matching the byte-wise input that TypeChar puts together.
    TypeChar(s, static_cast<unsigned char>(wParam));
    return 0;
}

LRESULT OnPageArrived(HWND, Browser::Impl& s, WPARAM, LPARAM) {
    s.OnPageArrived();
    return 0;
}

LRESULT OnPicturesArrived(HWND hwnd, Browser::Impl& s, WPARAM, LPARAM) {
    // Does work only when pictures have really arrived. Their sizes can move the lines, so layout,
    // painting and caret are all brought up to date.
    if (s.view->TakeArrivedPictures()) {
        s.Relayout();
        InvalidateRect(hwnd, nullptr, FALSE);
        s.UpdateCaret();
    }
    return 0;
}

LRESULT CALLBACK DocumentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The shared handler sees each message first, and the switch below gets only those it left
    // unanswered.
    if (auto done = platform::controls::HandleCommon(hwnd, msg, wParam, lParam, kDocumentCommon)) return *done;
    Browser::Impl& s = *ImplOf(hwnd);
    switch (msg) {
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        case WM_VSCROLL: return OnVScroll(hwnd, s, wParam, lParam);
        case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, s, wParam, lParam);
        case WM_SETCURSOR: return OnSetCursor(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, s, wParam, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(hwnd, s, wParam, lParam);
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: return OnRButtonDown(hwnd, s, wParam, lParam);
        case WM_RBUTTONUP: return OnRButtonUp(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case WM_CHAR: return OnChar(hwnd, s, wParam, lParam);
        case kMsgPageArrived: return OnPageArrived(hwnd, s, wParam, lParam);
        case kMsgPicturesArrived: return OnPicturesArrived(hwnd, s, wParam, lParam);
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Owns the Browser through the window's extra bytes: made in WM_NCCREATE, given its document
// window in WM_CREATE, and freed in WM_NCDESTROY. In between, the control itself passes size and
// focus on to the child.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCCREATE: {
            auto browser = std::make_unique<Browser>(hwnd);
            // release() hands ownership to the window; WM_NCDESTROY takes it back.
            SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(browser.release()));
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        case WM_CREATE: {
            Browser* b = OfControl(hwnd);
            RECT rc{};
            GetClientRect(hwnd, &rc);
            HWND doc = CreateWindowExA(0, kDocumentWindowClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                       rc.right - rc.left, rc.bottom - rc.top, hwnd, nullptr, nullptr, nullptr);
            // Returning -1 makes the creation of the control fail as a whole.
            if (!doc) return -1;
            b->impl().docHwnd = doc;
            // The wake only posts a message, so it can be called from another thread while the
            // layout work stays on the window's own. It captures the handle and not the Browser,
            // and so holds no pointer to it.
            b->impl().view->Pictures().SetWake([doc] { PostMessageA(doc, kMsgPicturesArrived, 0, 0); });
            // A fresh control shows an empty page, as the real one shows about:blank's look.
            return 0;
        }
        case WM_SIZE: {
            Browser* b = OfControl(hwnd);
            // The child may not exist yet, since the control can be sized before its creation is
            // complete.
            if (b && b->impl().docHwnd) MoveWindow(b->impl().docHwnd, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        }
        case WM_SETFOCUS: {
            Browser* b = OfControl(hwnd);
            if (b && b->impl().docHwnd) SetFocus(b->impl().docHwnd);
            return 0;
        }
        // Claims the background as erased: the child covers the whole client area, and erasing
        // beneath it would only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_GETDLGCODE: {
            Browser* b = OfControl(hwnd);
            return DialogCode(b ? &b->impl() : nullptr, lParam);
        }
        case WM_DESTROY: {
            Browser* b = OfControl(hwnd);
            if (b) {
                // Done in WM_DESTROY, which reaches a parent before its children are destroyed, so
                // the load and the wake are cut off while the document window still exists.
                b->impl().CancelLoad();
                b->impl().view->Pictures().SetWake(nullptr);
            }
            return 0;
        }
        case WM_NCDESTROY: {
            std::unique_ptr<Browser> owned(OfControl(hwnd));
            // The slot is cleared before the Browser is deleted, so BrowserOfWindow finds nothing
            // while its destructor runs. The child is already gone by now, so its handle is
            // dropped too. The deletion itself happens on leaving this block, after the default
            // procedure has run.
            SetWindowLongPtrA(hwnd, 0, 0);
            if (owned) owned->impl().docHwnd = nullptr;
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace
}  // namespace platform::html
