/*
 * Exercises CMarkup as a document with a cursor: a main position, a child position below it, and
 * calls that find, add, remove or read relative to them. Most checks compare the whole text from
 * GetDoc, so layout and escaping are tested together with the navigation. Steps within a test
 * build on each other, as each successful search or edit moves the cursor that the next call
 * starts from. The file tests add Load and Save, comparing raw bytes on disk and the error code
 * left by a failure.
 */
#include "corekit/markup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

using corekit::CMarkup;

namespace {

// The note stands between the two orders, so a search by name has to skip a sibling and an unnamed
// search has to stop at it.
const char kOrders[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<orders>\r\n"
    "<order id=\"1\"><sn>A-1</sn><qty>2</qty></order>\r\n"
    "<note>hello</note>\r\n"
    "<order id=\"2\"><sn>B-2</sn></order>\r\n"
    "</orders>";

// Reads in binary mode so that line ends and high bytes arrive unchanged; a file that cannot be
// opened gives an empty string.
std::string ReadBytes(const std::string& nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is closed and flushed at the end of the statement and the file
// is complete on return.
void WriteBytes(const std::string& nativePath, const std::string& bytes) {
    std::ofstream(nativePath, std::ios::binary) << bytes;
}

// Every byte from 0x80 to 0xFF as a lead byte, each followed by a trail byte that cycles
// through the range GBK allows, which includes '\\', '[', ']', '{', '|' and '~'.
std::string HighBytes() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) {
        s += static_cast<char>(b);
        // The trail byte runs from 0x40 to 0x7E, as b % 0x3F is at most 62; for b = 0x80 it is
        // 0x40 + 2 = 0x42. It is never '<', '&' or a quote, which all lie below 0x40, so the 256
        // bytes can stand in text and in attribute values without escaping.
        s += static_cast<char>(0x40 + (b % 0x3F));
    }
    return s;
}

TEST(MarkupNavigation, FindElemAndChildrenWithAndWithoutNames) {
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(kOrders));
    EXPECT_FALSE(xml.FindElem("order"));  // not at the top level
    ASSERT_TRUE(xml.FindElem());
    EXPECT_EQ(xml.GetTagName(), "orders");

    ASSERT_TRUE(xml.FindChildElem("order"));
    EXPECT_EQ(xml.GetChildAttrib("id"), "1");
    ASSERT_TRUE(xml.FindChildElem("order"));  // continues after the child found before
    EXPECT_EQ(xml.GetChildAttrib("id"), "2");
    EXPECT_FALSE(xml.FindChildElem("order"));
    EXPECT_EQ(xml.GetChildAttrib("id"), "2");  // a failed search keeps the position

    // Clearing the child position makes the next search start again at the first child, so two
    // unnamed searches pass order 1 and reach the note.
    xml.ResetChildPos();
    ASSERT_TRUE(xml.FindChildElem());
    ASSERT_TRUE(xml.FindChildElem());
    EXPECT_EQ(xml.GetChildTagName(), "note");
    EXPECT_EQ(xml.GetChildData(), "hello");
}

TEST(MarkupNavigation, FindChildElemFromResetTakesTheRoot) {
    CMarkup xml(kOrders);
    xml.FindChildElem("note");
    xml.ResetPos();
    // With no main position, the search makes the root the main element and then looks among its
    // children, so one call sets both positions.
    ASSERT_TRUE(xml.FindChildElem("note"));
    EXPECT_EQ(xml.GetTagName(), "orders");
    EXPECT_EQ(xml.GetChildData(), "hello");
}

TEST(MarkupNavigation, IntoAndOutOfElements) {
    CMarkup xml(kOrders);
    EXPECT_FALSE(xml.IntoElem());  // no main position
    EXPECT_FALSE(xml.OutOfElem());  // already at the top
    ASSERT_TRUE(xml.FindChildElem("order"));
    // The child becomes the main element, and its own children are now what the child calls
    // search.
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetTagName(), "order");
    EXPECT_EQ(xml.GetAttrib("id"), "1");
    ASSERT_TRUE(xml.FindChildElem("qty"));
    EXPECT_EQ(xml.GetChildData(), "2");
    ASSERT_TRUE(xml.FindElem("order"));  // next sibling at this level
    EXPECT_EQ(xml.GetAttrib("id"), "2");
    // Moving the main position clears the child position, so the qty found under order 1 does not
    // linger under order 2.
    EXPECT_EQ(xml.GetChildTagName(), "");

    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetTagName(), "orders");
    EXPECT_EQ(xml.GetChildAttrib("id"), "2");  // the element left becomes the child

    // Stepping in where the child position is empty gives a level with no main position.
    xml.ResetChildPos();
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetTagName(), "");
    ASSERT_TRUE(xml.FindElem("note"));
    ASSERT_TRUE(xml.OutOfElem());
    // Drops the child position too: after OutOfElem the main element was orders and the child was
    // note, and both names now read as empty.
    xml.ResetMainPos();
    EXPECT_EQ(xml.GetTagName(), "");
    EXPECT_EQ(xml.GetChildTagName(), "");
    ASSERT_TRUE(xml.FindElem());
    EXPECT_EQ(xml.GetTagName(), "orders");
}

