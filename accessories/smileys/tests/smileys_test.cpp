// smileys through keelson: a recording creator, a veneer dialog as the chat window, and an
// emoticon tree written into a temporary program folder (solid one-colour GIFs, so a cell's
// colour tells which emoticon it shows).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accessories/smileys/smileys_plugin.h"
#include "accessories/testing/gif_builder.h"
#include "interfaces/keelson/keelson.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/testing/tdialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using accessories::testing::GifFrameSpec;
using accessories::testing::kGifPalette;
using accessories::testing::MakeGif;

// One row of the list that Write puts on disk. The default on the last member lets a test write
// {7, 1} for a row with a picture and {2, 2, false} for one without.
struct Emoticon {
    int id;
    // Stay with 0 to 2: index 3 is white, which the tests also expect of an empty cell, so a white
    // emoticon could not be told from no emoticon.
    uint8_t colour;        // palette index of its picture
    bool picture = true;   // false: the row names a picture that is not there
};

class SmileysTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fs::create_symlink(fs::path(SMILEYS_PROGRAM_DIR) / "smileys.so", fs::path(folder.Path()) / "smileys.so");
    }
    void TearDown() override {
        // Null when a test ended before Open made the plugin. The order matters: release, let
        // pending work run, and only then unload the module whose code that work may need.
        if (plugin) FrmReleasePlugin(plugin);
        Settle();
        FrmUnloadModules();
    }

    void Write(const std::vector<Emoticon>& rows) {
        const fs::path dir = fs::path(folder.Path()) / "skins" / "expression";
        fs::create_directories(dir);
        std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<root>\n";
        for (const Emoticon& e : rows) {
            xml += "<expression><id>" + std::to_string(e.id) + "</id><name>e" + std::to_string(e.id) + "</name></expression>\n";
            // The row is already in the XML, so it still takes up a cell; only its GIF is left
            // out.
            if (!e.picture) continue;
            // Two frames, so the preview animates.
            const auto gif = MakeGif(24, 24, {GifFrameSpec{0, 0, 24, 24, e.colour, 20}, GifFrameSpec{4, 4, 8, 8, 3, 20}});
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete before the picker can read it.
            std::ofstream(dir / (std::to_string(e.id) + ".gif"), std::ios::binary)
                .write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
        }
        std::ofstream(dir / "expression.xml") << xml << "</root>\n";
    }
    // Ids equal cell numbers here, so a test can expect cell 29 to report 29. Taking id % 3 keeps
    // every colour off white.
    static std::vector<Emoticon> InOrder(int count) {
        std::vector<Emoticon> rows;
        for (int id = 0; id < count; ++id) rows.push_back({id, static_cast<uint8_t>(id % 3)});
        return rows;
    }

    // Call after Write, so that the tree exists when the plugin loads. It returns void because the
    // ASSERT macros need that.
    void Open() {
        dialog = MakeDialog();
        plugin = FrmCreatePlugin("smileys", "TExpress", nullptr, dialog->GetSafeHwnd());
        ASSERT_NE(plugin, nullptr);
        ASSERT_NE(plugin->hWnd, nullptr);
        // `this` comes back as `user` in Record, which is static and has no other way to reach the
        // fixture.
        FrmAdviseCallback(plugin, &SmileysTest::Record, this);
        FrmCallPlugin(plugin, "onposition", "400;700");
        Settle();
    }

    static int __stdcall Record(UINT msg, WPARAM wParam, LPARAM, _HPLUGIN*, void* user) {
        if (msg == TMSG_EXP_CHOSEN) static_cast<SmileysTest*>(user)->chosen.push_back(static_cast<int>(wParam));
        return 0;
    }

    TDlgExpress* Picker() const { return static_cast<TSmileysPlugin*>(plugin->pPlugin)->Picker(); }
    TExpPnl* Grid() const { return Picker()->Grid(); }
    // Twelve cells of 24 pixels to a row, in the grid's own coordinates: cell 29 is column 5, row
    // 2, so its centre is (132, 60).
    static CPoint CellCentre(int cell) { return {cell % 12 * 24 + 12, cell / 12 * 24 + 12}; }
    void ClickCell(int cell) {
        const CPoint p = CellCentre(cell);
        platform::ui::headless::Click(Grid()->GetSafeHwnd(), p.x, p.y);
        Settle();
    }
    void ShowAgain() {
        ::ShowWindow(plugin->hWnd, SW_SHOW);
        FrmCallPlugin(plugin, "onposition", "400;700");
        Settle();
    }
    bool Shown() const { return ::IsWindowVisible(plugin->hWnd); }
    // The picker's own pixel at a point of the grid.
    uint32_t GridPixel(CPoint p) const {
        std::vector<uint32_t> argb;
        SIZE size{};
        // A failed capture gives black, which no test expects, so it shows up as a colour
        // mismatch.
        if (!platform::ui::CaptureWindow(plugin->hWnd, argb, &size)) return 0;
        // The grid starts at (81, 30) in the picker's window. The point (4, 4) of cell 0 is
        // therefore read at (85, 34).
        const int x = 81 + p.x, y = 30 + p.y;
        // Pixels run row by row, size.cx to a row. The mask drops alpha so that the result
        // compares with kGifPalette.
        return argb[static_cast<size_t>(y * size.cx + x)] & 0xFFFFFF;
    }

    // Declared before the dialog, so it is destroyed after it.
    platform::testing::ScopedProgramFolder folder;
    std::unique_ptr<veneer::testing::HookDialog> dialog;
    _HPLUGIN* plugin = nullptr;
    // Ids in the order reported. Nothing empties it between clicks, so a test that clicks
    // repeatedly clears it itself.
    std::vector<int> chosen;
};

