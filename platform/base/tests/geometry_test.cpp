// CPoint, CSize, CRect and the Win32 rectangle functions.
#include <gtest/gtest.h>

#include "platform/base/geometry.h"

namespace {

// Uses EXPECT rather than ASSERT, so a wrong rectangle reports each edge that differs instead of
// stopping at the first.
void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

TEST(Win32Rect, SetCopyEqualEmpty) {
    RECT r;
    EXPECT_TRUE(SetRect(&r, 1, 2, 3, 4));
    ExpectRect(r, 1, 2, 3, 4);
    RECT c;
    EXPECT_TRUE(CopyRect(&c, &r));
    EXPECT_TRUE(EqualRect(&c, &r));
    c.bottom = 5;
    EXPECT_FALSE(EqualRect(&c, &r));
    EXPECT_FALSE(IsRectEmpty(&r));
    EXPECT_TRUE(SetRectEmpty(&r));
    ExpectRect(r, 0, 0, 0, 0);
    EXPECT_TRUE(IsRectEmpty(&r));
    // A rectangle is empty when its width or height is zero or negative, so one bad dimension is
    // enough even if the other is 10.
    RECT zeroWidth{5, 0, 5, 10};
    EXPECT_TRUE(IsRectEmpty(&zeroWidth));
    RECT inverted{10, 0, 0, 10};
    EXPECT_TRUE(IsRectEmpty(&inverted));
    // Null counts as empty here, while the calls below report failure for a null argument.
    EXPECT_TRUE(IsRectEmpty(nullptr));
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(CopyRect(nullptr, &r));
    EXPECT_FALSE(EqualRect(nullptr, &r));
}

// The left and top edges belong to the rectangle, the right and bottom edges do not. For this one
// x runs from 10 to 29 and y from 20 to 39, so width is simply right minus left.
TEST(Win32Rect, PtInRectEdges) {
    RECT r{10, 20, 30, 40};
    EXPECT_TRUE(PtInRect(&r, POINT{10, 20}));   // top-left inside
    EXPECT_TRUE(PtInRect(&r, POINT{29, 39}));   // last pixel inside
    EXPECT_FALSE(PtInRect(&r, POINT{30, 39}));  // right edge outside
    EXPECT_FALSE(PtInRect(&r, POINT{29, 40}));  // bottom edge outside
    EXPECT_FALSE(PtInRect(&r, POINT{9, 25}));
    EXPECT_FALSE(PtInRect(&r, POINT{15, 19}));
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
    // With left equal to right no x can satisfy both bounds, so even the rectangle's own corner is
    // outside.
    RECT empty{0, 0, 0, 0};
    EXPECT_FALSE(PtInRect(&empty, POINT{0, 0}));
}

TEST(Win32Rect, OffsetInflate) {
    RECT r{0, 0, 10, 10};
    OffsetRect(&r, 5, -5);
    ExpectRect(r, 5, -5, 15, 5);
    // The amounts apply to both sides: left goes from 5 to 3 and right from 15 to 17, so the width
    // grows by 4, not 2. Negative amounts shrink it in the same way.
    InflateRect(&r, 2, 3);
    ExpectRect(r, 3, -8, 17, 8);
    InflateRect(&r, -2, -3);
    ExpectRect(r, 5, -5, 15, 5);
}

TEST(Win32Rect, Intersect) {
    RECT a{0, 0, 10, 10}, b{5, 5, 15, 15}, d;
    // The overlap takes the larger left and top and the smaller right and bottom: max(0, 5) = 5
    // and min(10, 15) = 10 on both axes.
    EXPECT_TRUE(IntersectRect(&d, &a, &b));
    ExpectRect(d, 5, 5, 10, 10);
    // Touching edges do not overlap: the result is all zero.
    RECT touching{10, 0, 20, 10};
    // Filled with other values first, so the zeros checked below must have been written by the
    // failing call.
    d = RECT{1, 2, 3, 4};
    EXPECT_FALSE(IntersectRect(&d, &a, &touching));
    ExpectRect(d, 0, 0, 0, 0);
    RECT below{0, 10, 10, 20};
    EXPECT_FALSE(IntersectRect(&d, &a, &below));
    RECT far{100, 100, 200, 200};
    EXPECT_FALSE(IntersectRect(&d, &a, &far));
    ExpectRect(d, 0, 0, 0, 0);
    // An empty source gives nothing even when it lies inside the other.
    RECT emptyInside{3, 3, 3, 8};
    EXPECT_FALSE(IntersectRect(&d, &a, &emptyInside));
    // Contained.
    RECT inner{2, 3, 4, 5};
    EXPECT_TRUE(IntersectRect(&d, &a, &inner));
    ExpectRect(d, 2, 3, 4, 5);
    // The destination may be a source.
    RECT x{0, 0, 10, 10};
    EXPECT_TRUE(IntersectRect(&x, &x, &b));
    ExpectRect(x, 5, 5, 10, 10);
    RECT y{5, 5, 15, 15};
    // Repeats the check with the destination as the second source. In either position the inputs
    // must be read before the output overwrites them.
    EXPECT_TRUE(IntersectRect(&y, &a, &y));
    ExpectRect(y, 5, 5, 10, 10);
}

TEST(Win32Rect, Union) {
    RECT a{0, 0, 10, 10}, b{20, 5, 30, 15}, d;
    // The union is the bounding box of both, so it also covers the gap from x = 10 to x = 20 that
    // belongs to neither.
    EXPECT_TRUE(UnionRect(&d, &a, &b));
    ExpectRect(d, 0, 0, 30, 15);
    // Placed far away on purpose: if it were counted, the box would stretch to 50, 60.
    RECT empty{50, 50, 50, 60};
    EXPECT_TRUE(UnionRect(&d, &a, &empty));  // empty sources are ignored
    ExpectRect(d, 0, 0, 10, 10);
    EXPECT_TRUE(UnionRect(&d, &empty, &b));
    ExpectRect(d, 20, 5, 30, 15);
    // As in the intersection test, old values are put in so that clearing the destination can be
    // seen.
    d = RECT{1, 1, 2, 2};
    EXPECT_FALSE(UnionRect(&d, &empty, &empty));
    ExpectRect(d, 0, 0, 0, 0);
    RECT x{0, 0, 10, 10};
    EXPECT_TRUE(UnionRect(&x, &x, &b));
    ExpectRect(x, 0, 0, 30, 15);
}

// Subtraction trims a rectangle only when the second one spans its full height or full width and
// reaches one side; otherwise what is left is not a rectangle and the first is returned whole.
// Each side is tried in turn.
TEST(Win32Rect, Subtract) {
    RECT a{0, 0, 10, 10}, d;
    RECT leftPart{-5, -5, 4, 15};  // covers the full height on the left
    EXPECT_TRUE(SubtractRect(&d, &a, &leftPart));
    ExpectRect(d, 4, 0, 10, 10);
    // Matching the height exactly, 0 to 10, is enough; the part need not stick out as the left one
    // does.
    RECT rightPart{6, 0, 10, 10};
    EXPECT_TRUE(SubtractRect(&d, &a, &rightPart));
    ExpectRect(d, 0, 0, 6, 10);
    RECT topPart{0, 0, 10, 3};
    EXPECT_TRUE(SubtractRect(&d, &a, &topPart));
    ExpectRect(d, 0, 3, 10, 10);
    RECT bottomPart{-1, 7, 11, 20};
    EXPECT_TRUE(SubtractRect(&d, &a, &bottomPart));
    ExpectRect(d, 0, 0, 10, 7);
    RECT middle{3, 3, 6, 6};  // a hole: the result would not be a rectangle
    // Still succeeds, since the return value tells whether the result is non-empty, not whether
    // anything was cut away.
    EXPECT_TRUE(SubtractRect(&d, &a, &middle));
    ExpectRect(d, 0, 0, 10, 10);
    RECT all{-1, -1, 11, 11};
    // Nothing remains, so the call returns false and the destination is zeroed.
    EXPECT_FALSE(SubtractRect(&d, &a, &all));
    ExpectRect(d, 0, 0, 0, 0);
    RECT emptyA{0, 0, 0, 10};
    EXPECT_FALSE(SubtractRect(&d, &emptyA, &middle));
    RECT x{0, 0, 10, 10};
    EXPECT_TRUE(SubtractRect(&x, &x, &topPart));  // destination is a source
    ExpectRect(x, 0, 3, 10, 10);
}

TEST(CPointCSize, Basics) {
    CPoint p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    CPoint q(3, 4);
    CSize s(10, 20);
    EXPECT_EQ(q + s, CPoint(13, 24));
    EXPECT_EQ(q - s, CPoint(-7, -16));
    // The difference of two points is a size, whereas a point minus a size, as above, is again a
    // point.
    CSize diff = CPoint(5, 5) - CPoint(2, 1);
    EXPECT_EQ(diff, CSize(3, 4));
    EXPECT_EQ(-q, CPoint(-3, -4));
    q += s;
    EXPECT_EQ(q, CPoint(13, 24));
    // A point may also serve as the offset in a compound subtraction: 13 - 3 and 24 - 4.
    q -= CPoint(3, 4);
    EXPECT_EQ(q, CPoint(10, 20));
    q.Offset(1, 1);
    EXPECT_TRUE(q == CPoint(11, 21));
    EXPECT_TRUE(q != CPoint(0, 0));
    q.SetPoint(7, 8);
    EXPECT_EQ(q, CPoint(7, 8));
    POINT raw{1, 2};
    CPoint fromRaw(raw);
    EXPECT_EQ(fromRaw, CPoint(1, 2));
    // Each coordinate is packed into 16 bits, so -5 is stored as 0xFFFB. The constructor must
    // sign-extend it; read as unsigned it would be 65531.
    CPoint fromLParam(static_cast<LPARAM>(MAKELPARAM(-5, 300)));
    EXPECT_EQ(fromLParam.x, -5);
    EXPECT_EQ(fromLParam.y, 300);
    CSize t = s + CSize(1, 2);
    EXPECT_EQ(t, CSize(11, 22));
    t -= CSize(1, 2);
    EXPECT_EQ(t, s);
    EXPECT_EQ(-t, CSize(-10, -20));
    EXPECT_EQ(CSize(2, 3) + CPoint(1, 1), CPoint(3, 4));
}

TEST(CRect, Attributes) {
    CRect r(10, 20, 50, 80);
    EXPECT_EQ(r.Width(), 40);
    EXPECT_EQ(r.Height(), 60);
    EXPECT_EQ(r.Size(), CSize(40, 60));
    EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
    EXPECT_EQ(r.BottomRight(), CPoint(50, 80));
    EXPECT_EQ(r.CenterPoint(), CPoint(30, 50));
    // TopLeft returns a reference to the corner inside the rectangle. Assigning to it moves that
    // corner alone, and the bottom right stays at 50, 80.
    r.TopLeft() = CPoint(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 50, 80));
    // Writes through the reference to one coordinate, leaving a rectangle 5 wide and 80 high,
    // which is why it is not empty below.
    r.BottomRight().x = 5;
    EXPECT_EQ(r.right, 5);
    EXPECT_FALSE(r.IsRectEmpty());
    EXPECT_FALSE(r.IsRectNull());
    CRect empty;
    EXPECT_TRUE(empty.IsRectEmpty());
    EXPECT_TRUE(empty.IsRectNull());
    // Empty and null differ: zero width makes this one empty, but null requires all four
    // coordinates to be zero.
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    EXPECT_FALSE(CRect(5, 5, 5, 9).IsRectNull());
    // With a size as second argument the far corner is computed, 1 + 3 and 2 + 4; with a point, on
    // the next line, it is taken as given.
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
    EXPECT_EQ(CRect(CPoint(1, 2), CPoint(3, 4)), CRect(1, 2, 3, 4));
    RECT raw{1, 2, 3, 4};
    CRect fromRaw(raw);
    CRect fromPtr(&raw);
    EXPECT_EQ(fromRaw, fromPtr);
    EXPECT_TRUE(fromRaw == raw);
}