TEST(MarkupBuild, EveryElementOnItsOwnLine) {
    CMarkup xml;
    EXPECT_FALSE(xml.AddChildElem("item"));  // no main position
    ASSERT_TRUE(xml.AddElem("order"));
    ASSERT_TRUE(xml.AddChildElem("item"));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.AddChildElem("sn", "132487A-J"));
    ASSERT_TRUE(xml.AddChildElem("qty", 1));
    // The child position is on qty, the element added last, so name lands between sn and qty.
    ASSERT_TRUE(xml.InsertChildElem("name", "crank"));  // before the child position
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetDoc(),
              "<order>\r\n<item>\r\n<sn>132487A-J</sn>\r\n<name>crank</name>\r\n<qty>1</qty>\r\n</item>\r\n"
              "</order>\r\n");
    // OutOfElem put the main position back on the root, so a new sibling here would be a second
    // top-level element.
    EXPECT_FALSE(xml.AddElem("second"));  // one root only
    EXPECT_FALSE(xml.InsertElem("second"));
    EXPECT_TRUE(xml.IsWellFormed());
}

TEST(MarkupBuild, AddsFitTheExistingLayout) {
    CMarkup xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n</lmr>");
    ASSERT_TRUE(xml.FindElem());
    ASSERT_TRUE(xml.AddChildElem("a", "1"));
    ASSERT_TRUE(xml.AddChildElem("b"));
    xml.ResetChildPos();
    // With no child position, insertion goes before the first child, whereas addition goes after
    // the last one, as the indented document below shows.
    ASSERT_TRUE(xml.InsertChildElem("z"));  // at the start of the level
    ASSERT_TRUE(xml.IntoElem());
    // IntoElem made z the main element, so c becomes its sibling. The flag leaves out c's own line
    // break, and z's break ends up after both: <z/><c/>\r\n.
    ASSERT_TRUE(xml.AddElem("c", "", CMarkup::MNF_WITHNOLINES));  // after z
    EXPECT_EQ(xml.GetDoc(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<z/><c/>\r\n<a>1</a>\r\n<b/>\r\n</lmr>");

    CMarkup indented("<r>\n  <a/>\n</r>");
    indented.FindElem();
    ASSERT_TRUE(indented.AddChildElem("b"));  // after the last child
    // New elements copy neither the indentation nor the line ends around them: b starts at the
    // margin and ends in \r\n although the document uses \n.
    EXPECT_EQ(indented.GetDoc(), "<r>\n  <a/>\n<b/>\r\n</r>");
}

TEST(MarkupBuild, RemoveMovesToThePreviousElement) {
    CMarkup xml("<r>\r\n  <a/>\r\n  <b>x</b>\r\n  <c/>\r\n</r>");
    ASSERT_TRUE(xml.FindChildElem("b"));
    // The removed element takes its whole line with it, indentation and line break included, so no
    // blank line stays behind.
    ASSERT_TRUE(xml.RemoveChildElem());
    EXPECT_EQ(xml.GetChildTagName(), "a");
    EXPECT_EQ(xml.GetDoc(), "<r>\r\n  <a/>\r\n  <c/>\r\n</r>");
    // a has no previous sibling, so the child position becomes empty and the next removal has
    // nothing to act on.
    ASSERT_TRUE(xml.RemoveChildElem());
    EXPECT_EQ(xml.GetChildTagName(), "");
    EXPECT_FALSE(xml.RemoveChildElem());
    // Starts from the empty position and therefore finds c, the only child left.
    ASSERT_TRUE(xml.FindChildElem());
    ASSERT_TRUE(xml.RemoveChildElem());
    EXPECT_EQ(xml.GetDoc(), "<r>\r\n</r>");

    ASSERT_TRUE(xml.RemoveElem());  // the root itself
    EXPECT_EQ(xml.GetTagName(), "");
    // A document without a root is not well formed, but it can take a new root, unlike one that
    // already has its single root.
    EXPECT_FALSE(xml.IsWellFormed());
    EXPECT_TRUE(xml.AddElem("new"));
}

TEST(MarkupSubDoc, ChildSubDocCarriesEverythingInside) {
    CMarkup xml(
        "<command><msg_guid>g1</msg_guid><param_msg>\r\n"
        "<lmr a=\"1\"><rtf>x &amp; y</rtf><!-- c --></lmr>\r\n"
        "</param_msg></command>");
    ASSERT_TRUE(xml.FindChildElem("param_msg"));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.FindChildElem("lmr"));
    const CString sub = xml.GetChildSubDoc();
    // The sub-document is stored markup, not decoded data: the entity and the comment stay as they
    // are, and the line break after the element comes along.
    EXPECT_EQ(sub, "<lmr a=\"1\"><rtf>x &amp; y</rtf><!-- c --></lmr>\r\n");

    CMarkup body(CString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + sub);
    ASSERT_TRUE(body.FindChildElem("rtf"));
    EXPECT_EQ(body.GetChildData(), "x & y");

    CMarkup target("<list>\r\n</list>");
    target.FindElem();
    ASSERT_TRUE(target.AddChildSubDoc(sub));
    EXPECT_EQ(target.GetChildAttrib("a"), "1");
    // A fragment has to be exactly one well-formed element. Both refusals leave the list
    // unchanged, as the final GetDoc shows.
    EXPECT_FALSE(target.AddChildSubDoc("<a><b></a>"));
    EXPECT_FALSE(target.AddChildSubDoc("<a/><b/>"));
    ASSERT_TRUE(target.IntoElem());
    // After IntoElem the main element is the added lmr, so next is placed after it, inside list.
    ASSERT_TRUE(target.AddSubDoc("<next/>"));
    EXPECT_EQ(target.GetSubDoc(), "<next/>\r\n");
    EXPECT_EQ(target.GetDoc(), "<list>\r\n<lmr a=\"1\"><rtf>x &amp; y</rtf><!-- c --></lmr>\r\n<next/>\r\n</list>");
}

TEST(MarkupAttributes, ReadWriteAndEscape) {
    CMarkup xml("<r a='say \"hi\"' b=\"&lt;&amp;&gt;\"><c d=\"1\"/></r>");
    ASSERT_TRUE(xml.FindChildElem("c"));
    EXPECT_EQ(xml.GetAttrib("a"), "say \"hi\"");
    EXPECT_EQ(xml.GetAttrib("b"), "<&>");
    EXPECT_EQ(xml.GetAttrib("missing"), "");
    EXPECT_EQ(xml.GetChildAttrib("d"), "1");

    ASSERT_TRUE(xml.SetAttrib("b", "x\"'<&>"));
    ASSERT_TRUE(xml.SetAttrib("n", 42));
    ASSERT_TRUE(xml.SetChildAttrib("d", "2"));
    ASSERT_TRUE(xml.SetChildAttrib("e", "中文"));
    // A changed attribute keeps its place and a new one goes to the end. The untouched a is also
    // rewritten, from single to double quotes, so its inner quotes become &quot;.
    EXPECT_EQ(xml.GetDoc(),
              "<r a=\"say &quot;hi&quot;\" b=\"x&quot;&apos;&lt;&amp;&gt;\" n=\"42\"><c d=\"2\" e=\"中文\"/></r>");
    CMarkup again(xml.GetDoc());
    again.FindElem();
    EXPECT_EQ(again.GetAttrib("a"), "say \"hi\"");
    EXPECT_EQ(again.GetAttrib("b"), "x\"'<&>");

    // Names that would end the tag or start markup of their own are refused.
    for (const char* name : {"", "a b", "a=\"1\"", "a>", "x/", "&a"}) {
        EXPECT_FALSE(xml.SetAttrib(name, "v")) << name;
        EXPECT_FALSE(xml.AddChildElem(name)) << name;
    }
    EXPECT_FALSE(xml.SetAttrib(nullptr, "v"));
}

TEST(MarkupText, EntitiesDecodedOnReadEncodedOnWrite) {
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a & b <c> \"d\" 'e'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#x4E2D;&#25991;", "中文"},  // read in the document's code page
        {"&unknown; &#xZZ; & alone", "&unknown; &#xZZ; & alone"},
        {"&#x10FFFF0;&#0;", "&#x10FFFF0;&#0;"},
        {"<![CDATA[<raw> & ]]>", "<raw> & "},
        {"one<!-- skipped -->two", "onetwo"},
    };
    for (const Case& c : cases) {
        // Each stored form is wrapped in a small document, so it passes through the parser and not
        // only through UnescapeText. A reference that is unknown, malformed or outside the valid
        // range is read as literal text.
        CMarkup xml(CString("<r><v>") + c.stored + "</v></r>");
        ASSERT_TRUE(xml.FindChildElem("v")) << c.stored;
        EXPECT_EQ(xml.GetChildData(), c.read) << c.stored;
        EXPECT_EQ(xml.GetDoc(), CString("<r><v>") + c.stored + "</v></r>");  // kept as written
    }

    CMarkup xml("<r><v>old</v><w><x/></w></r>");
    ASSERT_TRUE(xml.FindChildElem("v"));
    ASSERT_TRUE(xml.SetChildData("<&> \"q\" 'a'"));
    EXPECT_EQ(xml.GetChildData(), "<&> \"q\" 'a'");
    // In element text only '<', '&' and '>' are escaped; quotes are escaped in attribute values,
    // which they could otherwise end.
    EXPECT_EQ(xml.GetDoc(), "<r><v>&lt;&amp;&gt; \"q\" 'a'</v><w><x/></w></r>");
    ASSERT_TRUE(xml.SetChildData("a]]>b", CMarkup::MNF_WITHCDATA));  // cannot be CDATA
    // The text holds "]]>", which would close a CDATA section early; the call still succeeds and
    // the value reads back whole.
    EXPECT_EQ(xml.GetChildData(), "a]]>b");
    ASSERT_TRUE(xml.SetChildData("<b>", CMarkup::MNF_WITHCDATA));
    EXPECT_EQ(xml.GetChildSubDoc(), "<v><![CDATA[<b>]]></v>");
    ASSERT_TRUE(xml.FindChildElem("w"));
    EXPECT_EQ(xml.GetChildData(), "");  // has child elements
    // Refused because new text would replace the child x, so the caller has to remove the children
    // first.
    EXPECT_FALSE(xml.SetChildData("lost children"));
    // The second argument asks for quotes to be escaped as well, as attribute values need.
    EXPECT_EQ(CMarkup::EscapeText("a'\"", true), "a&apos;&quot;");
    EXPECT_EQ(CMarkup::UnescapeText("&lt;&#33;"), "<!");
}

