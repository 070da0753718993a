/*
 * Implements the up-down control, a pair of arrows that steps a number through a range and can
 * mirror it in the text of a buddy window. Mouse presses, the repeat timer and arrow keys, whether
 * pressed in the control or caught from its buddy, all end in Step. That routine takes over what
 * the buddy's text says, asks the parent, stores the new position, writes it back and sends the
 * parent a scroll message. Positions set by message go through SetPos instead, which asks nobody.
 * State is kept per window, except for the table of subclassed buddies, which the whole process
 * shares under one mutex.
 */
#include "platform/controls/spin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/list_drawing.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

namespace platform::controls {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;

struct SpinState {
    int lower = 100;  // the documented default range runs backwards, 100 to 0
    int upper = 0;
    int pos = 0;
    int base = 10;
    // Not owned, and it may be destroyed while still stored here, so the helpers test IsWindow
    // before using it.
    HWND buddy = nullptr;
    // Never empty: it starts with one entry, and OnSetAccel refuses a count of zero.
    std::vector<UDACCEL> accels{{0, 1}};
    int pressed = 0;  // +1 up (or right), -1 down (or left), 0 none
    // Last pointer position in client coordinates. The repeat timer carries no position of its own
    // and reads this one.
    POINT mouse{};
};

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrA(hwnd, GWL_STYLE); }
bool Horizontal(HWND hwnd) { return (Style(hwnd) & UDS_HORZ) != 0; }

// Buddies whose arrow keys step an up-down control (UDS_ARROWKEYS). A hook whose spin went
// while another subclass sat on top of it stays in the chain, passing everything on (null spin).
struct BuddyHook {
    // The procedure BuddyProc replaced; messages it does not consume are passed on to it.
    WNDPROC proc;
    HWND spin;
};
// Guards Hooks(). The mutex is not recursive, and sending a message to a hooked buddy enters
// BuddyProc, which locks it, so no message may be sent to a buddy while it is held.
std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<HWND, BuddyHook>& Hooks() {
    static std::unordered_map<HWND, BuddyHook> hooks;
    return hooks;
}

// The range may run backwards, as the default 100 to 0 does, while std::clamp requires its low
// bound not to exceed the high one; hence the min and max.
int Clamp(const SpinState& s, int pos) {
    return std::clamp(pos, std::min(s.lower, s.upper), std::max(s.lower, s.upper));
}

