// The multi-part caption: placement of its parts from their measured sizes, texts given before
// and after creation, the left-packed form, empty parts, hiding, and a wrapped first part.
#include <gtest/gtest.h>

#include "promodesk/workspace/testing/list_fixture.h"

namespace promodesk {
namespace {

using testing::PageFixture;

// Keeps the labels a test makes on the fixture's page. They are held by pointer, so a reference
// from Make stays good when a later push grows the vector.
class LabelTest : public PageFixture {
protected:
    TMultiTextLabel& Make(const CRect& rect) {
        labels.push_back(std::make_unique<TMultiTextLabel>());
        // Creation comes before any text here, so a test that needs texts first has to build its
        // label by hand.
        EXPECT_EQ(labels.back()->Create(rect, page.get(), veneer::TCTRL_PASSIVE), 1);
        return *labels.back();
    }
    static CRect R(TMultiTextLabel& label, int part) { return label.Part(part).GetRect(); }
    std::vector<std::unique_ptr<TMultiTextLabel>> labels;
    void TearDown() override {
        // The labels were created on the page, so they go before the base fixture is torn down.
        labels.clear();
        PageFixture::TearDown();
    }
};

TEST_F(LabelTest, PartsFollowEachOtherWhenTextsComeBeforeOrAfterCreation) {
    const CRect area(20, 100, 400, 116);
    labels.push_back(std::make_unique<TMultiTextLabel>());
    TMultiTextLabel& before = *labels.back();
    before.SetTexts("信息发布", "12", "条", TRUE);
    before.Create(area, page.get(), veneer::TCTRL_PASSIVE);
    // Moved down by 40, to 140..156, so the two labels do not cover each other.
    TMultiTextLabel& after = Make(area + CPoint(0, 40));
    after.SetTexts("信息发布", "12", "条", TRUE);
    struct Case {
        const char* name;
        TMultiTextLabel* label;
        // Distance from the label's left edge to part 1. With the edge at 20, part 1 starts at 28
        // when the texts were there at creation and at 25 when they came later.
        int offset;
    } cases[] = {{"before creation", &before, 8}, {"after creation", &after, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMultiTextLabel& l = *c.label;
        const CRect area1 = l.GetRect();
        EXPECT_EQ(R(l, 1).left, area1.left + c.offset);
        EXPECT_EQ(R(l, 1).Width(), TMultiTextLabel::Measure("信息发布").cx);
        // Neighbours overlap by 8: if part 1 ended at 100, part 2 would start at 92.
        EXPECT_EQ(R(l, 2).left, R(l, 1).right - 8);
        EXPECT_EQ(R(l, 2).Width(), TMultiTextLabel::Measure("12").cx);
        EXPECT_EQ(R(l, 3).left, R(l, 2).right - 8);
        // Part 0 is an 8 by 8 square set 2 below the label's top, for the first label (20, 102,
        // 28, 110).
        EXPECT_EQ(R(l, 0), CRect(area1.left, area1.top + 2, area1.left + 8, area1.top + 10));
        EXPECT_TRUE(l.Part(0).IsVisible());
        CString text;
        l.Part(2).GetText(text);
        EXPECT_STREQ(text, "12");
    }
    // The last argument decides whether part 0 shows; the texts themselves do not affect it.
    after.SetTexts("主题", "", "", FALSE);
    EXPECT_FALSE(after.Part(0).IsVisible());
    // Empty parts are 8 wide and start 8 before the end of the part before them.
    for (int part : {2, 3}) {
        EXPECT_EQ(R(after, part).Width(), 8);
        // Width and overlap cancel out: part 2 ends where part 1 ends, and part 3 then lies on the
        // same 8 pixels as part 2.
        EXPECT_EQ(R(after, part).left, R(after, part - 1).right - 8);
    }
}

TEST_F(LabelTest, LeftPackedTextsGivePartTwoItsFixedWidth) {
    TMultiTextLabel& label = Make(CRect(20, 100, 400, 116));
    label.SetTextsLeft("网站：", "www.example.com", 60, "（已收录）", TRUE);
    EXPECT_EQ(R(label, 1).left, label.GetRect().left + 4);
    EXPECT_EQ(R(label, 2).left, R(label, 1).right - 6);
    EXPECT_EQ(R(label, 2).Width(), 60);
    EXPECT_EQ(R(label, 2).Height(), R(label, 1).Height());
    // Part 3 starts exactly at the end of part 2, without the overlap that SetTexts leaves.
    EXPECT_EQ(R(label, 3).left, R(label, 2).right);
    label.SetTextsLeft("网站：", "www.example.com", 0, "（已收录）", TRUE);
    EXPECT_EQ(R(label, 2).Width(), 0);
    // At width 0 part 2 ends where it starts, 6 before the end of part 1, so part 3 moves up to
    // that point.
    EXPECT_EQ(R(label, 3).left, R(label, 1).right - 6);
}

TEST_F(LabelTest, AWrappedFirstPartGetsEveryLineItsTextNeeds) {
    const char* text = "这是一段较长的说明文字，会在标签里折行显示";
    const CSize m = TMultiTextLabel::Measure(text);
    struct Case {
        // Widths are fractions of the measured text, so the line counts do not depend on the font.
        // For a text 300 wide they are 200, 151, 150, 120 and 310; at 120 the text fills two and a
        // half lines and needs 3.
        int width;
        int lines;
    } cases[] = {{m.cx * 2 / 3, 2}, {m.cx / 2 + 1, 2}, {m.cx / 2, 2}, {m.cx * 2 / 5, 3}, {m.cx + 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TMultiTextLabel& label = Make(CRect(20, 200, 20 + c.width, 216));
        label.SetTexts(text, "", "", FALSE);
        // The label itself is only 16 high, so a wrapped part may reach below it.
        EXPECT_EQ(R(label, 1).Height(), c.lines * m.cy);
        if (c.lines > 1) {
            EXPECT_EQ(R(label, 1).Width(), c.width);
        }
    }
}

TEST_F(LabelTest, HidingTouchesThePartsButNotTheLabel) {
    TMultiTextLabel& label = Make(CRect(20, 100, 400, 116));
    label.SetTexts("a", "b", "c", TRUE);
    EXPECT_EQ(label.Visible(0), 1);
    for (int part = 0; part < 4; ++part) {
        // Visible(0) also disables the parts, while the label keeps both its states so that it can
        // show them again.
        EXPECT_FALSE(label.Part(part).IsVisible());
        EXPECT_FALSE(label.Part(part).IsEnable());
    }
    EXPECT_TRUE(label.IsVisible());
    EXPECT_TRUE(label.IsEnable());
    label.Visible(1);
    for (int part = 0; part < 4; ++part) EXPECT_TRUE(label.Part(part).IsVisible());
}

}  // namespace
}  // namespace promodesk