TEST(MarkupText, DocumentsRoundTripByteForByte) {
    const std::string gbk = HighBytes();
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n</lmr>",
        "<?xml version='1.0' encoding=\"gb2312\" ?>\n<!-- note -->\n<!DOCTYPE r>\n<r>\n\t<a x=\"1\" y=\"2\">t</a>\n"
        "<?pi data?>\n</r>\n",
        "<r><![CDATA[ <x> ]]>&amp;&#x41;raw > text</r>",
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<根 属性=\"" + gbk + "\">" + gbk + "<子>中文</子></根>",
    };
    for (const std::string& text : cases) {
        CMarkup xml(text.c_str());
        EXPECT_TRUE(xml.IsWellFormed()) << text;
        EXPECT_EQ(xml.GetDoc().StdString(), text);
    }
    CMarkup xml(cases[3].c_str());
    ASSERT_TRUE(xml.FindElem());
    EXPECT_EQ(xml.GetAttrib("属性").StdString(), gbk);
    // The root has text of its own, but it also has a child element, and data is given only for
    // elements without children.
    EXPECT_EQ(xml.GetData().StdString(), "");
    ASSERT_TRUE(xml.FindChildElem("子"));
    EXPECT_EQ(xml.GetChildData(), "中文");

    // What the kit writes differently: empty elements shortened, every value in '"', one
    // space between attributes.
    CMarkup normalised("<r a='1'   b=\"2\"><e></e></r>");
    EXPECT_EQ(normalised.GetDoc(), "<r a=\"1\" b=\"2\"><e/></r>");
}

