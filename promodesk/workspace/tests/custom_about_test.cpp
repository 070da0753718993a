#include "promodesk/workspace/custom_about.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "corekit/config_store.h"
#include "corekit/sqlite_kit.h"
#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/base/paths.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/trace_capture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// The platform's message box that shows next on this thread, as the user meets it: from inside
// the box's own modal loop its caption and owner are read and Enter, pressed on the headless
// display's keyboard, closes it.
class AboutBoxWatch {
public:
    AboutBoxWatch() {
        Current() = this;
        hook_ = ::SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
    }
    ~AboutBoxWatch() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    AboutBoxWatch(const AboutBoxWatch&) = delete;
    AboutBoxWatch& operator=(const AboutBoxWatch&) = delete;

    bool shown = false;
    std::string caption;
    HWND owner = nullptr;

private:
    static AboutBoxWatch*& Current() {
        static AboutBoxWatch* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        AboutBoxWatch* self = Current();
        if (code >= 0 && self && !self->shown) {
            HWND box = ::FindWindowA("PlatformChoiceDialog", nullptr);
            if (box && ::IsWindowVisible(box)) {
                self->shown = true;
                char text[128] = {};
                ::GetWindowTextA(box, text, sizeof text);
                self->caption = text;
                self->owner = ::GetWindow(box, GW_OWNER);
                platform::ui::headless::KeyPress(VK_RETURN);
            }
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_ = nullptr;
};

// The desktop's opener as the test makes it: PATH holds only a folder with an "xdg-open" that
// notes its argument and ends with the status given, so nothing opens on the machine's desktop.
class StubOpener {
public:
    StubOpener() {
        const char* path = std::getenv("PATH");
        hadPath_ = path != nullptr;
        if (path) savedPath_ = path;
        ::setenv("PATH", bin_.Path().c_str(), 1);
    }
    ~StubOpener() {
        if (hadPath_) ::setenv("PATH", savedPath_.c_str(), 1);
        else ::unsetenv("PATH");
    }
    StubOpener(const StubOpener&) = delete;
    StubOpener& operator=(const StubOpener&) = delete;

    void EndWith(int status) {
        std::filesystem::remove(Noted());
        const std::string script = bin_.Path() + "/xdg-open";
        std::ofstream(script, std::ios::trunc) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << Noted() << "'\nexit " << status
                                               << "\n";
        ::chmod(script.c_str(), 0755);
    }
    // What the opener was given; empty when it did not run.
    std::string Given() const {
        std::stringstream text;
        text << std::ifstream(Noted()).rdbuf();
        return text.str();
    }

private:
    std::string Noted() const { return out_.Path() + "/given"; }
    platform::testing::ScopedTempFolder bin_, out_;
    bool hadPath_ = false;
    std::string savedPath_;
};

// The configured web site's address, as the configuration service left it in the cache.
void CacheWebsite(const corekit::testing::ScopedConfigFolder& config, const std::string& address) {
    UnInitCfg();
    std::filesystem::remove(config.File("syscfg.db"));
    {
        CppSQLite3DB db;
        db.open(config.File("syscfg.db").c_str());
        db.execDML("CREATE TABLE config(cfgname text, isattach integer, cfgvalue text, cfgdesc text, remarks text)");
        db.execDML("CREATE TABLE param(name text, data text, value integer, remarks text)");
        CppSQLite3Statement insert =
            db.compileStatement("INSERT INTO config(cfgname, cfgvalue) VALUES('url_lumora_website', ?)");
        insert.bind(1, address.c_str());
        insert.execDML();
        insert.finalize();
        db.execDML("INSERT INTO param(name, value) VALUES('reqcfgtime', 1)");
    }
    corekit::testing::ScopedConfigFolder::InitAndRefresh();  // no service: the cache is read
}

TEST(CustomAboutTest, TextFromCustomsrvXml) {
    platform::testing::ScopedTempFolder folder;
    const std::string skin = folder.Path();
    std::filesystem::create_directories(skin + "/market/xml");
    const struct {
        const char* name;
        std::string xml;  // empty: no file
        std::string text;
    } cases[] = {
        {"missing", "", ""},
        {"malformed", "<r><about><text>x</r>", ""},
        {"no about", "<r><other><text>x</text></other></r>", ""},
        {"fits", "<r><about><text>商务应用简介</text></about></r>", "商务应用简介"},
        {"too long", "<r><about><text>" + std::string(1024, 'a') + "</text></about></r>", ""},
        {"longest that fits", "<r><about><text>" + std::string(1023, 'a') + "</text></about></r>",
         std::string(1023, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(skin + "/market/xml/customsrv.xml");
        if (!c.xml.empty()) std::ofstream(skin + "/market/xml/customsrv.xml") << c.xml;
        EXPECT_EQ(TDlgCustomAbout::AboutText(skin), c.text);
    }
}

TEST(CustomAboutTest, ColumnShowsFromTheTopAndWebButtonNeedsAnAddress) {
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 400;
    t.cy = 500;
    platform::ui::RegisterDialogTemplate(64026, t);
    CDialog host(64026, nullptr);
    ASSERT_TRUE(host.Create(64026, nullptr));
    {
        TDlgCustomAbout about;
        ASSERT_TRUE(about.Create(IDD_USUAL_ABOUT, &host));
        about.ShowWindow(SW_SHOW);
        EXPECT_NE(about.TextBox().GetStyle() & ES_READONLY, 0u);
        about.TextBox().SetWindowText(std::string(3000, 'x').c_str());
        about.TextBox().SetSel(-1, -1);
        about.ShowWindow(SW_HIDE);
        about.ShowWindow(SW_SHOW);
        int start = -1, end = -1;
        about.TextBox().GetSel(start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 0);

        int opened = 0;
        platform::ui::testing::SetShellLaunchHook([&](const std::string&, const std::vector<std::string>&) { ++opened; });
        ASSERT_TRUE(veneer::testing::Press(about.WebButton()));  // no url_lumora_website here
        platform::ui::testing::SetShellLaunchHook(nullptr);
        EXPECT_EQ(opened, 0);
    }
    host.DestroyWindow();
    platform::ui::PumpPending();
}

// The web button opens the configured address only when it is a web address, and an opener that
// cannot hand it on (no handler for it: status 3) is told in a box over the dialog, not only in
// the console. A picture's path in the configuration opens nothing and is told the same way.
TEST(CustomAboutTest, TheWebButtonOpensOnlyAWebAddressAndTellsAFailedOpen) {
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    corekit::testing::ScopedConfigFolder config;
    config.WriteSettings("<debug>0</debug>");
    StubOpener opener;
    platform::testing::ScopedTraceCapture trace{0};
    const std::string picture = config.File("about.png");
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(24, '\0');

    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 400;
    t.cy = 500;
    platform::ui::RegisterDialogTemplate(64027, t);
    CDialog host(64027, nullptr);
    ASSERT_TRUE(host.Create(64027, nullptr));
    struct Case {
        const char* what;
        std::string address;
        int status;
        bool opens;  // the opener is given the address
        bool told;   // a box says it was not opened
    } cases[] = {
        {"the opener has no handler", "http://lumora.test/about", 3, true, true},
        {"the opener hands it on", "https://lumora.test/about", 0, true, false},
        {"a picture's path", platform::FromNativePath(picture), 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CacheWebsite(config, c.address);
        opener.EndWith(c.status);
        TDlgCustomAbout about;
        ASSERT_TRUE(about.Create(IDD_USUAL_ABOUT, &host));
        about.ShowWindow(SW_SHOW);
        AboutBoxWatch box;
        ASSERT_TRUE(veneer::testing::Press(about.WebButton()));
        EXPECT_EQ(opener.Given(), c.opens ? c.address : "");
        EXPECT_EQ(box.shown, c.told);
        if (c.told) {
            HWND top = about.m_hWnd;  // the box is owned by the dialog's window on the screen
            while (::GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD) top = ::GetParent(top);
            EXPECT_EQ(box.caption, "提示");
            EXPECT_EQ(box.owner, top);
        }
        about.DestroyWindow();
    }
    EXPECT_EQ(trace.LinesWith("ended with status 3").size(), 1u);
    host.DestroyWindow();
    platform::ui::PumpPending();
}

}  // namespace
}  // namespace promodesk