// Base 16 gives at least four digits and no grouping, so 255 becomes "0x00FF". Decimal text gets
// thousands commas unless UDS_NOTHOUSANDS is set.
std::string Format(HWND hwnd, const SpinState& s, int value) {
    char digits[32];
    if (s.base == 16) {
        std::snprintf(digits, sizeof(digits), "0x%04X", static_cast<unsigned>(value));
        return digits;
    }
    std::snprintf(digits, sizeof(digits), "%d", value);
    if (Style(hwnd) & UDS_NOTHOUSANDS) return digits;
    // Grouped front to back into a new string (inserting in place trips a false overlap warning).
    const std::string plain = digits;
    // The sign is kept out of the grouping; otherwise -123 would come out as "-,123".
    const size_t start = plain[0] == '-' ? 1 : 0;
    std::string text = plain.substr(0, start);
    for (size_t i = start; i < plain.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three. For "-1234567" (8
        // characters) that is at i = 2 with 6 left and at i = 5 with 3 left, giving "-1,234,567".
        if (i > start && (plain.size() - i) % 3 == 0) text += ',';
        text += plain[i];
    }
    return text;
}

// Without UDS_SETBUDDYINT the buddy's text is left alone. For a hooked buddy the text change
// passes through BuddyProc, so HookMutex must be free here.
void UpdateBuddy(HWND hwnd, const SpinState& s) {
    if (!(Style(hwnd) & UDS_SETBUDDYINT) || !s.buddy || !IsWindow(s.buddy)) return;
    SetWindowTextA(s.buddy, Format(hwnd, s, s.pos).c_str());
}

// The position a buddy's text gives; false when it holds no number in the range.
bool ReadBuddy(const SpinState& s, int* value) {
    if (!s.buddy || !IsWindow(s.buddy)) return false;
    char text[64] = {};
    GetWindowTextA(s.buddy, text, sizeof(text));
    std::string digits;
    // Drops the grouping commas that Format adds, so "1,234" reads back as 1234.
    for (const char* p = text; *p; ++p)
        if (*p != ',' && *p != ' ') digits += *p;
    if (digits.empty()) return false;
    char* end = nullptr;
    // With base 16, strtol also accepts the "0x" prefix that Format writes.
    const long v = std::strtol(digits.c_str(), &end, s.base == 16 ? 16 : 10);
    // Anything left after the number rejects the whole text: "12a" is not read as 12.
    if (!end || *end) return false;
    // Both bounds are ints, so passing this test also makes the cast below lossless. On every
    // failure `*value` stays untouched.
    if (v < std::min(s.lower, s.upper) || v > std::max(s.lower, s.upper)) return false;
    *value = static_cast<int>(v);
    return true;
}

// Picks up a number typed into the buddy. If the text is no number or lies out of range, the last
// position stands.
void SyncFromBuddy(HWND hwnd, SpinState& s) {
    int v = 0;
    if ((Style(hwnd) & UDS_SETBUDDYINT) && ReadBuddy(s, &v)) s.pos = v;
}

// One step towards `direction` (+1 the upper end, -1 the lower end).
void Step(HWND hwnd, int direction) {
    auto* s = StateOf<SpinState>(hwnd);
    if (!s || !IsWindowEnabled(hwnd)) return;
    SyncFromBuddy(hwnd, *s);
    const int inc = static_cast<int>(s->accels.empty() ? 1 : s->accels.front().nInc);
    // Up always moves towards `upper`, even when that is the smaller number. With the default
    // range 100 to 0, an up step from 50 has a delta of -1 and leads to 49.
    const int toward = s->upper >= s->lower ? 1 : -1;
    NMUPDOWN nm{};
    nm.iPos = s->pos;
    nm.iDelta = direction * toward * inc;
    // A nonzero answer refuses the step. The parent can also change nm.iDelta, which is why the
    // new position is worked out only afterwards.
    if (NotifyParent(hwnd, &nm.hdr, UDN_DELTAPOS) != 0) return;
    // The parent's handler may have destroyed this control, so the state pointer is fetched again
    // before it is used.
    if (!IsWindow(hwnd) || !(s = StateOf<SpinState>(hwnd))) return;
    int next = s->pos + nm.iDelta;
    const int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
    // Overshoot lands exactly on an end, not on a remainder. In a range of 0 to 10, stepping up by
    // 5 from 9 gives 14, which becomes 0 with UDS_WRAP and 10 without.
    if (next < lo || next > hi) next = (Style(hwnd) & UDS_WRAP) ? (next < lo ? hi : lo) : std::clamp(next, lo, hi);
    // At the end of the range nothing changes, so the parent gets no scroll message.
    if (next == s->pos) return;
    s->pos = next;
    UpdateBuddy(hwnd, *s);
    // The message has room for only 16 bits of the position: 70000 arrives as 4464. UDM_GETPOS32
    // returns the full value.
    if (HWND parent = GetParent(hwnd))
        SendMessageA(parent, Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hwnd));
}

// Returns 1 for the upper or right half, -1 for the other and 0 outside. The split must match the
// one in Draw; at a height of 21, rows 0 to 9 are up and 10 to 20 are down.
int ArrowAt(HWND hwnd, POINT pt) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (!PtInRect(&rc, pt)) return 0;
    if (Horizontal(hwnd)) return pt.x >= rc.right / 2 ? 1 : -1;
    return pt.y < rc.bottom / 2 ? 1 : -1;
}

int DirectionOfKey(UINT vk) {
    if (vk == VK_UP || vk == VK_RIGHT) return 1;
    if (vk == VK_DOWN || vk == VK_LEFT) return -1;
    return 0;
}

