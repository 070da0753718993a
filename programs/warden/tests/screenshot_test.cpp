// The screenshot tool headless: the tracker's geometry, the format by extension, the commands
// on its socket, the mouse, copy and save.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/afx/commdlg.h"
#include "platform/afx/msgbox.h"
#include "platform/afx/winapp.h"
#include "platform/base/paths.h"
#include "platform/testing/app_loop.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/headless.h"
#include "platform/ui/menu.h"
#include "programs/warden/dlg_mgr.h"
#include "programs/warden/scrnshot_dlg.h"
#include "programs/warden/tests/warden_fixture.h"

namespace warden {
namespace {

// Checks the selection tracker and the choice of file format directly on values, then a whole
// screenshot dialog on a headless display, driven by datagrams, window messages and simulated
// input. Most dialog tests take one path: a command shows the tool, a drag sets the tracker's
// rectangle, and a copy, a save, a right click or a key ends with the window hidden. The tool must
// be shown before anything is selected. Results are read from the tracker, the counts of commands
// and captures, the clipboard and the files written. The clipboard outlives a single step, so a
// test that looks at it repeatedly has to empty it in between.
UINT_PTR Id(LPCSTR idc) { return reinterpret_cast<UINT_PTR>(idc); }

// Gives a tracker that is already selected, without any mouse input. The grips are derived from
// the rectangle, so they are recomputed after it is set.
TSelectionTracker Selected(RECT r) {
    TSelectionTracker t;
    t.rect = r;
    t.state = TSelectionTracker::kSelected;
    t.RecomputeGrips();
    return t;
}

// The corners show how far a grip reaches: from 3 pixels before the edge to 2 past it. With edges
// at 100 and 200, 97 and 202 still hit a corner, while 203 misses and (103, 103) is already the
// inside. Points between the grips, such as (98, 130), take the nearby edge.
TEST(SelectionTrackerTest, HitTestPicksThePartAndItsCursor) {
    struct Case {
        POINT at;
        TrackerPart part;
        UINT_PTR cursor;
    } cases[] = {
        {{150, 150}, TrackerPart::Whole, Id(IDC_SIZEALL)},     {{103, 103}, TrackerPart::Whole, Id(IDC_SIZEALL)},
        {{100, 100}, TrackerPart::TopLeft, Id(IDC_SIZENWSE)},  {{97, 97}, TrackerPart::TopLeft, Id(IDC_SIZENWSE)},
        {{202, 202}, TrackerPart::BottomRight, Id(IDC_SIZENWSE)}, {{203, 203}, TrackerPart::None, kCustomCursorId},
        {{200, 100}, TrackerPart::TopRight, Id(IDC_SIZENESW)}, {{100, 200}, TrackerPart::BottomLeft, Id(IDC_SIZENESW)},
        {{98, 130}, TrackerPart::Left, Id(IDC_SIZEWE)},        {{101, 130}, TrackerPart::Left, Id(IDC_SIZEWE)},
        {{199, 130}, TrackerPart::Right, Id(IDC_SIZEWE)},      {{130, 98}, TrackerPart::Top, Id(IDC_SIZENS)},
        {{130, 201}, TrackerPart::Bottom, Id(IDC_SIZENS)},     {{150, 97}, TrackerPart::Top, Id(IDC_SIZENS)},
        {{97, 150}, TrackerPart::Left, Id(IDC_SIZEWE)},        {{50, 50}, TrackerPart::None, kCustomCursorId},
        {{96, 130}, TrackerPart::None, kCustomCursorId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        // A new tracker for each case, because HitTest also stores the cursor in the tracker, and
        // a value left by the case before could hide a missing update.
        TSelectionTracker t = Selected({100, 100, 200, 200});
        EXPECT_EQ(t.HitTest(c.at), c.part);
        EXPECT_EQ(t.cursorId, c.cursor);
    }
}

// Only a move of the whole is held inside the screen, and it keeps its size: by -150 the left edge
// would be at -50, so it stops at 0 and the right edge at 100. A dragged edge may pass the
// opposite one: Left by 150 gives left 250 with right 200, and the rectangle stays inverted until
// Normalise.
TEST(SelectionTrackerTest, DragMovesThePartAndTheWholeStopsAtTheScreensEdges) {
    const SIZE screen{800, 600};
    struct Case {
        TrackerPart part;
        POINT by;
        RECT after;
    } cases[] = {
        {TrackerPart::Whole, {10, 20}, {110, 120, 210, 220}},   {TrackerPart::Whole, {-150, 0}, {0, 100, 100, 200}},
        {TrackerPart::Whole, {0, -500}, {100, 0, 200, 100}},    {TrackerPart::Whole, {900, 900}, {700, 500, 800, 600}},
        {TrackerPart::TopLeft, {5, 6}, {105, 106, 200, 200}},   {TrackerPart::BottomRight, {5, 6}, {100, 100, 205, 206}},
        {TrackerPart::TopRight, {5, 6}, {100, 106, 205, 200}},  {TrackerPart::BottomLeft, {5, 6}, {105, 100, 200, 206}},
        {TrackerPart::Left, {5, 6}, {105, 100, 200, 200}},      {TrackerPart::Right, {5, 6}, {100, 100, 205, 200}},
        {TrackerPart::Top, {5, 6}, {100, 106, 200, 200}},       {TrackerPart::Bottom, {5, 6}, {100, 100, 200, 206}},
        {TrackerPart::Left, {150, 0}, {250, 100, 200, 200}},    {TrackerPart::None, {5, 6}, {100, 100, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.part));
        TSelectionTracker t = Selected({100, 100, 200, 200});
        t.grabbed = c.part;
        // A drag is measured from the last pointer position, not from the rectangle, so any
        // starting point will do, even one outside the selection.
        t.last = {300, 300};
        t.Drag({300 + c.by.x, 300 + c.by.y}, screen);
        EXPECT_EQ(t.rect.left, c.after.left);
        EXPECT_EQ(t.rect.top, c.after.top);
        EXPECT_EQ(t.rect.right, c.after.right);
        EXPECT_EQ(t.rect.bottom, c.after.bottom);
        // This grip is centred on the right edge and starts 3 pixels before it, also when the
        // whole was stopped: with right at 100 it starts at 97.
        EXPECT_EQ(t.grips[3].left, c.after.right - 3);  // grips follow
        // The pointer's full position is kept even when the rectangle stopped earlier: by 900 it
        // becomes 1200, though the rectangle moved only 600.
        EXPECT_EQ(t.last.x, 300 + c.by.x);
    }
}

// The edges are swapped in pairs, left with right and top with bottom. The point passed in lies
// inside the result, so the cursor becomes the one for moving the whole.
TEST(SelectionTrackerTest, NormalisingSwapsInvertedEdgesAndForgetsTheGrab) {
    TSelectionTracker t = Selected({250, 300, 200, 100});
    t.grabbed = TrackerPart::Left;
    t.Normalise({225, 200});
    EXPECT_EQ(t.rect.left, 200);
    EXPECT_EQ(t.rect.top, 100);
    EXPECT_EQ(t.rect.right, 250);
    EXPECT_EQ(t.rect.bottom, 300);
    EXPECT_EQ(t.grabbed, TrackerPart::None);
    EXPECT_EQ(t.cursorId, Id(IDC_SIZEALL));
    // This grip is centred between the left and right edges: (200 + 250) / 2 = 225.
    EXPECT_EQ(t.grips[6].left, 225 - 3);
}

// A known extension is matched in either case and the path is kept as typed. Otherwise ".jpg" is
// appended, never put in place of what is there: "a.tif" becomes "a.tif.jpg" and "a." becomes
// "a..jpg". A dot in a folder's name does not count as an extension, as "d.x/name" shows.
TEST(ShotFormatTest, TheExtensionChoosesTheFormat) {
    struct Case {
        const char* path;
        const char* saved;
        std::u16string mime;
    } cases[] = {
        {"a.jpg", "a.jpg", u"image/jpeg"}, {"a.JPEG", "a.JPEG", u"image/jpeg"}, {"a.bmp", "a.bmp", u"image/bmp"},
        {"a.BMP", "a.BMP", u"image/bmp"},  {"shot.PNG", "shot.PNG", u"image/png"}, {"a.gif", "a.gif", u"image/gif"},
        {"name", "name.jpg", u"image/jpeg"}, {"a.tif", "a.tif.jpg", u"image/jpeg"},
        {"d.x/name", "d.x/name.jpg", u"image/jpeg"}, {"a.", "a..jpg", u"image/jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ShotFormat f = ShotFormatFor(c.path);
        EXPECT_EQ(f.path, c.saved);
        EXPECT_TRUE(f.mime == c.mime);
    }
}

// Each test gets its own tool, so the counts of commands and captures start anew. Members are
// destroyed in reverse order, which keeps the display and the runtime alive longer than the
// windows that use them.
class ScreenshotToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWardenTemplates(AfxGetResourceHandle());
        tool = std::make_unique<TDlgScrnShot>(nullptr, 0, cursorFile);
        ASSERT_TRUE(tool->Create(IDD_SCRNSHOT, nullptr));
        // The commands are sent to this port, so without one no test here could reach the tool.
        ASSERT_NE(tool->CommandPort(), 0);
    }
    void TearDown() override {
        tool.reset();
        // The scripts are global and capture locals of the test body by reference, so they must
        // not stay installed once the test is over.
        platform::ui::testing::ScriptCommonDialog(nullptr);
        platform::ui::testing::ScriptMessageBox(nullptr);
    }
    // A datagram to the tool, and the UI loop until it was handled.
    void Command(const std::string& bytes) {
        peer.SendRaw(tool->CommandPort(), bytes.data(), bytes.size());
        const int before = tool->CommandsRun();
        // The count also rises for a command that the tool does not know, so this wait ends for
        // "foo" too.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return tool->CommandsRun() > before; }, 5000));
    }
    bool Visible() { return ::IsWindowVisible(tool->GetSafeHwnd()) != FALSE; }
    void Mouse(UINT message, int x, int y, WPARAM keys = 0) {
        ::SendMessageA(tool->GetSafeHwnd(), message, keys, MAKELPARAM(x, y));
    }
    // The messages are sent, not posted, so the selection is complete when this returns. The last
    // one carries no MK_LBUTTON because the button is up by then.
    void Select(int x1, int y1, int x2, int y2) {
        Mouse(WM_LBUTTONDOWN, x1, y1, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, x2, y2, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x2, y2);
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedTempFolder files;
    // Uses `files`, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string cursorFile = files.Path() + "/missing.cur";
    testing::UdpPeer peer;
    std::unique_ptr<TDlgScrnShot> tool;
};

TEST_F(ScreenshotToolTest, CommandsShowTheToolOnceHideItAndIgnoreTheRest) {
    Command("foo");
    EXPECT_FALSE(Visible());
    // The length is given because a string built from the literal alone would end at the NUL: 12
    // characters and the NUL make 13 bytes. The command is accepted with or without it.
    Command(std::string("ctrl_shift_a\0", 13));
    EXPECT_TRUE(Visible());
    EXPECT_EQ(tool->Captures(), 1);
    Command("ctrl_shift_a");
    EXPECT_EQ(tool->Captures(), 1);  // no new capture while shown
    Command(std::string(kScrnCommandBytes, 'a'));  // no NUL: read no further than the datagram
    Command("ctrl_shift_a_and_more");
    EXPECT_TRUE(Visible());
    Command("esc");
    EXPECT_FALSE(Visible());
    Command("ctrl_shift_a");
    // A capture is taken each time the hidden tool is shown, so showing it again after Esc makes
    // the second.
    EXPECT_EQ(tool->Captures(), 2);
    RECT r{};
    ::GetWindowRect(tool->GetSafeHwnd(), &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(ScreenshotToolTest, OnlyLoopbackIsListenedTo) {
    const uint32_t outside = testing::OutsideAddress();
    if (!outside) GTEST_SKIP() << "this machine has no address outside loopback";
    peer.SendRaw(tool->CommandPort(), "ctrl_shift_a", 12, outside);
    Command("foo");  // handled after anything sent before it that arrived
    // Just "foo" was counted; a datagram accepted from the outside address would have made it 2.
    EXPECT_EQ(tool->CommandsRun(), 1);
    EXPECT_FALSE(Visible());
}

TEST_F(ScreenshotToolTest, AnotherUsersCommandIsIgnored) {
    const int answered = testing::SendAsAnotherUser(tool->CommandPort(), "ctrl_shift_a", 0);
    if (answered < 0) GTEST_SKIP() << "the test cannot run a process as another user";
    Command("foo");  // handled after anything sent before it that arrived
    // Unlike an unknown command, one from another user is not even counted.
    EXPECT_EQ(tool->CommandsRun(), 1);
    EXPECT_FALSE(Visible());
    Command("ctrl_shift_a");  // this user's own client still opens it
    EXPECT_TRUE(Visible());
}

// The selection decides what a click does: without one, a double click changes nothing, and a
// right click hides the tool instead of dropping the selection.
TEST_F(ScreenshotToolTest, ADragFromRightToLeftIsNormalisedAndRightClicksDropThenHide) {
    Mouse(WM_LBUTTONDBLCLK, 5, 5);  // nothing to copy yet, nothing shown
    EXPECT_FALSE(Visible());
    Command("ctrl_shift_a");
    Mouse(WM_LBUTTONDBLCLK, 5, 5);
    EXPECT_TRUE(Visible());
    Select(300, 250, 100, 50);
    EXPECT_EQ(tool->Tracker().state, TSelectionTracker::kSelected);
    EXPECT_EQ(tool->Tracker().rect.left, 100);
    EXPECT_EQ(tool->Tracker().rect.top, 50);
    EXPECT_EQ(tool->Tracker().rect.right, 300);
    EXPECT_EQ(tool->Tracker().rect.bottom, 250);
    // Moved against the left edge: stops at 0 with its width.
    Mouse(WM_LBUTTONDOWN, 150, 100, MK_LBUTTON);
    // Moves the whole by -150: left would go from 100 to -50, so it stops at 0, and the width of
    // 200 puts the right edge at 200.
    Mouse(WM_MOUSEMOVE, 0, 100, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 0, 100);
    EXPECT_EQ(tool->Tracker().rect.left, 0);
    EXPECT_EQ(tool->Tracker().rect.right, 200);
    // The point is outside the selection, so this click drops it and leaves the tool up; the next
    // one finds nothing to drop and hides the tool.
    Mouse(WM_RBUTTONDOWN, 500, 500);
    EXPECT_EQ(tool->Tracker().state, TSelectionTracker::kNone);
    EXPECT_TRUE(Visible());
    Mouse(WM_RBUTTONDOWN, 500, 500);
    EXPECT_FALSE(Visible());
}

TEST_F(ScreenshotToolTest, CopyPutsThePictureOnTheClipboardAndHides) {
    Command("ctrl_shift_a");
    Select(10, 20, 50, 40);
    ::SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, ID_SCRN_COPY, 0);
    EXPECT_FALSE(Visible());
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // The clipboard owns this handle: it is not deleted here, and it is used only before
    // CloseClipboard.
    HBITMAP copied = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
    BITMAP info{};
    ASSERT_TRUE(copied && GetObjectA(copied, sizeof(info), &info));
    // The picture has exactly the size of the selection: 50 - 10 = 40 wide and 40 - 20 = 20 high.
    EXPECT_EQ(info.bmWidth, 40);
    EXPECT_EQ(info.bmHeight, 20);
    ::CloseClipboard();
}

TEST_F(ScreenshotToolTest, SaveWritesTheChosenFormatAndReportsAFailure) {
    using platform::ui::testing::CommonDialogRequest;
    // The chosen path is the suite's text (code page 936); `written` is the file system's name.
    struct Case {
        std::string chosen;
        std::string written;
        // The first bytes that mark a file as JPEG, PNG or BMP, so the test sees the format really
        // written and not just the file's name.
        std::string magic;
    } cases[] = {{files.Path() + "/name", files.Path() + "/name.jpg", "\xFF\xD8\xFF"},
                 {files.Path() + "/shot.PNG", files.Path() + "/shot.PNG", "\x89PNG"},
                 {files.Path() + "/s.bmp", files.Path() + "/s.bmp", "BM"},
                 {files.SuitePath("截图😀"), platform::ToNativePath(files.SuitePath("截图😀.jpg").c_str()), "\xFF\xD8\xFF"},
                 {files.SuitePath("誠意.png"), platform::ToNativePath(files.SuitePath("誠意.png").c_str()), "\x89PNG"}};
    std::vector<std::string> boxes;
    platform::ui::testing::ScriptMessageBox([&](const platform::ui::testing::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // Installed anew for each case, since it hands back that case's path in place of the
        // user's choice.
        platform::ui::testing::ScriptCommonDialog([&](CommonDialogRequest& r) {
            EXPECT_EQ(r.kind, platform::ui::testing::CommonDialogKind::Save);
            EXPECT_EQ(r.filters.size(), 4u);
            r.paths = {c.chosen};
            return true;
        });
        Command("ctrl_shift_a");
        Select(10, 10, 30, 30);
        ::SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, ID_SCRN_SAVE, 0);
        EXPECT_FALSE(Visible());
        std::ifstream in(c.written, std::ios::binary);
        // Filled with NULs, so a file that is missing or too short cannot match the expected
        // bytes.
        std::string head(c.magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic);
    }
    EXPECT_TRUE(boxes.empty());
    platform::ui::testing::ScriptCommonDialog([&](CommonDialogRequest& r) {
        // The folder does not exist, so the file cannot be written; the user must get one box that
        // names the file.
        r.paths = {files.Path() + "/no/such/folder/x.png"};
        return true;
    });
    Command("ctrl_shift_a");
    Select(10, 10, 30, 30);
    ::SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, ID_SCRN_SAVE, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("x.png"), std::string::npos);
}

// The ways a user ends the tool, through the display's input: a right click inside the
// selection opens the menu whose "复制" copies; a double click copies; Esc and Enter hide it.
TEST_F(ScreenshotToolTest, TheUserEndsTheToolByTheMenuADoubleClickOrTheKeys) {
    namespace hl = platform::ui::headless;
    const HWND hwnd = tool->GetSafeHwnd();
    auto pumpUntil = [](auto condition) { return platform::ui::PumpUntil(condition, 5000); };
    auto selectByMouse = [&](int x1, int y1, int x2, int y2) {
        display.clock.Advance(2000);  // no double click with the press before
        hl::MoveMouse(hwnd, x1, y1);
        hl::MouseDown(hwnd, x1, y1);
        hl::MoveMouse(hwnd, x2, y2);
        hl::MouseUp(hwnd, x2, y2);
        // This input passes through the message loop, unlike the fixture's Select, so the
        // selection exists only after pumping.
        ASSERT_TRUE(pumpUntil([&] { return tool->Tracker().state == TSelectionTracker::kSelected; }));
    };
    // Returns 0 by 0 when the clipboard holds no bitmap. It also empties the clipboard, so the
    // next call sees only what was copied since; the check after Esc and Enter depends on that.
    auto clipboardSize = [] {
        SIZE size{};
        if (!::OpenClipboard(nullptr)) return size;
        BITMAP info{};
        if (auto* copied = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP)); copied && GetObjectA(copied, sizeof(info), &info))
            size = {info.bmWidth, info.bmHeight};
        ::EmptyClipboard();
        ::CloseClipboard();
        return size;
    };

