// The HTML editor on the browser control, headless: readiness, editing commands, HTML and text in
// and out with GBK text, body colours, picture addresses, caret moves and pasting, the clipboard
// copy of its own, compose-settings and glyph texts, a new document after navigation, and the
// context-menu switch on several editors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "platform/html/browser/browser.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "veneer/htmleditctrl2.h"

namespace {

using veneer::CHtmlEditCtrl2;
using veneer::CWebBrowser2;

// Opens the protected members the tests look at.
class Editor : public CHtmlEditCtrl2 {
public:
    using CHtmlEditCtrl2::CopyEx;
    using CHtmlEditCtrl2::FormatComposeSettings;
    using CHtmlEditCtrl2::FormatGlyphEntry;
    using CHtmlEditCtrl2::PutHtmlAndTextToClipboard;
};

// A visible top-level window that serves as parent of the editors and as a place to park the focus
// away from them.
class Host : public CWnd {
public:
    Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

// Reads up to the first zero byte, so it suits text formats only. The result is empty when the
// clipboard cannot be opened, the format is absent or the block cannot be locked. The handle still
// belongs to the clipboard and is therefore unlocked but not freed.
std::string ClipboardBytes(UINT format) {
    std::string bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    if (HANDLE h = GetClipboardData(format)) {
        if (const char* p = static_cast<const char*>(GlobalLock(h))) {
            bytes = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return bytes;
}

// Replaces the whole clipboard with one text. Emptying it first also removes other formats, such
// as HTML left by an earlier copy. A failed assertion here leaves only this helper, and the
// calling test runs on.
void PutClipboardText(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Clipboard data has to be in a moveable block, and CF_TEXT ends with a zero byte, hence the
    // extra one. After SetClipboardData the system owns the block, so it is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// The value of a "Name:00000123" header field.
size_t HeaderField(const std::string& clip, const std::string& name) {
    // Searching with the colon finds the header field and not the "<!--StartFragment" marker
    // further down. "StartHTML:00000097" gives 97: base 10 is stated so that the leading zeros do
    // not make it octal, and parsing stops at the line end. A missing field gives npos.
    size_t at = clip.find(name + ":");
    if (at == std::string::npos) return std::string::npos;
    return std::strtoul(clip.c_str() + at + name.size() + 1, nullptr, 10);
}

class HtmlEditTest : public ::testing::Test {
protected:
    // An editor on a blank page in design mode.
    void MakeEditor(Editor& editor, int x = 0) {
        // The editor is 300 wide from x, so a second one at 310 stands beside the first without
        // overlapping it. Its parent is the fixture's host, which outlives editors declared in a
        // test body.
        ASSERT_TRUE(editor.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(x, 0, x + 300, 200), &host, 4027));
        ASSERT_TRUE(editor.Navigate("about:blank"));
        // Navigation finishes while messages are pumped. Design mode needs a loaded document, so
        // it has to wait for ready state 4, which means complete.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return editor.GetReadyState() == 4; }));
        ASSERT_EQ(editor.SetDesignMode(1), 1);
    }
    // Loads `html` (code page 936) and switches design mode on again.
    void Load(Editor& editor, const char* html) {
        ASSERT_EQ(editor.SetDocumentHTML(html), S_OK);
        editor.SetDesignMode(1);
    }
    // The second argument of GetDocumentBody chooses the form: 1 gives the plain text used here, 0
    // the HTML including the body tags.
    std::string BodyText(Editor& editor) {
        CString text;
        EXPECT_EQ(editor.GetDocumentBody(text, 1), S_OK);
        return text.GetString();
    }

    // Declared before the host so that the display exists when the host window is made and is
    // still there when that window goes.
    platform::testing::HeadlessDisplay display;
    Host host;
};

TEST_F(HtmlEditTest, NothingWorksBeforeTheBrowserHasADocument) {
    Editor windowless;  // no control window at all
    Editor editor;      // a control that has not loaded a page
    ASSERT_TRUE(editor.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &host, 4027));
    // Both stages must answer alike: an object without a window, and a control whose window exists
    // but which was not sent to a page.
    for (Editor* e : {&windowless, &editor}) {
        EXPECT_EQ(e->Bold(), E_FAIL);
        EXPECT_EQ(e->SetBookMark("b"), E_FAIL);  // needs "supported" only, which E_FAIL's bits carry
        EXPECT_EQ(e->SetCSSEditingLevel(1), E_FAIL);
        EXPECT_EQ(e->QueryStatus(IDM_BOLD), E_FAIL);
        EXPECT_EQ(e->IsBold(), 0);
        EXPECT_EQ(e->SetDesignMode(1), 0);
        // Starts as a non-null value to show that a failed GetDocument still clears the caller's
        // pointer, so that nobody releases a stale one.
        IHTMLDocument2* doc = reinterpret_cast<IHTMLDocument2*>(1);
        EXPECT_EQ(e->GetDocument(&doc), E_NOINTERFACE);
        EXPECT_EQ(doc, nullptr);
        EXPECT_EQ(e->GetEvent(nullptr), E_POINTER);
        CStringArray names;
        EXPECT_EQ(e->GetBlockFormatNames(names), E_FAIL);
        // On failure the out values differ: the body text is left as it was, while the colour
        // below is reset from 7 to 0. Callers may rely on either.
        CString text("unchanged");
        EXPECT_EQ(e->GetDocumentBody(text, 1), E_FAIL);
        EXPECT_STREQ(text, "unchanged");
        int color = 7;
        EXPECT_EQ(e->GetForeColor(color), E_FAIL);
        EXPECT_EQ(color, 0);
        // The latched-state getters must not read E_FAIL's bits as "on".
        bool on = true;
        EXPECT_EQ(e->GetShowAllTags(on), E_FAIL);
        EXPECT_FALSE(on);
        on = true;
        EXPECT_EQ(e->GetAbsolutePosition(on), E_FAIL);
        EXPECT_FALSE(on);
    }
}

TEST_F(HtmlEditTest, BoldOnABlankPageInDesignModeMakesTheSelectionBold) {
    Editor editor;
    MakeEditor(editor);
    EXPECT_EQ(editor.IsDesignMode(), 1);
    Load(editor, "<html><body><p>abc</p></body></html>");
    ASSERT_EQ(editor.SelectAll(), S_OK);
    // The baseline: without it the 1 after Bold could be a state that was there before.
    EXPECT_EQ(editor.IsBold(), 0);
    EXPECT_EQ(editor.Bold(), S_OK);
    EXPECT_EQ(editor.IsBold(), 1);
    CString html;
    ASSERT_EQ(editor.GetDocumentBody(html, 0), S_OK);
    std::string body = html.GetString();
    // Either tag is a valid result of the bold command, so the test does not depend on which one
    // the browser writes.
    EXPECT_TRUE(body.find("<b>abc</b>") != std::string::npos || body.find("<strong>abc</strong>") != std::string::npos)
        << body;
    // SetDesignMode returns whether the switch succeeded, not the new mode, hence 1 here even
    // though the mode is now off.
    EXPECT_EQ(editor.SetDesignMode(0), 1);
    EXPECT_EQ(editor.IsDesignMode(), 0);
}

TEST_F(HtmlEditTest, ValuesComeBackFromTheCommandsWithTheirTypes) {
    Editor editor;
    MakeEditor(editor);
    Load(editor, "<html><body><p>abc</p></body></html>");
    ASSERT_EQ(editor.SelectAll(), S_OK);
    // The commands act on the selection and the getters ask about it, so the selection made above
    // must last through all the pairs below.
    ASSERT_EQ(editor.SetFontFace("宋体"), S_OK);
    ASSERT_EQ(editor.SetFontSize(5), S_OK);
    // Three different bytes, so that swapping red and blue on the way to or from the browser would
    // show: 0x12, 0x34, 0x56 would come back as 0x56, 0x34, 0x12.
    ASSERT_EQ(editor.SetForeColor(static_cast<int>(RGB(0x12, 0x34, 0x56))), S_OK);
    CString face;
    ASSERT_EQ(editor.GetFontFace(face), S_OK);
    EXPECT_STREQ(face, "宋体");
    short size = 0;
    ASSERT_EQ(editor.GetFontSize(size), S_OK);
    EXPECT_EQ(size, 5);
    int color = 0;
    ASSERT_EQ(editor.GetForeColor(color), S_OK);
    EXPECT_EQ(static_cast<COLORREF>(color), RGB(0x12, 0x34, 0x56));

    // A ready document answers the latched bit of a switch as it was set.
    for (bool set : {true, false}) {
        ASSERT_EQ(editor.SetShowAllTags(set), S_OK);
        // Starts as the opposite of the expected answer, so a getter that does not write its
        // result fails in both rounds.
        bool on = !set;
        ASSERT_EQ(editor.GetShowAllTags(on), S_OK);
        EXPECT_EQ(on, set);
    }

    CStringArray names;
    // The names are appended to what the array already holds, so a caller who reuses an array has
    // to empty it first.
    names.Add("kept");
    ASSERT_EQ(editor.GetBlockFormatNames(names), S_OK);
    ASSERT_GT(names.GetSize(), 1);
    EXPECT_STREQ(names[0], "kept");
    EXPECT_STREQ(names[1], "Normal");
}

TEST_F(HtmlEditTest, HtmlAndTextInAndOutWithGbkTextAndTheDirtyFlag) {
    Editor editor;
    MakeEditor(editor);
    Load(editor, "<html><head><title>标题</title></head><body><p>中文 text</p></body></html>");
    // Setting the HTML from code and switching design mode on does not count as an edit. S_FALSE
    // is a success code too, so the dirty state has to be compared with S_OK and not tested with
    // SUCCEEDED.
    EXPECT_EQ(editor.GetIsDirty(), S_FALSE);
    EXPECT_EQ(BodyText(editor), "中文 text");
    CString body, title, html;
    ASSERT_EQ(editor.GetDocumentBody(body, 0), S_OK);
    EXPECT_STREQ(body, "<body><p>中文 text</p></body>");
    ASSERT_EQ(editor.GetDocumentTitle(title), S_OK);
    EXPECT_STREQ(title, "标题");
    ASSERT_EQ(editor.GetDocumentHTML(html, FALSE), S_OK);
    EXPECT_NE(std::string(html.GetString()).find("<p>中文 text</p>"), std::string::npos) << html.GetString();

    ASSERT_EQ(editor.SelectAll(), S_OK);
    ASSERT_EQ(editor.Italic(), S_OK);
    EXPECT_EQ(editor.GetIsDirty(), S_OK);
    // The second argument decides whether reading the HTML also clears the dirty flag. With FALSE
    // the document still counts as changed, with TRUE it counts as saved.
    ASSERT_EQ(editor.GetDocumentHTML(html, FALSE), S_OK);
    EXPECT_EQ(editor.GetIsDirty(), S_OK);  // saved without clearing
    ASSERT_EQ(editor.GetDocumentHTML(html, TRUE), S_OK);
    EXPECT_EQ(editor.GetIsDirty(), S_FALSE);

    // An empty document still has its body.
    ASSERT_EQ(editor.NewDocument(), S_OK);
    ASSERT_EQ(editor.GetDocumentBody(body, 0), S_OK);
    EXPECT_STREQ(body, "<body></body>");
}

TEST_F(HtmlEditTest, BodyColoursAndBackground) {
    Editor editor;
    MakeEditor(editor);
    Load(editor,
         "<html><body bgcolor=\"#ff0000\" text=\"#00ff00\" background=\"bg.png\" bgproperties=\"fixed\" "
         "style=\"margin: 0px\"><p>x</p></body></html>");
    CString value;
    ASSERT_EQ(editor.GetBodyBackgroundColor(value), S_OK);
    EXPECT_STREQ(value, "#ff0000");
    ASSERT_EQ(editor.GetBodyTextColor(value), S_OK);
    EXPECT_STREQ(value, "#00ff00");
    ASSERT_EQ(editor.GetBodyBackgroundImage(value), S_OK);
    // The address comes back as it stands in the attribute, not resolved to a full one.
    EXPECT_STREQ(value, "bg.png");
    ASSERT_EQ(editor.SetBodyBackgroundImage("其他.png"), S_OK);
    ASSERT_EQ(editor.GetBodyBackgroundImage(value), S_OK);
    EXPECT_STREQ(value, "其他.png");
    ASSERT_EQ(editor.GetBodyProperties(value), S_OK);
    EXPECT_STREQ(value, "fixed");
    ASSERT_EQ(editor.GetBodyBackgroundCSSText(value), S_OK);
    // Looks only for the property name, because the browser may write the style text with other
    // spacing than the source.
    EXPECT_NE(std::string(value.GetString()).find("margin"), std::string::npos) << value.GetString();
}

TEST_F(HtmlEditTest, PictureAddressesAreAppendedAndEveryEqualOneIsReplaced) {
    Editor editor;
    MakeEditor(editor);
    // One address occurs twice, the second time inside a paragraph, so both the order of the list
    // and the replacement of repeated addresses can be seen.
    Load(editor,
         "<html><body><img src=\"http://h/a.png\"><img src=\"http://h/b.png\"><p><img src=\"http://h/a.png\">"
         "</p></body></html>");
    CStringArray urls;
    urls.Add("kept");
    ASSERT_EQ(editor.GetURLsOfAllImages(urls), S_OK);
    // The one entry already there plus three pictures: equal addresses are listed again and not
    // merged.
    ASSERT_EQ(urls.GetSize(), 4);
    EXPECT_STREQ(urls[0], "kept");
    EXPECT_STREQ(urls[1], "http://h/a.png");
    EXPECT_STREQ(urls[2], "http://h/b.png");
    EXPECT_STREQ(urls[3], "http://h/a.png");

    ASSERT_EQ(editor.ReplaceImageURL("http://h/a.png", "http://h/c.png"), S_OK);
    // An address that matches no picture is no error: the call returns S_OK and b.png stays as it
    // is in the list below.
    ASSERT_EQ(editor.ReplaceImageURL("http://h/B.png", "http://h/x.png"), S_OK);  // letter case counts
    urls.RemoveAll();
    ASSERT_EQ(editor.GetURLsOfAllImages(urls), S_OK);
    ASSERT_EQ(urls.GetSize(), 3);
    EXPECT_STREQ(urls[0], "http://h/c.png");
    EXPECT_STREQ(urls[1], "http://h/b.png");
    EXPECT_STREQ(urls[2], "http://h/c.png");
    EXPECT_EQ(editor.ReplaceImageURL(nullptr, "x"), E_INVALIDARG);
}

TEST_F(HtmlEditTest, CaretMovesAndPastingLeavesTheCaretAfterThePastedText) {
    Editor editor;
    MakeEditor(editor);
    Load(editor, "<html><body><p>abc</p></body></html>");
    // The blank selection left by loading is not relied on; the caret is placed explicitly before
    // the first paste.
    ASSERT_EQ(editor.MoveCursorPosition(CHtmlEditCtrl2::MoveToEnd), S_OK);
    ASSERT_EQ(editor.PasteHTMLAtCurrentSelection("<b>中</b>", 1), S_OK);
    EXPECT_EQ(BodyText(editor), "abc中");
    ASSERT_EQ(editor.PasteHTMLAtCurrentSelection("<i>XY</i>", 1), S_OK);
    EXPECT_EQ(BodyText(editor), "abc中XY");

    ASSERT_EQ(editor.MoveCursorPosition(CHtmlEditCtrl2::MoveToStart), S_OK);
    ASSERT_EQ(editor.PasteHTMLAtCurrentSelection("1", 1), S_OK);
    // "2" lands behind "1" because each paste leaves the caret after what it inserted. Were the
    // caret left in front, the text would begin with "21".
    ASSERT_EQ(editor.PasteHTMLAtCurrentSelection("2", 1), S_OK);
    EXPECT_EQ(BodyText(editor), "12abc中XY");
    // The count runs from the current caret, not from the start of the text. The caret stands
    // after "12", two steps pass "ab", and the dash gives "12ab-c". Counted from the start it
    // would give "12-abc".
    ASSERT_EQ(editor.MoveCursorPosition(CHtmlEditCtrl2::MoveByCount, 2), S_OK);
    ASSERT_EQ(editor.PasteHTMLAtCurrentSelection("-", 1), S_OK);
    EXPECT_EQ(BodyText(editor), "12ab-c中XY");
    EXPECT_EQ(editor.PasteHTMLAtCurrentSelection(nullptr, 1), E_INVALIDARG);
}

TEST_F(HtmlEditTest, HtmlClipboardTextHasExactOffsets) {
    ASSERT_EQ(Editor::PutHtmlAndTextToClipboard("<b>x</b>", "x"), S_OK);
    // The offsets count bytes from the beginning of the text. The five header lines take 13 + 20 +
    // 18 + 24 + 22 = 97 bytes, where the HTML starts. "<html><body>" with its line end adds 14, so
    // the fragment starts at 111. The start marker takes 23 and the content 10, so it ends at 144,
    // and the remaining 36 bytes lead to 180. The fragment thus includes the start marker but not
    // the end marker. A change to the header's wording moves all four numbers.
    EXPECT_EQ(ClipboardBytes(RegisterClipboardFormatA("HTML Format")),
              "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000180\r\nStartFragment:00000111\r\n"
              "EndFragment:00000144\r\n<html><body>\r\n<!--StartFragment -->\r\n<b>x</b>\r\n"
              "<!--EndFragment-->\r\n</body>\r\n</html>");
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "x");
}

TEST_F(HtmlEditTest, OwnCopyPutsHtmlFormatInUtf8AndAnsiText) {
    Editor editor;
    MakeEditor(editor);
    Load(editor, "<html><body><p>甲<b>bold</b>乙</p></body></html>");
    ASSERT_EQ(editor.SelectAll(), S_OK);
    ASSERT_EQ(editor.CopyEx(0), S_OK);

    std::string clip = ClipboardBytes(RegisterClipboardFormatA("HTML Format"));
    // A search backwards from position 0 can match only at the very beginning, so this is a prefix
    // test.
    ASSERT_EQ(clip.rfind("Version:0.9\r\n", 0), 0u) << clip;
    // Follows each offset into the text instead of comparing numbers, so it holds for content of
    // any length. A missing field gives npos, and comparing there throws, which fails the test as
    // well.
    EXPECT_EQ(clip.compare(HeaderField(clip, "StartHTML"), 6, "<html>"), 0);
    EXPECT_EQ(HeaderField(clip, "EndHTML"), clip.size());
    EXPECT_EQ(clip.compare(HeaderField(clip, "StartFragment"), 17, "<!--StartFragment"), 0);
    EXPECT_EQ(clip.compare(HeaderField(clip, "EndFragment"), 15, "<!--EndFragment"), 0);
    std::string fragment = clip.substr(HeaderField(clip, "StartFragment"),
                                       HeaderField(clip, "EndFragment") - HeaderField(clip, "StartFragment"));
    // The HTML format carries UTF-8 while CF_TEXT carries code page 936, so the expected character
    // is converted for this check but not for the plain text below.
    EXPECT_NE(fragment.find(platform::Cp936ToUtf8("甲")), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("bold"), std::string::npos) << fragment;
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "甲bold乙");
    EXPECT_EQ(BodyText(editor), "甲bold乙");  // a copy leaves the document alone

