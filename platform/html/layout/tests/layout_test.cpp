// Styles and layout: where blocks, lines, table cells and pictures land.
#include <gtest/gtest.h>

#include <string>

#include "platform/html/layout/view.h"
#include "platform/html/style/style.h"
#include "platform/testing/html_view_util.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"

namespace {

using namespace platform::html;
using view_test::First;
using view_test::FragmentsOf;
using view_test::Html;
using view_test::TextIn;
using view_test::U8;

// Checks both parsers on a table of inputs. The colour cases cover long and short hex, hex without
// the leading sign, a name in mixed case and the functional form, plus inputs that must give no
// colour at all.
TEST(HtmlStyle, ParsesColoursAndFontSizes) {
    struct ColorCase {
        const char* text;
        long expected;  // -1: none
    } colors[] = {
        {"#ff0000", RGB(255, 0, 0)}, {"#0f0", RGB(0, 255, 0)},         {"0000ff", RGB(0, 0, 255)},
        {"Navy", RGB(0, 0, 128)},    {"rgb(1, 2, 3)", RGB(1, 2, 3)},   {"transparent", -1},
        {"#12", -1},                 {"nonsense", -1},                 {"", -1},
    };
    for (const auto& c : colors) {
        auto parsed = ParseColor(c.text);
        if (c.expected < 0) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            // The fallback matches no expected colour, so a failed parse shows up as a mismatch
            // instead of an exception.
            EXPECT_EQ(parsed.value_or(0xFFFFFFFF), static_cast<COLORREF>(c.expected)) << c.text;
        }
    }
    struct SizeCase {
        const char* value;
        int px;
    } sizes[] = {{"1", 11}, {"2", 13}, {"3", 16}, {"4", 19}, {"5", 24}, {"6", 32}, {"7", 48},
                 {"+1", 19}, {"-2", 11}, {"9", 48}, {"0", 11}};
    // Signed values count from size 3: +1 gives size 4, 19 pixels, and -2 gives size 1, 11 pixels.
    // Results outside 1 to 7 are clamped, so 9 gives 48 and 0 gives 11.
    for (const auto& s : sizes) EXPECT_EQ(FontSizeAttrToPx(s.value), s.px) << s.value;
}

// The computed style of an element, walking down from the root as layout does.
ComputedStyle StyleAt(const StyleResolver& r, const Node* el) {
    std::vector<const Node*> chain;
    // Inserting at the front leaves the outermost element first. The walk ends at the first
    // ancestor that is not an element.
    for (const Node* n = el; n && n->IsElement(); n = n->Parent()) chain.insert(chain.begin(), n);
    ComputedStyle st = StyleResolver::RootStyle();
    // Each step takes the style of the element above as its parent style; leaving one out would
    // lose whatever that element passes down.
    for (const Node* n : chain) st = r.Compute(*n, st);
    return st;
}

// One page holds a rule of each sort: class, id with descendant, plain descendant, inline style
// and the attributes of body and font. Each element below is then checked for the source that has
// to win.
TEST(HtmlStyle, SheetsAttributesAndInlineStylesCascade) {
    auto doc = Html(
        "<style>p.note { color: #ff0000 } #main b { font-weight: normal } .gone { display: none }"
        " div p { margin: 3px }</style>"
        "<body text=#0000ff><div id=main><p class=note>n <b>b</b></p><p style='color: rgb(0,128,0); font-size: 20px'>g</p>"
        "<font size=5 face=Arial color=#00ff00>f</font><span class=gone>x</span></div><p>plain</p></body>");
    StyleResolver r(*doc);
    auto note = StyleAt(r, First(*doc, "p", 0));
    EXPECT_EQ(note.color, RGB(255, 0, 0));
    // The margin comes from \"div p\" while the colour comes from \"p.note\": rules that set
    // different properties add up on one element.
    EXPECT_EQ(note.margin.top, 3);
    EXPECT_FALSE(StyleAt(r, First(*doc, "b")).bold);  // descendant rule beats the tag default
    auto inline_ = StyleAt(r, First(*doc, "p", 1));
    // The inline colour replaces the blue that the paragraph would otherwise inherit from the
    // body.
    EXPECT_EQ(inline_.color, RGB(0, 128, 0));
    EXPECT_EQ(inline_.fontSizePx, 20);
    auto font = StyleAt(r, First(*doc, "font"));
    // The size attribute 5 maps to 24 pixels, as in the table of the test above.
    EXPECT_EQ(font.fontSizePx, 24);
    EXPECT_EQ(font.fontFamily, "Arial");
    EXPECT_EQ(font.color, RGB(0, 255, 0));
    EXPECT_EQ(StyleAt(r, First(*doc, "span")).display, Display::kNone);
    auto plain = StyleAt(r, First(*doc, "p", 2));
    EXPECT_EQ(plain.color, RGB(0, 0, 255));  // inherited from the body's text colour
    EXPECT_EQ(plain.margin.top, 16);         // "div p" does not reach it
}

