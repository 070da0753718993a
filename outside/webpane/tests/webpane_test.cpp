// webpane driven through keelson as the online-service page drives it.
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>
#include <thread>

#include "interfaces/keelson/keelson.h"
#include "platform/base/paths.h"
#include "platform/html/browser/browser.h"
#include "platform/html/document/dom.h"
#include "platform/html/document/page.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

namespace {

using platform::html::Browser;

// Handles nothing itself, so the page window is only a parent to hold the browser and a target for
// messages not meant for it.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Key messages that reached the browser's document window.
std::vector<UINT> g_docKeys;
// The procedure DocSpy replaced, to which it forwards; the key test fills it when it installs the
// spy and puts it back at the end.
WNDPROC g_docProc = nullptr;
// Notes the virtual key of each WM_KEYDOWN and hands every message on, so the document window goes
// on working while it is watched.
LRESULT CALLBACK DocSpy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN) g_docKeys.push_back(static_cast<UINT>(wParam));
    return CallWindowProcA(g_docProc, hwnd, msg, wParam, lParam);
}

// A web server on a loopback port for the test's duration.
class LocalSite {
public:
    // The route and the port are settled before the thread starts, so Url() is valid as soon as
    // the constructor returns.
    LocalSite() {
        server_.Get("/service.html", [](const httplib::Request&, httplib::Response& res) {
            // In C++20 a u8 literal is made of char8_t, hence the cast to the plain char that
            // httplib takes.
            res.set_content(reinterpret_cast<const char*>(
                                u8"<html><body><p>在线客服 online desk</p></body></html>"),
                            "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes listen_after_bind() return, without which join() would wait forever; destroying
    // a thread still joinable would end the process.
    ~LocalSite() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class WebpaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolderOverride(WEBPANE_TEST_PROGRAM_DIR);
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "WebpaneTestPage";
        // An earlier test in the same process may have registered the class already, so the result
        // is not checked; the assertion on the window shows whether the class is usable.
        RegisterClassA(&wc);
        page = CreateWindowExA(0, "WebpaneTestPage", "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400,
                               nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        FrmReleasePlugin(h);
        platform::SetProgramFolderOverride("");
    }

    // A null parent still has to give a plug-in handle; only its hWnd stays null.
    void Create(HWND parent) {
        h = FrmCreatePlugin("webpane", "TWebBrow", nullptr, parent);
        ASSERT_NE(h, nullptr);
    }
    Browser* browser() const { return h && h->hWnd ? Browser::FromWindow(h->hWnd) : nullptr; }
    // The window's rectangle in the page's client coordinates.
    RECT Placement() const {
        RECT r{};
        GetWindowRect(h->hWnd, &r);
        // The RECT is passed as two points, left/top and right/bottom, mapped from the screen
        // (null) to the page.
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // A missing browser, page or body gives an empty string, so a failed load shows as a failed
    // comparison and not a crash.
    std::string PageText() const {
        Browser* b = browser();
        platform::html::Page* p = b ? b->CurrentPage() : nullptr;
        const platform::html::Node* body = p ? p->Doc().Body() : nullptr;
        return body ? platform::html::InnerText(*body) : "";
    }

    // Declared first, so it is there before SetUp makes a window and is still there when TearDown
    // releases the plug-in.
    platform::testing::HeadlessDisplay display;
    HWND page = nullptr;
    _HPLUGIN* h = nullptr;
};

TEST_F(WebpaneTest, BrowserWindowSitsInTheParentWhereItIsPut) {
    Create(page);
    ASSERT_NE(h->hWnd, nullptr);
    EXPECT_TRUE(IsChild(page, h->hWnd));
    EXPECT_NE(browser(), nullptr);

    // The window is created 0 by 0. Each command leaves the other's part alone, so the size set
    // next must not move it from 2;0.
    FrmCallPlugin(h, "onposition", "2;0");
    FrmCallPlugin(h, "onsize", "496;292");
    RECT r = Placement();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 496);
    EXPECT_EQ(r.bottom - r.top, 292);

    // Text that is not two numbers leaves the window where it is.
    for (const char* bad : {"", "12", "a;b", static_cast<const char*>(nullptr)}) {
        // "12" yields one number and "a;b" none, and a null is caught before it is parsed.
        FrmCallPlugin(h, "onposition", bad);
        FrmCallPlugin(h, "onsize", bad);
    }
    RECT same = Placement();
    EXPECT_EQ(same.left, r.left);
    EXPECT_EQ(same.right, r.right);
    EXPECT_EQ(same.bottom, r.bottom);
}

TEST_F(WebpaneTest, WithoutParentThereIsNoWindowAndCommandsAreHarmless) {
    Create(nullptr);
    EXPECT_EQ(h->hWnd, nullptr);
    // With no window the plug-in answers 1 before it looks at the command, so the address below is
    // not opened either.
    EXPECT_EQ(FrmCallPlugin(h, "onsize", "10;10"), 1);
    EXPECT_EQ(FrmCallPlugin(h, "navigate", "http://127.0.0.1:1/"), 1);
}

TEST_F(WebpaneTest, NavigatesToWebPagesOnly) {
    LocalSite site;
    Create(page);
    FrmCallPlugin(h, "onsize", "496;292");
    const std::string url = site.Url("/service.html");
    FrmCallPlugin(h, "navigate", url.c_str());
    // Loading goes on while messages are pumped. The address is checked with the ready state,
    // which alone could still describe the document before it.
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        return browser()->ReadyState() == platform::html::kReadyComplete && browser()->LocationUrl() == url;
    }));
    EXPECT_NE(PageText().find(reinterpret_cast<const char*>(u8"在线客服 online desk")), std::string::npos);

    for (const char* refused : {"javascript:alert(1)", "mailto:a@b.c", "", "/etc/passwd", "file://otherhost/etc/hostname",
                                 "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(refused);
        // The file URL with a host passes the plug-in's own prefix check, so its refusal has to
        // come from the browser behind it; the others match no allowed prefix.
        FrmCallPlugin(h, "navigate", refused);
        // Lets a navigation wrongly begun show itself before the address is compared.
        platform::ui::PumpPending();
        EXPECT_EQ(browser()->LocationUrl(), url);
    }
}

TEST_F(WebpaneTest, KeysMeantForTheBrowserAreDeliveredToIt) {
    Create(page);
    HWND doc = browser()->DocumentWindow();
    ASSERT_NE(doc, nullptr);
    g_docKeys.clear();
    g_docProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(doc, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DocSpy)));

