// Where the pending-messages notifier opens when the host asks for it: on a desktop without a
// taskbar the work area is the whole screen, and the notifier belongs by its bottom-right corner
// as it stands beside a taskbar at the bottom, never at the screen's top-left.
#include <gtest/gtest.h>

#include "palbook/history/notifier.h"
#include "palbook/main_window.h"
#include "palbook/plugin.h"
#include "palbook/tests/client_fixture.h"
#include "palbook/tests/recording.h"
#include "platform/ui/headless.h"

namespace palbook::history {
namespace {

namespace hl = platform::ui::headless;

class PlacedNotifierParts : public RecordingParts {
public:
    using RecordingParts::RecordingParts;
    std::unique_ptr<palbook::TDlgNtf> MakeNotifier() override { return TPalbookParts::MakeNotifier(); }
};

class NotifierPlaceTest : public palbook::testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
};

TEST_F(NotifierPlaceTest, WithoutATaskbarTheNotifierOpensByTheWorkAreasBottomRight) {
    plugin = nullptr;
    const RECT screen{0, 0, 1280, 1024};
    hl::SetWorkArea(screen);  // no strip of the screen is left to a taskbar
    auto window = std::make_unique<TPalbookPlugin>(&handle, std::make_unique<RecordingPanel>(&calls), true,
                                                   std::make_unique<PlacedNotifierParts>(&parts));
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_TRUE(bert);
    TDlgZOVA& main = window->MainWindow();
    auto* notifier = dynamic_cast<NotifierPart*>(main.Notifier());
    ASSERT_NE(notifier, nullptr);
    SendText(*bert, a, ChatBody("held", 8));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return notifier->GetPendingCount() == 1; }));

    // The host asks the buddy list to show what it holds.
    window->PluginOnCallPlugin("promsgapmcall", (std::to_string(kApmCallShow) + ";0;0").c_str(), &handle);
    const HWND shown = notifier->Window()->m_hWnd;
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return hl::IsShown(shown); }));
    const RECT placed = hl::ScreenRect(shown);
    const int height = std::min(notifier->GetListHeight() + 70, 300);
    EXPECT_EQ(placed.right - placed.left, 230);
    EXPECT_EQ(placed.bottom, screen.bottom) << "on the work area's bottom edge";
    EXPECT_EQ(placed.top, screen.bottom - height);
    EXPECT_EQ(placed.left, screen.right - 248) << "by the right edge, not at the screen's left";
    window.reset();
    hl::ResetScreen();
}

}  // namespace
}  // namespace palbook::history