// Two paragraphs, the second too long for 200 pixels, show the vertical stacking and the wrapping
// together.
TEST(HtmlLayout, BlocksStackAndTextWrapsAtSpacesInsideTheWidth) {
    auto doc = Html(
        "<body style='margin:0'><p style='margin:0'>one</p>"
        "<p style='margin:10px 0'>alpha beta gamma delta epsilon zeta eta theta iota kappa</p></body>");
    View view;
    view.Layout(*doc, 200);
    const LayoutTree& t = view.Tree();
    auto first = FragmentsOf(t, TextIn(First(*doc, "p", 0)));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->x, 0);
    EXPECT_EQ(first[0]->text, "one");
    const BlockBox* p1 = view_test::BlockOf(t, First(*doc, "p", 0));
    const BlockBox* p2 = view_test::BlockOf(t, First(*doc, "p", 1));
    ASSERT_TRUE(p1 && p2);
    // The first paragraph has no margin, so the gap between the border boxes is exactly the second
    // one's 10 pixels.
    EXPECT_EQ(p2->border.top, p1->border.bottom + 10);
    auto lines = FragmentsOf(t, TextIn(First(*doc, "p", 1)));
    // With no inline markup in the paragraph, each line carries one fragment of its text node, so
    // fragments stand for lines here.
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Fragment* f = lines[i];
        // The space at which a line breaks stays at that line's end and may hang over the edge; up
        // to 8 pixels are allowed for it.
        EXPECT_LE(f->x + f->width - (f->text.back() == ' ' ? 8 : 0), 200) << f->text;
        EXPECT_NE(f->text.front(), ' ');
        if (i > 0) {
            EXPECT_GT(f->y, lines[i - 1]->y);
        }
        // Every line but the last has to end with the space it was broken at; the last ends with
        // the final letter of \"kappa\".
        EXPECT_EQ(f->text.back(), i + 1 < lines.size() ? ' ' : 'a') << "words stay whole: " << f->text;
        joined += f->text;
    }
    // Joining the fragments gives back the source, so wrapping neither drops nor repeats a
    // character.
    EXPECT_EQ(joined, "alpha beta gamma delta epsilon zeta eta theta iota kappa");
}

// The text has no spaces at all, so it can only be wrapped by breaking between characters. Unlike
// in the test above, no trailing space can hang over, and the width limit is strict.
TEST(HtmlLayout, ChineseBreaksBetweenCharactersAndPunctuationStaysOnItsLine) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += U8(u8"中");
    text += U8(u8"文，好");
    auto doc = Html("<body style='margin:0'><p style='margin:0'>" + text + "</p></body>");
    View view;
    view.Layout(*doc, 120);
    auto frags = FragmentsOf(view.Tree(), TextIn(First(*doc, "p")));
    ASSERT_GE(frags.size(), 3u);
    for (const Fragment* f : frags) {
        EXPECT_LE(f->x + f->width, 120);
        // rfind with position 0 looks for a match at the start only, so a result of 0 would mean
        // the line begins with the comma.
        EXPECT_NE(f->text.rfind(U8(u8"，"), 0), 0u) << "a line never starts with a closing comma";
    }
}

