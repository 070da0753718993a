// The format toolbar on a test page: clicks on the style buttons post their notices and toggle
// the pressed look, the font button does not toggle, a right click is ignored.
#include <gtest/gtest.h>

#include "promodesk/workspace/format_toolbar.h"
#include "promodesk/workspace/testing/compose_fixture.h"

namespace promodesk {
namespace {

// Puts a toolbar at (40, 30) on the fixture's page and records the notices it sends, so tests can
// compare them with the buttons' state.
class FormatToolbarTest : public testing::ComposeFixture {
protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        ASSERT_NE(toolbar.Create(40, 30, page.get()), 0);
        toolbar.Advise(&recorder);
        Settle();
    }
    void TearDown() override {
        // The recorder is declared after the toolbar and so destroyed first; unsubscribing here
        // keeps the toolbar from holding a pointer to a dead listener.
        toolbar.Unadvise(&recorder);
        ComposeFixture::TearDown();
    }
    void Click(int button, bool right = false) {
        // The click is sent to the page's window, at a point taken from the button's rectangle.
        const CPoint at = toolbar.ButtonCtrl(button).GetRect().CenterPoint() + CPoint(4, 0);
        if (right) platform::ui::headless::RightClick(page->m_hWnd, at.x, at.y);
        else platform::ui::headless::Click(page->m_hWnd, at.x, at.y);
        Advance(GetDoubleClickTime() + 100);  // never a double click
    }

    TFormatToolbar toolbar;
    corekit::testing::NotificationRecorder recorder;
};

TEST_F(FormatToolbarTest, StyleButtonsToggleAndTheFontButtonDoesNot) {
    const struct {
        int button;
        UINT notice;
        bool toggles;
    } cases[] = {{TFormatToolbar::kBold, FTB_BOLD, true},
                 {TFormatToolbar::kItalic, FTB_ITALIC, true},
                 {TFormatToolbar::kUnderline, FTB_UNDERLINE, true},
                 {TFormatToolbar::kFont, FTB_FONT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        recorder.notes.clear();
        TToggleButton& b = toolbar.ButtonCtrl(c.button);
        Click(c.button);
        EXPECT_EQ(recorder.Count(c.notice), 1);
        // Each row uses a different button that nothing has clicked yet, so toggle starts at 0 and
        // the first click must make it 1, except on the font button.
        EXPECT_EQ(b.toggle, c.toggles ? 1 : 0);
        if (c.toggles) {
            EXPECT_EQ(b.GetStatus(), 2);
        }
        Click(c.button);
        // The notes are cleared once per row, so the count covers both clicks: releasing a style
        // button sends its notice too.
        EXPECT_EQ(recorder.Count(c.notice), 2);
        EXPECT_EQ(b.toggle, 0);
        if (c.toggles) {
            EXPECT_EQ(b.GetStatus(), 0);
        }
        // Two notes in total rule out any extra notice, and the assertion protects the indexing
        // below.
        ASSERT_EQ(recorder.notes.size(), 2u);
        EXPECT_EQ(recorder.notes[0].lParam, reinterpret_cast<LPARAM>(&toolbar));
    }
}

TEST_F(FormatToolbarTest, ARightClickIsIgnored) {
    Click(TFormatToolbar::kBold, true);
    EXPECT_EQ(recorder.Count(FTB_BOLD), 0);
    EXPECT_EQ(toolbar.ButtonCtrl(TFormatToolbar::kBold).toggle, 0);
}

TEST_F(FormatToolbarTest, ButtonsOverlapAndTheFontButtonEndsPastTheToolbar) {
    const CRect r = toolbar.GetRect();
    EXPECT_EQ(r, CRect(40, 30, 245, 53));
    const int lefts[] = {40, 91, 141, 193};
    for (int i = 0; i < TFormatToolbar::kButtonCount; ++i) EXPECT_EQ(toolbar.ButtonCtrl(i).GetRect().left, lefts[i]) << i;
    // The font button ends at 40 + 208 = 248, three pixels past the toolbar's right edge at 245.
    EXPECT_EQ(toolbar.ButtonCtrl(TFormatToolbar::kFont).GetRect().right, r.left + 208);
    TFormatToolbar orphan;
    // Without a parent page Create returns 0, the value SetUp treats as failure.
    EXPECT_EQ(orphan.Create(0, 0, nullptr), 0);
}

}  // namespace
}  // namespace promodesk
