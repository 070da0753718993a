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
