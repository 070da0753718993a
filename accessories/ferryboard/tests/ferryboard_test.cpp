// ferryboard through keelson: a recording creator that frees the heap paths as a creator must,
// a veneer dialog as the parent, a scripted save dialog and scripted message boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accessories/ferryboard/ferryboard_plugin.h"
#include "interfaces/keelson/keelson.h"
#include "platform/afx/commdlg.h"
#include "platform/afx/msgbox.h"
#include "platform/controls/scrollbar.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/testing/tdialog_fixture.h"

namespace {

namespace fs = std::filesystem;

// One notification as Record received it. The path stays empty for messages whose wParam is not a
// heap path, and the id reads "(null)" when lParam was zero.
struct Note {
    UINT msg;
    std::string path;  // the heap path, copied before it was freed
    std::string id;
};

// Splitting from the right leaves extra semicolons to the path: in "/home/u/a;b/re;port.txt;0;78"
// the last one precedes the id 78, the one before it precedes the kind 0, and the rest is the
// path. An empty id is still accepted. One semicolon, or none, is an error.
TEST(FerryboardValues, AddIsReadFromTheRight) {
    const struct {
        const char* value;
        bool ok;
        const char* path;
        int kind;
        const char* id;
        const char* name;
    } cases[] = {
        {"D:\\a\\b\\report.doc;1;77", true, "D:\\a\\b\\report.doc", 1, "77", "report.doc"},
        {"/home/u/a;b/re;port.txt;0;78", true, "/home/u/a;b/re;port.txt", 0, "78", "re;port.txt"},
        {"plain.txt;1;", true, "plain.txt", 1, "", "plain.txt"},
        {"no separator", false, "", 0, "", ""},
        {"only;one", false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        const tagTSF_ADD_VALUE v = ParseTsfAdd(c.value);
        EXPECT_EQ(v.ok, c.ok) << c.value;
        // A failed parse returns before it fills path, kind and id, so there is nothing further to
        // compare.
        if (!c.ok) continue;
        EXPECT_EQ(v.path, c.path) << c.value;
        EXPECT_EQ(v.kind, c.kind) << c.value;
        EXPECT_EQ(v.id, c.id) << c.value;
        EXPECT_EQ(TsfFileName(v.path), c.name) << c.value;
    }
    // 1023 and 1024 sit on either side of the unit change. The division drops the remainder, so
    // 5000 / 1024 shows as 4.
    const struct {
        int speed;
        const char* text;
    } speeds[] = {{0, "0 B/S"}, {1023, "1023 B/S"}, {1024, "1 KB/S"}, {5000, "4 KB/S"}};
    for (const auto& s : speeds) EXPECT_EQ(TsfSpeedText(s.speed), s.text) << s.speed;
}

// Runs the plug-in as a host would: created by name inside a parent dialog, driven through text
// commands and observed through the advise callback. The tests also read the list's rows directly,
// because the commands return nothing about what is shown.
class FerryboardTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The library has to be in the folder before FrmCreatePlugin asks for it by name.
        fs::create_symlink(fs::path(FERRYBOARD_PROGRAM_DIR) / "ferryboard.so", fs::path(folder.Path()) / "ferryboard.so");
        platform::ui::testing::ScriptMessageBox([this](const platform::ui::testing::MessageBoxRequest& r) {
            boxes.push_back(r.caption + ": " + r.text);
            return IDOK;
        });
        dialog = MakeDialog();
        plugin = FrmCreatePlugin("ferryboard", "TTsfList", "", dialog->GetSafeHwnd());
        ASSERT_NE(plugin, nullptr);
        ASSERT_NE(plugin->hWnd, nullptr);
        FrmAdviseCallback(plugin, &FerryboardTest::Record, this);
        // The sizes noted in these tests fit the third value less y less 180: 480 - 0 - 180 gives
        // 300 here, and 530 - 50 - 180 gives 300 in the transparency test.
        Call("onsize", "0;0;480");  // 150 x 300
        Settle();
    }
    // The order matters: the plug-in goes first, Settle then delivers what is still queued, and
    // the modules are unloaded last, once that work no longer needs their code. The message box
    // script captures this fixture, so it must be cleared before the fixture dies. The plug-in is
    // null if SetUp stopped early.
    void TearDown() override {
        if (plugin) FrmReleasePlugin(plugin);
        Settle();
        platform::ui::testing::ScriptMessageBox(nullptr);
        platform::ui::testing::ScriptCommonDialog(nullptr);
        FrmUnloadModules();
    }

