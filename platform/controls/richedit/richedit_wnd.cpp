// The rich edit's window: messages, painting, keyboard and mouse, clipboard, streaming and
// notifications.
#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/controls/richedit/richedit_internal.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "platform/ui/paint.h"

// Runs the rich edit window. RichEditProc lets HandleCommon take the shared messages, offers input
// to the parent through Filtered, then calls one handler per message. Handlers work on the
// window's State: edits go through State::Replace and then AfterChange, which lays out, repaints
// and notifies, while selection moves go through SetSelection. yOffset is the wanted scroll
// position and shownOffset the one the pixels show; ShowOffset brings them together. A
// notification can destroy the control, so code that goes on after one has to ask StateFor again
// with a saved handle.
BOOL AfxInitRichEdit2() { return TRUE; }
BOOL AfxInitRichEdit() { return TRUE; }

namespace platform::controls::richedit {

namespace {

// StateFor accepts only these names, and the registrations near the end take them by index, so a
// new class name needs an entry here and a registration there.
const char* const kClassNames[] = {RICHEDIT_CLASSA, "RichEdit20W", MSFTEDIT_CLASS};
constexpr COLORREF kLinkColor = RGB(0, 0, 255);

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
// The flag lives in the window style and not in State, so a style changed from outside takes
// effect at once.
bool ReadOnly(HWND hwnd) { return Style(hwnd) & ES_READONLY; }

// Registered on first use and kept; programs that register the same name get the same id.
UINT RtfFormat() {
    static const UINT id = RegisterClipboardFormatA(CF_RTF);
    return id;
}

// Only tests whether the parent asked for this kind of notification; the caller does the sending.
bool Notify(State& s, DWORD mask) { return (s.eventMask & mask) != 0; }

void PlaceCaret(State& s) {
    // Without the focus the caret belongs to some other window and must be left alone.
    if (!s.focused) return;
    // The caret is as high as the line it stands in, with a minimum of one pixel.
    auto [pi, li] = s.LineOf(s.caret);
    int h = s.paras[pi].lines[li].height;
    POINT p = s.PointOf(s.caret);
    // The caret this control already owns only moves: made again, it would be drawn away and
    // back (and its blink restarted) at each of the many places a change puts it.
    RECT owned{};
    if (!platform::ui::CaretRectOf(s.hwnd, &owned) || owned.right - owned.left != 1 ||
        owned.bottom - owned.top != std::max(1, h))
        CreateCaret(s.hwnd, nullptr, 1, std::max(1, h));
    SetCaretPos(p.x, p.y);
    ShowCaret(s.hwnd);
}

int MaxScroll(State& s) {
    RECT fr = s.FormatRect();
    // Content 500 high in a view of 200 gives 300; content that fits gives 0.
    return std::max(0, s.ContentHeight() - static_cast<int>(fr.bottom - fr.top));
}

// True when the bar came or went, which changed the text width.
bool UpdateScrollBar(State& s) {
    if (!(Style(s.hwnd) & WS_VSCROLL)) return false;
    RECT fr = s.FormatRect();
    // Read before SetScrollInfo, which may show or hide the bar; the comparison below is how that
    // is noticed.
    int before = OwnScrollBarExtent(s.hwnd, SB_VERT);
    // The upper end of the range is inclusive, so content 500 high gives 0 to 499. With a page of
    // 200 the bar then stops at 300, the same value MaxScroll gives.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, s.ContentHeight() - 1),
                  static_cast<UINT>(std::max<LONG>(0, fr.bottom - fr.top)), s.yOffset, 0};
    if (Style(s.hwnd) & ES_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(s.hwnd, SB_VERT, &si, TRUE);
    if (OwnScrollBarExtent(s.hwnd, SB_VERT) != before) {  // the text width changed: once more
        s.ForgetFormatRect();
        // A bar that comes or goes moves the line breaks. The height changes with them, so the
        // offset is limited again and the range and position are sent a second time.
        s.Rewrap();
        s.yOffset = std::min(s.yOffset, MaxScroll(s));
        si.nMax = std::max(0, s.ContentHeight() - 1);
        si.nPos = s.yOffset;
        SetScrollInfo(s.hwnd, SB_VERT, &si, TRUE);
        s.ForgetFormatRect();  // the bar may have gone again
        return true;
    }
    return false;
}

// The lines already shown move with the view; only what comes into view is drawn (a chat
// view scrolls after every line it is given). The window's pixels show the view at
// s.shownOffset: a scroll made while a paint is due waits for that paint, so that the several
// scrolls one appended message makes (its line break, header and text) move the pixels once.
// Whatever the control invalidates meanwhile is placed where it shows in those pixels
// (InvalidateView) and moves with them.
void ShowOffset(State& s) {
    if (s.shownOffset == s.yOffset) return;
    // Positive moves the pixels down: going from offset 100 to 60 gives 40.
    const int by = s.shownOffset - s.yOffset;
    s.shownOffset = s.yOffset;
    const RECT fr = s.FormatRect();
    ScrollWindowEx(s.hwnd, 0, by, &fr, &fr, nullptr, nullptr, SW_INVALIDATE);
}

// A pending scroll waits only for a paint that is due.
void ShowOffsetUnlessPaintDue(State& s) {
    // With no update region there is no paint to carry the scroll out, so it happens here.
    if (s.shownOffset != s.yOffset && !GetUpdateRect(s.hwnd, nullptr, FALSE)) ShowOffset(s);
}

// `r` in the view's client coordinates.
void InvalidateView(State& s, RECT r) {
    // With yOffset 60 while the pixels still show 100, a line at view position 90 is on screen at
    // 50, so the rectangle moves by -40. The pending scroll later brings it back by the same
    // amount.
    OffsetRect(&r, 0, s.yOffset - s.shownOffset);
    InvalidateRect(s.hwnd, &r, FALSE);
    ShowOffsetUnlessPaintDue(s);
}

// Everything is drawn again: no pixel needs moving.
void InvalidateWholeView(State& s) {
    InvalidateRect(s.hwnd, nullptr, FALSE);
    s.shownOffset = s.yOffset;
}

// Sets the wanted position, limited to the content; the pixels may follow later, with the next
// paint.
void ScrollTo(State& s, int y) {
    y = std::clamp(y, 0, MaxScroll(s));
    if (y == s.yOffset) return;
    s.yOffset = y;
    const bool rewrapped = UpdateScrollBar(s);
    // After a rewrap, or when UpdateScrollBar cut the offset again, the old pixels show other line
    // breaks or another place, and moving them would leave a wrong picture.
    if (rewrapped || s.yOffset != y) InvalidateWholeView(s);
    else ShowOffsetUnlessPaintDue(s);
    PlaceCaret(s);
}

void SendSelChange(State& s) {
    // A parent that changes the selection while handling EN_SELCHANGE would otherwise be notified
    // again from inside its own handler. The flag belongs to the thread, so it also holds back
    // other rich edits there until the handler returns.
    static thread_local bool busy = false;
    if (!Notify(s, ENM_SELCHANGE) || busy) return;
    busy = true;
    SELCHANGE sc{};
    sc.chrg = {s.SelMin(), s.SelMax()};
    sc.seltyp = static_cast<WORD>(SendMessageA(s.hwnd, EM_SELECTIONTYPE, 0, 0));
    NotifyParent(s.hwnd, &sc.nmhdr, EN_SELCHANGE);
    busy = false;
}

// An unfocused control shows its selection only with ES_NOHIDESEL; hideSelection overrides both,
// and an empty selection has nothing to show.
bool ShowSelection(const State& s) {
    return !s.hideSelection && (s.focused || (Style(s.hwnd) & ES_NOHIDESEL)) && s.SelMin() != s.SelMax();
}

// ---- painting ---------------------------------------------------------------------------------

void DrawObject(HDC dc, Object& o, const RECT& r) {
    // The object's own view comes first, its bitmap next and a plain box last, so an object that
    // cannot draw still shows the place it takes.
    if (o.view && SUCCEEDED(o.view->Draw(o.aspect, -1, nullptr, nullptr, nullptr, dc, &r, nullptr, nullptr, 0)))
        return;
    STGMEDIUM m{};
    if (ObjectBitmap(o, &m)) {
        BITMAP bm{};
        GetObjectA(m.hBitmap, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, m.hBitmap);
        // Stretched to the rectangle in the text, so the size of the cell decides and not that of
        // the bitmap.
        StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, bm.bmWidth, bm.bmHeight,
                   SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        ReleaseStgMedium(&m);
        return;
    }
    FrameRect(dc, &r, GetSysColorBrush(COLOR_GRAYTEXT));  // a placeholder box
}

void Draw(HWND, State& s, HDC dc, const PAINTSTRUCT& ps) {
    RECT client;
    GetClientRect(s.hwnd, &client);
    COLORREF bg = s.background == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : s.background;
    HBRUSH bgBrush = CreateSolidBrush(bg);
    // Done before clipping to the format rectangle, so the margins around the text are filled as
    // well.
    FillRect(dc, &client, bgBrush);
    DeleteObject(bgBrush);
    // The paragraph tops and line positions read below must be current.
    s.Layout();
    RECT fr = s.FormatRect();
    SaveDC(dc);
    IntersectClipRect(dc, fr.left, fr.top, fr.right, fr.bottom);
    SetBkMode(dc, TRANSPARENT);
    bool showSel = ShowSelection(s);
    LONG selA = s.SelMin(), selB = s.SelMax();
    HBRUSH hl = GetSysColorBrush(COLOR_HIGHLIGHT);
    // Collected here and used by Painted once the drawing is over.
    std::vector<LONG>& visibleObjects = s.paintedObjects;
    visibleObjects.clear();
    int line = s.LineAtY(s.yOffset);
    auto it = std::upper_bound(s.firstLines.begin(), s.firstLines.end(), line);
    size_t pi = static_cast<size_t>(it - s.firstLines.begin()) - 1;
    std::string text;
    for (; pi < s.paras.size(); ++pi) {
        ParaLayout& p = s.paras[pi];
        int paraTop = fr.top + s.tops[pi] - s.yOffset;
        // Paragraphs run from top to bottom, so the first one below the painted area ends the
        // work.
        if (paraTop >= std::min(fr.bottom, ps.rcPaint.bottom)) break;
        for (const Line& l : p.lines) {
            int top = paraTop + l.y;
            if (top + l.height <= std::max(fr.top, ps.rcPaint.top)) continue;  // outside what needs paint
            if (top >= std::min(fr.bottom, ps.rcPaint.bottom)) break;
            int x0 = fr.left + l.x;
            for (int32_t c = l.start; c < l.end;) {
                LONG cp = p.start + c;
                const Cell& cell = s.cells[static_cast<size_t>(cp)];
                // The selection is half open: the cell at selB is not part of it.
                bool sel = showSel && cp >= selA && cp < selB;
                if (cell.obj >= 0) {
                    auto o = s.ObjectAt(cp);
                    int w = p.w[static_cast<size_t>(c)];
                    // An object stands on the baseline. In a line at 10 with ascent 30, an object
                    // 20 high reaches from 20 to 40.
                    RECT r{x0 + p.x[static_cast<size_t>(c)], top + l.ascent - (o ? o->height : 0),
                           x0 + p.x[static_cast<size_t>(c)] + w, top + l.ascent};
                    if (o) {
                        DrawObject(dc, *o, r);
                        visibleObjects.push_back(cp);
                    }
                    // A selected object gets a frame, so that its picture stays visible; text gets
                    // a filled background.
                    if (sel) FrameRect(dc, &r, hl);
                    ++c;
                    continue;
                }
                bool link = s.IsLink(static_cast<size_t>(cp));
                // Cells that share format, link state and selection state are drawn with one call;
                // the run ends where any of these changes or an object comes.
                int32_t d = c;
                text.clear();
                while (d < l.end) {
                    LONG dp = p.start + d;
                    const Cell& e = s.cells[static_cast<size_t>(dp)];
                    if (e.obj >= 0 || e.fmt != cell.fmt || s.IsLink(static_cast<size_t>(dp)) != link ||
                        (showSel && dp >= selA && dp < selB) != sel)
                        break;
                    if (e.code == '\t') text += ' ';
                    else if (e.code != '\r') AppendCode(text, e);
                    ++d;
                }
                int xa = x0 + p.x[static_cast<size_t>(c)];
                // The right edge comes from the layout of the last cell of the run, so the
                // highlight also covers a '\r', which adds no text.
                int xb = x0 + p.x[static_cast<size_t>(d - 1)] + p.w[static_cast<size_t>(d - 1)];
                const Fmt& f = s.fmts[cell.fmt];
                COLORREF color = (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : f.color;
                // A link overrides the colour of its format, and a selection overrides both.
                if (link) color = kLinkColor;
                if (sel) {
                    RECT r{xa, top, xb, top + l.height};
                    FillRect(dc, &r, hl);
                    color = GetSysColor(COLOR_HIGHLIGHTTEXT);
                }
                HGDIOBJ old = SelectObject(dc, s.FontOf(cell.fmt, link));
                SetTextColor(dc, color);
                // Runs of different sizes share a baseline: with a line ascent of 20 and a font
                // ascent of 12 the text starts 8 below the top of the line.
                if (!text.empty())
                    TextOutA(dc, xa, top + l.ascent - s.AscentOf(cell.fmt, link, dc), text.data(), static_cast<int>(text.size()));
                SelectObject(dc, old);
                c = d;
            }
        }
    }
    RestoreDC(dc, -1);
}

// EN_OBJECTPOSITIONS once the paint is over: the parent may repaint or move objects.
void Painted(HWND, State& s) {
    std::vector<LONG> shown;
    // Taking the list away leaves the State an empty one, so a paint set off by the parent's
    // handler cannot change the positions it is still reading.
    shown.swap(s.paintedObjects);
    if (Notify(s, ENM_OBJECTPOSITIONS) && !shown.empty()) {
        OBJECTPOSITIONS op{};
        op.cObjectCount = static_cast<LONG>(shown.size());
        op.pcpPositions = shown.data();
        NotifyParent(s.hwnd, &op.nmhdr, EN_OBJECTPOSITIONS);
    }
}

// ---- character and paragraph formats ---------------------------------------------------------

bool IsFormat2(const CHARFORMATA* cf) { return cf->cbSize >= sizeof(CHARFORMAT2A); }

// Changes only the fields named in dwMask; the rest of f stays as it was.
void ApplyCharFormat(Fmt& f, const CHARFORMATA* cf) {
    DWORD m = cf->dwMask;
    auto effect = [&](DWORD maskBit, DWORD effectBit) {
        // The mask bit says whether the effect is touched, the effect bit whether it goes on or
        // off.
        if (m & maskBit) f.effects = (cf->dwEffects & effectBit) ? (f.effects | effectBit) : (f.effects & ~effectBit);
    };
    effect(CFM_BOLD, CFE_BOLD);
    effect(CFM_ITALIC, CFE_ITALIC);
    effect(CFM_UNDERLINE, CFE_UNDERLINE);
    effect(CFM_STRIKEOUT, CFE_STRIKEOUT);
    effect(CFM_PROTECTED, CFE_PROTECTED);
    effect(CFM_LINK, CFE_LINK);
    if (m & CFM_COLOR) {
        // The automatic colour has no mask bit of its own; CFM_COLOR governs it together with the
        // explicit colour.
        effect(CFM_COLOR, CFE_AUTOCOLOR);
        f.color = cf->crTextColor;
    }
    // The weight counts only when the bold flag was not given. The threshold is 600, so a weight
    // of 600 is bold and 500 is not.
    if ((m & CFM_WEIGHT) && IsFormat2(cf) && !(m & CFM_BOLD)) {
        auto* cf2 = static_cast<const CHARFORMAT2A*>(cf);
        f.effects = cf2->wWeight >= FW_BOLD - 100 ? (f.effects | CFE_BOLD) : (f.effects & ~CFE_BOLD);
    }
    if ((m & CFM_SIZE) && cf->yHeight > 0) f.height = cf->yHeight;
    if (m & CFM_OFFSET) f.offset = cf->yOffset;
    if (m & CFM_CHARSET) f.charSet = cf->bCharSet;
    if (m & CFM_FACE) {
        // A face name may fill its array with no terminator, so the length is bounded by the
        // array.
        f.face.assign(cf->szFaceName, strnlen(cf->szFaceName, LF_FACESIZE));
        f.pitchAndFamily = cf->bPitchAndFamily;
    }
}

// The caller's cbSize decides how much is cleared and written, so a CHARFORMATA is not written
// past its end.
void FillCharFormat(CHARFORMATA* cf, const Fmt& f, DWORD mask) {
    UINT size = cf->cbSize;
    bool two = IsFormat2(cf);
    std::memset(reinterpret_cast<char*>(cf) + sizeof(UINT), 0, (two ? sizeof(CHARFORMAT2A) : sizeof(CHARFORMATA)) - sizeof(UINT));
    cf->cbSize = size;
    cf->dwMask = mask;
    cf->dwEffects = f.effects;
    cf->yHeight = f.height;
    cf->yOffset = f.offset;
    cf->crTextColor = f.color;
    cf->bCharSet = f.charSet;
    cf->bPitchAndFamily = f.pitchAndFamily;
    CopyFace(cf->szFaceName, f.face);
    if (two) {
        auto* cf2 = static_cast<CHARFORMAT2A*>(cf);
        cf2->wWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
        cf2->dwMask |= CFM_WEIGHT;
        // Fmt supplies no background colour here, so the longer form reports it as automatic.
        cf2->dwEffects |= CFE_AUTOBACKCOLOR;
        cf2->dwMask |= CFM_BACKCOLOR;
    }
}

// The mask of fields that hold for every cell of [a, b).
DWORD CommonMask(const State& s, LONG a, LONG b, const Fmt& first) {
    // Starts with everything set; each cell that differs from the first takes the bits of its
    // differing fields away.
    DWORD mask = CFM_ALL;
    for (LONG i = a; i < b; ++i) {
        const Fmt& f = s.fmts[s.cells[static_cast<size_t>(i)].fmt];
        // Cells with the same format index refer to the same table entry, so equal addresses mean
        // nothing to compare.
        if (&f == &first) continue;
        auto diff = [&](DWORD bit, bool differs) {
            if (differs) mask &= ~bit;
        };
        diff(CFM_BOLD, (f.effects ^ first.effects) & CFE_BOLD);
        diff(CFM_ITALIC, (f.effects ^ first.effects) & CFE_ITALIC);
        diff(CFM_UNDERLINE, (f.effects ^ first.effects) & CFE_UNDERLINE);
        diff(CFM_STRIKEOUT, (f.effects ^ first.effects) & CFE_STRIKEOUT);
        diff(CFM_PROTECTED, (f.effects ^ first.effects) & CFE_PROTECTED);
        diff(CFM_LINK, (f.effects ^ first.effects) & CFE_LINK);
        // Colours agree only when both the automatic flag and the explicit value do.
        diff(CFM_COLOR, ((f.effects ^ first.effects) & CFE_AUTOCOLOR) || f.color != first.color);
        diff(CFM_SIZE, f.height != first.height);
        diff(CFM_FACE, f.face != first.face);
        diff(CFM_CHARSET, f.charSet != first.charSet);
        diff(CFM_OFFSET, f.offset != first.offset);
    }
    return mask;
}

// Objects, spaces, tabs and paragraph ends separate words; punctuation counts as part of one.
bool IsWordCell(const Cell& c) { return c.obj < 0 && c.code != ' ' && c.code != '\t' && c.code != '\r'; }

// Grows in both directions from cp. In "ab cd", cp 3 gives 3 to 5 and cp 2 gives 0 to 2; with no
// word on either side the result is empty at cp.
std::pair<LONG, LONG> WordAt(const State& s, LONG cp) {
    LONG a = cp, b = cp;
    while (a > 0 && IsWordCell(s.cells[static_cast<size_t>(a - 1)])) --a;
    while (b < s.Length() && IsWordCell(s.cells[static_cast<size_t>(b)])) ++b;
    return {a, b};
}

// The target is the whole text with SCF_ALL, the selection or the caret with SCF_SELECTION, and
// otherwise the default format alone. A structure of any other size is refused with 0.
LRESULT SetCharFormat(State& s, WPARAM which, const CHARFORMATA* cf) {
    if (!cf || (cf->cbSize != sizeof(CHARFORMATA) && cf->cbSize != sizeof(CHARFORMAT2A))) return 0;
    auto change = [&](LONG a, LONG b) {
        // Maps each old format index to its new one, with 0xFFFF for not yet seen. A long range in
        // a few formats thus interns a few times and not once per cell.
        std::vector<uint16_t> map(s.fmts.size(), 0xFFFF);
        for (LONG i = a; i < b; ++i) {
            uint16_t& idx = s.cells[static_cast<size_t>(i)].fmt;
            if (idx < map.size() && map[idx] != 0xFFFF) {
                idx = map[idx];
                continue;
            }
            // A copy, because the table entry may be shared by cells outside the range.
            Fmt f = s.fmts[idx];
            ApplyCharFormat(f, cf);
            uint16_t n = s.Intern(f);
            if (idx < map.size()) map[idx] = n;
            idx = n;
        }
        if (a < b) {
            // Every paragraph the range touches is laid out again, since a new font may change
            // widths and heights; the tops from the first one on follow.
            for (size_t pi = s.ParaIndexOf(a); pi <= s.ParaIndexOf(b) && pi < s.paras.size(); ++pi) s.paras[pi].valid = false;
            s.InvalidateTops(s.ParaIndexOf(a));
        }
        s.modified = true;
    };
    if (which & SCF_ALL) {
        change(0, s.Length());
        // The default format follows too, so text set later starts out with the new look.
        Fmt f = s.fmts[s.defaultFmt];
        ApplyCharFormat(f, cf);
        s.defaultFmt = s.Intern(f);
    } else if (which & SCF_SELECTION) {
        LONG a = s.SelMin(), b = s.SelMax();
        // With no selection, SCF_WORD widens the target to the word around the caret. If there is
        // none, the branch for an empty selection applies.
        if (a == b && (which & SCF_WORD)) std::tie(a, b) = WordAt(s, a);
        if (a == b) {
            Fmt f = s.fmts[s.Insertion()];
            ApplyCharFormat(f, cf);
            uint16_t n = s.Intern(f);
            LONG at = s.caret;
            // Waits here for the next typed character; SetSelection drops it as soon as the
            // selection changes.
            s.insertionFmt = n;
            s.caret = at;
        } else {
            change(a, b);
        }
    } else {
        Fmt f = s.fmts[s.defaultFmt];
        ApplyCharFormat(f, cf);
        s.defaultFmt = s.Intern(f);
        if (s.Length() == 0) s.InvalidateLayout();
    }
    AfterChange(s, false);
    return 1;
}

// Without SCF_SELECTION this reports the default format, and with an empty selection the format
// that typing would use.
LRESULT GetCharFormat(State& s, WPARAM which, CHARFORMATA* cf) {
    if (!cf || (cf->cbSize != sizeof(CHARFORMATA) && cf->cbSize != sizeof(CHARFORMAT2A))) return 0;
    if (!(which & SCF_SELECTION)) {
        FillCharFormat(cf, s.fmts[s.defaultFmt], CFM_ALL);
        return static_cast<LRESULT>(cf->dwMask);
    }
    LONG a = s.SelMin(), b = s.SelMax();
    if (a == b) {
        FillCharFormat(cf, s.fmts[s.Insertion()], CFM_ALL);
        return static_cast<LRESULT>(cf->dwMask);
    }
    const Fmt& first = s.fmts[s.cells[static_cast<size_t>(a)].fmt];
    // The values come from the first cell, and the mask tells the caller which of them hold for
    // the whole selection.
    DWORD mask = CommonMask(s, a, b, first);
    FillCharFormat(cf, first, mask);
    // A link found by URL detection reads as a link.
    bool allLinks = true;
    for (LONG i = a; i < b && allLinks; ++i) allLinks = s.IsLink(static_cast<size_t>(i));
    if (allLinks) cf->dwEffects |= CFE_LINK, cf->dwMask |= CFM_LINK;
    return static_cast<LRESULT>(cf->dwMask);
}

LRESULT SetParaFormat(State& s, const PARAFORMAT* pf) {
    if (!pf || (pf->cbSize != sizeof(PARAFORMAT) && pf->cbSize != sizeof(PARAFORMAT2))) return 0;
    // Works on whole paragraphs: one that the selection only touches, or that just holds the
    // caret, is changed in full.
    size_t pi = s.ParaIndexOf(s.SelMin()), pj = s.ParaIndexOf(s.SelMax());
    for (size_t k = pi; k <= pj; ++k) {
        Para p = s.paraFmts[s.ParaFmtOf(k)];
        DWORD m = pf->dwMask;
        if (m & PFM_ALIGNMENT) p.alignment = pf->wAlignment;
        if (m & PFM_STARTINDENT) p.startIndent = pf->dxStartIndent;
        // This indent is relative and is added to the current one, after PFM_STARTINDENT if both
        // are given. The sum is formed in 64 bits and limited to the 32-bit range.
        if (m & PFM_OFFSETINDENT)
            p.startIndent = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(p.startIndent) + pf->dxStartIndent,
                                                                    INT32_MIN, INT32_MAX));
        if (m & PFM_RIGHTINDENT) p.rightIndent = pf->dxRightIndent;
        // The spacing fields exist only in the longer structure, so they are not read from the
        // shorter one whatever its mask says.
        if (pf->cbSize == sizeof(PARAFORMAT2)) {
            auto* p2 = static_cast<const PARAFORMAT2*>(pf);
            if (m & PFM_SPACEBEFORE) p.spaceBefore = p2->dySpaceBefore;
            if (m & PFM_SPACEAFTER) p.spaceAfter = p2->dySpaceAfter;
            if (m & PFM_LINESPACING) {
                p.lineRule = p2->bLineSpacingRule;
                p.lineSpacing = p2->dyLineSpacing;
            }
        }
        s.SetParaFmt(k, s.InternPara(p));
    }
    AfterChange(s, false);
    return 1;
}

// Answers for the paragraph where the selection starts, even when later ones differ.
LRESULT GetParaFormat(State& s, PARAFORMAT* pf) {
    if (!pf || (pf->cbSize != sizeof(PARAFORMAT) && pf->cbSize != sizeof(PARAFORMAT2))) return 0;
    const Para& p = s.paraFmts[s.ParaFmtOf(s.ParaIndexOf(s.SelMin()))];
    UINT size = pf->cbSize;
    // Starts after cbSize, so the size the caller filled in survives the clearing.
    std::memset(reinterpret_cast<char*>(pf) + sizeof(UINT), 0, size - sizeof(UINT));
    pf->cbSize = size;
    pf->dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET;
    pf->wAlignment = p.alignment;
    pf->dxStartIndent = p.startIndent;
    pf->dxRightIndent = p.rightIndent;
    if (size == sizeof(PARAFORMAT2)) {
        auto* p2 = static_cast<PARAFORMAT2*>(pf);
        p2->dwMask |= PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING;
        p2->dySpaceBefore = p.spaceBefore;
        p2->dySpaceAfter = p.spaceAfter;
        p2->bLineSpacingRule = p.lineRule;
        p2->dyLineSpacing = p.lineSpacing;
    }
    return static_cast<LRESULT>(pf->dwMask);
}

// ---- text in ----------------------------------------------------------------------------------

bool IsRtf(std::string_view text) { return text.substr(0, 5) == "{\\rtf"; }

// Cells for text or RTF handed in by a program or the clipboard.
std::vector<Cell> CellsFor(State& s, std::string_view text, bool rtfAllowed) {
    // Text that has the RTF header but does not parse goes on as plain text below.
    if (rtfAllowed && IsRtf(text)) {
        rtf::Document doc;
        if (rtf::Read(std::string(text), &doc)) return FromRtf(s, doc);
    }
    uint16_t para = s.ParaFmtOf(s.ParaIndexOf(s.SelMin()));
    return CellsFromText(text, s.Insertion(), para);
}

// User input cut to the text limit; false when nothing fits.
bool FitLimit(State& s, std::vector<Cell>& in) {
    // Counted in cells, less the selected ones that are about to be replaced: limit 10, length 9
    // and 3 selected leave room for 4.
    LONG room = s.limit - (s.Length() - (s.SelMax() - s.SelMin()));
    size_t keep = room <= 0 ? 0 : std::min(in.size(), static_cast<size_t>(room));
    for (size_t i = keep; i < in.size(); ++i)
        if (in[i].obj >= 0) s.objects.erase(in[i].obj);  // made for the cells that do not fit
    in.resize(keep);
    return keep > 0;
}

void ReplaceSelection(State& s, std::vector<Cell> in, bool undoable, bool typing = false) {
    s.Replace(s.SelMin(), s.SelMax(), std::move(in), undoable, typing);
    AfterChange(s);
    ScrollCaret(s);
}

// Replaces everything without an undo step and without applying the text limit.
void SetAllText(State& s, std::string_view text) {
    s.ResetContent();
    std::vector<Cell> in;
    if (IsRtf(text)) {
        rtf::Document doc;
        if (rtf::Read(std::string(text), &doc)) {
            // The old content is gone by now, so the paragraph format after the last break has to
            // come from the document too.
            s.finalPara = LastParaFormat(s, doc);
            in = FromRtf(s, doc);
        }
    }
    // Text with an RTF header that does not parse leaves the control empty here, where CellsFor
    // would keep it as plain text.
    if (in.empty() && !IsRtf(text)) in = CellsFromText(text, s.defaultFmt, s.finalPara);
    s.Replace(0, 0, std::move(in), false);
    // The caret goes to the start of the new text, not to the end of what was inserted.
    s.anchor = s.caret = 0;
    // Cleared after Replace, so that a text set by the program does not count as an edit.
    s.modified = false;
    AfterChange(s);
}

// ---- clipboard --------------------------------------------------------------------------------

bool Copy(State& s) {
    LONG a = s.SelMin(), b = s.SelMax();
    // With nothing selected the clipboard keeps what it has.
    if (a == b || !OpenClipboard(s.hwnd)) return false;
    // Besides clearing the old data, this makes the window the owner, which the calls that follow
    // depend on.
    EmptyClipboard();
    platform::ui::PutClipboardText(CF_TEXT, s.Text(a, b, true));
    platform::ui::PutClipboardText(RtfFormat(), rtf::Write(ToRtf(s, a, b, true)));
    // A single selected object is offered as a bitmap as well, for programs that read no RTF.
    if (b - a == 1) {
        STGMEDIUM m{};
        if (auto o = s.ObjectAt(a); o && ObjectBitmap(*o, &m)) {
            // With pUnkForRelease set the bitmap belongs to the object that supplied it and cannot
            // be given away.
            if (!m.pUnkForRelease) {
                SetClipboardData(CF_BITMAP, m.hBitmap);
                // The clipboard owns the bitmap from here on; clearing the handle keeps
                // ReleaseStgMedium from freeing it.
                m.hBitmap = nullptr;
            }
            ReleaseStgMedium(&m);
        }
    }
    CloseClipboard();
    return true;
}

// The OLE callback may refuse a paste; one that fails by throwing refuses it too.
bool CallbackAcceptsPaste(State& s) {
    if (!s.callback) return true;
    try {
        CLIPFORMAT format = 0;
        return SUCCEEDED(s.callback->QueryAcceptData(nullptr, &format, RECO_PASTE, TRUE, nullptr));
    } catch (...) {
        return false;
    }
}

void Paste(State& s) {
    // The clipboard is opened last, so a refusal by the other two checks has nothing to close.
    if (ReadOnly(s.hwnd) || !CallbackAcceptsPaste(s) || !OpenClipboard(s.hwnd)) return;
    std::vector<Cell> in;
    bool have = false;
    // The richest form wins: RTF, then a bitmap, then text. Each later form is tried only when the
    // ones before it gave nothing.
    if (IsClipboardFormatAvailable(RtfFormat())) {
        rtf::Document doc;
        if (rtf::Read(platform::ui::ReadClipboardText(RtfFormat()), &doc)) {
            in = FromRtf(s, doc);
            have = true;
        }
    }
    if (!have && IsClipboardFormatAvailable(CF_BITMAP)) {
        auto bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
        // The handle from GetClipboardData stays the clipboard's property, so the picture is made
        // from a copy.
        if (HBITMAP copy = CopyBitmap(bmp)) {
            if (auto o = MakeStaticPicture(s, copy)) {
                in.push_back(s.ObjectCell(std::move(o)));
                have = true;
            }
        }
    }
    // RTF is not looked for in here: plain text that happens to start with an RTF header is pasted
    // as it reads.
    if (!have && IsClipboardFormatAvailable(CF_TEXT)) {
        in = CellsFor(s, platform::ui::ReadClipboardText(CF_TEXT), false);
        have = true;
    }
    // Closed before the text changes, because the edit notifies the parent, which may want the
    // clipboard itself.
    CloseClipboard();
    if (!have || !FitLimit(s, in)) return;
    ReplaceSelection(s, std::move(in), true);
}

// ---- streaming --------------------------------------------------------------------------------

LRESULT StreamIn(State& s, WPARAM format, EDITSTREAM* es) {
    // Reads the whole stream before touching the document, since RTF can be parsed only once all
    // of it is there.
    if (!es || !es->pfnCallback) return 0;
    std::string data;
    std::vector<BYTE> buffer(4096);
    es->dwError = 0;
    while (true) {
        LONG got = 0;
        DWORD rc = es->pfnCallback(es->dwCookie, buffer.data(), static_cast<LONG>(buffer.size()), &got);
        if (rc != 0) {
            // Reading stops, but what arrived before the error is still used; with nothing read
            // the document stays as it was.
            es->dwError = rc;
            break;
        }
        if (got <= 0) break;
        // No more than the buffer holds is taken, whatever count the callback reports.
        data.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(std::min<LONG>(got, 4096)));
    }
    if (es->dwError != 0 && data.empty()) return 0;
    bool selection = format & SFF_SELECTION;
    // The low four bits hold the kind of data; SFF_SELECTION and the other flags lie above them.
    WORD kind = format & 0x0F;
    rtf::Document doc;
    bool isRtf = (kind == SF_RTF || kind == SF_RTFNOOBJS) && rtf::Read(data, &doc);
    if (!selection) s.ResetContent();
    std::vector<Cell> in;
    if (isRtf) {
        if (!selection) s.finalPara = LastParaFormat(s, doc);
        in = FromRtf(s, doc);
    } else {
        // Text, or RTF that is not RTF: taken as text rather than lost.
        in = CellsFromText(data, selection ? s.Insertion() : s.defaultFmt,
                           selection ? s.ParaFmtOf(s.ParaIndexOf(s.SelMin())) : s.finalPara);
    }
    // Taken before the cells are moved away. The result counts cells, not bytes read.
    auto n = static_cast<LRESULT>(in.size());
    if (selection) {
        ReplaceSelection(s, std::move(in), true);
    } else {
        s.Replace(0, 0, std::move(in), false);
        s.anchor = s.caret = 0;
        s.modified = false;
        AfterChange(s);
    }
    return n;
}

