// The scrolling panel: grid layout in both directions, items added, removed and enabled by id,
// scroll buttons and their repeat on the virtual clock, clipping at the edges, clicks reaching
// the panel's observers, and records the caller frees while their items are shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "veneer/skin.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"
#include "veneer/tpanel.h"

namespace veneer {
namespace {

using platform::ui::headless::Click;
using platform::ui::headless::MouseDown;
using platform::ui::headless::MouseUp;
using testing::DialogFixture;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

std::unique_ptr<TCtrl_Wrap> Wrap(int id, int order, const char* text = "", const char* icon = "") {
    auto w = std::make_unique<TCtrl_Wrap>();
    w->id = id;
    w->order = order;
    std::strcpy(w->text, text);
    std::strcpy(w->icon, icon);
    return w;
}

class PanelTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        dlg = MakeDialog();
        dlg->MoveWindow(0, 0, 640, 480);
        dlg->SetBkgnd(kWhite);
        Settle();
    }
    void TearDown() override {
        wraps.clear();
        dlg.reset();
    }

    // Attributes of cw x ch cells of type 3 and no icon alignment, no background pictures.
    static tagTCtrl_Attr Cells(int cw, int ch, int iconAlign = 0) {
        tagTCtrl_Attr attr;
        attr.cx = cw;
        attr.cy = ch;
        attr.type = TCTRL_PUSH;
        attr.iconAlign = iconAlign;
        return attr;
    }
    // Adds n items with ids 1..n in that order; the records stay with the fixture.
    void AddItems(TPanel& panel, int n, const char* icon = "") {
        for (int i = 1; i <= n; ++i) {
            wraps.push_back(Wrap(i, i, "", icon));
            ASSERT_EQ(panel.AddTCtrl(wraps.back().get(), 3), 1);
        }
    }
    static CRect At(TPanel& panel, int id) {
        TCtrl* c = panel.GetTCtrl(id);
        return c ? c->GetRect() : CRect(-1, -1, -1, -1);
    }
    static std::vector<CPoint> Corners(TPanel& panel, int n) {
        std::vector<CPoint> out;
        for (int id = 1; id <= n; ++id) out.push_back(At(panel, id).TopLeft());
        return out;
    }
    static bool Shown(TPanel& panel, int which) {
        TCtrl* b = panel.GetScrollButton(which);
        return b->IsVisible() && b->IsEnable();
    }
    uint32_t Px(int x, int y) {
        dlg->Invalidate(FALSE);
        dlg->UpdateWindow();
        return platform::ui::headless::PixelAt(dlg->m_hWnd, x, y);
    }
    // The repeat timer is set again after each step: the clock moves a step at a time.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Advance(50);
    }
    std::string Picture(const std::string& name, int w, int h, uint32_t argb) {
        const std::string path = tree.Path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(testing::WriteSolidPicture(path, w, h, argb));
        return path;
    }
    // A vertical panel at (10, 10)-(310, 150) of 128-pixel cells: two columns, one row and a
    // bit shown; three items reach 132 pixels below it.
    void MakeOverflowing(TPanel& panel, int items = 3) {
        ASSERT_EQ(panel.Create(CRect(10, 10, 310, 150), dlg.get(), TPANEL_VERTICAL), 1);
        tagTCtrl_Attr attr = Cells(128, 128);
        panel.SetTCtrlAttr(&attr);
        AddItems(panel, items);
        Observe(&panel);
    }

    testing::ScopedGdiplus gdiplus;
    testing::ScopedSkinTree tree;
    std::unique_ptr<testing::HookDialog> dlg;
    std::vector<std::unique_ptr<TCtrl_Wrap>> wraps;
};