    // Whichever path Copy takes, the text reaches the clipboard.
    PutClipboardText("sentinel");
    ASSERT_EQ(editor.SelectAll(), S_OK);
    // The sentinel placed before makes this meaningful: without it the text of the earlier CopyEx
    // would still be there and a Copy that did nothing would pass.
    EXPECT_EQ(editor.Copy(), S_OK);
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "甲bold乙");

    // The own cut removes the selection.
    ASSERT_EQ(editor.SelectAll(), S_OK);
    // The argument 1 turns the copy into a cut. The text must be on the clipboard afterwards
    // although it has left the document.
    ASSERT_EQ(editor.CopyEx(1), S_OK);
    EXPECT_EQ(BodyText(editor), "");
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "甲bold乙");
}

TEST_F(HtmlEditTest, CutWithNothingSelectedFailsAndLeavesTheClipboard) {
    Editor editor;
    MakeEditor(editor);
    Load(editor, "<html><body><p>abc</p></body></html>");
    // Collapses the selection to a caret, which is the state in which there is nothing to cut.
    ASSERT_EQ(editor.MoveCursorPosition(CHtmlEditCtrl2::MoveToEnd), S_OK);
    PutClipboardText("sentinel");
    // Both ways of cutting must refuse before they empty the clipboard, or the user would lose its
    // content to a command that did nothing.
    EXPECT_EQ(editor.Cut(), E_FAIL);
    EXPECT_EQ(editor.CopyEx(1), E_FAIL);
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "sentinel");
    EXPECT_EQ(BodyText(editor), "abc");
}

