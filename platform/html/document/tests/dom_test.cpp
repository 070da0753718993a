#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/html/document/dom.h"

using namespace platform::html;

namespace {

std::string BodyHtml(const Document& doc) { return SerializeInner(*doc.Body()); }

}  // namespace

TEST(HtmlDom, ParsesAndSerializesLikeABrowser) {
    struct Case {
        const char* source;
        const char* body;
    } cases[] = {
        {"<p class=a>x<br>y</p>", "<p class=\"a\">x<br>y</p>"},
        {"<img src='a\"b.png' alt=\"x&amp;y\">", "<img src=\"a&quot;b.png\" alt=\"x&amp;y\">"},
        {"a &lt; b &amp;&nbsp;c", "a &lt; b &amp;&nbsp;c"},
        {"x<script>if (a < b && c) x();</script>", "x<script>if (a < b && c) x();</script>"},
        {"x<style>p > b { color: red }</style>", "x<style>p > b { color: red }</style>"},
        {"x<!-- note --><custom-tag data-x=1>t</custom-tag>", "x<!-- note --><custom-tag data-x=\"1\">t</custom-tag>"},
        {"<P><B>bold</b></P>", "<p><b>bold</b></p>"},
        {"<table><tr><td>1</td></tr></table>", "<table><tbody><tr><td>1</td></tr></tbody></table>"},
    };
    for (const auto& c : cases) {
        auto doc = Document::Parse(c.source);
        ASSERT_NE(doc->Body(), nullptr) << c.source;
        EXPECT_EQ(BodyHtml(*doc), c.body) << c.source;
        // A second trip changes nothing.
        EXPECT_EQ(BodyHtml(*Document::Parse(BodyHtml(*doc))), c.body) << c.source;
    }
}

TEST(HtmlDom, DocumentPartsAndDoctype) {
    auto doc = Document::Parse("<!DOCTYPE html><title>  A \n title </title><p>x");
    ASSERT_NE(doc->Head(), nullptr);
    EXPECT_EQ(doc->Title(), "A title");
    EXPECT_EQ(SerializeDocument(*doc),
              "<!DOCTYPE html><html><head><title>  A \n title </title></head><body><p>x</p></body></html>");
    auto bare = Document::Parse("");
    EXPECT_NE(bare->DocumentElement(), nullptr);
    EXPECT_NE(bare->Body(), nullptr);
    EXPECT_EQ(SerializeDocument(*bare), "<html><head></head><body></body></html>");
}

TEST(HtmlDom, CharsetOfBytes) {
    const std::string gbk = "中文";  // GBK bytes at run time
    const std::string utf8 = platform::Cp936ToUtf8(gbk);
    struct Case {
        std::string bytes;
        std::string charset;
    } cases[] = {
        {"<p>" + gbk, "gbk"},
        {"<meta charset=\"utf-8\"><p>" + utf8, "utf-8"},
        {"<META http-equiv=Content-Type content='text/html; charset=GB2312'><p>" + gbk, "gbk"},
        {"\xEF\xBB\xBF<p>" + utf8, "utf-8"},
        {"<meta charset=big-nonsense-x><p>" + gbk, "gbk"},
    };
    for (const auto& c : cases) {
        auto doc = Document::ParseBytes(c.bytes);
        EXPECT_EQ(doc->Charset(), c.charset) << c.bytes;
        EXPECT_EQ(InnerText(*doc->Body()), utf8) << c.bytes;
    }
    // A byte that does not decode is replaced, the rest of the page is kept.
    auto broken = Document::ParseBytes("<p>a\xFF" + gbk);
    EXPECT_NE(InnerText(*broken->Body()).find(utf8), std::string::npos);
}