    // Static because keelson takes a plain function; the fixture comes back through `user`, as it
    // was passed to FrmAdviseCallback.
    static int __stdcall Record(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
        Note note{msg, "", lParam ? reinterpret_cast<const char*>(lParam) : "(null)"};
        // These two messages hand over a malloc'ed path, which is copied and then freed here. For
        // other messages wParam is no such pointer and must not be freed.
        if (msg == TMSG_TSF_FILENAME || msg == TMSG_TSF_ACCEPT) {
            note.path = reinterpret_cast<const char*>(wParam);
            std::free(reinterpret_cast<void*>(wParam));
        }
        static_cast<FerryboardTest*>(user)->notes.push_back(note);
        return 0;
    }

    // Adding and removing rows and notifying the creator go through posted messages, so the queue
    // is run down before a test looks at the result.
    void Call(const char* cmd, const char* value) {
        FrmCallPlugin(plugin, cmd, value);
        Settle();
    }
    TDlgTsf* List() const { return static_cast<TFerryboardPlugin*>(plugin->pPlugin)->List(); }
    TItemDialog* Row(size_t k) const { return List()->RowAt(k); }
    // The rectangle is in the list's client coordinates, so a row scrolled out at the top has a
    // negative top.
    CRect RowRect(size_t k) const {
        CRect r;
        Row(k)->GetWindowRect(&r);
        List()->ScreenToClient(&r);
        return r;
    }
    // The control's rectangle is relative to its row, and so is the point sent to the row's
    // window: five pixels in from the left edge, at half height.
    void ClickCtrl(TItemDialog* row, const veneer::TCtrl& ctrl) {
        const CRect r = ctrl.GetRect();
        platform::ui::headless::Click(row->GetSafeHwnd(), r.left + 5, r.CenterPoint().y);
        Advance(1000);  // a click is told from a double click once the release wait ends
    }
    // Adds outgoing rows with consecutive ids: AddRows(4, 4) adds 4, 5, 6 and 7. A row's index is
    // its id less one as long as none was removed.
    void AddRows(int first, int count) {
        for (int id = first; id < first + count; ++id)
            Call("onadd", ("/tmp/f" + std::to_string(id) + ".txt;0;" + std::to_string(id)).c_str());
    }

    // Declared first and therefore destroyed last, after the dialog.
    platform::testing::ScopedProgramFolder folder;
    std::unique_ptr<veneer::testing::HookDialog> dialog;
    // Released by TearDown, not by a destructor.
    _HPLUGIN* plugin = nullptr;
    std::vector<Note> notes;
    std::vector<std::string> boxes;
};