// Copies the table entry and drops the lock before doing any work, because Step and the replaced
// procedure can send messages that come back here.
LRESULT CALLBACK BuddyProc(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam) {
    BuddyHook hook{};
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        auto it = Hooks().find(buddy);
        if (it == Hooks().end()) return DefWindowProcA(buddy, msg, wParam, lParam);
        hook = it->second;
    }
    if (msg == WM_KEYDOWN && hook.spin) {
        const int dir = DirectionOfKey(static_cast<UINT>(wParam));
        const bool vert = !Horizontal(hook.spin);
        // Only the keys along the control's own axis are taken, so a vertical control leaves Left
        // and Right to the buddy, for instance to move an edit's caret. A taken key is not passed
        // on, even if the step is refused.
        if (dir != 0 && (vert ? (wParam == VK_UP || wParam == VK_DOWN) : (wParam == VK_LEFT || wParam == VK_RIGHT))) {
            Step(hook.spin, dir);
            return 0;
        }
    }
    // The window is going away, so its entry must not outlive it and match a later window with the
    // same handle. The local copy of the hook still lets this message be forwarded below.
    if (msg == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(HookMutex());
        Hooks().erase(buddy);
        if (GetWindowLongPtrA(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&BuddyProc))
            SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.proc));
    }
    return CallWindowProcA(hook.proc, buddy, msg, wParam, lParam);
}

void Unhook(HWND buddy) {
    if (!buddy) return;
    std::lock_guard<std::mutex> lock(HookMutex());
    auto it = Hooks().find(buddy);
    if (it == Hooks().end()) return;
    if (IsWindow(buddy) && GetWindowLongPtrA(buddy, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&BuddyProc)) {
        // Another subclass (a framework object bound later) chains to the hook: putting the
        // old procedure back would cut it off, so the hook stays and only forwards.
        it->second.spin = nullptr;
        return;
    }
    // A buddy that is already destroyed has no procedure to restore, so only its entry is dropped.
    if (IsWindow(buddy)) SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.proc));
    Hooks().erase(it);
}

void Hook(HWND spin, HWND buddy) {
    if (!buddy || !IsWindow(buddy) || !(Style(spin) & UDS_ARROWKEYS)) return;
    std::lock_guard<std::mutex> lock(HookMutex());
    // A buddy serves one control at a time: while the control already hooked to it lives, a second
    // one does not get its keys.
    if (auto it = Hooks().find(buddy); it != Hooks().end()) {
        if (!it->second.spin || !IsWindow(it->second.spin)) it->second.spin = spin;  // a forwarding hook is reused
        return;
    }
    // The lock covers both the swap and the insertion, so a BuddyProc call on another thread waits
    // until the entry exists.
    auto proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc)));
    Hooks()[buddy] = BuddyHook{proc, spin};
}

// Sits at the buddy's edge and narrows it to make room (UDS_ALIGNRIGHT / UDS_ALIGNLEFT).
void AlignToBuddy(HWND hwnd, HWND buddy) {
    const LONG_PTR style = Style(hwnd);
    // Both windows must share a parent, because a single mapping to that parent's coordinates
    // serves both moves.
    if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || !buddy || GetParent(buddy) != GetParent(hwnd)) return;
    RECT br{}, sr{};
    GetWindowRect(buddy, &br);
    GetWindowRect(hwnd, &sr);
    HWND parent = GetParent(hwnd);
    // GetWindowRect gives screen coordinates but MoveWindow takes the parent's, so the rectangle
    // is mapped as two points. `sr` supplies only a width and needs no mapping.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
    const int width = sr.right - sr.left;
    const int height = br.bottom - br.top;
    if (style & UDS_ALIGNRIGHT) {
        // With a buddy from 10 to 110 and a control 18 wide, the buddy becomes 10 to 92 and the
        // control 92 to 110. The max keeps the width from going negative when the buddy is the
        // narrower one.
        MoveWindow(buddy, br.left, br.top, std::max<int>(br.right - br.left - width, 0), height, TRUE);
        MoveWindow(hwnd, br.right - width, br.top, width, height, TRUE);
    } else {
        MoveWindow(buddy, br.left + width, br.top, std::max<int>(br.right - br.left - width, 0), height, TRUE);
        MoveWindow(hwnd, br.left, br.top, width, height, TRUE);
    }
}

