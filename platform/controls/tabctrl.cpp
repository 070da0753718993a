/*
 * Implements the tab control: a strip of text tabs above a framed page. Tab positions are not
 * stored but measured from the texts and the font for each paint and hit test, so a change to
 * either needs only an invalidate. Clicks go through Choose, which lets the parent refuse and then
 * tells it of the change; messages that alter the tabs or the choice directly send no
 * notification.
 */
#include "platform/controls/tabctrl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/list_drawing.h"
#include "platform/ui/input.h"

namespace platform::controls {
namespace {

struct Tab {
    std::string text;
    LPARAM data = 0;
};

struct TabState {
    std::vector<Tab> tabs;
    // Index of the chosen tab. It is -1 exactly while there are no tabs; inserting, deleting and
    // selecting all keep it valid otherwise.
    int cur = -1;
    HFONT font = nullptr;
    bool focused = false;
};

constexpr int kPad = 8;

int Count(const TabState& s) { return static_cast<int>(s.tabs.size()); }
int TabHeight(const TabState& s) { return FontLineHeight(s.font) + 8; }

// `i` must be a valid index. Tabs lie side by side from x = 2, each as wide as its text plus 16:
// texts of 30 and 40 pixels give 2 to 48 and 48 to 104.
RECT TabRect(const TabState& s, int i) {
    MeasureDc measure(s.font);
    int x = 2;
    for (int t = 0; t < i; ++t) x += TextWidth(measure.get(), s.tabs[t].text) + 2 * kPad;
    return {x, 0, x + TextWidth(measure.get(), s.tabs[i].text) + 2 * kPad, TabHeight(s)};
}

int TabAt(const TabState& s, POINT pt) {
    for (int i = 0; i < Count(s); ++i) {
        const RECT r = TabRect(s, i);
        // Right and bottom edges are exclusive, so the x shared by two neighbours belongs to the
        // later tab.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return i;
    }
    return -1;
}

void Draw(HWND hwnd, TabState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    SolidBrush face(RGB(240, 240, 240));
    SolidBrush page(RGB(255, 255, 255));
    SolidBrush line(RGB(172, 172, 172));
    FillRect(dc, &client, face);
    const int h = TabHeight(s);
    // Starts one row above the strip's end, so the page's top border runs under the tabs. It is
    // painted before them because the chosen tab has to cover part of it.
    RECT frame{client.left, h - 1, client.right, client.bottom};
    FillRect(dc, &frame, line);
    RECT inner{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
    FillRect(dc, &inner, page);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < Count(s); ++i) {
        RECT r = TabRect(s, i);
        // The other tabs start two pixels lower, which makes the chosen one stand out.
        if (i != s.cur) r.top += 2;
        // The whole tab is painted in the line colour first, and the smaller fill leaves its
        // border. With a height of 24 the page border is row 23: the chosen tab's fill reaches row
        // 24 and hides it, while the others stop at row 22.
        FillRect(dc, &r, line);
        // The chosen tab opens into the page: no line under it.
        RECT fill{r.left + 1, r.top + 1, r.right - 1, i == s.cur ? r.bottom + 1 : r.bottom - 1};
        FillRect(dc, &fill, i == s.cur ? page : face);
        RECT text = r;
        text.left += kPad - 2;
        DrawRowText(dc, text, s.tabs[i].text, nullptr, RGB(0, 0, 0));
    }
    SelectObject(dc, oldFont);
}

// Moves the choice to `i` as the user does: the parent may refuse at TCN_SELCHANGING.
void Choose(HWND hwnd, TabState& s, int i) {
    // Also absorbs the -1 that TabAt returns for a click beside the tabs. Clicking the chosen tab
    // again notifies nobody.
    if (i < 0 || i >= Count(s) || i == s.cur) return;
    NMHDR nm{};
    if (NotifyParent(hwnd, &nm, TCN_SELCHANGING)) return;
    // Stored before TCN_SELCHANGE goes out, so a parent that asks for the selection in its handler
    // gets the new one.
    s.cur = i;
    InvalidateRect(hwnd, nullptr, FALSE);
    NMHDR done{};
    NotifyParent(hwnd, &done, TCN_SELCHANGE);
}

LRESULT CopyText(const std::string& text, LPSTR out, int size) {
    // A size of 0 must stop here: size - 1 would turn into a huge unsigned length below.
    if (!out || size <= 0) return 0;
    // One byte of the buffer is held back for the terminator.
    const size_t n = GbkCutLength(text, static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

const CommonHandlers<TabState> kCommon{.draw = Draw, .focused = &TabState::focused};

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    TabState& s = *StateOf<TabState>(hwnd);
    switch (msg) {
        case WM_SETFONT:
            s.font = reinterpret_cast<HFONT>(wParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
        case WM_LBUTTONDOWN:
            Choose(hwnd, s, TabAt(s, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
            return 0;
        case TCM_GETITEMCOUNT: return Count(s);
        case TCM_INSERTITEMA: {
            auto* item = reinterpret_cast<const TCITEMA*>(lParam);
            if (!item) return -1;
            // An index past the end appends, and a negative one inserts at the front.
            const int at = std::clamp(static_cast<int>(wParam), 0, Count(s));
            Tab t;
            if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
            if (item->mask & TCIF_PARAM) t.data = item->lParam;
            s.tabs.insert(s.tabs.begin() + at, std::move(t));
            // The first tab becomes the chosen one. Later, an insertion at or before the chosen
            // tab moves the index along with it: with 1 chosen, inserting at 0 makes it 2.
            if (s.cur < 0) s.cur = 0;
            else if (s.cur >= at && Count(s) > 1) ++s.cur;
            InvalidateRect(hwnd, nullptr, FALSE);
            return at;
        }
        case TCM_SETITEMA:
        case TCM_GETITEMA: {
            auto* item = reinterpret_cast<TCITEMA*>(lParam);
            const int i = static_cast<int>(wParam);
            if (!item || i < 0 || i >= Count(s)) return FALSE;
            Tab& t = s.tabs[i];
            if (msg == TCM_GETITEMA) {
                if (item->mask & TCIF_TEXT) CopyText(t.text, item->pszText, item->cchTextMax);
                if (item->mask & TCIF_PARAM) item->lParam = t.data;
            } else {
                // Fields not named in the mask keep their values.
                if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
                if (item->mask & TCIF_PARAM) t.data = item->lParam;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return TRUE;
        }
        case TCM_DELETEITEM: {
            const int i = static_cast<int>(wParam);
            if (i < 0 || i >= Count(s)) return FALSE;
            s.tabs.erase(s.tabs.begin() + i);
            // With three tabs and 2 chosen, deleting 0 gives 1, still the same tab. Deleting the
            // chosen tab selects its successor, which slides into the index, or the one before if
            // it was last; deleting the only tab gives -1.
            if (s.cur > i || s.cur >= Count(s)) --s.cur;
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        case TCM_DELETEALLITEMS:
            s.tabs.clear();
            s.cur = -1;
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        case TCM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lParam);
            const int i = static_cast<int>(wParam);
            if (!rc || i < 0 || i >= Count(s)) return FALSE;
            *rc = TabRect(s, i);
            return TRUE;
        }
        case TCM_GETCURSEL: return s.cur;
        case TCM_SETCURSEL: {
            // Set by the program: no notifications, as on the system's control.
            const int old = s.cur;
            const int i = static_cast<int>(wParam);
            // A bad index returns -1 and leaves the choice as it was.
            if (i < 0 || i >= Count(s)) return -1;
            s.cur = i;
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        case TCM_HITTEST: {
            auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
            if (!info) return -1;
            const int i = TabAt(s, info->pt);
            // The flags are filled in on a miss too, together with the returned -1.
            info->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
            return i;
        }
        case TCM_ADJUSTRECT: {
            // TRUE: the window rectangle for a page area; FALSE: the page area of a window rectangle.
            auto* rc = reinterpret_cast<RECT*>(lParam);
            if (!rc) return 0;
            // With a tab height of 24, the window rectangle (0, 0, 200, 100) gives the page area
            // (2, 26, 198, 98), and TRUE turns that back into the first.
            const int h = TabHeight(s);
            if (wParam) *rc = {rc->left - 2, rc->top - h - 2, rc->right + 2, rc->bottom + 2};
            else *rc = {rc->left + 2, rc->top + h + 2, rc->right - 2, rc->bottom - 2};
            return 0;
        }
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const ClassRegistration kTabClass(WC_TABCONTROLA, TabProc);

}  // namespace
}  // namespace platform::controls
