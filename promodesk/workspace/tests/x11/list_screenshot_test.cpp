// On a real X server: the demo page with a scrolled list showing every cell kind, a selected row
// and a tip, and its multi-part captions. The screen is saved as a test artefact
// (artifacts/workspace_list.png in the build tree) and checked for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/workspace/testing/demo_page.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

constexpr int kPageX = 40, kPageY = 40;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kTipsYellow = 0xFFFFFF00;

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

TEST(WorkspaceX11, DemoPageShowsAScrolledListWithEveryCellKind) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    corekit::testing::ScopedRuntime runtime;
    testing::ScopedListSkins skins;
    testing::TDemoPage page;
    ASSERT_TRUE(page.Make());
    page.SetWindowPos(nullptr, kPageX, kPageY, testing::kDemoWidth, testing::kDemoHeight,
                      SWP_NOZORDER | SWP_SHOWWINDOW);
    page.Fill(30);
    Settle();
    TDlgClipChildPnl& viewport = *page.list.Viewport();
    TDlgListItem& items = viewport.Items();
    viewport.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100),
                         reinterpret_cast<LPARAM>(viewport.VScroll().GetSafeHwnd()));
    Settle();

    // Row 4 selected by a press in the gap after its size column; row 5's file name tipped, with
    // the pointer resting on it so that the tip stays.
    TListRow* selected = page.list.GetItem(4);
    CPoint gap(selected->Cell(testing::DC_SIZE)->Rect().right, selected->GetRect().top + 20);
    {
        // Pressed with X events once the server shows the page under the gap.
        CPoint press = gap;
        items.ClientToScreen(&press);
        platform::testing::XInput x;
        ASSERT_TRUE(x.Connected());
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            CRect placed;
            page.GetWindowRect(&placed);
            const platform::testing::ScreenRect there = x.TopLevelAt(press.x, press.y);
            return there.left == placed.left && there.top == placed.top && there.right == placed.right &&
                   there.bottom == placed.bottom;
        })) << "the page never showed under the row";
        ASSERT_TRUE(x.Click(press.x, press.y));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return selected->IsSelected(); }))
            << "the press never selected the row";
    }
    page.list.SetItemTips(5, testing::DC_FILE, "图片0005.jpg 已上传到服务器，可以在网页里引用它");
    veneer::TCtrl* tipped = page.list.GetItem(5)->Cell(testing::DC_FILE)->TextCtrl();
    CPoint rest = tipped->GetRect().CenterPoint();
    items.ClientToScreen(&rest);
    ::SetCursorPos(rest.x, rest.y);
    items.OnTTips(5, reinterpret_cast<LONG_PTR>(tipped));
    page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    auto onScreen = [&](CPoint p) {
        items.ClientToScreen(&p);
        return p;
    };
    CRect header;
    page.list.GetWindowRect(&header);
    const CPoint headerPoint(header.left + page.list.HeaderCell(testing::DC_NOTE)->GetRect().right - 4, header.top + 3);
    CRect tips;
    items.Tips()->GetWindowRect(&tips);
    const CPoint tipsPoint(tips.right - 4, tips.top + tips.Height() / 2);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(headerPoint, testing::kHeaderFill); }))
        << "the demo page never reached the screen";
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(tipsPoint, kTipsYellow); }))
        << "the tip never reached the screen";

    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/workspace_list.png";
    const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
    ASSERT_TRUE(shot.captured);
    EXPECT_TRUE(shot.saved) << artefact;
    auto at = [&](const CPoint& p) { return shot.At(p); };

    EXPECT_PRED2(Near, at(headerPoint), testing::kHeaderFill);
    EXPECT_PRED2(Near, at(tipsPoint), kTipsYellow);
    EXPECT_PRED2(Near, at(onScreen(gap)), testing::kRowSelected);
    TListRow* plain = page.list.GetItem(6);
    EXPECT_PRED2(Near, at(onScreen(CPoint(plain->Cell(testing::DC_SIZE)->Rect().right, plain->GetRect().top + 20))),
                 kWhite);
    // Row 6: check box on (6 % 3 == 0) and an image button; row 9 (below the tip): progress at 63 %.
    EXPECT_PRED2(Near, at(onScreen(plain->Cell(testing::DC_CHECK)->CheckBox()->GetRect().CenterPoint())),
                 testing::kCheckOn);
    const CRect bar = page.list.GetItem(9)->Cell(testing::DC_PROGRESS)->Rect();
    EXPECT_PRED2(Near, at(onScreen(CPoint(bar.left + 10, bar.top + 20))), testing::kBarFill);
    EXPECT_PRED2(Near, at(onScreen(plain->Cell(testing::DC_BUTTONS)->Button(0)->GetRect().CenterPoint())),
                 testing::kButtonFill);
    EXPECT_PRED2(Near, at(onScreen(plain->Cell(testing::DC_FILE)->IconCtrl()->GetRect().CenterPoint())),
                 testing::kIconFill);
    // The first caption's bullet, on the page.
    CPoint bullet = page.labels[0]->Part(0).GetRect().CenterPoint();
    page.ClientToScreen(&bullet);
    EXPECT_PRED2(Near, at(bullet), testing::kBulletFill);
    // Text was drawn in the list (the file names) and in the captions.
    int dark = 0;
    const CRect names = plain->Cell(testing::DC_FILE)->TextCtrl()->GetRect();
    for (int y = names.top; y < names.bottom; ++y)
        for (int x = names.left; x < names.right; ++x)
            if (((at(onScreen(CPoint(x, y))) >> 8) & 0xFF) < 100) ++dark;
    EXPECT_GT(dark, 20);

    page.DestroyWindow();
    Settle();
}

}  // namespace
}  // namespace promodesk
