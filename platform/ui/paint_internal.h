// Painting as the rest of the window manager drives it: invalidating, the pixels of top-level
// windows and presenting them, and what the message loop tells painting (paint.cpp).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/ui/window_table_internal.h"

namespace platform::ui::detail {

// Source-over of premultiplied pixels, `alpha` applied to the source: how a window's pixels
// are composed over what lies beneath them.
inline uint32_t Over(uint32_t dst, uint32_t src, unsigned alpha) {
    auto ch = [](uint32_t v, int s) { return (v >> s) & 0xFF; };
    unsigned sa = ch(src, 24) * alpha / 255;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        unsigned sc = ch(src, s) * alpha / 255;
        unsigned dc = ch(dst, s);
        out |= std::min(255u, sc + dc * (255 - sa) / 255) << s;
    }
    return out;
}

// `client` null: the whole client area. Children are invalidated with a parent that does not
// clip them, or always with `allChildren`. Takes the table lock (callers may hold it).
void InvalidateTree(HWND hwnd, const Region* client, bool erase, bool allChildren);
// Under the table lock: the area a child covered (or covers) in its parent.
void InvalidateAreaInParent(const Window& child, const RECT& rectInParent);
// Under the table lock: the top-level window has pixels of its size.
void EnsurePixels(Window& top);
// Presents the top-level window's changed pixels now.
void PresentNow(HWND top);
// The same, unless a window of its tree has a paint due: the present after that paint (or the
// idle one) then shows everything at once instead of the old pixels first.
void PresentUnlessPaintDue(HWND top);
void AfterPaintMessage(HWND hwnd);  // after a dispatched WM_PAINT
void NoteDispatch();                // a message was dispatched on this thread
// Under the table lock: the window's visible bit was just set. An update area it kept while
// hidden is due again (hidden windows leave the pending paints).
void NoteVisible(const Window& w);

}  // namespace platform::ui::detail
