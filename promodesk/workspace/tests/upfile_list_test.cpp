// The picture upload list and its strip on a test page, end to end against the local upload
// server: choosing files (missing and unreadable ones named, the rest added), uploading all,
// per-row states and progress, a failure and "重新上传", delete and clear during uploads, the
// counters and the spinner rule, the uploaded pictures with edited descriptions, the sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "promodesk/workspace/testing/compose_fixture.h"
#include "promodesk/workspace/upfile_list.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::ComposeFixture;

TEST(PictureSize, ShownInBytesKilobytesOrMegabytes) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0B"},          {1023, "1023B"},        {1024, "1.00KB"},     {1536, "1.50KB"},
                 {1048575, "1024.00KB"}, {1048576, "1.00MB"}, {5 * 1048576 / 2, "2.50MB"}};
    for (const auto& c : cases) EXPECT_EQ(FormatPictureSize(c.bytes), c.text) << c.bytes;
}

class UpFileListTest : public ComposeFixture {
protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        ASSERT_TRUE(server.Ready());
        panel = std::make_unique<TUpFilePanel>();
        EXPECT_EQ(panel->Create(20, 20, page.get()), 0);
        ASSERT_NE(List().GetSafeHwnd(), nullptr);
        List().Advise(&recorder);
    }
    void TearDown() override {
        List().Unadvise(&recorder);
        panel.reset();
        ComposeFixture::TearDown();
    }
    TDlgUpFileList& List() { return panel->ListWindow(); }
    // The list window opens hidden: a user opens it from the panel's link before pressing in it.
    void OpenList() {
        EXPECT_TRUE(veneer::testing::Press(panel->Link()));
        ASSERT_TRUE(List().IsWindowVisible());
    }
    std::string Folder() const { return skins.Folder() + "/pics"; }
    std::string Add(const std::string& name, size_t size) { return testing::WritePictureFile(Folder(), name, size); }
    std::string Cell(int id, int col) {
        CString text;
        if (TListRow* row = List().RowOf(id)) row->GetCellText(col, text);
        return static_cast<const char*>(text);
    }
    std::string CounterText(int which) {
        CString text;
        panel->Counter(which).GetText(text);
        return static_cast<const char*>(text);
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (const auto& [id, record] : List().Records()) ids.push_back(id);
        return ids;
    }
    bool AllDone() { return List().UploadingCount() == 0; }

    testing::ScopedUploadServer server{skins};
    std::unique_ptr<TUpFilePanel> panel;
    corekit::testing::NotificationRecorder recorder;
    testing::MessageBoxAnswers boxes;
};

TEST_F(UpFileListTest, ChosenFilesAreAddedAndTheOnesLeftOutAreNamed) {
    const std::string a = Add("a.png", 1023), b = Add("b.png", 1024), gone = Add("gone.png", 10), d = Add("d.gif", 1048576);
    std::filesystem::create_directories(Folder() + "/folder.png");  // cannot be read as a file
    std::filesystem::remove(gone);
    platform::ui::testing::CommonDialogRequest seen;
    std::filesystem::current_path(skins.Folder());
    const std::string cwd = std::filesystem::current_path();
    {
        testing::ScriptedChooser chooser([&](platform::ui::testing::CommonDialogRequest& r) {
            seen = r;
            r.paths = {a, b, gone, Folder() + "/folder.png", d};
            std::filesystem::current_path(Folder());  // as a chooser that browses may do
            return true;
        });
        OpenList();
        EXPECT_TRUE(veneer::testing::Press(List().ButtonCtrl(TDlgUpFileList::kAdd)));
    }
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    EXPECT_TRUE(seen.flags & OFN_ALLOWMULTISELECT);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("gone.png"), std::string::npos);
    EXPECT_NE(boxes.texts[0].find("folder.png"), std::string::npos);
    ASSERT_EQ(List().List().GetItemCount(), 3);
    const std::vector<int> ids = Ids();
    const struct {
        const char* name;
        const char* size;
    } rows[] = {{"a.png", "1023B"}, {"b.png", "1.00KB"}, {"d.gif", "1.00MB"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cell(ids[i], UFC_NAME), rows[i].name);
        EXPECT_EQ(Cell(ids[i], UFC_SIZE), rows[i].size);
        EXPECT_EQ(Cell(ids[i], UFC_STATE), "等待上传");
        EXPECT_EQ(Cell(ids[i], UFC_UPLOAD), "上传");
    }
    Settle();
    EXPECT_EQ(CounterText(2), "等待上传（3）张");
    EXPECT_TRUE(panel->Waiting().AnmPart().IsVisible());
}

