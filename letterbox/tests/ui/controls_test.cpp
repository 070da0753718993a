// The cell list and the link label on the headless display: the cell table as rows and columns
// come and go, link cells following a column drag and a scroll, the label's painting by pixel
// probes and its clicks.
#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/cell_list.h"
#include "letterbox/ui/hyperlink.h"
#include "platform/afx/msgbox.h"
#include "platform/ui/headless.h"
#include "platform/ui/shellapi.h"

namespace letterbox {
namespace {

namespace hl = platform::ui::headless;
using platform::ui::PumpPending;

// Checks a list whose cells can hold link controls, and the link label by itself, with real mouse
// input and pixel reads on a headless display. The list keeps a table of controls by row and
// column, which the tests compare with the controls' own "row" and "col" values and positions
// while the list changes. A click on a link cell goes from the label through the list to the
// list's observers. A label on its own either notifies its observer and its parent or passes an
// address to the desktop's opener, which HyperLinkTest replaces with a hook that records it.
class CellListTest : public testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_TRUE(host.Create(testing::kHostTemplate, nullptr));
        ASSERT_TRUE(list.Create(WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | WS_VSCROLL, CRect(10, 10, 560, 300),
                                &host, IDC_MAIL_LIST));
        list.Advise(&observer);
    }
    // The observer is detached while the list still has its window, and the child list goes before
    // the dialog that hosts it.
    void TearDown() override {
        list.Unadvise(&observer);
        list.DestroyWindow();
        host.DestroyWindow();
        UiFixture::TearDown();
    }
    void Columns(int n) {
        // The returned index is asserted because the tests address columns by number; a column
        // that landed elsewhere would make later failures misleading.
        for (int c = 0; c < n; ++c) ASSERT_EQ(list.InsertColumn(c, "列", LVCFMT_LEFT, 60, c), c);
    }
    void Rows(int n) {
        for (int r = 0; r < n; ++r) {
            const int at = list.InsertItem(r, "行", 0);
            ASSERT_EQ(at, r);
        }
    }
    int Prop(THyperLink* cell, const char* name) {
        // Starts at a value that no test expects, so a property that was not written cannot pass
        // for a genuine 0.
        int v = -99;
        cell->TGetInt(name, &v);
        return v;
    }
    CRect CellRect(THyperLink* cell) {
        CRect rc;
        cell->GetWindowRect(&rc);
        // Converted to the list's client coordinates, the same ones LVM_GETSUBITEMRECT answers in,
        // so the two can be compared directly.
        list.ScreenToClient(&rc);
        return rc;
    }

    testing::HostDialog host;
    TCellListCtrl list;
    corekit::testing::NotificationRecorder observer;
};

TEST_F(CellListTest, SetCellLinkAnswersAndKeepsOneControlPerCell) {
    Columns(7);
    Rows(1);
    struct Case {
        int row, col;
        int answer;
    } cases[] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, -1}, {0, 7, -1}, {0, 5, 1}};
    for (const Case& c : cases) EXPECT_EQ(list.SetCellLink(c.row, c.col, "刷新", 0), c.answer) << c.row << "," << c.col;
    THyperLink* cell = list.CellAt(0, 5);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(Prop(cell, "cmd"), 0);
    EXPECT_EQ(Prop(cell, "row"), 0);
    EXPECT_EQ(Prop(cell, "col"), 5);
    EXPECT_TRUE(cell->Notifies());
    // Setting a link on a cell that has one reuses its control, so the pointer in `cell` stays
    // valid.
    EXPECT_EQ(list.SetCellLink(0, 5, "详情>>", 1), 1);
    EXPECT_EQ(list.CellAt(0, 5), cell) << "the same control, new text and command";
    CString text;
    cell->GetWindowText(text);
    EXPECT_STREQ(text, "详情>>");
    EXPECT_EQ(Prop(cell, "cmd"), 1);
    // The same call works on both kinds of cell: here it changes the control's text, while for the
    // plain cell (0, 2) below it writes the list item's own text.
    EXPECT_EQ(list.SetCellText(0, 5, "再刷新"), 1);
    cell->GetWindowText(text);
    EXPECT_STREQ(text, "再刷新");
    EXPECT_EQ(list.SetCellText(0, 2, "文字"), TRUE);
    EXPECT_STREQ(list.GetItemText(0, 2), "文字");
}