    // These records are built by hand and not queued, so a key can reach the document window only
    // if the plug-in dispatches it.
    MSG forBrowser{doc, WM_KEYDOWN, 'A', 0, 0, {}};
    MSG forPage{page, WM_KEYDOWN, 'B', 0, 0, {}};
    MSG forNoWindow{reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEAD0000u)), WM_KEYDOWN, 'C', 0, 0, {}};
    // Aimed at the right window but outside the range WM_KEYDOWN to WM_SYSCHAR, so the message
    // type alone must rule it out.
    MSG notAKey{doc, WM_LBUTTONDOWN, 0, 0, 0, {}};
    // The command's argument is text by type, so the record's address travels as a char pointer;
    // the plug-in casts it back and writes into it.
    FrmCallPlugin(h, "pretranslatemessage", reinterpret_cast<const char*>(&forBrowser));
    FrmCallPlugin(h, "pretranslatemessage", reinterpret_cast<const char*>(&forPage));
    FrmCallPlugin(h, "pretranslatemessage", reinterpret_cast<const char*>(&forNoWindow));
    FrmCallPlugin(h, "pretranslatemessage", reinterpret_cast<const char*>(&notAKey));
    FrmCallPlugin(h, "pretranslatemessage", nullptr);
    ASSERT_EQ(g_docKeys.size(), 1u);
    EXPECT_EQ(g_docKeys[0], static_cast<UINT>('A'));
    // The delivered key's record is emptied for the creator's loop; the others are left as given.
    EXPECT_EQ(forBrowser.message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(forPage.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(forPage.wParam, static_cast<WPARAM>('B'));
    EXPECT_EQ(notAKey.message, static_cast<UINT>(WM_LBUTTONDOWN));
    SetWindowLongPtrA(doc, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_docProc));
}

}  // namespace