// An incoming row offers both buttons and hides its speed, while an outgoing one offers cancel
// alone. SpeedText gives an empty text for a hidden control, so the outgoing row's single space
// shows that its speed is visible before a value arrives.
TEST_F(FerryboardTest, RowsShowTheirKind) {
    EXPECT_FALSE(::IsWindowVisible(plugin->hWnd));  // the list starts hidden
    Call("onadd", "D:\\a\\b\\report.doc;1;77");
    Call("onadd", "/home/u/a;b/notes;v2.txt;0;78");
    ASSERT_EQ(List()->RowCount(), 2u);
    EXPECT_TRUE(::IsWindowVisible(plugin->hWnd));
    const struct {
        const char *title, *name, *b, *c, *speed;
    } rows[] = {{"接收文件", "report.doc", "另存为", "拒绝", ""}, {"发送文件", "notes;v2.txt", "", "取消", " "}};
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(Row(k)->Title(), rows[k].title) << k;
        EXPECT_EQ(Row(k)->FileName(), rows[k].name) << k;
        EXPECT_EQ(Row(k)->ButtonB(), rows[k].b) << k;
        EXPECT_EQ(Row(k)->ButtonC(), rows[k].c) << k;
        EXPECT_EQ(Row(k)->SpeedText(), rows[k].speed) << k;
    }
    Call("onspeed", "78;1023");
    EXPECT_EQ(Row(1)->SpeedText(), "1023 B/S");
    Call("onspeed", "78;1024");
    EXPECT_EQ(Row(1)->SpeedText(), "1 KB/S");
    Call("onpercent", "78;40");
    EXPECT_EQ(Row(1)->Percent(), 40);
    Call("onpercent", "78;140");  // refused by the bar
    EXPECT_EQ(Row(1)->Percent(), 40);
    Call("onspeed", "99;5");  // no such row
    // An update for an unknown id is dropped quietly, with neither a message box nor a
    // notification.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(notes.empty());
}

// The speed and the buttons have rectangles reaching below the 80-pixel row: their captions
// show whole, the lowest ink clear of the row's bottom edge.
TEST_F(FerryboardTest, TheSpeedAndButtonCaptionsEndInsideTheirRow) {
    Call("onadd", "D:\\a\\b\\report.doc;1;77");
    Call("onadd", "/tmp/out.pdf;0;78");
    // 860 stays below 1024, so the caption keeps its unit "B/S", whose slash can reach low in the
    // line.
    Call("onspeed", "78;860");
    Settle();
    std::vector<uint32_t> argb;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), argb, &size));
    // Columns are relative to the row, with `right` excluded: for the right-hand button 134 - 44
    // to 134 - 2, which is 90 up to 131.
    const struct {
        size_t row;
        int left, right;
        const char* caption;
    } cases[] = {{0, 2, 62, "另存为"}, {0, kTsfRowWidth - 44, kTsfRowWidth - 2, "拒绝"},
                 {1, 2, 82, "860 B/S"}, {1, kTsfRowWidth - 44, kTsfRowWidth - 2, "取消"}};
    for (const auto& c : cases) {
        // The capture covers the whole dialog, so the row's origin is needed to turn row
        // coordinates into picture coordinates.
        POINT origin{0, 0};
        ::MapWindowPoints(Row(c.row)->GetSafeHwnd(), dialog->GetSafeHwnd(), &origin, 1);
        // Stays -1 when no dark pixel is found, which then fails the first check below.
        int lowest = -1;
        for (int y = 58; y < 80; ++y)
            for (int x = c.left; x < c.right; ++x) {
                const uint32_t p = argb[static_cast<size_t>((origin.y + y) * size.cx + origin.x + x)];
                // A pixel counts as ink when red, green and blue are all below 0xA0; the row's
                // light grey ground does not.
                if (((p >> 16) & 0xFF) < 0xA0 && ((p >> 8) & 0xFF) < 0xA0 && (p & 0xFF) < 0xA0) lowest = y;
            }
        EXPECT_GE(lowest, 66) << c.caption << " shows nothing";
        // The lowest ink may be at y 77 at most, which leaves the row's last two pixel lines free.
        EXPECT_LT(lowest, 78) << c.caption << " runs into the row's bottom edge";
    }
}

