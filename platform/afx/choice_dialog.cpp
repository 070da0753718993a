/*
 * Lays out, paints and runs a modal choice window around one State that lives on RunChoiceDialog's
 * stack. RunChoiceDialog computes the rectangles, stores the State's address in the window's user
 * data and then pumps messages. ChoiceProc fetches the State from there and turns clicks, wheel
 * turns and keys into changes to it, while Finish records the outcome and raises the flag that
 * ends the loop. Painting and hit testing read the same rectangles and scroll position, so a
 * layout change has to keep both in step.
 */
#include "platform/afx/choice_dialog_internal.h"

#include <algorithm>
#include <mutex>

#include "platform/afx/cdialog.h"
#include "platform/afx/winapp.h"
#include "platform/ui/pump.h"

namespace platform::afx::detail {

namespace {

constexpr int kWidth = 380;
constexpr int kCaption = 26;
constexpr int kRow = 20;
// The list keeps this height even with fewer rows: 12 * 20 = 240 pixels.
constexpr int kVisibleRows = 12;
constexpr int kButtonW = 80;
constexpr int kButtonH = 26;
constexpr int kMargin = 12;

// The spec is borrowed from the caller for the length of the run. The button rectangles run
// parallel to spec->buttons, matched by index.
struct State {
    const ChoiceSpec* spec = nullptr;
    int selected = -1;
    // Index of the row drawn at the top of the list.
    int scroll = 0;
    bool done = false;
    ChoiceResult result;
    RECT message{};
    RECT list{};
    std::vector<RECT> buttons;
};

// Null until RunChoiceDialog stores the pointer and again once it clears it; ChoiceProc then
// leaves messages to the default procedure.
State* StateOf(HWND hwnd) { return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// Does not close the window: the loop in RunChoiceDialog sees the flag after the current message
// returns and does the destroying.
void Finish(State& s, int id, int row) {
    s.result = ChoiceResult{id, row};
    s.done = true;
}

// Gives -1 outside the list and in the blank space below the last row. With scroll 5, a click 47
// pixels below the list's top gives 5 + 47 / 20 = row 7.
int RowAt(const State& s, POINT pt) {
    if (!PtInRect(&s.list, pt)) return -1;
    int row = s.scroll + (pt.y - s.list.top) / kRow;
    return row < static_cast<int>(s.spec->rows.size()) ? row : -1;
}

void Paint(HWND hwnd, State& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH face = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    FillRect(dc, &client, face);
    DeleteObject(face);
    PaintDialogFrame(dc, client, kCaption, s.spec->caption);
    HBRUSH white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
    HBRUSH frame = CreateSolidBrush(RGB(0x9A, 0x9A, 0x9A));
    HBRUSH pick = CreateSolidBrush(RGB(0xCC, 0xE8, 0xFF));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    if (!s.spec->message.empty()) {
        RECT text = s.message;
        // These flags must match the measuring call in RunChoiceDialog, or the text may wrap to a
        // height other than the one reserved.
        DrawTextA(dc, s.spec->message.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    }
    if (!s.spec->rows.empty()) {
        FillRect(dc, &s.list, white);
        FrameRect(dc, &s.list, frame);
        for (int i = 0; i < kVisibleRows; ++i) {
            int row = s.scroll + i;
            if (row >= static_cast<int>(s.spec->rows.size())) break;
            const ChoiceRow& r = s.spec->rows[static_cast<size_t>(row)];
            // Inset by a pixel left and right so the selection colour does not cover the list's
            // side borders.
            RECT rc{s.list.left + 1, s.list.top + i * kRow, s.list.right - 1, s.list.top + (i + 1) * kRow};
            if (row == s.selected) FillRect(dc, &rc, pick);
            int left = rc.left + 6;
            if (r.swatch != 0xFFFFFFFF) {
                HBRUSH swatch = CreateSolidBrush(r.swatch);
                RECT sw{left, rc.top + 3, left + 14, rc.bottom - 3};
                FillRect(dc, &sw, swatch);
                FrameRect(dc, &sw, frame);
                DeleteObject(swatch);
                // The 14-pixel square plus a gap of 6; rows without a swatch keep their text at
                // the left.
                left += 20;
            }
            RECT text{left, rc.top, rc.right - 4, rc.bottom};
            DrawTextA(dc, r.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        RECT rc = s.buttons[i];
        FillRect(dc, &rc, white);
        FrameRect(dc, &rc, frame);
        // Without DT_NOPREFIX an "&" in a label underlines the next letter, whereas messages and
        // rows show it literally.
        DrawTextA(dc, s.spec->buttons[i].label.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, oldFont);
    for (HBRUSH b : {white, frame, pick}) DeleteObject(b);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ChoiceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    State* s = StateOf(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    // Meaningful for the button messages below; a wheel message carries screen coordinates here,
    // and its case does not use them.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_PAINT: Paint(hwnd, *s); return 0;
        // Paint fills the whole client area itself, so erasing first would just add flicker.
        case WM_ERASEBKGND: return 1;
        // Not passed to the default procedure, which would destroy the window before the loop has
        // finished with it.
        case WM_CLOSE: Finish(*s, s->spec->cancelId, s->selected); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            for (size_t i = 0; i < s->buttons.size(); ++i) {
                if (PtInRect(&s->buttons[i], pt)) {
                    Finish(*s, s->spec->buttons[i].id, s->selected);
                    return 0;
                }
            }
            int row = RowAt(*s, pt);
            if (row < 0) return 0;
            s->selected = row;
            InvalidateRect(hwnd, nullptr, FALSE);
            // Id 0 tells the caller that a row ended the dialog, so a button with id 0 could not
            // be told apart from it.
            if (s->spec->rows[static_cast<size_t>(row)].activates) Finish(*s, 0, row);
            else if (message == WM_LBUTTONDBLCLK) Finish(*s, s->spec->defaultId, row);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            int rows = static_cast<int>(s->spec->rows.size());
            // Three rows per message whatever the size of the turn; a positive delta, away from
            // the user, moves towards the top.
            int delta = static_cast<short>(HIWORD(wParam)) > 0 ? -3 : 3;
            // With 20 rows the range is 0 to 8. The inner max keeps the upper bound from going
            // negative when the rows fit.
            s->scroll = std::clamp(s->scroll + delta, 0, std::max(0, rows - kVisibleRows));
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) Finish(*s, s->spec->cancelId, s->selected);
            if (wParam == VK_RETURN) Finish(*s, s->spec->defaultId, s->selected);
            return 0;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LPCSTR ChoiceClass() {
    // A class name can be registered once per module, so later dialogs reuse the first
    // registration.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        // Without this style Windows sends no WM_LBUTTONDBLCLK, and double-clicking a row would
        // not accept it.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ChoiceProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "PlatformChoiceDialog";
        RegisterClassA(&wc);
    });
    return "PlatformChoiceDialog";
}

}  // namespace

// Expects a client rectangle starting at 0,0 with its background already filled. The font,
// background mode and text colour of the DC are put back before returning.
void PaintDialogFrame(HDC dc, const RECT& client, int height, const std::string& caption) {
    HBRUSH bar = CreateSolidBrush(RGB(0x3C, 0x7F, 0xB1));
    HBRUSH frame = CreateSolidBrush(RGB(0x9A, 0x9A, 0x9A));
    FrameRect(dc, &client, frame);
    RECT band{1, 1, client.right - 1, height};
    FillRect(dc, &band, bar);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT text{kMargin, 0, client.right - kMargin, height};
    DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(bar);
    DeleteObject(frame);
}

ChoiceResult RunChoiceDialog(HWND owner, const ChoiceSpec& spec) {
    State s;
    s.spec = &spec;
    s.selected = spec.selected;
    int y = kCaption + kMargin;
    if (!spec.message.empty()) {
        // Measured with the font it is drawn with.
        RECT measure{kMargin, y, kWidth - kMargin, y};
        HDC dc = CreateCompatibleDC(nullptr);
        // Used when no DC can be had, and also the least height a message gets.
        int height = 16;
        if (dc) {
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            height = std::max(16, DrawTextA(dc, spec.message.c_str(), -1, &measure,
                                            DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_CALCRECT));
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        s.message = RECT{kMargin, y, kWidth - kMargin, y + height};
        y += height + kMargin;
    }
    if (!spec.rows.empty()) {
        s.list = RECT{kMargin, y, kWidth - kMargin, y + kVisibleRows * kRow};
        y = s.list.bottom + kMargin;
        // Scrolls just far enough to make the selected row the last visible one: for row 15,
        // scroll is 4 and rows 4 to 15 show.
        if (s.selected >= kVisibleRows) s.scroll = s.selected - kVisibleRows + 1;
    }
    // Right-aligns the buttons; the final 8 takes back the gap counted after the last one. Two
    // buttons start at 200 and 288, and the second ends at 368, the right margin.
    int x = kWidth - kMargin - static_cast<int>(spec.buttons.size()) * (kButtonW + 8) + 8;
    for (size_t i = 0; i < spec.buttons.size(); ++i) {
        s.buttons.push_back(RECT{x, y, x + kButtonW, y + kButtonH});
        x += kButtonW + 8;
    }
    int height = y + kButtonH + kMargin;

    // A child window cannot own a popup, so climb to its top-level window; a null owner stays
    // null.
    HWND top = owner;
    while (top && (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
    platform::ui::ModalOwner waiting(top);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, ChoiceClass(), spec.caption.c_str(),
                                WS_POPUP | WS_CLIPCHILDREN, 0, 0, kWidth, height, top, nullptr, nullptr, nullptr);
    if (hwnd) {
        // Stored before the window is shown, because painting needs the State.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
        CWnd::FromHandle(hwnd)->CenterWindow();
        ShowWindow(hwnd, SW_SHOWNORMAL);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        platform::ui::ModalMessages messages(hwnd);
        while (!s.done && IsWindow(hwnd)) {
            MSG msg;
            if (!messages.Get(&msg)) {
                // Posted again so the outer loop sees the quit too; here it counts as a cancel
                // with no row.
                PostQuitMessage(static_cast<int>(msg.wParam));
                s.result = ChoiceResult{spec.cancelId, -1};
                break;
            }
            // Keys go to the dialog whichever of its windows has the focus.
            if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) msg.hwnd = hwnd;
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        // Reached undone after a quit or when something else destroyed the window. Unlike Esc,
        // which reports the selected row, this gives row -1.
        if (!s.done) s.result = ChoiceResult{spec.cancelId, -1};
    } else {
        s.result = ChoiceResult{spec.cancelId, -1};
    }
    // Comes before DestroyWindow: when the active window goes away, Windows passes over an owner
    // that is still disabled and may activate another window.
    waiting.GiveBack();
    if (hwnd && IsWindow(hwnd)) {
        // Cleared first, so messages sent during destruction get default handling and do not touch
        // the State.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    return s.result;
}

}  // namespace platform::afx::detail