TEST_F(HtmlEditTest, ComposeSettingsAndGlyphTexts) {
    struct Case {
        const char* face;
        short size;
        COLORREF fore, back;
        bool bold, italic, underline;
        const char* expected;
    };
    // The fields are bold, italic, underline, size, text colour, background colour and face. A
    // colour of 0xFF000000 and a null face leave their field empty but keep its comma, so the
    // positions do not move. Colour 0 is real black and is written as 0.0.0.
    const Case cases[] = {
        {"宋体", 3, RGB(1, 2, 3), RGB(255, 0, 128), true, false, true, "1,0,1,3,1.2.3,255.0.128,宋体"},
        {nullptr, 7, 0xFF000000, 0xFF000000, false, true, false, "0,1,0,7,,,"},
        {"Arial", 1, 0, 0xFF000000, false, false, false, "0,0,0,1,0.0.0,,Arial"},
    };
    for (const Case& c : cases) {
        CString text;
        ASSERT_TRUE(Editor::FormatComposeSettings(text, c.face, c.size, c.fore, c.back, c.bold, c.italic, c.underline));
        EXPECT_STREQ(text, c.expected);
    }
    CString text;
    // A face name of 600 characters is refused with false instead of being cut short.
    EXPECT_FALSE(Editor::FormatComposeSettings(text, std::string(600, 'a').c_str(), 3, 0, 0, false, false, false));

    // Uses the highest accepted value for each of the four choices: 2, 3, 3 and 4. The last two
    // arguments, 16 and 9, are written twice in the entry.
    ASSERT_TRUE(Editor::FormatGlyphEntry(text, "b", "http://h/g.png", 2, 3, 3, 4, 16, 9));
    EXPECT_STREQ(text, "%%b^^%%http://h/g.png^^%%2^^%%3^^%%3^^%%4^^%%16^^%%9^^%%16^^%%9^^**");
    struct Bad {
        const char* tag;
        const char* url;
        unsigned short type, align, pos, dir;
    };
    // Each row has a single fault: a null text, or one choice that is one above its highest
    // accepted value, such as type 3 or dir 5.
    const Bad bad[] = {{nullptr, "u", 0, 0, 0, 0}, {"t", nullptr, 0, 0, 0, 0}, {"t", "u", 3, 0, 0, 0},
                       {"t", "u", 0, 4, 0, 0},     {"t", "u", 0, 0, 4, 0},     {"t", "u", 0, 0, 0, 5}};
    // This editor has no window, so E_INVALIDARG instead of E_FAIL shows that the arguments are
    // checked before the browser is needed.
    Editor editor;
    for (const Bad& b : bad) {
        EXPECT_FALSE(Editor::FormatGlyphEntry(text, b.tag, b.url, b.type, b.align, b.pos, b.dir, 1, 1));
        EXPECT_EQ(editor.AddToGlyphTable(b.tag, b.url, b.type, b.align, b.pos, b.dir, 1, 1), E_INVALIDARG);
    }
}

