// CPoint, CSize, CRect (MFC value classes over POINT, SIZE, RECT) and the Win32 rectangle
// functions. Rectangles are right/bottom exclusive: a rectangle is empty when
// right <= left or bottom <= top.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

// Gives POINT, SIZE and RECT value semantics and operators while adding no data, so the classes
// can be passed wherever the plain structs are expected. Sizes and points combine by component;
// applied to a rectangle they move it, whereas a rectangle pointer applied to a rectangle grows or
// shrinks its sides. Simple arithmetic is done inline, and equality, intersection, union and
// subtraction also have members that forward to the global functions. Nothing reorders coordinates
// unasked: a rectangle may be inverted until NormalizeRect is called.
PLATFORM_PUBLIC_BEGIN

// ---- Win32 rectangle functions (null pointers give FALSE) ------------------------------------
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rc);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rc);                           // TRUE for null
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rc, POINT pt);                    // left <= x < right, top <= y < bottom
BOOL OffsetRect(LPRECT rc, int dx, int dy);
BOOL InflateRect(LPRECT rc, int dx, int dy);
// dst may be one of the sources. No overlap: dst becomes (0,0,0,0) and FALSE.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// The smallest rectangle holding both; empty sources are ignored. Both empty: (0,0,0,0), FALSE.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
// a minus b when the result is a rectangle (b covers a whole side of a), else a.
// FALSE with (0,0,0,0) when a is empty or b covers it.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);

// CSize names these as return types before they are complete, which a declaration allows; the
// bodies therefore have to wait until the classes are defined further down.
class CPoint;
class CRect;

class CSize : public SIZE {
public:
    constexpr CSize() noexcept : SIZE{0, 0} {}
    constexpr CSize(int initCX, int initCY) noexcept : SIZE{initCX, initCY} {}
    constexpr CSize(SIZE initSize) noexcept : SIZE(initSize) {}
    // Implicit, like the reverse conversion in CPoint, so a point's coordinates can serve as an
    // extent without a cast.
    constexpr CSize(POINT initPt) noexcept : SIZE{initPt.x, initPt.y} {}
    // Low word: cx, high word: cy (signed).
    explicit constexpr CSize(DWORD dwSize) noexcept
        : SIZE{static_cast<SHORT>(LOWORD(dwSize)), static_cast<SHORT>(HIWORD(dwSize))} {}

    constexpr bool operator==(SIZE s) const noexcept { return cx == s.cx && cy == s.cy; }
    constexpr bool operator!=(SIZE s) const noexcept { return !(*this == s); }
    // The compound operators return void, so they cannot be chained or used inside a larger
    // expression.
    constexpr void operator+=(SIZE s) noexcept { cx += s.cx; cy += s.cy; }
    constexpr void operator-=(SIZE s) noexcept { cx -= s.cx; cy -= s.cy; }
    constexpr void SetSize(int CX, int CY) noexcept { cx = CX; cy = CY; }

    constexpr CSize operator+(SIZE s) const noexcept { return CSize(cx + s.cx, cy + s.cy); }
    constexpr CSize operator-(SIZE s) const noexcept { return CSize(cx - s.cx, cy - s.cy); }
    constexpr CSize operator-() const noexcept { return CSize(-cx, -cy); }
    // With a point on the right the result is a point, unlike CPoint minus POINT, which gives a
    // size.
    CPoint operator+(POINT pt) const noexcept;
    CPoint operator-(POINT pt) const noexcept;
    // Both take the rectangle by pointer and return a moved copy; the rectangle pointed to is not
    // changed.
    CRect operator+(const RECT* rc) const noexcept;
    CRect operator-(const RECT* rc) const noexcept;
};

