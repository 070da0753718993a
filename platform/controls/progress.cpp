/*
 * Draws a bar whose filled part shows where a position lies between two limits, and answers the
 * messages that set or read it. HandleCommon sees every message first and is given Draw through
 * kCommon; what it leaves unanswered goes on to the switch in ProgressProc. Limits, position, step
 * and colours live in one ProgressState, fetched again for each message. The messages that move
 * the position go through MoveTo, which clamps it and repaints only when it changed, while a new
 * range clamps the position itself and repaints at once.
 */
#include "platform/controls/progress.h"

#include <algorithm>

namespace platform::controls {
namespace {

struct ProgressState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    // CLR_DEFAULT in either colour means the built-in one, which Draw puts in when it paints.
    COLORREF bar = CLR_DEFAULT;
    COLORREF background = CLR_DEFAULT;
};

// std::clamp needs its lower bound not to exceed the upper, so a reversed range counts as the
// single value low: with low 10 and high 5 every position becomes 10.
int Clamp(const ProgressState& s, int pos) { return std::clamp(pos, s.low, std::max(s.low, s.high)); }

// Moves to pos; repaints only on a change. Answers the old position.
LRESULT MoveTo(HWND hwnd, ProgressState& s, int pos) {
    const int old = s.pos;
    s.pos = Clamp(s, pos);
    if (s.pos != old) InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

void Draw(HWND hwnd, ProgressState& s, HDC dc, const PAINTSTRUCT&) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH frame = CreateSolidBrush(RGB(160, 160, 160));
    HBRUSH back = CreateSolidBrush(s.background == CLR_DEFAULT ? RGB(230, 230, 230) : s.background);
    HBRUSH fill = CreateSolidBrush(s.bar == CLR_DEFAULT ? RGB(6, 176, 37) : s.bar);
    FillRect(dc, &rc, frame);
    RECT inner = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    FillRect(dc, &inner, back);
    const int span = s.high - s.low;
    // An empty or reversed range would divide by zero or less, and a tiny window has no inside;
    // both show just the frame and the background.
    if (span > 0 && inner.right > inner.left && inner.bottom > inner.top) {
        RECT done = inner;
        const bool vertical = (GetWindowLongPtrA(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
        if (vertical) {
            // Multiplying before dividing keeps the fraction, and long long keeps the product from
            // overflowing: 300 pixels at 15000 of 0 to 30000 fill 150. A vertical bar grows from
            // the bottom.
            done.top = inner.bottom - static_cast<int>(static_cast<long long>(inner.bottom - inner.top) * (s.pos - s.low) / span);
        } else {
            done.right = inner.left + static_cast<int>(static_cast<long long>(inner.right - inner.left) * (s.pos - s.low) / span);
        }
        FillRect(dc, &done, fill);
    }
    DeleteObject(fill);
    DeleteObject(back);
    DeleteObject(frame);
}

const CommonHandlers<ProgressState> kCommon{.draw = Draw};

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    ProgressState& s = *StateOf<ProgressState>(hwnd);
    switch (msg) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // Packed before the limits are overwritten. Each end is cut to 16 bits, so a high end
            // of 100000 is answered as 34464.
            const LRESULT old = MAKELPARAM(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
            if (msg == PBM_SETRANGE) {
                s.low = static_cast<int>(LOWORD(lParam));
                s.high = static_cast<int>(HIWORD(lParam));
            } else {
                s.low = static_cast<int>(wParam);
                s.high = static_cast<int>(lParam);
            }
            s.pos = Clamp(s, s.pos);
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        case PBM_SETPOS: return MoveTo(hwnd, s, static_cast<int>(wParam));
        case PBM_DELTAPOS: return MoveTo(hwnd, s, s.pos + static_cast<int>(wParam));
        case PBM_SETSTEP: {
            const int old = s.step;
            s.step = static_cast<int>(wParam);
            return old;
        }
        case PBM_STEPIT: {
            // Stepping past the end starts again from the other end, as the system's bar does.
            int next = s.pos + s.step;
            // In a range of 0 to 100, a step of 10 from 95 gives 105 and lands on 5. A step longer
            // than the range can still overshoot, and MoveTo clamps that.
            if (next > s.high) next = s.low + (next - s.high);
            else if (next < s.low) next = s.high - (s.low - next);
            return MoveTo(hwnd, s, next);
        }
        case PBM_GETRANGE:
            if (auto* range = reinterpret_cast<PBRANGE*>(lParam)) *range = {s.low, s.high};
            return wParam ? s.low : s.high;
        case PBM_GETPOS: return s.pos;
        case PBM_SETBARCOLOR:
        case PBM_SETBKCOLOR: {
            COLORREF& slot = msg == PBM_SETBARCOLOR ? s.bar : s.background;
            const COLORREF old = slot;
            slot = static_cast<COLORREF>(lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const ClassRegistration kProgressClass(PROGRESS_CLASSA, ProgressProc);

}  // namespace
}  // namespace platform::controls
