// Shared parts of the framework tests: the skinned UI library's three dialog templates and a
// headless display on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"

namespace fwtest {

constexpr UINT kTips = 276;
constexpr UINT kShadow = 12001;
constexpr UINT kMessageBox = 12005;

inline void RegisterSkinTemplates() {
    for (auto [id, cx, cy] : {std::tuple{kTips, 186, 27}, std::tuple{kShadow, 44, 23}, std::tuple{kMessageBox, 186, 90}}) {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT;
        t.cx = static_cast<short>(cx);
        t.cy = static_cast<short>(cy);
        t.faceName = "MS Shell Dlg";
        t.pointSize = 8;
        platform::ui::RegisterDialogTemplate(id, t);
    }
}

class FrameworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSkinTemplates(); }
    platform::testing::HeadlessDisplay display;
};

// A plain top-level window to own dialogs and menus; records the commands it gets.
class OwnerWnd : public CWnd {
public:
    OwnerWnd() { CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr); }
    std::vector<UINT> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

}  // namespace fwtest