// Holds only the two POINT fields. CRect hands out references to its corners as CPoint, so adding
// a data member or a virtual function here would break that.
class CPoint : public POINT {
public:
    constexpr CPoint() noexcept : POINT{0, 0} {}
    constexpr CPoint(int initX, int initY) noexcept : POINT{initX, initY} {}
    constexpr CPoint(POINT initPt) noexcept : POINT(initPt) {}
    constexpr CPoint(SIZE initSize) noexcept : POINT{initSize.cx, initSize.cy} {}
    // Low word: x, high word: y (signed), as in mouse-message LPARAMs.
    explicit constexpr CPoint(LPARAM dwPoint) noexcept
        : POINT{GET_X_LPARAM(dwPoint), GET_Y_LPARAM(dwPoint)} {}

    constexpr void Offset(int xOffset, int yOffset) noexcept { x += xOffset; y += yOffset; }
    constexpr void Offset(POINT pt) noexcept { x += pt.x; y += pt.y; }
    constexpr void Offset(SIZE s) noexcept { x += s.cx; y += s.cy; }
    constexpr void SetPoint(int X, int Y) noexcept { x = X; y = Y; }

    constexpr bool operator==(POINT pt) const noexcept { return x == pt.x && y == pt.y; }
    constexpr bool operator!=(POINT pt) const noexcept { return !(*this == pt); }
    constexpr void operator+=(SIZE s) noexcept { x += s.cx; y += s.cy; }
    constexpr void operator-=(SIZE s) noexcept { x -= s.cx; y -= s.cy; }
    // Adding a point works by component, exactly as adding a size does; both overloads exist so
    // that neither argument needs converting.
    constexpr void operator+=(POINT pt) noexcept { x += pt.x; y += pt.y; }
    constexpr void operator-=(POINT pt) noexcept { x -= pt.x; y -= pt.y; }

    constexpr CPoint operator+(SIZE s) const noexcept { return CPoint(x + s.cx, y + s.cy); }
    constexpr CPoint operator-(SIZE s) const noexcept { return CPoint(x - s.cx, y - s.cy); }
    constexpr CPoint operator-() const noexcept { return CPoint(-x, -y); }
    constexpr CPoint operator+(POINT pt) const noexcept { return CPoint(x + pt.x, y + pt.y); }
    // The difference of two points is a size.
    constexpr CSize operator-(POINT pt) const noexcept { return CSize(x - pt.x, y - pt.y); }
    CRect operator+(const RECT* rc) const noexcept;
    CRect operator-(const RECT* rc) const noexcept;
};

inline CPoint CSize::operator+(POINT pt) const noexcept { return CPoint(cx + pt.x, cy + pt.y); }
// The size is the left operand: CSize(10,10) minus the point (3,4) is the point (7,6).
inline CPoint CSize::operator-(POINT pt) const noexcept { return CPoint(cx - pt.x, cy - pt.y); }

