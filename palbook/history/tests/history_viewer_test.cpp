#include "palbook/history/history_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "outside/wirelink/transfer_internal.h"
#include "platform/base/path_open.h"
#include "palaver/testing/chat_bed.h"
#include "palaver/testing/display_skin.h"
#include "palbook/history/testing/history_fixture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/placement.h"
#include "platform/ui/headless.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"
#include "veneer/testing/shadow_probe.h"

namespace palbook::history {
namespace {

// A card that records what the pane asks of it.
class RecordingCard : public HoverCard {
public:
    explicit RecordingCard(std::vector<std::string>* log) : log_(log) {}
    bool HasWindow() const override { return true; }
    int Fill(int id) override {
        log_->push_back("fill " + std::to_string(id));
        return 1;
    }
    void MoveTo(int x, int y) override { log_->push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
    void Show(bool show) override {
        visible_ = show;
        log_->push_back(show ? "show" : "hide");
    }
    bool IsVisible() const override { return visible_; }
    bool IsPointerOn() const override { return false; }
    void ChangeBkgnd() override { log_->push_back("background"); }

private:
    std::vector<std::string>* log_;
    bool visible_ = false;
};

HRESULT NoAnimator(IAnimator** out) {
    if (out) *out = nullptr;
    return E_FAIL;
}

struct Shown {
    long cp;
    std::string path;  // empty: a picture read from RTF
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.cp << ":" << s.path; }

class HistoryViewerTest : public testing::SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        RegisterHistoryTemplates(nullptr);
    }
    void TearDown() override {
        viewer.reset();
        SignedInTest::TearDown();
    }
    void Open(TDlgHistory::AnimatorFactory animators = nullptr) {
        viewer = std::make_unique<TDlgHistory>(nullptr, animators,
                                               [this](CWnd*, corekit::TObject*) { return std::make_unique<RecordingCard>(&cardLog); });
        viewer->TSetInt("initgroupid", DM_GetDefaultGroup());
        ASSERT_TRUE(viewer->Create(IDD_DLG_HISTORY, nullptr));
        viewer->ShowWindow(SW_SHOW);
        Settle();
    }
    std::string Text() {
        CString text;
        viewer->View().GetTextRange(0, viewer->View().GetTextLengthEx(GTL_NUMCHARS), text);
        return static_cast<const char*>(text);
    }
    std::vector<Shown> Objects() {
        std::vector<Shown> out;
        IRichEditOle* ole = nullptr;
        viewer->View().SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        if (!ole) return out;
        for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
            REOBJECT reo{};
            reo.cbStruct = sizeof reo;
            if (ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ) != S_OK) continue;
            char path[1024] = {};
            int flag = 0, id = 0;
            Shown s{reo.cp, ""};
            if (viewer->Animator() &&
                viewer->Animator()->GetObjectInfo(reo.poleobj, path, sizeof path, &flag, &id) == S_OK)
                s.path = path;
            if (reo.poleobj) reo.poleobj->Release();
            out.push_back(s);
        }
        ole->Release();
        return out;
    }
    // Where the body of the first message starts: after "  name  time\r" (the line end is one).
    static long BodyStart(const std::string& name) {
        return 2 + static_cast<long>(name.size() / 2) + 2 + 19 + 1;
    }
    void WriteTexts(int from, int count) {
        for (int i = 0; i < count; ++i) testing::WriteMessage(store, from, a, {"message " + std::to_string(i) + "."});
    }

    TMsgHistory store;
    std::vector<std::string> cardLog;
    std::unique_ptr<TDlgHistory> viewer;
};

