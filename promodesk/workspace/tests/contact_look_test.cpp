// What the contact forms and the business applications' about column show, read back from the
// display's pixels over a skin tree of solid pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "corekit/testing/runtime_fixture.h"
#include "platform/afx/afxgdi.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/contact_page.h"
#include "promodesk/workspace/custom_about.h"
#include "promodesk/workspace/pop_contact.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/draw.h"

namespace promodesk {
namespace {

// Shows the contact page, the pop-up and the about column over a skin folder of solid pictures,
// then checks layout through the controls' rectangles and painting through the display's pixels.
// Backgrounds are compared exactly at chosen points, while captions are searched for by a colour
// close to that of their text. The fixture writes the skin files before windows are created, and
// pending messages are pumped before a pixel is read, so that painting has finished.
constexpr COLORREF kPage = RGB(255, 255, 255);
constexpr COLORREF kSeparator = RGB(200, 30, 30);
constexpr COLORREF kBoxPicture = RGB(30, 160, 60);
// kTop equals kSeparator and kMiddle equals kBoxPicture, so these colours tell the stripes from
// one another but not from the side page's pictures.
constexpr COLORREF kTop = RGB(200, 30, 30), kMiddle = RGB(30, 160, 60), kBottom = RGB(30, 40, 200);
constexpr COLORREF kMaximise = RGB(255, 255, 0);
constexpr COLORREF kGrey = RGB(0x61, 0x60, 0x60), kBrown = RGB(0x3D, 0x71, 0xB8);
constexpr UINT kHostTemplate = 64013;

// COLORREF holds red in its low byte, while the display's pixels hold it in bits 16 to 23.
// RGB(200, 30, 30) is 0x1E1EC8 as a COLORREF and becomes 0xC81E1E here. The top byte stays zero,
// as in Pixel.
uint32_t Argb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class ContactLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        VnrInitialize(0);
        // Names the theme "blue", which is why the pictures go into skins/blue.
        Skin("skins/skins.xml", "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>");
        std::filesystem::create_directories(program.Path() + "/skins/blue");
        const struct {
            const char* file;
            COLORREF colour;
        } pictures[] = {{"gb_sub.png", kPage},         {"sep_h.png", kSeparator},     {"bg_mid.png", kBoxPicture},
                        {"top_mask.png", kTop},        {"mid_mask.png", kMiddle},     {"bottom_mask.png", kBottom},
                        {"window_maxmize_normal.png", kMaximise}};
        // A solid 8 by 8 picture looks the same stretched or tiled, so the checks do not depend on
        // how it fills its area.
        for (const auto& p : pictures)
            ASSERT_TRUE(platform::testing::SaveSolidPng(program.Path() + "/skins/blue/" + p.file, 8, 8, p.colour));
        Skin("skins/blue/market/xml/brand.xml", "<lmr><contact>客服</contact></lmr>");
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 300;
        t.cy = 500;
        platform::ui::RegisterDialogTemplate(kHostTemplate, t);
        ASSERT_TRUE(host.Create(kHostTemplate, nullptr));
        // The template's size is in dialog units, which scale with the font; this gives the host a
        // size in pixels.
        host.SetWindowPos(nullptr, 0, 0, 460, 500, SWP_NOZORDER);
        platform::ui::PumpPending();
        host.UpdateWindow();
    }
    // Every paint of the window and its parent done.
    static void Settle(CWnd& window) {
        platform::ui::PumpPending();
        // The forced repaint stands between two pumps: the first works off messages left from
        // creation and sizing, the second whatever the repaint queued.
        window.Invalidate(TRUE);
        window.UpdateWindow();
        platform::ui::PumpPending();
    }
    void TearDown() override {
        // SetUp can stop before the host exists, hence the handle check. Windows go before
        // VnrUninitialize, with their last messages pumped.
        if (host.GetSafeHwnd()) host.DestroyWindow();
        platform::ui::PumpPending();
        VnrUninitialize();
    }
    void Skin(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = std::filesystem::path(program.Path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // Skin returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static uint32_t Pixel(HWND window, int x, int y) {
        platform::ui::PumpPending();
        // Masks off the top byte so that the result compares directly with Argb.
        return platform::ui::headless::PixelAt(window, x, y) & 0xFFFFFF;
    }
    // Whether some pixel of `rect` is near `colour`: the strokes of a caption drawn in it.
    static bool Shows(HWND window, const CRect& rect, COLORREF colour) {
        platform::ui::PumpPending();
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                const uint32_t p = platform::ui::headless::PixelAt(window, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Sums the differences of the three channels, which leaves room for blended glyph
                // edges. Against kGrey (97, 96, 96), a pixel of (105, 105, 105) differs by 8 + 9 +
                // 9 = 26 and counts; (111, 111, 111) differs by 44 and does not.
                if (std::abs(r - GetRValue(colour)) + std::abs(g - GetGValue(colour)) + std::abs(b - GetBValue(colour)) < 40)
                    return true;
            }
        return false;
    }
    static LOGFONTA FontOf(CWnd& edit) {
        LOGFONTA font{};
        auto handle = reinterpret_cast<HFONT>(edit.SendMessage(WM_GETFONT, 0, 0));
        // A control without a font of its own answers WM_GETFONT with null; the zeroed record then
        // fails the comparisons.
        if (handle) CFont::FromHandle(handle)->GetLogFont(&font);
        return font;
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedProgramFolder program;
    CDialog host{kHostTemplate, nullptr};
};

// The side page's captions, separators and contact text box, each where its table puts it.
TEST_F(ContactLookTest, TheSidePageShowsItsCaptionsSeparatorsAndContactBox) {
    TDlgContact page;
    tagTDLG_TYPE child{};
    child.child = 1;  // as the news pages make it
    // The type is set before Create, so the page is already marked as a child when its window is
    // made.
    page.SetType(&child);
    ASSERT_TRUE(page.Create(IDD_CONTACT, &host));
    page.SetWindowPos(nullptr, 0, 0, 222, 480, SWP_NOZORDER);
    page.ShowWindow(SW_SHOW);
    Settle(page);
    // Pixels are read from the host. The page sits at its origin, so page coordinates apply
    // unchanged.
    const HWND shown = host.m_hWnd;
    // "separators | (8, 33, 207, 35) and (8, 230, 207, 232), type 0 | sep_h.png, image kind 3"
    EXPECT_EQ(Pixel(shown, 100, 34), Argb(kSeparator));
    EXPECT_EQ(Pixel(shown, 100, 231), Argb(kSeparator));
    // The rectangle's bottom edge is exclusive: 33 to 35 covers rows 33 and 34, and row 36 lies
    // clear of it.
    EXPECT_NE(Pixel(shown, 100, 36), Argb(kSeparator)) << "two pixels high";
    // "contact text | (28, 40, 204, 150) | ... background picture bg_mid.png, text colour
    // 0x606061, font 宋体 of height 12"
    EXPECT_EQ(Pixel(shown, 200, 145), Argb(kBoxPicture));
    EXPECT_TRUE(Shows(shown, CRect(28, 40, 120, 60), kGrey)) << "the contact text in grey";
    const LOGFONTA font = FontOf(page.ContactText());
    EXPECT_EQ(font.lfHeight, 12);
    EXPECT_STREQ(font.lfFaceName, "宋体");
    // The low word holds the edit styles: ES_WANTRETURN 0x1000, ES_READONLY 0x0800 and
    // ES_MULTILINE 0x0004 add up to 0x1804. The mask drops the general window styles.
    EXPECT_EQ(page.ContactText().GetStyle() & 0xFFFF, DWORD(0x1804)) << "read-only, multi-line, want-return";
    const struct {
        CRect rect;
        const char* text;
        COLORREF colour;
        int type;
    } captions[TDlgContact::kCaptions] = {{CRect(22, 150, 100, 165), "网    址：", kGrey, 3},
                                          {CRect(0, 204, 204, 226), "我要留言", kBrown, 0},
                                          {CRect(28, 250, 78, 270), "姓名：", kGrey, 0},
                                          {CRect(28, 280, 78, 300), "电话：", kGrey, 0},
                                          {CRect(28, 310, 78, 330), "Q Q ：", kGrey, 0},
                                          {CRect(28, 340, 78, 360), "内容：", kGrey, 0}};
    for (int i = 0; i < TDlgContact::kCaptions; ++i) {
        SCOPED_TRACE(captions[i].text);
        CString text;
        page.Caption(i).GetText(text);
        EXPECT_STREQ(text.GetString(), captions[i].text);
        EXPECT_EQ(page.Caption(i).GetRect(), captions[i].rect);
        EXPECT_EQ(page.Caption(i).GetType(), captions[i].type);
        // Searches the caption's own rectangle for its own colour, so text drawn elsewhere or in
        // the wrong colour fails.
        EXPECT_TRUE(Shows(shown, captions[i].rect, captions[i].colour));
    }
    page.DestroyWindow();
}

// The pop-up's three stripes under everything, laid out by size, and its maximise picture.
TEST_F(ContactLookTest, ThePopUpPaintsItsStripesAndMaximisePicture) {
    TDlgPopContact pop;
    ASSERT_TRUE(pop.Create(IDD_POP_CONTACT, nullptr));
    pop.SetWindowPos(nullptr, 0, 0, 450, 300, SWP_NOZORDER);
    pop.ShowWindow(SW_SHOW);
    pop.UpdateWindow();
    CRect client;
    pop.GetClientRect(&client);
    const int R = client.right, B = client.bottom;
    // "stripes | (0, 0, 1600, 36); (L, T + 36, R, B − 35); (L, bottom of the middle stripe, 1600, B)"
    EXPECT_EQ(pop.Stripe(0).GetRect(), CRect(0, 0, 1600, 36));
    // The middle stripe takes what the fixed ones leave: with a client height of 300 it runs from
    // 36 to 265, and the bottom stripe fills the last 35 rows.
    EXPECT_EQ(pop.Stripe(1).GetRect(), CRect(0, 36, R, B - 35));
    EXPECT_EQ(pop.Stripe(2).GetRect(), CRect(0, B - 35, 1600, B));
    // Sampled 10 pixels from the right edge, away from the captions on the left.
    EXPECT_EQ(Pixel(pop.m_hWnd, R - 10, 30), Argb(kTop));
    EXPECT_EQ(Pixel(pop.m_hWnd, R - 10, B / 2), Argb(kMiddle));
    EXPECT_EQ(Pixel(pop.m_hWnd, R - 10, B - 3), Argb(kBottom));
    // The captions at (L + 15, T + 50) and 20 pixels apart, drawn there and not where they were made.
    int top = 50;
    for (int i = 0; i < 4; ++i) {
        const CRect caption = pop.Caption(i).GetRect();
        EXPECT_EQ(caption.TopLeft(), CPoint(15, top)) << i;
        EXPECT_TRUE(Shows(pop.m_hWnd, caption, kGrey)) << i;
        // Each caption starts 20 pixels below the previous one's bottom: one from 50 to 70 puts
        // the next at 90.
        top = caption.bottom + 20;
    }
    EXPECT_FALSE(Shows(pop.m_hWnd, CRect(0, 0, 40, 16), kGrey));
    // "window_maxmize_normal.png for all three states of the maximise button", drawn disabled.
    const CPoint maximise = pop.MaximiseButton().GetRect().CenterPoint();
    const uint32_t drawn = Pixel(pop.m_hWnd, maximise.x, maximise.y);
    EXPECT_NE(drawn, Argb(kTop));
    // Disabled drawing may alter the yellow, so no exact match is asked for; green above 100 is
    // enough to rule out the stripe, whose green is 30.
    EXPECT_GT((drawn >> 8) & 0xFF, 100u) << "the yellow picture over the red stripe";
    pop.DestroyWindow();
}

// "text box | ... background picture bg_mid.png, text colour RGB(97, 96, 96), GDI font 宋体 of
// height 12"
TEST_F(ContactLookTest, TheAboutColumnsTextBoxIsTheSkinnedGreyBox) {
    // Written before the dialog is created, so the text is in place when the column loads it.
    Skin("skins/blue/market/xml/customsrv.xml", "<r><about><text>商务应用简介</text></about></r>");
    TDlgCustomAbout about;
    tagTDLG_TYPE child{};
    child.child = 1;  // as the business-applications page makes it
    about.SetType(&child);
    ASSERT_TRUE(about.Create(IDD_USUAL_ABOUT, &host));
    about.SetWindowPos(nullptr, 0, 0, 224, 488, SWP_NOZORDER);
    about.ShowWindow(SW_SHOW);
    about.UpdateWindow();
    // A point far below the short text, where the box's background picture shows alone.
    EXPECT_EQ(Pixel(host.m_hWnd, 200, 300), Argb(kBoxPicture));
    EXPECT_TRUE(Shows(host.m_hWnd, CRect(14, 40, 120, 60), RGB(97, 96, 96)));
    const LOGFONTA font = FontOf(about.TextBox());
    EXPECT_EQ(font.lfHeight, 12);
    EXPECT_STREQ(font.lfFaceName, "宋体");
    about.DestroyWindow();
}

}  // namespace
}  // namespace promodesk