TEST_F(PanelTest, VerticalGridCountsColumnsAndPlacesRows) {
    struct Case {
        const char* name;
        int hs, vs;
        std::vector<CPoint> corners;
    } cases[] = {
        // Two 128 columns in 300; rows 128 + 128 / 8 apart.
        {"defaults", 0, 0, {{10, 10}, {138, 10}, {10, 154}, {138, 154}, {10, 298}}},
        {"spacing", 6, 4, {{10, 10}, {144, 10}, {10, 142}, {144, 142}, {10, 274}}},
        // Negative spacing selects the default; it must not count extra columns.
        {"negative", -100, -3, {{10, 10}, {138, 10}, {10, 154}, {138, 154}, {10, 298}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanel panel;
        panel.SetSpace(c.hs, c.vs);
        ASSERT_EQ(panel.Create(CRect(10, 10, 310, 460), dlg.get(), TPANEL_VERTICAL), 1);
        tagTCtrl_Attr attr = Cells(128, 128);
        ASSERT_EQ(panel.SetTCtrlAttr(&attr), 1);
        AddItems(panel, 5);
        EXPECT_EQ(Corners(panel, 5), c.corners);
        EXPECT_EQ(At(panel, 1).Size(), CSize(128, 128));
        EXPECT_EQ(panel.GetCtxHeight(), c.corners.back().y - 10);
        EXPECT_EQ(panel.GetCtrlListHeight(), panel.GetCtxHeight() + 16 + 128);
        wraps.clear();
    }
}

TEST_F(PanelTest, HorizontalGridPlacesRowsWithTheSpacingTheyAreCountedWith) {
    struct Case {
        const char* name;
        int hs, vs;
        std::vector<CPoint> corners;
    } cases[] = {
        // Height 200 holds three rows of 64 without spacing: all three stay inside.
        {"defaults", 0, 0, {{20, 10}, {20, 74}, {20, 138}, {148, 10}}},
        {"spacing", 10, 8, {{20, 10}, {20, 82}, {158, 10}, {158, 82}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanel panel;
        panel.SetSpace(c.hs, c.vs);
        ASSERT_EQ(panel.Create(CRect(20, 10, 600, 210), dlg.get(), TPANEL_HORIZONTAL), 1);
        tagTCtrl_Attr attr = Cells(128, 64);
        panel.SetTCtrlAttr(&attr);
        AddItems(panel, 4);
        EXPECT_EQ(Corners(panel, 4), c.corners);
        for (int id = 1; id <= 4; ++id) {
            EXPECT_LE(At(panel, id).bottom, 210) << id;
            EXPECT_EQ(At(panel, id).Size(), CSize(128, 64)) << "not clipped: " << id;
        }
        wraps.clear();
    }
}

TEST_F(PanelTest, ItemsFollowTheirOrderKeysAndIdsAreUnique) {
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(0, 0, 100, 400), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(100, 40);
    panel.SetTCtrlAttr(&attr);
    const int ids[] = {1, 2, 3, 4}, orders[] = {5, 1, 5, 3};
    for (int i = 0; i < 4; ++i) {
        wraps.push_back(Wrap(ids[i], orders[i]));
        ASSERT_EQ(panel.AddTCtrl(wraps.back().get()), 1);
        EXPECT_EQ(wraps.back()->ctrl, panel.GetTCtrl(ids[i]));
    }
    // Rows 45 apart (40 + 40 / 8): order 1, 3, then the two 5s as they were added.
    EXPECT_EQ(At(panel, 2).top, 0);
    EXPECT_EQ(At(panel, 4).top, 45);
    EXPECT_EQ(At(panel, 1).top, 90);
    EXPECT_EQ(At(panel, 3).top, 135);

    auto again = Wrap(1, 0);
    EXPECT_EQ(panel.AddTCtrl(again.get()), 1);
    EXPECT_EQ(panel.GetCount(), 4);
    EXPECT_EQ(again->ctrl, nullptr);
    EXPECT_EQ(At(panel, 1).top, 90);

    EXPECT_EQ(panel.RemoveTCtrl(wraps[3].get()), 1);  // id 4
    EXPECT_EQ(wraps[3]->ctrl, nullptr);
    EXPECT_EQ(panel.GetTCtrl(4), nullptr);
    EXPECT_EQ(At(panel, 1).top, 45);
    EXPECT_EQ(At(panel, 3).top, 90);
    // An unknown id changes nothing.
    auto unknown = Wrap(99, 0);
    EXPECT_EQ(panel.RemoveTCtrl(unknown.get()), 1);
    EXPECT_EQ(panel.GetCount(), 3);
    EXPECT_EQ(panel.AddTCtrl(nullptr), 0);
}

TEST_F(PanelTest, RecordsMayBeFreedWhileTheirItemsAreShown) {
    auto panel = std::make_unique<TPanel>();
    ASSERT_EQ(panel->Create(CRect(10, 10, 310, 150), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(128, 128);
    panel->SetTCtrlAttr(&attr);
    for (int id = 1; id <= 3; ++id) {
        auto w = Wrap(id, id, "", "");
        ASSERT_EQ(panel->AddTCtrl(w.get()), 1);
    }  // each record is gone right after it was added
    Observe(panel.get());
    UINT none = 0;
    EXPECT_EQ(panel->Scroll(0, -20, none), 1);
    Click(dlg->m_hWnd, 50, 50);
    Settle();
    EXPECT_EQ(recorder.CountValue(TMSG_CTRL_CLICK, 1), 1);
    // Removal by another record of the same id, then the panel goes with items left.
    auto other = Wrap(2, 0);
    EXPECT_EQ(panel->RemoveTCtrl(other.get()), 1);
    EXPECT_EQ(panel->GetTCtrl(2), nullptr);
    panel.reset();
    Px(50, 50);
}

TEST_F(PanelTest, ScrollButtonsShowWhereThereIsSomethingToScrollTo) {
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(10, 10, 310, 150), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(128, 128);
    panel.SetTCtrlAttr(&attr);
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_UP));
    AddItems(panel, 2);
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_UP)) << "one row fits";
    AddItems(panel, 1);  // id 1 again: refused
    wraps.push_back(Wrap(3, 3));
    panel.AddTCtrl(wraps.back().get());
    EXPECT_TRUE(Shown(panel, TPANEL_BTN_UP));
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_DOWN));
    EXPECT_EQ(panel.GetScrollButton(TPANEL_BTN_UP)->GetRect(), CRect(10, 154, 310, 169));
    EXPECT_EQ(panel.GetScrollButton(TPANEL_BTN_DOWN)->GetRect(), CRect(10, 173, 310, 188));
    // The theme's picture, as the fixture tree draws it.
    EXPECT_EQ(Px(100, 160), 0xFF202050u);

    // Buttons turned off: none shows, nothing is announced.
    panel.SetScrButtonVisible(0);
    panel.SortTCtrl();
    wraps.push_back(Wrap(4, 4));
    panel.AddTCtrl(wraps.back().get());
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_UP));
    Observe(&panel);
    UINT none = 0;
    panel.Scroll(0, -10, none);
    Settle();
    EXPECT_EQ(recorder.Count(TMSG_PANEL_SCROLL), 0);
    EXPECT_EQ(At(panel, 1).top, 10) << "the item reaching past the top is cut there";
    panel.ShowPanel();
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_UP));
}