// Builds the whole output first and then hands it over in parts; the result is the number of bytes
// delivered, also after an error.
LRESULT StreamOut(State& s, WPARAM format, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    LONG a = 0, b = s.Length();
    if (format & SFF_SELECTION) a = s.SelMin(), b = s.SelMax();
    WORD kind = format & 0x0F;
    std::string out;
    if (kind == SF_RTF || kind == SF_RTFNOOBJS) {
        rtf::WriteOptions options;
        // SF_RTFNOOBJS keeps objects out twice: ToRtf skips their cells, and the writer is told as
        // well.
        options.objects = kind == SF_RTF;
        out = rtf::Write(ToRtf(s, a, b, options.objects), options);
    } else {
        out = s.Text(a, b, true);
    }
    es->dwError = 0;
    size_t done = 0;
    while (done < out.size()) {
        // 10000 bytes go out as 4096, 4096 and 1808 when the receiver takes each part whole.
        LONG chunk = static_cast<LONG>(std::min<size_t>(4096, out.size() - done));
        LONG wrote = 0;
        DWORD rc = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(out.data() + done), chunk, &wrote);
        if (rc != 0) {
            es->dwError = rc;
            break;
        }
        if (wrote <= 0) break;  // the receiver takes no more
        // After a partial write the next part starts where the receiver stopped; a count larger
        // than the part is cut to it.
        done += static_cast<size_t>(std::min(wrote, chunk));
    }
    return static_cast<LRESULT>(done);
}

