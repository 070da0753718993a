// The friend list container's scrolling: where the list stands behind the scroll bar. Moves come
// at most once per 100 ms while the bar is dragged or stepped quickly; a move held back is kept
// and applied when the drag ends, at either end of the range, or by the container's short timer,
// so the list and its bar always end up agreeing. State is per container.
#pragma once

#include <cstdint>

namespace palbook::list {

constexpr int kScrollStep = 16;
constexpr uint64_t kScrollThrottleMs = 100;

// Scroll-bar codes as WM_VSCROLL brings them.
enum ScrollCode { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4, kThumbTrack = 5,
                  kEndScroll = 8 };

class ScrollState {
public:
    // The range the bar shows: content height and the visible height.
    void SetRange(int content, int page);
    // A scroll-bar event; returns how far to move the list up now (0: nothing now).
    int OnScroll(int code, int thumb, uint64_t nowMs);
    // The wheel: one step up for a positive delta, one down for a negative one.
    int OnWheel(int delta, uint64_t nowMs, int step = kScrollStep);
    // The container's timer: applies a held-back move; returns its distance.
    int Flush(uint64_t nowMs);
    // Jumps without throttling (rebuilds, node toggles).
    void Reset(int position) { bar_ = applied_ = position; pending_ = false; }

    int BarPosition() const { return bar_; }
    int Applied() const { return applied_; }
    bool HasPending() const { return pending_; }
    int MaxPosition() const { return content_ > page_ ? content_ - page_ : 0; }

private:
    int MoveTo(int target, bool force, uint64_t nowMs);

    int content_ = 0;
    int page_ = 0;
    int bar_ = 0;
    int applied_ = 0;
    bool pending_ = false;
    bool moved_ = false;
    uint64_t lastMoveMs_ = 0;
};

// The position after a class node opened or closed: inside the new range, and pulled up to the
// node when its top is above the view (nodeTop < 0: no node).
int PositionAfterToggle(int position, int content, int page, int nodeTop);

}  // namespace palbook::list