TEST_F(HtmlEditTest, OperationsFollowTheBrowserToANewPage) {
    platform::testing::ScopedTempFolder folder;
    std::string page = folder.Path() + "/second.html";
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the browser opens it.
    std::ofstream(page) << "<html><body><p>second</p></body></html>";

    Editor editor;
    MakeEditor(editor);
    Load(editor, "<html><body><p>first</p></body></html>");
    EXPECT_EQ(BodyText(editor), "first");

    // As the compose pages do: design mode on again when the new page has arrived.
    int completed = 0, designModeSet = 0;
    // Registered after the blank page has loaded, so that first navigation is not counted. The
    // handler calls back into the editor from inside the event, which shows that the new document
    // is already reachable then.
    ASSERT_NE(editor.AdviseEvents([&](DISPID id, DISPPARAMS*) {
        if (id != DISPID_NAVIGATECOMPLETE2) return;
        ++completed;
        designModeSet = editor.SetDesignMode(1);
    }),
              0u);
    ASSERT_TRUE(editor.Navigate(("file://" + page).c_str()));
    // Waits for the event as well as the ready state, because right after Navigate the state could
    // still be that of the old page. A second completion event would make the count 2 and fail the
    // wait.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return completed == 1 && editor.GetReadyState() == 4; }));
    EXPECT_EQ(designModeSet, 1);
    EXPECT_EQ(editor.IsDesignMode(), 1);
    EXPECT_EQ(BodyText(editor), "second");
    // Editing commands must reach the new document. An editor that held on to the document from
    // before the navigation would still work on "first".
    ASSERT_EQ(editor.SelectAll(), S_OK);
    ASSERT_EQ(editor.Bold(), S_OK);
    CString html;
    ASSERT_EQ(editor.GetDocumentBody(html, 0), S_OK);
    EXPECT_NE(std::string(html.GetString()).find("second</"), std::string::npos);
    EXPECT_EQ(std::string(html.GetString()).find("first"), std::string::npos);
}