// ---- input ------------------------------------------------------------------------------------

// EN_MSGFILTER: true when the parent swallowed the message or destroyed the control.
bool Filtered(State& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool key = msg >= WM_KEYDOWN && msg <= 0x0109;  // the keyboard messages
    bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
    if (!(key && Notify(s, ENM_KEYEVENTS)) && !(mouse && Notify(s, ENM_MOUSEEVENTS))) return false;
    MSGFILTER mf{};
    mf.msg = msg;
    mf.wParam = wParam;
    mf.lParam = lParam;
    // Kept apart, because s may be gone when NotifyParent returns and the check after it needs the
    // handle.
    HWND hwnd = s.hwnd;
    return NotifyParent(hwnd, &mf.nmhdr, EN_MSGFILTER) != 0 || !StateFor(hwnd);
}

// The link run around cell cp.
CHARRANGE LinkRange(const State& s, LONG cp) {
    // A paragraph end stops the run on either side, so two links in neighbouring paragraphs stay
    // separate.
    LONG a = cp, b = cp + 1;
    while (a > 0 && s.IsLink(static_cast<size_t>(a - 1)) && s.cells[static_cast<size_t>(a - 1)].code != '\r') --a;
    while (b < s.Length() && s.IsLink(static_cast<size_t>(b)) && s.cells[static_cast<size_t>(b)].code != '\r') ++b;
    return {a, b};
}