TEST_F(PanelTest, ScrollButtonsWearTheCurrentTheme) {
    tree.Write("skins.xml",
               "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<skins><thmlg><theme>green</theme><lang>chs</lang>"
               "</thmlg></skins>\n");
    for (const char* dir : {"up", "down"})
        for (const char* state : {"normal", "hover", "clicked"})
            Picture(std::string("green/btn_scroll_") + dir + "_" + state + ".png", 40, 15, kGreen);
    ClearSkinCache();
    TPanel panel;
    MakeOverflowing(panel);
    ASSERT_TRUE(Shown(panel, TPANEL_BTN_UP));
    EXPECT_EQ(Px(100, 160), kGreen);
}

TEST_F(PanelTest, HoldingAButtonRepeatsEvery50MsUntilTheEnd) {
    TPanel panel;
    MakeOverflowing(panel);  // 132 pixels below the panel
    MouseDown(dlg->m_hWnd, 100, 160);  // up
    Settle();
    Advance(49);
    EXPECT_EQ(At(panel, 1).top, 10);
    Advance(1);
    EXPECT_EQ(At(panel, 3).top, 144);
    EXPECT_TRUE(Shown(panel, TPANEL_BTN_DOWN)) << "the way back opens at once";
    Steps(12);
    EXPECT_EQ(At(panel, 3).top, 24);
    // The last step stops at the end instead of passing it.
    Steps(1);
    EXPECT_EQ(At(panel, 3).top, 22);
    EXPECT_EQ(At(panel, 3).bottom, 150);
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_UP));
    EXPECT_EQ(panel.GetScrollButton(TPANEL_BTN_UP)->GetStatus(), TSTATUS_NORMAL);
    Steps(10);
    EXPECT_EQ(At(panel, 3).top, 22);
    MouseUp(dlg->m_hWnd, 100, 160);
    Settle();
    EXPECT_EQ(recorder.Count(TMSG_PANEL_SCROLL), 14);
    EXPECT_EQ(static_cast<int>(recorder.notes.back().lParam), -2);
    // A repeating step asked for at the end has reached it: its timer is not started again.
    UINT timer = panel.SetTTimer(1000, 0, 0);
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(panel.Scroll(0, -10, timer), 1);
    EXPECT_EQ(timer, 0u);
    EXPECT_EQ(At(panel, 3).top, 22);

    // Items scrolled out above the panel are hidden; the one cut at the top starts there.
    EXPECT_FALSE(panel.GetTCtrl(1)->IsVisible());
    EXPECT_EQ(At(panel, 1).top, 10 - 132);

    MouseDown(dlg->m_hWnd, 100, 180);  // down
    Settle();
    Steps(14);
    EXPECT_EQ(At(panel, 1).top, 10);
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_DOWN));
    EXPECT_TRUE(Shown(panel, TPANEL_BTN_UP));
    MouseUp(dlg->m_hWnd, 100, 180);
    Settle();
}

