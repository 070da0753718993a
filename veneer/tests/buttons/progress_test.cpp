// The progress bar's bands and description, and the waiting animation's frames, caption dots and
// shared frame sets, driven by the virtual clock and probed in the presented pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "veneer/tests/buttons/buttons_fixture.h"
#include "veneer/tprogress.h"
#include "veneer/twaiting.h"

namespace veneer {
namespace {

// GetText fills an argument; returning the text instead lets it stand directly inside an
// expectation.
CString TextOf(const TCtrl& part) {
    CString text;
    part.GetText(text);
    return text;
}

class ProgressTest : public testing::ButtonsFixture {
protected:
    // Six different colours, so a probe tells both the layer (background or fill) and the band it
    // hit.
    static constexpr uint32_t kBgLeft = 0xC00000, kBgMiddle = 0xA0A0A0, kBgRight = 0x0000C0, kFillLeft = 0x004000,
                              kFillMiddle = 0x00C000, kFillRight = 0xC0C000;
    // SetBgs takes the three background pictures first, then the three of the fill, each group
    // from left to right. The end pictures are 8 wide like the end parts; the 4-pixel middle ones
    // have to be stretched over their band.
    void Bgs(TProgress& bar) {
        bar.SetBgs(Solid("bl.png", 8, 14, kBgLeft).c_str(), Solid("bm.png", 4, 14, kBgMiddle).c_str(),
                   Solid("br.png", 8, 14, kBgRight).c_str(), Solid("fl.png", 8, 14, kFillLeft).c_str(),
                   Solid("fm.png", 4, 14, kFillMiddle).c_str(), Solid("fr.png", 8, 14, kFillRight).c_str());
    }
};

TEST_F(ProgressTest, FillCoversThePercentageOfTheMiddleBand) {
    TProgress bar;
    ASSERT_EQ(bar.Create(CRect(10, 10, 110, 40), dlg.get(), TCTRL_PASSIVE), 1);
    Bgs(bar);
    // The 100-pixel bar keeps 8 pixels at each end, so the middle runs from 18 to 102 and is 84
    // wide. Percentages are taken of this width, not of the whole bar.
    EXPECT_EQ(bar.BgPart(1).GetRect(), CRect(18, 10, 102, 40));
    // Before any position only the background shows.
    EXPECT_EQ(Px(14, 12), Opaque(kBgLeft));
    EXPECT_EQ(Px(30, 12), Opaque(kBgMiddle));

    ASSERT_EQ(bar.SetPos(50), 1);
    // 50% of 84 is 42, and 18 + 42 = 60. The right end of the fill follows directly, from 60 to
    // 68, so the fill reaches 8 pixels past the percentage itself.
    EXPECT_EQ(bar.FillPart(1).GetRect(), CRect(18, 10, 60, 40));
    EXPECT_EQ(bar.FillPart(2).GetRect(), CRect(60, 10, 68, 40));
    struct Probe { int x; uint32_t rgb; };
    // The probes stand in pairs around each boundary. Row 12 is close to the top of the bar, where
    // the digits of the description do not cover the colours.
    for (const Probe& p : {Probe{10, kFillLeft}, Probe{17, kFillLeft}, Probe{18, kFillMiddle}, Probe{59, kFillMiddle},
                           Probe{60, kFillRight}, Probe{67, kFillRight}, Probe{68, kBgMiddle}, Probe{101, kBgMiddle},
                           Probe{102, kBgRight}, Probe{109, kBgRight}}) {
        EXPECT_EQ(Px(p.x, 12), Opaque(p.rgb)) << "x " << p.x;
    }

    // Outside 0..100 nothing changes.
    EXPECT_EQ(bar.SetPos(101), 0);
    EXPECT_EQ(bar.SetPos(-1), 0);
    EXPECT_EQ(bar.GetPos(), 50);
    EXPECT_EQ(TextOf(bar.DescPart()), "50%");

    ASSERT_EQ(bar.SetPos(100), 1);
    // At 100% the middle of the fill ends at 18 + 84 = 102, so its right end lies exactly over the
    // right end of the background.
    EXPECT_EQ(Px(101, 12), Opaque(kFillMiddle));
    EXPECT_EQ(Px(102, 12), Opaque(kFillRight));
}

// The percentage reads on the saturated fill as on the light track: its darkest pixel stands
// out from both by at least the 4.5 : 1 contrast that small text needs.
TEST_F(ProgressTest, ThePercentageReadsOnTheFillAndOnTheTrack) {
    constexpr uint32_t kTrack = 0xE3EAF3, kFill = 0x2D7BD6;
    TProgress bar;
    ASSERT_EQ(bar.Create(CRect(10, 10, 150, 26), dlg.get(), TCTRL_PASSIVE), 1);
    bar.SetBgs(Solid("tl.png", 8, 16, kTrack).c_str(), Solid("tm.png", 4, 16, kTrack).c_str(),
               Solid("tr.png", 8, 16, kTrack).c_str(), Solid("fl.png", 8, 16, kFill).c_str(),
               Solid("fm.png", 4, 16, kFill).c_str(), Solid("fr.png", 8, 16, kFill).c_str());
    // Relative luminance of an sRGB colour, from 0 for black to 1 for white. The alpha byte is
    // masked away, so presented pixels and the plain 0xRRGGBB constants can both be passed.
    auto luminance = [](uint32_t px) {
        auto channel = [](uint32_t v) {
            const double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel((px >> 16) & 0xFF) + 0.7152 * channel((px >> 8) & 0xFF) + 0.0722 * channel(px & 0xFF);
    };
    // At 0 the text stands on the track, at 100 on the fill, so the two runs cover both grounds
    // with one text colour.
    for (int percent : {0, 100}) {
        ASSERT_EQ(bar.SetPos(percent), 1);
        const uint32_t ground = percent ? kFill : kTrack;
        const CRect text = bar.DescPart().GetRect();
        // 1 is the luminance of white, the highest possible, so the first pixel read can only
        // lower it.
        double darkest = 1;
        // The text part may reach beyond the bar. Columns from 150 on are left out because they
        // show the dialog and not the ground being tested.
        for (int y = text.top; y < text.bottom; ++y)
            for (int x = text.left; x < std::min<int>(text.right, 150); ++x) darkest = std::min(darkest, luminance(Px(x, y)));
        // The ground goes on top of the fraction, so only text darker than its ground can pass.
        // The fill has a luminance of about 0.196, which gives black text about 0.246 / 0.05 =
        // 4.9. That is little room above 4.5, so even a dark grey text could fail.
        const double contrast = (luminance(ground) + 0.05) / (darkest + 0.05);
        EXPECT_GE(contrast, 4.5) << percent << "%";
    }
}

TEST_F(ProgressTest, NarrowBarIsWidenedToTwiceItsHeight) {
    TProgress bar;
    ASSERT_EQ(bar.Create(CRect(10, 10, 50, 40), dlg.get(), TCTRL_PASSIVE), 1);
    // The bar is 30 high and needs 60 in width, so the right edge moves from 50 to 70. The parts
    // are laid out from the widened rectangle: the right end starts at 70 - 8 = 62.
    EXPECT_EQ(bar.GetRect(), CRect(10, 10, 70, 40));
    EXPECT_EQ(bar.BgPart(2).GetRect(), CRect(62, 10, 70, 40));
    // The description is 60 wide as well but starts 10 pixels inside the bar, so it ends 10 pixels
    // beyond the right edge.
    EXPECT_EQ(bar.DescPart().GetRect(), CRect(20, 10, 80, 40));
}

TEST_F(ProgressTest, PicturesGivenBeforeCreationAreShown) {
    TProgress bar;
    // The bar has no window yet, so it must hold on to the pictures until Create makes the parts
    // that show them.
    Bgs(bar);
    ASSERT_EQ(bar.Create(CRect(10, 10, 110, 40), dlg.get(), TCTRL_PASSIVE), 1);
    EXPECT_EQ(Px(14, 12), Opaque(kBgLeft));
    EXPECT_EQ(Px(105, 12), Opaque(kBgRight));
}

TEST_F(ProgressTest, DescriptionFollowsPositionTypeAndUnit) {
    TProgress bar;
    ASSERT_EQ(bar.Create(CRect(10, 10, 110, 40), dlg.get(), TCTRL_PASSIVE), 1);
    // What it shows first is what it holds.
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(TextOf(bar.DescPart()), "0%");

    struct Case { const char* unit; int type; int pos; const char* shown; };
    // The rows share one bar and build on each other. A null unit keeps the current one: "%" in
    // the first row, "良好" in the fourth. Type 1 shows number and unit, type 2 the unit alone,
    // while 0 and 7 show nothing, though 7 is still returned as given.
    for (const Case& c : {Case{nullptr, 1, 37, "37%"}, Case{"个", 1, 5, "5个"}, Case{"良好", 2, 80, "良好"},
                          Case{nullptr, 2, 10, "良好"}, Case{nullptr, 0, 90, ""}, Case{nullptr, 7, 90, ""}}) {
        EXPECT_EQ(bar.SetWeight(c.unit), 0);
        EXPECT_EQ(bar.SetDescType(c.type), c.type);
        // The position is set last in each row, and the text is compared only after all three
        // settings are in.
        ASSERT_EQ(bar.SetPos(c.pos), 1);
        EXPECT_EQ(TextOf(bar.DescPart()), c.shown) << c.pos;
    }

    // A unit longer than 255 bytes is cut, never inside a double-byte character.
    // 255 bytes would end inside the 128th character, so 254 are kept.
    std::string longUnit;
    // Two bytes a character, so 400 bytes in all, well past the limit.
    for (int i = 0; i < 200; ++i) longUnit += "字";
    bar.SetWeight(longUnit.c_str());
    bar.SetDescType(2);
    bar.SetPos(1);
    EXPECT_EQ(std::string(TextOf(bar.DescPart())), longUnit.substr(0, 254));
    // One single-byte character in front shifts the pairs: 1 + 127 * 2 = 255, so the cut now falls
    // between two characters and all 255 bytes are kept.
    longUnit.insert(0, "a");
    bar.SetWeight(longUnit.c_str());
    bar.SetPos(1);
    EXPECT_EQ(std::string(TextOf(bar.DescPart())), longUnit.substr(0, 255));
}

TEST_F(ProgressTest, SetRectMovesEveryPartAndHidingHidesThemAll) {
    TProgress bar;
    ASSERT_EQ(bar.Create(CRect(10, 10, 110, 40), dlg.get(), TCTRL_PASSIVE), 1);
    Bgs(bar);
    bar.SetPos(50);
    bar.SetRect(CRect(10, 100, 210, 130));
    EXPECT_EQ(bar.BgPart(2).GetRect(), CRect(202, 100, 210, 130));
    // The position survives the move and is applied to the new width: the middle is 202 - 18 = 184
    // wide, half of that is 92, and 18 + 92 = 110.
    EXPECT_EQ(bar.FillPart(1).GetRect(), CRect(18, 100, 110, 130));
    EXPECT_EQ(bar.DescPart().GetRect(), CRect(90, 100, 150, 130)) << "the text moves with its bar";
    EXPECT_EQ(Px(30, 12), kWhitePixel) << "nothing left where it was";
    EXPECT_EQ(Px(150, 102), Opaque(kBgMiddle));

    bar.Visible(0);
    EXPECT_EQ(bar.IsVisible(), 0);
    EXPECT_EQ(Px(14, 102), kWhitePixel);
    EXPECT_EQ(Px(150, 102), kWhitePixel);
    // Showing the bar again brings the fill back too, because the position of 50 was kept while it
    // was hidden.
    bar.Visible(1);
    EXPECT_EQ(Px(14, 102), Opaque(kFillLeft));
}

// ---- waiting animation -------------------------------------------------------------------------

class WaitingTest : public testing::ButtonsFixture {
protected:
    // Square part at (10, 10)-(26, 26).
    std::unique_ptr<TWaiting> Waiting(const std::string& frames) {
        // Handed out as a pointer so that a test can destroy one animation early and watch what
        // happens to the frames it shared.
        auto w = std::make_unique<TWaiting>();
        EXPECT_EQ(w->Create(CRect(10, 10, 210, 26), dlg.get(), TCTRL_PASSIVE), 1);
        EXPECT_EQ(w->SetAnm(frames.c_str(), 12), 1);
        return w;
    }
    // The centre of the square picture part. White means that no frame is drawn there.
    uint32_t Shown() { return Px(18, 18); }
};

TEST_F(WaitingTest, FramesAndDotsCycleAtTheChosenSpeed) {
    const std::string frames = Frames("wait", 12);
    auto w = Waiting(frames);
    // The picture part is a square with the height of the control, 16. The caption starts one
    // pixel to its right, at 27, and its part is only the 4 rows from 16 to 20.
    EXPECT_EQ(w->AnmPart().GetRect(), CRect(10, 10, 26, 26));
    EXPECT_EQ(w->TextPart().GetRect(), CRect(27, 16, 210, 20));
    w->SetAnmText("正在加载");
    // The speed counts in units of 10 ms, so 5 means a step every 50 ms.
    ASSERT_EQ(w->Start(5), 1);
    Advance(49);
    EXPECT_EQ(Shown(), kWhitePixel) << "idle until the first step";

    const char* dots[] = {".", "..", "..."};
    // Fourteen steps go past the end of the 12 frames. Step 12 shows frame 0 with one dot, and
    // step 13 shows frame 1 with two.
    for (int step = 0; step < 14; ++step) {
        // 49 ms have already passed, so 1 ms completes the first period; later steps take the full
        // 50.
        Advance(step == 0 ? 1 : 50);
        EXPECT_EQ(Shown(), Opaque(Frame(step % 12))) << "step " << step;
        EXPECT_EQ(TextOf(w->TextPart()), CString("正在加载") + dots[step % 3]) << "step " << step;
    }

    ASSERT_EQ(w->Stop(), 1);
    EXPECT_EQ(Shown(), kWhitePixel);
    // Four periods long, enough to show that no step is still pending after the stop.
    Advance(200);
    EXPECT_EQ(w->GetCurFrame(), 0);
    EXPECT_EQ(Shown(), kWhitePixel);
}

// The caption is taller than its part (four pixels of a sixteen-pixel control) and is drawn past
// it: each step and the stop repaint it wherever it reaches, with nothing else repainting.
TEST_F(WaitingTest, StepsAndTheStopRepaintTheCaptionWhereverItReaches) {
    auto w = Waiting(Frames("wait", 12));
    w->SetAnmText("正在准备发布");
    ASSERT_EQ(w->Start(5), 1);
    // What the window shows around the caption once the paint due is made.
    const auto shown = [&] {
        dlg->UpdateWindow();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 27; x < 210; ++x) pixels.push_back(platform::ui::headless::PixelAt(dlg->m_hWnd, x, y));
        return pixels;
    };
    const auto redrawn = [&] {
        dlg->Invalidate(FALSE);
        return shown();
    };
    // Taken before the first step, while no caption is visible, as the picture that the stop has
    // to restore.
    const std::vector<uint32_t> blank = redrawn();
    Advance(50);
    const std::vector<uint32_t> first = redrawn();
    int outside = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        // The pixels are stored row by row, 183 to a row (columns 27 to 209), so the division
        // gives back y. The control covers rows 10 to 25.
        const size_t y = i / (210 - 27);
        outside += first[i] != kWhitePixel && (y < 10 || y >= 26);
    }
    // If the caption stayed inside the control, the comparisons below would pass without testing
    // anything.
    ASSERT_GT(outside, 0) << "the caption does not reach past the control here";
    for (int step = 1; step < 4; ++step) {
        Advance(50);
        // This must be read before redrawn(), which repaints the whole dialog and would hide a
        // part that the step had left stale.
        const std::vector<uint32_t> now = shown();
        EXPECT_EQ(now, redrawn()) << "step " << step;
    }
    ASSERT_EQ(w->Stop(), 1);
    EXPECT_EQ(shown(), blank);
}

TEST_F(WaitingTest, SpeedOutsideOneToHundredBecomesFifteen) {
    auto w = Waiting(Frames("wait", 12));
    struct Case { int speed; int period; };
    // Each period is the speed times 10 ms. A speed outside 1 to 100 counts as 15 and gives 150
    // ms, while both limits are taken as they are.
    for (const Case& c : {Case{0, 150}, Case{150, 150}, Case{-3, 150}, Case{1, 10}, Case{100, 1000}}) {
        // The animation still runs from the case before. Starting it again must set the frame back
        // to 0 and begin a full new period, or the checks at one millisecond before and at the
        // period would fail.
        w->Start(c.speed);
        Advance(c.period - 1);
        EXPECT_EQ(w->GetCurFrame(), 0) << c.speed;
        Advance(1);
        EXPECT_EQ(w->GetCurFrame(), 1) << c.speed;
    }
}

TEST_F(WaitingTest, FrameSetsAreSharedAndFreedWithTheirLastHolder) {
    const std::string frames = Frames("wait", 12);
    auto first = Waiting(frames);
    auto second = Waiting(frames);
    // References are counted per folder path: two animations on the same folder hold one set
    // between them.
    EXPECT_EQ(TWaiting::SharedRefs(frames.c_str()), 2);
    second->Start(5);
    // The first holder goes while the second is running, so the frames must outlive the animation
    // that was given them first.
    first.reset();
    EXPECT_EQ(TWaiting::SharedRefs(frames.c_str()), 1);
    Advance(50);
    Advance(50);
    EXPECT_EQ(Shown(), Opaque(Frame(1))) << "the other one keeps animating";
    second.reset();
    EXPECT_EQ(TWaiting::SharedRefs(frames.c_str()), 0);

    // After the count has reached 0, the same folder must load again from the start, with nothing
    // left over from the freed set.
    auto again = Waiting(frames);
    EXPECT_EQ(TWaiting::SharedRefs(frames.c_str()), 1);
}

TEST_F(WaitingTest, ReplacingTheFramesGivesTheOldSetBack) {
    const std::string a = Frames("a", 12);
    const std::string b = Frames("b", 12);
    auto w = Waiting(a);
    w->Start(5);
    Advance(50);
    ASSERT_EQ(w->SetAnm(b.c_str(), 12), 1);
    EXPECT_EQ(TWaiting::SharedRefs(a.c_str()), 0);
    EXPECT_EQ(TWaiting::SharedRefs(b.c_str()), 1);
    // The picture on screen belonged to set a, so it is taken down at once and not left until the
    // next step.
    EXPECT_EQ(Shown(), kWhitePixel) << "no frame of the freed set is drawn";
    Advance(50);
    // The count of frames goes on across the exchange: one step was made with set a, so the first
    // one with set b shows frame 1.
    EXPECT_EQ(Shown(), Opaque(Frame(1)));
    // The same folder again keeps one reference.
    ASSERT_EQ(w->SetAnm(b.c_str(), 12), 1);
    EXPECT_EQ(TWaiting::SharedRefs(b.c_str()), 1);
}

TEST_F(WaitingTest, BadFrameSetsAreRefusedAndAnUnsetAnimationStopsAtOnce) {
    const std::string eleven = Frames("eleven", 11);
    TWaiting w;
    ASSERT_EQ(w.Create(CRect(10, 10, 210, 26), dlg.get(), TCTRL_PASSIVE), 1);
    // Eleven files do not make the twelve frames asked for. The set is refused as a whole and no
    // reference stays behind.
    EXPECT_EQ(w.SetAnm(eleven.c_str(), 12), 0);
    EXPECT_EQ(TWaiting::SharedRefs(eleven.c_str()), 0);
    // Here all twelve files exist, and it is the count of 11 that is refused.
    EXPECT_EQ(w.SetAnm(Frames("twelve", 12).c_str(), 11), 0);
    EXPECT_EQ(w.SetAnm(nullptr, 12), 0);

    w.SetAnmText("正在加载");
    w.Start(5);
    Advance(50);
    // With no frame set, the animation gives up by itself: after two periods the counter is still
    // 0 and the caption is empty, although Start was called and a text was given.
    Advance(50);
    EXPECT_EQ(w.GetCurFrame(), 0);
    EXPECT_EQ(TextOf(w.TextPart()), "");
    EXPECT_EQ(Shown(), kWhitePixel);
}

}  // namespace
}  // namespace veneer