// Covers line breaks from the br element and from newlines in preformatted text, and alignment set
// by attribute and by style.
TEST(HtmlLayout, BreaksPreformattedTextAndAlignment) {
    auto doc = Html(
        "<body style='margin:0'><p style='margin:0'>a<br>b</p><pre style='margin:0'>x\n  y</pre>"
        "<p align=center style='margin:0'>c</p><p style='margin:0;text-align:right'>d</p></body>");
    View view;
    view.Layout(*doc, 300);
    const LayoutTree& t = view.Tree();
    Node* p = First(*doc, "p");
    auto a = FragmentsOf(t, p->Child(0));
    // Child 1 is the br element, so the text after it is child 2.
    auto b = FragmentsOf(t, p->Child(2));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]->x, 0);
    EXPECT_GE(b[0]->y, a[0]->y + a[0]->height);
    auto pre = FragmentsOf(t, TextIn(First(*doc, "pre")));
    ASSERT_EQ(pre.size(), 2u);
    // Both leading spaces survive, which ordinary paragraph text would not keep at the start of a
    // line.
    EXPECT_EQ(pre[1]->text, "  y");
    auto c = FragmentsOf(t, TextIn(First(*doc, "p", 1)));
    ASSERT_EQ(c.size(), 1u);
    // The text's middle should be the middle of the 300 pixel canvas; the tolerance takes up
    // whole-pixel rounding.
    EXPECT_NEAR(c[0]->x + c[0]->width / 2, 150, 2);
    auto d = FragmentsOf(t, TextIn(First(*doc, "p", 2)));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->x + d[0]->width, 300);
}

// Items are counted across the whole document, so index 1 is the second numbered item and index 2
// the one in the bulleted list.
TEST(HtmlLayout, ListsGetMarkersAndIndent) {
    auto doc = Html("<body style='margin:0'><ol start=3><li>x</li><li>y</li></ol><ul><li>z</li></ul></body>");
    View view;
    view.Layout(*doc, 300);
    const LayoutTree& t = view.Tree();
    const BlockBox* li2 = view_test::BlockOf(t, First(*doc, "li", 1));
    const BlockBox* li3 = view_test::BlockOf(t, First(*doc, "li", 2));
    ASSERT_TRUE(li2 && li3);
    // Numbering starts at 3, which makes the second item 4.
    EXPECT_EQ(li2->marker, "4.");
    EXPECT_EQ(li3->marker, U8(u8"•"));
    EXPECT_EQ(li2->content.left, 40);
    auto y = FragmentsOf(t, TextIn(First(*doc, "li", 1)));
    ASSERT_EQ(y.size(), 1u);
    // The marker's baseline is absolute while a fragment's counts from its own top, so y is added
    // before comparing. Equal values mean that the marker and the first line sit on the same
    // baseline.
    EXPECT_EQ(li2->markerBaseline, y[0]->y + y[0]->baseline);
}