TEST_F(CellListTest, TableFollowsRowsAndColumnsAndRenumbersCol) {
    Columns(7);
    Rows(2);
    list.SetCellLink(0, 5, "刷新", 0);
    list.SetCellLink(0, 6, "详情>>", 1);
    list.SetCellLink(1, 6, "详情>>", 1);
    // These two pointers are followed through the whole test. `refresh` goes from (0,5) to (1,5)
    // with the new row, to (1,6) with the new column, and to (1,4) after two deletions; `details`
    // stays one column to its right.
    THyperLink* refresh = list.CellAt(0, 5);
    THyperLink* details = list.CellAt(0, 6);

    // A row inserted above moves the cells down with their rows.
    ASSERT_EQ(list.InsertItem(0, "新", 0), 0);
    EXPECT_EQ(list.CellRows(), 3);
    EXPECT_EQ(list.CellAt(1, 5), refresh);
    EXPECT_EQ(list.CellAt(0, 5), nullptr);

    // A column inserted before them shifts their slots right.
    ASSERT_EQ(list.InsertColumn(1, "插", LVCFMT_LEFT, 40, 1), 1);
    EXPECT_EQ(list.CellAt(1, 6), refresh);
    EXPECT_EQ(list.CellAt(1, 7), details);

    // Deleting columns 0 and 1 moves them two columns left, "col" renumbered and the controls
    // moved onto their new cells.
    EXPECT_EQ(list.DeleteColumn(0), TRUE);
    EXPECT_EQ(list.DeleteColumn(0), TRUE);
    EXPECT_EQ(list.CellAt(1, 4), refresh);
    EXPECT_EQ(list.CellAt(1, 5), details);
    EXPECT_EQ(Prop(refresh, "col"), 4);
    EXPECT_EQ(Prop(details, "col"), 5);
    // On input `left` names the part and `top` the column, here 4, while the row goes in wParam.
    // The match shows that the control itself moved, not just its entry in the table.
    RECT label{LVIR_LABEL, 4, 0, 0};
    list.SendMessage(LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
    EXPECT_EQ(CellRect(refresh).left, label.left);

    // Deleting a link's column deletes its controls; deleting past the header answers 0.
    EXPECT_EQ(list.DeleteColumn(5), TRUE);
    EXPECT_EQ(list.CellAt(1, 5), nullptr);
    EXPECT_EQ(list.DeleteColumn(9), FALSE);
    EXPECT_EQ(list.DeleteAllItems(), TRUE);
    EXPECT_EQ(list.CellRows(), 0);
    // With the rows gone there are no cells left, and a further call must cope with the empty
    // table and answer 0.
    EXPECT_EQ(list.DestroyCells(), 0);
}

TEST_F(CellListTest, LinkCellsFollowAColumnDragAndHideUnderTheHeaderWhenScrolled) {
    Columns(7);
    // Forty rows do not fit in the list's height, so there is something to scroll.
    Rows(40);
    list.SetCellLink(0, 5, "刷新", 0);
    list.SetCellLink(3, 5, "刷新", 0);
    THyperLink* first = list.CellAt(0, 5);
    THyperLink* fourth = list.CellAt(3, 5);
    const int before = CellRect(first).left;

    HWND header = reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER));
    // Column 0 is 60 wide, so x = 60 is its right edge, where a press starts a resize. Dragging to
    // 100 widens it by 40 and pushes column 5 from 300 to 340. The pump in between lets the header
    // take up the drag before the pointer moves.
    hl::MouseDown(header, 60, 5);
    PumpPending();
    hl::MoveMouse(header, 100, 5);
    hl::MouseUp(header, 100, 5);
    PumpPending();
    EXPECT_EQ(CellRect(first).left, before + 40) << "moved when the drag ended";

    // Measured before scrolling, so `row.top` is where the first visible row sits just under the
    // header.
    RECT row{LVIR_LABEL, 0, 0, 0};
    list.SendMessage(LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    const int h = row.bottom - row.top;
    // In report view the distance is in pixels, so 2 * h moves the content up by two rows. Row 3
    // goes from row.top + 3h to row.top + h, and row 0 ends above the visible rows, where its
    // control has to be hidden rather than cover the header.
    list.SendMessage(LVM_SCROLL, 0, 2 * h);
    PumpPending();
    EXPECT_FALSE(first->IsWindowVisible()) << "row 0 lies under the header";
    EXPECT_TRUE(fourth->IsWindowVisible());
    EXPECT_EQ(CellRect(fourth).top, row.top + h) << "row 3 now shows as the second row";
    list.SendMessage(LVM_SCROLL, 0, -2 * h);
    PumpPending();
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_EQ(CellRect(first).top, row.top);
}