// Chosen files are named in the suite's code page: Chinese names, a '\\' trail byte and a
// character GBK lacks all reach their files, are listed by name and uploaded.
TEST_F(UpFileListTest, PicturesWithHardNamesAreAddedAndUploaded) {
    std::vector<std::string> files;
    for (const std::string& name : platform::testing::HardSuiteNames()) {
        Add(platform::Cp936ToUtf8(name) + ".png", 3000);
        files.push_back(platform::FromNativePath(Folder()) + "/" + name + ".png");
    }
    EXPECT_TRUE(List().AddFiles(files).empty());
    ASSERT_EQ(List().List().GetItemCount(), 3);
    const std::vector<int> ids = Ids();
    const std::vector<std::string> names = platform::testing::HardSuiteNames();
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(Cell(ids[i], UFC_NAME), names[i] + ".png");
    List().UploadAll();
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    EXPECT_EQ(List().UploadedCount(), 3u);
}

TEST_F(UpFileListTest, UploadAllStartsEveryWaitingPictureAndRemovesOnlyMissingOnes) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) files.push_back(Add("p" + std::to_string(i) + ".png", 20000 + i));
    EXPECT_TRUE(List().AddFiles(files).empty());
    std::filesystem::remove(files[1]);  // deleted meanwhile
    OpenList();
    EXPECT_TRUE(veneer::testing::Press(List().ButtonCtrl(TDlgUpFileList::kUploadAll)));
    // The press pumps the thread's messages, as the user's loop does: a fast upload may be
    // finished by the time the press returns, but none is left waiting.
    EXPECT_EQ(List().WaitingCount(), 0u);
    EXPECT_EQ(List().UploadingCount() + List().UploadedCount(), 4u);
    EXPECT_EQ(List().List().GetItemCount(), 4);
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    Settle();
    EXPECT_EQ(List().UploadedCount(), 4u);
    for (int id : Ids()) {
        EXPECT_EQ(Cell(id, UFC_STATE), "上传成功");
        EXPECT_FALSE(List().RowOf(id)->Cell(UFC_UPLOAD)->Label()->IsEnable());
        EXPECT_EQ(std::string(List().Records().at(id).url).rfind("http://", 0), 0u);
    }
    EXPECT_EQ(CounterText(0), "已经上传（4）张");
    EXPECT_EQ(CounterText(1), "正在上传（0）张");
    EXPECT_EQ(CounterText(2), "等待上传（0）张");
    EXPECT_FALSE(panel->Waiting().AnmPart().IsVisible());
    EXPECT_EQ(panel->GetPendingCount(), 0);

    // Nothing waits: nothing is posted.
    recorder.notes.clear();
    List().UploadAll();
    Settle();
    EXPECT_TRUE(recorder.notes.empty());
}

TEST_F(UpFileListTest, AFailureOffersARetryAndKeepsTheSpinnerRunning) {
    List().AddFiles({Add("f.png", 30000)});
    const int id = Ids()[0];
    services::UploadBehaviour failing;
    failing.finalReply = "3;0;refused";
    server.Upload().SetBehaviour(failing);
    List().UploadRow(List().RowOf(id));
    EXPECT_EQ(Cell(id, UFC_STATE), "正在上传");
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    Settle();
    EXPECT_EQ(Cell(id, UFC_STATE), "上传失败");
    EXPECT_EQ(Cell(id, UFC_UPLOAD), "重新上传");
    EXPECT_EQ(List().Records().at(id).state, UPS_WAITING);
    EXPECT_EQ(panel->GetPendingCount(), 1);
    EXPECT_TRUE(panel->Waiting().AnmPart().IsVisible());

    server.Upload().SetBehaviour(services::UploadBehaviour());
    List().OnMessage(TLM_LINKCLICK, 0, reinterpret_cast<LPARAM>(List().RowOf(id)), nullptr);  // "重新上传"
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    Settle();
    EXPECT_EQ(Cell(id, UFC_STATE), "上传成功");
    EXPECT_FALSE(panel->Waiting().AnmPart().IsVisible());
}

TEST_F(UpFileListTest, DeleteAndClearDuringUploadsStopThemAndNothingArrivesAfterwards) {
    services::UploadBehaviour hold;
    hold.holdAfterBytes = 0;
    server.Upload().SetBehaviour(hold);
    List().AddFiles({Add("x.png", 40000), Add("y.png", 40000), Add("z.png", 40000)});
    List().UploadAll();
    ASSERT_EQ(List().UploadingCount(), 3u);
    ASSERT_TRUE(PumpUntil([&] { return server.Upload().Received().size() == 3; }));
    const std::vector<int> ids = Ids();

    List().OnMessage(TLM_LINKCLICK, 1, reinterpret_cast<LPARAM>(List().RowOf(ids[0])), nullptr);  // "删除"
    EXPECT_EQ(List().RowOf(ids[0]), nullptr);
    EXPECT_EQ(List().UploadingCount(), 2u);
    EXPECT_EQ(List().Records().count(ids[0]), 0u);

    panel->Clear();
    EXPECT_EQ(List().List().GetItemCount(), 0);
    EXPECT_TRUE(List().Records().empty());
    server.Upload().ReleaseHold();
    ASSERT_TRUE(PumpUntil([&] {
        // Each connection ends: its data may already sit in the socket's buffers, so the server
        // may still answer it; the stopped uploader hears nothing of it.
        int ended = 0;
        for (const auto& r : server.Upload().Received()) ended += r.closedByPeer || r.answered;
        return ended == 3;
    })) << [&] {
        std::string seen;
        for (const auto& r : server.Upload().Received())
            seen += "[" + r.header + " " + std::to_string(r.bytes) + " " + std::to_string(r.closedByPeer) + "]";
        return seen;
    }();
    Settle();
    EXPECT_EQ(List().UploadedCount(), 0u);
    EXPECT_EQ(CounterText(1), "正在上传（0）张");
    EXPECT_FALSE(panel->Waiting().AnmPart().IsVisible());
}