// The old buddy is unhooked before the new one is hooked, so passing the same window again works.
// A handle that is no window counts as no buddy. Returns the previous handle, which may no longer
// be valid.
HWND SetBuddy(HWND hwnd, SpinState& s, HWND buddy) {
    HWND old = s.buddy;
    Unhook(old);
    s.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    Hook(hwnd, s.buddy);
    AlignToBuddy(hwnd, s.buddy);
    UpdateBuddy(hwnd, s);
    return old;
}

void Draw(HWND hwnd, SpinState& s, HDC dc, const PAINTSTRUCT&) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    SolidBrush face(RGB(225, 225, 225));
    SolidBrush down(RGB(180, 180, 180));
    SolidBrush frame(RGB(140, 140, 140));
    SolidBrush glyph(enabled ? RGB(60, 60, 60) : RGB(170, 170, 170));
    const bool horz = Horizontal(hwnd);
    // hiPart is the half ArrowAt reports as 1 and loPart the half it reports as -1; `pressed` uses
    // the same signs to choose the dark face.
    RECT hiPart = horz ? RECT{rc.right / 2, 0, rc.right, rc.bottom} : RECT{0, 0, rc.right, rc.bottom / 2};
    RECT loPart = horz ? RECT{0, 0, rc.right / 2, rc.bottom} : RECT{0, rc.bottom / 2, rc.right, rc.bottom};
    FillRect(dc, &hiPart, s.pressed == 1 ? down : face);
    FillRect(dc, &loPart, s.pressed == -1 ? down : face);
    FrameRect(dc, &hiPart, frame);
    FrameRect(dc, &loPart, frame);
    FillArrow(dc, hiPart, horz ? ArrowDir::kRight : ArrowDir::kUp, glyph);
    FillArrow(dc, loPart, horz ? ArrowDir::kLeft : ArrowDir::kDown, glyph);
}

void EndPress(HWND hwnd, SpinState& s, bool notify) {
    if (s.pressed == 0) return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, which calls
    // this function again, and that nested call must find nothing left to do.
    s.pressed = 0;
    KillTimer(hwnd, kRepeatTimer);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (GetCapture() == hwnd) ReleaseCapture();
    // Only releasing the button reports SB_ENDSCROLL; a press cut short by disabling or by lost
    // capture ends silently.
    if (!notify) return;
    if (HWND parent = GetParent(hwnd))
        SendMessageA(parent, Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s.pos)),
                     reinterpret_cast<LPARAM>(hwnd));
}

// ---- messages ---------------------------------------------------------------------------------

const CommonHandlers<SpinState> kCommon{.draw = Draw};

// UDM_GETPOS and UDM_GETPOS32: the buddy's number when it shows one; false when its text is none.
bool ReadPos(HWND hwnd, SpinState& s) {
    // Returns true when no buddy mirrors the number. A readable buddy value is also stored, so
    // later steps start from it; otherwise the last position remains.
    int v = s.pos;
    const bool fromBuddy = (Style(hwnd) & UDS_SETBUDDYINT) && s.buddy;
    const bool ok = !fromBuddy || ReadBuddy(s, &v);
    if (fromBuddy && ok) s.pos = v;
    return ok;
}

// Returns the position before the change. Values outside the range are clamped, and the parent
// receives neither UDN_DELTAPOS nor a scroll message.
LRESULT SetPos(HWND hwnd, SpinState& s, int pos) {
    const int old = s.pos;
    s.pos = Clamp(s, pos);
    UpdateBuddy(hwnd, s);
    return old;
}