// EN_LINK for a mouse message over a link: true when the parent took it (non-zero answer).
bool LinkNotify(State& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!Notify(s, ENM_LINK)) return false;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The lParam of WM_SETCURSOR holds a hit code and not a position, so the cursor is asked for
    // its place.
    if (msg == WM_SETCURSOR) {
        GetCursorPos(&pt);
        ScreenToClient(s.hwnd, &pt);
    }
    LONG cell = s.CellAt(pt);
    // A negative cell means the point is over no text; it has to be ruled out before the index is
    // used.
    if (cell < 0 || s.cells[static_cast<size_t>(cell)].obj >= 0 || !s.IsLink(static_cast<size_t>(cell))) return false;
    ENLINK link{};
    link.msg = msg;
    link.wParam = wParam;
    link.lParam = lParam;
    link.chrg = LinkRange(s, cell);
    return NotifyParent(s.hwnd, &link.nmhdr, EN_LINK) != 0;
}

// A press on an embedded object: the object is selected and told (DoVerb with the message).
bool ObjectClick(State& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The caller treats the message as finished when this returns true.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LONG cell = s.CellAt(pt);
    auto o = cell >= 0 ? s.ObjectAt(cell) : nullptr;
    if (!o) return false;
    SetSelection(s, cell, cell + 1);
    MSG m{};
    m.hwnd = s.hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.pt = pt;
    // Measured after SetSelection, so the rectangle given to the object is where it stands now. It
    // uses the baseline rule that Draw uses.
    POINT at = s.PointOf(cell);
    auto [pi, li] = s.LineOf(cell);
    const Line& l = s.paras[pi].lines[li];
    RECT r{at.x, at.y + l.ascent - o->height, at.x + o->width, at.y + l.ascent};
    auto keep = o;  // the object may be removed by what it does
    // A static picture may have no OLE object behind it; the press still selects it and counts as
    // handled.
    if (keep->ole) keep->ole->DoVerb(OLEIVERB_PRIMARY, &m, keep->site.Get(), 0, s.hwnd, &r);
    return true;
}

LONG PrevPos(const State&, LONG cp) { return std::max<LONG>(0, cp - 1); }
LONG NextPos(const State& s, LONG cp) { return std::min<LONG>(s.Length(), cp + 1); }

// Skips what lies between words and then the word itself: in "ab cd " position 6 goes to 3.
LONG WordLeft(const State& s, LONG cp) {
    while (cp > 0 && !IsWordCell(s.cells[static_cast<size_t>(cp - 1)])) --cp;
    while (cp > 0 && IsWordCell(s.cells[static_cast<size_t>(cp - 1)])) --cp;
    return cp;
}
// Leaves the current word first and then the gap after it, so it stops at the start of the next
// word: in "ab cd" position 0 goes to 3.
LONG WordRight(const State& s, LONG cp) {
    while (cp < s.Length() && IsWordCell(s.cells[static_cast<size_t>(cp)])) ++cp;
    while (cp < s.Length() && !IsWordCell(s.cells[static_cast<size_t>(cp)])) ++cp;
    return cp;
}

LONG VerticalMove(State& s, LONG cp, int lines) {
    int line = s.GlobalLine(cp);
    int target = std::clamp(line + lines, 0, s.LineCount() - 1);
    // No line that way: moving up from the first line goes to the start of the text, and moving
    // down from the last goes to its end.
    if (target == line) return lines < 0 ? (line == 0 ? 0 : cp) : (target == s.LineCount() - 1 ? s.Length() : cp);
    POINT p = s.PointOf(cp);
    POINT t = s.PointOf(s.LineStart(target));
    // Looks for the character at the same x on the target line. The x is taken anew on each move,
    // so passing through a short line loses the column further right.
    LONG to = s.CharFromPoint(POINT{p.x, t.y});
    return to;
}

LONG LineEdge(State& s, LONG cp, bool end) {
    auto [pi, li] = s.LineOf(cp);
    const ParaLayout& p = s.paras[pi];
    const Line& l = p.lines[li];
    // Line positions count from the start of their paragraph, so that is added to get a position
    // in the text.
    return p.start + (end ? l.end : l.start);
}

void DeleteOrBack(State& s, bool back) {
    LONG a = s.SelMin(), b = s.SelMax();
    // A selection is deleted whole with either key; without one, the cell before or after the
    // caret is taken.
    if (a == b) {
        if (back) a = PrevPos(s, a);
        else b = NextPos(s, b);
    }
    // Backspace at the start or Delete at the end has nothing to remove, so no edit and no
    // notification follow.
    if (a == b) return;
    s.Replace(a, b, {}, true);
    AfterChange(s);
    ScrollCaret(s);
}

void PressKey(State& s, UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    // Stays -1 for keys that do not move the caret; those go on to the shortcuts below.
    LONG to = -1;
    switch (vk) {
        // With a selection and no Shift, a plain arrow only drops the selection and goes to its
        // near edge. With Ctrl the move starts from the caret.
        case VK_LEFT: to = ctrl ? WordLeft(s, s.caret) : (s.anchor != s.caret && !shift ? s.SelMin() : PrevPos(s, s.caret)); break;
        case VK_RIGHT: to = ctrl ? WordRight(s, s.caret) : (s.anchor != s.caret && !shift ? s.SelMax() : NextPos(s, s.caret)); break;
        case VK_UP: to = VerticalMove(s, s.caret, -1); break;
        case VK_DOWN: to = VerticalMove(s, s.caret, 1); break;
        // A page is the view height in steps of 16 pixels, so a view of 320 moves by 20 lines, and
        // at least by one.
        case VK_PRIOR: to = VerticalMove(s, s.caret, -std::max(1, (s.FormatRect().bottom - s.FormatRect().top) / 16)); break;
        case VK_NEXT: to = VerticalMove(s, s.caret, std::max(1, (s.FormatRect().bottom - s.FormatRect().top) / 16)); break;
        case VK_HOME: to = ctrl ? 0 : LineEdge(s, s.caret, false); break;
        case VK_END: to = ctrl ? s.Length() : LineEdge(s, s.caret, true); break;
        case VK_DELETE:
            // Sent as a message and not called directly, so that code subclassing the window sees
            // the command.
            if (shift) SendMessageA(s.hwnd, WM_CUT, 0, 0);
            else if (!ReadOnly(s.hwnd)) DeleteOrBack(s, false);
            return;
        case VK_INSERT:
            if (ctrl) SendMessageA(s.hwnd, WM_COPY, 0, 0);
            else if (shift) SendMessageA(s.hwnd, WM_PASTE, 0, 0);
            return;
        default: break;
    }
    if (to >= 0) {
        // Moving the caret ends the current typing group, so later typing is undone apart from it.
        s.openTyping = false;
        s.hideSelection = false;
        // With Shift the anchor stays and the selection stretches to the new position; without it
        // both ends meet there.
        SetSelection(s, shift ? s.anchor : to, to);
        ScrollCaret(s);
        return;
    }
    // AltGr reports Ctrl and Alt together; without this check a character typed with it could set
    // off a shortcut.
    if (!ctrl || GetKeyState(VK_MENU) < 0) return;
    switch (vk) {
        case 'A': SetSelection(s, 0, s.Length()); break;
        case 'C': SendMessageA(s.hwnd, WM_COPY, 0, 0); break;
        case 'X': SendMessageA(s.hwnd, WM_CUT, 0, 0); break;
        case 'V': SendMessageA(s.hwnd, WM_PASTE, 0, 0); break;
        case 'Z': SendMessageA(s.hwnd, EM_UNDO, 0, 0); break;
        case 'Y': SendMessageA(s.hwnd, EM_REDO, 0, 0); break;
        default: break;
    }
}

void Type(State& s, std::vector<Cell> in) {
    if (ReadOnly(s.hwnd) || !FitLimit(s, in)) return;
    ReplaceSelection(s, std::move(in), true, true);
}

