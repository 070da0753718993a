// Rows as the list lays them out and paints them: captions and avatars that move with their rows
// when presence reorders the list, and a list taller than a picture may be (a thousand friends
// and more) painted wherever it is scrolled to.
#include <map>
#include <vector>

#include "palbook/listwnd/testing/list_fixture.h"
#include "platform/ui/headless.h"

namespace palbook::listwnd::testing {
namespace {

// Where a row's icon, caption part and caption text sit, relative to the row.
struct RowLayout {
    CRect text, icon, caption;
    bool operator==(const RowLayout&) const = default;
};

RowLayout LayoutOf(const TFriendItem& row) {
    const CPoint origin = row.GetRect().TopLeft();
    RowLayout out{row.TextPart().GetRect(), row.TextPart().IconRect(), row.TextPart().TextRect()};
    for (CRect* rc : {&out.text, &out.icon, &out.caption}) rc->OffsetRect(-origin.x, -origin.y);
    return out;
}

TEST_F(ListTest, PresenceMovesEachRowWithItsIconAndCaption) {
    Loaded();
    auto paint = [&] { host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); };
    paint();
    // Each row's own layout where it was first laid out (captions differ in height).
    std::map<int, RowLayout> laidOut;
    for (TFriendItem* row : List()->Displayed())
        if (!row->TextPending()) laidOut[TDlgFrdList::FriendIdOf(row)] = LayoutOf(*row);
    ASSERT_GE(laidOut.size(), 2u);
    EXPECT_FALSE(laidOut.begin()->second.caption.IsRectEmpty());
    // Rows move up and down by one or many places; some twice.
    const std::vector<std::pair<int, int>> changes = {
        {extraIds[15], 0}, {c, 1}, {extraIds[3], 2}, {extraIds[15], 4}, {b, 0}, {c, 4}, {extraIds[19], 0}};
    for (const auto& [id, status] : changes) {
        ASSERT_TRUE(panel.PostToList(WM_FRD_STATUS, id, status));
        Advance(1);
        paint();
        EXPECT_FALSE(List()->Displayed().front()->TextPending());
        int y = 0;
        for (TFriendItem* row : List()->Displayed()) {
            const int friendId = TDlgFrdList::FriendIdOf(row);
            EXPECT_EQ(row->GetRect().top, y) << friendId;
            y += row->Height();
            if (row->TextPending()) continue;
            // A row painted for the first time now is laid out where it stands.
            const RowLayout& first = laidOut.emplace(friendId, LayoutOf(*row)).first->second;
            EXPECT_EQ(LayoutOf(*row), first) << friendId << " after " << id;
        }
    }
}

class LongListTest : public ListTest {
protected:
    int ExtraFriends() const override { return 1000; }

    // Whether the host window shows caption text (dark pixels) where the row's caption is.
    bool ShowsCaption(TFriendItem* row) {
        CRect caption = row->TextPart().TextRect();
        List()->ClientToScreen(&caption);
        host.ScreenToClient(&caption);
        SIZE size{0, 0};
        const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(host.GetSafeHwnd(), &size);
        caption.IntersectRect(&caption, CRect(0, 0, size.cx, size.cy));
        for (int y = caption.top; y < caption.bottom; ++y)
            for (int x = caption.left; x < caption.right; ++x) {
                const uint32_t pixel = pixels[static_cast<size_t>(y) * size.cx + x];
                const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, bl = pixel & 0xFF;
                if ((pixel >> 24) && r < 96 && g < 96 && bl < 96) return true;
            }
        return false;
    }
};

TEST_F(LongListTest, RowsArePaintedWhereverAListTallerThanAPictureIsScrolled) {
    Loaded();
    ASSERT_EQ(List()->Displayed().size(), 1002u);
    ASSERT_GT(List()->GetContentHeight(), 32767);
    TDlgFrdsPnl* container = panel.Container();
    const int bottom = container->Bar().GetScrollLimit();
    ASSERT_GT(bottom, 32767 - 400);
    struct Case {
        const char* where;
        int position;
    };
    for (const Case& at : {Case{"top", 0}, Case{"middle", bottom / 2}, Case{"bottom", bottom}}) {
        Advance(200);
        container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, at.position), 0);
        Advance(200);
        host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        platform::ui::PumpPending();
        ASSERT_EQ(container->Bar().GetScrollPos(), at.position) << at.where;
        // The first row wholly in view, and the last row for the bottom.
        const size_t first = static_cast<size_t>((at.position + list::kFriendRowHeight - 1) / list::kFriendRowHeight);
        EXPECT_TRUE(ShowsCaption(List()->Displayed()[first])) << at.where;
        if (at.position == bottom) {
            EXPECT_TRUE(ShowsCaption(List()->Displayed().back())) << at.where;
        }
    }
}

}  // namespace
}  // namespace palbook::listwnd::testing
