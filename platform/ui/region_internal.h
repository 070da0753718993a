// Sets of pixels as rectangles (cairo regions) for update areas, visible areas and shapes.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "platform/base/wintypes.h"

namespace platform::ui::detail {

// Holds a set of pixels as one cairo region, which the add, subtract, intersect and offset calls
// change in place. RECTs go in through Cairo() as origin plus size and come back out of Bounds and
// Rects as edges, with right and bottom exclusive. Each object owns its handle and copying
// duplicates the region, so changing a copy leaves the source alone.
class Region {
public:
    Region() : r_(cairo_region_create()) {}
    explicit Region(const RECT& rc) : r_(cairo_region_create()) { Add(rc); }
    explicit Region(const std::vector<RECT>& rects) : r_(cairo_region_create()) {
        for (const RECT& rc : rects) Add(rc);
    }
    Region(const Region& o) : r_(cairo_region_copy(o.r_)) {}
    Region& operator=(const Region& o) {
        // Without this test, self-assignment would destroy the region and then copy from the freed
        // handle.
        if (this != &o) {
            cairo_region_destroy(r_);
            r_ = cairo_region_copy(o.r_);
        }
        return *this;
    }
    ~Region() { cairo_region_destroy(r_); }

    static cairo_rectangle_int_t Cairo(const RECT& rc) {
        // An inverted rectangle gets size zero, not a negative one: left 10, right 4 gives width
        // 0.
        return {rc.left, rc.top, std::max(0, rc.right - rc.left), std::max(0, rc.bottom - rc.top)};
    }
    void Add(const RECT& rc) {
        if (rc.right <= rc.left || rc.bottom <= rc.top) return;
        auto c = Cairo(rc);
        cairo_region_union_rectangle(r_, &c);
    }
    void Add(const Region& o) { cairo_region_union(r_, o.r_); }
    void Subtract(const RECT& rc) {
        if (rc.right <= rc.left || rc.bottom <= rc.top) return;
        auto c = Cairo(rc);
        cairo_region_subtract_rectangle(r_, &c);
    }
    void Subtract(const Region& o) { cairo_region_subtract(r_, o.r_); }
    // An empty rectangle must not return early here as in Add and Subtract: intersecting with
    // nothing has to empty the region.
    void Intersect(const RECT& rc) {
        auto c = Cairo(rc);
        cairo_region_intersect_rectangle(r_, &c);
    }
    void Intersect(const Region& o) { cairo_region_intersect(r_, o.r_); }
    void Offset(int dx, int dy) { cairo_region_translate(r_, dx, dy); }
    void Clear() {
        cairo_region_destroy(r_);
        r_ = cairo_region_create();
    }
    bool Empty() const { return cairo_region_is_empty(r_); }
    bool Contains(int x, int y) const { return cairo_region_contains_point(r_, x, y); }
    RECT Bounds() const {
        cairo_rectangle_int_t c;
        cairo_region_get_extents(r_, &c);
        return RECT{c.x, c.y, c.x + c.width, c.y + c.height};
    }
    // The rectangles don't overlap, whatever was added: {0,0,10,10} and {5,0,15,10} come back as
    // the single {0,0,15,10}.
    std::vector<RECT> Rects() const {
        std::vector<RECT> out;
        int n = cairo_region_num_rectangles(r_);
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t c;
            cairo_region_get_rectangle(r_, i, &c);
            out.push_back(RECT{c.x, c.y, c.x + c.width, c.y + c.height});
        }
        return out;
    }

private:
    cairo_region_t* r_;
};

}  // namespace platform::ui::detail