TEST_F(UpFileListTest, UploadedPicturesComeInOrderOfAddingWithTheirEditedDescriptions) {
    List().AddFiles({Add("1.png", 2000), Add("2.png", 2000), Add("3.png", 2000)});
    const std::vector<int> ids = Ids();
    List().UploadRow(List().RowOf(ids[2]));
    List().UploadRow(List().RowOf(ids[0]));
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    List().RowOf(ids[0])->Cell(UFC_DESC)->Edit()->SetWindowText("门头照片");
    std::vector<tagMKT_PIC> pics(1);
    EXPECT_EQ(panel->GetUploadedPics(pics), 3);
    ASSERT_EQ(pics.size(), 3u);
    EXPECT_EQ(std::string(pics[1].url), List().Records().at(ids[0]).url);
    EXPECT_EQ(std::string(pics[1].desc), "门头照片");
    EXPECT_EQ(std::string(pics[2].url), List().Records().at(ids[2]).url);
    EXPECT_EQ(std::string(pics[2].desc), "");
    EXPECT_EQ(std::string(List().Records().at(ids[0]).desc), "门头照片");
    EXPECT_EQ(panel->GetPendingCount(), 1);
}

TEST_F(UpFileListTest, TheLinkShowsTheListWindowAndItsCloseButtonHidesIt) {
    EXPECT_FALSE(List().IsWindowVisible());
    CRect window;
    List().GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(902, 602));
    OpenList();
    EXPECT_TRUE(veneer::testing::Press(List().ButtonCtrl(TDlgUpFileList::kClose)));
    EXPECT_FALSE(List().IsWindowVisible());
    // The counters follow the link, 115 pixels each, each overlapping the one before by 10.
    EXPECT_EQ(panel->Counter(0).GetRect().left, panel->Link().GetRect().right - 10);
    EXPECT_EQ(panel->Counter(1).GetRect().left, panel->Counter(0).GetRect().right - 10);
    EXPECT_EQ(panel->Counter(2).GetRect().Width(), 115);
}

// The page's "选择图片" and the list window's "添加" and "上传未上传图片" are links: Tab reaches
// each with the focus mark, and Enter does what a click does.
TEST_F(UpFileListTest, TheLinksAreReachedByTabMarkedAndPressedByEnter) {
    ::SetActiveWindow(page->m_hWnd);
    Settle();
    const std::vector<uint32_t> unmarked = veneer::testing::FocusMarkEdge(panel->Link());
    EXPECT_EQ(veneer::testing::TabRound(page->m_hWnd, 2), (std::vector<std::string>{"[选择图片]", "[选择图片]"}));
    EXPECT_TRUE(veneer::testing::FocusMarkDrawn(unmarked, veneer::testing::FocusMarkEdge(panel->Link())));
    veneer::testing::PressKey(VK_RETURN);
    ASSERT_TRUE(List().IsWindowVisible());
    Settle();

    const HWND list = List().m_hWnd;
    veneer::TCtrl& add = List().ButtonCtrl(TDlgUpFileList::kAdd);
    const std::vector<uint32_t> addUnmarked = veneer::testing::FocusMarkEdge(add);
    // Close and minimise belong to the title band; the empty list holds no stop.
    EXPECT_EQ(veneer::testing::TabRound(list, 3), (std::vector<std::string>{"[添加]", "[上传未上传图片]", "[添加]"}));
    EXPECT_TRUE(veneer::testing::FocusMarkDrawn(addUnmarked, veneer::testing::FocusMarkEdge(add)));
    const std::vector<std::string> files = {Add("k1.png", 2000), Add("k2.png", 3000)};
    {
        testing::ScriptedChooser chooser([&](platform::ui::testing::CommonDialogRequest& r) {
            r.paths = files;
            return true;
        });
        veneer::testing::PressKey(VK_RETURN);
    }
    ASSERT_EQ(List().List().GetItemCount(), 2);
    EXPECT_EQ(List().WaitingCount(), 2u);
    Settle();
    EXPECT_EQ(veneer::testing::FocusName(list), "[添加]");
    EXPECT_EQ(veneer::testing::TabRound(list, 1).front(), "[上传未上传图片]");
    veneer::testing::PressKey(VK_RETURN);
    EXPECT_EQ(List().WaitingCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return AllDone(); }));
    EXPECT_EQ(List().UploadedCount(), 2u);
}

}  // namespace
}  // namespace promodesk
