// The browser window on the headless display: navigation and its events, http(s) loads, links,
// design-mode input, the document window's subclassing, scrolling and hosting by class id.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/cdialog.h"
#include "platform/base/codepage.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/html/browser/browser.h"
#include "platform/html/document/page.h"
#include "platform/html/editing/editing.h"
#include "platform/html/layout/view.h"
#include "platform/html/objects/mshtml.h"
#include "platform/net/posix_io.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/html_loopback_site.h"
#include "platform/testing/html_view_util.h"
#include "platform/testing/message_names.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/activex.h"
#include "platform/ui/caret.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"

namespace {

using namespace platform::html;
using platform::ui::PumpUntil;
using view_test::First;
using view_test::TextIn;
using view_test::U8;
namespace headless = platform::ui::headless;

// An event sink that records what the browser fires.
class Sink final : public platform::com::ComObject<IDispatch> {
public:
    // One fired event. The fields keep their defaults when the arguments do not have the expected
    // shape, so a test sees an empty address instead of a misread union.
    struct Call {
        DISPID id;
        bool hasDispatch;
        std::string url;
    };
    // In firing order; the tests check both the count and the order.
    std::vector<Call> calls;

    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Copies what it needs out of the arguments during the call and keeps no pointer, so nothing
    // has to be referenced or released afterwards.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Call c{id, false, {}};
        if (params && params->cArgs == 2) {
            // Automation passes arguments last first: rgvarg[1] is the event's first argument, the
            // object, and rgvarg[0] its second, the address.
            c.hasDispatch = params->rgvarg[1].vt == VT_DISPATCH && params->rgvarg[1].pdispVal;
            const VARIANT& u = params->rgvarg[0];
            // The address comes as a reference to a VARIANT that holds a BSTR. Both type tags are
            // checked before the union is read.
            if (u.vt == (VT_BYREF | VT_VARIANT) && u.pvarVal->vt == VT_BSTR)
                c.url = platform::com::AnsiFromBstr(u.pvarVal->bstrVal);
        }
        // Recorded whatever the arguments were, so an unexpected event shows up in the count.
        calls.push_back(c);
        return S_OK;
    }
};

// Runs on the host window when posted: work to do once a modal loop is pumping.
constexpr UINT kRunLater = WM_APP + 7;
// Set by a test before it posts kRunLater to the host; each post uses it up.
std::function<void()> g_later;
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRunLater && g_later) {
        // Moved to a local first, so work that sets g_later again does not replace the callable
        // while it is running.
        auto run = std::move(g_later);
        run();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A 400 by 300 host popup with a browser control filling it. The display is a member declared
// before the handles, so it exists before SetUp makes the first window and outlives TearDown.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The control's class has to be registered before CreateWindowExA can name it below.
        RegisterBrowserClass();
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "BrowserTestHost";
        // The result is not checked: SetUp runs for each test, and a name still registered from an
        // earlier one is no failure here.
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "BrowserTestHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
        control = CreateWindowExA(0, kBrowserClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, host,
                                  reinterpret_cast<HMENU>(100), nullptr, nullptr);
        browser = Browser::FromWindow(control);
        // A fatal failure in SetUp keeps the test body from running, so the tests use the pointer
        // without checking it again.
        ASSERT_NE(browser, nullptr);
    }
    // The opener is static and so outlives a test, while the one set below captures a local of its
    // test by reference; it must not stay behind.
    void TearDown() override { Browser::SetExternalOpener(nullptr); }

    HWND Doc() const { return browser->DocumentWindow(); }
    // Needs a loaded page. It is looked up on each call because a navigation can put another page
    // in place.
    Page& CurrentPage() const { return *browser->CurrentPage(); }

    // Client point of the caret place `offset` in `text` (after a layout).
    POINT PointOf(Node* text, size_t offset) {
        RECT r{};
        // EXPECT and not ASSERT, since ASSERT can only return from a void function.
        EXPECT_TRUE(browser->CurrentView()->CaretRect({text, offset}, &r));
        // CaretRect answers in page coordinates and the mouse helpers take client ones, so the
        // scroll offset comes off. The 2 moves the point off the line's top edge: a caret top of
        // 40 with a scroll of 30 gives y = 12.
        return POINT{r.left, r.top + 2 - browser->ScrollY()};
    }

    platform::testing::HeadlessDisplay display;
    HWND host = nullptr;
    HWND control = nullptr;
    Browser* browser = nullptr;
};