// GBK pages are read through a table of two-byte characters; what the table does not hold (a
// four-byte GB18030 sequence, a byte that does not decode) sends the page to iconv whole.
TEST(HtmlDom, GbkPagesReadAlikeThroughTheTableAndIconv) {
    const std::string emoji = platform::Utf8ToCp936(reinterpret_cast<const char*>(u8"\U0001F600"));
    ASSERT_EQ(emoji.size(), 4u);
    auto u8s = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"<p>你好，世界 ok 〇丂</p>", u8s(u8"你好，世界 ok 〇丂")},
        // ASCII is copied eight bytes at a time: runs that end anywhere within eight bytes.
        {"<p>a run of plain ASCII text 中x文 1234567中12345678文</p>",
         u8s(u8"a run of plain ASCII text 中x文 1234567中12345678文")},
        {"<p>笑" + emoji + "了</p>", u8s(u8"笑\U0001F600了")},
        {"<p>a\xFF中</p>", u8s(u8"a\uFFFD中")},
        {"<p>中\x81<b>x</b></p>", u8s(u8"中\uFFFDx")},
        // Bytes above ASCII that start no pair, or a lead without its trail: each is one
        // replacement, and what follows is read as it stands.
        {std::string("\0<p>\x80" "A</p>", 10), u8s(u8"\uFFFDA")},
        {"<p>a\x80\x80\x41\xFE</p>", u8s(u8"a\uFFFD\uFFFDA\uFFFD")},
        {"<p>\x81\x30x</p>", u8s(u8"\uFFFD0x")},
        // A UTF-8 page that names no charset: "一" (E4 B8 80) ends in 0x80.
        {"<p>" + u8s(u8"一") + "</p>", platform::Cp936ToUtf8("\xE4\xB8") + u8s(u8"\uFFFD")},
    };
    for (const auto& c : cases) {
        auto doc = Document::ParseBytes(c.bytes);
        EXPECT_EQ(doc->Charset(), "gbk") << c.bytes;
        EXPECT_EQ(InnerText(*doc->Body()), c.text) << c.bytes;
    }
}

TEST(HtmlDom, GbkRoundTrip) {
    const std::string page = "<p>你好，<b>世界</b></p>";  // GBK
    auto doc = Document::ParseBytes(page);
    EXPECT_EQ(platform::Utf8ToCp936(BodyHtml(*doc)), page);
}

TEST(HtmlDom, InnerTextOfAPage) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<head><style>p{}</style><title>T</title></head><p>one</p><p>two</p>", "one\r\n\r\ntwo"},
        {"<div>  a \n  b  </div><div>c</div><script>var x;</script>", "a b\r\nc"},
        {"x<br>y<br><div>z</div>", "x\r\ny\r\nz"},
        {"<table><tr><td>1</td><td> 2 </td></tr><tr><th>3</th><td>4</td></tr></table>after", "1\t2\r\n3\t4\r\nafter"},
        {"<pre>  a\n    b</pre>c", "  a\r\n    b\r\nc"},
        {"a&nbsp;&nbsp;b <span hidden>h</span><span style=\"DISPLAY: none\">n</span>c", "a  b c"},
        {"<ul><li>i</li><li><b>j</b> k</li></ul>", "i\r\nj k"},
        {"<h1>T</h1>  <p> </p> end ", "T\r\n\r\nend"},
    };
    for (const auto& c : cases) EXPECT_EQ(InnerText(*Document::Parse(c.html)->Body()), c.text) << c.html;
}

// Every name innerText treats apart, beside names close to them that it must not: the names
// are looked up in a table of their own.
TEST(HtmlDom, InnerTextKnowsEachNameApart) {
    const std::string block = "x\r\ny\r\nz", skipped = "xz", inline_ = "xyz";
    const std::pair<const char*, std::string> cases[] = {
        {"address", block}, {"article", block}, {"aside", block}, {"blockquote", block}, {"center", block},
        {"dd", block}, {"details", block}, {"dialog", block}, {"dir", block}, {"div", block}, {"dl", block},
        {"dt", block}, {"fieldset", block}, {"figcaption", block}, {"figure", block}, {"footer", block},
        {"h1", block}, {"h2", block}, {"h3", block}, {"h4", block}, {"h5", block},
        {"h6", block}, {"header", block}, {"hgroup", block}, {"legend", block}, {"li", block},
        {"listing", block}, {"main", block}, {"menu", block}, {"nav", block}, {"ol", block}, {"pre", block},
        {"section", block}, {"summary", block}, {"ul", block}, {"xmp", block},
        {"p", "x\r\n\r\ny\r\n\r\nz"},
        {"script", skipped}, {"style", skipped}, {"noscript", skipped}, {"template", skipped},
        {"iframe", skipped}, {"object", skipped}, {"select", skipped}, {"textarea", skipped},
        {"button", skipped}, {"datalist", skipped}, {"noembed", skipped}, {"noframes", skipped},
        {"span", inline_}, {"b", inline_}, {"abbr", inline_}, {"font", inline_}, {"dx", inline_},
        {"h7", inline_}, {"lis", inline_}, {"pres", inline_}, {"divs", inline_}, {"pp", inline_},
        {"tt", inline_}, {"trx", inline_}, {"x-div", inline_}, {"scrip", inline_},
    };
    for (const auto& [name, text] : cases) {
        const std::string n = name;
        EXPECT_EQ(InnerText(*Document::Parse("x<" + n + ">y</" + n + ">z")->Body()), text) << name;
    }
    EXPECT_EQ(InnerText(*Document::Parse("x<br>y<hr>z<input value=v>")->Body()), "x\r\ny\r\nz");
    EXPECT_EQ(InnerText(*Document::Parse("<table><tr><th>a<td>b<tr><td>c</table>")->Body()), "a\tb\r\nc");
    EXPECT_EQ(InnerText(*Document::Parse("<pre>a  b</pre><listing>c  d</listing><xmp>e  <b>f</xmp>")->Body()),
              "a  b\r\nc  d\r\ne  <b>f");
}

