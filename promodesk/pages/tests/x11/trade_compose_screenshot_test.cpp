// On a real X server: the trade compose page in the product's generated skin with a kind, both
// industry classes chosen from the IM server's class tree, keywords and formatted content. The
// screen is saved as a test artefact (artifacts/trade_compose.png in the build tree) and checked
// for its main colours.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/pages/trade_rel.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

// The generated skin's colours (tools/skingen).
constexpr uint32_t kTitleBand = 0xFF2D7BD6;   // top_mask.png
constexpr uint32_t kBody = 0xFFF7FAFE;        // mid_mask.png
constexpr uint32_t kBottomBand = 0xFFE8F0FA;  // bottom_mask.png
constexpr uint32_t kPublish = 0xFFE07B24;     // onekey_release_normal.png
constexpr uint32_t kPaper = 0xFFFFFFFF;       // the editor's page

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

TEST(TradeComposeX11, KindClassesKeywordsAndFormattedContent) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    testing::WriteEditorPages(env);
    {
        testing::TradeBed bed(env, "liuyang", false);
        ASSERT_TRUE(bed.SignedIn());
        T2_bsm_DlgRel page;
        ASSERT_TRUE(page.CreateCompose());
        page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        page.ShowWindow(SW_SHOW);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return page.Editor().editor.IsDesignMode() == 1; }, 10000));
        for (int id : T2_bsm_DlgRel::kKindIds) ::CheckDlgButton(page.m_hWnd, id, id == 4024 ? BST_CHECKED : BST_UNCHECKED);
        ASSERT_EQ(page.FirstIds().size(), 5u);
        ASSERT_EQ(page.SecondIds(), (std::vector<int>{21, 22})) << "liuyang's class 20 is selected";
        page.Title().SetWindowText("东莞恒通五金 冲压件招商合作");
        page.Keywords().SetWindowText("五金冲压件,招商");
        ASSERT_EQ(page.Editor().editor.SetDocumentHTML(
                      "<p><b>诚招代理</b></p><p><font color=\"#d01010\">长安镇厂家直供，量大从优</font></p>"),
                  S_OK);
        Settle();
        page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        CRect client;
        page.GetClientRect(&client);
        const int W = client.Width(), H = client.Height();
        CPoint publish(W - 115 + 4, H - 28 + 4);
        page.ClientToScreen(&publish);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            CPoint band(W / 2, 20);
            page.ClientToScreen(&band);
            return ScreenShows(band, kTitleBand);
        })) << "the page never reached the screen";
        Settle();
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/trade_compose.png";
        const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
        ASSERT_TRUE(shot.captured);
        EXPECT_TRUE(shot.saved) << artefact;
        const auto at = [&](int x, int y) {
            CPoint p(x, y);
            page.ClientToScreen(&p);
            return shot.At(p);
        };
        EXPECT_PRED2(Near, at(10, 300), kBody);
        EXPECT_PRED2(Near, at(10, H - 10), kBottomBand);
        EXPECT_PRED2(Near, at(110, H - 70), kPaper);
        // The publish button and the red words of the content: some pixels of each colour.
        const auto count = [&](const CRect& r, auto match) {
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) n += match(at(x, y));
            return n;
        };
        EXPECT_GT(count(CRect(W - 115, H - 28, W - 30, H - 7), [](uint32_t c) { return Near(c, kPublish); }), 20);
        const auto red = [](uint32_t c) {
            return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100;
        };
        EXPECT_GT(count(CRect(87, 162, 87 + W - 120, H - 58), red), 10) << "the coloured words of the content";
        EXPECT_EQ(page.Kind(), 2);
        // Each kind's radio button shows a whole circle on the page's ground: its ring reaches
        // the button's right and bottom edges (a mark larger than the button showed only its
        // corners, on black), and each edit shows its frame against the page.
        const auto dark = [](uint32_t c) { return ((c >> 16) & 0xFF) < 0xD8 || ((c >> 8) & 0xFF) < 0xD8 || (c & 0xFF) < 0xD8; };
        const auto clientOf = [&](int id) {
            CRect r;
            page.GetDlgItem(id)->GetWindowRect(&r);
            page.ScreenToClient(&r);
            return r;
        };
        for (int id : {4042, 4043, 4024}) {
            const CRect r = clientOf(id);
            const int mark = std::min(r.Width(), r.Height());
            const int top = r.top + (r.Height() - mark) / 2;
            EXPECT_TRUE(dark(at(r.left + mark - 1, top + mark / 2))) << "radio " << id << ": right edge of its ring";
            EXPECT_TRUE(dark(at(r.left + mark / 2, top + mark - 1))) << "radio " << id << ": bottom of its ring";
            EXPECT_PRED2(Near, at(r.left, r.top), kBody) << "radio " << id << ": the page's ground outside the ring";
        }
        for (int id : {4001, 4013}) {
            const CRect r = clientOf(id);
            EXPECT_TRUE(dark(at(r.left + r.Width() / 2, r.top))) << "edit " << id << ": top of its frame";
            EXPECT_TRUE(dark(at(r.right - 1, r.top + r.Height() / 2))) << "edit " << id << ": right of its frame";
        }
        page.DestroyWindow();
        Settle();
    }
}

}  // namespace
}  // namespace promodesk