TEST_F(PanelTest, RepeatEndsWithThePress) {
    struct Case {
        const char* name;
        CPoint release;
    } cases[] = {{"over the button", {100, 160}}, {"away from it", {400, 400}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanel panel;
        MakeOverflowing(panel);
        MouseDown(dlg->m_hWnd, 100, 160);
        Settle();
        Steps(2);
        EXPECT_EQ(At(panel, 3).top, 134);
        MouseUp(dlg->m_hWnd, c.release.x, c.release.y);
        Settle();
        Steps(3);
        const int top = At(panel, 3).top;
        Steps(10);
        EXPECT_EQ(At(panel, 3).top, top);
        EXPECT_GE(top, 114);
        wraps.clear();
    }
}

TEST_F(PanelTest, HorizontalButtonsSitBesideAndStepByTwo) {
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(30, 10, 230, 74), dlg.get(), TPANEL_HORIZONTAL), 1);
    tagTCtrl_Attr attr = Cells(64, 64);
    panel.SetTCtrlAttr(&attr);
    AddItems(panel, 5);  // 320 wide in 200
    EXPECT_EQ(At(panel, 4).TopLeft(), CPoint(222, 10));
    EXPECT_EQ(At(panel, 4).right, 230) << "cut at the right edge";
    EXPECT_FALSE(panel.GetTCtrl(5)->IsVisible());
    EXPECT_EQ(panel.GetScrollButton(TPANEL_BTN_LEFT)->GetRect(), CRect(16, 10, 26, 74));
    EXPECT_EQ(panel.GetScrollButton(TPANEL_BTN_RIGHT)->GetRect(), CRect(234, 10, 244, 74));
    EXPECT_TRUE(Shown(panel, TPANEL_BTN_LEFT));
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_RIGHT));
    EXPECT_EQ(Px(20, 40), 0xFF602050u);

    MouseDown(dlg->m_hWnd, 20, 40);
    Settle();
    Steps(3);
    EXPECT_EQ(At(panel, 2).left, 94 - 6);
    EXPECT_TRUE(Shown(panel, TPANEL_BTN_RIGHT));
    MouseUp(dlg->m_hWnd, 20, 40);
    Settle();
}

