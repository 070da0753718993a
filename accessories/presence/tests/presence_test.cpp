// presence through keelson: a recording creator, a veneer dialog as the parent, the skin's
// us.xml written into a temporary program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accessories/presence/presence_plugin.h"
#include "platform/ui/linux_extensions.h"
#include "interfaces/keelson/keelson.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "veneer/testing/tdialog_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with a fresh program folder, one plug-in whose button lies at 10;10 and an
// empty list of reports. Clicks and commands are followed by Settle, so that posted messages have
// reached Record before a test looks at the reports.
class PresenceTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The plug-in is asked for by its bare name, so the module is linked into the temporary
        // program folder. Link and skin both have to be there before FrmCreatePlugin runs.
        fs::create_symlink(fs::path(PRESENCE_PROGRAM_DIR) / "presence.so", fs::path(folder.Path()) / "presence.so");
        const fs::path skin = fs::path(folder.Path()) / "skins" / "blue" / "userstatus";
        fs::create_directories(skin);
        // The rows are out of id order and id 2 comes twice, so a list that kept the file's order
        // or took the later duplicate would fail the tests.
        std::ofstream(skin / "us.xml") << "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<userstatus>\n"
                                          "<row><id>2</id><name>away</name><icon>away.png</icon></row>\n"
                                          "<row><id>0</id><name>online</name><icon>online.png</icon></row>\n"
                                          "<row><id>2</id><name>second</name><icon>busy.png</icon></row>\n"
                                          "<row><id>1</id><name>busy</name><icon>busy.png</icon></row>\n"
                                          "</userstatus>\n";
        dialog = MakeDialog();
        plugin = FrmCreatePlugin("presence", "TUStatus", "", dialog->GetSafeHwnd());
        ASSERT_NE(plugin, nullptr);
        FrmAdviseCallback(plugin, &PresenceTest::Record, this);
        FrmCallPlugin(plugin, "onposition", "10;10");
        Settle();
    }
    void TearDown() override {
        // gtest runs TearDown even if SetUp stopped at its assertion, when plugin may still be
        // null. The release comes before the unloading because the plug-in's code lives in the
        // module.
        if (plugin) FrmReleasePlugin(plugin);
        Settle();
        FrmUnloadModules();
    }

    // The creator's side: it copies the text and frees it, as presence's creators must.
    static int __stdcall Record(UINT msg, WPARAM wParam, LPARAM, _HPLUGIN*, void* user) {
        // wParam is taken as a heap text for this one message; under another number it must not be
        // read or deleted.
        if (msg != TMSG_STATUS_CHOSEN) return 0;
        char* text = reinterpret_cast<char*>(wParam);
        // The vector stores a std::string copy, so the text can be deleted right after.
        static_cast<PresenceTest*>(user)->reports.push_back(text);
        delete[] text;
        return 0;
    }

    HWND ButtonWnd() const { return plugin->hWnd; }
    // The popup list: the one popup besides the dialog that clips its siblings.
    HWND ListWnd() const {
        for (HWND h : platform::ui::ThreadWindows(GetCurrentThreadId()))
            if (h != dialog->GetSafeHwnd() &&
                (static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE)) & (WS_POPUP | WS_CLIPSIBLINGS)) == (WS_POPUP | WS_CLIPSIBLINGS))
                return h;
        // Null means that no such window exists. A hidden list is still found, which is why
        // ListShown asks for visibility as well.
        return nullptr;
    }
    bool ListShown() const { return ListWnd() && ::IsWindowVisible(ListWnd()); }
    void ClickButton() {
        platform::ui::headless::Click(ButtonWnd(), 4, 6);
        Settle();
    }
    // The k-th row from the top: rows start at 2 and lie 20 pixels apart.
    void ClickRow(int k) {
        // The click lands 10 pixels below the row's top: row 2 starts at 42 and is clicked at y =
        // 52.
        platform::ui::headless::Click(ListWnd(), 40, 2 + 20 * k + 10);
        Settle();
    }

    platform::testing::ScopedProgramFolder folder;
    std::unique_ptr<veneer::testing::HookDialog> dialog;
    _HPLUGIN* plugin = nullptr;
    std::vector<std::string> reports;
};

