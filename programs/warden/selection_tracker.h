// The selection of the screenshot tool: a rectangle in screen pixels with eight 6 x 6 grips,
// the hit test that picks the part under the mouse (and its cursor), dragging a part, and
// normalising after a drag. No window: the dialog feeds it points.
#pragma once

#include "platform/base/wintypes.h"

namespace warden {

enum class TrackerPart { None, Whole, TopLeft, TopRight, BottomLeft, BottomRight, Left, Right, Top, Bottom };

// The cursor id remembered for "no part": the tool's own cursor when it is loaded.
constexpr UINT_PTR kCustomCursorId = 170;

class TSelectionTracker {
public:
    enum State { kNone = 0, kDrawing = 1, kSelected = 2 };

    RECT rect{};
    int state = kNone;
    POINT last{};
    TrackerPart grabbed = TrackerPart::None;
    UINT_PTR cursorId = 0;  // IDC_* number, or kCustomCursorId

    // Grips in order: top-left, top-right, bottom-left, bottom-right, left, right, top, bottom.
    RECT grips[8]{};

    void RecomputeGrips();
    // The part at `point` (rectangles include their left and top edges, not their right and
    // bottom ones); remembers the cursor that goes with it.
    TrackerPart HitTest(POINT point);
    // Moves the grabbed part by the movement since `last`; the whole selection stops at the
    // screen's edges with its size kept. `last` becomes `point`.
    void Drag(POINT point, SIZE screen);
    // Swaps inverted edges, forgets the grabbed part and hit-tests at `point`.
    void Normalise(POINT point);
};

}  // namespace warden
