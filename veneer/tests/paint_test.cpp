// Painting of skinned dialogs and their controls, probed in the presented pixels: background,
// overlays, borrowed backgrounds, frame and region, control pictures (shared through the image
// cache), disabled alpha, caption placement, icon placement and the wallpaper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/testing/memory_canvas.h"
#include "platform/testing/temp_folder.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"

namespace veneer {
namespace {

using platform::testing::A;
using platform::testing::B;
using platform::testing::G;
using platform::testing::R;
using testing::DialogFixture;
using testing::HookDialog;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Exposes the geometry a control lays out.
class ProbeCtrl : public TCtrl {
public:
    using TCtrl::m_font;
    using TCtrl::m_pImageDC;
    using TCtrl::m_rcIconPlace;
    using TCtrl::m_rcImageSrc;
    using TCtrl::m_rcText;
};

bool Near(int actual, int expected, int tolerance = 2) { return std::abs(actual - expected) <= tolerance; }

class PaintTest : public DialogFixture {
protected:
    std::unique_ptr<HookDialog> WhiteDialog(const tagTDLG_TYPE& type = testing::PlainType()) {
        auto dlg = MakeDialog(type);
        dlg->SetBkgnd(kWhite);
        return dlg;
    }
    // Composes and presents the dialog now, then reads a presented pixel (0xAARRGGBB).
    static uint32_t Px(CWnd* dlg, int x, int y) {
        dlg->Invalidate(FALSE);
        dlg->UpdateWindow();
        return platform::ui::headless::PixelAt(dlg->m_hWnd, x, y);
    }
    std::string Picture(const std::string& name, int width, int height, uint32_t argb) {
        std::string path = folder.Path() + "/" + name;
        EXPECT_TRUE(testing::WriteSolidPicture(path, width, height, argb));
        return path;
    }
    // The whole presented window after a repaint, read as at(x, y).
    static std::function<uint32_t(int, int)> Snapshot(CWnd* dlg) {
        dlg->Invalidate(FALSE);
        dlg->UpdateWindow();
        SIZE size{};
        auto pixels = std::make_shared<std::vector<uint32_t>>(platform::ui::headless::WindowPixels(dlg->m_hWnd, &size));
        return [pixels, size](int x, int y) -> uint32_t {
            if (x < 0 || y < 0 || x >= size.cx || y >= size.cy) return 0;
            return (*pixels)[static_cast<size_t>(y) * size.cx + x];
        };
    }
    static TFont BlackFont(int size = 12) {
        TFont font;
        font.size = size;
        std::strcpy(font.face, "宋体");
        return font;
    }
    // Rows [top, bottom) of pixels darker than 128 inside the rectangle; (-1, -1) when none.
    static std::pair<int, int> DarkRows(CWnd* dlg, const CRect& area) {
        auto at = Snapshot(dlg);
        int top = -1, bottom = -1;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (G(at(x, y)) < 128) {
                    if (top < 0) top = y;
                    bottom = y + 1;
                }
        return {top, bottom};
    }

