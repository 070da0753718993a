/*
 * Implements the Win32 rectangle calls as plain integer arithmetic on the caller's structs, with
 * no shared state. IsRectEmpty decides what has area; intersection, union and subtraction ask it
 * first, so inverted rectangles behave like empty ones. Those three read their sources before they
 * write dst, which lets dst be one of them.
 */
#include "platform/base/geometry.h"

#include <algorithm>

BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) {
    if (!rc) return FALSE;
    rc->left = left;
    rc->top = top;
    rc->right = right;
    rc->bottom = bottom;
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rc) {
    if (!rc) return FALSE;
    rc->left = rc->top = rc->right = rc->bottom = 0;
    return TRUE;
}

BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

// Inverted rectangles such as (10,0,5,5) count as empty too, not only those of zero width or
// height.
BOOL IsRectEmpty(const RECT* rc) {
    return (!rc || rc->right <= rc->left || rc->bottom <= rc->top) ? TRUE : FALSE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    return (a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom) ? TRUE : FALSE;
}

BOOL PtInRect(const RECT* rc, POINT pt) {
    if (!rc) return FALSE;
    return (pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom) ? TRUE : FALSE;
}

BOOL OffsetRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left -= dx;
    rc->top -= dy;
    rc->right += dx;
    rc->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Touching edges do not overlap: for (0,0,5,5) and (5,0,9,5), b->left equals a->right and the
    // result is empty.
    if (IsRectEmpty(a) || IsRectEmpty(b) || a->left >= b->right || b->left >= a->right || a->top >= b->bottom ||
        b->top >= a->bottom) {
        SetRectEmpty(dst);
        return FALSE;
    }
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst) return FALSE;
    // Null counts as empty here, so one null source simply yields the other rectangle.
    bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
    if (emptyA && emptyB) {
        SetRectEmpty(dst);
        return FALSE;
    }
    RECT r;
    if (emptyA)
        r = *b;
    else if (emptyB)
        r = *a;
    else
        r = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    *dst = r;
    return TRUE;
}

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst) return FALSE;
    if (IsRectEmpty(a)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    RECT r = *a;  // copies first: dst may be a or b
    RECT cut;
    // cut is the part of b inside a; with b null or elsewhere, r stays all of a.
    if (b && IntersectRect(&cut, a, b)) {
        if (EqualRect(&cut, &r)) {
            SetRectEmpty(dst);
            return FALSE;
        }
        // A full-height cut trims one side: (0,0,10,10) minus (6,0,20,10) has cut (6,0,10,10), so
        // right becomes 6. A strip touching neither side would leave two pieces, so r stays whole.
        if (cut.top == r.top && cut.bottom == r.bottom) {
            if (cut.left == r.left)
                r.left = cut.right;
            else if (cut.right == r.right)
                r.right = cut.left;
        } else if (cut.left == r.left && cut.right == r.right) {
            // The same for a full-width cut, at the top or bottom.
            if (cut.top == r.top)
                r.top = cut.bottom;
            else if (cut.bottom == r.bottom)
                r.bottom = cut.top;
        }
    }
    *dst = r;
    return TRUE;
}