TEST_F(HistoryViewerTest, FortyFiveMessagesOpenOnTheLastOfThreePages) {
    WriteTexts(b, 45);
    Open();
    viewer->ShowConversation(b);
    EXPECT_EQ(viewer->PageCount(), 3);
    EXPECT_EQ(viewer->ShownPage(), 2);
    EXPECT_EQ(viewer->Buttons(), (PageButtons{true, true, false, false}));
    std::string text = Text();
    EXPECT_NE(text.find("message 40."), std::string::npos);
    EXPECT_NE(text.find("message 44."), std::string::npos);
    EXPECT_EQ(text.find("message 39."), std::string::npos);

    ASSERT_TRUE(veneer::testing::Press(viewer->FirstButton()));
    EXPECT_EQ(viewer->ShownPage(), 0);
    EXPECT_EQ(viewer->Buttons(), (PageButtons{false, false, true, true}));
    text = Text();
    EXPECT_NE(text.find("message 0."), std::string::npos);
    EXPECT_NE(text.find("message 19."), std::string::npos);
    EXPECT_EQ(text.find("message 20."), std::string::npos);
    ASSERT_TRUE(veneer::testing::Press(viewer->NextButton()));
    EXPECT_EQ(viewer->Buttons(), (PageButtons{true, true, true, true}));

    // The same friend again keeps the page shown.
    viewer->ShowConversation(b);
    EXPECT_EQ(viewer->ShownPage(), 1);
}

// While the history cannot be written (a full disk) what it holds still shows; a message the
// chat's store kept meanwhile shows once the store writes again and the conversation is asked
// for again.
TEST_F(HistoryViewerTest, AMessageKeptWhileTheStoreRefusedShowsWhenAskedAgain) {
    WriteTexts(b, 2);
    wirelink::detail::SetHistoryWritesRefusedForTest(true);
    struct Accept {
        ~Accept() { wirelink::detail::SetHistoryWritesRefusedForTest(false); }
    } accept;
    TMsgHistory chat;  // the chat's own store on the same file
    testing::WriteMessage(chat, b, a, {"kept while full."});
    Open();
    viewer->ShowConversation(b);
    EXPECT_NE(Text().find("message 0."), std::string::npos) << Text();
    EXPECT_NE(Text().find("message 1."), std::string::npos) << Text();
    EXPECT_EQ(Text().find("kept while full."), std::string::npos) << Text();

    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    viewer->ShowConversation(b);
    const std::string text = Text();
    ASSERT_NE(text.find("kept while full."), std::string::npos) << text;
    EXPECT_LT(text.find("message 0."), text.find("message 1.")) << text;
    EXPECT_LT(text.find("message 1."), text.find("kept while full.")) << text;
}

// The pages are in the order this client stored the texts: a friend whose clock is a day ahead
// or behind does not move texts out of place. Each keeps the date it came with.
TEST_F(HistoryViewerTest, PagesFollowTheOrderTextsWereStoredInAndKeepTheirDates) {
    testing::WriteMessage(store, b, a, {"first stored."}, 1, "2026-12-16 10:00:00");
    testing::WriteMessage(store, b, a, {"second stored."}, 1, "2026-12-14 09:00:00");
    testing::WriteMessage(store, a, b, {"third stored."}, 0, "2026-12-15 10:00:00");
    Open();
    viewer->ShowConversation(b);
    const std::string text = Text();
    ASSERT_NE(text.find("third stored."), std::string::npos) << text;
    EXPECT_LT(text.find("first stored."), text.find("second stored.")) << text;
    EXPECT_LT(text.find("second stored."), text.find("third stored.")) << text;
    EXPECT_LT(text.find("2026-12-16 10:00:00"), text.find("2026-12-14 09:00:00")) << text;
}

// A store that cannot be read says so instead of an empty page; a damaged one set aside says
// under which name it was kept, above the texts stored since.
TEST_F(HistoryViewerTest, SaysWhenTheStoreCannotBeReadOrWasSetAside) {
    const std::string file = store.Status().file;
    ASSERT_FALSE(file.empty());
    WriteTexts(b, 3);
    const std::string kept = file + ".elsewhere";
    for (const char* beside : {"", "-wal", "-shm"})
        if (std::filesystem::exists(platform::FsPath(file + beside)))
            std::filesystem::rename(platform::FsPath(file + beside), platform::FsPath(kept + beside));
    std::filesystem::create_directory(platform::FsPath(file));
    Open();
    viewer->ShowConversation(b);
    EXPECT_EQ(Text().rfind("无法读取聊天记录：聊天记录文件无法打开（" + file + "）", 0), 0u) << Text();

    // Damaged: garbage where the store was.
    std::filesystem::remove(platform::FsPath(file));
    {
        std::ofstream out(platform::FsPath(file), std::ios::binary);
        out << std::string(8192, 'g');
    }
    viewer->ShowConversation(b);
    const std::string text = Text();
    EXPECT_EQ(text.rfind("聊天记录文件已损坏，已原样保留为 ", 0), 0u) << text;
    EXPECT_NE(text.find("history.damaged-"), std::string::npos) << text;
    EXPECT_EQ(text.find("message 0."), std::string::npos) << text;
    testing::WriteMessage(store, b, a, {"after it."});
    viewer->ShowConversation(b);
    EXPECT_EQ(Text().rfind("聊天记录文件已损坏，已原样保留为 ", 0), 0u) << Text();
    EXPECT_NE(Text().find("after it."), std::string::npos) << Text();
}