TEST_F(PanelTest, ItemsCutAtAnEdgeShowTheirInsidePart) {
    // Top half red, bottom half blue, stretched over the whole item (no icon alignment).
    const std::string icon = tree.Path("halves.png");
    ASSERT_TRUE(testing::WritePicture(icon, 128, 128, [](int, int y) { return y < 64 ? kRed : kBlue; }));
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(10, 10, 310, 150), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(128, 128);
    panel.SetTCtrlAttr(&attr);
    AddItems(panel, 3, icon.c_str());
    EXPECT_EQ(Px(50, 12), kRed);
    EXPECT_EQ(Px(50, 140), 0xFFFFFFFFu) << "between the rows";
    EXPECT_FALSE(panel.GetTCtrl(3)->IsVisible()) << "the second row starts below the panel";

    UINT none = 0;
    panel.Scroll(0, -64, none);
    EXPECT_EQ(At(panel, 1), CRect(10, 10, 138, 74));
    EXPECT_EQ(Px(50, 12), kBlue) << "the upper half is cut away, not squeezed in";
    EXPECT_EQ(Px(50, 72), kBlue);
    EXPECT_EQ(At(panel, 3), CRect(10, 90, 138, 150));
    EXPECT_EQ(Px(50, 95), kRed);
    EXPECT_EQ(Px(50, 148), kRed) << "the lower part is cut at the bottom edge";
    EXPECT_EQ(Px(50, 152), 0xFFFFFFFFu) << "nothing drawn below the panel";
}

// A list whose owner gives each item its icon placement after adding it (a search drop-down's
// avatar rows): the panel's next layout places the icon, instead of stretching it over the row.
TEST_F(PanelTest, AnIconPlacementGivenAfterTheAddHoldsThroughTheNextLayout) {
    const std::string icon = Picture("face.png", 32, 32, kRed);
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(10, 10, 210, 150), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(190, 32);
    panel.SetTCtrlAttr(&attr);
    for (int id = 1; id <= 2; ++id) {
        wraps.push_back(Wrap(id, id, "", icon.c_str()));
        ASSERT_EQ(panel.AddTCtrl(wraps.back().get(), 2), 1);
        ASSERT_NE(wraps.back()->ctrl, nullptr);
        wraps.back()->ctrl->SetIconType(1);
        panel.SortTCtrl();
    }
    for (int id = 1; id <= 2; ++id) {
        SCOPED_TRACE(id);
        const CRect row = At(panel, id);
        const int middle = (row.top + row.bottom) / 2;
        EXPECT_EQ(Px(row.left + 10, middle), kRed) << "the face at the row's start";
        EXPECT_EQ(Px(row.left + 100, middle), 0xFFFFFFFFu) << "and not across the row";
    }
}