TEST(HtmlDom, EditingTheTreeBumpsTheVersion) {
    auto doc = Document::Parse("<p>a</p><p>b</p>");
    const uint64_t start = doc->Version();
    Node* body = doc->Body();
    Node* second = body->Child(1);
    EXPECT_EQ(second->IndexInParent(), 1u);
    EXPECT_EQ(second->PreviousSibling(), body->Child(0));
    EXPECT_EQ(second->OwnerDocument(), doc.get());
    auto removed = second->Detach();
    EXPECT_EQ(removed->Parent(), nullptr);
    EXPECT_EQ(removed->OwnerDocument(), nullptr);
    EXPECT_GT(doc->Version(), start);
    uint64_t v = doc->Version();
    body->InsertChild(0, std::move(removed));
    body->Child(0)->SetAttr("ALIGN", "center");
    EXPECT_GT(doc->Version(), v);
    EXPECT_EQ(BodyHtml(*doc), "<p align=\"center\">b</p><p>a</p>");
    auto copy = body->Clone();
    body->Child(0)->RemoveAttr("align");
    EXPECT_EQ(SerializeInner(*copy), "<p align=\"center\">b</p><p>a</p>");
    EXPECT_EQ(ElementsByTag(*doc->Root(), "P").size(), 2u);
}

TEST(HtmlDom, ComparePositions) {
    auto doc = Document::Parse("<p>ab<b>cd</b></p><p>ef</p>");
    Node* p1 = doc->Body()->Child(0);
    Node* ab = p1->Child(0);
    Node* cd = p1->Child(1)->Child(0);
    Node* ef = doc->Body()->Child(1)->Child(0);
    struct Case {
        Position a, b;
        int order;
    } cases[] = {
        {{ab, 1}, {ab, 2}, -1}, {{ab, 2}, {ab, 2}, 0},  {{ab, 2}, {cd, 0}, -1}, {{ef, 0}, {cd, 2}, 1},
        {{p1, 0}, {ab, 0}, -1}, {{p1, 1}, {ab, 2}, 1},  {{p1, 1}, {cd, 0}, -1}, {{p1, 2}, {cd, 2}, 1},
        {{cd, 1}, {p1, 2}, -1}, {{doc->Body(), 1}, {ef, 0}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComparePositions(c.a, c.b), c.order);
        EXPECT_EQ(ComparePositions(c.b, c.a), -c.order);
    }
}