TEST_F(HistoryViewerTest, TheViewerOpensCentredOnTheScreen) {
    Open();
    EXPECT_TRUE(platform::testing::CentredOn(viewer->m_hWnd));
    EXPECT_TRUE(platform::testing::InsideWorkArea(viewer->m_hWnd));
}

TEST_F(HistoryViewerTest, OnePageOrNoneLeavesEveryPageButtonDisabled) {
    WriteTexts(b, 20);
    Open();
    viewer->ShowConversation(b);
    EXPECT_EQ(viewer->PageCount(), 1);
    EXPECT_EQ(viewer->Buttons(), PageButtons{});
    EXPECT_NE(Text().find("message 19."), std::string::npos);
    viewer->ShowConversation(c);
    EXPECT_EQ(viewer->PageCount(), 0);
    EXPECT_EQ(viewer->Buttons(), PageButtons{});
    EXPECT_TRUE(Text().empty());
}

TEST_F(HistoryViewerTest, HeadersAreColouredBySenderAndTypedTextComesBackExactly) {
    const std::string typed = "x_t y_h <z> & _ done";
    testing::WriteMessage(store, b, a, {typed});
    testing::WriteMessage(store, a, b, {"mine"}, 0);
    Open();
    viewer->ShowConversation(b);
    const std::string text = Text();
    EXPECT_EQ(text.rfind("  伯特  2026-12-15 10:00:00\r", 0), 0u) << text;
    EXPECT_NE(text.find(typed), std::string::npos) << text;
    EXPECT_NE(text.find("  安娜  "), std::string::npos);

    struct Case {
        long at;
        COLORREF colour;
    } cases[] = {// The viewer's own colours, not the chat window's: the friend orange-brown, the user blue.
                 {2, RGB(0xC8, 0x50, 0x00)},
                 {static_cast<long>(text.find("  安娜")), RGB(0x00, 0x50, 0xFF)}};
    for (const Case& c : cases) {
        viewer->View().SetSel(c.at, c.at + 1);
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        viewer->View().GetSelectionCharFormat(cf);
        EXPECT_EQ(cf.crTextColor, c.colour) << c.at;
    }
}

TEST_F(HistoryViewerTest, EmoticonsFilesAndPicturesSitAtTheirPositions) {
    namespace fs = std::filesystem;
    Open();
    const ObjectFolders& f = viewer->Folders();
    using platform::gfx::PictureFormat;
    ASSERT_TRUE(palaver::testing::SaveSolid(f.send + "/both.png", RGB(1, 2, 3), PictureFormat::Png));
    ASSERT_TRUE(palaver::testing::SaveSolid(f.recv + "/both.png", RGB(1, 2, 3), PictureFormat::Png));
    ASSERT_TRUE(palaver::testing::SaveSolid(f.recv + "/recv_only.png", RGB(1, 2, 3), PictureFormat::Png));
    ASSERT_TRUE(palaver::testing::SaveSolid(f.program + "/users/secret.png", RGB(1, 2, 3), PictureFormat::Png));
    auto obj = [](int cp, const std::string& name, int sysflag, int sysid) {
        palaver::ObjItem o;
        o.cp = cp;
        o.name = name;
        o.sysflag = sysflag;
        o.sysid = sysid;
        return o;
    };
    // As typed: [both.png] a [7.gif] [picture] b [recv_only] [missing] [hostile]
    testing::StoredMessage m{"ab",
                             {obj(0, "C:\\Users\\x\\both.png", 0, 0), obj(2, "", 1, 7), obj(5, "recv_only.png", 0, 0),
                              obj(6, "missing.png", 0, 0), obj(7, "..\\..\\secret.png", 0, 0)},
                             {{3, testing::PictureGroup(4, 4, 0xFF0000FF)}}};
    testing::WriteMessage(store, b, a, m);
    viewer->ShowConversation(b);

    const long p = BodyStart("伯特");
    const std::string fail = f.program + "/skins/" + f.theme + "/receiving_fail.png";
    EXPECT_EQ(Objects(), (std::vector<Shown>{{p + 0, f.send + "/both.png"},
                                             {p + 2, f.program + "/skins/expression/7.gif"},
                                             {p + 3, ""},
                                             {p + 5, f.recv + "/recv_only.png"},
                                             {p + 6, fail},
                                             {p + 7, fail}}));
}