TEST_F(SmileysTest, ClickingACellReportsItsEmoticonAndHidesThePicker) {
    Write(InOrder(40));
    Open();
    ASSERT_TRUE(Shown());
    CRect window;
    ::GetWindowRect(plugin->hWnd, &window);
    EXPECT_EQ(window.Size(), CSize(380, 256));
    ClickCell(5 + 2 * 12);
    ASSERT_EQ(chosen, std::vector<int>{29});
    EXPECT_FALSE(Shown());
}

TEST_F(SmileysTest, EachCellReportsTheEmoticonItShows) {
    // Ids out of order and a missing picture: each row keeps its place, so the cells hold 0, 7,
    // nothing and 3, each drawn in its colour.
    Write({{0, 0}, {7, 1}, {2, 2, false}, {3, 2}});
    Open();
    EXPECT_EQ(Grid()->CellCount(), 4);
    const struct {
        int cell;
        int id;
        uint32_t colour;
    } cells[] = {{0, 0, kGifPalette[0]}, {1, 7, kGifPalette[1]}, {3, 3, kGifPalette[2]}};
    for (const auto& c : cells) {
        // The sample is 12 - 8 = 4 pixels into the cell each way. For cells 1 and 3 it is taken
        // before ShowAgain, while the picker is still hidden by the previous click.
        EXPECT_EQ(GridPixel(CellCentre(c.cell) + CPoint(-8, -8)), c.colour) << c.cell;
        chosen.clear();
        ShowAgain();
        ClickCell(c.cell);
        EXPECT_EQ(chosen, std::vector<int>{c.id}) << c.cell;
    }
    // An empty cell (its picture missing, or past the list) reports nothing and leaves the
    // picker open.
    for (int cell : {2, 4}) {
        // The last click above hid the picker. Cell 2 has a row without a picture; cell 4 is one
        // past the four rows.
        ShowAgain();
        chosen.clear();
        EXPECT_EQ(GridPixel(CellCentre(cell) + CPoint(-8, -8)), 0xFFFFFFu) << cell;
        ClickCell(cell);
        EXPECT_TRUE(chosen.empty()) << cell;
        EXPECT_TRUE(Shown());
    }
}

TEST_F(SmileysTest, MoreThanNinetySixRowsFillTheGridOnly) {
    Write(InOrder(100));
    Open();
    // 96 is 8 rows of 12, so ids 96 to 99 get no cell.
    EXPECT_EQ(Grid()->CellCount(), 96);
    ASSERT_NE(Grid()->ItemAt(95), nullptr);
    EXPECT_EQ(Grid()->ItemAt(95)->id, 95);
    EXPECT_EQ(Grid()->ItemAt(96), nullptr);
    ClickCell(95);
    EXPECT_EQ(chosen, std::vector<int>{95});
}

TEST_F(SmileysTest, OnPositionKeepsThePickerOnTheScreen) {
    Write(InOrder(2));
    Open();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // The window goes 256 + 30 pixels above the given y, then is held on the screen: 500 gives
    // 214, 100 gives -186 and so 0, and sh + 900 gives sh + 614 and so sh - 256. An x of sw - 380
    // just fits and stays; a larger one ends a pixel short of the right edge.
    const struct {
        int x, y;
        CPoint at;
    } cases[] = {
        {100, 500, {100, 500 - 256 - 30}},
        {sw - 380, 500, {sw - 380, 214}},
        {sw - 100, 500, {sw - 380 - 1, 214}},  // the right edge
        {10, 100, {10, 0}},                    // the top edge
        {10, sh + 900, {10, sh - 256}},
    };
    for (const auto& c : cases) {
        FrmCallPlugin(plugin, "onposition", (std::to_string(c.x) + ";" + std::to_string(c.y)).c_str());
        CRect window;
        ::GetWindowRect(plugin->hWnd, &window);
        EXPECT_EQ(window.TopLeft(), c.at) << c.x << ";" << c.y;
        EXPECT_EQ(window.Size(), CSize(380, 256));
    }
}

TEST_F(SmileysTest, HoverPreviewsAndAClickOutsideHidesThePicker) {
    Write({{0, 0}, {7, 1}, {3, 2}});
    Open();
    // The XML names id 0 "e0", so this other name tells the initial state from a preview refreshed
    // by hovering.
    EXPECT_EQ(Picker()->Name(), "微笑");
    platform::ui::headless::MoveMouse(Grid()->GetSafeHwnd(), CellCentre(0).x, CellCentre(0).y);
    Settle();
    EXPECT_EQ(Picker()->ShownId(), 0);  // shown from the start: nothing changes
    EXPECT_EQ(Picker()->Name(), "微笑");
    platform::ui::headless::MoveMouse(Grid()->GetSafeHwnd(), CellCentre(1).x, CellCentre(1).y);
    Settle();
    EXPECT_EQ(Picker()->ShownId(), 7);
    EXPECT_EQ(Picker()->Name(), "e7");
    EXPECT_TRUE(Picker()->Preview().IsGif());

    // The mouse leaves the picker; the next tick captures it, and a click elsewhere hides it.
    CRect window;
    ::GetWindowRect(plugin->hWnd, &window);
    platform::ui::headless::MoveMouseScreen(POINT{window.left - 50, window.top - 50});
    Advance(100);
    EXPECT_EQ(::GetCapture(), plugin->hWnd);
    // The captured mouse is what lets the picker notice a click aimed at another window.
    platform::ui::headless::Click(dialog->GetSafeHwnd(), 10, 10);
    Settle();
    EXPECT_FALSE(Shown());
    // The capture must go with the picker, or the hidden window would keep taking the mouse input.
    EXPECT_NE(::GetCapture(), plugin->hWnd);
    EXPECT_TRUE(chosen.empty());
}

}  // namespace
