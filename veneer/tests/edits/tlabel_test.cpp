// Labels: the link style's emphasis through hover, press, leave and release, plain labels that
// keep their font, and the check that undoes an emphasis whose leave was missed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "veneer/tlabel.h"
#include "veneer/tests/edits/edits_fixture.h"

namespace veneer {
namespace {

struct Emphasis {
    int underline, italic, bold;
    bool operator==(const Emphasis&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Emphasis& e) {
    return os << "{u" << e.underline << " i" << e.italic << " b" << e.bold << "}";
}

class TLabelTest : public testing::EditsDialogFixture {
protected:
    static Emphasis Of(TLabel& label) {
        TFont f = FontOf(label);
        return {f.underline, f.italic, f.bold};
    }
};

TEST_F(TLabelTest, LinkEmphasisFollowsHoverPressLeaveAndRelease) {
    struct Case {
        int type;
        int startUnderline;
        Emphasis typed, hovered, pressed, released, left;
    };
    const Case cases[] = {
        // A link underlines (an underlined caption stays so), italic under the mouse, bold pressed.
        {1, 0, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}},
        {1, 1, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}},
        // A plain label keeps its caption font.
        {0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {0, 1, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " underline " +
                     std::to_string(c.startUnderline));
        TLabel label(c.type == 1 ? 0 : c.type);
        ASSERT_EQ(label.Create(CRect(10, 10, 110, 30), dlg.get(), TCTRL_PUSH), 1);
        TFont font = FontOf(label);
        font.underline = c.startUnderline;
        label.SetText("详情 >>", &font, nullptr);
        EXPECT_EQ(label.SetType(c.type), c.type);
        EXPECT_EQ(Of(label), c.typed);
        CPoint inside(20, 20);
        label.OnMouseHover(0, reinterpret_cast<LONG_PTR>(&inside));
        EXPECT_EQ(Of(label), c.hovered);
        EXPECT_EQ(label.OnLButtonDown(0, inside), 1);
        EXPECT_EQ(Of(label), c.pressed);
        EXPECT_EQ(label.OnLButtonUp(0, inside), 0);
        EXPECT_EQ(Of(label), c.released);
        label.OnMouseLeave(0, 0);
        EXPECT_EQ(Of(label), c.left);
        EXPECT_EQ(Caption(label), "详情 >>");
    }
}

TEST_F(TLabelTest, MissedLeaveIsUndoneByTheCheck) {
    TLabel label(1);
    ASSERT_EQ(label.Create(CRect(10, 10, 110, 30), dlg.get(), TCTRL_PUSH), 1);
    label.SetText("刷新全部处理结果");
    label.SetType(1);
    CPoint inside(20, 20);
    label.OnMouseHover(0, reinterpret_cast<LONG_PTR>(&inside));
    label.OnLButtonDown(0, inside);
    ASSERT_EQ(Of(label), (Emphasis{1, 1, 1}));

    // The cursor is over the label: the check leaves the emphasis alone.
    POINT screen{20, 20};
    ClientToScreen(dlg->GetSafeHwnd(), &screen);
    platform::ui::headless::MoveMouseScreen(screen);
    Advance(500);
    EXPECT_EQ(Of(label), (Emphasis{1, 1, 1}));

    platform::ui::headless::MoveMouseScreen(POINT{1000, 900});
    Settle();
    Advance(500);
    EXPECT_EQ(Of(label), (Emphasis{1, 0, 0}));
    // And it keeps checking.
    label.OnMouseHover(0, reinterpret_cast<LONG_PTR>(&inside));
    Advance(500);
    EXPECT_EQ(Of(label), (Emphasis{1, 0, 0}));
}

// The check visits only italic labels, however the caption became italic; among many plain
// links it still finds the one to undo.
TEST_F(TLabelTest, TheCheckFindsAnItalicCaptionHoweverItCame) {
    std::vector<std::unique_ptr<TLabel>> labels;
    for (int i = 0; i < 4; ++i) {
        labels.push_back(std::make_unique<TLabel>(1));
        ASSERT_EQ(labels.back()->Create(CRect(10, 10 + 25 * i, 110, 30 + 25 * i), dlg.get(), TCTRL_PUSH), 1);
        labels.back()->SetText("详情 >>");
        labels.back()->SetType(1);
    }
    platform::ui::headless::MoveMouseScreen(POINT{1000, 900});
    Settle();
    TFont italic = FontOf(*labels[2]);
    italic.italic = 1;
    labels[2]->SetText("详情 >>", &italic);  // set, not hovered
    CPoint inside(20, labels[3]->GetRect().top + 5);
    labels[3]->OnMouseHover(0, reinterpret_cast<LONG_PTR>(&inside));
    ASSERT_EQ(Of(*labels[2]), (Emphasis{1, 1, 0}));
    ASSERT_EQ(Of(*labels[3]), (Emphasis{1, 1, 0}));
    Advance(500);
    for (auto& label : labels) EXPECT_EQ(Of(*label), (Emphasis{1, 0, 0}));
}

// Every label of a thread is checked by one timer; labels that come and go do not upset it.
TEST_F(TLabelTest, LabelsShareOneCheckThatOutlivesAnyOfThem) {
    auto make = [&](int top) {
        auto label = std::make_unique<TLabel>(1);
        EXPECT_EQ(label->Create(CRect(10, top, 110, top + 20), dlg.get(), TCTRL_PUSH), 1);
        label->SetText("详情 >>");
        label->SetType(1);
        return label;
    };
    std::vector<std::unique_ptr<TLabel>> labels;
    for (int i = 0; i < 3; ++i) labels.push_back(make(10 + 25 * i));
    const int timer = labels[0]->OnCreate(0, 0);
    EXPECT_NE(timer, 0);
    for (auto& label : labels) EXPECT_EQ(label->OnCreate(0, 0), timer);

    platform::ui::headless::MoveMouseScreen(POINT{1000, 900});
    Settle();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (auto& label : labels) {
            CPoint inside(20, label->GetRect().top + 5);
            label->OnMouseHover(0, reinterpret_cast<LONG_PTR>(&inside));
            ASSERT_EQ(Of(*label), (Emphasis{1, 1, 0}));
        }
        Advance(500);
        for (auto& label : labels) EXPECT_EQ(Of(*label), (Emphasis{1, 0, 0}));
        // The first one goes, a new one comes: the check goes on for the others.
        labels.erase(labels.begin());
        labels.push_back(make(100 + 25 * round));
    }
    labels.clear();
    Advance(1000);
}

TEST_F(TLabelTest, PressWithoutAnOwnerWindowIsNotReported) {
    TLabel label(1);
    EXPECT_EQ(label.OnLButtonDown(0, CPoint(1, 1)), 0);
    EXPECT_EQ(label.GetStatus(), TSTATUS_NORMAL);
}

}  // namespace
}  // namespace veneer