TEST(HtmlBrowserUrls, ResolvesTheSuitesAddressFormsAndRefusesOthers) {
    struct Case {
        const char* url;
        UrlKind kind;
        const char* native;
    } cases[] = {
        {"about:blank", UrlKind::kBlank, ""},
        {"", UrlKind::kBlank, ""},
        {"file:///C:/pages/a.html", UrlKind::kFile, "/pages/a.html"},
        {"file:////opt/lmr\\emptymd.html", UrlKind::kFile, "/opt/lmr/emptymd.html"},
        {"file:///opt/lmr\\sub\\clear.html", UrlKind::kFile, "/opt/lmr/sub/clear.html"},
        {"file://localhost/opt/a%20b.html", UrlKind::kFile, "/opt/a b.html"},
        {"/opt/lmr/page.html", UrlKind::kFile, "/opt/lmr/page.html"},
        {"D:\\pages\\b.html", UrlKind::kFile, "/pages/b.html"},
        {"http://127.0.0.1:8080/x", UrlKind::kHttp, ""},
        {"HTTPS://example.com/", UrlKind::kHttp, ""},
        {"javascript:alert(1)", UrlKind::kRefused, ""},
        {"vbscript:msgbox", UrlKind::kRefused, ""},
        {"mailto:a@b.c", UrlKind::kRefused, ""},
        {"ftp://example.com/f", UrlKind::kRefused, ""},
        {"file://fileserver/share/a.html", UrlKind::kRefused, ""},
        {"about:config", UrlKind::kRefused, ""},
        {"http://", UrlKind::kRefused, ""},
    };
    for (const Case& c : cases) {
        ResolvedUrl r = ResolveUrl(c.url);
        EXPECT_EQ(r.kind, c.kind) << c.url;
        // The path matters for files only; the empty strings in the other rows are not compared.
        if (c.kind == UrlKind::kFile) {
            EXPECT_EQ(r.nativePath, c.native) << c.url;
        }
    }
}