// A picture a friend sent lands where the chat and the viewer look for it: asked for that
// friend with a click in the contact pane, the viewer shows the picture, not the failure one.
TEST_F(HistoryViewerTest, APictureAFriendSentShowsInTheHistory) {
    namespace fs = std::filesystem;
    palaver::testing::DeliveryEvents mine;
    TDLV_SetCallback(&palaver::testing::DeliveryEvents::On, &mine);  // the own engine, as the chat starts it
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return DM_IsFriendOnline(b) != 0; }));
    palaver::testing::FriendLink bertLink(*bert);
    wirelink::detail::DirectOptions options;
    options.receiveFolder = [dir = bed.DataRoot() + "/bert_recv"] { return dir; };
    wirelink::detail::DirectEngine bertEngine(bertLink, options);

    // Bert's chat sends the picture from his own send folder, named as it names it.
    const std::string sent = bed.DataRoot() + "/bert/users/image/send/{6B1C}.png";
    constexpr COLORREF kPicture = RGB(0xC8, 0x1E, 0x1E);
    ASSERT_TRUE(palaver::testing::SaveSolid(sent, kPicture, platform::gfx::PictureFormat::Png));
    const std::string id = palaver::NewId();
    ASSERT_EQ(bertEngine.SendFile(a, sent, static_cast<int>(fs::file_size(sent)), id, "2026-12-15 10:00:00", 4, 0,
                                  TDLV_KIND_OBJECT, 1),
              1);
    ASSERT_TRUE(mine.WaitFor(TDLV_EVT_FILE_RECEIVED, id));
    char received[1024] = {};
    tagTDLV_INFO info{};
    ASSERT_EQ(TDLV_GetReceivedFile(id.c_str(), received, sizeof received, &info, sizeof info), 0);
    TDLV_ReleaseRecvFile(id.c_str());
    TDLV_SetCallback(nullptr, &mine);
    palaver::ObjItem picture;
    picture.cp = 4;
    picture.name = sent;  // the body names the sender's file
    testing::WriteMessage(store, b, a, {"look", {picture}});

    Open();
    TDlgFrd* pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    TDlgGroup* section = nullptr;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        section = pane->Section(DM_GetDefaultGroup());
        return section && section->RowOf(b) && !section->Busy();
    }));
    const CRect row = section->RowOf(b)->GetRect();
    platform::ui::headless::Click(section->m_hWnd, row.left + 100, row.CenterPoint().y);
    Advance(200);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return viewer->CurrentFriend() == b; }));

    const ObjectFolders& f = viewer->Folders();
    EXPECT_EQ(std::string(received), f.recv + "/{6B1C}.png") << "stored outside the folder the viewer reads";
    EXPECT_EQ(Objects(), (std::vector<Shown>{{BodyStart("伯特") + 4, f.recv + "/{6B1C}.png"}}));
    viewer->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    const std::vector<uint32_t> shown = platform::ui::headless::WindowPixels(viewer->GetSafeHwnd());
    const uint32_t colour = 0xFF000000u | (GetRValue(kPicture) << 16) | (GetGValue(kPicture) << 8) | GetBValue(kPicture);
    EXPECT_GE(std::count(shown.begin(), shown.end(), colour), 20 * 20) << "the picture does not show";
}

