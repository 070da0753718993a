#include "platform/ui/tests/recording_window.h"

#include <algorithm>

namespace uitest {
namespace {

using platform::ui::headless::PixelAt;
using platform::ui::headless::PresentCount;

constexpr uint32_t kWhite = 0xFFFFFFFF;

class PaintTest : public WindowFixture {
protected:
    // A procedure that fills what it is asked to paint with a colour and notes the clip box.
    void FillOnPaint(HWND hwnd, COLORREF color) {
        Handlers()[hwnd] = [this, color](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg != WM_PAINT) return std::nullopt;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT box;
            GetClipBox(dc, &box);
            clipBoxes[h].push_back(box);
            paintOrder.push_back(h);
            HBRUSH b = CreateSolidBrush(color);
            RECT all;
            GetClientRect(h, &all);
            FillRect(dc, &all, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        };
    }

    std::map<HWND, std::vector<RECT>> clipBoxes;
    std::vector<HWND> paintOrder;
};

// A resized window that clips its children paints again around them: a child the resize
// neither moved nor sized keeps its pixels and gets no paint, one the larger size uncovers
// paints where it was hidden. A window that paints over its children has them paint again.
TEST_F(PaintTest, AResizeRepaintsTheChildrenItUncoversOrThatAParentPaintsOver) {
    for (DWORD clip : {DWORD{WS_CLIPCHILDREN}, DWORD{0}}) {
        SCOPED_TRACE(clip ? "clips its children" : "paints over its children");
        HWND top = Popup({0, 0, 100, 80}, WS_VISIBLE | clip);
        HWND kept = Child(top, {10, 10, 40, 40});
        HWND edge = Child(top, {60, 50, 130, 70});  // partly beyond the right edge
        FillOnPaint(top, RGB(255, 0, 0));
        FillOnPaint(kept, RGB(0, 255, 0));
        FillOnPaint(edge, RGB(0, 0, 255));
        Pump();
        clipBoxes.clear();
        SetWindowPos(top, nullptr, 0, 0, 120, 78, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        EXPECT_EQ(clipBoxes[top].size(), 1u);
        EXPECT_EQ(clipBoxes[kept].size(), clip ? 0u : 1u);
        ASSERT_EQ(clipBoxes[edge].size(), 1u);
        if (clip) {
            EXPECT_EQ(clipBoxes[edge][0].left, 40) << "only what the wider window uncovers";
        }
        EXPECT_EQ(PixelAt(top, 5, 5), 0xFFFF0000u);
        EXPECT_EQ(PixelAt(top, 20, 20), 0xFF00FF00u);
        EXPECT_EQ(PixelAt(top, 65, 60), 0xFF0000FFu);
        EXPECT_EQ(PixelAt(top, 110, 60), 0xFF0000FFu);
        EXPECT_EQ(PixelAt(top, 110, 75), 0xFFFF0000u);
        DestroyWindow(top);
    }
}

// A step of a resize drag: the window cuts its corners again (a region with repainting) and
// asks its own window DC for the format, as a drop shadow does. The display gets the new shape
// with the repainted pixels in one presentation, and nothing again for the DC only asked.
TEST_F(PaintTest, ARegionSetForRepaintingAndADcOnlyAskedPresentOnceWithThePaint) {
    HWND h = Popup({0, 0, 100, 80}, WS_VISIBLE);
    Pump();
    FillOnPaint(h, RGB(255, 0, 0));
    const int before = PresentCount(h);
    ASSERT_TRUE(SetWindowRgn(h, CreateRectRgn(0, 0, 50, 80), TRUE));
    EXPECT_EQ(PresentCount(h), before) << "the old pixels are not shown in the new shape";
    HDC asked = GetWindowDC(h);
    EXPECT_EQ(GetDeviceCaps(asked, BITSPIXEL), 32);
    ReleaseDC(h, asked);
    Pump();
    EXPECT_EQ(PresentCount(h), before + 1);
    EXPECT_EQ(PixelAt(h, 10, 10), 0xFFFF0000u);
    ASSERT_EQ(platform::ui::headless::Shape(h).size(), 1u);
    EXPECT_EQ(platform::ui::headless::Shape(h)[0].right, 50);
    // Without repainting the shape goes out at once, with the pixels the window has.
    ASSERT_TRUE(SetWindowRgn(h, CreateRectRgn(0, 0, 40, 80), FALSE));
    EXPECT_EQ(PresentCount(h), before + 2);
    EXPECT_EQ(platform::ui::headless::Shape(h)[0].right, 40);
    // A DC drawn through before it is given back shows what it drew.
    HDC drawn = GetWindowDC(h);
    RECT r{0, 0, 10, 10};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    FillRect(drawn, &r, blue);
    DeleteObject(blue);
    ReleaseDC(h, drawn);
    Pump();
    EXPECT_EQ(PresentCount(h), before + 3);
    EXPECT_EQ(PixelAt(h, 5, 5), 0xFF0000C8u);
}

TEST_F(PaintTest, OnlyTheInvalidRectangleIsPainted) {
    HWND h = Popup({0, 0, 100, 80}, WS_VISIBLE);
    Pump();
    EXPECT_EQ(PixelAt(h, 50, 50), kWhite);  // the class brush, COLOR_WINDOW
    FillOnPaint(h, RGB(255, 0, 0));
    const int before = PresentCount(h);

    RECT small{10, 20, 30, 25};
    InvalidateRect(h, &small, FALSE);
    Pump();
    ASSERT_EQ(clipBoxes[h].size(), 1u);
    EXPECT_TRUE(EqualRect(&clipBoxes[h][0], &small));
    EXPECT_EQ(PixelAt(h, 10, 20), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(h, 29, 24), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(h, 30, 24), kWhite);
    EXPECT_EQ(PixelAt(h, 9, 20), kWhite);
    EXPECT_EQ(PixelAt(h, 10, 25), kWhite);
    EXPECT_EQ(PresentCount(h), before + 1);
    // Nothing invalid: no paint, no presentation.
    Pump();
    EXPECT_EQ(clipBoxes[h].size(), 1u);
    EXPECT_EQ(PresentCount(h), before + 1);
}

TEST_F(PaintTest, EraseComesFirstOnlyWhenAsked) {
    HWND h = Popup({0, 0, 40, 40}, WS_VISIBLE);
    Pump();
    Log().clear();
    InvalidateRect(h, nullptr, FALSE);
    Pump();
    EXPECT_EQ(Messages(h, {WM_PAINT, WM_ERASEBKGND}), (MessageList{WM_PAINT}));
    Log().clear();
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);  // synchronously, without pumping
    EXPECT_EQ(Messages(h, {WM_PAINT, WM_ERASEBKGND}), (MessageList{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(PaintTest, ParentsPaintBeforeChildrenWhichTheyDoNotOverdraw) {
    HWND p = Popup({0, 0, 100, 100}, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND c = Child(p, {20, 20, 60, 60});
    FillOnPaint(p, RGB(0, 0, 255));
    FillOnPaint(c, RGB(0, 255, 0));
    Pump();
    ASSERT_GE(paintOrder.size(), 2u);
    EXPECT_EQ(paintOrder[0], p);
    EXPECT_EQ(paintOrder[1], c);
    EXPECT_EQ(PixelAt(p, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(p, 30, 30), 0xFF00FF00u);

    // The parent's repaint leaves the child's pixels alone and does not repaint it.
    paintOrder.clear();
    InvalidateRect(p, nullptr, TRUE);
    Pump();
    EXPECT_EQ(paintOrder, (std::vector<HWND>{p}));
    EXPECT_EQ(PixelAt(p, 30, 30), 0xFF00FF00u);

    // Hiding the child uncovers the parent there.
    ShowWindow(c, SW_HIDE);
    Pump();
    EXPECT_EQ(PixelAt(p, 30, 30), 0xFF0000FFu);
}

TEST_F(PaintTest, ChildrenOfANonClippingParentPaintAgainAfterIt) {
    HWND p = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND c = Child(p, {20, 20, 60, 60});
    FillOnPaint(p, RGB(0, 0, 255));
    FillOnPaint(c, RGB(0, 255, 0));
    Pump();
    paintOrder.clear();
    InvalidateRect(p, nullptr, FALSE);
    Pump();
    EXPECT_EQ(paintOrder, (std::vector<HWND>{p, c}));
    EXPECT_EQ(PixelAt(p, 30, 30), 0xFF00FF00u);
}

// The window painted next depends on the tree, not on the order the windows were invalidated.
TEST_F(PaintTest, InvalidatedWindowsPaintInTreeOrderWhateverOrderTheyCameIn) {
    HWND p = Popup({0, 0, 100, 100}, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND a = Child(p, {0, 0, 50, 50}, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND b = Child(p, {50, 50, 100, 100});
    HWND g = Child(a, {10, 10, 20, 20});
    HWND q = Popup({200, 0, 260, 60}, WS_VISIBLE);
    for (HWND h : {p, a, b, g, q}) FillOnPaint(h, RGB(0, 0, 255));
    Pump();
    const std::vector<HWND> first = paintOrder;
    ASSERT_EQ(first.size(), 5u);
    // Parents first: each window comes after its parent.
    auto at = [&](HWND h) { return std::find(first.begin(), first.end(), h) - first.begin(); };
    EXPECT_LT(at(p), at(a));
    EXPECT_LT(at(a), at(g));
    EXPECT_LT(at(p), at(b));

    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        std::vector<HWND> order = first;
        if (reversed) std::reverse(order.begin(), order.end());
        paintOrder.clear();
        for (HWND h : order) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        Pump();
        EXPECT_EQ(paintOrder, first);
    }

    // A window made invalid while hidden paints once shown, and only then.
    ShowWindow(q, SW_HIDE);
    Pump();
    paintOrder.clear();
    RedrawWindow(q, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
    Pump();
    EXPECT_TRUE(paintOrder.empty());
    ShowWindow(q, SW_SHOWNA);
    Pump();
    EXPECT_EQ(paintOrder, (std::vector<HWND>{q}));
    // Likewise when only the visible bit comes back, with no repaint of its own.
    SendMessageA(b, WM_SETREDRAW, FALSE, 0);
    RedrawWindow(b, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
    paintOrder.clear();
    Pump();
    EXPECT_TRUE(paintOrder.empty());
    SendMessageA(b, WM_SETREDRAW, TRUE, 0);
    Pump();
    EXPECT_EQ(paintOrder, (std::vector<HWND>{b}));
    // Validated before the loop came round: not painted.
    paintOrder.clear();
    InvalidateRect(g, nullptr, FALSE);
    ValidateRect(g, nullptr);
    Pump();
    EXPECT_TRUE(paintOrder.empty());
}

// A view of 10-pixel bands whose colour follows the content row, scrolled by `offset`.
class ScrollPaintTest : public PaintTest {
protected:
    int offset = 0;
    static uint32_t Band(int row) { return 0xFF000000u | static_cast<uint32_t>((row / 10) * 0x0F0B07 & 0xFFFFFF); }
    void BandsOnPaint(HWND hwnd) {
        Handlers()[hwnd] = [this](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg != WM_PAINT) return std::nullopt;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            clipBoxes[h].push_back(ps.rcPaint);
            RECT all;
            GetClientRect(h, &all);
            for (int y = all.top; y < all.bottom; ++y) {
                const uint32_t c = Band(y + offset);
                HBRUSH b = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
                RECT row{all.left, y, all.right, y + 1};
                FillRect(dc, &row, b);
                DeleteObject(b);
            }
            EndPaint(h, &ps);
            return 0;
        };
    }
    // Rows of the child (at `at` in the popup) that do not show the bands at the current offset,
    // outside `skip` (popup coordinates).
    int WrongRows(HWND popup, POINT at, int width, int height, RECT skip = {}) {
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                POINT p{at.x + x, at.y + y};
                if (PtInRect(&skip, p)) continue;
                if (PixelAt(popup, p.x, p.y) != Band(y + offset)) {
                    ++wrong;
                    break;
                }
            }
        return wrong;
    }
};

TEST_F(ScrollPaintTest, ScrollingMovesShownPixelsAndPaintsOnlyWhatComesIntoView) {
    HWND p = Popup({0, 0, 120, 120}, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND c = Child(p, {10, 10, 110, 110});
    BandsOnPaint(c);
    InvalidateRect(c, nullptr, FALSE);
    Pump();
    ASSERT_EQ(WrongRows(p, {10, 10}, 100, 100), 0);
    struct Case {
        int dy;
        RECT exposed;
    };
    for (const Case& k : {Case{-23, {0, 77, 100, 100}}, Case{-5, {0, 95, 100, 100}}, Case{17, {0, 0, 100, 17}}}) {
        clipBoxes[c].clear();
        offset -= k.dy;
        RECT upd{};
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(ScrollWindowEx(c, 0, k.dy, nullptr, nullptr, rgn, &upd, SW_INVALIDATE), SIMPLEREGION);
        EXPECT_TRUE(EqualRect(&upd, &k.exposed)) << k.dy;
        RECT box{};
        GetRgnBox(rgn, &box);
        EXPECT_TRUE(EqualRect(&box, &k.exposed)) << k.dy;
        DeleteObject(rgn);
        Pump();
        ASSERT_EQ(clipBoxes[c].size(), 1u) << k.dy;
        EXPECT_TRUE(EqualRect(&clipBoxes[c][0], &k.exposed)) << k.dy;
        EXPECT_EQ(WrongRows(p, {10, 10}, 100, 100), 0) << k.dy;
    }
}

TEST_F(ScrollPaintTest, WhatCoversTheWindowOrWaitsForPaintIsNotCarriedAlong) {
    HWND p = Popup({0, 0, 120, 120}, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND c = Child(p, {10, 10, 110, 110}, WS_VISIBLE | WS_CLIPSIBLINGS);
    BandsOnPaint(c);
    HWND cover = Child(p, {40, 40, 70, 70});  // above the view, created later
    FillOnPaint(cover, RGB(255, 0, 0));
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(c, nullptr, FALSE);
    InvalidateRect(cover, nullptr, FALSE);
    Pump();
    const RECT covered{40, 40, 70, 70};
    ASSERT_EQ(WrongRows(p, {10, 10}, 100, 100, covered), 0);
    // An area waiting for paint moves with the content it stands for.
    RECT pending{0, 60, 100, 62};
    InvalidateRect(c, &pending, FALSE);
    offset += 20;
    ScrollWindowEx(c, 0, -20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    RECT due{};
    ASSERT_TRUE(GetUpdateRect(c, &due, FALSE));
    EXPECT_LE(due.top, 40);  // the pending rows, moved up to 40..42
    Pump();
    EXPECT_EQ(WrongRows(p, {10, 10}, 100, 100, covered), 0);
    EXPECT_EQ(PixelAt(p, 45, 45), 0xFFFF0000u);  // the cover stays, and left no red behind
    EXPECT_EQ(PixelAt(p, 45, 25), Band(15 + offset));
}

TEST_F(PaintTest, DrawingThroughGetDCIsPresentedAtTheNextIdle) {
    HWND h = Popup({0, 0, 50, 50}, WS_VISIBLE);
    Pump();
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), h);
    RECT r{0, 0, 5, 5};
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EXPECT_EQ(ReleaseDC(h, dc), 1);
    Pump();
    EXPECT_EQ(PixelAt(h, 2, 2), 0xFF010203u);
    EXPECT_EQ(ReleaseDC(h, dc), 0);  // released once only
}

TEST_F(PaintTest, AWindowDCKeptForLifeShowsWhatHandlersDraw) {
    HWND h = Popup({0, 0, 50, 50}, WS_VISIBLE);
    Pump();
    HDC kept = GetWindowDC(h);
    Handlers()[h] = [kept](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_USER) return std::nullopt;
        RECT r{10, 10, 20, 20};
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(wParam));
        FillRect(kept, &r, b);
        DeleteObject(b);
        return 0;
    };
    PostMessage(h, WM_USER, RGB(0, 128, 0), 0);
    Pump();
    EXPECT_EQ(PixelAt(h, 15, 15), 0xFF008000u);
    PostMessage(h, WM_USER, RGB(128, 0, 0), 0);
    Pump();
    EXPECT_EQ(PixelAt(h, 15, 15), 0xFF800000u);
    ReleaseDC(h, kept);
}

TEST_F(PaintTest, AKeptDCPresentsOnlyAfterSomethingWasDrawnThroughIt) {
    HWND h = Popup({0, 0, 50, 50}, WS_VISIBLE);
    Pump();
    HDC kept = GetDC(h);
    bool draw = false;
    Handlers()[h] = [kept, &draw](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_USER) return std::nullopt;
        if (draw) {
            RECT r{10, 10, 20, 20};
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 200));
            FillRect(kept, &r, b);
            DeleteObject(b);
        }
        return 0;
    };
    PostMessage(h, WM_USER, 0, 0);
    Pump();
    const int before = PresentCount(h);
    // Messages that draw nothing through it: nothing to show, so nothing is presented.
    for (int i = 0; i < 3; ++i) {
        PostMessage(h, WM_USER, 0, 0);
        Pump();
    }
    EXPECT_EQ(PresentCount(h), before);
    draw = true;
    PostMessage(h, WM_USER, 0, 0);
    Pump();
    EXPECT_EQ(PresentCount(h), before + 1);
    EXPECT_EQ(PixelAt(h, 15, 15), 0xFF0000C8u);
    ReleaseDC(h, kept);
}

TEST_F(PaintTest, APaintHandlerThatSkipsBeginPaintIsNotCalledForever) {
    HWND h = Popup({0, 0, 20, 20}, WS_VISIBLE);
    Pump();
    Handlers()[h] = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_PAINT) return 0;
        return std::nullopt;
    };
    Log().clear();
    InvalidateRect(h, nullptr, TRUE);
    EXPECT_LE(platform::ui::PumpPending(), 1);
    EXPECT_EQ(Of(h, WM_PAINT).size(), 1u);
}

TEST_F(PaintTest, ScreenDCReachesTheOverlay) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    RECT r{100, 100, 110, 110};
    HBRUSH b = CreateSolidBrush(RGB(255, 255, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(platform::ui::headless::ScreenPixelAt(105, 105), 0xFFFFFF00u);
    EXPECT_EQ(platform::ui::headless::ScreenPixelAt(95, 95), 0xFF000000u);
}

}  // namespace
}  // namespace uitest