TEST_F(CellListTest, ClickOnALinkCellReachesTheListsObserversWithTheCell) {
    Columns(7);
    Rows(1);
    list.SetCellLink(0, 6, "详情>>", 1);
    THyperLink* cell = list.CellAt(0, 6);
    const CRect rc = CellRect(cell);
    // The click is given in the list's coordinates but lands on the link control lying there. The
    // observer is attached to the list, not to the cell, so the notice has to be passed on by the
    // list, with the cell in wParam and the list in lParam.
    hl::Click(list.m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    PumpPending();
    ASSERT_EQ(observer.Count(TMSG_CELL_CLICK), 1);
    const auto* m = observer.First(TMSG_CELL_CLICK);
    EXPECT_EQ(m->wParam, reinterpret_cast<WPARAM>(cell));
    EXPECT_EQ(m->lParam, reinterpret_cast<LPARAM>(&list));
}

class HyperLinkTest : public testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ASSERT_TRUE(host.Create(testing::kHostTemplate, nullptr));
        ASSERT_TRUE(link.Create("链接文字", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(20, 20, 220, 60), &host, 6047));
        link.Advise(&observer);
        // Stands in for the desktop's opener: it records the last argument, the address, and
        // answers with `opens`, so a test can make opening fail. It captures `this`, so TearDown
        // has to remove it before the fixture goes.
        platform::ui::testing::SetShellLaunchHook([this](const std::string&, const std::vector<std::string>& args) {
            opened.push_back(args.back());
            return opens;
        });
    }
    void TearDown() override {
        platform::ui::testing::SetShellLaunchHook(nullptr);
        link.Unadvise(&observer);
        link.DestroyWindow();
        host.DestroyWindow();
        UiFixture::TearDown();
    }
    uint32_t Pixel(int x, int y) {
        // Invalidating and updating forces a fresh paint before the read. The label sits at (20,
        // 20) in the host, so that offset turns label coordinates into the host's.
        link.Invalidate(FALSE);
        link.UpdateWindow();
        return hl::PixelAt(host.m_hWnd, 20 + x, 20 + y);
    }
    // Pixels of the label near `colour` (text is drawn with smoothed edges).
    int Count(uint32_t colour) {
        link.Invalidate(FALSE);
        link.UpdateWindow();
        SIZE size{};
        const std::vector<uint32_t> pixels = hl::WindowPixels(host.m_hWnd, &size);
        // Compares one colour channel, picked by the shift, and accepts a difference of up to 47
        // either way, so smoothed edges close to the colour count too. All three channels have to
        // agree.
        auto near = [](uint32_t a, uint32_t b, int shift) {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            return d > -48 && d < 48;
        };
        int n = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 220; ++x) {
                // The pixels form one row-by-row array as wide as the window, so the pixel at (x,
                // y) is at y * width + x. The loops cover just the label's 200 by 40 area.
                const uint32_t p = pixels[static_cast<size_t>(y) * size.cx + x];
                n += near(p, colour, 16) && near(p, colour, 8) && near(p, colour, 0);
            }
        return n;
    }
    void ClickLink() {
        PumpFor(1000);  // apart from the last click, so this one is not a double click
        hl::Click(link.m_hWnd, 100, 20);
        PumpPending();
    }

    testing::HostDialog host;
    THyperLink link;
    corekit::testing::NotificationRecorder observer;
    std::vector<std::string> opened;
    bool opens = true;  // what the desktop's opener does
};

TEST_F(HyperLinkTest, PaintsSolidAndGradientBackgroundsFlashesAnd3DText) {
    link.SetBackColor(RGB(0x20, 0x40, 0x60), 0, 0);
    // Pixels read back as alpha, red, green, blue, so RGB(0x20, 0x40, 0x60) appears as 0xFF204060.
    EXPECT_EQ(Pixel(1, 1), 0xFF204060u);
    link.SetBackColor(RGB(0, 0, 0), RGB(255, 255, 255), 1);
    EXPECT_EQ(Pixel(0, 1), 0xFF000000u) << "the first band is the first colour";
    const uint32_t right = Pixel(199, 1);
    // The gradient runs from black to white, so all channels are equal and the lowest byte is
    // enough. Pixel 199 of 200 should be almost white, and pixel 100 about half way, near 0x80,
    // which the range 0x60 to 0xA0 allows for.
    EXPECT_GT(right & 0xFF, 0xF0u) << "the last band reaches the second colour";
    const uint32_t middle = Pixel(100, 1) & 0xFF;
    EXPECT_GT(middle, 0x60u);
    EXPECT_LT(middle, 0xA0u);

    link.SetBackColor(RGB(255, 255, 255), 0, 0);
    link.SetTextColor(RGB(255, 0, 0));
    const int inked = Count(0xFFFF0000u);
    EXPECT_GT(inked, 10);
    link.FlashText(1);
    EXPECT_EQ(link.FlashPhase(), 0);
    // The two waits end at 520 and 1020, shortly after the phase is due to have changed once and
    // then twice, so it reads 1 and then 0. The equal count at the end shows that the text came
    // back unchanged.
    PumpFor(520);
    EXPECT_EQ(link.FlashPhase(), 1);
    EXPECT_EQ(Count(0xFFFF0000u), 0) << "the off phase draws the text in the background colour";
    PumpFor(500);
    EXPECT_EQ(link.FlashPhase(), 0);
    EXPECT_EQ(Count(0xFFFF0000u), inked);
    // Flashing is stopped so that the pixel counts below do not depend on the phase.
    link.FlashText(0);

    link.SetText3DColor(RGB(0, 0, 255));
    // Setting the colour alone draws nothing; the second text appears only once SetText3D turns it
    // on.
    EXPECT_EQ(Count(0xFF0000FFu), 0);
    link.SetText3D(1, 1);
    EXPECT_GT(Count(0xFF0000FFu), 10) << "the shifted second text";
}

