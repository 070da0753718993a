/*
 * Tests the GIF block walk and the animated picture control without a real display or real time.
 * The walk tests feed built, cut and spoiled byte strings straight to WalkGifBlocks. The control
 * tests load pictures from memory, call Draw and compare composed pixels with the colours the
 * frames were built from. Animation runs on the control's own thread while the test owns a virtual
 * clock, so each step first waits until the thread is waiting and only then advances the clock.
 */
#include "accessories/gifctrl/gif_ctrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "accessories/testing/gif_builder.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/wait_until.h"

namespace {

using accessories::testing::GifFrameSpec;
using accessories::testing::MakeGif;
using platform::testing::WaitUntil;

// The fifth value of a frame given to MakeGif picks its colour: 0 is red, 1 is green and 2 is
// blue.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Counts what reaches the picture decoder, passing it on to platform/gfx's.
class CountingDecoder : public TGifDecoder {
public:
    bool Decode(std::span<const uint8_t> data, platform::gfx::Picture& out) override {
        ++calls;
        return platform::gfx::DecodePicture(data, out);
    }
    // Atomic, so the count can be read whichever thread decodes.
    std::atomic<int> calls{0};
};

class GifCtrlTest : public ::testing::Test {
protected:
    // A fixture member outlives the controls made in a test body, so their destructors still find
    // the display and its clock.
    platform::testing::HeadlessDisplay display;

    bool Load(TGifCtrl& ctrl, const std::vector<uint8_t>& bytes) { return ctrl.Load(bytes.data(), bytes.size()) != FALSE; }