TEST_F(HtmlEditTest, HideContextMenuCoversEveryEditor) {
    Editor first, second;
    MakeEditor(first, 0);
    MakeEditor(second, 310);
    HWND docs[2] = {platform::html::Browser::FromWindow(first)->DocumentWindow(),
                    platform::html::Browser::FromWindow(second)->DocumentWindow()};
    ASSERT_TRUE(docs[0] && docs[1]);
    // One document window per control (the framework's creation replay must not make another).
    EXPECT_EQ(GetWindow(first, GW_CHILD), docs[0]);
    EXPECT_EQ(GetWindow(docs[0], GW_HWNDNEXT), nullptr);
    // Read before the first replacement, because afterwards the window no longer reports its own
    // procedure.
    auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtr(docs[0], GWLP_WNDPROC));

    first.HideContextMenu();
    second.HideContextMenu();
    second.HideContextMenu();  // a covered window is not wrapped again
    auto replaced = reinterpret_cast<LONG_PTR>(&CWebBrowser2::ControlSubclassProc);
    EXPECT_EQ(GetWindowLongPtr(docs[0], GWLP_WNDPROC), replaced);
    EXPECT_EQ(GetWindowLongPtr(docs[1], GWLP_WNDPROC), replaced);
    // The saved procedure is static and shared by the editors. Had the third call wrapped a
    // covered window again, this would hold the replacement itself, and forwarding a message would
    // call itself without end.
    EXPECT_EQ(CWebBrowser2::m_OrigControlProc, original);

    for (HWND doc : docs) {
        ::SetFocus(host);
        // The right press is swallowed, so no menu opens, but it must still give the document the
        // focus. The focus is moved to the host first so that this can be seen.
        EXPECT_EQ(SendMessage(doc, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5)), 0);
        EXPECT_EQ(::GetFocus(), doc);
        EXPECT_EQ(SendMessage(doc, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5)), 0);
        EXPECT_EQ(SendMessage(doc, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(5, 5)), 0);
    }
    // Everything else still reaches the document window's own procedure: typing edits the page.
    Load(second, "<html><body><p>ab</p></body></html>");
    ASSERT_EQ(second.MoveCursorPosition(CHtmlEditCtrl2::MoveToEnd), S_OK);
    ::SetFocus(docs[1]);
    SendMessage(docs[1], WM_CHAR, 'c', 0);
    EXPECT_EQ(BodyText(second), "abc");
}