// A file load finishes inside Navigate, so everything is checked without pumping messages, unlike
// the http test below.
TEST_F(BrowserTest, NavigatesAFileUrlWithBackslashesAndTellsAdvisedSinks) {
    platform::testing::ScopedTempFolder folder;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the browser reads it.
    std::ofstream(folder.Path() + "/emptymd.html") << "<html><body><p>hello</p></body></html>";
    platform::com::ComPtr<Sink> sink(new Sink);
    platform::com::ComPtr<Sink> gone(new Sink);
    DWORD cookie = browser->Advise(sink.Get());
    // A second sink, advised and then removed, shows that Unadvise takes away just the one its
    // cookie names.
    DWORD goneCookie = browser->Advise(gone.Get());
    ASSERT_NE(cookie, 0u);
    ASSERT_TRUE(browser->Unadvise(goneCookie));
    std::string loadedUrl;
    browser->SetLoadedCallback([&](const std::string& url) { loadedUrl = url; });

    ASSERT_TRUE(browser->Navigate("file:///" + folder.Path() + "\\emptymd.html"));
    ASSERT_NE(browser->CurrentPage(), nullptr);
    EXPECT_EQ(InnerText(*CurrentPage().Doc().Body()), "hello");
    EXPECT_EQ(browser->ReadyState(), kReadyComplete);
    // Fatal on a mismatch, because the next lines index into the list.
    ASSERT_EQ(sink->calls.size(), 2u);
    EXPECT_EQ(sink->calls[0].id, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(sink->calls[1].id, DISPID_DOCUMENTCOMPLETE);
    EXPECT_TRUE(sink->calls[0].hasDispatch);
    EXPECT_EQ(sink->calls[0].url, "file://" + folder.Path() + "/emptymd.html");
    EXPECT_EQ(loadedUrl, sink->calls[0].url);
    EXPECT_TRUE(gone->calls.empty());

    // A refused address changes nothing.
    Page* before = browser->CurrentPage();
    for (const char* bad : {"javascript:alert(1)", "mailto:x@y.z", "file:///no/such/file.html"})
        EXPECT_FALSE(browser->Navigate(bad)) << bad;
    // The same Page object, so the refused calls did not even load an equal page afresh; the
    // sink's count stays at two as well.
    EXPECT_EQ(browser->CurrentPage(), before);
    EXPECT_EQ(sink->calls.size(), 2u);
    browser->Unadvise(cookie);
}

TEST_F(BrowserTest, LoadsHttpPagesAndPicturesWithoutBlockingTheWindow) {
    view_test::LoopbackSite site;
    platform::gfx::SurfacePtr red = platform::testing::SolidSurface(8, 6, RGB(255, 0, 0));
    std::vector<uint8_t> png;
    ASSERT_TRUE(platform::gfx::EncodePicture(red.get(), platform::gfx::PictureFormat::Png, 0, png));
    site.Add("/pic.png", "image/png", std::string(png.begin(), png.end()));
    site.Add("/page.html", "text/html; charset=utf-8", U8(u8"<html><body><p>网页 text</p><img src='/pic.png'></body></html>"));
    platform::com::ComPtr<Sink> sink(new Sink);
    browser->Advise(sink.Get());

    ASSERT_TRUE(browser->Navigate(site.Url("/page.html")));
    // The worker's result reaches the document window as a posted message, and none has been
    // pumped yet, so the state is still loading however fast the site answered.
    EXPECT_EQ(browser->ReadyState(), kReadyLoading);
    ASSERT_TRUE(PumpUntil([&] { return browser->ReadyState() == kReadyComplete; }, 10000));
    // Chinese and ASCII text together, so decoding the bytes in the wrong charset would show.
    EXPECT_EQ(InnerText(*CurrentPage().Doc().Body()), U8(u8"网页 text"));
    ASSERT_FALSE(sink->calls.empty());
    EXPECT_EQ(sink->calls[0].id, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(sink->calls[0].url, site.Url("/page.html"));

    Node* img = First(CurrentPage().Doc(), "img");
    // Looks the fragment up anew on each call: a layout made when the picture arrives may replace
    // the fragments, and a pointer kept from before could dangle.
    auto picture = [&]() -> const Fragment* {
        View* v = browser->CurrentView();
        auto f = view_test::FragmentsOf(v->Tree(), img);
        return f.empty() ? nullptr : f[0];
    };
    // A complete page does not mean its pictures are in, hence a second wait. The img has no size
    // of its own, so the 8 by 6 below has to come from the decoded file.
    ASSERT_TRUE(PumpUntil([&] { return picture() && picture()->picture; }, 10000));
    EXPECT_EQ(picture()->width, 8);
    EXPECT_EQ(picture()->height, 6);

    // A page that is not there: the load ends, with a page of its own.
    ASSERT_TRUE(browser->Navigate(site.Url("/missing.html")));
    ASSERT_TRUE(PumpUntil([&] { return browser->ReadyState() == kReadyComplete; }, 10000));
    // The address is the one asked for, although the site has no such page.
    EXPECT_EQ(browser->LocationUrl(), site.Url("/missing.html"));
}

// With no margin the 20 by 20 picture covers the top left corner, so (10, 10) is blue and (200,
// 200) shows the green page background.
TEST_F(BrowserTest, PaintsThePageIntoItsWindow) {
    platform::testing::ScopedTempFolder temp;
    std::string png = temp.Path() + "/blue.png";
    ASSERT_TRUE(platform::testing::SaveSolidPng(png, 20, 20, RGB(0, 0, 255)));
    browser->LoadHtml("<body bgcolor=#00ff00 style='margin:0'><img src='" + png + "'></body>");
    UpdateWindow(host);
    platform::ui::PumpPending();
    ASSERT_TRUE(PumpUntil([&] { return headless::PresentCount(host) > 0; }));
    // Pixels read as alpha, red, green, blue from the top byte down, whereas RGB() keeps red in
    // the lowest byte. The host is asked, so this also covers the child windows' drawing reaching
    // it.
    EXPECT_EQ(headless::PixelAt(host, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(headless::PixelAt(host, 200, 200), 0xFF00FF00u);
}

TEST_F(BrowserTest, LinksLoadInPlaceOrOpenOutsideAndScriptAddressesDoNothing) {
    view_test::LoopbackSite site;
    site.Add("/next.html", "text/html", "<p>next</p>");
    std::vector<std::string> opened;
    Browser::SetExternalOpener([&](const std::string& url) { opened.push_back(url); });
    browser->LoadHtml("<body style='margin:0'><p><a href='javascript:alert(1)'>js</a></p>"
                      "<p><a href='http://example.invalid/x' target=_blank>out</a></p>"
                      "<p><a href='" + site.Url("/next.html") + "'>in</a></p></body>",
                      "http://127.0.0.1/start.html");
    // Finds the link's text again on each click and aims one character in, which is inside the
    // link rather than on its edge.
    auto click = [&](size_t index) {
        Node* text = TextIn(First(CurrentPage().Doc(), "a", index));
        POINT p = PointOf(text, 1);
        headless::Click(Doc(), p.x, p.y);
        platform::ui::PumpPending();
    };
    click(0);
    click(1);
    // Exactly one entry: the _blank link went to the opener and the script link did not.
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.invalid/x"});
    EXPECT_EQ(browser->LocationUrl(), "http://127.0.0.1/start.html");
    click(2);
    // The ready state alone could still be that of the page clicked on, so the wait also asks for
    // the new address.
    ASSERT_TRUE(PumpUntil([&] { return browser->ReadyState() == kReadyComplete && browser->LocationUrl() == site.Url("/next.html"); }, 10000));
    EXPECT_EQ(InnerText(*CurrentPage().Doc().Body()), "next");
    // Refused even though an opener is set.
    EXPECT_FALSE(Browser::OpenExternal("file:///etc/passwd"));
}

TEST_F(BrowserTest, DesignModeTakesClicksTypingAndKeys) {
    browser->LoadHtml("<body><p>ab</p><p>cd</p></body>");
    CurrentPage().SetDesignMode(true);
    Node* ab = TextIn(First(CurrentPage().Doc(), "p", 0));
    // Offset 2 is the place after "ab", the end of the first paragraph.
    POINT end = PointOf(ab, 2);
    headless::Click(Doc(), end.x, end.y);
    platform::ui::PumpPending();
    EXPECT_EQ(GetFocus(), Doc());
    Range sel = CurrentPage().Selection();
    EXPECT_TRUE(sel.Collapsed());
    EXPECT_EQ(sel.start, (Position{ab, 2}));
    headless::Type("中x");  // GBK bytes through the input method, as the edit control gets them
    platform::ui::PumpPending();
    EXPECT_EQ(InnerText(*First(CurrentPage().Doc(), "p", 0)), U8(u8"ab中x"));
    // Backspace takes the x again and Enter splits the paragraph behind the Chinese character,
    // leaving an empty paragraph between it and "cd": three in all.
    headless::KeyPress(VK_BACK);
    headless::KeyPress(VK_RETURN);
    platform::ui::PumpPending();
    auto paragraphs = ElementsByTag(*CurrentPage().Doc().Body(), "p");
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(InnerText(*paragraphs[0]), U8(u8"ab中"));
    // The caret is shown where the editing model put it.
    platform::ui::PumpPending();
    EXPECT_TRUE(CurrentPage().Selection().Collapsed());
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    RECT expected{};
    ASSERT_TRUE(browser->CurrentView()->CaretRect(CurrentPage().Selection().start, &expected));
    // Page and client coordinates agree here because this short page is not scrolled.
    EXPECT_EQ(caret.x, expected.left);
    EXPECT_EQ(caret.y, expected.top);
}

TEST_F(BrowserTest, DesignModeBackspaceTakesAWholeDoubleByteCharacterAndClicksPastTheTextEndIt) {
    browser->LoadHtml(U8(u8"<body><p>ab中文</p><p>cd</p></body>"));
    CurrentPage().SetDesignMode(true);
    Node* first = TextIn(First(CurrentPage().Doc(), "p", 0));
    Node* second = TextIn(First(CurrentPage().Doc(), "p", 1));
    RECT client{};
    GetClientRect(Doc(), &client);
    // Right of the first line's text: the end of that line; below all text: the end of the last.
    POINT line = PointOf(first, 0);
    headless::Click(Doc(), client.right - 5, line.y);
    platform::ui::PumpPending();
    // Offsets count UTF-8 bytes: "ab" and two Chinese characters of three bytes each put the end
    // at 8. The backspace that follows must take three bytes at once.
    EXPECT_EQ(CurrentPage().Selection().start, (Position{first, first->Data().size()}));
    headless::KeyPress(VK_BACK);
    platform::ui::PumpPending();
    EXPECT_EQ(InnerText(*First(CurrentPage().Doc(), "p", 0)), U8(u8"ab中"));
    headless::Type("字");
    // The caret steps back over the character just typed, so the next backspace takes the one
    // before it and "ab" plus the new character remains.
    headless::KeyPress(VK_LEFT);
    headless::KeyPress(VK_BACK);
    platform::ui::PumpPending();
    EXPECT_EQ(InnerText(*First(CurrentPage().Doc(), "p", 0)), U8(u8"ab字"));

    headless::Click(Doc(), client.right - 5, client.bottom - 5);
    platform::ui::PumpPending();
    EXPECT_EQ(CurrentPage().Selection().start, (Position{second, 2}));
    headless::Type("中");
    // Typed input is handled here, before the bytes sent below. SendMessageA goes straight to the
    // window procedure and would otherwise overtake queued input.
    platform::ui::PumpPending();
    // A lead byte without its trail is dropped; the byte that came instead is still typed. ('!'
    // can follow no lead byte; a digit could, as the second of a four-byte character.)
    SendMessageA(Doc(), WM_CHAR, 0xD6, 0);
    SendMessageA(Doc(), WM_CHAR, '!', 0);
    platform::ui::PumpPending();
    EXPECT_EQ(InnerText(*First(CurrentPage().Doc(), "p", 1)), U8(u8"cd中!"));
}

TEST_F(BrowserTest, DestroyedWhileAPageAndAPictureLoadIsSafe) {
    // A server that takes connections and never answers.
    int port = 0;
    int listener = platform::net::OpenLoopbackListener(0, 8, &port);
    ASSERT_GE(listener, 0);
    const std::string silent = "http://127.0.0.1:" + std::to_string(port);
    // The first round has only the picture pending; the second starts a page load on top of it.
    for (bool pageLoading : {false, true}) {
        SCOPED_TRACE(pageLoading ? "page" : "picture");
        // A browser of its own for each round, since the round destroys it; the fixture's control
        // stays untouched.
        HWND other = CreateWindowExA(0, kBrowserClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, host, nullptr,
                                     nullptr, nullptr);
        Browser* b = Browser::FromWindow(other);
        ASSERT_NE(b, nullptr);
        b->LoadHtml("<body><img src='" + silent + "/pic.png'><p>x</p></body>", "http://127.0.0.1/");
        if (pageLoading) {
            ASSERT_TRUE(b->Navigate(silent + "/page.html"));
            EXPECT_EQ(b->ReadyState(), kReadyLoading);
        }
        UpdateWindow(other);
        platform::ui::PumpPending();
        EXPECT_TRUE(DestroyWindow(other));
        // Pumped once more after the window is gone, so that anything still queued from the loads
        // is dealt with inside the test.
        platform::ui::PumpPending();
        // Asks by handle and not through b, which must not be used once its window is destroyed.
        EXPECT_EQ(Browser::FromWindow(other), nullptr);
    }
    // Closed only after both rounds; closing it earlier would end the connections that are meant
    // to hang.
    close(listener);
}

TEST_F(BrowserTest, DesignModeSelectsByDraggingShiftClickAndDoubleClick) {
    browser->LoadHtml("<body><p>alpha beta</p><p>gamma</p></body>");
    CurrentPage().SetDesignMode(true);
    Node* first = TextIn(First(CurrentPage().Doc(), "p", 0));
    Node* second = TextIn(First(CurrentPage().Doc(), "p", 1));
    POINT a = PointOf(first, 0), b = PointOf(second, 3);
    headless::MouseDown(Doc(), a.x, a.y);
    // The move between press and release is what makes this a drag; it runs from the start of
    // "alpha" to three characters into "gamma", across two paragraphs.
    headless::MoveMouse(Doc(), b.x, b.y);
    headless::MouseUp(Doc(), b.x, b.y);
    platform::ui::PumpPending();
    Range sel = CurrentPage().Selection();
    EXPECT_EQ(sel.start, (Position{first, 0}));
    EXPECT_EQ(sel.end, (Position{second, 3}));

    POINT c = PointOf(first, 6);
    // A plain click drops the old selection and sets the anchor at 6, the start of "beta"; the
    // click with Shift held then extends from there.
    headless::Click(Doc(), c.x, c.y);
    headless::KeyDown(VK_SHIFT);
    POINT d = PointOf(second, 5);
    headless::Click(Doc(), d.x, d.y);
    // Released before the double click below, which would otherwise be a Shift click too.
    headless::KeyUp(VK_SHIFT);
    platform::ui::PumpPending();
    sel = CurrentPage().Selection();
    EXPECT_EQ(sel.start, (Position{first, 6}));
    EXPECT_EQ(sel.end, (Position{second, 5}));

    // Offset 8 lies inside "beta", which runs from 6 to 10, so the whole word is expected and not
    // the space before it.
    POINT w = PointOf(first, 8);
    headless::DoubleClick(Doc(), w.x, w.y);
    platform::ui::PumpPending();
    sel = CurrentPage().Selection();
    EXPECT_EQ(sel.start, (Position{first, 6}));
    EXPECT_EQ(sel.end, (Position{first, 10}));
}

TEST_F(BrowserTest, DesignModeClickOnAPictureSelectsItForDeletion) {
    browser->LoadHtml("<body><p>a<img width=30 height=30>b</p></body>");
    CurrentPage().SetDesignMode(true);
    Node* img = First(CurrentPage().Doc(), "img");
    auto f = view_test::FragmentsOf(browser->CurrentView()->Tree(), img);
    ASSERT_EQ(f.size(), 1u);
    // The fragment's place is in page coordinates, so the scroll offset comes off; 10 pixels in is
    // well inside the 30 by 30 picture.
    headless::Click(Doc(), f[0]->x + 10, f[0]->y + 10 - browser->ScrollY());
    platform::ui::PumpPending();
    Range sel = CurrentPage().Selection();
    // In an element an offset counts children. The paragraph holds "a", the picture and "b", so 1
    // to 2 encloses just the picture.
    EXPECT_EQ(sel.start, (Position{img->Parent(), 1}));
    EXPECT_EQ(sel.end, (Position{img->Parent(), 2}));
    headless::KeyPress(VK_DELETE);
    platform::ui::PumpPending();
    EXPECT_EQ(First(CurrentPage().Doc(), "img"), nullptr);
    EXPECT_EQ(InnerText(*CurrentPage().Doc().Body()), "ab");
}

TEST_F(BrowserTest, LinkCommandWithoutAnAddressAsksForOne) {
    browser->LoadHtml("<body><p>word</p></body>");
    CurrentPage().SetDesignMode(true);
    Node* text = TextIn(First(CurrentPage().Doc(), "p"));
    Editor editor(CurrentPage());
    editor.SetSelection({{text, 0}, {text, 4}});
    // The dialog: typed into its address box once it is up, Enter takes it.
    g_later = [] {
        headless::Type("http://typed.example/");
        headless::KeyPress(VK_RETURN);
    };
    PostMessageA(host, kRunLater, 0, 0);
    EXPECT_EQ(editor.Exec(IDM_HYPERLINK, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), S_OK);
    Node* link = First(CurrentPage().Doc(), "a");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->AttrOr("href"), "http://typed.example/");
    // A script answers in its place; cancelling runs nothing.
    std::vector<unsigned> asked;
    // Returning false stands for a cancelled prompt. With the script set no dialog may open;
    // nothing is arranged here to answer one.
    Browser::SetUrlPromptScript([&](unsigned command, std::string&) {
        asked.push_back(command);
        return false;
    });
    // Uses the same text node as before, so making the link must have kept that node and not
    // replaced it by a copy.
    editor.SetSelection({{text, 0}, {text, 2}});
    EXPECT_EQ(editor.Exec(IDM_IMAGE, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr), OLECMDERR_E_CANCELED);
    EXPECT_EQ(asked, std::vector<unsigned>{IDM_IMAGE});
    EXPECT_EQ(First(CurrentPage().Doc(), "img"), nullptr);
    // The script is static and captures a local by reference, so it has to go before the test
    // returns.
    Browser::SetUrlPromptScript(nullptr);
}

// What the editor's context-menu switch does: it finds the document window by class through the
// first-child chain and replaces its procedure.
WNDPROC g_original = nullptr;
// Only the messages Swallow keeps for itself, in order of arrival.
platform::testing::MessageList g_seen;
// Keeps three mouse messages from the original procedure and hands it all the others, so the
// window goes on working otherwise.
LRESULT CALLBACK Swallow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
        g_seen.push_back(msg);
        // The original procedure never sees this press, so the focus has to be set here.
        if (msg == WM_RBUTTONDOWN) SetFocus(hwnd);
        return 0;
    }
    return CallWindowProcA(g_original, hwnd, msg, wParam, lParam);
}

TEST_F(BrowserTest, ReplacedDocumentWindowProcedureSeesAndSwallowsClicks) {
    browser->LoadHtml("<body><p>alpha beta</p></body>");
    CurrentPage().SetDesignMode(true);
    HWND found = nullptr;
    // Goes from first child to first child and never to a sibling, so the document window must
    // stay first at its level to be found.
    for (HWND w = GetWindow(control, GW_CHILD); w; w = GetWindow(w, GW_CHILD)) {
        char name[64] = {};
        GetClassNameA(w, name, 63);
        if (std::string(name) == "Internet Explorer_Server") {
            found = w;
            break;
        }
    }
    ASSERT_EQ(found, Doc());
    g_seen.clear();
    // The call returns the procedure it replaces. No message is dispatched before g_original is
    // set, as nothing is pumped in between.
    g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(found, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Swallow)));
    ASSERT_NE(g_original, nullptr);

    Node* text = TextIn(First(CurrentPage().Doc(), "p"));
    POINT w = PointOf(text, 8);
    headless::DoubleClick(Doc(), w.x, w.y);
    headless::RightClick(Doc(), w.x, w.y);
    platform::ui::PumpPending();
    // The first press of the double click is a plain WM_LBUTTONDOWN, passed on and not recorded;
    // the second arrives as WM_LBUTTONDBLCLK.
    EXPECT_EQ(g_seen, (platform::testing::MessageList{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));
    EXPECT_TRUE(CurrentPage().Selection().Collapsed()) << "the double click never reached the editor";
    EXPECT_EQ(GetFocus(), Doc());
    SetWindowLongPtrA(found, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
}

TEST_F(BrowserTest, ScrollsWithTheWheelAndKeepsTheCaretInView) {
    std::string html = "<body>";
    // Eighty paragraphs are far taller than the 300 pixel window, so there is something to scroll.
    for (int i = 0; i < 80; ++i) html += "<p>line " + std::to_string(i) + "</p>";
    browser->LoadHtml(html + "</body>");
    platform::ui::PumpPending();
    EXPECT_EQ(browser->ScrollY(), 0);
    // The wheel's turn is the signed high word of wParam; a negative one scrolls down.
    SendMessageA(Doc(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_GT(browser->ScrollY(), 0);
    // Back to the top, so that the caret set in the last paragraph starts out of view and has to
    // be scrolled to.
    browser->ScrollTo(0);
    CurrentPage().SetDesignMode(true);
    SetFocus(Doc());
    Node* last = TextIn(First(CurrentPage().Doc(), "p", 79));
    CurrentPage().SetCaret({last, 2});
    RECT caret{};
    ASSERT_TRUE(browser->CurrentView()->CaretRect({last, 2}, &caret));
    RECT client{};
    GetClientRect(Doc(), &client);
    // The caret's rectangle is in page coordinates, so it is compared with the visible band, from
    // ScrollY down by the client height.
    EXPECT_GE(caret.top, browser->ScrollY());
    EXPECT_LE(caret.bottom, browser->ScrollY() + client.bottom);
}

TEST_F(BrowserTest, HostedByClassIdThroughCreateControlAndDialogTemplates) {
    // The empty string stands for the overload that takes a CLSID; the other round passes the id
    // as text. It is in small letters here and in capitals in the dialog template, so both
    // spellings must work.
    for (const char* id : {"", "{8856f961-340a-11d0-a96b-00c04fd705a2}"}) {
        CWnd wnd;
        RECT rect{0, 0, 200, 100};
        BOOL made = *id ? wnd.CreateControl(id, "", WS_VISIBLE, rect, CWnd::FromHandle(host), 7)
                        : wnd.CreateControl(CLSID_WebBrowser, "", WS_VISIBLE, rect, CWnd::FromHandle(host), 7);
        ASSERT_TRUE(made) << id;
        ASSERT_NE(Browser::FromWindow(wnd.m_hWnd), nullptr);
        IUnknown* unknown = wnd.GetControlUnknown();
        ASSERT_NE(unknown, nullptr);
        // Hides the fixture's window handle of the same name. The pointer owns the reference
        // QueryInterface adds and releases it at the end of the round.
        platform::com::ComPtr<IDispatch> control;
        ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(control.Put())), S_OK);
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(u"about:blank");
        DISPPARAMS params{&arg, nullptr, 1, 0};
        static const GUID kNull{};
        EXPECT_EQ(control->Invoke(DISPID_WEBBROWSER_NAVIGATE, kNull, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
        // The caller owns the argument's string and frees it here; further down the same call
        // releases the document reference returned in doc.
        VariantClear(&arg);
        VARIANT doc;
        VariantInit(&doc);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        ASSERT_EQ(control->Invoke(DISPID_WEBBROWSER_DOCUMENT, kNull, 0, DISPATCH_PROPERTYGET, &none, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(doc.vt, VT_DISPATCH);
        EXPECT_NE(doc.pdispVal, nullptr);
        VariantClear(&doc);
    }
    CWnd unknownControl;
    // A class id that names no known control must make the call fail.
    EXPECT_FALSE(unknownControl.CreateControl("{00000000-0000-0000-0000-000000000001}", "", WS_VISIBLE, RECT{0, 0, 10, 10},
                                              CWnd::FromHandle(host), 8));

    platform::ui::DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 200;
    t.cy = 120;
    platform::ui::DialogItem item;
    item.id = 4027;
    item.className = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
    item.style = WS_VISIBLE;
    item.x = 7;
    item.y = 25;
    item.cx = 165;
    item.cy = 81;
    t.items.push_back(item);
    // Has to be registered before Create, which looks the template up by its number.
    platform::ui::RegisterDialogTemplate(9401, t);
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(9401, CWnd::FromHandle(host)));
    Browser* inDialog = Browser::FromWindow(::GetDlgItem(dialog.m_hWnd, 4027));
    ASSERT_NE(inDialog, nullptr);
    EXPECT_TRUE(inDialog->Navigate("about:blank"));
    // Ends the browser inside as well, so inDialog is not used after this.
    dialog.DestroyWindow();
    platform::ui::UnregisterDialogTemplate(9401);
}

}  // namespace