// Follows the exchange for one incoming file: the row asks for a path, FILENAME reports it, and a
// repeated `onadd` with the same id then answers ACCEPT instead of adding a row. Without a chosen
// path the repeat does nothing for an incoming file.
TEST_F(FerryboardTest, SaveAsThenAcceptCarriesTheChosenPath) {
    std::vector<platform::ui::testing::CommonDialogRequest> asked;
    platform::ui::testing::ScriptCommonDialog([&asked](platform::ui::testing::CommonDialogRequest& r) {
        asked.push_back(r);
        r.paths = {"/home/u/in/saved.doc"};
        return true;
    });
    Call("onadd", "D:\\a\\b\\report.doc;1;77");
    Call("onadd", "D:\\a\\b\\report.doc;1;77");  // before a save path: nothing
    EXPECT_EQ(List()->RowCount(), 1u);
    EXPECT_TRUE(notes.empty());

    ClickCtrl(Row(0), Row(0)->ButtonBCtrl());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::ui::testing::CommonDialogKind::Save);
    // The dialog is offered the bare file name, without the sender's folder.
    EXPECT_EQ(asked[0].initialFile, "report.doc");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, static_cast<UINT>(TMSG_TSF_FILENAME));
    EXPECT_EQ(notes[0].path, "/home/u/in/saved.doc");
    EXPECT_EQ(notes[0].id, "77");
    // Once a path is chosen the row shows the new name, and the save button is hidden.
    EXPECT_EQ(Row(0)->FileName(), "saved.doc");
    EXPECT_EQ(Row(0)->ButtonB(), "");

    Call("onadd", "D:\\a\\b\\report.doc;1;77");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].msg, static_cast<UINT>(TMSG_TSF_ACCEPT));
    EXPECT_EQ(notes[1].path, "/home/u/in/saved.doc");

    // An outgoing row is accepted with an empty path; "取消" asks for its removal.
    Call("onadd", "/tmp/out.txt;0;80");
    // An outgoing row needs no save path, so its first repeat is accepted at once.
    Call("onadd", "/tmp/out.txt;0;80");
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[2].msg, static_cast<UINT>(TMSG_TSF_ACCEPT));
    EXPECT_EQ(notes[2].path, "");
    ClickCtrl(Row(1), Row(1)->ButtonCCtrl());
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[3].msg, static_cast<UINT>(TMSG_TSF_REMOVE));
    EXPECT_EQ(notes[3].id, "80");
    EXPECT_EQ(List()->RowCount(), 2u);  // the creator removes it

    // A notification still on its way when its row goes keeps a readable id.
    FrmCallPlugin(plugin, "onadd", "/tmp/out.txt;0;80");
    // FrmCallPlugin is used directly because Call would settle in between. Here ACCEPT is still
    // queued when the row is removed, and the id it points to must outlive the row.
    FrmCallPlugin(plugin, "onremove", "80");
    Settle();
    EXPECT_EQ(List()->RowCount(), 1u);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[4].msg, static_cast<UINT>(TMSG_TSF_ACCEPT));
    EXPECT_EQ(notes[4].id, "80");
}