TEST_F(PanelTest, CaptionsMoveWithTheirItemsAndAreCutAtTheEdge) {
    TPanel panel;
    panel.SetStyle(1);
    ASSERT_EQ(panel.Create(CRect(10, 100, 310, 200), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(140, 40, 1);
    panel.SetTCtrlAttr(&attr);
    for (int id = 1; id <= 6; ++id) {
        wraps.push_back(Wrap(id, id, "项目项目"));
        ASSERT_EQ(panel.AddTCtrl(wraps.back().get()), 1);
    }
    // Rows of dark (caption) pixels inside the first column.
    auto darkRows = [&](int top, int bottom) {
        dlg->Invalidate(FALSE);
        dlg->UpdateWindow();
        SIZE size{};
        const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(dlg->m_hWnd, &size);
        std::pair<int, int> rows{-1, -1};
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 150; ++x)
                if ((pixels.at(static_cast<size_t>(y) * size.cx + x) & 0xFF) < 128) {
                    if (rows.first < 0) rows.first = y;
                    rows.second = y + 1;
                }
        return rows;
    };
    const auto before = darkRows(100, 140);
    ASSERT_GE(before.first, 100);
    UINT none = 0;
    panel.Scroll(0, -10, none);
    const auto after = darkRows(90, 140);
    EXPECT_EQ(after.first, before.first - 10);
    EXPECT_EQ(after.second, before.second - 10);
    // Scrolled until the caption crosses the panel's top: nothing is drawn above it.
    panel.Scroll(0, -(before.first - 100 + 2), none);
    const auto cut = darkRows(60, 140);
    EXPECT_GE(cut.first, 100);
    EXPECT_NE(cut.first, -1);
}

TEST_F(PanelTest, RepaintingPartOfTheOwnerMatchesAWholeRepaint) {
    // 48-pixel icons centred in 32-pixel cells overhang their items by 8 pixels each side.
    const std::string icon = Picture("icon_blue.png", 48, 48, kBlue);
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(40, 40, 300, 200), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(32, 32, 2);
    panel.SetTCtrlAttr(&attr);
    AddItems(panel, 3, icon.c_str());
    ASSERT_EQ(At(panel, 1), CRect(40, 40, 72, 72));
    EXPECT_EQ(Px(35, 55), kBlue) << "the overhang left of the first item";
    const std::vector<uint32_t> whole = platform::ui::headless::WindowPixels(dlg->m_hWnd);
    // The dialog's picture, which windows painted over it borrow.
    auto picture = [&](int x, int y) {
        CDC mem;
        CSize size;
        dlg->TGetDC(&mem, size);
        const COLORREF c = ::GetPixel(mem.m_hDC, x, y);
        mem.Detach();
        return c;
    };

    // Only the overhang is repainted: the item that draws there is not skipped.
    dlg->TInvalidateRect(CRect(33, 50, 38, 60));
    dlg->UpdateWindow();
    EXPECT_EQ(platform::ui::headless::WindowPixels(dlg->m_hWnd), whole);
    EXPECT_EQ(picture(35, 55), RGB(0, 0, 255));
    EXPECT_EQ(picture(120, 56), RGB(0, 0, 255)) << "items outside the part repainted stay in the picture";

    // The next whole repaint is not held to the part painted before.
    dlg->SetBkgnd(RGB(0, 255, 0));
    dlg->Invalidate(FALSE);
    dlg->UpdateWindow();
    EXPECT_EQ(platform::ui::headless::PixelAt(dlg->m_hWnd, 250, 150), kGreen);
    EXPECT_EQ(picture(250, 150), RGB(0, 255, 0));
    EXPECT_EQ(picture(120, 56), RGB(0, 0, 255));

    // Under a child window the paint is clipped away; the picture there still follows, as
    // children may paint themselves over it.
    HWND child = ::CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 300, 640, 180, dlg->m_hWnd, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    dlg->SetBkgnd(RGB(255, 0, 0));
    dlg->Invalidate(FALSE);
    dlg->UpdateWindow();
    EXPECT_EQ(picture(100, 400), RGB(255, 0, 0));
    ::DestroyWindow(child);
}

// A step asks for the repaint of what it changes only: the panel, its buttons and the icons
// that overhang it; the owner's picture then shows what a whole repaint shows.
TEST_F(PanelTest, AStepRepaintsOnlyWhatItChanges) {
    // 48-pixel icons centred in 32-pixel cells overhang their items by 8 pixels each side.
    const std::string icon = Picture("icon_blue.png", 48, 48, kBlue);
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(40, 40, 300, 200), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(32, 32, 2);
    panel.SetTCtrlAttr(&attr);
    AddItems(panel, 64, icon.c_str());
    dlg->Invalidate(FALSE);
    dlg->UpdateWindow();
    for (int step : {-10, -10, -25, 20, 0}) {
        SCOPED_TRACE(step);
        UINT none = 0;
        if (step == 0) {
            // Every item shows, also below the panel, until the next step hides them again.
            panel.ShowPanel();
            dlg->UpdateWindow();
        }
        panel.Scroll(0, step, none);
        CRect asked;
        ASSERT_TRUE(::GetUpdateRect(dlg->m_hWnd, &asked, FALSE));
        EXPECT_LE(asked.left, 32) << "the overhang left of the panel";
        EXPECT_GE(asked.left, 30);
        EXPECT_LT(asked.right, 320);
        if (step) {
            EXPECT_LT(asked.bottom, 260);
        }
        dlg->UpdateWindow();
        const std::vector<uint32_t> stepped = platform::ui::headless::WindowPixels(dlg->m_hWnd);
        dlg->Invalidate(FALSE);
        dlg->UpdateWindow();
        EXPECT_EQ(stepped, platform::ui::headless::WindowPixels(dlg->m_hWnd));
    }
}

TEST_F(PanelTest, PanelGoesAwayDuringARepeat) {
    auto panel = std::make_unique<TPanel>();
    MakeOverflowing(*panel);
    MouseDown(dlg->m_hWnd, 100, 160);
    Settle();
    Steps(2);
    panel.reset();
    Steps(3);
    MouseUp(dlg->m_hWnd, 100, 160);
    Settle();
    Advance(200);
    Px(100, 100);
}

TEST_F(PanelTest, ClicksOnItemsReachTheObserversWithTheirIds) {
    TPanel panel;
    MakeOverflowing(panel);
    Click(dlg->m_hWnd, 200, 50);  // id 2
    Settle();
    ASSERT_NE(recorder.First(TMSG_CTRL_CLICK), nullptr);
    EXPECT_EQ(recorder.First(TMSG_CTRL_CLICK)->wParam, 2u);
    EXPECT_EQ(recorder.First(TMSG_CTRL_CLICK)->lParam, reinterpret_cast<LPARAM>(&panel));
    EXPECT_EQ(recorder.Count(TMSG_CTRL_LBUTTONUP), 0);
    Advance(100);
    EXPECT_EQ(recorder.CountValue(TMSG_CTRL_LBUTTONUP, 2), 1);
    EXPECT_EQ(recorder.Count(TMSG_CTRL_LBUTTONDOWN), 0) << "presses are not passed on";

    recorder.notes.clear();
    EXPECT_EQ(panel.RunFirst(), 1);
    Settle();
    EXPECT_EQ(recorder.CountValue(TMSG_CTRL_CLICK, 1), 1);
    EXPECT_EQ(panel.GetTCtrl(1)->GetStatus(), TSTATUS_PRESSED);

    // Another object tells the panel to return an item to normal.
    corekit::TObject source;
    source.Advise(&panel);
    Settle();
    source.PostMsg(TMSG_PANEL_ITEM_NORMAL, 1, 0);
    Settle();
    EXPECT_EQ(panel.GetTCtrl(1)->GetStatus(), TSTATUS_NORMAL);
}

TEST_F(PanelTest, EnableAndDisableByIdKeepWholeTipsAndSurviveScrolling) {
    TPanel panel;
    MakeOverflowing(panel);
    EXPECT_EQ(panel.DisableTCtrl("2;请 稍后 再试"), 0);
    CString tips;
    ASSERT_EQ(panel.GetTCtrlTips(2, tips), 1);
    EXPECT_STREQ(tips, "请 稍后 再试");
    EXPECT_FALSE(panel.GetTCtrl(2)->IsEnable());
    UINT none = 0;
    panel.Scroll(0, -10, none);
    panel.SortTCtrl();
    EXPECT_FALSE(panel.GetTCtrl(2)->IsEnable()) << "layout and scrolling keep it disabled";
    Click(dlg->m_hWnd, 200, 50);
    Settle();
    EXPECT_EQ(recorder.Count(TMSG_CTRL_CLICK), 0);

    EXPECT_EQ(panel.EnableTCtrl("2;"), 0);
    EXPECT_TRUE(panel.GetTCtrl(2)->IsEnable());
    panel.GetTCtrlTips(2, tips);
    EXPECT_STREQ(tips, "请 稍后 再试") << "an empty tips text keeps the old one";
    panel.EnableTCtrl("2; \t");
    panel.GetTCtrlTips(2, tips);
    EXPECT_STREQ(tips, "请 稍后 再试") << "blanks alone are no tips";
    panel.EnableTCtrl("2;  新 提示");
    panel.GetTCtrlTips(2, tips);
    EXPECT_STREQ(tips, "新 提示");
    // No id: nothing changes.
    panel.DisableTCtrl("x;2");
    panel.DisableTCtrl(nullptr);
    EXPECT_TRUE(panel.GetTCtrl(2)->IsEnable());
    // Tips are cut at 1023 bytes, never inside a character.
    std::string longTips = "2;";
    for (int i = 0; i < 600; ++i) longTips += "字";
    panel.EnableTCtrl(longTips.c_str());
    panel.GetTCtrlTips(2, tips);
    EXPECT_EQ(tips.GetLength(), 1022);
}

TEST_F(PanelTest, StatusIconNeedsExactlyAnIdAndAPicture) {
    const std::string icon = Picture("icon_red.png", 128, 128, kRed);
    const std::string badge = Picture("badge_green.png", 128, 128, kGreen);
    TPanel panel;
    ASSERT_EQ(panel.Create(CRect(10, 10, 310, 150), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(128, 128);
    panel.SetTCtrlAttr(&attr);
    AddItems(panel, 2, icon.c_str());
    for (const std::string& bad : {std::string("1") + badge, "1;" + badge + ";x", std::string()}) {
        EXPECT_EQ(panel.SetStatusIcon(bad.c_str()), 0);
        EXPECT_EQ(Px(50, 50), kRed) << bad;
    }
    EXPECT_EQ(panel.SetStatusIcon(("1;" + badge).c_str()), 0);
    EXPECT_EQ(Px(50, 50), kGreen);
    EXPECT_EQ(Px(200, 50), kRed) << "only the item with that id";
}

TEST_F(PanelTest, FollowingTheOwnerAndBadSettings) {
    TPanel loose;
    EXPECT_EQ(loose.OnParentSize(10, 10), -1);
    auto w = Wrap(1, 1);
    EXPECT_EQ(loose.AddTCtrl(w.get()), 0) << "no owner window: nothing to put it in";

    TPanel panel;
    MakeOverflowing(panel);
    EXPECT_EQ(panel.OnParentSize(0, 0), 1);
    EXPECT_EQ(panel.GetPanelRect(), CRect(10, 10, 310, 150));
    EXPECT_EQ(panel.OnParentSize(0, -40), 1);
    EXPECT_EQ(panel.GetPanelRect(), CRect(10, 10, 310, 138)) << "one cell kept";
    EXPECT_EQ(panel.OnParentSize(0, 500), 1);
    EXPECT_EQ(panel.GetPanelRect().bottom, 150) << "never above the size it was made with";

    // A cell of no size would count columns for ever.
    tagTCtrl_Attr zero = Cells(0, 128);
    EXPECT_EQ(panel.SetTCtrlAttr(&zero), 0);
    EXPECT_EQ(panel.SetTCtrlAttr(nullptr), 0);
    EXPECT_EQ(panel.SortTCtrl(), 1);
    EXPECT_EQ(At(panel, 2).left, 138);
    // Picture fields filled to the end without a NUL must not spill into the panel's own fields.
    tagTCtrl_Attr unended = Cells(128, 128);
    std::memset(unended.hover, 'a', sizeof(unended.hover));
    std::memset(unended.pressed, 'a', sizeof(unended.pressed));
    EXPECT_EQ(panel.SetTCtrlAttr(&unended), 1);
    wraps.push_back(Wrap(9, 9));
    EXPECT_EQ(panel.AddTCtrl(wraps.back().get()), 1);
    EXPECT_NE(panel.GetTCtrl(9), nullptr);
}

TEST_F(PanelTest, ShowPanelShowsEverythingUntilTheNextScroll) {
    TPanel panel;
    MakeOverflowing(panel, 5);
    EXPECT_FALSE(panel.GetTCtrl(5)->IsVisible());
    panel.HidePanel();
    for (int id = 1; id <= 5; ++id) EXPECT_FALSE(panel.GetTCtrl(id)->IsVisible());
    EXPECT_FALSE(Shown(panel, TPANEL_BTN_UP));
    panel.ShowPanel();
    EXPECT_TRUE(panel.GetTCtrl(5)->IsVisible());
    UINT none = 0;
    panel.Scroll(0, 0, none);
    EXPECT_FALSE(panel.GetTCtrl(5)->IsVisible());

    // An item that stayed below the panel while the items moved shows its icon in its place.
    const std::string icon = Picture("icon_blue.png", 64, 64, kBlue);
    TPanel icons;
    ASSERT_EQ(icons.Create(CRect(10, 10, 310, 150), dlg.get(), TPANEL_VERTICAL), 1);
    tagTCtrl_Attr attr = Cells(128, 128, 2);
    icons.SetTCtrlAttr(&attr);
    panel.HidePanel();
    wraps.clear();
    AddItems(icons, 5, icon.c_str());
    ASSERT_EQ(At(icons, 5).top, 298);
    icons.Scroll(0, -10, none);
    icons.Scroll(0, -10, none);
    icons.ShowPanel();
    ASSERT_EQ(At(icons, 5), CRect(10, 278, 138, 406));
    EXPECT_EQ(Px(74, 311), kBlue) << "the icon, centred in the item";
    EXPECT_EQ(Px(74, 308), kWhite | 0xFF000000u);

    panel.Clear();
    EXPECT_EQ(panel.GetCount(), 0);
    EXPECT_EQ(panel.RunFirst(), 1);
}

}  // namespace
}  // namespace veneer