// A click on a link the desktop cannot open tells the user, over the link's window.
TEST_F(HyperLinkTest, AClickOnALinkThatCannotBeOpenedSaysSo) {
    std::vector<platform::ui::testing::MessageBoxRequest> boxes;
    // The scripted box answers at once, so the click does not block. It holds a reference to
    // `boxes` and is therefore removed before the test ends.
    platform::ui::testing::ScriptMessageBox([&](const platform::ui::testing::MessageBoxRequest& box) {
        boxes.push_back(box);
        return IDOK;
    });
    link.SetLink(1, 0);
    link.SetUrl("http://example.test/a");
    ClickLink();
    EXPECT_TRUE(boxes.empty()) << "an opened link says nothing";
    opens = false;
    ClickLink();
    platform::ui::testing::ScriptMessageBox(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("http://example.test/a"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].owner, link.m_hWnd);
}

TEST_F(HyperLinkTest, ClicksNotifyOrOpenOnlyWebAddresses) {
    struct Case {
        const char* name;
        int kind;  // 1 URL link, 2 mail link
        int notify;
        const char* url;
        std::vector<std::string> opened;
        bool notified;
    } cases[] = {
        {"notify mode opens nothing", 1, 1, "http://example.test/", {}, true},
        {"an http address opens", 1, 0, "http://example.test/a", {"http://example.test/a"}, false},
        {"an https address opens", 1, 0, "https://example.test/", {"https://example.test/"}, false},
        {"a file address does not", 1, 0, "file:///etc/passwd", {}, false},
        {"a program does not", 1, 0, "calc.exe", {}, false},
        {"a mail link opens nothing", 2, 0, "", {}, false},
    };
    for (const Case& c : cases) {
        opened.clear();
        observer.notes.clear();
        // All three records are emptied for each case, since the link and the host are shared and
        // a notice from the first case would otherwise count for those after it.
        host.notices.clear();
        if (c.kind == 1) link.SetLink(1, c.notify);
        else link.EnableMailLink(1, c.notify);
        link.SetUrl(c.url);
        if (c.kind == 2) link.SetText("someone@example.test");
        ClickLink();
        EXPECT_EQ(opened, c.opened) << c.name;
        EXPECT_EQ(observer.Count(TMSG_CELL_CLICK), c.notified ? 1 : 0) << c.name;
        // A notifying link reports twice: to its observers as TMSG_CELL_CLICK and to its parent as
        // a notice with its control id, 6047. Both have to agree with `notified`, so an opened or
        // refused address must leave both silent.
        const bool noticed = !host.notices.empty() && host.notices.front().code == kLinkNotifyCode;
        EXPECT_EQ(noticed, c.notified) << c.name;
        if (c.notified) {
            EXPECT_EQ(host.notices.front().idFrom, 6047u) << c.name;
        }
    }
}

TEST_F(HyperLinkTest, FontSettersChangeTheDescription) {
    link.SetPointSize(9);
    // The height is kept to show that changing the weight does not rebuild the font at another
    // size.
    const LONG height = link.FontDescription().lfHeight;
    EXPECT_NE(height, 0);
    link.SetBold(1);
    EXPECT_EQ(link.FontDescription().lfWeight, FW_BOLD);
    EXPECT_EQ(link.FontDescription().lfHeight, height) << "bold keeps the size";
    link.SetUnderline(1);
    link.SetItalic(1);
    EXPECT_TRUE(link.FontDescription().lfUnderline);
    EXPECT_TRUE(link.FontDescription().lfItalic);
    link.SetRotation(90, 1);
    // The font description counts angles in tenths of a degree, so 90 degrees is stored as 900.
    EXPECT_EQ(link.FontDescription().lfEscapement, 900);
}

}  // namespace
}  // namespace letterbox
