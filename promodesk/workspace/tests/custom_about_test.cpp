#include "promodesk/workspace/custom_about.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "platform/ui/shellapi.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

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

}  // namespace
}  // namespace promodesk
