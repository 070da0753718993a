// Regions: shapes rasterised to rectangles, combination, region data, filling.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/surface.h"
#include "platform/testing/memory_canvas.h"

using platform::testing::MemoryCanvas;

namespace {

// Builds regions from rectangles, curves, polygons and other regions, then asks which pixels they
// hold. Most checks probe single points with PtInRegion, chosen on both sides of an edge; others
// compare the bounding box, the region kind or a second region built another way. The edge rule
// behind the numbers is half-open: left and top belong to a shape, right and bottom do not. The
// handles are made and deleted inside the test that uses them.
struct Probe {
    int x, y;
    bool inside;
};

// Comparing with FALSE turns the BOOL into a bool, so a nonzero answer other than 1 still counts
// as inside. The coordinates go into the message because the probes of a list share one source
// line.
void ExpectProbes(HRGN rgn, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) EXPECT_EQ(PtInRegion(rgn, p.x, p.y) != FALSE, p.inside) << p.x << "," << p.y;
}

TEST(GdiRegion, RectangleExcludesItsRightAndBottomEdges) {
    HRGN r = CreateRectRgn(10, 10, 20, 30);
    // Columns 10 to 19 and rows 10 to 29 are inside, so (19, 29) is the last pixel and x = 20 or y
    // = 30 is already out.
    ExpectProbes(r, {{10, 10, true}, {19, 29, true}, {20, 15, false}, {15, 30, false}, {9, 10, false}});
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 30);
    DeleteObject(r);
}

TEST(GdiRegion, RoundRectCutsItsCorners) {
    HRGN r = CreateRoundRectRgn(0, 0, 100, 60, 16, 16);
    // A corner ellipse 16 wide and high has radius 8 around (8, 8). The centre of pixel (1, 1) is
    // about 9.2 away and falls outside; that of (3, 3) is about 6.4 away and stays in.
    ExpectProbes(r, {{0, 0, false}, {99, 0, false}, {0, 59, false}, {99, 59, false}, {1, 1, false},
                     {50, 0, true}, {0, 30, true}, {99, 30, true}, {50, 59, true}, {8, 8, true}, {3, 3, true}});
    RECT box;
    // The curved corners need rows of different widths, so one rectangle cannot hold the shape.
    EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
    DeleteObject(r);
}

TEST(GdiRegion, EllipseIsInsideItsBox) {
    HRGN r = CreateEllipticRgn(0, 0, 40, 20);
    // The ellipse touches the middle of the box's sides, and the corners of the box stay empty.
    ExpectProbes(r, {{20, 10, true}, {0, 10, true}, {39, 10, true}, {20, 0, true}, {0, 0, false}, {39, 19, false}});
    DeleteObject(r);
}

TEST(GdiRegion, ChamferedOctagon) {
    // A window outline with its corners cut by 3 pixels.
    const int W = 50, H = 40, c = 3;
    // W and H are exclusive edges: with W = 50 the last column inside is 49, which is why the
    // probes use W - 1 for inside and W for outside.
    const POINT pts[] = {{c, 0}, {W - c, 0}, {W, c}, {W, H - c}, {W - c, H}, {c, H}, {0, H - c}, {0, c}};
    HRGN r = CreatePolygonRgn(pts, 8, WINDING);
    ASSERT_NE(r, nullptr);
    ExpectProbes(r, {{0, 0, false}, {1, 0, false}, {W - 1, 0, false}, {0, H - 1, false}, {W - 1, H - 1, false},
                     {c, 0, true}, {W / 2, 0, true}, {0, H / 2, true}, {W - 1, H / 2, true}, {W, H / 2, false},
                     {W / 2, H - 1, true}, {W / 2, H, false}});
    RECT box;
    GetRgnBox(r, &box);
    // The cut corners do not shrink the box, which is still 0, 0, 50, 40.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, W);
    EXPECT_EQ(box.bottom, H);
    DeleteObject(r);
}

TEST(GdiRegion, FillModeDecidesSelfOverlap) {
    // Two passes round the same square: inside for winding, a hole for alternate.
    const POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Going round twice gives (5, 5) a winding number of 2, which is nonzero and so inside.
    // Alternate counts edge crossings, finds an even number and leaves the point out.
    HRGN winding = CreatePolygonRgn(pts, 8, WINDING);
    HRGN alternate = CreatePolygonRgn(pts, 8, ALTERNATE);
    EXPECT_TRUE(PtInRegion(winding, 5, 5));
    EXPECT_FALSE(PtInRegion(alternate, 5, 5));
    // 7 is neither fill mode, and one point encloses no area; both must give a null handle.
    EXPECT_EQ(CreatePolygonRgn(pts, 8, 7), nullptr);
    EXPECT_EQ(CreatePolygonRgn(pts, 1, WINDING), nullptr);
    DeleteObject(winding);
    DeleteObject(alternate);
}