TEST(CRect, PtInRectAndConversions) {
    CRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.PtInRect(CPoint(0, 0)));
    EXPECT_TRUE(r.PtInRect(CPoint(9, 9)));
    EXPECT_FALSE(r.PtInRect(CPoint(10, 5)));
    EXPECT_FALSE(r.PtInRect(CPoint(5, 10)));
    // Passing to the Win32 functions through LPRECT/LPCRECT.
    EXPECT_TRUE(::PtInRect(r, CPoint(5, 5)));
    ::OffsetRect(r, 1, 1);
    // The free function changed r itself, so the conversion hands out a pointer to the object and
    // not to a copy.
    EXPECT_EQ(r, CRect(1, 1, 11, 11));
    const CRect& cr = r;
    // A const rectangle converts to the read-only pointer type; the mutable one below allows
    // writes that show up in r.
    LPCRECT pc = cr;
    EXPECT_EQ(pc->left, 1);
    LPRECT pr = r;
    pr->left = 2;
    EXPECT_EQ(r.left, 2);
}

TEST(CRect, Operations) {
    CRect r;
    r.SetRect(0, 0, 10, 10);
    r.InflateRect(1, 2);
    EXPECT_EQ(r, CRect(-1, -2, 11, 12));
    r.DeflateRect(1, 2);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    // Four amounts apply to left, top, right and bottom in that order, each pushing outward: 0 -
    // 1, 0 - 2, 10 + 3, 10 + 4.
    r.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(-1, -2, 13, 14));
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    // This pair has to cancel out, because the next check starts again from 0, 0, 10, 10.
    r.InflateRect(CSize(1, 1));
    r.DeflateRect(CSize(1, 1));
    // Used as four margins, one per side, not as a position, so it gives the same result as the
    // four-argument form.
    RECT margins{1, 2, 3, 4};
    r.InflateRect(&margins);
    EXPECT_EQ(r, CRect(-1, -2, 13, 14));
    r.DeflateRect(&margins);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));

    r.OffsetRect(5, 5);
    EXPECT_EQ(r, CRect(5, 5, 15, 15));
    r.OffsetRect(CPoint(-5, 0));
    r.OffsetRect(CSize(0, -5));
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    // Moving sets the left edge to an absolute position and carries the right edge along, so the
    // width of 10 is kept: 100 to 110.
    r.MoveToX(100);
    EXPECT_EQ(r, CRect(100, 0, 110, 10));
    r.MoveToY(50);
    EXPECT_EQ(r, CRect(100, 50, 110, 60));
    r.MoveToXY(0, 0);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    r.MoveToXY(CPoint(1, 1));
    EXPECT_EQ(r, CRect(1, 1, 11, 11));

    // Both axes are inverted, so left swaps with right and top with bottom.
    CRect n(10, 20, 0, 5);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 5, 10, 20));

    CRect c;
    c.CopyRect(&n);
    EXPECT_TRUE(c.EqualRect(&n));
    c.SetRectEmpty();
    EXPECT_TRUE(c.IsRectNull());
    c.SetRect(CPoint(1, 2), CPoint(3, 4));
    EXPECT_EQ(c, CRect(1, 2, 3, 4));
}