TEST_F(FerryboardTest, ClearRemovesTheOldestRowAndTheLastRowHidesTheList) {
    // With no row to remove, `clear` reports nothing.
    Call("clear", "");
    EXPECT_TRUE(notes.empty());
    AddRows(1, 3);
    Call("clear", "");
    ASSERT_EQ(List()->RowCount(), 2u);
    EXPECT_STREQ(Row(0)->Id(), "2");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, static_cast<UINT>(TMSG_TSF_FAILED));
    // The FAILED notification from `clear` names no transfer: its lParam is null, which Record
    // writes as "(null)".
    EXPECT_EQ(notes[0].id, "(null)");
    Call("onremove", "3");
    // No row has the id 9; the call must leave row 2 and the visible list alone.
    Call("onremove", "9");
    EXPECT_TRUE(::IsWindowVisible(plugin->hWnd));
    Call("onremove", "2");
    EXPECT_EQ(List()->RowCount(), 0u);
    EXPECT_FALSE(::IsWindowVisible(plugin->hWnd));
    // Removal by `onremove` does not notify the creator, so the one note is still that of `clear`.
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(FerryboardTest, ManyRowsScrollWithTheNewestInView) {
    // Three rows take 240 of the 300 pixels, so no bar is needed.
    AddRows(1, 3);
    EXPECT_FALSE(List()->ScrollBar().IsWindowVisible());
    EXPECT_EQ(RowRect(0).top, 0);
    AddRows(4, 4);  // seven rows, 560 pixels in 300: three whole rows show
    ASSERT_TRUE(List()->ScrollBar().IsWindowVisible());
    // Seven rows are 560 pixels high and 240 show, so the end of the scroll range is 320. The
    // newest row starts at 480 and lands at 480 - 320 = 160.
    EXPECT_EQ(RowRect(6), CRect(0, 160, kTsfRowWidth, 240));
    EXPECT_EQ(RowRect(4).top, 0);
    CRect bar;
    List()->ScrollBar().GetWindowRect(&bar);
    List()->ScreenToClient(&bar);
    // The bar ends at the list's right edge, in the 16 pixels that the 134-pixel rows leave of
    // 150.
    EXPECT_EQ(bar.right, 150);
    EXPECT_EQ(bar.Height(), 240);

    // Every scroll lands where the bar is, however fast the events come.
    const HWND barWnd = List()->ScrollBar().GetSafeHwnd();
    // SendMessage returns after the list has handled the event, so the rows can be checked without
    // settling.
    const auto scroll = [&](WORD code, int pos) {
        ::SendMessageA(plugin->hWnd, WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(barWnd));
    };
    scroll(SB_LINEUP, 0);
    // One line is 16 pixels: the position goes from 320 to 304, and the row's top from 160 to 176.
    EXPECT_EQ(RowRect(6).top, 176);
    scroll(SB_THUMBTRACK, 100);
    scroll(SB_THUMBTRACK, 40);  // at once, mid-range: still applied
    EXPECT_EQ(RowRect(0).top, -40);
    EXPECT_EQ(List()->ScrollBar().GetScrollPos(), 40);
    scroll(SB_THUMBTRACK, 0);
    EXPECT_EQ(RowRect(0).top, 0);
    EXPECT_EQ(List()->ScrollBar().GetScrollPos(), 0);
    scroll(SB_PAGEDOWN, 0);
    // A page is the visible height, three rows or 240 pixels.
    EXPECT_EQ(RowRect(0).top, -240);
    CRect list;
    ::GetWindowRect(plugin->hWnd, &list);
    ::SendMessageA(plugin->hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(list.left + 10, list.top + 10));
    // One wheel notch of 120 scrolls back by one line, from 240 to 224.
    EXPECT_EQ(RowRect(0).top, -224);

    // Rows that fit again give the list its whole room back.
    Call("clear", "");
    Call("clear", "");
    Call("clear", "");
    Call("clear", "");
    // Four of the seven rows are gone; the other three need 240 pixels and fit.
    EXPECT_FALSE(List()->ScrollBar().IsWindowVisible());
    ::GetWindowRect(plugin->hWnd, &list);
    EXPECT_EQ(list.Height(), 300);
}

// Three rows in room for two and a half, as the chat window's column often is: two whole rows
// show, the newest at the bottom, and the older one looks exactly as it did when it was the
// lower of two rows that fitted: nothing of it is cut off at the top.
TEST_F(FerryboardTest, RowsThatDoNotFitShowWholeRowsOnly) {
    Call("onsize", "0;0;408");  // 150 x 228
    // Two rows need 160 of the 228 pixels; a third would need 240, so the list shrinks to the 160
    // that hold two whole rows.
    AddRows(1, 2);
    ASSERT_FALSE(List()->ScrollBar().IsWindowVisible());
    std::vector<uint32_t> two, three;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), two, &size));
    AddRows(3, 1);
    ASSERT_TRUE(List()->ScrollBar().IsWindowVisible());
    EXPECT_EQ(RowRect(1), CRect(0, 0, kTsfRowWidth, 80));
    EXPECT_EQ(RowRect(2), CRect(0, 80, kTsfRowWidth, 160));
    CRect list;
    ::GetWindowRect(plugin->hWnd, &list);
    EXPECT_EQ(list.Height(), 160);
    ASSERT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), three, &size));
    int differing = 0;
    // The second row lies at y 80 in the first capture and at y 0 in the second, so each pixel is
    // compared with the one 80 lines lower in the earlier picture.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < kTsfRowWidth; ++x)
            differing += two[static_cast<size_t>((y + 80) * size.cx + x)] != three[static_cast<size_t>(y * size.cx + x)];
    EXPECT_EQ(differing, 0) << "the top row is not the whole second row";
}