LRESULT OnCreate(HWND hwnd, SpinState& s, WPARAM, LPARAM) {
    // Takes the previous sibling in z-order, so the buddy has to exist before this control is
    // created.
    if (Style(hwnd) & UDS_AUTOBUDDY) SetBuddy(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
    return 0;
}

LRESULT OnDestroy(HWND, SpinState& s, WPARAM, LPARAM) {
    // Keeps the buddy's keys from being sent to a control that no longer exists.
    Unhook(s.buddy);
    return 0;
}

LRESULT OnEnable(HWND hwnd, SpinState& s, WPARAM wParam, LPARAM) {
    // Disabling the control in mid-press would otherwise leave the timer running and the mouse
    // captured.
    if (!wParam) EndPress(hwnd, s, false);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

// Also WM_LBUTTONDBLCLK.
LRESULT OnLButtonDown(HWND hwnd, SpinState& s, WPARAM, LPARAM lParam) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int zone = ArrowAt(hwnd, pt);
    if (zone == 0) return 0;
    // The press, capture and timer are all set up before Step, because the parent may disable the
    // control from within it and EndPress must then find everything to undo.
    s.pressed = zone;
    s.mouse = pt;
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
    SetTimer(hwnd, kRepeatTimer, kScrollFirstRepeatMs, nullptr);
    // Comes last because the parent may destroy the control during the step; `s` is not used after
    // it.
    Step(hwnd, zone);
    return 0;
}

LRESULT OnMouseMove(HWND, SpinState& s, WPARAM, LPARAM lParam) {
    s.mouse = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, SpinState& s, WPARAM, LPARAM) {
    EndPress(hwnd, s, true);
    return 0;
}

// lParam is the window gaining the capture, so taking it again for this same control does not end
// the press.
LRESULT OnCaptureChanged(HWND hwnd, SpinState& s, WPARAM, LPARAM lParam) {
    if (reinterpret_cast<HWND>(lParam) != hwnd) EndPress(hwnd, s, false);
    return 0;
}

LRESULT OnTimer(HWND hwnd, SpinState& s, WPARAM wParam, LPARAM) {
    // A WM_TIMER already queued when the timer was killed can still arrive, and must not step
    // after the press has ended.
    if (wParam != kRepeatTimer || s.pressed == 0) return 0;
    // Setting the same timer id replaces the timer, turning the first delay of 400 ms into repeats
    // every 50 ms.
    SetTimer(hwnd, kRepeatTimer, kScrollRepeatMs, nullptr);
    // Off the pressed arrow the timer keeps running without stepping, so the repeat resumes when
    // the pointer returns.
    if (ArrowAt(hwnd, s.mouse) == s.pressed) Step(hwnd, s.pressed);
    return 0;
}

// With the focus on the control itself, all four arrow keys step it whatever its orientation,
// unlike in BuddyProc.
LRESULT OnKeyDown(HWND hwnd, SpinState&, WPARAM wParam, LPARAM) {
    if ((Style(hwnd) & UDS_ARROWKEYS) && DirectionOfKey(static_cast<UINT>(wParam)) != 0)
        Step(hwnd, DirectionOfKey(static_cast<UINT>(wParam)));
    return 0;
}

LRESULT OnSetRange(HWND, SpinState& s, WPARAM, LPARAM lParam) {
    // The upper end is in the low word. Going through short keeps the sign, so a word of 0xFFFF
    // means -1.
    s.upper = static_cast<short>(LOWORD(lParam));
    s.lower = static_cast<short>(HIWORD(lParam));
    s.pos = Clamp(s, s.pos);
    return 0;
}

LRESULT OnGetRange(HWND, SpinState& s, WPARAM, LPARAM) {
    return MAKELONG(static_cast<WORD>(s.upper), static_cast<WORD>(s.lower));
}

// The order is the reverse of the 16-bit message: wParam holds the lower end and lParam the upper.
LRESULT OnSetRange32(HWND, SpinState& s, WPARAM wParam, LPARAM lParam) {
    s.lower = static_cast<int>(wParam);
    s.upper = static_cast<int>(lParam);
    s.pos = Clamp(s, s.pos);
    return 0;
}

LRESULT OnGetRange32(HWND, SpinState& s, WPARAM wParam, LPARAM lParam) {
    if (wParam) *reinterpret_cast<int*>(wParam) = s.lower;
    if (lParam) *reinterpret_cast<int*>(lParam) = s.upper;
    return 0;
}

LRESULT OnSetPos(HWND hwnd, SpinState& s, WPARAM, LPARAM lParam) {
    return SetPos(hwnd, s, static_cast<short>(LOWORD(lParam)));
}

LRESULT OnSetPos32(HWND hwnd, SpinState& s, WPARAM, LPARAM lParam) { return SetPos(hwnd, s, static_cast<int>(lParam)); }

// The high word is 1 when the buddy's text could not be used; the low word then holds the last
// known position.
LRESULT OnGetPos(HWND hwnd, SpinState& s, WPARAM, LPARAM) {
    const bool ok = ReadPos(hwnd, s);
    return MAKELONG(static_cast<WORD>(s.pos), ok ? 0 : 1);
}

LRESULT OnGetPos32(HWND hwnd, SpinState& s, WPARAM, LPARAM lParam) {
    const bool ok = ReadPos(hwnd, s);
    // The flag reports failure, so it is FALSE when the position was read properly.
    if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
    return s.pos;
}

LRESULT OnSetBuddy(HWND hwnd, SpinState& s, WPARAM wParam, LPARAM) {
    return reinterpret_cast<LRESULT>(SetBuddy(hwnd, s, reinterpret_cast<HWND>(wParam)));
}

LRESULT OnGetBuddy(HWND, SpinState& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.buddy); }