TEST(CRect, IntersectUnionMembers) {
    CRect a(0, 0, 10, 10), b(5, 5, 15, 15);
    CRect i;
    EXPECT_TRUE(i.IntersectRect(a, b));
    EXPECT_EQ(i, CRect(5, 5, 10, 10));
    // The two meet only at the corner 10, 10, which lies outside a, so the earlier result in i
    // must be replaced by zeros.
    EXPECT_FALSE(i.IntersectRect(a, CRect(10, 10, 20, 20)));
    EXPECT_TRUE(i.IsRectNull());
    CRect u;
    EXPECT_TRUE(u.UnionRect(a, b));
    EXPECT_EQ(u, CRect(0, 0, 15, 15));
    // The operators return a new rectangle and must agree with the member calls above; a and b
    // stay unchanged for the checks that follow.
    EXPECT_EQ(a & b, CRect(5, 5, 10, 10));
    EXPECT_EQ(a | b, CRect(0, 0, 15, 15));
    EXPECT_EQ(a & CRect(20, 20, 30, 30), CRect());
    CRect x = a;
    x &= b;
    EXPECT_EQ(x, CRect(5, 5, 10, 10));
    x = a;
    x |= b;
    EXPECT_EQ(x, CRect(0, 0, 15, 15));
    CRect s;
    // The strip spans the full width at the top, so the top edge moves down to 4.
    EXPECT_TRUE(s.SubtractRect(a, CRect(0, 0, 10, 4)));
    EXPECT_EQ(s, CRect(0, 4, 10, 10));
}