// Cells are numbered in document order: 0 and 1 are the first row, 2 and 3 the second, 4 and 5 the
// only row of the second table.
TEST(HtmlLayout, TableColumnsFitTheirContentAndRowsLineUp) {
    auto doc = Html(
        "<body style='margin:0'><table cellpadding=5 cellspacing=0 border=1>"
        "<tr><td>short</td><td>a much longer cell text</td></tr>"
        "<tr><td>x</td><td>y<br>two lines</td></tr></table>"
        "<table width=100% cellspacing=0><tr><td>a</td><td>b</td></tr></table></body>");
    View view;
    view.Layout(*doc, 800);
    const LayoutTree& t = view.Tree();
    auto td = [&](size_t i) { return view_test::BlockOf(t, First(*doc, "td", i)); };
    for (size_t i = 0; i < 6; ++i) ASSERT_TRUE(td(i)) << i;
    // Columns: as wide as their widest content, the same in every row, side by side.
    EXPECT_EQ(td(0)->border.left, td(2)->border.left);
    EXPECT_EQ(td(1)->border.left, td(3)->border.left);
    EXPECT_EQ(td(1)->border.left, td(0)->border.right);
    EXPECT_EQ(td(1)->border.right - td(1)->border.left, td(3)->border.right - td(3)->border.left);
    auto shortText = FragmentsOf(t, TextIn(First(*doc, "td", 0)));
    ASSERT_EQ(shortText.size(), 1u);
    // Text width plus 5 pixels of padding and 1 of border on each side: a text 30 wide makes a
    // cell of 42.
    EXPECT_EQ(td(0)->border.right - td(0)->border.left, shortText[0]->width + 2 * 5 + 2);
    EXPECT_EQ(shortText[0]->x, td(0)->border.left + 1 + 5);
    // Rows: cells share top and bottom; the taller cell sets the row's height.
    EXPECT_EQ(td(2)->border.top, td(3)->border.top);
    EXPECT_EQ(td(2)->border.bottom, td(3)->border.bottom);
    // Cell 3 holds a line break and so two lines, against one line in cell 1.
    EXPECT_GT(td(3)->border.bottom - td(3)->border.top, td(1)->border.bottom - td(1)->border.top);
    EXPECT_EQ(td(2)->border.top, td(0)->border.bottom);
    const BlockBox* autoTable = view_test::BlockOf(t, First(*doc, "table", 0));
    const BlockBox* fullTable = view_test::BlockOf(t, First(*doc, "table", 1));
    ASSERT_TRUE(autoTable && fullTable);
    // Without a width the table shrinks to its content and stays under half the canvas, whereas
    // width=100% fills all 800 pixels.
    EXPECT_LT(autoTable->border.right, 400);
    EXPECT_EQ(fullTable->border.right - fullTable->border.left, 800);
}

// Compares pictures with and without size attributes, from a file and from a data address, and
// ones that cannot be loaded.
TEST(HtmlLayout, PicturesTakeTheirSizeFromAttributesOrThePicture) {
    platform::testing::ScopedTempFolder temp;
    std::string png = temp.Path() + "/pic.png";
    ASSERT_TRUE(platform::testing::SaveSolidPng(png, 30, 20, RGB(0, 0, 255)));
    std::string url = "file://" + png;
    // The same picture inline, as pasted pictures come.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::gfx::EncodePicture(platform::gfx::NewImageSurface(5, 7).get(), platform::gfx::PictureFormat::Png,
                                             0, bytes));
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data = "data:image/png;base64,";
    // Base64 by hand: three bytes form 24 bits, written as four digits of 6 bits each. When the
    // last group has only one byte, its two final digits become '='; with two bytes, only the last
    // one does.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        data += kDigits[(v >> 18) & 63];
        data += kDigits[(v >> 12) & 63];
        data += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        data += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    auto doc = Html("<body style='margin:0'><img src='" + url + "'><img width=60 src='" + url +
                    "'><img width=100 height=50 src='" + temp.Path() + "/missing.png'><img src='" + temp.Path() +
                    "/missing.png'><img src='" + data + "'><img src='data:text/html;base64,PGI+'></body>");
    View view;
    view.Layout(*doc, 800);
    struct Case {
        size_t index;
        int w, h;
        // Case 1 gives a width only, so the height follows the picture's proportions: 30 by 20 at
        // width 60 becomes 60 by 40. Case 2 keeps its attribute size though the file is missing.
        // Cases 3 and 5 have neither size nor picture and get the 24 by 24 placeholder; case 5
        // fails because its data is not declared as a picture.
        bool loaded;
    } cases[] = {{0, 30, 20, true},   {1, 60, 40, true}, {2, 100, 50, false},
                 {3, 24, 24, false}, {4, 5, 7, true},   {5, 24, 24, false}};
    for (const Case& c : cases) {
        auto f = FragmentsOf(view.Tree(), First(*doc, "img", c.index));
        ASSERT_EQ(f.size(), 1u) << c.index;
        EXPECT_EQ(f[0]->width, c.w) << c.index;
        EXPECT_EQ(f[0]->height, c.h) << c.index;
        EXPECT_EQ(f[0]->picture != nullptr, c.loaded) << c.index;
    }
}