void TypeChar(State& s, unsigned char c) {
    // A character of several bytes arrives as one WM_CHAR per byte, and Feed gives it back once it
    // is complete.
    const std::string typed = s.typed.Feed(c);
    if (typed.empty()) return;  // a lead byte waits for the rest of its character
    if (typed.size() > 1) {
        Cell cell;
        // The bytes are packed with the first one highest, so B0 followed by A1 becomes the code
        // B0A1.
        for (unsigned char b : typed) cell.code = cell.code << 8 | b;
        cell.fmt = s.Insertion();
        Type(s, {cell});
        return;
    }
    // Ctrl with a letter also arrives here as a control character, after PressKey has already seen
    // the key. Enter still passes.
    if (GetKeyState(VK_CONTROL) < 0 && c < 0x20 && c != '\r' && c != '\n') return;
    // Backspace comes as a character; PressKey has no case for it.
    if (c == 8) {
        if (!ReadOnly(s.hwnd)) DeleteOrBack(s, true);
        return;
    }
    bool multi = Style(s.hwnd) & ES_MULTILINE;
    Cell cell;
    cell.fmt = s.Insertion();
    if (c == '\r' || c == '\n') {
        // A control without ES_MULTILINE takes no paragraph breaks from the keyboard.
        if (!multi) return;
        cell.code = '\r';
        // The break carries the format of the paragraph being split, so both halves look alike.
        cell.para = s.ParaFmtOf(s.ParaIndexOf(s.SelMin()));
        // A new paragraph starts a new typing group, so undo does not take several at once.
        s.openTyping = false;
    } else if (c == '\t') {
        if (!multi) return;
        cell.code = '\t';
    } else if (c < 0x20) {
        return;
    } else {
        cell.code = c;
    }
    // A link format does not carry on into what is typed after the link.
    Fmt f = s.fmts[cell.fmt];
    // A negative insertionFmt means that no format was set at the caret; a link format set there
    // on purpose is kept.
    if (f.effects & CFE_LINK && s.insertionFmt < 0) {
        f.effects &= ~CFE_LINK;
        cell.fmt = s.Intern(f);
    }
    Type(s, {cell});
}

void VScroll(State& s, int code) {
    RECT fr = s.FormatRect();
    // A page is the whole view, and at least one pixel so that a collapsed window still moves.
    int page = std::max<int>(1, fr.bottom - fr.top);
    int lineStep = 16;
    switch (code) {
        case SB_LINEUP: ScrollTo(s, s.yOffset - lineStep); break;
        case SB_LINEDOWN: ScrollTo(s, s.yOffset + lineStep); break;
        case SB_PAGEUP: ScrollTo(s, s.yOffset - page); break;
        case SB_PAGEDOWN: ScrollTo(s, s.yOffset + page); break;
        case SB_TOP: ScrollTo(s, 0); break;
        case SB_BOTTOM: ScrollTo(s, MaxScroll(s)); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // Asked from the bar, because the message itself carries only 16 bits of the position
            // and long texts go beyond that.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
            if (GetScrollInfo(s.hwnd, SB_VERT, &si)) ScrollTo(s, code == SB_THUMBTRACK ? si.nTrackPos : si.nPos);
            break;
        }
        default: break;
    }
}

// Scrolls so that a line starts exactly at the top of the view, unless the end of the text stops
// it sooner.
void LineScroll(State& s, int lines) {
    int first = s.LineAtY(s.yOffset);
    int target = std::clamp(first + lines, 0, std::max(0, s.LineCount() - 1));
    LONG cp = s.LineStart(target);
    if (cp < 0) return;
    auto [pi, li] = s.LineOf(cp);
    // The top of the paragraph plus the place of the line in it: 200 and 32 give 232.
    ScrollTo(s, s.tops[pi] + s.paras[pi].lines[li].y);
}

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The byte length of the whole text as State::Text gives it, counted without building it: chat
// code asks for it before every line it appends.
LRESULT TextBytes(const State& s, bool crlf) {
    LRESULT n = 0;
    for (const Cell& c : s.cells) {
        // An object counts as one byte; a code takes one byte up to FF, two up to FFFF and four
        // above. The text a, '\r' and a two-byte character gives 4, or 5 with line feeds counted.
        n += c.obj >= 0 ? 1 : c.code > 0xFFFF ? 4 : c.code > 0xFF ? 2 : 1;
        if (crlf && c.obj < 0 && c.code == '\r') ++n;
    }
    return n;
}

}  // namespace

// ---- shared operations ------------------------------------------------------------------------

State* StateFor(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    char cls[32] = {};
    // The class is checked before the state is fetched, so a window of another kind gives null and
    // its data is not read as a State.
    if (GetClassNameA(hwnd, cls, sizeof cls) <= 0) return nullptr;
    for (const char* name : kClassNames)
        if (strcasecmp(cls, name) == 0) return StateOf<State>(hwnd);
    return nullptr;
}

// a becomes the anchor and b the caret, so a may be the larger of the two. Both are brought into
// the text first.
void SetSelection(State& s, LONG a, LONG b) {
    a = std::clamp<LONG>(a, 0, s.Length());
    b = std::clamp<LONG>(b, 0, s.Length());
    // Nothing moved: no repaint and no notification. This also ends the exchange when a parent
    // sets the same selection again from its handler.
    if (a == s.anchor && b == s.caret) return;
    bool hadSel = s.anchor != s.caret;
    const LONG lo = std::min({s.anchor, s.caret, a, b}), hi = std::max({s.anchor, s.caret, a, b});
    s.anchor = a;
    s.caret = b;
    // A format chosen for the next character holds only while the caret stays where it was chosen.
    s.insertionFmt = -1;
    {
        KeptFormatRect kept(s);
        PlaceCaret(s);
        // When there was no selection and there still is none, only the caret moves and no line
        // looks different.
        if (hadSel || a != b) {
            // Only the lines from the old or new selection's start to its end look different.
            auto [pa, la] = s.LineOf(lo);
            auto [pb, lb] = s.LineOf(hi);
            const RECT fr = s.FormatRect();
            // Formed in 64 bits, as the tops of a long text added together could pass the range of
            // a LONG, and then cut to the client area. With 2, 400, 16 and an offset of 300 it
            // gives 118.
            const long long top = static_cast<long long>(fr.top) + s.tops[pa] + s.paras[pa].lines[la].y - s.yOffset;
            const long long bottom = static_cast<long long>(fr.top) + s.tops[pb] + s.paras[pb].lines[lb].y +
                                     s.paras[pb].lines[lb].height - s.yOffset;
            RECT client{};
            GetClientRect(s.hwnd, &client);
            RECT lines = client;
            lines.top = static_cast<LONG>(std::clamp<long long>(top, client.top, client.bottom));
            lines.bottom = static_cast<LONG>(std::clamp<long long>(bottom, client.top, client.bottom));
            // A range wholly above or below the view has shrunk to nothing by now and needs no
            // paint.
            if (lines.top < lines.bottom) InvalidateView(s, lines);
        }
    }
    // Sent last, with the selection and the caret in their final state, because the parent may act
    // on the control at once.
    SendSelChange(s);
}

// Scrolls by the least that shows the whole line. In a view of 200 at offset 100, a line from 310
// to 326 moves the offset to 126; a line above the view goes to its top.
void ScrollCaret(State& s) {
    KeptFormatRect kept(s);
    s.Layout();
    RECT fr = s.FormatRect();
    auto [pi, li] = s.LineOf(s.caret);
    const Line& l = s.paras[pi].lines[li];
    int top = s.tops[pi] + l.y, bottom = top + l.height;
    int view = fr.bottom - fr.top;
    if (top < s.yOffset) ScrollTo(s, top);
    else if (bottom > s.yOffset + view) ScrollTo(s, bottom - view);
    PlaceCaret(s);
}

// Has to follow each change to the text, formats or layout: it brings the layout, scroll bar,
// caret, pixels and parent up to date, in that order. With notify false, EN_UPDATE and EN_CHANGE
// are not sent.
void AfterChange(State& s, bool notify) {
    {
        KeptFormatRect kept(s);
        s.Layout();
        const int wasOffset = s.yOffset;
        // A deletion may leave the view beyond the end of the shorter text.
        s.yOffset = std::min(s.yOffset, MaxScroll(s));
        const bool rewrapped = UpdateScrollBar(s);
        PlaceCaret(s);
        // What lies above the first changed paragraph is drawn as it was.
        const size_t from = s.repaintFrom;
        // Reset at once, so that the next change records its own first paragraph. SIZE_MAX stands
        // for none and leads to a full repaint below.
        s.repaintFrom = SIZE_MAX;
        if (rewrapped || wasOffset != s.yOffset || from >= s.paras.size()) {
            InvalidateWholeView(s);
        } else {
            s.Layout();
            RECT client{};
            GetClientRect(s.hwnd, &client);
            const RECT fr = s.FormatRect();
            RECT below = client;
            const long long y = static_cast<long long>(fr.top) + s.tops[from] - s.yOffset;
            // A paragraph that starts above the view leaves the rectangle at full height; one that
            // starts below it makes the rectangle empty.
            if (y > below.top) below.top = static_cast<LONG>(std::min<long long>(y, below.bottom));
            if (below.top < below.bottom) InvalidateView(s, below);
        }
    }
    // Copied while s is known to exist; each notification below may destroy the control.
    HWND hwnd = s.hwnd;
    if (s.contentChanged) {
        // Cleared before the parent is told, so that an edit made in its handler raises the flag
        // anew and is reported by its own call.
        s.contentChanged = false;
        if (notify && Notify(s, ENM_UPDATE)) NotifyCommand(hwnd, EN_UPDATE);
        // s may not be touched again until this shows that the control outlived the handler.
        if (!StateFor(hwnd)) return;
        if (notify && Notify(s, ENM_CHANGE)) NotifyCommand(hwnd, EN_CHANGE);
        if (!StateFor(hwnd)) return;
    }
    if (Notify(s, ENM_REQUESTRESIZE)) {
        int h = s.ContentHeight();
        // Asked only when the height differs from the last one reported. A parent that resizes the
        // control in answer brings it back here, and this check ends the round.
        if (h != s.lastRequestedHeight) {
            s.lastRequestedHeight = h;
            SendMessageA(hwnd, EM_REQUESTRESIZE, 0, 0);
        }
    }
    if (StateFor(hwnd)) SendSelChange(s);
}

