/*
 * Tracks two positions: bar_, where the scroll bar stands, and applied_, where the list has been
 * moved to. Scroll events, the wheel and Flush end in MoveTo, which either returns the distance
 * between the two and closes it, or holds it back. The caller must shift the list by each returned
 * distance, or the two drift apart.
 */
#include "palbook/list/scroll_model.h"

#include <algorithm>

namespace palbook::list {

void ScrollState::SetRange(int content, int page) {
    content_ = std::max(content, 0);
    page_ = std::max(page, 0);
    bar_ = std::clamp(bar_, 0, MaxPosition());
}

int ScrollState::OnScroll(int code, int thumb, uint64_t nowMs) {
    int target = bar_;
    switch (code) {
    case kLineUp: target -= kScrollStep; break;
    case kLineDown: target += kScrollStep; break;
    case kPageUp: target -= page_; break;
    case kPageDown: target += page_; break;
    case kThumbPosition:
    case kThumbTrack: target = thumb; break;
    case kEndScroll: return Flush(nowMs);
    default: return 0;
    }
    // The end of a drag always lands where the thumb was let go.
    return MoveTo(target, code == kThumbPosition, nowMs);
}

int ScrollState::OnWheel(int delta, uint64_t nowMs, int step) {
    if (delta == 0) return 0;
    return MoveTo(bar_ + (delta > 0 ? -step : step), false, nowMs);
}

int ScrollState::Flush(uint64_t nowMs) {
    if (!pending_) return 0;
    return MoveTo(bar_, true, nowMs);
}

int ScrollState::MoveTo(int target, bool force, uint64_t nowMs) {
    bar_ = std::clamp(target, 0, MaxPosition());
    const bool atEnd = bar_ == 0 || bar_ == MaxPosition();
    // moved_ lets the very first move through, since lastMoveMs_ means nothing before it.
    if (!force && !atEnd && moved_ && nowMs - lastMoveMs_ <= kScrollThrottleMs) {
        // A drag back to the applied position leaves nothing to hold back.
        pending_ = bar_ != applied_;
        return 0;
    }
    pending_ = false;
    const int delta = bar_ - applied_;
    applied_ = bar_;
    // A call that moves nothing does not restart the throttle time.
    if (delta != 0) {
        moved_ = true;
        lastMoveMs_ = nowMs;
    }
    return delta;
}

int PositionAfterToggle(int position, int content, int page, int nodeTop) {
    int p = position;
    // With content 600, page 200 and position 500, 600 is less than 701, so the position drops to
    // 400, the last one that fills the view.
    if (page >= content)
        p = 0;
    else if (content < page + p + 1)
        p = content - page;
    if (nodeTop >= 0 && nodeTop - p < 0) p = nodeTop;
    return p;
}

}  // namespace palbook::list