// The count must stay at 1 for a repeated call, then rise once for a new width and once for a
// changed attribute at the same width.
TEST(HtmlView, LaysOutAgainOnlyWhenTheDocumentOrTheWidthChanged) {
    auto doc = Html("<p>text</p>");
    View view;
    view.Layout(*doc, 300);
    view.Layout(*doc, 300);
    EXPECT_EQ(view.LayoutCount(), 1);
    view.Layout(*doc, 250);
    EXPECT_EQ(view.LayoutCount(), 2);
    First(*doc, "p")->SetAttr("align", "center");
    view.Layout(*doc, 250);
    EXPECT_EQ(view.LayoutCount(), 3);
}

// Every caret place of a text maps to a rectangle whose point maps back to it.
TEST(HtmlView, HitTestAndCaretRectangleAgree) {
    auto doc = Html(U8(u8"<body style='margin:0'><p style='margin:0'>alpha beta gamma 中文字 delta</p><p></p></body>"));
    // Narrow enough to wrap the text, so the round trip below also crosses line ends.
    View view;
    view.Layout(*doc, 90);
    Node* text = TextIn(First(*doc, "p"));
    ASSERT_NE(text, nullptr);
    const std::string& s = text->Data();
    // Runs up to and including the size, since the place after the last character is a caret place
    // too.
    for (size_t off = 0; off <= s.size(); ++off) {
        // Offsets inside a multi-byte character are no caret places; a three-byte character is
        // tested at its first byte only.
        if (off < s.size() && (static_cast<unsigned char>(s[off]) & 0xC0) == 0x80) continue;
        RECT r{};
        ASSERT_TRUE(view.CaretRect({text, off}, &r)) << off;
        // One pixel below the top keeps the point inside the caret's own line instead of on the
        // boundary with the line above.
        Position back = view.HitTest(POINT{r.left, r.top + 1});
        EXPECT_EQ(back.node, text) << off;
        EXPECT_EQ(back.offset, off);
    }
    // The empty paragraph holds a caret of its own.
    Node* empty = First(*doc, "p", 1);
    RECT r{};
    // With no text node to refer to, the caret position is the paragraph element itself at offset
    // 0.
    ASSERT_TRUE(view.CaretRect({empty, 0}, &r));
    EXPECT_GT(r.bottom, r.top);
    Position p = view.HitTest(POINT{5, r.top + 1});
    EXPECT_EQ(p.node, empty);
}

}  // namespace

namespace {

// Sizes from a page are outside input: absurd ones must neither overflow nor hang the layout.
TEST(HtmlLayout, AbsurdSizesFromThePageAreSurvived) {
    // The values include the largest 32-bit integer, where adding anything overflows, numbers far
    // beyond it, exponents and negatives. They go through tables, pictures, styles, fonts, lists
    // and controls. In the list the second item's number would already exceed an int.
    const char* pages[] = {
        "<table cellpadding=2147483647 cellspacing=2147483647 border=2147483647><tr><td>a</td></tr></table>",
        "<table width=99999999999><tr><td colspan=99999>a</td><td width=1e30>b</td></tr></table>",
        "<img width=2147483647 height=2147483647><img width=-5 height=1e38>",
        "<p style='margin:1e30px;padding:-1e30px;width:1e30%;font-size:1e30px'>x</p>",
        "<p style='text-indent:3e9px;line-height:1e30'>y</p><font size=2147483647>z</font>",
        "<ol start=2147483647><li>a</li><li>b</li></ol><input size=2147483647><textarea cols=-1>t</textarea>",
    };
    for (const char* page : pages) {
        // Adds the page's markup to a failure message, since all pages share the same check.
        SCOPED_TRACE(page);
        auto doc = Html(std::string("<body>") + page + "</body>");
        View view;
        view.Layout(*doc, 300);
        // The exact geometry is left open: layout has to return and must still have produced at
        // least one line.
        EXPECT_FALSE(view.Tree().lines.empty());
    }
}

}  // namespace