TEST_F(FerryboardTest, TransparentShowsTheParentsPictureUnderTheListAndRowsKeepTheirGround) {
    // The chat window's picture: green above y 120, blue below.
    auto picture = platform::testing::SolidSurface(600, 600, RGB(0, 160, 0));
    ASSERT_TRUE(picture);
    cairo_t* cr = cairo_create(picture.get());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 0, 120, 600, 480);
    cairo_fill(cr);
    cairo_destroy(cr);
    const std::string path = folder.Path() + "/chat_bg.png";
    ASSERT_TRUE(platform::gfx::SavePictureFileNative(picture.get(), platform::gfx::PictureFormat::Png, 0, path));
    // The picture's path is set before `transparent` asks for the background.
    FrmSet(plugin, "parentbg", path.c_str());
    Call("onsize", "0;50;530");  // at y 50, 150 x 300
    AddRows(1, 2);
    Call("transparent", "");
    Settle();
    std::vector<uint32_t> argb;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), argb, &size));
    // The mask drops the alpha byte, so colours compare as plain RRGGBB.
    const auto at = [&](int x, int y) { return argb[static_cast<size_t>(y * size.cx + x)] & 0xFFFFFF; };
    // x 140 lies right of the 134-pixel rows but inside the 150-pixel list, so the list's own
    // background is read there.
    EXPECT_EQ(at(140, 90), 0x00A000u);   // the list beside the rows
    // The rows' black captions on a saturated wallpaper were unreadable: they keep their own
    // light grey ground.
    const auto light = [](uint32_t c) {
        const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r >= 0xF0 && r == g && g == b;
    };
    // With the list at y 50, the first row covers 50 to 130 and so spans the colour change at 120;
    // the second covers 130 to 210.
    EXPECT_PRED1(light, at(120, 90));   // the first row, above 120
    EXPECT_PRED1(light, at(70, 125));   // the first row, below 120
    EXPECT_PRED1(light, at(70, 185));   // the second row
}

// A null value for `onadd` has its own message; ParseTsfAdd would read it as an empty text and
// report a path error. "only;1" has one semicolon, so the id is reported as the missing part.
TEST_F(FerryboardTest, BadlyFormedValuesShowTheirMessageBoxes) {
    const struct {
        const char* cmd;
        const char* value;
        const char* box;
    } cases[] = {
        {"onadd", nullptr, "pParam Error: pParam is NULL"},
        {"onadd", "no separator", "TTsfList::AddItem Error: File path error"},
        {"onadd", "only;1", "TTsfList::AddItem Error: No Send File ID"},
        {"onremove", nullptr, "List Error: pParam is NULL"},
        {"onpercent", nullptr, "List Error: pParam is NULL"},
        {"onspeed", nullptr, "List Error: the list is empty Or pParam is NULL"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the count below proves exactly one box per call.
        boxes.clear();
        Call(c.cmd, c.value);
        ASSERT_EQ(boxes.size(), 1u) << c.cmd;
        EXPECT_EQ(boxes[0], c.box) << c.cmd;
    }
    EXPECT_EQ(List()->RowCount(), 0u);
}

}  // namespace