    // The menu: "复制" and "保存"; a click on "复制".
    int items = 0;
    // Runs while the menu is up. It counts the items by asking for rectangles until there is none,
    // then clicks the middle of the first. The rectangle is in screen coordinates and the click
    // takes client ones, hence the conversion.
    platform::ui::testing::SetMenuTrackHook([&](HWND menu) {
        RECT r{};
        while (platform::ui::testing::MenuItemScreenRect(menu, items, &r)) ++items;
        ASSERT_TRUE(platform::ui::testing::MenuItemScreenRect(menu, 0, &r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ::ScreenToClient(menu, &p);
        hl::Click(menu, p.x, p.y);
    });
    Command("ctrl_shift_a");
    selectByMouse(100, 100, 180, 150);
    // Inside the selection, which spans 100 to 180 by 100 to 150; a right click outside would drop
    // the selection and open no menu.
    hl::MoveMouse(hwnd, 120, 120);
    hl::MouseDown(hwnd, 120, 120, VK_RBUTTON);
    hl::MouseUp(hwnd, 120, 120, VK_RBUTTON);
    ASSERT_TRUE(pumpUntil([&] { return !Visible(); })) << "复制 copies and hides";
    platform::ui::testing::SetMenuTrackHook(nullptr);
    EXPECT_EQ(items, 2);
    SIZE copied = clipboardSize();
    EXPECT_EQ(copied.cx, 80);
    EXPECT_EQ(copied.cy, 50);

    // A double click inside the selection.
    Command("ctrl_shift_a");
    selectByMouse(10, 20, 70, 60);
    hl::DoubleClick(hwnd, 30, 30);
    ASSERT_TRUE(pumpUntil([&] { return !Visible(); })) << "a double click copies and hides";
    copied = clipboardSize();
    EXPECT_EQ(copied.cx, 60);
    EXPECT_EQ(copied.cy, 40);

    // Esc and Enter hide it without copying.
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
        SCOPED_TRACE(key);
        Command("ctrl_shift_a");
        selectByMouse(200, 200, 260, 240);
        hl::KeyPress(key);
        // The keys go through the dialog manager as warden's loop hands them over.
        platform::testing::PumpThroughPreTranslate();
        EXPECT_FALSE(Visible());
        // Hiding also forgets the selection, so the tool does not come up with the old rectangle
        // the next time.
        EXPECT_EQ(tool->Tracker().state, TSelectionTracker::kNone);
        EXPECT_EQ(clipboardSize().cx, 0);
    }
}

}  // namespace
}  // namespace warden

namespace warden {
namespace {

// A cursor file that cannot be found must not keep the dialog from being created; it only leaves
// the custom cursor null. The display and the runtime are declared first so that they outlive both
// tools.
TEST(ScreenshotCursorTest, TheSkinsCursorIsLoadedAndAMissingOneLeavesTheSystemCursor) {
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    RegisterWardenTemplates(AfxGetResourceHandle());
    TDlgScrnShot skinned(nullptr, 0, WARDEN_PRODUCT_SKINS "/blue/tss_cursor.cur");
    ASSERT_TRUE(skinned.Create(IDD_SCRNSHOT, nullptr));
    EXPECT_NE(skinned.CustomCursor(), nullptr);
    TDlgScrnShot plain(nullptr, 0, WARDEN_PRODUCT_SKINS "/blue/no_such.cur");
    ASSERT_TRUE(plain.Create(IDD_SCRNSHOT, nullptr));
    EXPECT_EQ(plain.CustomCursor(), nullptr);
}

}  // namespace
}  // namespace warden