// A hostile page nests far deeper than any real one: the parse keeps the content but nests
// only to the limit, and a tree built deeper by hand is copied and freed without recursion.
TEST(HtmlDom, DeepNestingIsBoundedAndFreedWithoutRecursion) {
    std::string page;
    for (int i = 0; i < 100000; ++i) page += "<span>";
    page += "deep";
    auto doc = Document::Parse(page);
    size_t depth = 0;
    ForEachElement(*doc->Root(), [&](Node& node) {
        size_t d = 0;
        for (const Node* n = &node; n->Parent(); n = n->Parent()) ++d;
        depth = std::max(depth, d);
    });
    EXPECT_LE(depth, kMaxTreeDepth + 1);
    EXPECT_NE(SerializeDocument(*doc).find("deep"), std::string::npos);
    EXPECT_EQ(InnerText(*doc->Body()), "deep");
    EXPECT_EQ(ElementsByTag(*doc->Root(), "span").size(), 100000u);

    // Built from the leaf up, so each append is cheap.
    auto root = Node::NewText("x");
    for (int i = 0; i < 100001; ++i) {
        auto parent = Node::NewElement("div");
        parent->AppendChild(std::move(root));
        root = std::move(parent);
    }
    auto copy = root->Clone();
    const Node* walk = copy.get();
    size_t copied = 0;
    while (walk->ChildCount()) walk = walk->Child(0), ++copied;
    EXPECT_EQ(copied, 100001u);
    EXPECT_EQ(walk->Data(), "x");
    copy.reset();
    root.reset();
}

// Names are checked where a tree is built or changed, and only valid ones are written: a
// name holding markup would come back as that markup when the HTML is read again.
TEST(HtmlDom, NamesAreCheckedWhereTheTreeIsBuiltAndWritten) {
    auto Bytes = [](const auto& literal) { return std::string(literal, sizeof(literal) - 1); };
    struct Case {
        const char* name;
        std::string html;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"start tag after an ignored end tag", "</><x onclick=alert(1)>t", "<x onclick=\"alert(1)\">t</x>"},
        {"several ignored end tags", "</></><div-x title=a>t", "<div-x title=\"a\">t</div-x>"},
        {"attribute name starting with NUL", Bytes("<b \0=\"</b><img src=x onerror=alert(1)>\">x</b>"),
         "<b>x</b>"},
        {"NUL inside a name", Bytes("<i a\0b=1 c=2>x</i>"), "<i a\xEF\xBF\xBD" "b=\"1\" c=\"2\">x</i>"},
        {"quote in a tag name", "<x\"y>t</x\"y>", "t"},
        {"slash in a tag", "<x/onclick=1>t", "<x onclick=\"1\">t</x>"},
        {"capitals of foreign content", "<svg viewBox=\"0 0 1 1\"><path fill=red /></svg>",
         "<svg viewbox=\"0 0 1 1\"><path fill=\"red\"></path></svg>"},
        {"a name met again in other letter case", "<svg viewBox=a VIEWBOX=b viewbox=c></svg>", "<svg viewbox=\"a\"></svg>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Document::Parse(c.html);
        EXPECT_EQ(BodyHtml(*doc), c.body);
        ForEachElement(*doc->Root(), [](Node& node) {
            EXPECT_TRUE(IsValidElementName(node.Tag())) << node.Tag();
            for (const auto& [name, value] : node.Attributes()) EXPECT_TRUE(IsValidAttributeName(name)) << name;
        });
    }

    // Text the parser splits around character references is one node.
    auto text = Document::Parse("<p>a&amp;b&lt;c &#x4e2d; d</p>");
    const Node* p = ElementsByTag(*text->Root(), "p").front();
    ASSERT_EQ(p->ChildCount(), 1u);
    EXPECT_EQ(p->Child(0)->Data(), "a&b<c \xE4\xB8\xAD d");

    EXPECT_EQ(Node::NewElement("x onclick=alert(1)"), nullptr);
    EXPECT_EQ(Node::NewElement("><x"), nullptr);
    EXPECT_EQ(Node::NewElement(""), nullptr);
    EXPECT_EQ(Node::NewElement("1x"), nullptr);
    ASSERT_NE(Node::NewElement("My-Element:x"), nullptr);
    EXPECT_EQ(Node::NewElement("My-Element:x")->Tag(), "my-element:x");
    auto element = Node::NewElement("b");
    for (const char* bad : {"", " ", "a b", "a=b", "a\"", "'", "a>", "<a", "a/b", "\t", "\x7f"}) {
        EXPECT_FALSE(element->SetAttr(bad, "v")) << bad;
    }
    EXPECT_FALSE(element->SetAttr(std::string(1, '\0'), "v"));
    EXPECT_TRUE(element->SetAttr("data-x:y", "v"));
    EXPECT_EQ(SerializeOuter(*element), "<b data-x:y=\"v\"></b>");

    // Text an edit put where the writer would not escape it stays text when read again.
    auto script = Node::NewElement("script");
    script->AppendChild(Node::NewText("a < b; </SCRIPT><img src=x onerror=alert(1)>"));
    auto comment = std::make_unique<Node>(NodeType::kComment);
    comment->SetData("x--><img src=x onerror=alert(1)>--!>");
    auto holder = Node::NewElement("div");
    holder->AppendChild(std::move(script));
    holder->AppendChild(std::move(comment));
    auto svg = Node::NewElement("svg");
    svg->AppendChild(Node::NewElement("xmp"))->AppendChild(Node::NewText("<img src=x onerror=alert(1)>"));
    holder->AppendChild(std::move(svg));
    auto plain = Node::NewElement("style");
    plain->AppendChild(Node::NewText("p > a { color: red }"));
    holder->AppendChild(std::move(plain));
    const std::string written = SerializeInner(*holder);
    EXPECT_EQ(written.find("<img"), written.find("<!--x-- >") + 9) << written;  // inside the comment only
    EXPECT_NE(written.find("<style>p > a { color: red }</style>"), std::string::npos) << written;
    auto again = Document::Parse(written);
    EXPECT_TRUE(ElementsByTag(*again->Root(), "img").empty()) << written;
}