TEST(CRect, ArithmeticOperators) {
    CRect r(0, 0, 10, 10);
    EXPECT_EQ(r + CPoint(1, 2), CRect(1, 2, 11, 12));
    EXPECT_EQ(r - CPoint(1, 2), CRect(-1, -2, 9, 8));
    EXPECT_EQ(r + CSize(1, 2), CRect(1, 2, 11, 12));
    EXPECT_EQ(r - CSize(1, 2), CRect(-1, -2, 9, 8));
    RECT m{1, 1, 1, 1};
    // Adding a point or size shifts the rectangle, but adding a RECT pointer inflates it by those
    // margins, so left becomes -1 while right becomes 11.
    EXPECT_EQ(r + &m, CRect(-1, -1, 11, 11));
    EXPECT_EQ(r - &m, CRect(1, 1, 9, 9));
    r += CPoint(1, 1);
    EXPECT_EQ(r, CRect(1, 1, 11, 11));
    r -= CSize(1, 1);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    r += &m;
    EXPECT_EQ(r, CRect(-1, -1, 11, 11));
    r -= &m;
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    EXPECT_TRUE(r != CRect(0, 0, 10, 11));
    // With a point on the left, the pointer means a rectangle to be shifted instead: every
    // coordinate is 1 + 1.
    EXPECT_EQ(CPoint(1, 1) + &m, CRect(2, 2, 2, 2));
    RECT plain = r;
    EXPECT_TRUE(EqualRect(&plain, r));
}

}  // namespace