TEST_F(HistoryViewerTest, LeaveMessagesShowTheirTextAndDamagedBodiesOnlyTheirHeader) {
    testing::StoredMessage leave{"left while you were away"};
    leave.leave = true;
    testing::WriteMessage(store, a, b, leave, 0);
    store.Insert(palaver::NewId().c_str(), "2026-12-15 10:00:01", 1, b, a, "<lmr><rtf>unclosed");
    Open();
    viewer->ShowConversation(b);
    const std::string text = Text();
    EXPECT_NE(text.find("left while you were away"), std::string::npos) << text;
    EXPECT_NE(text.find("  伯特  2026-12-15 10:00:01\r\r"), std::string::npos) << text;
}

TEST_F(HistoryViewerTest, WithoutThePictureServiceTheTextStillShows) {
    testing::WriteMessage(store, b, a, {"plain words", {[] {
                                             palaver::ObjItem o;
                                             o.cp = 0;
                                             o.sysflag = 1;
                                             o.sysid = 7;
                                             return o;
                                         }()}});
    Open(&NoAnimator);
    EXPECT_EQ(viewer->Animator(), nullptr);
    viewer->ShowConversation(b);
    EXPECT_NE(Text().find("plain words"), std::string::npos);
}

TEST_F(HistoryViewerTest, TheDefaultSectionLoadsAndARowClickSwitchesTheConversation) {
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return DM_IsFriendOnline(b) != 0; }));
    testing::WriteMessage(store, c, a, {"from cora"});
    Open();
    TDlgFrd* pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->Section(DM_GetDefaultGroup()) != nullptr; }));
    TDlgGroup* section = pane->Section(DM_GetDefaultGroup());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return section->RowFriends().size() == 2 && !section->Busy(); }));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return std::string(section->Caption()) == "我的好友 [1/2]"; }))
        << static_cast<const char*>(section->Caption());
    // Online before offline; rows 36 pixels apart from 32.
    EXPECT_EQ(section->RowFriends(), (std::vector<int>{b, c}));
    EXPECT_EQ(section->RowTops(), (std::vector<int>{32, 68}));

    // Resting on a row's avatar shows the card beside the pane half a second later; leaving the
    // avatar hides it half a second after that.
    const CRect row = section->RowOf(c)->GetRect();
    platform::ui::headless::MoveMouse(section->m_hWnd, row.left + 5, row.top + 5);
    Settle();
    Advance(500);
    ASSERT_GE(cardLog.size(), 3u);
    EXPECT_EQ(cardLog[0], "fill " + std::to_string(c));
    EXPECT_EQ(cardLog[1].rfind("move ", 0), 0u);
    EXPECT_EQ(cardLog[2], "show");
    cardLog.clear();
    platform::ui::headless::MoveMouse(section->m_hWnd, row.left + 100, row.top + 5);
    Settle();
    Advance(500);
    EXPECT_EQ(cardLog, (std::vector<std::string>{"hide"}));

    platform::ui::headless::Click(section->m_hWnd, row.left + 100, row.CenterPoint().y);
    Advance(200);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return viewer->CurrentFriend() == c; }));
    EXPECT_NE(Text().find("from cora"), std::string::npos);
}