    testing::ScopedGdiplus gdiplus;
    platform::testing::ScopedTempFolder folder;
};

TEST_F(PaintTest, OverlaysDrawInOrderAndOnlyPlainRectanglesCanBeRemoved) {
    auto dlg = WhiteDialog();
    TRectangle* rect = dlg->DrawRectangle(CRect(10, 10, 60, 60), RGB(255, 0, 0), 2, RGB(0, 0, 255));
    TRoundRectangle* round = dlg->DrawRoundRectangle(CRect(70, 10, 130, 60), RGB(0, 255, 0), 1, RGB(0, 0, 0), 20);
    EXPECT_EQ(Px(dlg.get(), 30, 30), 0xFFFF0000u);
    EXPECT_EQ(Px(dlg.get(), 10, 30), 0xFF0000FFu) << "the border";
    EXPECT_EQ(Px(dlg.get(), 100, 35), 0xFF00FF00u);
    EXPECT_EQ(Px(dlg.get(), 71, 11), 0xFFFFFFFFu) << "the rounded corner is cut";

    EXPECT_EQ(dlg->RemoveDrawRectangle(round), 1);
    EXPECT_EQ(Px(dlg.get(), 100, 35), 0xFF00FF00u) << "a rounded rectangle is never in the plain list";
    EXPECT_EQ(dlg->RemoveDrawRectangle(rect), 1);
    EXPECT_EQ(Px(dlg.get(), 30, 30), 0xFFFFFFFFu);

    // A picture overlay keeps its first alpha when it is placed again.
    const std::string blue = Picture("blue.png", 40, 40, 0xFF0000FF);
    ASSERT_EQ(dlg->PaintRectangle(CRect(150, 10, 190, 50), blue.c_str(), 128), 1);
    uint32_t blended = Px(dlg.get(), 170, 30);
    EXPECT_TRUE(Near(R(blended), 127) && Near(B(blended), 255)) << std::hex << blended;
    ASSERT_EQ(dlg->PaintRectangle(CRect(150, 100, 190, 140), blue.c_str(), 255), 1);
    EXPECT_EQ(Px(dlg.get(), 170, 30), 0xFFFFFFFFu);
    blended = Px(dlg.get(), 170, 120);
    EXPECT_TRUE(Near(R(blended), 127) && Near(B(blended), 255)) << std::hex << blended;
    // A file that does not decode gives an overlay that draws nothing.
    EXPECT_EQ(dlg->PaintRectangle(CRect(0, 0, 300, 195), (folder.Path() + "/missing.png").c_str(), 255), 1);
    EXPECT_EQ(Px(dlg.get(), 250, 150), 0xFFFFFFFFu);
}

TEST_F(PaintTest, OverlayTextShowsOnlyOnceAFontWasGiven) {
    auto dlg = WhiteDialog();
    const CRect area(10, 100, 290, 180);
    dlg->TDrawText("覆盖文字 overlay", area, nullptr);
    EXPECT_EQ(DarkRows(dlg.get(), area).first, -1);
    TFont font = BlackFont(14);
    dlg->TDrawText("覆盖文字 overlay", area, &font);
    EXPECT_GE(DarkRows(dlg.get(), area).first, area.top);
}

TEST_F(PaintTest, TransparentDialogShowsTheParentBackgroundAtItsOffset) {
    auto dlg = WhiteDialog();
    platform::testing::MemoryCanvas parent(600, 400, RGB(10, 20, 30));
    parent.Fill(RECT{50, 60, 60, 70}, RGB(200, 0, 200));
    dlg->SetTransParent(1);
    dlg->TTransParent(CDC::FromHandle(parent.dc()), CPoint(50, 60));
    EXPECT_EQ(Px(dlg.get(), 0, 0), 0xFFC800C8u);
    EXPECT_EQ(Px(dlg.get(), 9, 9), 0xFFC800C8u);
    EXPECT_EQ(Px(dlg.get(), 20, 20), 0xFF0A141Eu) << "none of the dialog's own white";
}

TEST_F(PaintTest, FrameOutlinesTheClientAreaAndRoundSkinsCutTheirCorners) {
    for (int round : {0, 1}) {
        tagTDLG_TYPE type{};
        type.frame = 1;
        type.round = round;
        auto dlg = MakeDialog(type);
        dlg->SetBkgnd(RGB(0, 0, 0));
        EXPECT_GT(R(Px(dlg.get(), 0, 100)), 40) << "round " << round;
        EXPECT_GT(R(Px(dlg.get(), 299, 100)), 40) << "round " << round;
        EXPECT_EQ(Px(dlg.get(), 20, 100), 0xFF000000u) << "round " << round;
        auto inShape = [&](int x, int y) {
            for (const RECT& r : platform::ui::headless::Shape(dlg->m_hWnd))
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
            return false;
        };
        // A part repainted on its own, inside the square frame or across it, shows what a whole
        // repaint shows there.
        const CRect parts[] = {CRect(1, 1, 299, 194), CRect(2, 2, 298, 193), CRect(3, 3, 297, 192),
                               CRect(6, 6, 294, 189), CRect(0, 0, 40, 40),   CRect(280, 100, 300, 195)};
        for (const CRect& part : round ? std::span<const CRect>() : std::span<const CRect>(parts)) {
            auto whole = Snapshot(dlg.get());
            dlg->InvalidateRect(&part, FALSE);
            dlg->UpdateWindow();
            SIZE size{};
            const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(dlg->m_hWnd, &size);
            int differing = 0;
            for (int y = part.top; y < part.bottom; ++y)
                for (int x = part.left; x < part.right; ++x)
                    differing += pixels[static_cast<size_t>(y) * size.cx + x] != whole(x, y);
            EXPECT_EQ(differing, 0) << "part at " << part.left << "," << part.top;
        }
        if (round) {
            // OnInitDialog cut the corners by 3 pixels.
            EXPECT_FALSE(inShape(0, 0));
            EXPECT_FALSE(inShape(299, 194));
            EXPECT_TRUE(inShape(3, 0));
            EXPECT_TRUE(inShape(0, 100));
        }
    }
}

TEST_F(PaintTest, StatePicturesAndDisabledAlpha) {
    auto dlg = WhiteDialog();
    const std::string normal = Picture("normal.png", 20, 20, 0xFF00A000);
    const std::string hover = Picture("hover.png", 20, 20, 0xFF0000FF);
    TCtrl button;
    ASSERT_EQ(button.Create(CRect(10, 10, 50, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(button.SetImage(normal.c_str(), TIMG_NORMAL, 0), 1);
    ASSERT_EQ(button.SetImage(hover.c_str(), TIMG_HOVER, 0), 1);

    EXPECT_EQ(Px(dlg.get(), 30, 25), 0xFF00A000u) << "stretched over the control";
    button.SetStatus(TSTATUS_HOVER);
    EXPECT_EQ(Px(dlg.get(), 30, 25), 0xFF0000FFu);
    button.SetStatus(TSTATUS_PRESSED);
    EXPECT_EQ(Px(dlg.get(), 30, 25), 0xFF00A000u) << "no pressed picture: the normal one";

    // Disabled: the normal picture at alpha 120 whatever the status.
    button.Enable(0);
    for (int status : {TSTATUS_NORMAL, TSTATUS_HOVER, TSTATUS_PRESSED}) {
        button.SetStatus(status);
        uint32_t px = Px(dlg.get(), 30, 25);
        EXPECT_TRUE(Near(R(px), 135) && Near(G(px), 210) && Near(B(px), 135)) << status << " " << std::hex << px;
    }
    button.Visible(0);
    EXPECT_EQ(Px(dlg.get(), 30, 25), 0xFFFFFFFFu);
}

// Every control takes the hover state under the pointer, a passive one too, and a pushed one
// the pressed state: a state without a picture of its own shows the normal picture rather than
// nothing (a band of the window vanished under the pointer). A control with no normal picture
// still shows nothing until its state has a picture.
TEST_F(PaintTest, AStateWithoutItsOwnPictureShowsTheNormalOne) {
    using platform::ui::headless::MouseDown;
    using platform::ui::headless::MouseUp;
    using platform::ui::headless::MoveMouse;
    auto dlg = WhiteDialog();
    constexpr uint32_t kGreen = 0xFF00A000, kBlue = 0xFF0000FF, kWhiteShown = 0xFFFFFFFF;
    const std::string green = Picture("green.png", 20, 20, kGreen);
    const std::string blue = Picture("blue.png", 20, 20, kBlue);
    // Its header is whole (so it waits for the first hover to be decoded), its data is not.
    const std::string cut = Picture("cut.png", 20, 20, kBlue);
    std::filesystem::resize_file(cut, 60);
    const struct {
        const char* name;
        int type;
        const char* normal;
        const char* hover;
        uint32_t normalShown, hoverShown, pressedShown;
    } cases[] = {
        {"a passive band with one picture", TCTRL_PASSIVE, green.c_str(), nullptr, kGreen, kGreen, kGreen},
        {"a button given one picture", TCTRL_PUSH, green.c_str(), nullptr, kGreen, kGreen, kGreen},
        {"a button without a pressed picture", TCTRL_PUSH, green.c_str(), blue.c_str(), kGreen, kBlue, kGreen},
        {"a hover picture that does not decode", TCTRL_PUSH, green.c_str(), cut.c_str(), kGreen, kGreen, kGreen},
        {"a hover picture and no normal one", TCTRL_PUSH, nullptr, blue.c_str(), kWhiteShown, kBlue, kWhiteShown},
    };
    std::vector<std::unique_ptr<TCtrl>> ctrls;
    for (const auto& c : cases) {
        const int left = 10 + 55 * static_cast<int>(ctrls.size());
        ctrls.push_back(std::make_unique<TCtrl>());
        ASSERT_EQ(ctrls.back()->Create(CRect(left, 10, left + 40, 40), dlg.get(), c.type), 1) << c.name;
        if (c.normal) {
            ASSERT_EQ(ctrls.back()->SetImage(c.normal, TIMG_NORMAL, 0), 1) << c.name;
        }
        if (c.hover) {
            ASSERT_EQ(ctrls.back()->SetImage(c.hover, TIMG_HOVER, 0), 1) << c.name;
        }
    }
    Px(dlg.get(), 0, 0);  // the controls were added to a window already shown
    const CPoint away(150, 150);
    for (size_t i = 0; i < ctrls.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const CPoint at = ctrls[i]->GetRect().CenterPoint();
        // What the window shows once the paint the input asked for is made.
        const auto shown = [&] {
            Settle();
            dlg->UpdateWindow();
            return platform::ui::headless::PixelAt(dlg->m_hWnd, at.x, at.y);
        };
        EXPECT_EQ(shown(), c.normalShown) << "normal";
        MoveMouse(dlg->m_hWnd, at.x, at.y);
        EXPECT_EQ(shown(), c.hoverShown) << "under the pointer";
        ASSERT_EQ(ctrls[i]->GetStatus(), TSTATUS_HOVER);
        Advance(1100);  // the scan runs and leaves the control as it is
        EXPECT_EQ(shown(), c.hoverShown) << "under the pointer, after a scan";
        MouseDown(dlg->m_hWnd, at.x, at.y);
        EXPECT_EQ(shown(), c.pressedShown) << "pressed";
        // Released away from it, the control is normal again.
        MouseUp(dlg->m_hWnd, away.x, away.y);
        MoveMouse(dlg->m_hWnd, away.x, away.y);
        EXPECT_EQ(shown(), c.normalShown) << "the pointer gone";
    }
}

// Disabling and enabling show at once, in the picture and in the caption (here beside the
// control), with nothing else asking for the window to be repainted.
TEST_F(PaintTest, EnablingShowsAtOnceInPictureAndCaption) {
    auto dlg = WhiteDialog();
    const std::string normal = Picture("normal.png", 20, 20, 0xFF00A000);
    ProbeCtrl button;
    ASSERT_EQ(button.Create(CRect(10, 10, 50, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(button.SetImage(normal.c_str(), TIMG_NORMAL, 0), 1);
    TFont font = BlackFont();
    ASSERT_EQ(button.SetText("标题", &font, nullptr), 1);
    button.ClipText(CRect(60, 10, 100, 40));
    Px(dlg.get(), 0, 0);
    // What the window shows once the paint due has been made, without a repaint of its own.
    const auto shown = [&] {
        dlg->UpdateWindow();
        SIZE size{};
        const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(dlg->m_hWnd, &size);
        int darkest = 255;
        for (int y = 10; y < 40; ++y)
            for (int x = 60; x < 100; ++x) darkest = std::min(darkest, G(pixels[static_cast<size_t>(y) * size.cx + x]));
        return std::pair{pixels[static_cast<size_t>(25) * size.cx + 30], darkest};
    };
    const auto [green, ink] = shown();
    ASSERT_EQ(green, 0xFF00A000u);
    ASSERT_LT(ink, 100) << "the caption's darkest pixel";
    for (int enable : {0, 1, 0}) {
        button.Enable(enable);
        const auto [picture, caption] = shown();
        if (enable) {
            EXPECT_EQ(picture, green);
            EXPECT_EQ(caption, ink);
        } else {
            // Both at alpha 120 over white.
            EXPECT_TRUE(Near(R(picture), 135) && Near(G(picture), 210) && Near(B(picture), 135)) << std::hex << picture;
            EXPECT_TRUE(Near(caption, 255 - (255 - ink) * 120 / 255, 3)) << caption << " from " << ink;
        }
    }
}

// A hover or pressed picture shared through the cache is decoded when the pointer first shows
// it: it is then drawn pixel for pixel as a picture decoded when it was set (a private copy,
// always decoded at once), and a file changed on disk and set again is decoded again.
TEST_F(PaintTest, StatePicturesDecodedWhenFirstShownLookAsIfDecodedAtOnce) {
    using platform::ui::headless::MouseDown;
    using platform::ui::headless::MouseUp;
    using platform::ui::headless::MoveMouse;
    auto dlg = WhiteDialog();
    const std::string normal = Picture("normal.png", 30, 20, 0xFF00A000);
    const std::string hover = folder.Path() + "/hover.png", pressed = folder.Path() + "/pressed.png";
    // Straight alpha that varies, so that decoding and drawing both show in the pixels.
    ASSERT_TRUE(testing::WritePicture(hover, 30, 20, [](int x, int y) {
        return (static_cast<uint32_t>(60 + 6 * x) << 24) | (static_cast<uint32_t>(8 * y) << 16) | 0x3090;
    }));
    ASSERT_TRUE(testing::WritePicture(pressed, 30, 20, [](int x, int y) {
        return (static_cast<uint32_t>(250 - 5 * y) << 24) | 0x900000 | static_cast<uint32_t>(x * 7);
    }));
    ProbeCtrl later, atOnce;
    ASSERT_EQ(later.Create(CRect(10, 10, 40, 30), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(atOnce.Create(CRect(60, 10, 90, 30), dlg.get(), TCTRL_PUSH), 1);
    for (ProbeCtrl* button : {&later, &atOnce}) {
        const int mode = button == &later ? 0 : 1;
        ASSERT_EQ(button->SetImage(normal.c_str(), TIMG_NORMAL, mode), 1);
        ASSERT_EQ(button->SetImage(hover.c_str(), TIMG_HOVER, mode), 1);
        ASSERT_EQ(button->SetImage(pressed.c_str(), TIMG_CLICKED, mode), 1);
    }
    EXPECT_EQ(later.m_rcImageSrc[TIMG_HOVER], CRect(0, 0, 30, 20)) << "sized from the file's header";
    Snapshot(dlg.get());
    ASSERT_NE(later.m_pImageDC[TIMG_HOVER], nullptr);
    EXPECT_EQ(later.m_pImageDC[TIMG_HOVER]->m_hDC, nullptr) << "not decoded before it is shown";

    // The same picture in each state from both buttons: their 30 x 20 areas match pixel for pixel.
    auto sameAsAtOnce = [&](const char* state) {
        auto at = Snapshot(dlg.get());
        int differ = 0;
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 40; ++x) differ += at(x, y) != at(x + 50, y);
        EXPECT_EQ(differ, 0) << state;
        return at(20, 20);
    };
    for (ProbeCtrl* button : {&later, &atOnce}) {
        const CRect r = button->GetRect();
        MoveMouse(dlg->m_hWnd, r.left + 5, r.top + 5);
        Settle();
        EXPECT_EQ(button->GetStatus(), TSTATUS_HOVER);
    }
    // The pointer left the first button for the second: hover both for the comparison.
    later.SetStatus(TSTATUS_HOVER);
    const uint32_t hovered = sameAsAtOnce("hover");
    EXPECT_NE(hovered, 0xFFFFFFFFu);
    for (ProbeCtrl* button : {&later, &atOnce}) {
        const CRect r = button->GetRect();
        MoveMouse(dlg->m_hWnd, r.left + 5, r.top + 5);
        MouseDown(dlg->m_hWnd, r.left + 5, r.top + 5);
        Settle();
        EXPECT_EQ(button->GetStatus(), TSTATUS_PRESSED);
        MoveMouse(dlg->m_hWnd, 200, 150);
        MouseUp(dlg->m_hWnd, 200, 150);
        Settle();
    }
    later.SetStatus(TSTATUS_PRESSED);
    atOnce.SetStatus(TSTATUS_PRESSED);
    EXPECT_NE(sameAsAtOnce("pressed"), hovered);

    // Changed on disk and set again: the hover picture is decoded again, shared or not.
    ASSERT_TRUE(testing::WriteSolidPicture(hover, 30, 20, 0xFF2040C0));
    for (ProbeCtrl* button : {&later, &atOnce}) {
        ASSERT_EQ(button->SetImage(hover.c_str(), TIMG_HOVER, button == &later ? 0 : 1), 1);
        button->SetStatus(TSTATUS_HOVER);
    }
    EXPECT_EQ(sameAsAtOnce("hover changed on disk"), 0xFF2040C0u);
}

TEST_F(PaintTest, SharedPicturesLiveWhileAnyControlUsesThemAndReloadForAll) {
    auto dlg = WhiteDialog();
    const std::string path = Picture("shared.png", 10, 10, 0xFFFF0000);
    auto a = std::make_unique<TCtrl>();
    TCtrl b, own;
    ASSERT_EQ(a->Create(CRect(0, 0, 10, 10), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(b.Create(CRect(20, 0, 30, 10), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(own.Create(CRect(40, 0, 50, 10), dlg.get(), TCTRL_PUSH), 1);
    a->SetImage(path.c_str(), TIMG_NORMAL, 0);
    b.SetImage(path.c_str(), TIMG_NORMAL, 0);
    own.SetImage(path.c_str(), TIMG_NORMAL, 1);
    EXPECT_EQ(a->GetNormalDC(), b.GetNormalDC());
    EXPECT_NE(own.GetNormalDC(), b.GetNormalDC());

    a.reset();
    EXPECT_EQ(Px(dlg.get(), 25, 5), 0xFFFF0000u) << "the other sharer keeps the picture";

    // Loading the path again into a slot that shows it reloads it for every sharer.
    TCtrl c;
    ASSERT_EQ(c.Create(CRect(60, 0, 70, 10), dlg.get(), TCTRL_PUSH), 1);
    c.SetImage(path.c_str(), TIMG_NORMAL, 0);
    Picture("shared.png", 10, 10, 0xFF0000FF);
    b.SetImage(path.c_str(), TIMG_NORMAL, 0);
    EXPECT_EQ(Px(dlg.get(), 65, 5), 0xFF0000FFu);
    EXPECT_EQ(Px(dlg.get(), 45, 5), 0xFFFF0000u) << "a private copy is not reloaded";

    // A lent DC replaces a shared picture without touching the other sharer.
    platform::testing::MemoryCanvas lent(10, 10, RGB(0, 255, 0));
    b.SetImage(CDC::FromHandle(lent.dc()), CSize(10, 10), TIMG_NORMAL);
    EXPECT_EQ(Px(dlg.get(), 25, 5), 0xFF00FF00u);
    EXPECT_EQ(Px(dlg.get(), 65, 5), 0xFF0000FFu);
}

TEST_F(PaintTest, CaptionIsPlacedByVerticalAlignmentAndFadesWhenDisabled) {
    auto dlg = WhiteDialog();
    ProbeCtrl label;
    const CRect rc(20, 20, 280, 120);
    ASSERT_EQ(label.Create(rc, dlg.get(), TCTRL_PASSIVE), 1);
    TFont font = BlackFont(14);
    TStrFormat format{4, 0, 0};
    ASSERT_EQ(label.SetText("标题文字", &font, &format), 1);
    const int h = label.m_rcText.Height();
    ASSERT_GT(h, 10);
    EXPECT_EQ(label.m_rcText.Width(), rc.Width() - 8);
    EXPECT_EQ(label.m_rcText.left, rc.left + 4);

    struct Case {
        int align;
        int top;
    } cases[] = {{0, rc.top + 2}, {2, rc.bottom - h + 2}, {1, rc.top + (rc.Height() - h) / 2 + 2},
                 {7, rc.top + (rc.Height() - h) / 2 + 2} /* refused: stays centred */};
    for (const auto& c : cases) {
        if (c.align > 2) {
            auto expectRefused = [](auto set, const char* message) {
                try {
                    set();
                    ADD_FAILURE() << "no exception for " << message;
                } catch (const std::exception& e) {
                    EXPECT_STREQ(e.what(), message);
                }
            };
            expectRefused([&] { label.TSetTextAlignVertical(static_cast<AlignVertical>(c.align)); },
                          "argument vertical is error!");
            expectRefused([&] { label.TSetTextAlignHorizontal(static_cast<AlignHorizontal>(c.align)); },
                          "argument horizontal is error!");
        } else {
            label.TSetTextAlignVertical(static_cast<AlignVertical>(c.align));
            label.TSetTextAlignHorizontal(static_cast<AlignHorizontal>(c.align));
        }
        ASSERT_EQ(label.SetText("标题文字", nullptr, nullptr), 1);
        EXPECT_EQ(label.m_rcText.top, c.top) << c.align;
        auto rows = DarkRows(dlg.get(), rc);
        EXPECT_GE(rows.first, label.m_rcText.top) << c.align;
        EXPECT_LE(rows.second, label.m_rcText.bottom) << c.align;
    }

    label.Enable(0);
    auto at = Snapshot(dlg.get());
    int darkest = 255;
    for (int y = label.m_rcText.top; y < label.m_rcText.bottom; ++y)
        for (int x = label.m_rcText.left; x < label.m_rcText.right; ++x) darkest = std::min(darkest, G(at(x, y)));
    EXPECT_TRUE(Near(darkest, 135, 8)) << "black text at alpha 120 over white: " << darkest;
}

TEST_F(PaintTest, SetTextReenteredFromOnSetTextIsAppliedNotDropped) {
    struct Echo : TCtrl {
        int OnSetText() override {
            CString text;
            GetText(text);
            ++calls;
            if (text == "first") SetText("second");
            if (always) SetText(CString(text) + "x");
            return 1;
        }
        int calls = 0;
        bool always = false;
    };
    auto dlg = WhiteDialog();
    Echo echo;
    ASSERT_EQ(echo.Create(CRect(0, 0, 200, 30), dlg.get(), TCTRL_PASSIVE), 1);
    TFont font = BlackFont();
    TStrFormat format{4100, 0, 3};
    EXPECT_EQ(echo.SetText("first", &font, &format), 1);
    CString text;
    echo.GetText(text);
    EXPECT_STREQ(text, "second");
    EXPECT_EQ(echo.calls, 2);

    // A handler that always sets a new text ends after a bounded number of follow-ups.
    echo.always = true;
    echo.calls = 0;
    EXPECT_EQ(echo.SetText("loop", nullptr, nullptr), 1);
    EXPECT_LE(echo.calls, 6);
}

TEST_F(PaintTest, IconPlacementKeepsAspectInsideFourPixelMargins) {
    auto dlg = WhiteDialog();
    struct Case {
        int type;
        CSize icon;
        CRect expected;
    } cases[] = {
        {1, {20, 20}, {4, 10, 24, 30}},   {2, {20, 20}, {40, 10, 60, 30}},  {3, {20, 20}, {76, 10, 96, 30}},
        {1, {200, 20}, {4, 15, 96, 24}},  // wider than the control: width 92, height 92 / 10
        {2, {20, 60}, {40, 4, 50, 36}},   // taller: height 32, width 32 / 3, centred on the natural width
    };
    for (const auto& c : cases) {
        ProbeCtrl ctrl;
        ASSERT_EQ(ctrl.Create(CRect(0, 0, 100, 40), dlg.get(), TCTRL_PASSIVE), 1);
        ctrl.SetImage(nullptr, c.icon, TIMG_ICON);
        ctrl.SetIconType(c.type);
        EXPECT_EQ(ctrl.m_rcIconPlace, c.expected) << c.type << " " << c.icon.cx << "x" << c.icon.cy;
    }

    // The badge sizes the icon; TransIcon refuses values outside 0..255.
    ProbeCtrl ctrl;
    ASSERT_EQ(ctrl.Create(CRect(0, 0, 100, 40), dlg.get(), TCTRL_PASSIVE), 1);
    ctrl.SetImage(nullptr, CSize(20, 20), TIMG_ICON);
    ctrl.SetImage(nullptr, CSize(40, 10), TIMG_STATUS);
    EXPECT_EQ(ctrl.m_rcImageSrc[TIMG_ICON], CRect(0, 0, 40, 10));
    EXPECT_EQ(ctrl.TransIcon(100), 100);
    EXPECT_EQ(ctrl.TransIcon(256), -1);
    EXPECT_EQ(ctrl.TransIcon(-1), -1);
}

// A caption's picture is painted when first drawn, as it was set: the newest text shows, a font
// selected afterwards without new text leaves it alone, and a deleted picture stays away.
TEST_F(PaintTest, CaptionPictureShowsTheTextAndFontItWasSetWith) {
    auto dlg = WhiteDialog();
    ProbeCtrl label;
    const CRect rc(20, 20, 280, 120);
    ASSERT_EQ(label.Create(rc, dlg.get(), TCTRL_PASSIVE), 1);
    TFont font = BlackFont(14);
    TStrFormat format{4, 0, 0};
    ASSERT_EQ(label.SetText("很长很长的标题文字", &font, &format), 1);
    ASSERT_EQ(label.SetText("短", nullptr, nullptr), 1);
    TFont white = font;
    white.color = RGB(255, 255, 255);
    label.SelectFont(&white);

    auto at = Snapshot(dlg.get());
    int left = rc.right, right = -1;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            if (G(at(x, y)) < 128) left = std::min(left, x), right = std::max(right, x + 1);
    ASSERT_GT(right, left) << "the caption in the font it was set with";
    EXPECT_LT(right - left, 40) << "one character, the newest text";

    ASSERT_EQ(label.SetText("标题", &font, &format), 1);
    label.DeleteTextDC();
    EXPECT_EQ(DarkRows(dlg.get(), rc).first, -1);
}

TEST_F(PaintTest, ResizedControlReplacesIconAndCaptionOnlyWhenSomethingChanged) {
    auto dlg = WhiteDialog();
    ProbeCtrl ctrl;
    ASSERT_EQ(ctrl.Create(CRect(0, 0, 100, 40), dlg.get(), TCTRL_PASSIVE), 1);
    ctrl.SetImage(nullptr, CSize(20, 20), TIMG_ICON);
    ctrl.SetIconType(1);
    ASSERT_EQ(ctrl.m_rcIconPlace, CRect(4, 10, 24, 30));
    TFont font = BlackFont();
    TStrFormat format{4100, 0, 3};
    ASSERT_EQ(ctrl.SetText("文字", &font, &format), 1);
    EXPECT_EQ(ctrl.m_rcText.left, 4);
    EXPECT_EQ(ctrl.m_rcText.Width(), 92);
    // The caption moves to the icon's right edge, keeping its width.
    ctrl.SetTextType(1);
    EXPECT_EQ(ctrl.m_rcText.left, 24);
    EXPECT_EQ(ctrl.m_rcText.Width(), 92);
    EXPECT_EQ(ctrl.ResetRect(), 1);  // never laid out at this rectangle yet
    EXPECT_EQ(ctrl.ResetRect(), 0);

    // A new rectangle: the icon takes its natural size at the edge, the caption is laid out anew.
    ctrl.Clip(CRect(0, 0, 200, 40));
    EXPECT_EQ(ctrl.ResetRect(), 1);
    EXPECT_EQ(ctrl.m_rcIconPlace, CRect(0, 10, 20, 30));
    EXPECT_EQ(ctrl.m_rcText.left, 20);
    EXPECT_EQ(ctrl.m_rcText.Width(), 200 - 8 - 20);
    EXPECT_EQ(ctrl.ResetRect(), 0);
}

// A caption resized step by step (a window dragged wider and narrower) keeps its picture while
// the text fits: at every width the window must show what a caption made at that width shows,
// halo and ellipsis alike, growing past the kept picture's width or shrinking below the text.
TEST_F(PaintTest, ResizedCaptionShowsWhatOneMadeAtItsWidthShows) {
    auto dlg = WhiteDialog();
    TFont font = BlackFont(14);
    font.shadow = 1;
    struct Case {
        const char* text;
        TStrFormat format;
    } cases[] = {{"正忙,稍后回复 busy", {4100, 0, 3}},  // kept while it fits
                 {"正忙,稍后回复 busy", {4100, 1, 3}},  // centred: made anew at every width
                 {"正忙,稍后回复 busy", {4, 0, 3}}};    // wrapping: made anew
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.nFlags) + " " + std::to_string(c.format.nAlign));
        ProbeCtrl label;
        ASSERT_EQ(label.Create(CRect(10, 20, 270, 50), dlg.get(), TCTRL_PASSIVE), 1);
        label.SetTextType(2);  // laid out again with each new rectangle, as a window's strip is
        TStrFormat format = c.format;
        ASSERT_EQ(label.SetText(c.text, &font, &format), 1);
        for (const int width : {260, 200, 280, 150, 240, 60, 270, 120}) {
            SCOPED_TRACE(width);
            label.Clip(CRect(10, 20, 10 + width, 50));
            label.ResetRect();
            ProbeCtrl fresh;  // the same caption 80 pixels lower, made at this width
            ASSERT_EQ(fresh.Create(CRect(10, 100, 10 + width, 130), dlg.get(), TCTRL_PASSIVE), 1);
            fresh.SetTextType(2);
            ASSERT_EQ(fresh.SetText(c.text, &font, &format), 1);
            ASSERT_EQ(label.m_rcText.Width(), fresh.m_rcText.Width());
            auto at = Snapshot(dlg.get());
            int differ = 0, dark = 0;
            for (int y = 20; y < 50; ++y)
                for (int x = 0; x < 300; ++x) {
                    differ += at(x, y) != at(x, y + 80);
                    dark += G(at(x, y)) < 128;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(dark, 20) << "the caption shows";
        }
    }
}

TEST_F(PaintTest, BorrowedBackgroundShowsThePartOfTheParentPictureUnderTheDialog) {
    auto parent = WhiteDialog();
    const std::string path = folder.Path() + "/parent_bg.png";
    ASSERT_TRUE(testing::WritePicture(path, 300, 195, [](int x, int y) {
        return 0xFF000000u | (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8);
    }));
    auto child = std::make_unique<HookDialog>(testing::PlainType(), parent.get());
    ASSERT_TRUE(child->Create(testing::kTestDialogTemplate, parent.get()));
    CPoint at(40, 30);
    parent->ClientToScreen(&at);
    child->SetWindowPos(nullptr, at.x, at.y, 100, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    child->ShowWindow(SW_SHOWNOACTIVATE);
    Settle();

    ASSERT_EQ(child->TransParent(path.c_str()), 1);
    EXPECT_EQ(Px(child.get(), 0, 0), 0xFF281E00u);   // (40, 30) of the picture
    EXPECT_EQ(Px(child.get(), 5, 7), 0xFF2D2500u);   // (45, 37)
    child->DestroyWindow();
}

TEST_F(PaintTest, RoundedCutsEveryCornerWithAnEightPixelRadius) {
    auto dlg = WhiteDialog();
    ASSERT_EQ(dlg->Rounded(), 1);
    Settle();  // the new shape shows with the paint it asked for
    auto inShape = [&](int x, int y) {
        for (const RECT& r : platform::ui::headless::Shape(dlg->m_hWnd))
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    for (POINT out : {POINT{1, 1}, POINT{298, 1}, POINT{1, 193}, POINT{298, 193}}) EXPECT_FALSE(inShape(out.x, out.y));
    for (POINT in : {POINT{10, 1}, POINT{1, 10}, POINT{150, 0}, POINT{289, 193}, POINT{150, 100}})
        EXPECT_TRUE(inShape(in.x, in.y)) << in.x << "," << in.y;
}

TEST_F(PaintTest, IconIsDrawnWithItsAlphaIntoItsPlace) {
    auto dlg = WhiteDialog();
    const std::string icon = Picture("icon.png", 10, 10, 0xFFFF0000);
    TCtrl ctrl;
    ASSERT_EQ(ctrl.Create(CRect(0, 0, 100, 40), dlg.get(), TCTRL_PASSIVE), 1);
    ctrl.SetImage(icon.c_str(), TIMG_ICON, 0);
    ctrl.SetIconType(1);
    ctrl.TransIcon(255);
    EXPECT_EQ(Px(dlg.get(), 8, 20), 0xFFFF0000u);
    EXPECT_EQ(Px(dlg.get(), 50, 20), 0xFFFFFFFFu);
    ctrl.TransIcon(0);
    EXPECT_EQ(Px(dlg.get(), 8, 20), 0xFFFFFFFFu);
}

TEST_F(PaintTest, CaptionColourContrastsWithTheBackgroundUnderTheControl) {
    auto dlg = MakeDialog();
    struct Case {
        uint32_t background;
        COLORREF expected;
    } cases[] = {{0xFFE0E0E0, RGB(0, 0, 0)}, {0xFF202020, RGB(255, 255, 255)}, {0xFF20A020, RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        const std::string bg = Picture("bg.png", 300, 195, c.background);
        ASSERT_EQ(dlg->SetBkgnd(bg.c_str(), 255, 0, 0), 1);
        ProbeCtrl ctrl;
        ASSERT_EQ(ctrl.Create(CRect(10, 10, 100, 40), dlg.get(), TCTRL_PASSIVE), 1);
        ctrl.m_font.color = RGB(1, 2, 3);
        EXPECT_EQ(ctrl.OnBkgndChange(), 1);
        EXPECT_EQ(ctrl.m_font.color, c.expected) << std::hex << c.background;
    }
    // A control reaching past the picture is left alone.
    ProbeCtrl outside;
    ASSERT_EQ(outside.Create(CRect(250, 10, 350, 40), dlg.get(), TCTRL_PASSIVE), 1);
    outside.m_font.color = RGB(1, 2, 3);
    EXPECT_EQ(outside.OnBkgndChange(), 0);
    EXPECT_EQ(outside.m_font.color, RGB(1, 2, 3));
}

TEST_F(PaintTest, WallpaperOfTheSkinTreeBecomesTheBackground) {
    testing::ScopedSkinTree tree;
    struct CountingDialog : HookDialog {
        using HookDialog::HookDialog;
        void OnBkgndChange() override { ++changes; }
        int changes = 0;
    };
    CountingDialog dlg(testing::PlainType());
    ASSERT_TRUE(dlg.Create(testing::kTestDialogTemplate, nullptr));
    dlg.ShowWindow(SW_SHOW);
    Settle();

    char path[1024] = {};
    ASSERT_EQ(dlg.GetCurrentBg(path, sizeof(path)), 1);
    EXPECT_EQ(std::string(path), tree.Path("wallpaper/wp_blue.png"));
    char small[8] = "keep";
    EXPECT_EQ(dlg.GetCurrentBg(small, sizeof(small)), 0);
    EXPECT_STREQ(small, "keep");

    EXPECT_EQ(dlg.ChangeBkgnd(), 1);
    EXPECT_EQ(dlg.changes, 1);
    EXPECT_EQ(Px(&dlg, 5, 5), 0xFF6080A0u);

    // A wallpaper that is missing keeps the old background but still notifies.
    ASSERT_TRUE(tree.UseVariant("syswp_missing.xml", "syswp.xml"));
    EXPECT_EQ(dlg.GetCurrentBg(path, sizeof(path)), 0);
    dlg.ChangeBkgnd();
    EXPECT_EQ(dlg.changes, 2);
    EXPECT_EQ(Px(&dlg, 5, 5), 0xFF6080A0u);
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace veneer
