/*
 * Keeps a selection rectangle and turns mouse points into changes of it. HitTest only reports the
 * part under a point; the caller must store it in grabbed, and the point in last, before the first
 * Drag. Drag and Normalise refresh the grips themselves, but code that sets rect directly must
 * call RecomputeGrips before the next HitTest.
 */
#include "programs/warden/selection_tracker.h"

#include <algorithm>
#include <utility>

#include "platform/ui/input.h"

namespace warden {
namespace {

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Tested with the half-open Inside, a grip centred on x = 100 covers pixels 97 to 102.
RECT Grip(LONG x, LONG y) { return RECT{x - 3, y - 3, x + 3, y + 3}; }

UINT_PTR Id(LPCSTR idc) { return reinterpret_cast<UINT_PTR>(idc); }

}  // namespace

void TSelectionTracker::RecomputeGrips() {
    const LONG midX = rect.left + (rect.right - rect.left) / 2;
    const LONG midY = rect.top + (rect.bottom - rect.top) / 2;
    grips[0] = Grip(rect.left, rect.top);
    grips[1] = Grip(rect.right, rect.top);
    grips[2] = Grip(rect.left, rect.bottom);
    grips[3] = Grip(rect.right, rect.bottom);
    grips[4] = Grip(rect.left, midY);
    grips[5] = Grip(rect.right, midY);
    grips[6] = Grip(midX, rect.top);
    grips[7] = Grip(midX, rect.bottom);
}

TrackerPart TSelectionTracker::HitTest(POINT p) {
    const RECT& r = rect;
    TrackerPart part = TrackerPart::None;
    UINT_PTR cursor = kCustomCursorId;
    // The interior starts 3 pixels in, just where the grips end, so the two never overlap. A
    // selection 6 pixels or less wide or high has no interior and is caught only by its grips and
    // edges.
    if (Inside(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, p)) {
        part = TrackerPart::Whole, cursor = Id(IDC_SIZEALL);
    } else if (Inside(grips[0], p) || Inside(grips[3], p)) {
        // Corners are tried before sides, so a corner wins where the grips of a small selection
        // overlap.
        part = Inside(grips[0], p) ? TrackerPart::TopLeft : TrackerPart::BottomRight, cursor = Id(IDC_SIZENWSE);
    } else if (Inside(grips[1], p) || Inside(grips[2], p)) {
        part = Inside(grips[1], p) ? TrackerPart::TopRight : TrackerPart::BottomLeft, cursor = Id(IDC_SIZENESW);
    } else if (Inside(grips[4], p) || Inside(RECT{r.left - 2, r.top + 3, r.left + 2, r.bottom - 3}, p)) {
        part = TrackerPart::Left, cursor = Id(IDC_SIZEWE);
    } else if (Inside(grips[5], p) || Inside(RECT{r.right - 2, r.top + 3, r.right + 2, r.bottom - 3}, p)) {
        part = TrackerPart::Right, cursor = Id(IDC_SIZEWE);
    } else if (Inside(grips[6], p) || Inside(RECT{r.left + 3, r.top - 2, r.right - 3, r.top + 2}, p)) {
        part = TrackerPart::Top, cursor = Id(IDC_SIZENS);
    } else if (Inside(grips[7], p) || Inside(RECT{r.left + 3, r.bottom - 2, r.right - 3, r.bottom + 2}, p)) {
        part = TrackerPart::Bottom, cursor = Id(IDC_SIZENS);
    }
    cursorId = cursor;
    return part;
}

void TSelectionTracker::Drag(POINT p, SIZE screen) {
    const LONG dx = p.x - last.x;
    const LONG dy = p.y - last.y;
    last = p;
    RECT& r = rect;
    switch (grabbed) {
        case TrackerPart::Whole: {
            const LONG width = r.right - r.left;
            const LONG height = r.bottom - r.top;
            // A 100 pixel wide selection on a 1920 pixel wide screen stops at left = 1820. The
            // inner max keeps the upper bound from falling below 0, which std::clamp does not
            // allow.
            const LONG left = std::clamp<LONG>(r.left + dx, 0, std::max<LONG>(0, screen.cx - width));
            const LONG top = std::clamp<LONG>(r.top + dy, 0, std::max<LONG>(0, screen.cy - height));
            r = RECT{left, top, left + width, top + height};
            break;
        }
        // Resizing has no limits here, so an edge may cross its opposite and stay inverted until
        // Normalise.
        case TrackerPart::TopLeft: r.left += dx, r.top += dy; break;
        case TrackerPart::BottomRight: r.right += dx, r.bottom += dy; break;
        case TrackerPart::TopRight: r.right += dx, r.top += dy; break;
        case TrackerPart::BottomLeft: r.left += dx, r.bottom += dy; break;
        case TrackerPart::Left: r.left += dx; break;
        case TrackerPart::Right: r.right += dx; break;
        case TrackerPart::Top: r.top += dy; break;
        case TrackerPart::Bottom: r.bottom += dy; break;
        case TrackerPart::None: break;
    }
    RecomputeGrips();
}

void TSelectionTracker::Normalise(POINT p) {
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
    // The grips must follow the swap first, since HitTest below reads them.
    RecomputeGrips();
    grabbed = TrackerPart::None;
    HitTest(p);
}

}  // namespace warden