TEST(DomTest, ACommentsTextNeverClosesItOrOpensAnotherReading) {
    const struct {
        const char* data;
        const char* written;
    } cases[] = {
        {"plain", "<!--plain-->"},
        {"a-->b", "<!--a-- >b-->"},
        {"a--!>b", "<!--a--! >b-->"},
        {"--->", "<!----- >-->"},
        {">x", "<!-- >x-->"},
        {"->x", "<!-- ->x-->"},
        {"a->b--", "<!--a->b---->"},
    };
    for (const auto& c : cases) {
        auto comment = std::make_unique<Node>(NodeType::kComment);
        comment->SetData(c.data);
        EXPECT_EQ(SerializeOuter(*comment), c.written) << c.data;
    }
}

namespace {

size_t TreeDepth(Node& root) {
    size_t depth = 0;
    std::vector<std::pair<Node*, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [node, d] = stack.back();
        stack.pop_back();
        depth = std::max(depth, d);
        for (const auto& child : node->Children()) stack.emplace_back(child.get(), d + 1);
    }
    return depth;
}

std::string Repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

}  // namespace

// The pass before the parser follows the parser's nesting: hostile nestings of every kind come
// out no deeper than a few times the limit (the parser's own work grows with the square of
// the depth), their elements and text all kept; pages the parser nests shallowly, sloppy ones
// too, come through unchanged.
TEST(HtmlDom, NestingIsLimitedBeforeTheParserSeesIt) {
    constexpr size_t kLimit = 16;
    struct Hostile {
        const char* unit;
        const char* tag;  // one of these per unit
    };
    const std::vector<Hostile> hostile = {
        {"<div>x", "div"},         {"<span>x", "span"},           {"<b id=1>x", "b"},
        {"<li><dd>x", "dd"},       {"<a><table><td>x", "a"},      {"<q><div></q>x", "q"},
        {"<table><td>x", "table"}, {"<li><h1>x", "h1"},           {"<p><div>x", "div"},
        {"<svg><g>x", "g"},        {"<button><li>x", "button"},   {"<ul><li>x", "ul"},
        {"<font color=red>x", "font"}, {"<dl><dt><div>x", "dl"},  {"<nobr><table><th>x", "nobr"},
        {"<object><a>x", "object"}, {"<select><option>x", "option"}, {"<x-y a=\"<div>\">x", "x-y"},
        {"<a><div>x", "div"},      {"<b><div></b>x", "div"},      {"<table><td><font>x", "font"},
        {"<p><span>x", "span"},    {"<td><div>x<td>", "div"},     {"<option><p><option>x", "p"},
    };
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.unit);
        const std::string page = Repeat(h.unit, 1000);
        std::string limited;
        auto doc = Document::Parse(LimitNestingDepth(page, kLimit, limited) ? limited : page);
        EXPECT_LE(TreeDepth(*doc->Root()), kLimit * 5);
        auto plain = Document::Parse(page);
        EXPECT_EQ(ElementsByTag(*doc->Root(), h.tag).size(), ElementsByTag(*plain->Root(), h.tag).size());
        const std::string text = SerializeInner(*doc->Body()), plainText = SerializeInner(*plain->Body());
        EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), std::count(plainText.begin(), plainText.end(), 'x'));
    }

    // Formatting elements a new paragraph closes are reopened in the next one by the parser:
    // they count as open, so the copies stay as few as the depth allows.
    std::string reopened;
    for (int i = 0; i < 1000; ++i) reopened += "<p><b id=" + std::to_string(i) + ">x";
    auto doc = Document::Parse(LimitNestingDepth(reopened, kLimit));
    EXPECT_LE(TreeDepth(*doc->Root()), kLimit * 5);
    EXPECT_LE(ElementsByTag(*doc->Root(), "b").size(), 1000u * (kLimit + 1));

    // Formatting elements of different names are never alike to the parser, attributes or
    // not: all of them are reopened, so all of them count.
    for (const char* unit : {"<p><b><i><u><s><em><strong><small><big><tt><code><font>x",
                             "<div><b><i><u><s><em><strong><small><big><tt><code><font>x</div>"}) {
        SCOPED_TRACE(unit);
        auto kinds = Document::Parse(LimitNestingDepth(Repeat(unit, 1000), kLimit));
        EXPECT_LE(TreeDepth(*kinds->Root()), kLimit * 2);
    }

    const std::vector<std::string> normal = {
        Repeat("<p>para", 500),
        "<ul>" + Repeat("<li>item <font color=red>red", 500) + "</ul>",
        "<table>" + Repeat("<tr><td>a<td><b>b</b>", 500) + "</table>",
        "<select>" + Repeat("<option>o", 500) + "</select>",
        Repeat("<a href=x>link<br>", 500),
        "<dl>" + Repeat("<dt>t<dd>d", 500) + "</dl>",
        Repeat("<p>text<div>box</div>", 500),
        Repeat("<h2>title<p>text", 500),
        Repeat("<div><span>a</span><script>document.write('<div><div>')</script></div>", 500),
        Repeat("<div title='<div>'><!-- <div> --><textarea><div></textarea></div>", 500),
        Repeat("<div>", 60) + "deep" + Repeat("</div>", 60),
        Repeat("<table><tr><td>", 12) + "cell" + Repeat("</td></tr></table>", 12),
        Repeat("<svg><g/><rect/></svg>", 500),
        Repeat("<p><b>bold <i>both", 500),
        Repeat("<font face=x><div>block</font></div>", 500),
    };
    for (const std::string& page : normal) {
        SCOPED_TRACE(page.substr(0, 60));
        EXPECT_EQ(LimitNestingDepth(page, 64), page);
        // Unchanged, the page is not copied: the parser reads it where it is.
        std::string limited = "untouched";
        EXPECT_FALSE(LimitNestingDepth(page, 64, limited));
        EXPECT_EQ(limited, "untouched");
    }
}