TEST_F(HtmlEditTest, ADialogItemWithTheClassIdBindsToTheEditor) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 200;
    t.cy = 120;
    platform::ui::DialogItem item;
    item.id = 4027;
    // The class id in place of a window class makes the dialog create the browser control for this
    // item.
    item.className = platform::html::kBrowserClassId;
    item.style = WS_VISIBLE;
    item.x = 5;
    item.y = 5;
    item.cx = 165;
    item.cy = 81;
    t.items.push_back(item);
    // Registration is global to the process, so the template is removed again at the end, after
    // the dialog window is gone.
    platform::ui::RegisterDialogTemplate(4025, t);

    class Page : public CDialog {
    public:
        Page() : CDialog(4025) {}
        Editor editor;

    protected:
        // Runs during Create, when the dialog first exchanges its data, and attaches the editor
        // object to the control made from the template. That is why the handle can be checked
        // straight after Create, with no Create call on the editor.
        void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 4027, editor); }
    } page;
    ASSERT_TRUE(page.Create(4025, &host));
    ASSERT_NE(page.editor.m_hWnd, nullptr);
    ASSERT_TRUE(page.editor.Navigate("about:blank"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return page.editor.GetReadyState() == 4; }));
    EXPECT_EQ(page.editor.SetDesignMode(1), 1);
    CString body;
    EXPECT_EQ(page.editor.GetDocumentBody(body, 0), S_OK);
    page.DestroyWindow();
    platform::ui::UnregisterDialogTemplate(4025);
}