LRESULT OnSetBase(HWND hwnd, SpinState& s, WPARAM wParam, LPARAM) {
    // Returning 0 marks a refused base, since the previous base is always 10 or 16.
    if (wParam != 10 && wParam != 16) return 0;
    const int old = s.base;
    s.base = static_cast<int>(wParam);
    UpdateBuddy(hwnd, s);
    return old;
}

LRESULT OnGetBase(HWND, SpinState& s, WPARAM, LPARAM) { return s.base; }

LRESULT OnSetAccel(HWND, SpinState& s, WPARAM wParam, LPARAM lParam) {
    auto* accels = reinterpret_cast<const UDACCEL*>(lParam);
    if (!accels || wParam == 0) return FALSE;
    // Copies the array, so the caller may free its own afterwards.
    s.accels.assign(accels, accels + wParam);
    return TRUE;
}

// Copies at most wParam entries but returns the full count, so a call with a null buffer tells how
// much room is needed.
LRESULT OnGetAccel(HWND, SpinState& s, WPARAM wParam, LPARAM lParam) {
    auto* out = reinterpret_cast<UDACCEL*>(lParam);
    const size_t n = std::min(static_cast<size_t>(wParam), s.accels.size());
    if (out) std::copy_n(s.accels.begin(), n, out);
    return static_cast<LRESULT>(s.accels.size());
}

LRESULT CALLBACK SpinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    // Relies on HandleCommon having dealt with any message that arrives while the window has no
    // state.
    SpinState& s = *StateOf<SpinState>(hwnd);
    switch (msg) {
        case WM_CREATE: return OnCreate(hwnd, s, wParam, lParam);
        case WM_DESTROY: return OnDestroy(hwnd, s, wParam, lParam);
        case WM_ENABLE: return OnEnable(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click and has to step like the
        // first.
        case WM_LBUTTONDBLCLK: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(hwnd, s, wParam, lParam);
        case WM_CAPTURECHANGED: return OnCaptureChanged(hwnd, s, wParam, lParam);
        case WM_TIMER: return OnTimer(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case UDM_SETRANGE: return OnSetRange(hwnd, s, wParam, lParam);
        case UDM_GETRANGE: return OnGetRange(hwnd, s, wParam, lParam);
        case UDM_SETRANGE32: return OnSetRange32(hwnd, s, wParam, lParam);
        case UDM_GETRANGE32: return OnGetRange32(hwnd, s, wParam, lParam);
        case UDM_SETPOS: return OnSetPos(hwnd, s, wParam, lParam);
        case UDM_SETPOS32: return OnSetPos32(hwnd, s, wParam, lParam);
        case UDM_GETPOS: return OnGetPos(hwnd, s, wParam, lParam);
        case UDM_GETPOS32: return OnGetPos32(hwnd, s, wParam, lParam);
        case UDM_SETBUDDY: return OnSetBuddy(hwnd, s, wParam, lParam);
        case UDM_GETBUDDY: return OnGetBuddy(hwnd, s, wParam, lParam);
        case UDM_SETBASE: return OnSetBase(hwnd, s, wParam, lParam);
        case UDM_GETBASE: return OnGetBase(hwnd, s, wParam, lParam);
        case UDM_SETACCEL: return OnSetAccel(hwnd, s, wParam, lParam);
        case UDM_GETACCEL: return OnGetAccel(hwnd, s, wParam, lParam);
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const ClassRegistration kSpinClass(UPDOWN_CLASSA, SpinProc);

}  // namespace
}  // namespace platform::controls
