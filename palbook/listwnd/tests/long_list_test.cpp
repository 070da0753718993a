// Rows as the list lays them out and paints them: captions and avatars that move with their rows
// when presence reorders the list, a list taller than a picture may be (a thousand friends
// and more) painted wherever it is scrolled to, and rows made only when they come into view.
#include <algorithm>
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
        // Online kinds in order, then the offline, each by ascending id.
        std::vector<std::pair<int, int>> order;
        for (TFriendItem* row : List()->Displayed())
            order.emplace_back(palbook::list::IsOnlineStatus(row->status) ? row->status : 3, TDlgFrdList::FriendIdOf(row));
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "after " << id;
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

// What a row shows beside its caption, compared between a row made at once and one made later.
struct RowLook {
    int status = 0, alpha = 0, state = 0;
    CString avatar, badge, glyph;
    bool operator==(const RowLook&) const = default;
};

RowLook LookOf(const TFriendItem& row) {
    const TFriendItemPart& text = row.TextPart();
    return RowLook{row.status,
                   text.IconAlpha(),
                   text.GetStatus(),
                   text.ImagePath(veneer::TIMG_ICON),
                   text.ImagePath(veneer::TIMG_STATUS),
                   row.IconPart().ImagePath(veneer::TIMG_ICON)};
}

TEST_F(LongListTest, ARowMadeLateShowsTheChangesThatCameBeforeIt) {
    Loaded();
    // bert's row was on screen from the first load; the 901st extra friend's never was.
    TFriendItem* early = List()->FriendRow(b);
    TFriendItem* late = List()->FriendRow(extraIds[900]);
    ASSERT_TRUE(early && late);
    EXPECT_TRUE(early->Realised());
    EXPECT_FALSE(late->Realised());
    // Presence, a face and a remark name arrive while an industry group is open.
    ASSERT_EQ(panel.ExpandGroup(kIndustryGroup), 0);
    Advance(1);
    const std::string face = std::string(folder.Path()) + "/skins/user/sysfaces/2.png";
    for (int id : {b, extraIds[900]}) {
        ASSERT_TRUE(panel.PostToList(WM_FRD_STATUS, id, 1));
        Advance(1);
        EXPECT_EQ(panel.Container()->SetFriendIcon(id, face.c_str()), 1);
        panel.Container()->OnFriendNameChange((std::to_string(id) + ";新名字").c_str());
    }
    EXPECT_FALSE(late->Realised());
    // Back on the default group both are online, at the top, and look alike.
    ASSERT_EQ(panel.ExpandGroup(defaultGroup), 0);
    Advance(1);
    ASSERT_GE(List()->Displayed().size(), 2u);
    EXPECT_EQ(List()->Displayed()[0], early);
    EXPECT_EQ(List()->Displayed()[1], late);
    EXPECT_TRUE(late->Realised());
    const RowLook expected = LookOf(*early);
    EXPECT_EQ(expected.alpha, list::kOnlineAlpha);
    EXPECT_EQ(std::string(expected.avatar), face);
    EXPECT_FALSE(expected.badge.IsEmpty());
    EXPECT_EQ(LookOf(*late), expected);
    EXPECT_EQ(std::string(late->Caption()), "公司900\r\n新名字(" + std::to_string(extraIds[900]) + ")");
}

TEST_F(LongListTest, APressOnARowNeverPaintedSelectsItAndOnlyIt) {
    Loaded();
    TFriendItem* top = List()->Displayed()[0];
    Click(OnScreen(top));
    Advance(1000);
    ASSERT_EQ(top->TextPart().GetStatus(), veneer::TSTATUS_PRESSED);
    // Scrolled far down with no paint in between; the rows passed over are never made.
    TDlgFrdsPnl* container = panel.Container();
    const int position = 700 * list::kFriendRowHeight;
    Advance(200);
    container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
    EXPECT_FALSE(List()->Displayed()[350]->Realised());
    TFriendItem* far = List()->Displayed()[702];
    Click(OnScreen(far));
    Advance(1);
    EXPECT_EQ(far->TextPart().GetStatus(), veneer::TSTATUS_PRESSED);
    EXPECT_EQ(top->TextPart().GetStatus(), veneer::TSTATUS_NORMAL);
    EXPECT_EQ(List()->Displayed()[350]->TextPart().GetStatus(), veneer::TSTATUS_NORMAL);
    Advance(1000);
    Click(OnScreen(far), VK_RBUTTON);
    Advance(1);
    EXPECT_TRUE(heard.Has(TMSG_FRD_RCLICK, WPARAM(TDlgFrdList::FriendIdOf(far)), LPARAM(defaultGroup)));
}

}  // namespace
}  // namespace palbook::listwnd::testing