namespace {

// ---- messages ---------------------------------------------------------------------------------

void Created(HWND hwnd, State& s, const CREATESTRUCTA* cs) {
    s.hwnd = hwnd;
    s.ole = MakeRichEditOle(hwnd);
    if (cs && cs->lpszName && *cs->lpszName) {
        // The window's initial text goes straight into the cells with format 0, with no undo step
        // and no notification.
        s.cells = CellsFromText(cs->lpszName, 0, 0);
        s.Reparagraph(0, 0, s.Length());
    }
}

// Objects are closed before the control goes; the callback is let go last.
void Destroying(HWND, State& s) {
    for (auto& [id, o] : s.objects)
        if (o->ole) o->ole->Close(OLECLOSE_NOSAVE);
}

void Resized(HWND, State& s) {
    ShowOffset(s);  // the pixels that wait to move were placed in the old format rectangle
    // Only a new text width re-wraps the paragraphs; a new height keeps every line as it was.
    const RECT fr = s.FormatRect();
    // laidOutWidth is the width the current line breaks were made for.
    if (static_cast<int>(fr.right - fr.left) != s.laidOutWidth) s.Rewrap();
    AfterChange(s, false);
}

bool FocusMoved(HWND, State& s, bool gained) {
    if (gained) PlaceCaret(s);
    else s.typed.Reset();  // a lead byte held across the focus change would pair with anything
    return true;
}

// HandleCommon runs before the switch in RichEditProc and calls these, which is why the switch has
// no cases for painting, sizing or focus.
const CommonHandlers<State> kCommon{.created = Created,
                                    .destroying = Destroying,
                                    .draw = Draw,
                                    .painted = Painted,
                                    .resized = Resized,
                                    .focused = &State::focused,
                                    .focus = FocusMoved,
                                    .caret = true,
                                    .setFocusCode = EN_SETFOCUS,
                                    .killFocusCode = EN_KILLFOCUS};

// The style bits EM_SETOPTIONS/EM_GETOPTIONS stand for.
constexpr DWORD kStyleOptions =
    ECO_AUTOVSCROLL | ECO_AUTOHSCROLL | ECO_NOHIDESEL | ECO_READONLY | ECO_WANTRETURN | ECO_SAVESEL | ECO_SELECTIONBAR;

// EM_SETSEL and EM_EXSETSEL: (0, -1) is everything, a negative end the end, a start of -1 no
// selection with the caret at the end.
LRESULT SelectRange(State& s, LONG a, LONG b) {
    // A selection set by the program ends the typing group, as a caret key does.
    s.openTyping = false;
    if (a == -1) {
        SetSelection(s, s.Length(), s.Length());  // no selection: the caret goes to the end
    } else {
        if (b < 0) b = s.Length();
        if (a == 0 && b == -1) b = s.Length();
        // Only the upper limit is applied here; SetSelection takes care of the lower one. The
        // order is kept, so 5 and 2 put the anchor at 5 and the caret at 2.
        SetSelection(s, std::min<LONG>(a, s.Length()), std::min<LONG>(b, s.Length()));
    }
    ScrollCaret(s);
    return s.SelMax();
}

LRESULT SetLimit(State& s, LONG n) {
    // Zero or less asks for the default and not for an empty control.
    s.limit = n <= 0 ? 64000 : n;
    return 0;
}

LRESULT LineFromChar(State& s, LONG cp) {
    // A negative position stands for the start of the selection.
    if (cp < 0) cp = s.SelMin();
    return s.GlobalLine(cp);
}

LRESULT OnCreate(State&, WPARAM, LPARAM) { return 0; }  // the state was made on WM_NCCREATE

LRESULT OnGetDlgCode(State& s, WPARAM, LPARAM lParam) { return EditDialogCode(s.hwnd, lParam); }

LRESULT OnSetText(State& s, WPARAM, LPARAM lParam) {
    SetAllText(s, lParam ? reinterpret_cast<const char*>(lParam) : "");
    return TRUE;
}

LRESULT OnGetText(State& s, WPARAM wParam, LPARAM lParam) {
    auto* out = reinterpret_cast<char*>(lParam);
    // wParam is the size of the buffer with the terminator, so 0 leaves no room even for that.
    if (!out || wParam == 0) return 0;
    std::string t = s.Text(0, s.Length(), true);
    // One byte is kept back for the terminator: a buffer of 10 takes at most 9 bytes of text, cut
    // by GbkCutLength so that no character is split.
    size_t n = GbkCutLength(t, static_cast<size_t>(wParam) - 1);
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Counts line breaks as two bytes, as OnGetText writes them, so a buffer of this size plus one is
// enough.
LRESULT OnGetTextLength(State& s, WPARAM, LPARAM) { return TextBytes(s, true); }

LRESULT OnGetTextLengthEx(State& s, WPARAM wParam, LPARAM) {
    auto* g = reinterpret_cast<GETTEXTLENGTHEX*>(wParam);
    // The request comes in wParam, and a null one is answered with the default flags.
    DWORD flags = g ? g->flags : GTL_DEFAULT;
    bool crlf = flags & GTL_USECRLF;
    if (flags & GTL_NUMCHARS) {
        // Here the unit is the cell and not the byte, with one more for each paragraph break if
        // asked: "ab\rcd" gives 5, or 6 with line feeds.
        LONG n = s.Length();
        if (crlf)
            for (const Cell& c : s.cells) n += (c.code == '\r' && c.obj < 0) ? 1 : 0;
        return n;
    }
    return TextBytes(s, crlf);
}

LRESULT OnSetFont(State& s, WPARAM wParam, LPARAM lParam) {
    s.font = reinterpret_cast<HFONT>(wParam);
    LOGFONTA lf{};
    // A null or invalid font is remembered for WM_GETFONT but changes no format.
    if (s.font && GetObjectA(s.font, sizeof lf, &lf)) {
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        // Colour, link and protection are left out, so a new font does not reset them.
        cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_CHARSET;
        // Pixels to twips at 96 dots per inch; the sign only tells cell height from character
        // height. -12 gives 180 twips, or 9 points.
        cf.yHeight = std::abs(lf.lfHeight) * 15;
        cf.dwEffects = (lf.lfWeight >= FW_BOLD ? CFE_BOLD : 0) | (lf.lfItalic ? CFE_ITALIC : 0) |
                       (lf.lfUnderline ? CFE_UNDERLINE : 0) | (lf.lfStrikeOut ? CFE_STRIKEOUT : 0);
        cf.bCharSet = lf.lfCharSet;
        cf.bPitchAndFamily = lf.lfPitchAndFamily;
        CopyFace(cf.szFaceName, std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
        SetCharFormat(s, SCF_ALL, &cf);
    }
    if (LOWORD(lParam)) InvalidateRect(s.hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetFont(State& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.font); }

LRESULT OnChar(State& s, WPARAM wParam, LPARAM) {
    TypeChar(s, static_cast<unsigned char>(wParam));
    return 0;
}

LRESULT OnKeyDown(State& s, WPARAM wParam, LPARAM) {
    PressKey(s, static_cast<UINT>(wParam));
    return 0;
}

LRESULT OnSetCursor(State& s, WPARAM wParam, LPARAM lParam) {
    // Over the border or the scroll bar the system chooses the cursor.
    if (LOWORD(lParam) != HTCLIENT) return DefWindowProcA(s.hwnd, WM_SETCURSOR, wParam, lParam);
    // The parent is asked first, so that it can show a cursor of its own over a link.
    if (LinkNotify(s, WM_SETCURSOR, wParam, lParam)) return TRUE;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(s.hwnd, &pt);
    LONG cell = s.CellAt(pt);
    LPCSTR cursor = IDC_IBEAM;
    if (cell >= 0 && s.ObjectAt(cell)) cursor = IDC_ARROW;
    else if (cell >= 0 && s.IsLink(static_cast<size_t>(cell))) cursor = IDC_HAND;
    SetCursor(LoadCursorA(nullptr, cursor));
    return TRUE;
}

LRESULT OnLButtonDown(State& s, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = s.hwnd;
    if (GetFocus() != hwnd) {
        SetFocus(hwnd);
        // SetFocus sends messages to this window and the one losing the focus, and a handler may
        // have destroyed the control meanwhile.
        if (!StateFor(hwnd)) return 0;
    }
    // Links come first, then objects; only a press neither of them takes moves the caret.
    if (LinkNotify(s, WM_LBUTTONDOWN, wParam, lParam)) return 0;
    // LinkNotify returns false also when the parent's handler destroyed the control, so s has to
    // be checked before it is used.
    if (!StateFor(hwnd)) return 0;
    if (ObjectClick(s, WM_LBUTTONDOWN, wParam, lParam)) return 0;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LONG cp = s.CharFromPoint(p);
    s.openTyping = false;
    s.hideSelection = false;  // what the user selects shows
    // Shift keeps the anchor, so the click extends the selection from where it began.
    SetSelection(s, (wParam & MK_SHIFT) ? s.anchor : cp, cp);
    ScrollCaret(s);
    s.tracking = true;
    // With the capture the drag goes on when the mouse leaves the window, which lets the selection
    // scroll the text.
    SetCapture(hwnd);
    return 0;
}

LRESULT OnMouseMove(State& s, WPARAM wParam, LPARAM lParam) {
    // During a drag links are not reported; the moves only stretch the selection.
    if (s.tracking && GetCapture() == s.hwnd) {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        LONG cp = s.CharFromPoint(p);
        // Moves within the same character change nothing, so they skip the repaint and the scroll.
        if (cp != s.caret) {
            SetSelection(s, s.anchor, cp);
            ScrollCaret(s);
        }
        return 0;
    }
    LinkNotify(s, WM_MOUSEMOVE, wParam, lParam);
    return 0;
}

LRESULT OnLButtonUp(State& s, WPARAM wParam, LPARAM lParam) {
    if (s.tracking) {
        s.tracking = false;
        // Releasing sends WM_CAPTURECHANGED to this window, whose handler clears the same flag.
        if (GetCapture() == s.hwnd) ReleaseCapture();
    }
    LinkNotify(s, WM_LBUTTONUP, wParam, lParam);
    return 0;
}

LRESULT OnCaptureChanged(State& s, WPARAM, LPARAM) {
    // Another window took the capture, so the drag is over even without a button release.
    s.tracking = false;
    return 0;
}

LRESULT OnLButtonDblClk(State& s, WPARAM wParam, LPARAM lParam) {
    if (LinkNotify(s, WM_LBUTTONDBLCLK, wParam, lParam)) return 0;
    if (!StateFor(s.hwnd)) return 0;
    if (ObjectClick(s, WM_LBUTTONDBLCLK, wParam, lParam)) return 0;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A double click where no word touches the position gives an empty range and only sets the
    // caret.
    auto [a, b] = WordAt(s, s.CharFromPoint(p));
    SetSelection(s, a, b);
    return 0;
}

LRESULT OnRButtonDown(State& s, WPARAM wParam, LPARAM lParam) {
    if (LinkNotify(s, WM_RBUTTONDOWN, wParam, lParam)) return 0;
    if (!StateFor(s.hwnd)) return 0;
    // A right press selects an object but leaves a text selection alone, so a menu opened next can
    // act on it.
    ObjectClick(s, WM_RBUTTONDOWN, wParam, lParam);
    return 0;
}

LRESULT OnRButtonUp(State& s, WPARAM wParam, LPARAM lParam) {
    if (LinkNotify(s, WM_RBUTTONUP, wParam, lParam)) return 0;
    // The default procedure turns this message into WM_CONTEXTMENU, so it must go on unless the
    // parent took it.
    return DefWindowProcA(s.hwnd, WM_RBUTTONUP, wParam, lParam);
}

LRESULT OnMouseWheel(State& s, WPARAM wParam, LPARAM) {
    // The sign of the turn decides; each message moves three lines whatever the size of its delta.
    LineScroll(s, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3);
    return 0;
}

LRESULT OnVScroll(State& s, WPARAM wParam, LPARAM) {
    VScroll(s, LOWORD(wParam));
    return 0;
}

LRESULT OnCopy(State& s, WPARAM, LPARAM) { return Copy(s) ? 1 : 0; }

LRESULT OnCut(State& s, WPARAM, LPARAM) {
    // Copying comes first, so nothing is deleted when the clipboard cannot be opened. A read-only
    // control still copies.
    if (Copy(s) && !ReadOnly(s.hwnd)) DeleteOrBack(s, false);
    return 0;
}

LRESULT OnPaste(State& s, WPARAM, LPARAM) {
    Paste(s);
    return 0;
}

LRESULT OnClear(State& s, WPARAM, LPARAM) {
    // Without the selection check DeleteOrBack would remove the character after the caret.
    if (!ReadOnly(s.hwnd) && s.SelMin() != s.SelMax()) DeleteOrBack(s, false);
    return 0;
}

// WM_UNDO and EM_UNDO.
LRESULT OnUndo(State& s, WPARAM, LPARAM) {
    // UndoStep takes false for undo and true for redo, and returns false when there is no step to
    // take.
    if (ReadOnly(s.hwnd) || !s.UndoStep(false)) return FALSE;
    AfterChange(s);
    ScrollCaret(s);
    return TRUE;
}

LRESULT OnRedo(State& s, WPARAM, LPARAM) {
    if (ReadOnly(s.hwnd) || !s.UndoStep(true)) return FALSE;
    AfterChange(s);
    ScrollCaret(s);
    return TRUE;
}

LRESULT OnCanUndo(State& s, WPARAM, LPARAM) { return !s.undo.empty() && !ReadOnly(s.hwnd); }

LRESULT OnCanRedo(State& s, WPARAM, LPARAM) { return !s.redo.empty() && !ReadOnly(s.hwnd); }

LRESULT OnEmptyUndoBuffer(State& s, WPARAM, LPARAM) {
    s.undo.clear();
    s.redo.clear();
    return 0;
}

LRESULT OnStopGroupTyping(State& s, WPARAM, LPARAM) {
    // The next typed character starts a step of its own.
    s.openTyping = false;
    return 0;
}

LRESULT OnSetUndoLimit(State& s, WPARAM wParam, LPARAM) {
    // The oldest steps stand at the front and go first: with 5 steps and a limit of 3 the first
    // two are dropped. A limit of 0 empties the list.
    s.undoLimit = static_cast<size_t>(wParam);
    while (s.undo.size() > s.undoLimit) s.undo.erase(s.undo.begin());
    return static_cast<LRESULT>(s.undoLimit);
}

LRESULT OnGetSel(State& s, WPARAM wParam, LPARAM lParam) {
    auto a = static_cast<DWORD>(s.SelMin()), b = static_cast<DWORD>(s.SelMax());
    if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
    if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
    // The packed result has 16 bits for each end, so a position above 65535 makes it -1; the two
    // pointers still get the full values.
    return (a > 0xFFFF || b > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(a, b));
}

LRESULT OnExGetSel(State& s, WPARAM, LPARAM lParam) {
    if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) *r = {s.SelMin(), s.SelMax()};
    return 0;
}

LRESULT OnSetSel(State& s, WPARAM wParam, LPARAM lParam) {
    // The cast through int brings back the -1 of a caller that passed it as an unsigned 32-bit
    // value.
    return SelectRange(s, static_cast<LONG>(static_cast<int>(wParam)), static_cast<LONG>(static_cast<int>(lParam)));
}

LRESULT OnExSetSel(State& s, WPARAM, LPARAM lParam) {
    auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
    if (!r) return s.SelMax();
    return SelectRange(s, r->cpMin, r->cpMax);
}

LRESULT OnReplaceSel(State& s, WPARAM wParam, LPARAM lParam) {
    std::string_view text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    // RTF is recognised in this text, and wParam decides whether the change can be undone. The
    // text limit is not applied, as it is for typing and pasting.
    ReplaceSelection(s, CellsFor(s, text, true), wParam != 0);
    return 0;
}

LRESULT OnGetTextRange(State& s, WPARAM, LPARAM lParam) {
    auto* tr = reinterpret_cast<TEXTRANGEA*>(lParam);
    if (!tr || !tr->lpstrText) return 0;
    // A negative end stands for the end of the text.
    LONG a = tr->chrg.cpMin, b = tr->chrg.cpMax < 0 ? s.Length() : tr->chrg.cpMax;
    std::string t = s.Text(a, b, false);
    // The buffer has to hold all the bytes and the terminator. The range counts cells, and one
    // cell can take up to four bytes.
    std::memcpy(tr->lpstrText, t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
}

LRESULT OnGetSelText(State& s, WPARAM, LPARAM lParam) {
    auto* out = reinterpret_cast<char*>(lParam);
    if (!out) return 0;
    std::string t = s.Text(s.SelMin(), s.SelMax(), false);
    std::memcpy(out, t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
}

LRESULT OnSelectionType(State& s, WPARAM, LPARAM) {
    LONG a = s.SelMin(), b = s.SelMax();
    if (a == b) return SEL_EMPTY;
    LONG texts = 0, objs = 0;
    // The four flags come from these two counts: three characters and one object give text,
    // several characters and one object.
    for (LONG i = a; i < b; ++i) (s.cells[static_cast<size_t>(i)].obj >= 0 ? objs : texts)++;
    LRESULT t = 0;
    if (texts) t |= SEL_TEXT | (texts > 1 ? SEL_MULTICHAR : 0);
    if (objs) t |= SEL_OBJECT | (objs > 1 ? SEL_MULTIOBJECT : 0);
    return t;
}

LRESULT OnHideSelection(State& s, WPARAM wParam, LPARAM lParam) {
    s.hideSelection = wParam != 0;
    // With lParam set the choice goes into the window style and so also decides what an unfocused
    // control shows later on.
    if (lParam) {
        DWORD st = Style(s.hwnd);
        SetWindowLongA(s.hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (st & ~ES_NOHIDESEL) : (st | ES_NOHIDESEL)));
    }
    InvalidateRect(s.hwnd, nullptr, FALSE);
    return 0;
}

LRESULT OnLimitText(State& s, WPARAM wParam, LPARAM) { return SetLimit(s, static_cast<LONG>(wParam)); }

LRESULT OnExLimitText(State& s, WPARAM, LPARAM lParam) { return SetLimit(s, static_cast<LONG>(lParam)); }

LRESULT OnGetLimitText(State& s, WPARAM, LPARAM) { return s.limit; }

LRESULT OnSetReadOnly(State& s, WPARAM wParam, LPARAM) {
    DWORD st = Style(s.hwnd);
    SetWindowLongA(s.hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
    InvalidateRect(s.hwnd, nullptr, FALSE);
    return TRUE;
}

// The option bits have the same values as the matching style bits, so the style can answer
// directly.
LRESULT OnGetOptions(State& s, WPARAM, LPARAM) { return Style(s.hwnd) & kStyleOptions; }

LRESULT OnSetOptions(State& s, WPARAM wParam, LPARAM lParam) {
    DWORD options = Style(s.hwnd) & kStyleOptions;
    auto value = static_cast<DWORD>(lParam) & kStyleOptions;
    // An unknown operation leaves the options as they were.
    switch (wParam) {
        case ECOOP_SET: options = value; break;
        case ECOOP_OR: options |= value; break;
        case ECOOP_AND: options &= value; break;
        case ECOOP_XOR: options ^= value; break;
        default: break;
    }
    // Style bits outside the option mask, such as WS_VSCROLL, are kept.
    SetWindowLongA(s.hwnd, GWL_STYLE, static_cast<LONG>((Style(s.hwnd) & ~kStyleOptions) | options));
    InvalidateRect(s.hwnd, nullptr, FALSE);
    return options;
}

LRESULT OnSetCharFormat(State& s, WPARAM wParam, LPARAM lParam) {
    return SetCharFormat(s, wParam, reinterpret_cast<const CHARFORMATA*>(lParam));
}

LRESULT OnGetCharFormat(State& s, WPARAM wParam, LPARAM lParam) {
    return GetCharFormat(s, wParam, reinterpret_cast<CHARFORMATA*>(lParam));
}

LRESULT OnSetParaFormat(State& s, WPARAM, LPARAM lParam) {
    return SetParaFormat(s, reinterpret_cast<const PARAFORMAT*>(lParam));
}

LRESULT OnGetParaFormat(State& s, WPARAM, LPARAM lParam) {
    return GetParaFormat(s, reinterpret_cast<PARAFORMAT*>(lParam));
}

LRESULT OnSetBkgndColor(State& s, WPARAM wParam, LPARAM lParam) {
    // CLR_INVALID stands for the system's window colour, looked up at each use so that it follows
    // a change of colours.
    COLORREF old = s.background == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : s.background;
    s.background = wParam ? CLR_INVALID : static_cast<COLORREF>(lParam);
    InvalidateRect(s.hwnd, nullptr, FALSE);
    return old;
}

LRESULT OnSetEventMask(State& s, WPARAM, LPARAM lParam) {
    // The old mask is returned so that a caller can silence the control for a while and then put
    // the mask back.
    DWORD old = s.eventMask;
    s.eventMask = static_cast<DWORD>(lParam);
    return old;
}

LRESULT OnGetEventMask(State& s, WPARAM, LPARAM) { return s.eventMask; }

LRESULT OnRequestResize(State& s, WPARAM, LPARAM) {
    if (!Notify(s, ENM_REQUESTRESIZE)) return 0;
    RECT fr = s.FormatRect();
    REQRESIZE rr{};
    // Asks for the present width and the height of the whole content.
    rr.rc = {fr.left, fr.top, fr.right, fr.top + s.ContentHeight()};
    // Noted before the parent is told, so a resize in its handler finds the same height in
    // AfterChange and does not ask again.
    s.lastRequestedHeight = s.ContentHeight();
    NotifyParent(s.hwnd, &rr.nmhdr, EN_REQUESTRESIZE);
    return 0;
}

LRESULT OnGetRect(State& s, WPARAM, LPARAM lParam) {
    if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = s.FormatRect();
    return 0;
}

// EM_SETRECT and EM_SETRECTNP.
LRESULT OnSetRect(State& s, WPARAM, LPARAM lParam) {
    // A null rectangle gives up the one set before and goes back to the control's own.
    if (auto* r = reinterpret_cast<const RECT*>(lParam)) {
        s.hasRect = true;
        s.rect = *r;
    } else {
        s.hasRect = false;
    }
    s.Rewrap();
    AfterChange(s, false);
    return 0;
}

LRESULT OnSetTargetDevice(State& s, WPARAM, LPARAM lParam) {
    // Only the value 1 turns wrapping off; a device passed in wParam is not used.
    s.noWrap = lParam == 1;
    s.InvalidateLayout();
    AfterChange(s, false);
    return TRUE;
}

LRESULT OnSetOleCallback(State& s, WPARAM, LPARAM lParam) {
    // Null removes the callback, after which Paste goes ahead without asking.
    s.callback = ComPtr<IRichEditOleCallback>(reinterpret_cast<IRichEditOleCallback*>(lParam));
    return TRUE;
}

LRESULT OnGetOleInterface(State& s, WPARAM, LPARAM lParam) {
    auto** out = reinterpret_cast<IRichEditOle**>(lParam);
    // The caller gets a reference of its own in *out and has to release it.
    if (!out) return FALSE;
    *out = ComPtr<IRichEditOle>(s.ole).Detach();
    return TRUE;
}

LRESULT OnAutoUrlDetect(State& s, WPARAM wParam, LPARAM) {
    s.autoUrl = wParam != 0;
    if (s.autoUrl) {
        // Text already present is searched as well, not just what comes later.
        s.DetectUrls(0, s.Length());
    } else {
        // Only links found by detection are dropped; those set through a character format stay.
        for (auto& c : s.cells) c.flags = static_cast<uint8_t>(c.flags & ~kAutoLink);
        s.InvalidateLayout();
    }
    AfterChange(s, false);
    return 0;
}

LRESULT OnGetAutoUrlDetect(State& s, WPARAM, LPARAM) { return s.autoUrl ? TRUE : FALSE; }

LRESULT OnCanPaste(State&, WPARAM wParam, LPARAM) {
    UINT f = static_cast<UINT>(wParam);
    // Format 0 asks whether any of the three forms Paste can take is there.
    if (f == 0)
        return IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_BITMAP) ||
               IsClipboardFormatAvailable(RtfFormat());
    return (f == CF_TEXT || f == CF_BITMAP || f == RtfFormat()) && IsClipboardFormatAvailable(f);
}

LRESULT OnStreamIn(State& s, WPARAM wParam, LPARAM lParam) {
    return StreamIn(s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
}

LRESULT OnStreamOut(State& s, WPARAM wParam, LPARAM lParam) {
    return StreamOut(s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
}

LRESULT OnGetModify(State& s, WPARAM, LPARAM) { return s.modified ? TRUE : FALSE; }

LRESULT OnSetModify(State& s, WPARAM wParam, LPARAM) {
    s.modified = wParam != 0;
    return 0;
}

LRESULT OnScrollCaret(State& s, WPARAM, LPARAM) {
    ScrollCaret(s);
    return 0;
}

LRESULT OnGetLineCount(State& s, WPARAM, LPARAM) { return s.LineCount(); }

LRESULT OnLineIndex(State& s, WPARAM wParam, LPARAM) {
    int line = static_cast<int>(wParam);
    // -1 stands for the line with the caret.
    if (line == -1) line = s.GlobalLine(s.caret);
    return s.LineStart(line);
}

LRESULT OnLineFromChar(State& s, WPARAM wParam, LPARAM) {
    return LineFromChar(s, static_cast<LONG>(static_cast<int>(wParam)));
}

LRESULT OnExLineFromChar(State& s, WPARAM, LPARAM lParam) { return LineFromChar(s, static_cast<LONG>(lParam)); }

LRESULT OnLineLength(State& s, WPARAM wParam, LPARAM) {
    LONG cp = static_cast<LONG>(static_cast<int>(wParam));
    // wParam is a character position and not a line number; a negative one stands for the start of
    // the selection.
    if (cp < 0) cp = s.SelMin();
    if (cp > s.Length()) return 0;
    auto [pi, li] = s.LineOf(cp);
    const Line& l = s.paras[pi].lines[li];
    return l.end - l.start;
}

LRESULT OnGetLine(State& s, WPARAM wParam, LPARAM lParam) {
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer) return 0;
    WORD size;
    // The caller puts the buffer's size into its first two bytes. It has to be read before the
    // text overwrites them, and memcpy avoids relying on their alignment.
    std::memcpy(&size, buffer, sizeof size);
    LONG start = s.LineStart(static_cast<int>(wParam));
    if (start < 0) return 0;
    auto [pi, li] = s.LineOf(start);
    const ParaLayout& p = s.paras[pi];
    LONG end = p.start + p.lines[li].end;
    if (li + 1 == p.lines.size() && end < s.Length()) ++end;  // with its '\r'
    std::string t = s.Text(start, end, false);
    // No terminator is written, so the returned length is the only mark of where the line ends.
    size_t n = GbkCutLength(t, size);
    std::memcpy(buffer, t.data(), n);
    return static_cast<LRESULT>(n);
}

// The rich edit form passes a POINT*; the edit control's form packs the values into the
// parameter. A value that fits 32 bits cannot be an address here, so both forms work.
LRESULT OnPosFromChar(State& s, WPARAM wParam, LPARAM lParam) {
    if (wParam > 0xFFFFFFFFu) {
        *reinterpret_cast<POINT*>(wParam) = s.PointOf(static_cast<LONG>(lParam));
        return 0;
    }
    POINT p = s.PointOf(static_cast<LONG>(wParam));
    // Each coordinate keeps 16 bits; the caller reads them back as signed, since a position above
    // the view is negative.
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LRESULT OnCharFromPos(State& s, WPARAM, LPARAM lParam) {
    // A larger value is the address of a POINT; a smaller one holds both coordinates packed.
    if (static_cast<ULONG_PTR>(lParam) > 0xFFFFFFFFu) return s.CharFromPoint(*reinterpret_cast<const POINT*>(lParam));
    return s.CharFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

LRESULT OnGetFirstVisibleLine(State& s, WPARAM, LPARAM) { return s.LineAtY(s.yOffset); }

LRESULT OnLineScroll(State& s, WPARAM, LPARAM lParam) {
    // Only the vertical count in lParam is used; the horizontal one in wParam is ignored.
    LineScroll(s, static_cast<int>(lParam));
    return TRUE;
}

LRESULT OnScroll(State& s, WPARAM wParam, LPARAM) {
    int before = s.LineAtY(s.yOffset);
    VScroll(s, static_cast<int>(wParam));
    return MAKELONG(static_cast<WORD>(s.LineAtY(s.yOffset) - before), TRUE);
}

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT)  // a scroll waiting for this paint moves the pixels first
        if (State* st = StateOf<State>(hwnd)) ShowOffset(*st);
    // Messages that arrive while there is no State have to end here, because the next line uses
    // the pointer unchecked.
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    State& s = *StateOf<State>(hwnd);
    // Comes before the handlers, so the parent can swallow a key or mouse message. A true result
    // can also mean that the control is gone, so s is not used after it.
    if (Filtered(s, msg, wParam, lParam)) return 0;
    switch (msg) {
        case WM_CREATE: return OnCreate(s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(s, wParam, lParam);
        case WM_SETTEXT: return OnSetText(s, wParam, lParam);
        case WM_GETTEXT: return OnGetText(s, wParam, lParam);
        case WM_GETTEXTLENGTH: return OnGetTextLength(s, wParam, lParam);
        case EM_GETTEXTLENGTHEX: return OnGetTextLengthEx(s, wParam, lParam);
        case WM_SETFONT: return OnSetFont(s, wParam, lParam);
        case WM_GETFONT: return OnGetFont(s, wParam, lParam);
        case WM_CHAR: return OnChar(s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(s, wParam, lParam);
        case WM_SETCURSOR: return OnSetCursor(s, wParam, lParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(s, wParam, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(s, wParam, lParam);
        case WM_CAPTURECHANGED: return OnCaptureChanged(s, wParam, lParam);
        case WM_LBUTTONDBLCLK: return OnLButtonDblClk(s, wParam, lParam);
        case WM_RBUTTONDOWN: return OnRButtonDown(s, wParam, lParam);
        case WM_RBUTTONUP: return OnRButtonUp(s, wParam, lParam);
        case WM_MOUSEWHEEL: return OnMouseWheel(s, wParam, lParam);
        case WM_VSCROLL: return OnVScroll(s, wParam, lParam);
        case WM_COPY: return OnCopy(s, wParam, lParam);
        case WM_CUT: return OnCut(s, wParam, lParam);
        case WM_PASTE: return OnPaste(s, wParam, lParam);
        case WM_CLEAR: return OnClear(s, wParam, lParam);
        case WM_UNDO:
        case EM_UNDO: return OnUndo(s, wParam, lParam);
        case EM_REDO: return OnRedo(s, wParam, lParam);
        case EM_CANUNDO: return OnCanUndo(s, wParam, lParam);
        case EM_CANREDO: return OnCanRedo(s, wParam, lParam);
        case EM_EMPTYUNDOBUFFER: return OnEmptyUndoBuffer(s, wParam, lParam);
        case EM_STOPGROUPTYPING: return OnStopGroupTyping(s, wParam, lParam);
        case EM_SETUNDOLIMIT: return OnSetUndoLimit(s, wParam, lParam);
        case EM_GETSEL: return OnGetSel(s, wParam, lParam);
        case EM_EXGETSEL: return OnExGetSel(s, wParam, lParam);
        case EM_SETSEL: return OnSetSel(s, wParam, lParam);
        case EM_EXSETSEL: return OnExSetSel(s, wParam, lParam);
        case EM_REPLACESEL: return OnReplaceSel(s, wParam, lParam);
        case EM_GETTEXTRANGE: return OnGetTextRange(s, wParam, lParam);
        case EM_GETSELTEXT: return OnGetSelText(s, wParam, lParam);
        case EM_SELECTIONTYPE: return OnSelectionType(s, wParam, lParam);
        case EM_HIDESELECTION: return OnHideSelection(s, wParam, lParam);
        case EM_LIMITTEXT: return OnLimitText(s, wParam, lParam);
        case EM_EXLIMITTEXT: return OnExLimitText(s, wParam, lParam);
        case EM_GETLIMITTEXT: return OnGetLimitText(s, wParam, lParam);
        case EM_SETREADONLY: return OnSetReadOnly(s, wParam, lParam);
        case EM_GETOPTIONS: return OnGetOptions(s, wParam, lParam);
        case EM_SETOPTIONS: return OnSetOptions(s, wParam, lParam);
        case EM_SETCHARFORMAT: return OnSetCharFormat(s, wParam, lParam);
        case EM_GETCHARFORMAT: return OnGetCharFormat(s, wParam, lParam);
        case EM_SETPARAFORMAT: return OnSetParaFormat(s, wParam, lParam);
        case EM_GETPARAFORMAT: return OnGetParaFormat(s, wParam, lParam);
        case EM_SETBKGNDCOLOR: return OnSetBkgndColor(s, wParam, lParam);
        case EM_SETEVENTMASK: return OnSetEventMask(s, wParam, lParam);
        case EM_GETEVENTMASK: return OnGetEventMask(s, wParam, lParam);
        case EM_REQUESTRESIZE: return OnRequestResize(s, wParam, lParam);
        case EM_GETRECT: return OnGetRect(s, wParam, lParam);
        case EM_SETRECT:
        case EM_SETRECTNP: return OnSetRect(s, wParam, lParam);
        case EM_SETTARGETDEVICE: return OnSetTargetDevice(s, wParam, lParam);
        case EM_SETOLECALLBACK: return OnSetOleCallback(s, wParam, lParam);
        case EM_GETOLEINTERFACE: return OnGetOleInterface(s, wParam, lParam);
        case EM_AUTOURLDETECT: return OnAutoUrlDetect(s, wParam, lParam);
        case EM_GETAUTOURLDETECT: return OnGetAutoUrlDetect(s, wParam, lParam);
        case EM_CANPASTE: return OnCanPaste(s, wParam, lParam);
        case EM_STREAMIN: return OnStreamIn(s, wParam, lParam);
        case EM_STREAMOUT: return OnStreamOut(s, wParam, lParam);
        case EM_GETMODIFY: return OnGetModify(s, wParam, lParam);
        case EM_SETMODIFY: return OnSetModify(s, wParam, lParam);
        case EM_SCROLLCARET: return OnScrollCaret(s, wParam, lParam);
        case EM_GETLINECOUNT: return OnGetLineCount(s, wParam, lParam);
        case EM_LINEINDEX: return OnLineIndex(s, wParam, lParam);
        case EM_LINEFROMCHAR: return OnLineFromChar(s, wParam, lParam);
        case EM_EXLINEFROMCHAR: return OnExLineFromChar(s, wParam, lParam);
        case EM_LINELENGTH: return OnLineLength(s, wParam, lParam);
        case EM_GETLINE: return OnGetLine(s, wParam, lParam);
        case EM_POSFROMCHAR: return OnPosFromChar(s, wParam, lParam);
        case EM_CHARFROMPOS: return OnCharFromPos(s, wParam, lParam);
        case EM_GETFIRSTVISIBLELINE: return OnGetFirstVisibleLine(s, wParam, lParam);
        case EM_LINESCROLL: return OnLineScroll(s, wParam, lParam);
        case EM_SCROLL: return OnScroll(s, wParam, lParam);
        default: break;
    }
    if (msg >= WM_REFLECT_BASE && msg < WM_REFLECT_BASE + 0x400) return 0;  // nobody took a reflection
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Built at program start, so the classes exist before the first window is made.
const ClassRegistration registration0(kClassNames[0], RichEditProc);
const ClassRegistration registration1(kClassNames[1], RichEditProc);
const ClassRegistration registration2(kClassNames[2], RichEditProc);

}  // namespace

}  // namespace platform::controls::richedit

namespace platform::controls {

// The number to start from with RichEditChangesSince; 0 also stands for a window that is no rich
// edit.
uint64_t RichEditChangeSequence(HWND hwnd) {
    const richedit::State* s = richedit::StateFor(hwnd);
    return s ? s->journalEnd : 0;
}

bool RichEditChangesSince(HWND hwnd, uint64_t& seq, std::vector<RichEditChange>& changes) {
    changes.clear();
    const richedit::State* s = richedit::StateFor(hwnd);
    // seq keeps its value here, while the change list has already been emptied.
    if (!s) return false;
    const uint64_t end = s->journalEnd;
    // The journal holds the last changes up to journalEnd. With an end of 10 and 4 entries kept,
    // seq 7 gets the last 3, while seq 5 would need 5 and gets none. A number beyond the end is
    // refused too.
    const bool whole = seq <= end && end - seq <= s->journal.size();
    if (whole) changes.assign(s->journal.end() - static_cast<std::ptrdiff_t>(end - seq), s->journal.end());
    // Moved on even when changes were missed: a caller that gets false reads the whole text again
    // and can follow from here.
    seq = end;
    return whole;
}

}  // namespace platform::controls