// The key procedure acts on key-downs only: a press seen as down and up runs once, a lone up or
// a character message does nothing, whatever came before.
TEST_F(HtmlEditTest, KeyProcRunsTheCommandOncePerPressOnTheKeyDown) {
    struct Step {
        UINT message;
        int key;
    };
    // Ctrl is not part of a step, since the key procedure receives only the message and the key;
    // it is held on the headless keyboard instead. In "PP" the first paste replaces the selected
    // "ab" and the second goes in behind it. The '.' row matters because its character code, 46,
    // equals VK_DELETE, so only the message tells them apart.
    const struct {
        const char* name;
        bool ctrl;
        std::vector<Step> steps;
        const char* body;  // after select-all of "ab" with "P" on the clipboard
    } cases[] = {
        {"ctrl V down and up pastes once", true, {{WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}}, "P"},
        {"lower-case v", true, {{WM_KEYDOWN, 'v'}, {WM_KEYUP, 'v'}}, "P"},
        {"two presses paste twice", true, {{WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}, {WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}}, "PP"},
        {"a lone key-up does nothing", true, {{WM_KEYUP, 'V'}}, "ab"},
        {"stray ups never shift the next press", true, {{WM_KEYUP, 'V'}, {WM_KEYUP, 'C'}, {WM_KEYDOWN, 'V'}}, "P"},
        {"V without ctrl", false, {{WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}}, "ab"},
        {"delete without ctrl", false, {{WM_KEYDOWN, VK_DELETE}, {WM_KEYUP, VK_DELETE}}, ""},
        {"delete with ctrl", true, {{WM_KEYDOWN, VK_DELETE}}, ""},
        {"a typed '.' is a character, not Delete", false, {{WM_CHAR, 46}}, "ab"},
        {"ctrl X cuts", true, {{WM_KEYDOWN, 'X'}, {WM_KEYUP, 'X'}}, ""},
        {"ctrl X then ctrl Z undoes", true, {{WM_KEYDOWN, 'X'}, {WM_KEYUP, 'X'}, {WM_KEYDOWN, 'Z'}}, "ab"},
        {"other ctrl keys", true, {{WM_KEYDOWN, 'Q'}, {WM_KEYDOWN, VK_RETURN}}, "ab"},
    };
    Editor editor;
    MakeEditor(editor);
    editor.SetFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(editor, "<html><body><p>ab</p></body></html>");
        // Page, clipboard and selection are set anew for each case, because the editor is shared
        // and the cut cases change all three.
        PutClipboardText("P");
        ASSERT_EQ(editor.SelectAll(), S_OK);
        if (c.ctrl) platform::ui::headless::KeyDown(VK_CONTROL);
        // Lets the key state arrive before the procedure asks for it, and the same after the
        // release, so that Ctrl does not leak into the next case.
        platform::ui::PumpPending();
        // The answer is 1 for steps that run a command and for ignored ones alike, so it does not
        // tell whether anything happened.
        for (const Step& step : c.steps) EXPECT_EQ(veneer::HtmlEditKeyProc(&editor, step.message, step.key), 1);
        if (c.ctrl) platform::ui::headless::KeyUp(VK_CONTROL);
        platform::ui::PumpPending();
        EXPECT_EQ(BodyText(editor), c.body);
    }

    // Ctrl+C: the down copies, the up leaves the clipboard alone.
    Load(editor, "<html><body><p>cd</p></body></html>");
    ASSERT_EQ(editor.SelectAll(), S_OK);
    PutClipboardText("sentinel");
    platform::ui::headless::KeyDown(VK_CONTROL);
    platform::ui::PumpPending();
    veneer::HtmlEditKeyProc(&editor, WM_KEYDOWN, 'C');
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "cd");
    // The down has just put "cd" there, so a second copy on the up would go unnoticed without a
    // fresh sentinel.
    PutClipboardText("sentinel");
    veneer::HtmlEditKeyProc(&editor, WM_KEYUP, 'C');
    EXPECT_EQ(ClipboardBytes(CF_TEXT), "sentinel");
    platform::ui::headless::KeyUp(VK_CONTROL);
    platform::ui::PumpPending();
    // A null editor is accepted and answered like any other call.
    EXPECT_EQ(veneer::HtmlEditKeyProc(nullptr, WM_KEYDOWN, 'C'), 1);
}

}  // namespace