TEST(MarkupText, MalformedInputLeavesAnEmptyUsableDocument) {
    const char* cases[] = {"",         "   ",       "<a>",          "<a></b>",        "<a/><b/>",
                           "text<a/>", "<a/>text",  "<a x=1/>",     "<?xml version=", "<![CDATA[x]]><a/>",
                           "<a><b></a>", "plain"};
    for (const char* text : cases) {
        // Starting from a valid document shows that a failed SetDoc discards the old content
        // instead of keeping it.
        CMarkup xml("<old/>");
        EXPECT_FALSE(xml.SetDoc(text)) << text;
        EXPECT_FALSE(xml.GetError().IsEmpty()) << text;
        EXPECT_EQ(xml.GetDoc(), "") << text;
        EXPECT_FALSE(xml.FindElem()) << text;
        ASSERT_TRUE(xml.AddElem("fresh")) << text;
        EXPECT_TRUE(xml.IsWellFormed());
    }
    CMarkup xml;
    EXPECT_FALSE(xml.SetDoc(nullptr));
    EXPECT_TRUE(xml.SetDoc("<ok/>"));
    // A successful parse clears the error left by the failed one before it.
    EXPECT_TRUE(xml.GetError().IsEmpty());
}

TEST(MarkupText, CopiesAreIndependentAndKeepThePosition) {
    CMarkup xml(kOrders);
    ASSERT_TRUE(xml.FindChildElem("note"));
    CMarkup copy(xml);
    EXPECT_EQ(copy.GetChildData(), "hello");
    ASSERT_TRUE(copy.FindChildElem("order"));
    // The copy starts at the note as the original does, so the next order is number 2, not number
    // 1.
    EXPECT_EQ(copy.GetChildAttrib("id"), "2");
    ASSERT_TRUE(copy.SetChildAttrib("id", "changed"));
    ASSERT_TRUE(xml.FindChildElem("order"));
    EXPECT_EQ(xml.GetChildAttrib("id"), "2");

    CMarkup moved(std::move(copy));
    EXPECT_EQ(moved.GetChildTagName(), "order");
    xml = moved;
    EXPECT_EQ(xml.GetDoc(), moved.GetDoc());
}