// Stores edges, not a width and height, so moving has to change both opposite edges by the same
// amount. Many members share a name with a global Win32 function and hide it inside the class,
// which is why the forwarding members write `::`.
class CRect : public RECT {
public:
    constexpr CRect() noexcept : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& src) noexcept : RECT(src) {}
    // A null pointer gives (0,0,0,0), which the operators taking a rectangle pointer on CSize and
    // CPoint rely on.
    CRect(LPCRECT src) noexcept : RECT(src ? *src : RECT{0, 0, 0, 0}) {}
    // The size is added to the corner unchecked, so a negative width or height gives an inverted
    // rectangle: (10,10) with (-4,5) becomes (10,10,6,15).
    constexpr CRect(POINT pt, SIZE sz) noexcept : RECT{pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy} {}
    constexpr CRect(POINT topLeft, POINT bottomRight) noexcept
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // ---- attributes --------------------------------------------------------------------
    constexpr int Width() const noexcept { return right - left; }
    // Negative for an inverted rectangle, as is Width; call NormalizeRect first where an extent
    // must not be.
    constexpr int Height() const noexcept { return bottom - top; }
    constexpr CSize Size() const noexcept { return CSize(right - left, bottom - top); }
    // References into the rectangle, as in MFC: rc.TopLeft() = pt works.
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    // Relies on right and bottom lying side by side with the layout of a POINT, as left and top
    // do. The reference points into this rectangle and must not outlive it.
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division drops the half toward zero: edges 0 and 5 give 2, and edges -5 and 0 give
    // -2.
    constexpr CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Exchanges the two edges unconditionally, so a normal rectangle becomes inverted;
    // NormalizeRect swaps only when needed.
    constexpr void SwapLeftRight() noexcept { LONG t = left; left = right; right = t; }

    // Lets a CRect be passed straight to a function that fills in a RECT; the pointer is to this
    // object, not to a copy.
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    constexpr BOOL IsRectEmpty() const noexcept { return (right <= left || bottom <= top) ? TRUE : FALSE; }
    // Stricter than IsRectEmpty: (5,5,5,5) is empty but not null.
    constexpr BOOL IsRectNull() const noexcept { return (left == 0 && right == 0 && top == 0 && bottom == 0) ? TRUE : FALSE; }
    // An empty or inverted rectangle contains no point, because no x can be at least left and
    // below right at once.
    constexpr BOOL PtInRect(POINT pt) const noexcept {
        return (pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom) ? TRUE : FALSE;
    }

    // ---- operations --------------------------------------------------------------------
    constexpr void SetRect(int x1, int y1, int x2, int y2) noexcept { left = x1; top = y1; right = x2; bottom = y2; }
    constexpr void SetRect(POINT topLeft, POINT bottomRight) noexcept { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
    constexpr void SetRectEmpty() noexcept { left = top = right = bottom = 0; }
    // A null source leaves the rectangle as it was, where the constructor from a null pointer
    // gives zeros.
    void CopyRect(LPCRECT src) noexcept { if (src) *static_cast<RECT*>(this) = *src; }
    BOOL EqualRect(LPCRECT rc) const noexcept { return ::EqualRect(this, rc); }

    // Each edge moves outward, so the width grows by twice x: (10,10,20,20) inflated by 2 and 3 is
    // (8,7,22,23).
    constexpr void InflateRect(int x, int y) noexcept { left -= x; top -= y; right += x; bottom += y; }
    constexpr void InflateRect(SIZE s) noexcept { InflateRect(s.cx, s.cy); }
    // The four fields are read as amounts for each side, not as a position; null changes nothing.
    void InflateRect(LPCRECT rc) noexcept { if (rc) InflateRect(rc->left, rc->top, rc->right, rc->bottom); }
    constexpr void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
    // Edges may pass each other: (0,0,4,4) deflated by 3 becomes (3,3,1,1), which counts as empty
    // and is not put back in order.
    constexpr void DeflateRect(int x, int y) noexcept { InflateRect(-x, -y); }
    constexpr void DeflateRect(SIZE s) noexcept { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(LPCRECT rc) noexcept { if (rc) DeflateRect(rc->left, rc->top, rc->right, rc->bottom); }
    constexpr void DeflateRect(int l, int t, int r, int b) noexcept { left += l; top += t; right -= r; bottom -= b; }

    constexpr void OffsetRect(int x, int y) noexcept { left += x; right += x; top += y; bottom += y; }
    constexpr void OffsetRect(POINT pt) noexcept { OffsetRect(pt.x, pt.y); }
    constexpr void OffsetRect(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
    // bottom must be set first, as Height() still needs the old top: with top 10 and bottom 30,
    // moving to 5 gives bottom 25 and then top 5.
    constexpr void MoveToY(int y) noexcept { bottom = Height() + y; top = y; }
    // The same order matters here: right is worked out from the old left.
    constexpr void MoveToX(int x) noexcept { right = Width() + x; left = x; }
    constexpr void MoveToXY(int x, int y) noexcept { MoveToX(x); MoveToY(y); }
    constexpr void MoveToXY(POINT pt) noexcept { MoveToXY(pt.x, pt.y); }
    // Swaps the coordinates so that left <= right and top <= bottom.
    constexpr void NormalizeRect() noexcept {
        // Each axis is put in order on its own, so (8,1,2,6) becomes (2,1,8,6).
        if (left > right) { LONG t = left; left = right; right = t; }
        if (top > bottom) { LONG t = top; top = bottom; bottom = t; }
    }

    // Overwrites this rectangle with the result, and it may itself be a or b. The return value is
    // FALSE when nothing overlaps.
    BOOL IntersectRect(LPCRECT a, LPCRECT b) noexcept { return ::IntersectRect(this, a, b); }
    BOOL UnionRect(LPCRECT a, LPCRECT b) noexcept { return ::UnionRect(this, a, b); }
    BOOL SubtractRect(LPCRECT a, LPCRECT b) noexcept { return ::SubtractRect(this, a, b); }

    // ---- operators ---------------------------------------------------------------------
    CRect& operator=(const RECT& src) noexcept { *static_cast<RECT*>(this) = src; return *this; }
    // Compares edges exactly, so two empty rectangles at different places are not equal.
    constexpr bool operator==(const RECT& rc) const noexcept {
        return left == rc.left && top == rc.top && right == rc.right && bottom == rc.bottom;
    }
    constexpr bool operator!=(const RECT& rc) const noexcept { return !(*this == rc); }
    constexpr void operator+=(POINT pt) noexcept { OffsetRect(pt.x, pt.y); }
    constexpr void operator+=(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
    // A rectangle pointer widens each side by its field, whereas a point or size on the right
    // moves the whole rectangle.
    void operator+=(LPCRECT rc) noexcept { InflateRect(rc); }
    constexpr void operator-=(POINT pt) noexcept { OffsetRect(-pt.x, -pt.y); }
    constexpr void operator-=(SIZE s) noexcept { OffsetRect(-s.cx, -s.cy); }
    void operator-=(LPCRECT rc) noexcept { DeflateRect(rc); }
    // With no overlap this rectangle becomes (0,0,0,0) and its old position is lost.
    void operator&=(const RECT& rc) noexcept { ::IntersectRect(this, this, &rc); }
    // An empty operand is ignored, so a running bounding box can start from a default CRect.
    void operator|=(const RECT& rc) noexcept { ::UnionRect(this, this, &rc); }

    constexpr CRect operator+(POINT pt) const noexcept { CRect r(*this); r.OffsetRect(pt.x, pt.y); return r; }
    constexpr CRect operator-(POINT pt) const noexcept { CRect r(*this); r.OffsetRect(-pt.x, -pt.y); return r; }
    constexpr CRect operator+(SIZE s) const noexcept { CRect r(*this); r.OffsetRect(s.cx, s.cy); return r; }
    constexpr CRect operator-(SIZE s) const noexcept { CRect r(*this); r.OffsetRect(-s.cx, -s.cy); return r; }
    // Works on a copy, and a null pointer returns that copy unchanged.
    CRect operator+(LPCRECT rc) const noexcept { CRect r(*this); r.InflateRect(rc); return r; }
    CRect operator-(LPCRECT rc) const noexcept { CRect r(*this); r.DeflateRect(rc); return r; }
    // Beats the built-in pointer difference (via operator LPRECT) for rc - &rect.
    CRect operator-(LPRECT rc) const noexcept { return *this - static_cast<LPCRECT>(rc); }
    // The BOOL is dropped; a caller tells that nothing overlapped by testing the returned
    // rectangle with IsRectEmpty.
    CRect operator&(const RECT& rc) const noexcept { CRect r; ::IntersectRect(&r, this, &rc); return r; }
    CRect operator|(const RECT& rc) const noexcept { CRect r; ::UnionRect(&r, this, &rc); return r; }
};

// A null pointer counts as (0,0,0,0), so the result is an empty rectangle moved by the size.
inline CRect CSize::operator+(const RECT* rc) const noexcept { return CRect(rc) + *this; }
// The rectangle moves by the negated size, despite the operand order: CSize(3,4) minus
// (10,10,20,20) is (7,6,17,16).
inline CRect CSize::operator-(const RECT* rc) const noexcept { return CRect(rc) - *this; }
inline CRect CPoint::operator+(const RECT* rc) const noexcept { return CRect(rc) + *this; }
inline CRect CPoint::operator-(const RECT* rc) const noexcept { return CRect(rc) - *this; }

PLATFORM_PUBLIC_END
