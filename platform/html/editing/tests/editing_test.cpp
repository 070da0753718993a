/*
 * Exercises page editing from markup to markup: a string with a marked selection or caret becomes
 * a page, an Editor changes it, and the serialised body is compared with the expected HTML. A
 * bracket pair in such a string is the selection and a bar is the caret. The expected strings fix
 * attribute order, quoting and tag choice as well as structure. Further tests call the sanitiser,
 * the HTML clipboard text and the text map directly, without an Editor. Tests that reach the
 * clipboard first create a headless display.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/html/editing/editing.h"
#include "platform/html/objects/mshtml.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/dib.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/html_marked_page.h"
#include "platform/ui/clipboard.h"

using namespace platform::html;
using platform::html::testing::BodyHtml;
using platform::html::testing::MarkedPage;

namespace {

// Owns one VARIANT for use as a command argument and clears it when it goes out of scope.
// Declaring the move constructor removes the implicit copy, so a string held here cannot be freed
// twice through a copied Value.
struct Value {
    VARIANT v;
    Value() { VariantInit(&v); }
    explicit Value(const char* utf8) {
        VariantInit(&v);
        std::u16string wide = platform::Utf8ToUtf16(utf8);
        // The string is allocated by length from the UTF-16 form, and VariantClear in the
        // destructor frees it.
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    static Value I4(long n) {
        Value value;
        value.v.vt = VT_I4;
        value.v.lVal = n;
        return value;
    }
    // Font sizes go in as 16-bit integers while a numeric colour goes in through I4, so the tests
    // cover both integer types as input.
    static Value I2(short n) {
        Value value;
        value.v.vt = VT_I2;
        value.v.iVal = n;
        return value;
    }
    // The source is reset to empty after its bits are taken over. Without that both destructors
    // would free the same BSTR.
    Value(Value&& o) noexcept : v(o.v) { VariantInit(&o.v); }
    ~Value() { VariantClear(&v); }
    // An empty Value becomes a null pointer, which is how a row with {} runs its command without
    // an argument. The pointer refers into this object, so the Value must outlive the call.
    const VARIANT* in() const { return v.vt == VT_EMPTY ? nullptr : &v; }
};

// Another variant type gives an empty string instead of a read of the wrong union member. The
// VARIANT keeps its string; the caller still has to clear it.
std::string Text(const VARIANT& v) {
    return v.vt == VT_BSTR ? platform::Utf16ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) : "";
}

}  // namespace

TEST(HtmlEditing, CommandsChangeTheDocument) {
    // One row is the marked start, the command, its optional argument and the body expected
    // afterwards.
    struct Case {
        const char* start;
        ULONG command;
        Value value;
        const char* body;
    };
    // The first three rows show bold as a toggle: plain text is wrapped, a fully bold selection is
    // unwrapped, and a selection inside a longer bold run splits that run. A numeric colour is a
    // COLORREF with red in the low byte, so 0x0000FF becomes #ff0000. Deleting across two
    // paragraphs joins them, but deleting from a paragraph into a list item leaves both blocks
    // standing.
    Case cases[] = {
        {"<p>a[bc]d</p>", IDM_BOLD, {}, "<p>a<strong>bc</strong>d</p>"},
        {"<p>a<strong>[bc]</strong>d</p>", IDM_BOLD, {}, "<p>abcd</p>"},
        {"<p><b>a[b]c</b></p>", IDM_BOLD, {}, "<p><b>a</b>b<b>c</b></p>"},
        {"<p>[x]</p>", IDM_ITALIC, {}, "<p><em>x</em></p>"},
        {"<p>a[b</p><p>c]d</p>", IDM_UNDERLINE, {}, "<p>a<u>b</u></p><p><u>c</u>d</p>"},
        {"<p>[x]</p>", IDM_STRIKETHROUGH, {}, "<p><strike>x</strike></p>"},
        {"<p>[x]</p>", IDM_SUPERSCRIPT, {}, "<p><sup>x</sup></p>"},
        {"<p>[x]</p>", IDM_SUBSCRIPT, {}, "<p><sub>x</sub></p>"},
        {"<p>[ab]</p>", IDM_FONTNAME, Value("Arial"), "<p><font face=\"Arial\">ab</font></p>"},
        {"<p>[ab]</p>", IDM_FONTSIZE, Value::I2(5), "<p><font size=\"5\">ab</font></p>"},
        {"<p>[ab]</p>", IDM_FORECOLOR, Value::I4(0x0000FF), "<p><font color=\"#ff0000\">ab</font></p>"},
        {"<p>[ab]</p>", IDM_FORECOLOR, Value("#00FF00"), "<p><font color=\"#00ff00\">ab</font></p>"},
        {"<p>[ab]</p>", IDM_BACKCOLOR, Value("red"), "<p><font style=\"background-color: #ff0000\">ab</font></p>"},
        {"<p>[ab]</p>", IDM_JUSTIFYCENTER, {}, "<p align=\"center\">ab</p>"},
        {"a[b]c<p>d</p>", IDM_JUSTIFYRIGHT, {}, "<p align=\"right\">abc</p><p>d</p>"},
        {"<p align=\"center\">[ab]</p>", IDM_JUSTIFYLEFT, {}, "<p align=\"left\">ab</p>"},
        {"<p>[a</p><p>b]</p>", IDM_ORDERLIST, {}, "<ol><li>a</li><li>b</li></ol>"},
        {"<ul><li>[a]</li><li>b</li></ul>", IDM_UNORDERLIST, {}, "<p>a</p><ul><li>b</li></ul>"},
        {"<ul><li>[a]</li></ul>", IDM_ORDERLIST, {}, "<ol><li>a</li></ol>"},
        {"<p>[a]</p>", IDM_INDENT, {}, "<blockquote dir=\"ltr\" style=\"margin-right: 0px\"><p>a</p></blockquote>"},
        {"<blockquote><p>[a]</p><p>b</p></blockquote>", IDM_OUTDENT, {}, "<p>a</p><blockquote><p>b</p></blockquote>"},
        {"<p>a|b</p>", IDM_IMAGE, Value("http://x/a.png"), "<p>a<img src=\"http://x/a.png\">b</p>"},
        {"<p>[ab]</p>", IDM_HYPERLINK, Value("http://x/"), "<p><a href=\"http://x/\">ab</a></p>"},
        {"<p>a|</p>", IDM_HYPERLINK, Value("http://x/"), "<p>a<a href=\"http://x/\">http://x/</a></p>"},
        {"<p><a href=\"u\">a|b</a></p>", IDM_UNLINK, {}, "<p>ab</p>"},
        {"<p><strong><em>a[b]</em></strong></p>", IDM_REMOVEFORMAT, {}, "<p><strong><em>a</em></strong>b</p>"},
        {"<p>a[bc]d</p>", IDM_DELETE, {}, "<p>ad</p>"},
        {"<p>a[b</p><p>c]d</p>", IDM_DELETE, {}, "<p>ad</p>"},
        {"<p>a|bc</p>", IDM_DELETE, {}, "<p>ac</p>"},
        {"<p>a[b</p><ul><li>c]d</li></ul>", IDM_DELETE, {}, "<p>a</p><ul><li>d</li></ul>"},
        {"<blockquote>[q]</blockquote>", IDM_OUTDENT, {}, "q"},
        {"", IDM_ORDERLIST, {}, "<ol><li></li></ol>"},
        {"<p>a|b</p>", IDM_HORIZONTALLINE, {}, "<p>a</p><hr><p>b</p>"},
        {"<p>a|b</p>", IDM_LINEBREAKNORMAL, {}, "<p>a<br>b</p>"},
        {"<p>[a]</p>", IDM_BLOCKFMT, Value("Heading 1"), "<h1>a</h1>"},
        {"<h2 align=\"center\">[a]</h2>", IDM_PARAGRAPH, {}, "<p align=\"center\">a</p>"},
    };
    for (auto& c : cases) {
        // A fresh page and Editor per row keep one command's result, selection and history out of
        // the next row.
        auto page = MarkedPage(c.start);
        Editor editor(*page);
        EXPECT_EQ(editor.Exec(c.command, OLECMDEXECOPT_DONTPROMPTUSER, c.value.in(), nullptr), S_OK)
            << c.start << " " << c.command;
        EXPECT_EQ(BodyHtml(*page), c.body) << c.start << " " << c.command;
        // A command that rewrites the body must also mark the page as changed.
        EXPECT_TRUE(page->Dirty());
    }
}

// The page starts in browse mode. The selection lies inside strong, so bold reports latched in
// both modes, while the enabled flag for formatting appears in design mode alone. Undo stays
// disabled in both columns because nothing has been changed yet.
TEST(HtmlEditing, StatusFollowsDesignModeAndSelection) {
    auto page = MarkedPage("<p>a<strong>[b]</strong></p>", false);
    Editor editor(*page);
    struct Case {
        ULONG command;
        DWORD browse, design;
    } cases[] = {
        {IDM_BOLD, OLECMDF_SUPPORTED | OLECMDF_LATCHED, OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED},
        {IDM_ITALIC, OLECMDF_SUPPORTED, OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {IDM_COPY, OLECMDF_SUPPORTED | OLECMDF_ENABLED, OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {IDM_SELECTALL, OLECMDF_SUPPORTED | OLECMDF_ENABLED, OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {IDM_UNDO, OLECMDF_SUPPORTED, OLECMDF_SUPPORTED},
        {IDM_JUSTIFYLEFT, OLECMDF_SUPPORTED | OLECMDF_LATCHED, OLECMDF_SUPPORTED | OLECMDF_ENABLED | OLECMDF_LATCHED},
        {IDM_CSSEDITING_LEVEL, OLECMDF_SUPPORTED | OLECMDF_ENABLED, OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {IDM_PRINT, 0, 0},
        {IDM_FIND, 0, 0},
        {IDM_SHOWSCRIPTTAGS, OLECMDF_SUPPORTED | OLECMDF_ENABLED, OLECMDF_SUPPORTED | OLECMDF_ENABLED},
    };
    for (const auto& c : cases) EXPECT_EQ(editor.QueryStatus(c.command), c.browse) << c.command;
    // Two different refusals: bold is known but not enabled in browse mode, while print has a
    // status of 0 and is reported as not supported.
    EXPECT_EQ(editor.Exec(IDM_BOLD, 0, nullptr, nullptr), OLECMDERR_E_DISABLED);
    EXPECT_EQ(editor.Exec(IDM_PRINT, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
    page->SetDesignMode(true);
    for (const auto& c : cases) EXPECT_EQ(editor.QueryStatus(c.command), c.design) << c.command;
    // A show-tags switch is latched once set.
    Value on = Value::I4(1);
    // The integer helper only supplies a Value to start from. Type tag and member are replaced
    // together, and VARIANT_TRUE is -1, not 1.
    on.v.vt = VT_BOOL;
    on.v.boolVal = VARIANT_TRUE;
    EXPECT_EQ(editor.Exec(IDM_SHOWSCRIPTTAGS, 0, on.in(), nullptr), S_OK);
    EXPECT_TRUE(editor.QueryStatus(IDM_SHOWSCRIPTTAGS) & OLECMDF_LATCHED);
}

// A null input with an output pointer turns a command into a query about the caret position. The
// caret sits in the first paragraph, so the heading after it must not influence the answers.
TEST(HtmlEditing, ValuesReadBack) {
    auto page = MarkedPage("<p><font face=\"Arial\" size=\"4\" color=\"#ff0000\">a|b</font></p><h3>c</h3>");
    Editor editor(*page);
    VARIANT out;
    EXPECT_EQ(editor.Exec(IDM_FONTNAME, 0, nullptr, &out), S_OK);
    EXPECT_EQ(Text(out), "Arial");
    // String and array results own memory and are cleared before the variable is used again; the
    // integer results between them own nothing.
    VariantClear(&out);
    EXPECT_EQ(editor.Exec(IDM_FONTSIZE, 0, nullptr, &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 4);
    EXPECT_EQ(editor.Exec(IDM_FORECOLOR, 0, nullptr, &out), S_OK);
    EXPECT_EQ(out.lVal, 0x0000FF);  // COLORREF of red
    EXPECT_EQ(editor.Exec(IDM_BLOCKFMT, 0, nullptr, &out), S_OK);
    EXPECT_EQ(Text(out), "Normal");
    VariantClear(&out);
    EXPECT_EQ(editor.Exec(IDM_GETBLOCKFMTS, 0, nullptr, &out), S_OK);
    // A fatal check, because parray may be read only when the variant really holds an array.
    ASSERT_EQ(out.vt, VT_ARRAY | VT_BSTR);
    LONG upper = 0;
    // Dimensions count from 1 and the bound returned is the last valid index, so a zero-based
    // array of n names gives n - 1.
    SafeArrayGetUBound(out.parray, 1, &upper);
    EXPECT_EQ(upper + 1, static_cast<LONG>(BlockFormatNames().size()));
    VariantClear(&out);
    // A font size outside 1-7 is refused and changes nothing.
    Value zero = Value::I2(0);
    EXPECT_EQ(editor.Exec(IDM_FONTSIZE, 0, zero.in(), nullptr), E_INVALIDARG);
}

// One page is carried through the whole sequence, so each expected body depends on the caret left
// by the step before. Inserting a step means tracing the offsets again.
TEST(HtmlEditing, TypingDeletingAndEnter) {
    auto page = MarkedPage("<p>ab|</p>");
    Editor editor(*page);
    EXPECT_TRUE(editor.InsertText("c d"));
    EXPECT_EQ(BodyHtml(*page), "<p>abc d</p>");
    EXPECT_TRUE(editor.InsertText(" "));
    EXPECT_EQ(BodyHtml(*page), "<p>abc d&nbsp;</p>");  // a trailing space must stay visible
    // The no-break space becomes an ordinary space as soon as a character follows it, since it is
    // no longer at the end of the block.
    EXPECT_TRUE(editor.InsertText("e"));
    EXPECT_EQ(BodyHtml(*page), "<p>abc d e</p>");
    // The caret stands after e at offset 7 of "abc d e". Two steps back put it at 5, between d and
    // the space, so the split gives the space to the second paragraph.
    editor.MoveCaret(Editor::Unit::kCharacter, -2);
    EXPECT_TRUE(editor.InsertParagraph());
    EXPECT_EQ(BodyHtml(*page), "<p>abc d</p><p> e</p>");
    EXPECT_TRUE(editor.DeleteBackward());  // joins the paragraphs again
    EXPECT_EQ(BodyHtml(*page), "<p>abc d e</p>");
    // After the join the caret is back behind d, and the character ahead of it is the space.
    EXPECT_TRUE(editor.DeleteForward());
    EXPECT_EQ(BodyHtml(*page), "<p>abc de</p>");
    // Shift+arrows move the focus and keep the anchor, in either direction.
    editor.MoveCaret(Editor::Unit::kDocumentEnd);
    editor.MoveCaret(Editor::Unit::kCharacter, -1, true);
    editor.MoveCaret(Editor::Unit::kCharacter, -1, true);
    EXPECT_EQ(editor.SelectionText(), "de");
    editor.MoveCaret(Editor::Unit::kCharacter, 1, true);
    EXPECT_EQ(editor.SelectionText(), "e");
    editor.MoveCaret(Editor::Unit::kDocumentStart);
    // At the start of the document there is nothing to remove, and the call reports that with
    // false.
    EXPECT_FALSE(editor.DeleteBackward());
    // A word step runs from 0 past the space after abc, so four characters are selected although
    // the text read back has three.
    editor.MoveCaret(Editor::Unit::kWord, 1, true);
    EXPECT_EQ(editor.SelectionText(), "abc");  // innerText drops the space at the end
    // Typing replaces the whole selection, including that unseen space, which is why X meets de
    // directly.
    EXPECT_TRUE(editor.InsertText("X"));
    EXPECT_EQ(BodyHtml(*page), "<p>Xde</p>");
    // Not in browse mode.
    page->SetDesignMode(false);
    EXPECT_FALSE(editor.InsertText("y"));
}

// With no selection, bold changes no markup at first. The format is remembered at the caret, shows
// up as latched and takes effect on the next text typed.
TEST(HtmlEditing, BoldAtACaretAppliesToTypedText) {
    auto page = MarkedPage("<p>a|</p>");
    Editor editor(*page);
    EXPECT_EQ(editor.Exec(IDM_BOLD, 0, nullptr, nullptr), S_OK);
    EXPECT_TRUE(editor.QueryStatus(IDM_BOLD) & OLECMDF_LATCHED);
    editor.InsertText("b");
    // The second toggle switches the remembered format off, so c lands after the strong element
    // and not inside it.
    EXPECT_EQ(editor.Exec(IDM_BOLD, 0, nullptr, nullptr), S_OK);
    editor.InsertText("c");
    EXPECT_EQ(BodyHtml(*page), "<p>a<strong>b</strong>c</p>");
}

TEST(HtmlEditing, ComposeSettingsFormatNewText) {
    auto page = MarkedPage("<p>|</p>");
    Editor editor(*page);
    // The fields can be matched with the result: the leading 1 gives strong, 4 is the font size,
    // 255.0.0 becomes #ff0000 and the last field is the face. The zeros add no element.
    Value settings("1,0,0,4,255.0.0,,Arial");
    EXPECT_EQ(editor.Exec(IDM_COMPOSESETTINGS, 0, settings.in(), nullptr), S_OK);
    editor.InsertText("x");
    EXPECT_EQ(BodyHtml(*page), "<p><font face=\"Arial\" size=\"4\" color=\"#ff0000\"><strong>x</strong></font></p>");
}

// Two typed letters and one bold command make two steps, so the third undo finds nothing and two
// redos bring everything back. The undo command and the Undo method work on the same history.
TEST(HtmlEditing, UndoAndRedo) {
    auto page = MarkedPage("<p>a|</p>");
    Editor editor(*page);
    editor.InsertText("b");
    editor.InsertText("c");  // one typing run, one step
    editor.SelectAll();
    editor.Exec(IDM_BOLD, 0, nullptr, nullptr);
    EXPECT_EQ(BodyHtml(*page), "<p><strong>abc</strong></p>");
    EXPECT_EQ(editor.Exec(IDM_UNDO, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(BodyHtml(*page), "<p>abc</p>");
    EXPECT_TRUE(editor.Undo());
    EXPECT_EQ(BodyHtml(*page), "<p>a</p>");
    EXPECT_FALSE(editor.Undo());
    EXPECT_TRUE(editor.Redo());
    EXPECT_TRUE(editor.Redo());
    EXPECT_EQ(BodyHtml(*page), "<p><strong>abc</strong></p>");
    EXPECT_FALSE(editor.CanRedo());
    // A new change after an undo drops the redo history.
    editor.Undo();
    // The undo just before makes a redo available; typing then has to discard it.
    editor.InsertText("z");
    EXPECT_FALSE(editor.CanRedo());
}

TEST(HtmlEditing, PastedHtmlIsSanitised) {
    // Handlers, the script element with its text, the iframe, the script link behind a leading
    // space, the data:text/html source and the expression style must all go. The form is removed
    // but its child is kept, and the PNG data address stays.
    const char* dirty =
        "<b onclick=\"steal()\">x</b><script>alert(1)</script><a href=\" javascript:alert(1)\">y</a>"
        "<img src=\"data:text/html,evil\" onerror=\"e()\"><img src=\"data:image/png;base64,AA==\">"
        "<form action=\"http://evil/\"><i>z</i></form><iframe src=\"http://evil/\"></iframe>"
        "<p style=\"width: expression(alert(1))\">w</p>";
    auto nodes = ParseFragment(dirty);
    // The node list is changed in place, so the tree written out below is the cleaned one.
    SanitizeFragment(nodes);
    std::string html;
    for (const auto& n : nodes) html += SerializeOuter(*n);
    EXPECT_EQ(html,
              "<b>x</b><a>y</a><img><img src=\"data:image/png;base64,AA==\"><i>z</i><p>w</p>");
}

// What the sanitiser lets through is written so that reading it again gives the same harmless
// tree: sanitising the re-read changes nothing, and nothing in it runs. Hostile markup that
// aims at a difference between the tree and its HTML text.
TEST(HtmlEditing, SanitisedHtmlReadsBackToTheSameHarmlessTree) {
    // Taking the literal by reference keeps its array size, so NUL bytes inside it survive. A
    // std::string built from a plain char pointer would end at the first of them.
    auto Bytes = [](const auto& literal) { return std::string(literal, sizeof(literal) - 1); };
    // The rows try malformed tag names, NUL bytes inside tags, quotes and slashes in names,
    // raw-text elements inside foreign content, and control characters hidden in addresses by
    // character references. The last row carries no script and checks the repair of misnested tags
    // alone.
    const std::vector<std::string> hostile = {
        "</><x onclick=alert(1)>t",
        "</></><img src=x onerror=alert(1)>",
        Bytes("<b \0=\"</b><img src=x onerror=alert(1)>\">x</b>"),
        Bytes("<b \0=\"</b><script>alert(1)</script>\">x</b>"),
        Bytes("<i a\0=\"x\" \0onclick=\"alert(1)\">y</i>"),
        "<x/onclick=alert(1)>t",
        "<x\"onclick=alert(1)>t",
        "<svg><xmp>&lt;img src=x onerror=alert(1)&gt;</xmp></svg>",
        "<svg></p><style><a id=\"</style><img src=1 onerror=alert(1)>\">",
        "<math><mtext><table><mglyph><style><!--</style><img title=\"--&gt;&lt;/mglyph&gt;&lt;img src=1 "
        "onerror=alert(1)&gt;\">",
        "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
        "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>",
        "<xmp></xmp><img src=x onerror=alert(1)></xmp>",
        "<!--><img src=x onerror=alert(1)>-->",
        "<a href=\"jav&#x09;ascript:alert(1)\">l</a><a href=\" &#14;javascript:alert(1)\">m</a>",
        "<table><td><b>1<i>2</b>3</i></table><p>a<div>b</p>c</div>",
    };
    auto written = [](const std::vector<std::unique_ptr<Node>>& nodes) {
        std::string html;
        for (const auto& n : nodes) html += SerializeOuter(*n);
        return html;
    };
    for (const std::string& input : hostile) {
        SCOPED_TRACE(input);
        auto nodes = ParseFragment(input);
        SanitizeFragment(nodes);
        const std::string once = written(nodes);
        auto again = ParseFragment(once);
        // The second tree is written before it is sanitised, so the comparison shows what parsing
        // alone makes of the cleaned text.
        const std::string reread = written(again);
        // A tree without namespaces cannot always say where <svg> and <math> content ends; what
        // is read again there may sit elsewhere but is still what was let through.
        if (input.find("<svg") == std::string::npos && input.find("<math") == std::string::npos) {
            EXPECT_EQ(once, reread);
        }
        SanitizeFragment(again);
        EXPECT_EQ(reread, written(again));
        for (const auto& n : again) {
            // The check walks the tree instead of searching the text, so the word onerror in
            // harmless character data does not count as a handler.
            ForEachElement(*n, [](Node& element) {
                EXPECT_FALSE(element.Is("script") || element.Is("style")) << element.Tag();
                for (const auto& [name, value] : element.Attributes())
                    EXPECT_NE(name.compare(0, 2, "on"), 0) << name;
            });
        }
    }
}

// An address attribute is judged by its local name whatever its prefix, and an element that
// carries one name twice (foreign content's xlink:href is read as a second href) loses every
// copy of a script address, not one of them.
TEST(HtmlEditing, PastedScriptAddressesGoWhateverTheirPrefixOrCount) {
    struct Case {
        const char* pasted;
        const char* kept;
    };
    // In the first two rows one copy is a script address, and the harmless copy goes with it. In
    // the image row the script is in src, so src alone is dropped and both links stay. The last
    // row shows a prefixed name outside foreign content written back with its prefix.
    const Case cases[] = {
        {"<svg xlink:href href=javascript:></svg>", "<svg></svg>"},
        {"<svg href=javascript:alert(1) xlink:href=x></svg>", "<svg></svg>"},
        {"<svg><a xlink:href=x href=\"javascript:alert(1)\">l</a></svg>", "<svg><a>l</a></svg>"},
        {"<svg><a href=x xlink:href=\"javascript:alert(1)\">l</a></svg>", "<svg><a>l</a></svg>"},
        {"<svg><image xlink:href=x href=y src=vbscript:z></image></svg>",
         "<svg><image href=\"x\" href=\"y\"></image></svg>"},
        {"<a foo:href=\"javascript:alert(1)\" xml:href=\"javascript:alert(1)\">m</a>", "<a>m</a>"},
        {"<math><mi xlink:href=\"data:text/html,x\">n</mi></math>", "<math><mi>n</mi></math>"},
        {"<a xlink:href=\"http://x/\">o</a>", "<a xlink:href=\"http://x/\">o</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        auto nodes = ParseFragment(c.pasted);
        SanitizeFragment(nodes);
        std::string html;
        for (const auto& n : nodes) html += SerializeOuter(*n);
        EXPECT_EQ(html, c.kept);
    }
}

TEST(HtmlEditing, ClipboardTextHasByteOffsets) {
    // The character takes three bytes, so offsets counted in characters would fall two short after
    // it and the checks below would fail.
    const std::string fragment = "<b>\xE4\xB8\xAD</b>x";  // a Chinese character in UTF-8
    const std::string text = BuildHtmlClipboardText(fragment);
    // Finds a header field by name and reads the eight characters after it as a number. Offsets
    // count from the first byte of the whole text, header included.
    auto field = [&](const char* name) { return std::stoul(text.substr(text.find(name) + std::strlen(name), 8)); };
    EXPECT_EQ(text.compare(field("StartHTML:"), 6, "<html>"), 0);
    EXPECT_EQ(field("EndHTML:"), text.size());
    // Both fragment offsets point at the marker comments themselves, not at the content between
    // them.
    EXPECT_EQ(text.compare(field("StartFragment:"), 17, "<!--StartFragment"), 0);
    EXPECT_EQ(text.compare(field("EndFragment:"), 15, "<!--EndFragment"), 0);
    std::string back;
    ASSERT_TRUE(ExtractHtmlClipboardFragment(text, back));
    // A search rather than an exact match, so markup around the fragment is tolerated.
    EXPECT_NE(back.find(fragment), std::string::npos);
    EXPECT_FALSE(ExtractHtmlClipboardFragment("plain", back));

    // Texts other programs put there: offsets missing or out of range, comments left unclosed.
    const struct {
        const char* text;
        // When this is false the expected fragment is not compared. The first row has an offset
        // far beyond its text and must still be read through its comments; in the other two the
        // start comment is not closed, and they are refused.
        bool ok;
        const char* fragment;
    } foreign[] = {
        {"Version:1.0\r\nStartFragment:99999\r\n<!--StartFragment--><i>a</i><!--EndFragment-->", true, "<i>a</i>"},
        {"Version:1.0\r\n<!--StartFragment <i>a</i><!--EndFragment-->", false, ""},
        {"Version:1.0\r\n<!--StartFragment <i>a</i> <!--EndFragment", false, ""},
    };
    for (const auto& c : foreign) {
        std::string got;
        EXPECT_EQ(ExtractHtmlClipboardFragment(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.fragment) << c.text;
        }
    }
}

TEST(HtmlEditing, CopyCutAndPasteThroughTheClipboard) {
    // Declared before the page and the Editor, so it is destroyed after them.
    platform::testing::HeadlessDisplay display;
    auto page = MarkedPage("<p>a<b>[b</b>c]d</p>");
    Editor editor(*page);
    EXPECT_EQ(editor.Exec(IDM_COPY, 0, nullptr, nullptr), S_OK);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle belongs to the clipboard. It is locked and unlocked here but must not be freed.
    HGLOBAL text = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "bc");
    GlobalUnlock(text);
    HGLOBAL html = static_cast<HGLOBAL>(GetClipboardData(HtmlClipboardFormat()));
    ASSERT_NE(html, nullptr);
    std::string fragment;
    ASSERT_TRUE(ExtractHtmlClipboardFragment(static_cast<const char*>(GlobalLock(html)), fragment));
    GlobalUnlock(html);
    // The clipboard has to be closed again before the editor's own cut and paste can open it.
    CloseClipboard();
    EXPECT_NE(fragment.find("<b>b</b>c"), std::string::npos);

    // Cutting takes all of the b element's text, and the emptied element goes too. The paste that
    // follows puts it back, so format and text both made the round trip.
    EXPECT_EQ(editor.Exec(IDM_CUT, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(BodyHtml(*page), "<p>ad</p>");
    EXPECT_EQ(editor.Exec(IDM_PASTE, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(BodyHtml(*page), "<p>a<b>b</b>cd</p>");

    // Outside HTML on the clipboard is cleaned before it goes in.
    ASSERT_TRUE(PutHtmlOnClipboard(nullptr, "<i onmouseover=\"x()\">q</i><script>bad()</script>", "q"));
    editor.MoveCaret(Editor::Unit::kDocumentEnd);
    EXPECT_EQ(editor.Exec(IDM_PASTE, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(BodyHtml(*page), "<p>a<b>b</b>cd<i>q</i></p>");
    // Plain text when there is no HTML: code page 936 in, line breaks as <br>; the caret after
    // the paste continued the pasted format.
    ASSERT_TRUE(PutHtmlOnClipboard(nullptr, "", "中\r\n文"));
    EXPECT_EQ(editor.Exec(IDM_PASTE, 0, nullptr, nullptr), S_OK);
    // The expected literal is in code page 936, so the UTF-8 body is converted before the
    // comparison.
    EXPECT_EQ(platform::Utf8ToCp936(BodyHtml(*page)), "<p>a<b>b</b>cd<i>q中<br>文</i></p>");
}

// A picture alone on the clipboard (a screenshot) goes into the page whole; the view reads the
// address back as the same pixels.
TEST(HtmlEditing, APictureOnTheClipboardPastesAsADataPicture) {
    platform::testing::HeadlessDisplay display;
    auto page = MarkedPage("<p>a[]b</p>");
    Editor editor(*page);
    // The colour is fully opaque, so premultiplied alpha leaves its components unchanged and the
    // raw pixel can be compared at the end.
    ASSERT_TRUE(platform::testing::CopySolidPicture(5, 4, 0xFF3366CCu));
    EXPECT_EQ(editor.Exec(IDM_PASTE, 0, nullptr, nullptr), S_OK);
    const std::string html = BodyHtml(*page);
    const std::string prefix = "<p>a<img src=\"data:image/png;base64,";
    ASSERT_EQ(html.compare(0, prefix.size(), prefix), 0) << html;
    const size_t end = html.find('"', prefix.size());
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(html.substr(end), "\">b</p>");
    // The base64 digits decode to a PNG of the picture.
    std::vector<uint8_t> png;
    // Each base64 digit adds six bits, and a byte is taken off the top once eight are held. Over
    // four digits the bits left are 6, 4, 2 and 0, which gives three bytes. Old high bits shift
    // out of the accumulator and do no harm, because the cast keeps eight bits.
    uint32_t acc = 0;
    int bitsHeld = 0;
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = prefix.size(); i < end && html[i] != '='; ++i) {
        acc = acc << 6 | static_cast<uint32_t>(digits.find(html[i]));
        bitsHeld += 6;
        if (bitsHeld >= 8) {
            bitsHeld -= 8;
            png.push_back(static_cast<uint8_t>(acc >> bitsHeld));
        }
    }
    platform::gfx::Picture picture;
    ASSERT_TRUE(platform::gfx::DecodePicture(png, picture));
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 4);
    // Cairo requires a flush before the pixel memory is read directly. One pixel is enough, since
    // the picture has a single colour.
    cairo_surface_flush(picture.Surface());
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture.Surface())), 0xFF3366CCu);
}

TEST(HtmlEditing, LinkAndPictureWithoutAddressAsk) {
    auto page = MarkedPage("<p>[ab]</p>");
    Editor editor(*page);
    // With no prompt callback set there is no way to get an address, so the command reports that
    // it was cancelled.
    EXPECT_EQ(editor.Exec(IDM_HYPERLINK, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), OLECMDERR_E_CANCELED);
    unsigned asked = 0;
    // Returning true accepts the address. The command number is recorded to show that the callback
    // learns which command is asking.
    page->promptForUrl = [&](unsigned command, std::string& url) {
        asked = command;
        url = "http://site/";
        return true;
    };
    EXPECT_EQ(editor.Exec(IDM_HYPERLINK, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), S_OK);
    EXPECT_EQ(asked, static_cast<unsigned>(IDM_HYPERLINK));
    EXPECT_EQ(BodyHtml(*page), "<p><a href=\"http://site/\">ab</a></p>");
}

TEST(HtmlEditing, TextMapWalksBlocksAndPictures) {
    auto doc = Document::Parse("<p>ab<img src=x>c</p>\n<p></p><div>d<br>e</div>");
    // The line break between the first two paragraphs takes up no offset, while a picture, a br
    // and a block boundary take one each.
    TextMap map(*doc);
    // a b [img] c | (empty p) | d [br] e
    EXPECT_EQ(map.Length(), 9u);
    for (size_t offset = 0; offset <= map.Length(); ++offset) {
        // Both forms of PositionOf may choose different places in the tree, but each must lead
        // back to the offset it came from.
        EXPECT_EQ(map.OffsetOf(map.PositionOf(offset)), offset) << offset;
        EXPECT_EQ(map.OffsetOf(map.PositionOf(offset, true)), offset) << offset;
    }
    // Offset 8 is e and offset 7 is the br, yet the line starts at d, offset 6. A line here ends
    // at a block boundary, not at a br.
    EXPECT_EQ(map.LineStart(8), 6u);
    EXPECT_EQ(map.LineEnd(1), 4u);
}

TEST(HtmlEditing, ListenersHearChangesUntilUnsubscribed) {
    auto page = MarkedPage("<p>a|</p>");
    unsigned seen = 0;
    int calls = 0;
    {
        // The returned object keeps the listener registered. Leaving this scope destroys both
        // subscriptions, and the later edit must reach neither listener.
        auto subscription = page->Subscribe([&](unsigned changes) {
            seen |= changes;
            ++calls;
        });
        auto second = page->Subscribe([&](unsigned) { ++calls; });
        // A temporary Editor is enough, because the caret placed by the marked page is kept by the
        // page and not by the Editor.
        Editor(*page).InsertText("b");
        EXPECT_TRUE(seen & kPageContent);
        EXPECT_TRUE(seen & kPageSelection);
    }
    int before = calls;
    Editor(*page).InsertText("c");
    EXPECT_EQ(calls, before);
}

// Each step keeps a copy of the whole tree (some 4 MB for this 200 KB page): the history stays
// within its budget by dropping the oldest steps, and what is kept still undoes.
TEST(HtmlEditing, UndoHistoryOfALargePageStaysBounded) {
    std::string body;
    while (body.size() < 200 * 1024) body += "<p>line of <b>text</b> with <a href=\"http://x/\">a link</a></p>";
    auto page = MarkedPage(body + "<p>end|</p>");
    Editor editor(*page);
    for (int i = 0; i < 12; ++i) {
        editor.BeginChange();  // the step every edit records first
        // The tree is edited directly between the two calls, so the test measures the recorded
        // steps and not a command.
        page->Doc().Body()->AppendChild(Node::NewText("x"));
        editor.EndChange();
    }
    size_t total = 0;
    for (const auto& snap : page->UndoStack()) total += snap.bytes;
    // Twelve copies of about 4 MB come to some 48 MB, more than the budget, so some steps must
    // have been dropped while more than one remains.
    EXPECT_GT(page->UndoStack().size(), 1u);
    EXPECT_LT(page->UndoStack().size(), 12u);
    // The limit is 32 MB plus the newest step, which leaves room for a last step that goes over
    // the budget.
    EXPECT_LE(total, (size_t{32} << 20) + page->UndoStack().back().bytes);
    const std::string before = BodyHtml(*page);
    ASSERT_TRUE(editor.Undo());
    EXPECT_NE(BodyHtml(*page), before);
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(BodyHtml(*page), before);
}