// A keyboard user in the viewer: the friend list is one Tab stop (Tab used to walk every friend's
// row before the page buttons), its rows are reached by Up and Down, Tab goes on from it, Enter
// opens the row's conversation and Esc closes the viewer.
TEST_F(HistoryViewerTest, TheFriendListIsOneTabStopItsRowsUnderTheArrowsAndEscCloses) {
    testing::WriteMessage(store, c, a, {"from cora"});
    Open();
    TDlgFrd* pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->Section(DM_GetDefaultGroup()) != nullptr; }));
    TDlgGroup* section = pane->Section(DM_GetDefaultGroup());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return section->RowFriends().size() == 2 && !section->Busy(); }));
    const HWND top = viewer->m_hWnd;
    auto onRow = [&]() -> int {
        if (::GetFocus() != section->m_hWnd) return 0;
        for (int id : section->RowFriends())
            if (section->KeyFocusButton() == section->RowOf(id)) return id;
        return 0;
    };
    // Two rounds of Tab: the list is one stop, at the same row each time.
    std::vector<int> rowsReached;
    int stops = 0;
    for (int i = 0; i < 24; ++i) {
        veneer::testing::PressKey(VK_TAB);
        if (const int id = onRow()) rowsReached.push_back(id);
        ++stops;
    }
    ASSERT_FALSE(rowsReached.empty()) << "Tab never reached the friend list";
    EXPECT_EQ(std::count(rowsReached.begin(), rowsReached.end(), rowsReached.front()),
              static_cast<long>(rowsReached.size()))
        << "Tab walked the friend rows one by one";
    EXPECT_LT(rowsReached.size(), static_cast<size_t>(stops)) << "Tab stays on the friend list";
    // On the list: Down and Up move between the rows, and the stop stays where Down left it.
    for (int i = 0; i < 30 && onRow() == 0; ++i) veneer::testing::PressKey(VK_TAB);
    const int first = onRow();
    ASSERT_NE(first, 0);
    veneer::testing::PressKey(VK_DOWN);
    const int second = onRow();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first) << "Down did not move to the next friend";
    veneer::testing::PressKey(VK_UP);
    EXPECT_EQ(onRow(), first);
    veneer::testing::PressKey(VK_DOWN);
    // Tab leaves the list for the next stop; Shift+Tab comes back to the row Down reached.
    veneer::testing::PressKey(VK_TAB);
    EXPECT_EQ(onRow(), 0);
    EXPECT_FALSE(veneer::testing::FocusName(top).empty());
    veneer::testing::PressKey(VK_TAB, true);
    EXPECT_EQ(onRow(), second);
    // Enter opens that friend's conversation.
    veneer::testing::PressKey(VK_RETURN);
    Advance(200);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return viewer->CurrentFriend() == second; }));
    // Esc closes the viewer, wherever the focus is in it.
    char focusClass[64] = {};
    ::GetClassNameA(::GetFocus(), focusClass, sizeof focusClass);
    const std::string focusName = veneer::testing::FocusName(top);
    veneer::testing::PressKey(VK_ESCAPE);
    Settle();
    EXPECT_FALSE(viewer->IsWindowVisible()) << "Esc did not close the viewer; the focus was on " << focusName << " ("
                                            << focusClass << ")";
}

// Down past the friends the pane shows scrolls the pane with the mark: it went on below the
// rows shown, where the user no longer saw which friend Enter would open.
TEST_F(HistoryViewerTest, TheRowTheArrowsReachIsScrolledIntoView) {
    for (int i = 0; i < 16; ++i) {
        const std::string account = "more" + std::to_string(i);
        const int id = bed.AddAccount(account, "pw", "友" + std::to_string(i));
        ASSERT_TRUE(bed.im().MakeFriends(a, id));
    }
    TNW_Logout();
    ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "anna", "pw-anna"), TNW_LOGIN_OK);
    Open();
    TDlgFrd* pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->Section(DM_GetDefaultGroup()) != nullptr; }));
    TDlgGroup* section = pane->Section(DM_GetDefaultGroup());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return section->RowFriends().size() == 18 && !section->Busy(); }));
    const std::vector<int> order = section->RowFriends();
    auto onRow = [&]() -> int {
        if (::GetFocus() != section->m_hWnd) return 0;
        for (int id : order)
            if (section->KeyFocusButton() == section->RowOf(id)) return id;
        return 0;
    };
    auto inView = [&](int id) {
        CRect row = section->RowOf(id)->GetRect(), view;
        section->ClientToScreen(&row);
        pane->GetClientRect(&view);
        pane->ClientToScreen(&view);
        return row.top >= view.top && row.bottom <= view.bottom;
    };
    ASSERT_FALSE(inView(order.back())) << "the pane shows every friend; the test needs more";
    for (int i = 0; i < 30 && onRow() == 0; ++i) veneer::testing::PressKey(VK_TAB);
    ASSERT_EQ(onRow(), order.front());
    for (size_t i = 1; i < order.size(); ++i) {
        veneer::testing::PressKey(VK_DOWN);
        ASSERT_EQ(onRow(), order[i]) << "Down from row " << i - 1;
        EXPECT_TRUE(inView(order[i])) << "row " << i << " was left out of view";
    }
    // Tab away and back: the list stands where it shows, at the row the keyboard left.
    veneer::testing::PressKey(VK_TAB);
    veneer::testing::PressKey(VK_TAB, true);
    EXPECT_EQ(onRow(), order.back());
    for (size_t i = order.size() - 1; i-- > 0;) {
        veneer::testing::PressKey(VK_UP);
        ASSERT_EQ(onRow(), order[i]);
        EXPECT_TRUE(inView(order[i])) << "row " << i << " was left out of view";
    }
}

