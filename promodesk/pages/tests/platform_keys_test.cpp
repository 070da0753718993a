// The add-platform dialog from the keyboard: the focus in the name when it opens, Tab through the
// fields and its buttons, Enter submits (keys through the headless display's input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "promodesk/pages/testing/platform_bed.h"
#include "veneer/testing/keyboard.h"

namespace promodesk {
namespace {

class PlatformKeysTest : public testing::PlatformBed {};

TEST_F(PlatformKeysTest, TheAddDialogTakesTheKeyboardAndEnterSubmits) {
    T2_Mgr_Add add;
    add.SetOwnerWnd(host->m_hWnd);
    ASSERT_TRUE(add.Create(IDD_T2_MGR_ADD, nullptr));
    add.ShowWindow(SW_SHOW);
    ::SetActiveWindow(add.m_hWnd);
    Settle();
    EXPECT_EQ(veneer::testing::FocusName(add.m_hWnd), "#" + std::to_string(IDC_ADD_NAME));
    // Name, address, type, then 提交 and 退出, and round again.
    EXPECT_EQ(veneer::testing::TabRound(add.m_hWnd, 5),
              (std::vector<std::string>{"#" + std::to_string(IDC_ADD_SITE), "#" + std::to_string(IDC_ADD_TYPE), "[at 80,141]",
                                        "[at 195,141]", "#" + std::to_string(IDC_ADD_NAME)}));
    // Nothing typed: Enter submits, and the dialog says what is missing.
    boxes.clear();
    veneer::testing::PressKey(VK_RETURN);
    Settle();
    EXPECT_EQ(boxes, (std::vector<std::string>{"平台名称不能为空"}));
    add.DestroyWindow();
}

}  // namespace
}  // namespace promodesk
