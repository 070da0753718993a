// The push button through the headless display: a click is a press and a release inside.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afx/cwnd.h"
#include "platform/controls/button.h"
#include "platform/ui/dialog_codes.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"

namespace {

namespace hl = platform::ui::headless;

class Host : public CWnd {
public:
    Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr); }
    std::vector<std::pair<UINT, UINT>> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
};

TEST(PushButton, ClicksReachTheParentOnlyWhenReleasedInside) {
    platform::testing::HeadlessDisplay display;
    Host host;
    HWND button = CreateWindowExA(0, WC_BUTTONA, "确定", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 20, 20, 80, 24,
                                  host.m_hWnd, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(button);
    platform::ui::PumpPending();
    hl::Click(host.m_hWnd, 40, 30);
    platform::ui::PumpPending();
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], (std::pair<UINT, UINT>{7, BN_CLICKED}));

    // Pressed inside, released outside: no click.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
    EXPECT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0), DLGC_DEFPUSHBUTTON);
    char text[16] = {};
    GetWindowTextA(button, text, sizeof(text));
    EXPECT_STREQ(text, "确定");
}

}  // namespace