TEST_F(PresenceTest, StatusesFillAListOfRowsTwentyPixelsApart) {
    ASSERT_NE(ButtonWnd(), nullptr);
    CRect button;
    ::GetWindowRect(ButtonWnd(), &button);
    // GetWindowRect answers in screen coordinates; only after the conversion can the rectangle be
    // compared with the position 10;10.
    dialog->ScreenToClient(&button);
    EXPECT_EQ(button, CRect(10, 10, 32, 23));
    ASSERT_NE(ListWnd(), nullptr);
    CRect client;
    ::GetClientRect(ListWnd(), &client);
    // Three rows of 20 pixels make the height of 60. Had the duplicate id been kept, it would be
    // 80.
    EXPECT_EQ(client.Size(), CSize(60, 60));
    // Rows in id order at 2, 22 and 42; of two rows with id 2 the first stays.
    const char* expected[] = {"0;online", "1;busy", "2;away"};
    for (int k = 0; k < 3; ++k) {
        reports.clear();
        ClickButton();
        ClickRow(k);
        ASSERT_EQ(reports.size(), 1u) << k;
        EXPECT_EQ(reports[0], expected[k]);
    }
}

// A negative id falls back to status 0, a repeated id is reported again, and an id without a row
// is still reported, with an empty name after the semicolon.
TEST_F(PresenceTest, SetStatusShowsAndReports) {
    const struct {
        const char* value;
        const char* report;
    } cases[] = {{"-3", "0;online"}, {"1", "1;busy"}, {"1", "1;busy"}, {"9", "9;"}};
    for (const auto& c : cases) {
        reports.clear();
        FrmCallPlugin(plugin, "setstatus", c.value);
        Settle();
        ASSERT_EQ(reports.size(), 1u) << c.value;
        EXPECT_EQ(reports[0], c.report);
    }
}

TEST_F(PresenceTest, ChoosingFromTheListReportsAndHidesIt) {
    FrmCallPlugin(plugin, "setstatus", "1");
    Settle();
    reports.clear();
    ClickButton();
    ASSERT_TRUE(ListShown());
    ClickRow(1);  // the status already shown is still reported
    EXPECT_FALSE(ListShown());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "1;busy");
    // A choice has closed the list, so it must be opened again before the next row can be clicked.
    // The reports are not cleared here, so the count goes on to 2.
    ClickButton();
    ClickRow(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "2;away");
    ClickButton();
    FrmCallPlugin(plugin, "onhidelist", "");
    EXPECT_FALSE(ListShown());
}

TEST_F(PresenceTest, DisabledButtonIgnoresTheMouse) {
    FrmCallPlugin(plugin, "disable", "");
    ClickButton();
    EXPECT_FALSE(ListShown());
    FrmCallPlugin(plugin, "enable", "");
    Advance(1000);  // a click of its own, not the second half of a double click
    ClickButton();
    EXPECT_TRUE(ListShown());
}

TEST_F(PresenceTest, TheCreatorsContentPictureLiesUnderTheStatus) {
    const fs::path skin = fs::path(folder.Path()) / "skins" / "blue";
    // The picture has the button's own size, 22 by 13, and a single colour, so it shows wherever
    // nothing is drawn over it.
    ASSERT_TRUE(platform::testing::SaveSolidPng((skin / "content.png").string(), 22, 13, RGB(10, 200, 30)));
    const struct {
        const char* content;
        bool painted;
    } cases[] = {{"content.png", true}, {"missing.png", false}};
    int y = 60;
    for (const auto& c : cases) {
        // This is a second instance beside the fixture's, placed at x = 100, clear of the first
        // button. It is released here because TearDown knows only the fixture's own.
        _HPLUGIN* other = FrmCreatePlugin("presence", "TUStatus", c.content, dialog->GetSafeHwnd());
        ASSERT_NE(other, nullptr);
        FrmCallPlugin(other, "onposition", ("100;" + std::to_string(y)).c_str());
        Settle();
        std::vector<uint32_t> argb;
        SIZE size{};
        ASSERT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), argb, &size));
        // Below the arrow, right of the status icon.
        const uint32_t pixel = argb[static_cast<size_t>((y + 11) * size.cx + 100 + 17)] & 0xFFFFFF;
        // RGB(10, 200, 30) keeps red in the lowest byte, while the captured pixel has it in the
        // highest colour byte, hence 0x0AC81E. The mask has removed alpha. The missing picture is
        // the counter-check: the same spot must then have another colour.
        EXPECT_EQ(pixel == 0x0AC81E, c.painted) << c.content << std::hex << " " << pixel;
        FrmReleasePlugin(other);
        Settle();
        y += 40;
    }
}

}  // namespace