TEST(GdiRegion, Combine) {
    struct Case {
        int mode;
        int kind;
        std::vector<Probe> probes;
    };
    // The sources cover 0 to 6 and 3 to 9 on both axes. So (5, 5) lies in both, (1, 1) only in a,
    // (8, 8) only in b, and (8, 1) in neither, though a box around the union would hold it.
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {{5, 5, true}, {1, 1, false}, {8, 8, false}}},
        {RGN_OR, COMPLEXREGION, {{1, 1, true}, {8, 8, true}, {8, 1, false}}},
        {RGN_XOR, COMPLEXREGION, {{1, 1, true}, {5, 5, false}, {8, 8, true}}},
        {RGN_DIFF, COMPLEXREGION, {{1, 1, true}, {5, 5, false}, {8, 8, false}}},
        {RGN_COPY, SIMPLEREGION, {{1, 1, true}, {5, 5, true}, {8, 8, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        HRGN a = CreateRectRgn(0, 0, 7, 7);
        HRGN b = CreateRectRgn(3, 3, 10, 10);
        // CombineRgn replaces the contents of an existing region, so the destination has to be
        // created first, even if empty.
        HRGN d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind);
        for (const Probe& p : c.probes) EXPECT_EQ(PtInRegion(d, p.x, p.y) != FALSE, p.inside) << p.x << "," << p.y;
        // The destination may be a source.
        EXPECT_EQ(CombineRgn(a, a, b, c.mode), c.kind);
        // d still holds the result made in a separate region, so it serves as the reference for
        // the one made in place.
        EXPECT_TRUE(EqualRgn(a, d));
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(d);
    }
    HRGN e = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(CombineRgn(e, e, nullptr, RGN_AND), ERROR);
    // Here one handle is both sources and the destination; a region minus itself is empty.
    EXPECT_EQ(CombineRgn(e, e, e, RGN_DIFF), NULLREGION);
    DeleteObject(e);
}

TEST(GdiRegion, RegionDataRoundTrip) {
    HRGN r = CreateRoundRectRgn(0, 0, 30, 30, 10, 10);
    // Moving the region off the origin makes the bounds check below meaningful: the box must start
    // at (5, 7).
    OffsetRgn(r, 5, 7);
    // A null buffer asks for the size in bytes, header included.
    DWORD size = GetRegionData(r, 0, nullptr);
    ASSERT_GT(size, sizeof(RGNDATAHEADER));
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    EXPECT_EQ(GetRegionData(r, size - 1, data), 0u) << "too small";
    ASSERT_EQ(GetRegionData(r, size, data), size);
    EXPECT_EQ(data->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
    EXPECT_EQ(data->rdh.rcBound.left, 5);
    EXPECT_EQ(data->rdh.rcBound.top, 7);
    HRGN copy = ExtCreateRegion(nullptr, size, data);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(EqualRgn(r, copy));
    data->rdh.nCount += 1;  // claims more rectangles than the buffer holds
    EXPECT_EQ(ExtCreateRegion(nullptr, size, data), nullptr);

    std::vector<RECT> rects = platform::gfx::RegionRects(r);
    // The count was raised by one above, so one is taken off to get the real number of rectangles.
    EXPECT_EQ(rects.size(), data->rdh.nCount - 1);
    HRGN again = platform::gfx::CreateRegionFromRects(rects);
    EXPECT_TRUE(EqualRgn(r, again));
    for (size_t i = 1; i < rects.size(); ++i) EXPECT_GE(rects[i].top, rects[i - 1].top) << "bands run top to bottom";
    DeleteObject(r);
    DeleteObject(copy);
    DeleteObject(again);
}

TEST(GdiRegion, FillRgnPaintsTheRegionOnly) {
    MemoryCanvas c(20, 20, RGB(0, 0, 0));
    HRGN r = CreateEllipticRgn(0, 0, 20, 20);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    ASSERT_TRUE(FillRgn(c.dc(), r, red));
    EXPECT_EQ(c.Argb(10, 10), 0xFFFF0000u);
    EXPECT_EQ(c.Argb(0, 0), 0xFF000000u);
    // (0, 10) is the ellipse's leftmost column at its middle row, so the fill must reach the very
    // edge there.
    EXPECT_EQ(GetPixel(c.dc(), 0, 10), RGB(255, 0, 0));
    DeleteObject(red);
    DeleteObject(r);
}

TEST(GdiRegion, RectInRegionAndSetRectRgn) {
    HRGN r = CreateRectRgn(0, 0, 10, 10);
    // The first rectangle shares columns and rows 8 and 9 with the region. The second starts at
    // (10, 10), which the exclusive edges leave out, so touching corners do not count as overlap.
    RECT overlap{8, 8, 20, 20}, outside{10, 10, 20, 20};
    EXPECT_TRUE(RectInRegion(r, &overlap));
    EXPECT_FALSE(RectInRegion(r, &outside));
    // The handle stays the same while its shape is replaced, so both answers turn round.
    SetRectRgn(r, 10, 10, 20, 20);
    EXPECT_TRUE(RectInRegion(r, &outside));
    EXPECT_FALSE(PtInRegion(r, 5, 5));
    DeleteObject(r);
}

}  // namespace
