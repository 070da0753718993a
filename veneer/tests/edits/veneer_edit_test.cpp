// The picture edit: its colours and background brush through the reflected WM_CTLCOLOR, the
// picture tiled behind the text on screen, and a picture read only when the window is made.
#include <gtest/gtest.h>

#include "platform/testing/memory_canvas.h"
#include "veneer/tests/edits/edits_fixture.h"
#include "veneer/veneer_edit.h"

namespace veneer {
namespace {

using platform::ui::headless::PixelAt;

constexpr UINT kEditId = 4001;

class VeneerEditTest : public testing::EditsDialogFixture {
protected:
    void SetUp() override {
        EditsDialogFixture::SetUp();
        green = ThemePicture("bg_mid.png", 8, 8, 0xFF20C040);
        blue = ThemePicture("bg_blue.png", 8, 8, 0xFF2040C0);
    }
    bool Make(VeneerEdit& edit) {
        return edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(20, 20, 220, 120), dlg.get(),
                           kEditId) != FALSE;
    }
    // What the edit's colour request answers on a fresh DC: the brush, the text colour, the mode.
    struct Colours {
        HBRUSH brush;
        COLORREF text;
        int mode;
    };
    Colours Ask(VeneerEdit& edit) {
        platform::testing::MemoryCanvas canvas(4, 4, RGB(255, 255, 255));
        SetTextColor(canvas.dc(), RGB(1, 2, 3));
        SetBkMode(canvas.dc(), OPAQUE);
        HBRUSH brush = platform::controls::ParentColors(edit.GetSafeHwnd(), canvas.dc(), WM_CTLCOLOREDIT);
        return {brush, GetTextColor(canvas.dc()), GetBkMode(canvas.dc())};
    }
    uint32_t Pixel(int x, int y) { return PixelAt(dlg->GetSafeHwnd(), x, y) & 0xFFFFFF; }

    std::string green, blue;
};

TEST_F(VeneerEditTest, ColourRequestGivesTheTextColourTransparencyAndThePictureBrush) {
    VeneerEdit edit;
    EXPECT_EQ(edit.SetBmp(nullptr), 0);
    EXPECT_EQ(edit.SetBmp(green.c_str()), 1);
    EXPECT_EQ(edit.SetTextClr(0x606061), 1);
    ASSERT_TRUE(Make(edit));
    Colours c = Ask(edit);
    EXPECT_NE(c.brush, nullptr);
    EXPECT_EQ(c.text, 0x606061u);
    EXPECT_EQ(c.mode, TRANSPARENT);

    // On screen the picture shows behind the text, before and after the text changes.
    edit.SetWindowText("联系方式");
    Settle();
    EXPECT_EQ(Pixel(218, 118), 0x20C040u);
    edit.SetWindowText("");
    Settle();
    EXPECT_EQ(Pixel(100, 30), 0x20C040u);
}

TEST_F(VeneerEditTest, PictureIsReadWhenTheWindowIsMade) {
    VeneerEdit edit;
    edit.SetBmp(green.c_str());
    ASSERT_TRUE(Make(edit));
    HBRUSH first = Ask(edit).brush;
    edit.SetBmp(blue.c_str());
    EXPECT_EQ(Ask(edit).brush, first);
    Settle();
    EXPECT_EQ(Pixel(218, 118), 0x20C040u);

    edit.DestroyWindow();
    ASSERT_TRUE(Make(edit));
    EXPECT_NE(Ask(edit).brush, nullptr);
    Settle();
    EXPECT_EQ(Pixel(218, 118), 0x2040C0u);
}

TEST_F(VeneerEditTest, MissingPictureLeavesTheDefaultBackground) {
    VeneerEdit edit;
    edit.SetBmp(tree.Path("blue/no_such.png").c_str());
    edit.SetTextClr(RGB(200, 0, 0));
    ASSERT_TRUE(Make(edit));
    Colours c = Ask(edit);
    EXPECT_EQ(c.brush, nullptr);
    EXPECT_EQ(c.text, RGB(200, 0, 0));
    Settle();
    EXPECT_NE(Pixel(218, 118), 0x20C040u);
}

}  // namespace
}  // namespace veneer
