// Painting into a memory DC: page and text colours, pictures, the selection.
#include <gtest/gtest.h>

#include "platform/html/layout/view.h"
#include "platform/testing/html_view_util.h"
#include "platform/testing/memory_canvas.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/window.h"

namespace {

using namespace platform::html;
using platform::testing::MemoryCanvas;
using view_test::First;
using view_test::FragmentsOf;
using view_test::Html;
using view_test::TextIn;

// Pixels of a rectangle whose colour is close to `c`.
int CountNear(const MemoryCanvas& canvas, const RECT& r, COLORREF c) {
    // Each channel is compared on its own with a strict limit of 60: for pure red a pixel needs
    // red of at least 196, and green and blue of at most 59. Glyph edges that blend strongly into
    // the page colour drop out.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p = canvas.Argb(x, y);
            if (std::abs(platform::testing::R(p) - GetRValue(c)) < 60 && std::abs(platform::testing::G(p) - GetGValue(c)) < 60 &&
                std::abs(platform::testing::B(p) - GetBValue(c)) < 60)
                ++n;
        }
    return n;
}

TEST(HtmlPaint, PaintsPageColourTextColourAndPictures) {
    platform::testing::ScopedTempFolder temp;
    std::string png = temp.Path() + "/blue.png";
    ASSERT_TRUE(platform::testing::SaveSolidPng(png, 10, 10, RGB(0, 0, 255)));
    auto doc = Html("<body bgcolor=#00ff00 style='margin:0'><font color=#ff0000 size=7>HH</font><img src='" + png +
                    "'><span style='background-color:#ffff00'>bg</span></body>");
    View view;
    view.Layout(*doc, 300);
    // The canvas starts black, a colour the page does not use, so the colours matched below must
    // come from Paint.
    MemoryCanvas canvas(300, 120, RGB(0, 0, 0));
    View::PaintOptions options;
    view.Paint(canvas.dc(), RECT{0, 0, 300, 120}, 0, 0, options);

    // Near the bottom right corner, where only the page colour is expected.
    EXPECT_EQ(canvas.Argb(290, 110), MemoryCanvas::Opaque(RGB(0, 255, 0)));
    auto text = FragmentsOf(view.Tree(), TextIn(First(*doc, "font")));
    ASSERT_EQ(text.size(), 1u);
    const Fragment& t = *text[0];
    // Glyph shapes depend on the font and its smoothing, hence a minimum of red pixels and not an
    // exact count.
    EXPECT_GT(CountNear(canvas, RECT{t.x, t.y, t.x + t.width, t.y + t.height}, RGB(255, 0, 0)), 20);
    auto img = FragmentsOf(view.Tree(), First(*doc, "img"));
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(canvas.Argb(img[0]->x + 5, img[0]->y + 5), MemoryCanvas::Opaque(RGB(0, 0, 255)));
    auto bg = FragmentsOf(view.Tree(), TextIn(First(*doc, "span")));
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_EQ(canvas.Argb(bg[0]->x, bg[0]->y), MemoryCanvas::Opaque(RGB(255, 255, 0)));

    // Scrolled by 10 pixels, the picture moves up by as much.
    MemoryCanvas scrolled(300, 120, RGB(0, 0, 0));
    view.Paint(scrolled.dc(), RECT{0, 0, 300, 120}, 0, 10, options);
    // With the picture's top at canvas y 30, its sample point 35 is expected at DC y 25.
    EXPECT_EQ(scrolled.Argb(img[0]->x + 5, img[0]->y - 10 + 5), MemoryCanvas::Opaque(RGB(0, 0, 255)));
}

TEST(HtmlPaint, HighlightsTheSelectionOnly) {
    auto doc = Html("<body style='margin:0'><p style='margin:0'>left right</p></body>");
    View view;
    view.Layout(*doc, 300);
    Node* text = TextIn(First(*doc, "p"));
    // In "left right" the offsets 5 to 10 cover "right"; the space at 4 stays outside.
    Range sel{{text, 5}, {text, 10}};
    View::PaintOptions options;
    options.selection = &sel;
    MemoryCanvas canvas(300, 40, RGB(0, 0, 0));
    view.Paint(canvas.dc(), RECT{0, 0, 300, 40}, 0, 0, options);
    RECT left{}, right{};
    ASSERT_TRUE(view.CaretRect({text, 0}, &left));
    // Offset 6 lies between "r" and "i", so the sampled pixel is inside the highlight and not on
    // its edge.
    ASSERT_TRUE(view.CaretRect({text, 6}, &right));
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_EQ(canvas.Argb(right.left, right.top), MemoryCanvas::Opaque(highlight));
    // The page sets no colour and the canvas began black, so white shows that the default page
    // colour was painted and not the highlight.
    EXPECT_EQ(canvas.Argb(left.left, left.top), MemoryCanvas::Opaque(RGB(255, 255, 255)));
}

}  // namespace
