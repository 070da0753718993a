/*
 * Checks the COM objects that present an HTML page to callers written against the MSHTML
 * interfaces. Tests get a document object, ask it for further interfaces through ComPtr's As, and
 * compare what those report with the page's own markup or state. Small helpers carry strings and
 * bytes across the COM boundary: Bstr for arguments, Ansi for string results, StreamWith and
 * StreamBytes for loading and saving. Chinese text is compared as code page 936 bytes, so markup
 * read directly from a page is converted first where it holds such text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/com.h"
#include "platform/base/globalmem.h"
#include "platform/html/document/page.h"
#include "platform/html/editing/editing.h"
#include "platform/html/objects/mshtml.h"
#include "platform/testing/html_marked_page.h"

using namespace platform::html;
using platform::com::AllocBstrFromAnsi;
using platform::com::AnsiFromBstr;
using platform::com::ComPtr;
using platform::html::testing::BodyHtml;
using platform::html::testing::MarkedPage;

namespace {

// A BSTR owned for the length of a test statement.
struct Bstr {
    // Owned by this object and freed in its destructor. Meant as a temporary in a call's argument
    // list, where it lives until the full expression ends; two copies would both free the same
    // string.
    BSTR b;
    explicit Bstr(const std::string& ansi) : b(AllocBstrFromAnsi(ansi)) {}
    ~Bstr() { SysFreeString(b); }
    // Implicit, so that Bstr("on") can stand where a BSTR parameter is expected. The callee gets
    // the bare pointer and ownership stays here.
    operator BSTR() const { return b; }
};

// Takes a BSTR out-value and gives its code page 936 text.
template <class F>
std::string Ansi(F&& get) {
    // Starts as null so that a getter which fails without writing leaves a value SysFreeString
    // accepts.
    BSTR out = nullptr;
    EXPECT_EQ(get(&out), S_OK);
    // The text is copied out before the BSTR is freed, so the returned string does not depend on
    // it.
    std::string text = AnsiFromBstr(out);
    SysFreeString(out);
    return text;
}

// Goes through GetDocumentObject, which hands out IDispatch, and then asks that object for
// IHTMLDocument2. The local IDispatch reference is released on return, and the returned pointer
// keeps its own.
ComPtr<IHTMLDocument2> DocumentOf(const std::shared_ptr<Page>& page) {
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(GetDocumentObject(page, dispatch.Put()), S_OK);
    return dispatch.As<IHTMLDocument2>();
}

ComPtr<IStream> StreamWith(const std::string& bytes) {
    ComPtr<IStream> stream;
    // TRUE makes the stream free its memory block when the last reference goes, so no test has to
    // release an HGLOBAL.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end. Without this rewind a Load would start there and
    // read nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Returns what has been written so far, judged by the stream's position. It expects a stream just
// written to: one that was rewound would give an empty string.
std::string StreamBytes(IStream* stream) {
    HGLOBAL block = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    // Moving by zero from the current place only reports the position. The size of the global
    // block would not do as the length, since it may be larger than the data.
    stream->Seek(zero, STREAM_SEEK_CUR, &end);
    const char* data = static_cast<const char*>(GlobalLock(block));
    std::string bytes(data, static_cast<size_t>(end.QuadPart));
    GlobalUnlock(block);
    return bytes;
}

}  // namespace

// Follows one document object through load, edit, two saves, a change of charset and a reset,
// checking the dirty state and the bytes written on the way.
TEST(HtmlDocumentObject, LoadSaveAndDirtyInCodePage936) {
    auto page = Page::Create();
    auto doc = DocumentOf(page);
    auto persist = doc.As<IPersistStreamInit>();
    ASSERT_TRUE(persist);
    const std::string source = "<html><head><title>标题</title></head><body><p>中文</p></body></html>";
    ASSERT_EQ(persist->Load(StreamWith(source).Get()), S_OK);
    // IsDirty answers through its success code: S_FALSE means unchanged and S_OK means changed. A
    // plain SUCCEEDED test could not tell the two apart.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(Ansi([&](BSTR* p) { return doc->get_title(p); }), "标题");
    EXPECT_EQ(Ansi([&](BSTR* p) { return doc->get_charset(p); }), "gbk");

    ASSERT_EQ(doc->put_designMode(Bstr("on")), S_OK);
    // The mode was set as "on" and is read back as "On", so the getter returns its own spelling
    // and not the caller's.
    EXPECT_EQ(Ansi([&](BSTR* p) { return doc->get_designMode(p); }), "On");
    auto target = doc.As<IOleCommandTarget>();
    ASSERT_TRUE(target);
    // Bold acts on the selection, so the whole content is selected first. That is how the saved
    // markup comes to have strong inside the paragraph.
    EXPECT_EQ(target->Exec(&CGID_MSHTML, IDM_SELECTALL, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(target->Exec(&CGID_MSHTML, IDM_BOLD, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    ComPtr<IStream> out;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, out.Put()), S_OK);
    ASSERT_EQ(persist->Save(out.Get(), FALSE), S_OK);
    // The second argument of Save says whether to clear the dirty flag. With FALSE the document
    // still counts as changed, and with TRUE below it does not.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(out.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    const std::string once = "<html><head><title>标题</title></head><body><p><strong>中文</strong></p></body></html>";
    // Both saves went to the same stream without a rewind, so the second copy follows the first.
    EXPECT_EQ(StreamBytes(out.Get()), once + once);

    // A declared charset is kept for saving; a character it lacks is written as a reference.
    const std::string utf8Page = "<meta charset=\"utf-8\"><p>\xE4\xB8\xAD\xF0\x9F\x98\x80</p>";
    ASSERT_EQ(persist->Load(StreamWith(utf8Page).Get()), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* p) { return doc->get_charset(p); }), "utf-8");
    ASSERT_EQ(doc->put_charset(Bstr("gb2312")), S_OK);
    ComPtr<IStream> gbk;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, gbk.Put()), S_OK);
    ASSERT_EQ(persist->Save(gbk.Get(), TRUE), S_OK);
    // The four UTF-8 bytes F0 9F 98 80 are U+1F600, which is 128512 in decimal. The first
    // character of the paragraph exists in the target charset and is written directly.
    EXPECT_NE(StreamBytes(gbk.Get()).find("<p>中&#128512;</p>"), std::string::npos);
    EXPECT_EQ(doc->put_charset(Bstr("no-such-charset")), E_INVALIDARG);

    // InitNew resets the same object to an empty document, so the interfaces obtained earlier stay
    // usable.
    ASSERT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(BodyHtml(*page), "");
}

// Covers identity and lifetime: two requests for a page's document give the same object, and
// element interfaces that outlive their nodes report failure.
TEST(HtmlDocumentObject, OneObjectPerPageAndNoStaleElements) {
    auto page = MarkedPage("<p id=\"a\">x</p><p>y</p>");
    ComPtr<IDispatch> first, second;
    ASSERT_EQ(GetDocumentObject(page, first.Put()), S_OK);
    ASSERT_EQ(GetDocumentObject(page, second.Put()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    auto doc = first.As<IHTMLDocument2>();

    ComPtr<IHTMLElement> body;
    ASSERT_EQ(doc->get_body(body.Put()), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* p) { return body->get_tagName(p); }), "BODY");
    ComPtr<IHTMLElementCollection> all;
    ASSERT_EQ(doc->get_all(all.Put()), S_OK);
    VARIANT name, index;
    // An empty variant means no index is given, so the string in the first argument alone selects
    // the item, here by its id.
    VariantInit(&index);
    name.vt = VT_BSTR;
    name.bstrVal = AllocBstrFromAnsi("a");
    ComPtr<IDispatch> item;
    ASSERT_EQ(all->item(name, index, item.Put()), S_OK);
    VariantClear(&name);
    auto paragraph = item.As<IHTMLElement>();
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(Ansi([&](BSTR* p) { return paragraph->get_outerHTML(p); }), "<p id=\"a\">x</p>");

    // Replacing the body's content removes the paragraph: its interface fails instead of
    // touching freed memory.
    ASSERT_EQ(body->put_innerHTML(Bstr("<div>new</div>")), S_OK);
    // Names that are not names are refused; what innerHTML hands out has only valid ones.
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = AllocBstrFromAnsi("alert(1)");
    EXPECT_EQ(body->setAttribute(Bstr("x onclick"), value, 0), E_INVALIDARG);
    EXPECT_EQ(body->setAttribute(Bstr(""), value, 0), E_INVALIDARG);
    EXPECT_EQ(body->setAttribute(Bstr("data-x"), value, 0), S_OK);
    VariantClear(&value);
    // The markup holds an empty end tag and an attribute whose name begins with a quote. Neither
    // survives parsing, so the markup read back is just the div and a plain b.
    ASSERT_EQ(body->put_innerHTML(Bstr("<div>new</div></><b \"=x>b</b>")), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* p) { return body->get_innerHTML(p); }), "<div>new</div><b>b</b>");
    ASSERT_EQ(body->put_innerHTML(Bstr("<div>new</div>")), S_OK);
    BSTR text = nullptr;
    // The paragraph was removed by the first put_innerHTML, yet its interface is still held. It
    // must answer E_FAIL, also after further replacements.
    EXPECT_EQ(paragraph->get_innerText(&text), E_FAIL);
    EXPECT_EQ(Ansi([&](BSTR* p) { return body->get_innerHTML(p); }), "<div>new</div>");
    EXPECT_TRUE(page->Dirty());
    // So does every element after a new document is loaded.
    auto persist = doc.As<IPersistStreamInit>();
    ASSERT_EQ(persist->Load(StreamWith("<p>z</p>").Get()), S_OK);
    EXPECT_EQ(body->get_innerHTML(&text), E_FAIL);
}

// Checks the image collection with its address handling, then the body's presentation properties
// and its inline style.
TEST(HtmlDocumentObject, PicturesAndBody) {
    auto page = Page::Create(Document::Parse("<img src=\"img/a.png\"><p><img src=\"http://h/b.png\"></p><img src=\"img/a.png\">"),
                             "file:///C:/pages/emptymd.html");
    auto doc = DocumentOf(page);
    ComPtr<IHTMLElementCollection> images;
    ASSERT_EQ(doc->get_images(images.Put()), S_OK);
    LONG length = 0;
    ASSERT_EQ(images->get_length(&length), S_OK);
    ASSERT_EQ(length, 3);
    // Fetches an image anew by position. The lambda uses EXPECT because ASSERT needs a function
    // returning void.
    auto image = [&](LONG i) {
        VARIANT index, none;
        index.vt = VT_I4;
        index.lVal = i;
        VariantInit(&none);
        ComPtr<IDispatch> item;
        EXPECT_EQ(images->item(index, none, item.Put()), S_OK);
        return item.As<IHTMLImgElement>();
    };
    EXPECT_EQ(Ansi([&](BSTR* p) { return image(0)->get_src(p); }), "file:///C:/pages/img/a.png");
    EXPECT_EQ(Ansi([&](BSTR* p) { return image(1)->get_src(p); }), "http://h/b.png");
    ASSERT_EQ(image(2)->put_src(Bstr("http://up/a.png")), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* p) { return image(2)->get_src(p); }), "http://up/a.png");
    VARIANT beyond, none;
    beyond.vt = VT_I4;
    beyond.lVal = 3;
    VariantInit(&none);
    ComPtr<IDispatch> missing;
    // Index 3 is one past the last of three images. The call succeeds and gives a null item, so
    // callers have to test the pointer and not just the result code.
    EXPECT_EQ(images->item(beyond, none, missing.Put()), S_OK);
    EXPECT_FALSE(missing);

    ComPtr<IHTMLElement> bodyElement;
    ASSERT_EQ(doc->get_body(bodyElement.Put()), S_OK);
    auto body = bodyElement.As<IHTMLBodyElement>();
    ASSERT_TRUE(body);
    // The body element must not answer for an image interface, which As reports as an empty
    // pointer.
    EXPECT_FALSE(bodyElement.As<IHTMLImgElement>());
    VARIANT color;
    color.vt = VT_I4;
    // A numeric colour is read with red in the top byte, as 0xRRGGBB, and comes back as "#ff0000".
    // A COLORREF has the opposite order.
    color.lVal = 0xFF0000;
    ASSERT_EQ(body->put_bgColor(color), S_OK);
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = AllocBstrFromAnsi("blue");
    ASSERT_EQ(body->put_text(text), S_OK);
    VariantClear(&text);
    VARIANT got;
    ASSERT_EQ(body->get_bgColor(&got), S_OK);
    EXPECT_EQ(AnsiFromBstr(got.bstrVal), "#ff0000");
    VariantClear(&got);
    ASSERT_EQ(body->get_text(&got), S_OK);
    EXPECT_EQ(AnsiFromBstr(got.bstrVal), "blue");
    VariantClear(&got);
    ASSERT_EQ(body->put_background(Bstr("bg.png")), S_OK);
    ASSERT_EQ(body->put_bgProperties(Bstr("fixed")), S_OK);
    // Unlike an image's src, the background address comes back as it was written, without the page
    // address.
    EXPECT_EQ(Ansi([&](BSTR* p) { return body->get_background(p); }), "bg.png");
    EXPECT_EQ(Ansi([&](BSTR* p) { return body->get_bgProperties(p); }), "fixed");
    ComPtr<IHTMLStyle> style;
    ASSERT_EQ(bodyElement->get_style(style.Put()), S_OK);
    ASSERT_EQ(style->put_border(Bstr("none")), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* p) { return style->get_cssText(p); }), "border: none");
}

// Works with text ranges made from the selection. The bar in the marked text is the caret, so
// pasting starts between "hello" and the space.
TEST(HtmlDocumentObject, TextRangesPasteMoveAndSelect) {
    auto page = MarkedPage("<p>hello| world</p>");
    auto doc = DocumentOf(page);
    // Makes a new range from the present selection at each call. Edits move the caret, so the test
    // asks again instead of reusing an older range.
    auto range = [&] {
        ComPtr<IHTMLSelectionObject> selection;
        EXPECT_EQ(doc->get_selection(selection.Put()), S_OK);
        ComPtr<IDispatch> dispatch;
        EXPECT_EQ(selection->createRange(dispatch.Put()), S_OK);
        return dispatch.As<IHTMLTxtRange>();
    };
    // Pasting at the selection leaves the caret after what was pasted.
    ASSERT_EQ(range()->pasteHTML(Bstr("<b>\xD6\xD0</b>,")), S_OK);
    // The pasted bytes D6 D0 are one character in code page 936. The page's markup is UTF-8 and is
    // converted before the comparison.
    EXPECT_EQ(platform::Utf8ToCp936(BodyHtml(*page)), "<p>hello<b>中</b>, world</p>");
    Editor(*page).InsertText("!");
    EXPECT_EQ(platform::Utf8ToCp936(BodyHtml(*page)), "<p>hello<b>中</b>,! world</p>");

    auto r = range();
    LONG moved = 0;
    // A count far beyond the text stops at the end of the document. Moving the range does not move
    // the caret; select does, which is why the next insertion lands after "world".
    ASSERT_EQ(r->move(Bstr("character"), 2147483647, &moved), S_OK);
    ASSERT_EQ(r->select(), S_OK);
    Editor(*page).InsertText("?");
    EXPECT_EQ(platform::Utf8ToCp936(BodyHtml(*page)), "<p>hello<b>中</b>,! world?</p>");
    r = range();
    ASSERT_EQ(r->move(Bstr("character"), -2147483647, &moved), S_OK);
    // The text is now 5 letters, 1 Chinese character, ",! " as 3, 5 letters and "?", so 15
    // positions back to the start. Tags do not count.
    EXPECT_EQ(moved, -15);
    ASSERT_EQ(r->moveEnd(Bstr("character"), 6, &moved), S_OK);
    // Six characters from the start are "hello" and the Chinese character. The text form leaves
    // out the b element that the HTML form keeps.
    EXPECT_EQ(Ansi([&](BSTR* p) { return r->get_text(p); }), "hello中");
    EXPECT_EQ(Ansi([&](BSTR* p) { return r->get_htmlText(p); }), "hello<b>中</b>");
    ComPtr<IHTMLElement> parent;
    ASSERT_EQ(r->parentElement(parent.Put()), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* p) { return parent->get_tagName(p); }), "P");
    // Setting an empty text deletes what the range covers, and the emptied b element goes with it.
    ASSERT_EQ(r->put_text(Bstr("")), S_OK);
    EXPECT_EQ(platform::Utf8ToCp936(BodyHtml(*page)), "<p>,! world?</p>");
    EXPECT_EQ(r->move(Bstr("parsec"), 1, &moved), E_INVALIDARG);
}

// Runs the same bold command through both routes, IOleCommandTarget with numeric ids and the
// document's own methods with names.
TEST(HtmlDocumentObject, CommandTargetAndQueries) {
    auto page = MarkedPage("<p>[ab]</p>", false);
    auto doc = DocumentOf(page);
    auto target = doc.As<IOleCommandTarget>();
    OLECMD cmds[2] = {{IDM_BOLD, 0}, {IDM_PRINT, 0}};
    EXPECT_EQ(target->QueryStatus(nullptr, 2, cmds, nullptr), OLECMDERR_E_UNKNOWNGROUP);
    ASSERT_EQ(target->QueryStatus(&CGID_MSHTML, 2, cmds, nullptr), S_OK);
    // Before design mode is on, bold is known but not enabled, so just the supported flag is set.
    // Printing is not offered by this target and gets 0.
    EXPECT_EQ(cmds[0].cmdf, static_cast<DWORD>(OLECMDF_SUPPORTED));
    EXPECT_EQ(cmds[1].cmdf, 0u);
    doc->put_designMode(Bstr("On"));
    // Starts with the opposite of the expected answer, so a call that left it unwritten would be
    // noticed.
    VARIANT_BOOL state = VARIANT_TRUE;
    ASSERT_EQ(doc->queryCommandState(Bstr("Bold"), &state), S_OK);
    EXPECT_EQ(state, VARIANT_FALSE);
    VARIANT none;
    VariantInit(&none);
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(doc->execCommand(Bstr("bold"), VARIANT_FALSE, none, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    ASSERT_EQ(doc->queryCommandState(Bstr("Bold"), &state), S_OK);
    EXPECT_EQ(state, VARIANT_TRUE);
    EXPECT_EQ(doc->queryCommandState(Bstr("NoSuchCommand"), &state), E_INVALIDARG);
}

// Follows the window's event object from no event, through a click, to the loss of the clicked
// element.
TEST(HtmlDocumentObject, EventSourceOfTheWindow) {
    auto page = MarkedPage("<p>x</p>");
    auto doc = DocumentOf(page);
    ComPtr<IHTMLWindow2> window;
    ASSERT_EQ(doc->get_parentWindow(window.Put()), S_OK);
    ComPtr<IHTMLEventObj> event;
    ASSERT_EQ(window->get_event(event.Put()), S_OK);
    // Outside an event the call succeeds and gives null.
    EXPECT_FALSE(event);
    Node* p = page->Doc().Body()->Child(0);
    page->SetCurrentEvent({"click", p, 0, 1, 5, 6});
    ASSERT_EQ(window->get_event(event.Put()), S_OK);
    ASSERT_TRUE(event);
    EXPECT_EQ(Ansi([&](BSTR* b) { return event->get_type(b); }), "click");
    ComPtr<IHTMLElement> source;
    ASSERT_EQ(event->get_srcElement(source.Put()), S_OK);
    ASSERT_TRUE(source);
    EXPECT_EQ(Ansi([&](BSTR* b) { return source->get_tagName(b); }), "P");
    // The source left the tree: no element rather than a dangling one.
    page->Doc().Body()->RemoveChild(0);
    ASSERT_EQ(event->get_srcElement(source.Put()), S_OK);
    EXPECT_FALSE(source);
}

// Builds a document without a page of its own, writes markup into it and reads the result through
// tag lookup.
TEST(HtmlDocumentObject, WrittenPageAnsweredByTagName) {
    ComPtr<IHTMLDocument2> doc;
    ASSERT_EQ(CreateHtmlDocument(doc.Put()), S_OK);
    SAFEARRAY* text = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT page;
    page.vt = VT_BSTR;
    page.bstrVal = AllocBstrFromAnsi(
        "<html><head><title>结果</title><meta name=\"Keywords\" content=\"a,b\"></head><body>"
        "<h3><a href=\"/rel/x.html\">one</a></h3><script>var s;</script><span>百度为您找到相关结果约1,234个</span>"
        "</body></html>");
    LONG zero = 0;
    // SafeArrayPutElement stores a copy of the variant, so the original is cleared here and the
    // array frees its copy when destroyed.
    SafeArrayPutElement(text, &zero, &page);
    VariantClear(&page);
    ASSERT_EQ(doc->put_designMode(Bstr("on")), S_OK);
    ASSERT_EQ(doc->write(text), S_OK);
    SafeArrayDestroy(text);
    auto doc3 = doc.As<IHTMLDocument3>();
    ASSERT_TRUE(doc3);
    ComPtr<IHTMLElementCollection> links;
    ASSERT_EQ(doc3->getElementsByTagName(Bstr("a"), links.Put()), S_OK);
    LONG length = 0;
    links->get_length(&length);
    ASSERT_EQ(length, 1);
    VARIANT index, none;
    index.vt = VT_I4;
    index.lVal = 0;
    VariantInit(&none);
    ComPtr<IDispatch> item;
    ASSERT_EQ(links->item(index, none, item.Put()), S_OK);
    auto link = item.As<IHTMLElement>();
    VARIANT href;
    // The flag 2 asks for the attribute as written, so the relative address is not resolved.
    ASSERT_EQ(link->getAttribute(Bstr("href"), 2, &href), S_OK);
    EXPECT_EQ(AnsiFromBstr(href.bstrVal), "/rel/x.html");
    VariantClear(&href);
    ComPtr<IHTMLElement> parent;
    ASSERT_EQ(link->get_parentElement(parent.Put()), S_OK);
    EXPECT_EQ(Ansi([&](BSTR* b) { return parent->get_tagName(b); }), "H3");
    ComPtr<IHTMLElement> body;
    ASSERT_EQ(doc->get_body(body.Put()), S_OK);
    // The script's text is left out, and the end of the h3 block becomes a line break before the
    // span's text.
    EXPECT_EQ(Ansi([&](BSTR* b) { return body->get_innerText(b); }), "one\r\n百度为您找到相关结果约1,234个");
    EXPECT_EQ(Ansi([&](BSTR* b) { return doc->get_title(b); }), "结果");
    EXPECT_EQ(doc->close(), S_OK);
}