class MarkupFileTest : public ::testing::Test {
protected:
    // A code page 936 name with '\' separators, as the suite spells paths.
    std::string Cp936Path(const char* name) const {
        return platform::FromNativePath(folder_.Path()) + "\\" + name;
    }
    // The same file under its native name, for the std streams that prepare and check what CMarkup
    // reads and writes through Cp936Path.
    std::string Native(const char* name) const { return folder_.Path() + "/" + platform::ToNativePath(name); }

    platform::testing::ScopedTempFolder folder_;
};

TEST_F(MarkupFileTest, LoadAndSaveKeepEveryByte) {
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<lmr>\r\n<t>" + HighBytes() +
                             "</t>\r\n<u a=\"中文\">&#x4E2D;</u>\r\n</lmr>\r\n";
    WriteBytes(Native("文档.xml"), text);

    CMarkup xml;
    ASSERT_TRUE(xml.Load(Cp936Path("文档.xml").c_str()));
    EXPECT_EQ(xml.GetDoc().StdString(), text.substr(3));  // the byte-order mark is the file's
    ASSERT_TRUE(xml.FindChildElem("t"));
    EXPECT_EQ(xml.GetChildData().StdString(), HighBytes());
    ASSERT_TRUE(xml.Save(Cp936Path("副本.xml").c_str()));
    // The mark left out of GetDoc is written again by Save, so an unedited document gives an
    // identical file.
    EXPECT_EQ(ReadBytes(Native("副本.xml")), text);

    ASSERT_TRUE(xml.SetChildData("新"));
    ASSERT_TRUE(xml.Save(Cp936Path("副本.xml").c_str()));  // over an existing file
    CMarkup again;
    // The new text is far shorter than the 256 bytes it replaces, so old bytes left at the end of
    // the file would make this load fail.
    ASSERT_TRUE(again.Load(Cp936Path("副本.xml").c_str()));
    ASSERT_TRUE(again.FindChildElem("t"));
    EXPECT_EQ(again.GetChildData(), "新");
}

TEST_F(MarkupFileTest, FailuresAreReported) {
    CMarkup xml("<r/>");
    EXPECT_FALSE(xml.Load(Cp936Path("missing.xml").c_str()));
    // Has to follow the failing call directly, because later calls may overwrite the thread's last
    // error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(xml.GetDoc(), "");
    EXPECT_FALSE(xml.Load(nullptr));

    WriteBytes(Native("bad.xml"), "<r><unclosed></r>");
    EXPECT_FALSE(xml.Load(Cp936Path("bad.xml").c_str()));
    EXPECT_FALSE(xml.Load(folder_.Path().c_str()));  // a folder

    ASSERT_TRUE(xml.SetDoc("<new/>"));
    EXPECT_FALSE(xml.Save(Cp936Path("no\\such\\folder.xml").c_str()));
    EXPECT_FALSE(xml.Save(""));

    // A read-only file is refused and left as it was.
    const std::string locked = Cp936Path("locked.xml");
    WriteBytes(Native("locked.xml"), "<old/>");
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(xml.Save(locked.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadBytes(Native("locked.xml")), "<old/>");
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(xml.Save(locked.c_str()));
    EXPECT_EQ(ReadBytes(Native("locked.xml")), "<new/>");
}

}  // namespace