// innerText of a wide row asks no cell for its place among its siblings.
TEST(HtmlDom, InnerTextOfWideRowsIsLinear) {
    const std::string page = "<table><tr>" + Repeat("<td>c</td>", 5000) + "</tr></table>";
    auto doc = Document::Parse(page);
    const uint64_t before = platform::html::testing::SiblingSteps();
    const std::string text = InnerText(*doc->Body());
    EXPECT_LT(platform::html::testing::SiblingSteps() - before, 5000u);
    EXPECT_EQ(text.size(), 5000u * 2 - 1);
    EXPECT_EQ(text.substr(0, 6), "c\tc\tc\t");
}

// Nodes are made in slabs of the making thread: a tree lives on after that thread ends, and
// beside trees freed around it on another thread, in slabs they shared.
TEST(HtmlDom, TreesOutliveTheirThreadAndTheTreesFreedBesideThem) {
    std::vector<std::unique_ptr<Document>> kept, dropped;
    std::thread maker([&] {
        for (int i = 0; i < 40; ++i)
            (i % 2 ? dropped : kept)
                .push_back(Document::Parse("<p id=" + std::to_string(i) + ">" + Repeat("<b>t</b>", 100) + "</p>"));
    });
    maker.join();
    dropped.clear();
    for (int i = 0; i < 20; ++i) dropped.push_back(Document::Parse(Repeat("<i>other</i>", 200)));
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(BodyHtml(*kept[i]), "<p id=\"" + std::to_string(2 * i) + "\">" + Repeat("<b>t</b>", 100) + "</p>");
}