    // Waits until the thread sits in the wait of the frame it composed as the `n`th.
    static bool WaitForWait(const TGifCtrl& ctrl, uint64_t n) {
        // Both conditions are needed. The count alone can be seen before the thread has fixed the
        // end of its wait; advancing the clock then would push that end further out and the frame
        // would not change when the test expects it.
        return WaitUntil([&] { return ctrl.FramesComposed() >= n && ctrl.WaitDueMs() != 0; });
    }
};

// Every prefix of a good GIF and a few spoiled ones, each copied into a block of exactly its
// size, so a read past the data is caught by the address sanitizer as well as by the result.
TEST(GifBlockWalk, NeverReadsPastTheData) {
    const auto good = MakeGif(4, 4, {{0, 0, 4, 4, 0, 10, 0}, {1, 1, 2, 2, 2, 10, 2, false}});
    std::vector<tagGIF_BLOCK> blocks;
    ASSERT_TRUE(WalkGifBlocks(good, blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NE(blocks[0].control, SIZE_MAX);
    EXPECT_EQ(blocks[1].control, SIZE_MAX);
    // With no control extension to start from, a block begins at its image descriptor.
    EXPECT_EQ(blocks[1].begin, blocks[1].image);
    for (size_t n = 0; n < good.size(); ++n) {
        // The empty prefix still gets one allocated byte, but the span passed on has length 0.
        auto cut = std::make_unique<uint8_t[]>(n ? n : 1);
        std::copy(good.begin(), good.begin() + static_cast<long>(n), cut.get());
        EXPECT_FALSE(WalkGifBlocks({cut.get(), n}, blocks)) << "prefix of " << n << " bytes";
    }

    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // The prefix loop reused the vector, so the good GIF is walked again to get its real offsets
    // back.
    ASSERT_TRUE(WalkGifBlocks(good, blocks));
    const size_t image0 = blocks[0].image;
    // The header and logical screen take 13 bytes and the four-colour global table 12, so the
    // first block starts at 25 and its extension label is at 26. Byte 10 holds the screen's flags:
    // 0x87 claims a table of 256 colours, 768 bytes, more than the file has. In an image
    // descriptor the flags are at offset 9, the code size at 10 and the first sub-block's length
    // at 11.
    const Case cases[] = {
        {"global table larger than the file", 10, 0x87},
        {"unknown block kind", 13 + 12, 0x99},
        {"unknown extension label", 13 + 12 + 1, 0x42},
        {"local table past the end", image0 + 9, 0x87},
        {"sub-block longer than the data", image0 + 11, 0xFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        auto exact = std::make_unique<uint8_t[]>(bad.size());
        std::copy(bad.begin(), bad.end(), exact.get());
        EXPECT_FALSE(WalkGifBlocks({exact.get(), bad.size()}, blocks)) << c.what;
    }
}

TEST(GifBlockWalk, PlainTextClosesAGraphicBlock) {
    auto gif = MakeGif(4, 4, {{0, 0, 4, 4, 0, 10, 0}});
    gif.pop_back();  // the trailer
    // A plain-text extension: introducer, label, a 12-byte header, one sub-block of two
    // characters, its terminator, and a new trailer in place of the one removed. The block has to
    // end just before that trailer, hence size minus 1 below.
    const uint8_t text[] = {0x21, 0x01, 0x0C, 1, 0, 2, 0, 3, 0, 1, 0, 8, 8, 0, 1, 2, 'h', 'i', 0, 0x3B};
    gif.insert(gif.end(), std::begin(text), std::end(text));
    std::vector<tagGIF_BLOCK> blocks;
    ASSERT_TRUE(WalkGifBlocks(gif, blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[1].plainText);
    EXPECT_EQ(blocks[1].end, gif.size() - 1);
}

TEST_F(GifCtrlTest, OneImageShowsStillWithoutAThread) {
    auto decoder = std::make_shared<CountingDecoder>();
    TGifCtrl ctrl(decoder);
    ASSERT_TRUE(Load(ctrl, MakeGif(6, 5, {{0, 0, 6, 5, 2, 10, 0}})));
    EXPECT_TRUE(ctrl.IsGif());
    // A single image is kept as a still picture, not as a frame list, so the count is 0 although
    // the file is a GIF.
    EXPECT_EQ(ctrl.FrameCount(), 0u);
    EXPECT_EQ(decoder->calls, 1);
    EXPECT_EQ(ctrl.PictureWidth(), 6);
    EXPECT_EQ(ctrl.PictureHeight(), 5);
    EXPECT_EQ(ctrl.BackgroundColor(), GetSysColor(COLOR_BTNFACE));
    ctrl.Draw();
    EXPECT_FALSE(ctrl.IsPlaying());
    EXPECT_EQ(ctrl.FramesComposed(), 0u);
    EXPECT_EQ(ctrl.PixelAt(5, 4), kBlue);
}

TEST_F(GifCtrlTest, OtherPicturesShowStill) {
    std::vector<uint8_t> png;
    auto surface = platform::testing::SolidSurface(3, 2, kGreen);
    ASSERT_TRUE(platform::gfx::EncodePicture(surface.get(), platform::gfx::PictureFormat::Png, 0, png));
    TGifCtrl ctrl;
    ASSERT_TRUE(Load(ctrl, png));
    EXPECT_FALSE(ctrl.IsGif());
    ctrl.Draw();
    EXPECT_EQ(ctrl.PixelAt(2, 1), kGreen);
    // The picture is 3 pixels wide, so x = 2 is the last column and x = 3 is already outside.
    EXPECT_EQ(ctrl.PixelAt(3, 1), CLR_INVALID);
}

TEST_F(GifCtrlTest, BadDataFailsAndLeavesTheControlUnloaded) {
    const auto good = MakeGif(4, 4, {{0, 0, 4, 4, 0, 10, 0}, {0, 0, 2, 2, 1, 10, 0}});
    std::vector<uint8_t> noFrames = MakeGif(4, 4, {});
    std::vector<uint8_t> undecodable = good;
    // Both frames' code size byte spoiled: the walk passes, the decoder refuses every frame.
    std::vector<tagGIF_BLOCK> blocks;
    ASSERT_TRUE(WalkGifBlocks(good, blocks));
    // GIF codes are at most 12 bits long, so a code size of 15 cannot be decoded, yet the block
    // lengths the walk follows are unchanged.
    for (const auto& b : blocks) undecodable[b.image + 10] = 0x0F;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated GIF", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"not a picture", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"GIF without a graphic block", noFrames},
        {"no frame decodes", undecodable},
        {"header only", {'G', 'I', 'F'}},
    };
    for (const auto& c : cases) {
        TGifCtrl ctrl;
        // A good animation goes in first, so the checks after the failed load show that the old
        // frames, size and pixels are gone too.
        ASSERT_TRUE(Load(ctrl, good)) << c.what;
        EXPECT_FALSE(Load(ctrl, c.bytes)) << c.what;
        EXPECT_EQ(ctrl.FrameCount(), 0u) << c.what;
        EXPECT_EQ(ctrl.PictureWidth(), 0) << c.what;
        EXPECT_EQ(ctrl.PixelAt(0, 0), CLR_INVALID) << c.what;
        ctrl.Draw();
        EXPECT_FALSE(ctrl.IsPlaying()) << c.what;
    }
    TGifCtrl ctrl;
    EXPECT_FALSE(ctrl.Load("/nonexistent/none.gif"));
}

TEST_F(GifCtrlTest, FrameDelays) {
    // Delays are in hundredths of a second. From 5 up they count as given, so 5 waits 50 ms and 7
    // waits 70; 0 and 4 fall back to 100 ms. A missing extension is stored as kNoDelay and also
    // gives 100.
    const struct {
        int delay;
        bool control;
        uint64_t waitMs;
    } cases[] = {{0, true, 100}, {4, true, 100}, {5, true, 50}, {7, true, 70}, {150, true, 1500}, {0, false, 100}};
    for (const auto& c : cases) {
        TGifCtrl ctrl;
        ASSERT_TRUE(Load(ctrl, MakeGif(4, 4, {{0, 0, 4, 4, 0, c.delay, 0, c.control}, {0, 0, 4, 4, 1, 10, 0}})));
        ASSERT_EQ(ctrl.FrameCount(), 2u);
        EXPECT_EQ(ctrl.Frame(0)->delay, c.control ? static_cast<uint32_t>(c.delay) : TGifCtrl::kNoDelay);
        ctrl.Draw();
        ASSERT_TRUE(WaitForWait(ctrl, 1)) << c.delay;
        EXPECT_TRUE(ctrl.IsPlaying());
        EXPECT_EQ(ctrl.WaitDueMs() - display.clock.Now(), c.waitMs) << c.delay << (c.control ? "" : " no extension");
        // One millisecond short of the wait frame 0 must still show; the last millisecond brings
        // frame 1.
        display.clock.Advance(c.waitMs - 1);
        EXPECT_EQ(ctrl.CurrentFrame(), 0u);
        display.clock.Advance(1);
        ASSERT_TRUE(WaitForWait(ctrl, 2)) << c.delay;
        EXPECT_EQ(ctrl.CurrentFrame(), 1u);
        EXPECT_EQ(ctrl.PixelAt(0, 0), kGreen);
    }
}

// Frame 0 fills the screen red, frame 1 puts blue at (2, 2) to (5, 5), frame 2 one green pixel
// at (0, 0); what frame 1 leaves behind depends on its disposal.
TEST_F(GifCtrlTest, DisposalClearsOrRestores) {
    // Disposals 0 and 1 leave the blue in place, 2 clears its rectangle to the background colour,
    // and 3 brings back the red that was there before. All delays are 0, so each step is 100 ms.
    const struct {
        int disposal;
        COLORREF after;
    } cases[] = {{0, kBlue}, {1, kBlue}, {2, GetSysColor(COLOR_BTNFACE)}, {3, kRed}};
    for (const auto& c : cases) {
        TGifCtrl ctrl;
        ASSERT_TRUE(Load(ctrl, MakeGif(8, 8, {{0, 0, 8, 8, 0, 0, 0}, {2, 2, 4, 4, 2, 0, c.disposal}, {0, 0, 1, 1, 1, 0, 0}})));
        ctrl.Draw();
        ASSERT_TRUE(WaitForWait(ctrl, 1));
        display.clock.Advance(100);
        ASSERT_TRUE(WaitForWait(ctrl, 2));
        EXPECT_EQ(ctrl.PixelAt(3, 3), kBlue) << c.disposal;
        EXPECT_EQ(ctrl.PixelAt(1, 1), kRed) << c.disposal;
        display.clock.Advance(100);
        ASSERT_TRUE(WaitForWait(ctrl, 3));
        EXPECT_EQ(ctrl.PixelAt(3, 3), c.after) << c.disposal;
        // (5, 5) is the last pixel of frame 1's rectangle and (6, 6) the first beyond it, which
        // shows that disposal touches just that rectangle.
        EXPECT_EQ(ctrl.PixelAt(5, 5), c.after) << c.disposal;
        EXPECT_EQ(ctrl.PixelAt(6, 6), kRed) << c.disposal;
        EXPECT_EQ(ctrl.PixelAt(0, 0), kGreen) << c.disposal;
        // After the last frame the picture starts again from the background.
        display.clock.Advance(100);
        ASSERT_TRUE(WaitForWait(ctrl, 4));
        EXPECT_EQ(ctrl.CurrentFrame(), 0u);
        EXPECT_EQ(ctrl.PixelAt(0, 0), kRed);
    }
}

TEST_F(GifCtrlTest, LoadingAnotherPictureStopsTheThread) {
    TGifCtrl ctrl;
    // A delay of 500 is 5000 ms on a clock this test does not move, so the thread stays in its
    // first wait until it is stopped.
    const auto animated = MakeGif(4, 4, {{0, 0, 4, 4, 0, 500, 0}, {0, 0, 4, 4, 1, 500, 0}});
    ASSERT_TRUE(Load(ctrl, animated));
    ctrl.Draw();
    ASSERT_TRUE(WaitForWait(ctrl, 1));
    // A long delay ends at once: Stop wakes the thread instead of waiting the clock out.
    ASSERT_TRUE(Load(ctrl, MakeGif(2, 2, {{0, 0, 2, 2, 2, 0, 0}})));
    EXPECT_FALSE(ctrl.IsPlaying());
    EXPECT_EQ(ctrl.FrameCount(), 0u);
    ctrl.Draw();
    EXPECT_EQ(ctrl.PixelAt(1, 1), kBlue);
    // Stopped, it can play again; the destructor ends a running thread too.
    ASSERT_TRUE(Load(ctrl, animated));
    ctrl.Draw();
    ASSERT_TRUE(WaitForWait(ctrl, 1));
    ctrl.Stop();
    EXPECT_FALSE(ctrl.IsPlaying());
    ctrl.Draw();
    ASSERT_TRUE(WaitForWait(ctrl, 2));
}

TEST_F(GifCtrlTest, WindowTakesThePictureSizeAndPaints) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr));
    TGifCtrl ctrl;
    ASSERT_TRUE(ctrl.Create("", 0x5080000D, CRect(10, 10, 30, 30), &parent, 7));
    ASSERT_TRUE(Load(ctrl, MakeGif(8, 6, {{0, 0, 8, 6, 0, 0, 0}, {0, 0, 8, 6, 1, 0, 0}})));
    CRect rc;
    ctrl.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    // The control was made 20 by 20 at (10, 10). Loading an 8 by 6 picture keeps that corner and
    // moves the far one to (18, 16).
    EXPECT_EQ(rc, CRect(10, 10, 18, 16));
    ctrl.Draw();
    ASSERT_TRUE(WaitForWait(ctrl, 1));
    ctrl.UpdateWindow();
    ctrl.DestroyWindow();  // stops the thread before the window goes
    EXPECT_FALSE(ctrl.IsPlaying());
}

}  // namespace
