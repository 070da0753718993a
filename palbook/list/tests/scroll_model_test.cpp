#include "palbook/list/scroll_model.h"

#include <gtest/gtest.h>

namespace palbook::list {
namespace {

// A list of 1000 pixels behind a 200-pixel view: positions 0..800. Times are on a virtual
// clock given to each call.
class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override { s.SetRange(1000, 200); }
    ScrollState s;
};

TEST_F(ScrollTest, StepsAndWheelMoveSixteenPixels) {
    EXPECT_EQ(s.OnScroll(kLineDown, 0, 1000), 16);
    EXPECT_EQ(s.OnWheel(-120, 2000), 16);
    EXPECT_EQ(s.OnWheel(120, 3000), -16);
    EXPECT_EQ(s.OnScroll(kPageDown, 0, 4000), 200);
    EXPECT_EQ(s.Applied(), 216);
    EXPECT_EQ(s.OnWheel(0, 5000), 0);
}

TEST_F(ScrollTest, AMoveHeldBackIsAppliedWhenTheDragEndsOrByTheTimer) {
    struct Step {
        int code, thumb;
        uint64_t at;
        int moved, applied;
        bool pending;
    } drag[] = {
        {kThumbTrack, 100, 1000, 100, 100, false},
        {kThumbTrack, 150, 1040, 0, 100, true},   // within 100 ms: held back
        {kThumbTrack, 180, 1080, 0, 100, true},
        {kThumbPosition, 180, 1090, 80, 180, false},  // the release repeats the last track
        {kThumbTrack, 300, 1300, 120, 300, false},
        {kThumbTrack, 330, 1350, 0, 300, true},
        {kEndScroll, 0, 1360, 30, 330, false},
        {kThumbTrack, 800, 1370, 470, 800, false},  // the end of the range is always applied
        {kThumbTrack, 0, 1380, -800, 0, false},
    };
    for (const Step& st : drag) {
        SCOPED_TRACE(st.at);
        EXPECT_EQ(s.OnScroll(st.code, st.thumb, st.at), st.moved);
        EXPECT_EQ(s.Applied(), st.applied);
        EXPECT_EQ(s.HasPending(), st.pending);
    }

    // Quick steps: the container's short timer applies what was held back.
    EXPECT_EQ(s.OnScroll(kLineDown, 0, 2000), 16);
    EXPECT_EQ(s.OnScroll(kLineDown, 0, 2010), 0);
    EXPECT_EQ(s.OnWheel(-120, 2020), 0);
    EXPECT_EQ(s.Flush(2110), 32);
    EXPECT_EQ(s.Applied(), s.BarPosition());
    EXPECT_EQ(s.Flush(2200), 0);
}

TEST_F(ScrollTest, TheBarClampsAndAShortListStaysAtTheTop) {
    EXPECT_EQ(s.OnScroll(kThumbTrack, 5000, 1000), 800);
    s.SetRange(150, 200);
    EXPECT_EQ(s.MaxPosition(), 0);
    EXPECT_EQ(s.BarPosition(), 0);
}

TEST(NodeToggle, ThePositionStaysInRangeAndShowsTheNode) {
    struct Case {
        int position, content, page, nodeTop, result;
    } cases[] = {
        {100, 150, 200, -1, 0},     // list shorter than the view
        {500, 600, 200, -1, 400},   // a node closed near the bottom
        {100, 600, 200, -1, 100},   // still in range
        {300, 900, 200, 120, 120},  // node above the view pulls it up
        {300, 900, 200, 350, 300},  // node in view
    };
    for (const Case& c : cases)
        EXPECT_EQ(PositionAfterToggle(c.position, c.content, c.page, c.nodeTop), c.result) << c.position;
}

}  // namespace
}  // namespace palbook::list