TEST_F(HistoryViewerTest, ASectionRemovedWhileItLoadsStopsAndIsJoined) {
    Open();
    TDlgFrd* pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->Section(DM_GetDefaultGroup()) != nullptr; }));
    pane->SendMessage(WM_GROUPS_CLEAR, 0, 0);
    EXPECT_EQ(pane->SectionCount(), 0);
    // A second add for one group makes one section.
    pane->SendMessage(WM_GROUPS_ADD, DM_GetDefaultGroup(), 0);
    pane->SendMessage(WM_GROUPS_ADD, DM_GetDefaultGroup(), 0);
    EXPECT_EQ(pane->SectionCount(), 1);
    viewer.reset();  // the pane and its section's loader go with it
}

// Made as the main window makes it, the viewer casts the windows' shadow and keeps square
// corners.
TEST_F(HistoryViewerTest, AsTheMainWindowMakesItItCastsTheWindowsShadowWithSquareCorners) {
    HistoryPart part;
    part.Open("聊天记录");
    ASSERT_TRUE(part.HasWindow());
    part.Show(SW_SHOW);
    Settle();
    const HWND window = part.Window()->GetSafeHwnd();
    EXPECT_TRUE(platform::ui::headless::Shape(window).empty()) << "a shaped (rounded) window";
    EXPECT_EQ(veneer::testing::ShadowPictureAround(window), "bg_shadow_frame.png");
}

// The pane and its section are see-through: the viewer's frame shows behind them, not a fill
// of their own.
TEST_F(HistoryViewerTest, ThePaneAndItsSectionShowTheViewersFrameBehindThem) {
    Open();
    TDlgFrd* pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        TDlgGroup* s = pane->Section(DM_GetDefaultGroup());
        return s && s->RowFriends().size() == 2 && !s->Busy() && s->GetMode() == 1;
    }));
    viewer->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    const uint32_t frame = 0xFF000000u | 0xF7F7F7;
    struct Spot {
        const char* what;
        int x, y;  // in the viewer
    } spots[] = {{"pane below the section", 6 + 80, 41 + 300}, {"section header's right", 6 + 150, 41 + 26}};
    for (const Spot& s : spots)
        EXPECT_EQ(platform::ui::headless::PixelAt(viewer->GetSafeHwnd(), s.x, s.y), frame) << s.what;
}

// A new background (the user's wallpaper) reaches the title, which turns dark on a light
// picture, and the pane's user card.
TEST_F(HistoryViewerTest, ANewBackgroundReachesTheTitleAndTheCard) {
    namespace fs = std::filesystem;
    const fs::path skins = fs::path(folder.Path()) / "skins";
    fs::remove(skins / "syswp.xml");  // the product's, linked: replaced by the test's own
    fs::remove(skins / "wallpaper");
    fs::create_directories(skins / "wallpaper");
    ASSERT_TRUE(platform::testing::SaveSolidPng((skins / "wallpaper" / "light.png").string(), 600, 600, RGB(235, 235, 235)));
    {
        std::ofstream wp(skins / "syswp.xml", std::ios::binary);
        wp << "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<syswp><current><bg>light.png</bg></current></syswp>\r\n";
    }
    Open();
    cardLog.clear();
    ASSERT_EQ(viewer->ChangeBkgnd(), 1);
    viewer->Pane()->ChangeBkgnd();
    Settle();
    EXPECT_EQ(cardLog, std::vector<std::string>{"background"});
    int darkest = 255;
    const CRect title = viewer->TitleCtrl().GetRect();
    for (int y = title.top; y < title.bottom; ++y)
        for (int x = title.left; x < title.right; ++x) {
            const uint32_t px = platform::ui::headless::PixelAt(viewer->GetSafeHwnd(), x, y);
            darkest = std::min(darkest, static_cast<int>(std::max({(px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF})));
        }
    EXPECT_LT(darkest, 80) << "the title is drawn dark on the light picture";
}

}  // namespace
}  // namespace palbook::history
