// Fonts and text: face mapping, measurement from the real font, drawing and DrawText layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/fonts.h"
#include "platform/gfx/gdi.h"
#include "platform/testing/memory_canvas.h"

using platform::testing::MemoryCanvas;

namespace {

// Draws and measures text through the GDI calls on small in-memory canvases, then compares extents
// with one another or scans the canvas for pixels that differ from the background. Expected sizes
// are mostly relations or come with a tolerance, because they depend on the installed fonts. The
// byte counts rely on string literals in GBK or GB18030: two Chinese characters are four bytes.
// Fonts are selected for a limited scope and the former one is put back before the font is
// deleted.
SIZE Extent(HDC dc, const char* text) {
    // Starting at -1 keeps a failed call that wrote nothing from looking like a measured size.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size));
    return size;
}

// The bounding box of pixels that differ from `background`.
RECT Ink(const MemoryCanvas& c, int w, int h, COLORREF background) {
    // The box starts inside out, so with no ink left stays above right, which callers check before
    // using it. Right and bottom are exclusive: a single pixel at (3, 4) gives 3, 4, 4, 5.
    RECT box{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (c.Argb(x, y) != MemoryCanvas::Opaque(background)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// Keeps a font selected for as long as the object lives. Declare it after the canvas, so that the
// destructor runs while the DC still exists.
class FontOnCanvas {
public:
    FontOnCanvas(HDC dc, int height, int weight = FW_NORMAL, const char* face = "宋体") : dc_(dc) {
        font_ = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, face);
        old_ = SelectObject(dc_, font_);
    }
    ~FontOnCanvas() {
        // The old font goes back first, because a GDI object should not be deleted while it is
        // selected into a DC.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

TEST(GdiFonts, FaceNamesMapToInstalledFamilies) {
    struct Case {
        const char* face;
        const char* family;
    };
    // Chinese and English names of the same face lead to one family, and "arial" shows that case
    // does not matter. An unknown name or a null pointer falls back to the Chinese family.
    const Case cases[] = {
        {"宋体", "WenQuanYi Zen Hei"}, {"SimSun", "WenQuanYi Zen Hei"}, {"微软雅黑", "WenQuanYi Zen Hei"},
        {"Microsoft YaHei", "WenQuanYi Zen Hei"}, {"黑体", "WenQuanYi Zen Hei"}, {"Tahoma", "DejaVu Sans"},
        {"arial", "DejaVu Sans"}, {"MS Shell Dlg", "DejaVu Sans"}, {"No Such Face 42", "WenQuanYi Zen Hei"},
        {"", "WenQuanYi Zen Hei"}, {nullptr, "WenQuanYi Zen Hei"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::gfx::FontFamilyFor(c.face), c.family) << (c.face ? c.face : "null");
}

TEST(GdiFonts, DescriptionFollowsTheLogicalFont) {
    LOGFONTA lf{};
    // A negative height is the em size in pixels, so -20 becomes 20 * PANGO_SCALE, or 20480 pango
    // units.
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    std::strcpy(lf.lfFaceName, "Tahoma");
    PangoFontDescription* d = platform::gfx::NewFontDescription(lf);
    EXPECT_EQ(pango_font_description_get_size(d), 20 * PANGO_SCALE);
    // An absolute size is in device units; as points it would be scaled by the resolution.
    EXPECT_TRUE(pango_font_description_get_size_is_absolute(d));
    EXPECT_EQ(pango_font_description_get_weight(d), PANGO_WEIGHT_BOLD);
    EXPECT_EQ(pango_font_description_get_style(d), PANGO_STYLE_ITALIC);
    // The Chinese family follows the mapped one, so characters the first lacks can still be found.
    EXPECT_EQ(std::string(pango_font_description_get_family(d)), "DejaVu Sans,WenQuanYi Zen Hei");
    // The description belongs to the caller, who must free it.
    pango_font_description_free(d);
}

TEST(GdiFonts, PositiveHeightIsTheCellHeight) {
    MemoryCanvas c(10, 10, 0);
    // A positive height asks for ascent plus descent together, unlike the em size a negative one
    // gives. The tolerance of 2 leaves room for the font's own proportions and for rounding.
    FontOnCanvas font(c.dc(), 20);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
    EXPECT_NEAR(tm.tmHeight, 20, 2);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(GetCurrentObject(c.dc(), OBJ_FONT), sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    // The logical font keeps the height and face name as requested, not the family they were
    // mapped to.
    EXPECT_EQ(lf.lfHeight, 20);
    EXPECT_STREQ(lf.lfFaceName, "宋体");
}

TEST(GdiText, ExtentsGrowWithTheTextAndTheFont) {
    // Measuring paints nothing, so the tiny canvas does not limit the extents.
    MemoryCanvas c(10, 10, 0);
    SIZE a = Extent(c.dc(), "abc");
    SIZE b = Extent(c.dc(), "abcabc");
    SIZE cn = Extent(c.dc(), "中文");
    SIZE cn2 = Extent(c.dc(), "中文中文");
    EXPECT_GT(a.cx, 0);
    EXPECT_GT(b.cx, a.cx);
    EXPECT_GT(cn.cx, 0);
    EXPECT_GT(cn2.cx, cn.cx);
    EXPECT_GT(a.cy, 0);
    // More text on the same line changes the width but not the height.
    EXPECT_EQ(a.cy, b.cy);
    SIZE bigger;
    {
        // The inner block restores the DC's first font at its end, so the fonts of this test are
        // not selected over one another.
        FontOnCanvas font(c.dc(), -30);
        bigger = Extent(c.dc(), "abc");
    }
    EXPECT_GT(bigger.cx, a.cx);
    EXPECT_GT(bigger.cy, a.cy);
    SIZE bold;
    {
        FontOnCanvas font(c.dc(), -30, FW_BOLD, "Tahoma");
        bold = Extent(c.dc(), "abcdefgh");
    }
    SIZE normal;
    {
        FontOnCanvas font(c.dc(), -30, FW_NORMAL, "Tahoma");
        normal = Extent(c.dc(), "abcdefgh");
    }
    // Face, height and text are the same in both measurements, so the weight alone explains the
    // difference.
    EXPECT_GT(bold.cx, normal.cx);
}

TEST(GdiText, ChineseTextDrawsInTheTextColour) {
    MemoryCanvas c(60, 20, RGB(255, 255, 255));
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(0, 0, 0));
    // The length is in bytes: two characters of two bytes each.
    ASSERT_TRUE(TextOutA(c.dc(), 2, 2, "中文", 4));
    RECT ink = Ink(c, 60, 20, RGB(255, 255, 255));
    ASSERT_LT(ink.left, ink.right) << "nothing drawn";
    EXPECT_GE(ink.left, 2);
    EXPECT_GE(ink.top, 2);
    // Smoothed glyph edges are grey, so the test looks for the darkest pixel. With black on white
    // the red channel is enough to tell how dark it is.
    int darkest = 255;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x) darkest = std::min(darkest, platform::testing::R(c.Argb(x, y)));
    EXPECT_LT(darkest, 80);
    EXPECT_EQ(c.Argb(1, 1), 0xFFFFFFFFu) << "transparent mode leaves the background";
}

// Drawn lines keep their shaped layouts: the same words drawn again in another size, weight or
// underline, or in a font made again after one was deleted, still show that font.
TEST(GdiText, RedrawnTextFollowsTheSelectedFont) {
    struct Case {
        int height, weight;
        BYTE underline;
    };
    const Case cases[] = {{-12, FW_NORMAL, 0}, {-30, FW_NORMAL, 0}, {-30, FW_BOLD, 0}, {-30, FW_NORMAL, 1}};
    const char text[] = "Redrawn 文字";
    // Makes a new canvas and a new font on each call and deletes the font before returning. A
    // later font may therefore land at a deleted one's address, which must not bring back the old
    // look. The whole canvas is returned, so a changed underline counts as much as a changed
    // glyph.
    auto draw = [&](const Case& k) {
        MemoryCanvas c(200, 50, RGB(255, 255, 255));
        SetBkMode(c.dc(), TRANSPARENT);
        HFONT font = CreateFontA(k.height, 0, 0, 0, k.weight, 0, k.underline, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, "Tahoma");
        HGDIOBJ old = SelectObject(c.dc(), font);
        EXPECT_TRUE(TextOutA(c.dc(), 2, 2, text, static_cast<int>(std::strlen(text))));
        SelectObject(c.dc(), old);
        DeleteObject(font);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 200; ++x) pixels.push_back(c.Argb(x, y));
        return pixels;
    };
    std::vector<std::vector<uint32_t>> first;
    for (const Case& k : cases) first.push_back(draw(k));
    // The four cases give six pairs, and no two may look alike.
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = i + 1; j < first.size(); ++j) EXPECT_NE(first[i], first[j]) << "cases " << i << " and " << j;
    // Drawing in reverse order changes which font came just before. The test i-- > 0 compares
    // before it subtracts, so the unsigned index still reaches case 0 and then stops.
    for (size_t i = std::size(cases); i-- > 0;) EXPECT_EQ(draw(cases[i]), first[i]) << "case " << i << " drawn again";
}

TEST(GdiText, OpaqueModeFillsTheTextCell) {
    MemoryCanvas c(60, 30, RGB(255, 255, 255));
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), RGB(0, 255, 0));
    ASSERT_TRUE(TextOutA(c.dc(), 0, 0, "i", 1));
    // The corner of the cell holds no part of the glyph, so green there comes from the background
    // fill.
    EXPECT_EQ(c.Argb(0, 0), 0xFF00FF00u);
    SIZE s = Extent(c.dc(), "i");
    // Just past the measured width the canvas stays white: the fill covers the text cell and not
    // the whole line.
    EXPECT_EQ(c.Argb(s.cx + 1, 0), 0xFFFFFFFFu);
}

TEST(GdiDrawText, CalcRectWrapsMoreLinesInANarrowerRect) {
    MemoryCanvas c(10, 10, 0);
    const char* text = "今天天气很好 the quick brown fox jumps over the lazy dog 我们去公园散步吧";
    // The bottoms start at 0 because DT_CALCRECT takes the width as its limit and writes the
    // height itself.
    RECT wide{0, 0, 300, 0};
    RECT narrow{0, 0, 80, 0};
    int hw = DrawTextA(c.dc(), text, -1, &wide, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
    int hn = DrawTextA(c.dc(), text, -1, &narrow, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
    EXPECT_GT(hw, 0);
    EXPECT_GT(hn, hw);
    // The top is 0, so the new bottom equals the returned height.
    EXPECT_EQ(narrow.bottom, hn);
    EXPECT_LE(narrow.right, 80);
    EXPECT_LE(wide.right, 300);

    // An empty rectangle away from the origin shows that a single line is not limited by the width
    // given, and that right and bottom are counted from 5 and not from 0.
    RECT line{5, 5, 5, 5};
    int h = DrawTextA(c.dc(), "abc", 3, &line, DT_SINGLELINE | DT_CALCRECT);
    SIZE s = Extent(c.dc(), "abc");
    EXPECT_EQ(line.right - line.left, s.cx);
    EXPECT_EQ(h, s.cy);
    EXPECT_EQ(line.bottom, 5 + s.cy);
}

TEST(GdiDrawText, CentresASingleLine) {
    MemoryCanvas c(200, 60, RGB(255, 255, 255));
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 200, 60};
    ASSERT_GT(DrawTextA(c.dc(), "中文居中", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    RECT ink = Ink(c, 200, 60, RGB(255, 255, 255));
    ASSERT_LT(ink.left, ink.right);
    // The middle of the canvas is (100, 30). The cell is centred rather than the ink, and the
    // blank margins around glyphs shift the ink a little, hence the tolerances.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 4);
}

TEST(GdiDrawText, EllipsisKeepsTheTextInsideTheRect) {
    MemoryCanvas c(300, 30, RGB(255, 255, 255));
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 60, 30};
    // DT_NOCLIP switches clipping off, so the ink can stay within 60 pixels only if the text
    // itself was shortened.
    DrawTextA(c.dc(), "a long line of text that cannot fit", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    RECT ink = Ink(c, 300, 30, RGB(255, 255, 255));
    ASSERT_LT(ink.left, ink.right);
    EXPECT_LE(ink.right, 61);
}

TEST(GdiDrawText, ClipsToTheRectUnlessNoClip) {
    MemoryCanvas c(300, 30, RGB(255, 255, 255));
    SetBkMode(c.dc(), TRANSPARENT);
    RECT r{0, 0, 30, 30};
    DrawTextA(c.dc(), "wwwwwwwwwwwwwwww", -1, &r, DT_SINGLELINE);
    EXPECT_LE(Ink(c, 300, 30, RGB(255, 255, 255)).right, 30);
    // This draws over the first result on the same canvas. The clipped call has to come first, or
    // its check would find the ink of this one.
    DrawTextA(c.dc(), "wwwwwwwwwwwwwwww", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(Ink(c, 300, 30, RGB(255, 255, 255)).right, 30);
}

TEST(GdiDrawText, PrefixCharactersAreNotShown) {
    MemoryCanvas c(10, 10, 0);
    // The rectangles start at 0, so after DT_CALCRECT their right edge is the text width.
    RECT a{0, 0, 0, 0}, b{0, 0, 0, 0}, raw{0, 0, 0, 0}, amp{0, 0, 0, 0};
    DrawTextA(c.dc(), "&File", -1, &a, DT_SINGLELINE | DT_CALCRECT);
    DrawTextA(c.dc(), "File", -1, &b, DT_SINGLELINE | DT_CALCRECT);
    DrawTextA(c.dc(), "&File", -1, &raw, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    DrawTextA(c.dc(), "A&&B", -1, &amp, DT_SINGLELINE | DT_CALCRECT);
    // "&File" is as wide as "File", with DT_NOPREFIX the ampersand adds its own width, and "&&"
    // takes the room of one ampersand.
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(raw.right, b.right);
    EXPECT_EQ(amp.right, Extent(c.dc(), "A&B").cx);
}

TEST(GdiDrawText, EmptyAndBadInput) {
    MemoryCanvas c(10, 10, 0);
    RECT r{3, 4, 50, 50};
    // With nothing to lay out the height is 0 and the rectangle shrinks to its top left corner,
    // (3, 4).
    EXPECT_EQ(DrawTextA(c.dc(), "", -1, &r, DT_CALCRECT), 0);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);
    EXPECT_EQ(DrawTextA(nullptr, "x", 1, &r, 0), 0);
    EXPECT_EQ(DrawTextA(c.dc(), "x", 1, nullptr, 0), 0);
    SIZE s;
    EXPECT_FALSE(GetTextExtentPoint32A(c.dc(), nullptr, 3, &s));
}

TEST(GdiText, ExtentExFitsWholeCharacters) {
    MemoryCanvas c(10, 10, 0);
    const char* text = "中文abc";
    int n = static_cast<int>(std::strlen(text));
    // One entry per byte, not per character: 4 bytes of Chinese and 3 letters make 7.
    std::vector<int> dx(static_cast<size_t>(n));
    int fit = -1;
    SIZE all;
    // The limit of 1 << 20 pixels is far wider than the text, so the fit must be the full length.
    ASSERT_TRUE(GetTextExtentExPointA(c.dc(), text, n, 1 << 20, &fit, dx.data(), &all));
    EXPECT_EQ(fit, n);
    EXPECT_EQ(dx.back(), all.cx);
    EXPECT_EQ(dx[0], dx[1]) << "both bytes of a character share its extent";
    for (int i = 2; i < n; ++i) EXPECT_GE(dx[i], dx[i - 1]);
    // dx[2] is where the second character ends. An extent equal to the limit still fits, so the
    // result is 4 bytes. The dx array may be left out.
    ASSERT_TRUE(GetTextExtentExPointA(c.dc(), text, n, dx[2], &fit, nullptr, &all));
    EXPECT_EQ(fit, 4);
}

// A character GBK lacks comes as its four GB18030 bytes: pango gets the character itself, all
// four bytes share its extent, and a fit never ends inside it.
TEST(GdiText, ExtentExMeasuresFourByteCharactersAsOne) {
    MemoryCanvas c(10, 10, 0);
    const std::string text = "a😀b";
    // One byte for each letter and four between them, so the middle character holds indices 1 to
    // 4.
    ASSERT_EQ(text.size(), 6u);
    const int n = static_cast<int>(text.size());
    std::vector<int> dx(text.size());
    int fit = -1;
    SIZE all;
    ASSERT_TRUE(GetTextExtentExPointA(c.dc(), text.data(), n, 1 << 20, &fit, dx.data(), &all));
    EXPECT_EQ(fit, n);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(dx[i], dx[1]) << i;
    EXPECT_GT(dx[1], dx[0]);
    EXPECT_EQ(dx[5], all.cx);
    // One glyph, as wide as the character measured on its own.
    EXPECT_NEAR(dx[1] - dx[0], Extent(c.dc(), "😀").cx, 1);
    // One pixel short of the second character's end, the fit falls back to the 1 byte before it
    // and not to some byte within it.
    ASSERT_TRUE(GetTextExtentExPointA(c.dc(), text.data(), n, dx[1] - 1, &fit, nullptr, &all));
    EXPECT_EQ(fit, 1);
}

// Each character's extent is where the text measured up to its end stops (within the rounding
// of a pixel), along a long mixed line, with blanks and tabs, and on a line that ends in half a
// character.
TEST(GdiText, ExtentExFollowsPrefixWidths) {
    MemoryCanvas c(10, 10, 0);
    std::string mixed;
    // Every third character is Chinese, which makes 100 pairs and 200 letters, 400 bytes in all.
    for (int i = 0; i < 300; ++i) mixed += (i % 3 == 1) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    const std::string cases[] = {mixed, "ab 中文\tx  y,.;!中", std::string("abc中") + "\xD6"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const int n = static_cast<int>(text.size());
        std::vector<int> dx(text.size(), -1);
        int fit = -1;
        SIZE all{};
        ASSERT_TRUE(GetTextExtentExPointA(c.dc(), text.data(), n, 1 << 20, &fit, dx.data(), &all));
        EXPECT_EQ(fit, n);
        EXPECT_EQ(dx.back(), all.cx);
        // On a lead byte the body moves i to the trail byte. So prev, taken in the loop step, and
        // the prefix length i + 1 both refer to the end of a whole character.
        for (int i = 0, prev = 0; i < n; prev = dx[static_cast<size_t>(i)], ++i) {
            // A high byte with nothing after it counts as a character of its own, as at the end of
            // the third case. This check knows pairs only, so the cases must not contain four-byte
            // characters.
            const bool lead = static_cast<unsigned char>(text[static_cast<size_t>(i)]) >= 0x81 && i + 1 < n;
            if (lead) {
                ASSERT_EQ(dx[static_cast<size_t>(i)], dx[static_cast<size_t>(i) + 1]) << "at " << i;
            }
            ASSERT_GE(dx[static_cast<size_t>(i)], prev) << "at " << i;
            if (lead) ++i;
            SIZE prefix{};
            ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), text.data(), i + 1, &prefix));
            ASSERT_NEAR(dx[static_cast<size_t>(i)], prefix.cx, 1) << "at " << i;
        }
    }
}

// Lines after the first start again at the left; the last byte still ends at the full extent.
TEST(GdiText, ExtentExOverSeveralLines) {
    MemoryCanvas c(10, 10, 0);
    const std::string text = "abc\r\n中文x\n\nyz";
    // Byte offsets used below: \r and \n are 3 and 4, the Chinese pairs fill 5 to 8, x is 9 and
    // the next two breaks are 10 and 11.
    const int n = static_cast<int>(text.size());
    std::vector<int> dx(text.size(), -1);
    int fit = -1;
    SIZE all{};
    ASSERT_TRUE(GetTextExtentExPointA(c.dc(), text.data(), n, 1 << 20, &fit, dx.data(), &all));
    EXPECT_EQ(fit, n);
    // The last byte reports the width of the whole block, even though its own line is shorter.
    EXPECT_EQ(dx.back(), all.cx);
    EXPECT_NEAR(dx[2], Extent(c.dc(), "abc").cx, 1);
    EXPECT_EQ(dx[3], dx[2]) << "the line break sits at the end of its line";
    EXPECT_EQ(dx[4], 0) << "after the break comes the left of the next line";
    EXPECT_NEAR(dx[6], Extent(c.dc(), "中").cx, 1);
    // The break after x leads to an empty line, whose position is again the left edge.
    EXPECT_EQ(dx[10], 0);
}

}  // namespace
