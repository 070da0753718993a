// A mailing while the services hang: the services program runs in a process of its own, which the
// test stops (SIGSTOP) in the middle of the mailing and resumes (SIGCONT) as a machine that hangs
// and comes back. The user presses the progress window's button through the display's input and
// reads its words; the services' own database says what they stored.
#include <sqlite3.h>
#include <unistd.h>
#include <sys/mount.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "corekit/testing/config_fixture.h"
#include "letterbox/mail_flat.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/plugin.h"
#include "interfaces/keelson/keelson.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_process.h"
#include "platform/ui/headless.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace letterbox {
namespace {

namespace hl = platform::ui::headless;
using platform::ui::PumpPending;

class FrozenServicesTest : public ::testing::Test {
protected:
    // The demo account of the services program, its mail account and friend group 11 (mapped to
    // a delivery category) included.
    static constexpr int kUser = 10001;
    static constexpr int kGroup = 11;

    void SetUp() override {
        services_ = std::make_unique<services::testing::ServicesProcess>(SUITE_SERVICES_PROGRAM, StateFile());
        ASSERT_TRUE(services_->Started()) << "the services program did not start";
        config_.WriteSettings("<debug>0</debug>", "127.0.0.1:" + std::to_string(services_->HttpPort()));
        ASSERT_NE(corekit::testing::ScopedConfigFolder::InitAndRefresh(), corekit::CfgRefresh::kFailed);
        im_ = std::make_unique<services::testing::FrameClient>(services_->ImPort());
        sid_ = im_->SignIn("zhangwei", "demo1234").Text("session");
        ASSERT_FALSE(sid_.empty());
        std::error_code ec;
        std::filesystem::copy_file(LETTERBOX_PROGRAM_DIR "/clear.html", config_.File("clear.html"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        ui_ = std::make_unique<testing::UiRuntime>();
        ASSERT_TRUE(host_.Create(testing::kHostTemplate, nullptr));
    }
    void TearDown() override {
        if (services_) services_->Resume();
        plugin_.reset();
        FrmUnloadModules();
        if (host_.m_hWnd) host_.DestroyWindow();
        ui_.reset();
        services_.reset();
    }

    bool Until(const std::function<bool()>& done, DWORD ms = 30000) {
        return corekit::testing::ScopedRuntime::PumpUntil(done, ms);
    }
    // The virtual clock moves on by `ms`, a tenth of a second at a time, timers running as due.
    void Wait(uint64_t ms) {
        for (uint64_t t = 0; t < ms; t += 100) {
            display_.clock.Advance(100);
            PumpPending();
        }
    }

    // `frozen`: the services stop before the window shows, so its first page waits; `killed`:
    // they are killed then, so its first requests fail.
    TDlgMail& Open(bool frozen = false, bool killed = false) {
        MailImHooks hooks;
        hooks.selfId = [] { return kUser; };
        hooks.groupName = [](int) { return std::string("class 11"); };
        plugin_ = std::make_unique<TLetterboxPlugin>(&handle_, "TLetterboxPlugin", &host_,
                                                     std::make_unique<TEmailService>(MailRevision::Letterbox(), hooks));
        plugin_->TSet("sessionid", sid_.c_str());
        EXPECT_TRUE(Until([] {
            MAIL_ACCOUNT a{};
            MailSvcGetAccount(&a);
            return a.userName[0] != '\0';
        })) << "no delivery account";
        if (frozen) {
            EXPECT_TRUE(services_->Freeze());
        }
        if (killed) {
            EXPECT_TRUE(services_->Kill());
        }
        plugin_->PluginOnCallPlugin("showplugin", "", &handle_);
        TDlgMail& w = plugin_->MainWindow();
        if (!frozen) Quiet();
        PumpPending();
        return w;
    }
    // Started again after a kill, on the same state and ports, and signed in again as the main
    // program does: the sessions ended with the process.
    void StartAgain() {
        ASSERT_TRUE(services_->Start()) << "the services program did not start again";
        im_ = std::make_unique<services::testing::FrameClient>(services_->ImPort());
        sid_ = im_->SignIn("zhangwei", "demo1234").Text("session");
        ASSERT_FALSE(sid_.empty());
        if (plugin_) plugin_->TSet("sessionid", sid_.c_str());
    }
    void Quiet() {
        Until([&] { return plugin_->Client()->PendingRequests() == 0; });
        PumpPending();
    }
    void ClickInto(CWnd& wnd) {
        display_.clock.Advance(1000);
        CRect rc;
        wnd.GetClientRect(&rc);
        hl::Click(wnd.m_hWnd, rc.left + 10, rc.top + 10);
        PumpPending();
    }
    // The composer of a new mail to group 11, its title and body typed.
    TDlgNewMail& Compose(TDlgMail& w, const char* title) {
        veneer::testing::Press(w.NewButton());
        EXPECT_TRUE(Until([&] { return w.Composer() && w.Composer()->m_hWnd && w.Composer()->Editor().IsDesignMode(); }));
        TDlgNewMail& c = *w.Composer();
        MAIL_GROUP g{};
        g.id = kGroup;
        SetField(g.name, "class 11");
        c.SetRecipients(&g);
        ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
        hl::Type(title);
        ClickInto(c.Editor());
        hl::Type("body");
        PumpPending();
        return c;
    }
    // A click on the folder `data` of the manager's tree, through the display.
    void ClickFolder(TDlgMail& w, int data) {
        HTREEITEM item = w.FindFolderItem(w.Tree().GetRootItem(), static_cast<DWORD_PTR>(data));
        ASSERT_NE(item, nullptr);
        CRect rc;
        ASSERT_TRUE(w.Tree().GetItemRect(item, &rc, TRUE));
        display_.clock.Advance(1000);
        hl::Click(w.Tree().m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
        PumpPending();
    }
    // A double click on the title of row `row` of the manager's list, through the display.
    void DoubleClickRow(TDlgMail& w, int row) {
        RECT rc{LVIR_LABEL, 1, 0, 0};
        w.List().SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        display_.clock.Advance(1000);
        hl::DoubleClick(w.List().m_hWnd, CRect(rc).CenterPoint().x, CRect(rc).CenterPoint().y);
        PumpPending();
    }
    // The first row's sent mail double-clicked, or its 详情>> pressed, through the display.
    void OpenFirstRow(TDlgMail& w, bool details) {
        if (!details) return DoubleClickRow(w, 0);
        THyperLink* cell = w.List().CellAt(0, 6);
        ASSERT_NE(cell, nullptr);
        ClickInto(*cell);
    }
    // What that brings (the report, or the mail in a composer) is on the screen.
    static bool Opened(TDlgMail& w, bool details) {
        CWnd* shown = details ? static_cast<CWnd*>(w.Report()) : static_cast<CWnd*>(w.Composer());
        return shown && shown->m_hWnd && shown->IsWindowVisible();
    }
    std::string FolderText(TDlgMail& w, int data) {
        HTREEITEM item = w.FindFolderItem(w.Tree().GetRootItem(), static_cast<DWORD_PTR>(data));
        return item ? static_cast<const char*>(w.Tree().GetItemText(item)) : "";
    }
    std::string Shown(CWnd& wnd, int id) {
        CString t;
        wnd.GetDlgItemText(id, t);
        return static_cast<const char*>(t);
    }
    std::string Words(TDlgMail& w) { return w.Progress().m_hWnd ? Shown(w.Progress(), IDC_PG_TEXT) : std::string(); }
    // The words fit their line in the window's font: none is cut off at the static's edge.
    void ExpectWordsFit(TDlgMail& w) {
        CWnd* text = w.Progress().GetDlgItem(IDC_PG_TEXT);
        ASSERT_NE(text, nullptr);
        CClientDC dc(text);
        CFont* old = dc.SelectObject(text->GetFont());
        const int width = dc.GetTextExtent(Words(w).c_str()).cx;
        dc.SelectObject(old);
        CRect rc;
        text->GetClientRect(&rc);
        EXPECT_LE(width, rc.Width()) << Words(w);
    }

    // Requests that reached the services' port and wait there unread (the system holds them for
    // the stopped process): connections of that local port with bytes in their receive queue.
    int WaitingRequests() {
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        std::getline(tcp, line);
        int waiting = 0;
        while (std::getline(tcp, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            const size_t colon = local.find(':'), queueColon = queues.find(':');
            if (colon == std::string::npos || queueColon == std::string::npos) continue;
            const int port = std::stoi(local.substr(colon + 1), nullptr, 16);
            const long received = std::stol(queues.substr(queueColon + 1), nullptr, 16);
            if (port == services_->HttpPort() && received > 0) ++waiting;
        }
        return waiting;
    }

    // What a wait for a request that never reached the services shows: the client's requests not
    // yet answered, and every connection of the services' port as the system lists it.
    std::string PortState() {
        std::ostringstream out;
        out << "\nclient requests pending: " << (plugin_ ? plugin_->Client()->PendingRequests() : 0);
        char port[8];
        std::snprintf(port, sizeof port, ":%04X", services_->HttpPort());
        std::ifstream tcp("/proc/net/tcp");
        std::string line;
        while (std::getline(tcp, line))
            if (line.find(port) != std::string::npos) out << "\n" << line;
        return out.str();
    }

    // A number the services' database answers (read beside the running program).
    long long Count(const char* sql, const std::string& value = std::string()) {
        sqlite3* db = nullptr;
        long long n = -1;
        if (sqlite3_open_v2(StateFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
                if (!value.empty()) sqlite3_bind_text(s, 1, value.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int64(s, 0);
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return n;
    }
    long long Copies(const char* title) { return Count("SELECT COUNT(*) FROM mail_msgs WHERE title = ?", title); }
    long long Tasks() { return Count("SELECT COUNT(*) FROM delivery_tasks"); }
    long long Templates() { return Count("SELECT COUNT(*) FROM delivery_templates"); }

    // The services' database; a fixture may put it on a file system of its own.
    std::string StateFile() const { return stateFile_.empty() ? config_.File("services.db") : stateFile_; }

    corekit::testing::ScopedRuntime runtime_;
    corekit::testing::ScopedConfigFolder config_;
    std::string stateFile_;
    platform::testing::HeadlessDisplay display_;
    std::unique_ptr<services::testing::ServicesProcess> services_;
    std::unique_ptr<services::testing::FrameClient> im_;
    std::string sid_;
    std::unique_ptr<testing::UiRuntime> ui_;
    testing::HostDialog host_;
    _HPLUGIN handle_;
    std::unique_ptr<TLetterboxPlugin> plugin_;
};

// The services' database on a small file system of its own (tmpfs, which takes root to mount),
// which the test fills as a disk fills up.
class FullServicesDiskTest : public FrozenServicesTest {
protected:
    void SetUp() override {
        disk_ = config_.File("disk");
        std::filesystem::create_directory(disk_);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=8m") != 0)
            GTEST_SKIP() << "no small file system could be mounted: " << std::strerror(errno);
        mounted_ = true;
        stateFile_ = disk_ + "/services.db";
        FrozenServicesTest::SetUp();
    }
    void TearDown() override {
        FrozenServicesTest::TearDown();
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    }
    // Every block of the file system taken; true once a write is refused for want of room.
    bool Fill() {
        const int fd = ::open((disk_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        const std::string block(1 << 16, '\0');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }
    void MakeRoom() { std::filesystem::remove(disk_ + "/filler"); }

    std::string disk_;
    bool mounted_ = false;
};

// The services' disk full while a mail is sent: their store refuses the save. The progress
// window, which says "正在发送邮件" with 取消, ends in words, once, with 关闭 (no box over it says
// it again, and nothing changes them later); 关闭 hides it. With room made, 发送 runs the whole
// mailing.
TEST_F(FullServicesDiskTest, ASaveTheFullDiskRefusesEndsTheMailingInWordsOnce) {
    TDlgMail& w = Open();
    TDlgNewMail& c = Compose(w, "full disk");
    ASSERT_TRUE(Fill()) << "the file system did not fill";
    ui_->boxes.clear();
    veneer::testing::Press(c.SendButton());
    const char* words = "邮件保存失败：邮件未发出，也没有存为草稿";
    EXPECT_TRUE(Until([&] { return w.Mailing() == MailingState::kIdle && Words(w) == words; }))
        << "the window says: " << Words(w);
    Quiet();
    EXPECT_TRUE(w.Progress().IsWindowVisible());
    EXPECT_EQ(Shown(w.Progress(), IDCANCEL), "关闭");
    ExpectWordsFit(w);
    EXPECT_TRUE(ui_->boxes.empty()) << "told twice: " << ui_->boxes.front();
    Wait(TDlgMail::kStepBoundMs + 1000);
    EXPECT_EQ(Words(w), words);
    EXPECT_EQ(Copies("full disk"), 0);
    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    EXPECT_FALSE(w.Progress().IsWindowVisible());

    MakeRoom();
    veneer::testing::Press(c.SendButton());
    EXPECT_TRUE(Until([&] { return w.Mailing() == MailingState::kIdle && Words(w) == "邮件发送成功"; }))
        << "the window says: " << Words(w);
    Quiet();
    EXPECT_EQ(Copies("full disk"), 1);
}

// Frozen after 发送, the save asked again once by the client; 取消 pressed while the services
// hang says what is known; resumed, the services keep one copy, a draft, and no mailing follows.
TEST_F(FrozenServicesTest, CancelWhileTheServicesHangKeepsOneDraftAndSendsNothing) {
    TDlgMail& w = Open();
    TDlgNewMail& c = Compose(w, "frozen mailing");
    const long long tasks = Tasks(), templates = Templates();

    ASSERT_TRUE(services_->Freeze());
    veneer::testing::Press(c.SendButton());
    ASSERT_TRUE(Until([&] { return WaitingRequests() >= 1; })) << "the save did not reach the services" << PortState();
    EXPECT_EQ(Words(w), "正在发送邮件");
    // No answer for a response's time: the client asks again, as a user's client did.
    Wait(21000);
    ASSERT_TRUE(Until([&] { return WaitingRequests() >= 2; })) << "the save was not asked again";
    Wait(4000);

    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    EXPECT_TRUE(w.Progress().IsWindowVisible()) << "取消 closed the window without a word";
    EXPECT_EQ(Words(w), "已取消发送：邮件未发出；是否已存为草稿，待服务器答复");
    ExpectWordsFit(w);
    EXPECT_EQ(Shown(w.Progress(), IDCANCEL), "关闭");

    ASSERT_TRUE(services_->Resume());
    EXPECT_TRUE(Until([&] { return Words(w) == "已取消发送：邮件未发出，已存为草稿"; }, 60000))
        << "the window says: " << Words(w);
    ASSERT_TRUE(Until([&] { return WaitingRequests() == 0; }));
    Quiet();
    EXPECT_EQ(Copies("frozen mailing"), 1) << "the save asked twice was stored as often";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail_msgs WHERE title = ? AND taskid = 0", "frozen mailing"), 1)
        << "the copy is a draft";
    EXPECT_EQ(Templates(), templates) << "a template was added after the cancel";
    EXPECT_EQ(Tasks(), tasks) << "a mailing was started after the cancel";

    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    EXPECT_FALSE(w.Progress().IsWindowVisible());
}

// Unanswered, a mailing gives up after its bound and says what is known; pressed again once the
// services are back, 发送 mails the one stored copy: nothing stored twice, one mailing.
TEST_F(FrozenServicesTest, AnUnansweredMailingGivesUpInWordsAndItsRetrySendsTheOneCopy) {
    TDlgMail& w = Open();
    TDlgNewMail& c = Compose(w, "retried mailing");
    const long long tasks = Tasks();

    ASSERT_TRUE(services_->Freeze());
    veneer::testing::Press(c.SendButton());
    ASSERT_TRUE(Until([&] { return WaitingRequests() >= 1; })) << "the save did not reach the services" << PortState();
    Wait(TDlgMail::kStepBoundMs + 1000);
    EXPECT_EQ(Words(w), "服务器没有及时答复：邮件未发出；是否已存为草稿，待服务器答复，可再点发送重试");
    ExpectWordsFit(w);
    EXPECT_TRUE(w.Progress().IsWindowVisible());
    EXPECT_EQ(w.Busy(), 0) << "the manager still waits";

    ASSERT_TRUE(services_->Resume());
    EXPECT_TRUE(Until([&] { return Words(w) == "服务器没有及时答复：邮件未发出，已存为草稿"; }, 60000))
        << "the window says: " << Words(w);
    ASSERT_TRUE(Until([&] { return WaitingRequests() == 0; }));
    Quiet();
    ASSERT_EQ(Copies("retried mailing"), 1);

    veneer::testing::Press(c.SendButton());
    EXPECT_TRUE(Until([&] { return w.Mailing() == MailingState::kIdle && Words(w) == "邮件发送成功"; }, 60000))
        << "the window says: " << Words(w);
    Quiet();
    EXPECT_EQ(Copies("retried mailing"), 1) << "the retry stored the mail again";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail_msgs WHERE title = ? AND taskid > 0", "retried mailing"), 1)
        << "the stored copy is the one mailed";
    EXPECT_EQ(Tasks(), tasks + 1);
}

// A folder's page unanswered: the list does not stay an empty folder without a word. After the
// bound the manager says the page did not come; a click on the folder asks again, and the pages
// that come once the services are back fill the list once.
TEST_F(FrozenServicesTest, AFolderPageUnansweredIsToldAndAskedAgainByAClickOnTheFolder) {
    enum Asked { kAtOpen, kFolderChosen, kNextPage };
    struct Case {
        const char* what;
        Asked asked;  // the window's first page (the sent box), a folder chosen, or 下一页
        int folder;
        const char* words;
    };
    const Case cases[] = {
        {"the window opened", kAtOpen, 1, "服务器没有及时答复：已发件箱未载入，可再点已发件箱重试"},
        {"the drafts chosen", kFolderChosen, 2, "服务器没有及时答复：草稿件箱未载入，可再点草稿件箱重试"},
        {"the next page", kNextPage, 1, "服务器没有及时答复：已发件箱未载入，可再点已发件箱重试"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui_->boxes.clear();
        TDlgMail& w = Open(k.asked == kAtOpen);
        if (k.asked == kFolderChosen) {
            ASSERT_TRUE(services_->Freeze());
            ClickFolder(w, k.folder);
        } else if (k.asked == kNextPage) {
            ASSERT_EQ(w.List().GetItemCount(), TDlgMail::kPageRows) << "the demo account has a second page";
            ASSERT_TRUE(services_->Freeze());
            veneer::testing::Press(w.NextButton());
            EXPECT_EQ(w.PageOffset(), TDlgMail::kPageStep);
            EXPECT_FALSE(w.PrevButton().IsEnable()) << "the page button waits for the page";
        }
        ASSERT_EQ(w.CurrentFolder(), k.folder);
        ASSERT_TRUE(Until([&] { return WaitingRequests() >= 1; })) << "the page was not asked for" << PortState();
        Wait(TDlgMail::kPageBoundMs - 1000);
        EXPECT_TRUE(ui_->boxes.empty());
        Wait(2000);
        ASSERT_EQ(ui_->boxes.size(), 1u) << "the empty list says nothing";
        EXPECT_EQ(ui_->boxes[0], k.words);
        EXPECT_EQ(w.List().GetItemCount(), 0);
        EXPECT_EQ(w.PrevButton().IsEnable() != 0, w.PageOffset() > 0) << "the page buttons still wait";

        // Asked again while the services still hang, then both answers come.
        const int waiting = WaitingRequests();
        ClickFolder(w, k.folder);
        ASSERT_TRUE(Until([&] { return WaitingRequests() > waiting; })) << "the click did not ask again";
        ASSERT_TRUE(services_->Resume());
        ASSERT_TRUE(Until([&] { return WaitingRequests() == 0; }));
        Quiet();
        Wait(TDlgMail::kPageBoundMs + 1000);
        EXPECT_EQ(ui_->boxes.size(), 1u) << "an answered page was told as missing";
        size_t rows = 0;
        if (k.folder == 1) {
            std::list<MAIL_TASK> page;
            MailSvcGetTaskList(page);
            rows = page.size();
        } else {
            std::list<MAIL_MSG> page;
            MailSvcGetMsgList(page);
            rows = std::min<size_t>(page.size(), TDlgMail::kPageStep);
        }
        EXPECT_GT(rows, 0u) << "the demo account has mails in both folders";
        EXPECT_EQ(static_cast<size_t>(w.List().GetItemCount()), rows) << "the page shown twice over";
        plugin_.reset();
    }
}


// A plain save unanswered: the manager no longer refuses every 发送 and row for minutes to end
// with "邮件保存失败!" for a mail the services then store. After the bound it is free and says
// the save is unknown; a retry goes under the same key, and each late answer is told once.
TEST_F(FrozenServicesTest, AnUnansweredSaveIsToldUnknownAndItsRetryStoresOneCopy) {
    TDlgMail& w = Open();
    TDlgNewMail& c = Compose(w, "frozen draft");
    const std::string unknown = "服务器没有及时答复：是否已保存尚不知道，可再点保存重试";

    ASSERT_TRUE(services_->Freeze());
    veneer::testing::Press(c.SaveButton());
    ASSERT_TRUE(Until([&] { return WaitingRequests() >= 1; })) << "the save did not reach the services" << PortState();
    Wait(corekit::kServiceBoundMs - 1000);
    EXPECT_TRUE(ui_->boxes.empty());
    EXPECT_EQ(w.Busy(), 1);
    Wait(2000);
    ASSERT_EQ(ui_->boxes, std::vector<std::string>{unknown});
    EXPECT_EQ(w.Busy(), 0) << "the manager still waits";

    // The retry waits behind the first save in the client and is given up the same way.
    veneer::testing::Press(c.SaveButton());
    Wait(corekit::kServiceBoundMs + 1000);
    ASSERT_EQ(ui_->boxes, (std::vector<std::string>{unknown, unknown}));

    ASSERT_TRUE(services_->Resume());
    EXPECT_TRUE(Until([&] { return ui_->boxes.size() >= 4; }, 60000));
    ASSERT_TRUE(Until([&] { return WaitingRequests() == 0; }));
    Quiet();
    EXPECT_EQ(ui_->boxes, (std::vector<std::string>{unknown, unknown, "邮件保存成功!", "邮件保存成功!"}));
    EXPECT_EQ(Copies("frozen draft"), 1) << "the save asked again was stored again";
    EXPECT_EQ(w.Busy(), 0);
    EXPECT_EQ(w.Mailing(), MailingState::kIdle);
}


// The address book (the real rolodex.so, as the composer's picker) while the services hang: a
// group's contacts unanswered do not leave an empty list without a word. After the bound the
// book says so and shows no group; the group clicked again asks again, and its contacts come
// once the services are back, once.
TEST_F(FrozenServicesTest, AGroupsContactsUnansweredAreToldAndAskedAgainByAClickOnTheGroup) {
    std::error_code ec;
    std::filesystem::create_symlink(LETTERBOX_PROGRAM_DIR "/rolodex.so", config_.File("rolodex.so"), ec);
    ASSERT_FALSE(ec) << ec.message();
    TDlgMail& w = Open();
    TDlgNewMail& c = Compose(w, "to a group");
    veneer::testing::Press(c.RecipientsLabel());
    PumpPending();
    _HPLUGIN* rolodex = w.Rolodex();
    ASSERT_NE(rolodex, nullptr);
    ASSERT_NE(rolodex->hWnd, nullptr);
    FrmSet(rolodex, "sessionid", sid_.c_str());
    HWND tree = ::GetDlgItem(rolodex->hWnd, IDC_AB_GROUP_TREE);
    HWND list = ::GetDlgItem(rolodex->hWnd, IDC_AB_LIST);
    ASSERT_TRUE(Until([&] { return ::SendMessageA(tree, TVM_GETCOUNT, 0, 0) >= 1; })) << "no custom group";
    const auto item = static_cast<LPARAM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    TVITEMA data{};
    data.mask = TVIF_PARAM;
    data.hItem = reinterpret_cast<HTREEITEM>(item);
    ASSERT_TRUE(::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data)));
    const long long contacts =
        Count("SELECT COUNT(*) FROM mail_contacts WHERE cid = ?", std::to_string(static_cast<long long>(data.lParam)));
    ASSERT_GT(contacts, 0) << "the demo group has contacts";
    auto clickGroup = [&] {
        // The message takes the item in the rectangle's first bytes.
        RECT rc{};
        std::memcpy(&rc, &item, sizeof(item));
        ASSERT_TRUE(::SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc)));
        display_.clock.Advance(1000);
        hl::Click(tree, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        PumpPending();
    };
    auto rows = [&] { return static_cast<long long>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); };

    ASSERT_TRUE(services_->Freeze());
    clickGroup();
    ASSERT_TRUE(Until([&] { return WaitingRequests() >= 1; })) << "the contacts were not asked for" << PortState();
    {
        veneer::testing::PressInNextMessageBox box(veneer::testing::PressInNextMessageBox::kOk);
        Wait(corekit::kServiceBoundMs - 1000);
        EXPECT_FALSE(box.Pressed());
        Wait(2000);
        ASSERT_TRUE(box.Pressed()) << "the empty list says nothing";
        EXPECT_EQ(box.Text(), "服务器没有及时答复：联系人未载入，可再点该组重试");
    }
    EXPECT_EQ(rows(), 0);

    const int waiting = WaitingRequests();
    clickGroup();
    ASSERT_TRUE(Until([&] { return WaitingRequests() > waiting; })) << "the click did not ask again";
    ASSERT_TRUE(services_->Resume());
    ASSERT_TRUE(Until([&] { return rows() == contacts; })) << rows() << " rows";
    ASSERT_TRUE(Until([&] { return WaitingRequests() == 0; }));
    Wait(corekit::kServiceBoundMs + 1000);
    EXPECT_EQ(rows(), contacts) << "the contacts shown twice over";
}


// A sent mail double-clicked, or its 详情>>, while the services hang: nothing opens for minutes
// and then a window comes over whatever the user does by then (the composer with an empty body,
// once the download failed). After the bound the manager says what did not open; the late answer
// opens nothing, and the click again opens the one window once the services are back.
TEST_F(FrozenServicesTest, ASentMailOrItsReportUnansweredIsToldAndOpensOnlyWhenAskedAgain) {
    struct Case {
        const char* what;
        bool details;  // 详情>> of the first row, else the row double-clicked
        const char* words;
    };
    const Case cases[] = {
        {"a sent mail opened", false, "服务器没有及时答复：邮件未能打开，可再双击该邮件重试"},
        {"its report opened", true, "服务器没有及时答复：统计报告未载入，可再点详情>>重试"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui_->boxes.clear();
        TDlgMail& w = Open();
        ASSERT_GT(w.List().GetItemCount(), 0);
        auto opened = [&] { return Opened(w, k.details); };
        auto ask = [&] { OpenFirstRow(w, k.details); };

        ASSERT_TRUE(services_->Freeze());
        ask();
        ASSERT_TRUE(Until([&] { return WaitingRequests() >= 1; })) << "nothing was asked for" << PortState();
        Wait(corekit::kServiceBoundMs - 1000);
        EXPECT_TRUE(ui_->boxes.empty());
        Wait(2000);
        ASSERT_EQ(ui_->boxes, std::vector<std::string>{k.words}) << "the click is left without a word";
        // The download's own end comes minutes later: its answer opens nothing now.
        Wait(4 * 60 * 1000);
        ASSERT_TRUE(services_->Resume());
        ASSERT_TRUE(Until([&] { return WaitingRequests() == 0; }));
        Quiet();
        EXPECT_FALSE(opened()) << "a late answer opened a window";

        ask();
        ASSERT_TRUE(Until(opened)) << "the click again opens nothing";
        Quiet();
        EXPECT_EQ(ui_->boxes.size(), 1u);
        plugin_.reset();
    }
}


// The services killed (their requests fail at once, where frozen ones wait): a folder's page
// that failed showed the client's last page (of another offset, or an earlier visit) as the one
// asked for, or an empty folder, without a word, and the counts that failed read "（0）". The
// manager says the page did not come and shows no count; once the services are started again, a
// click on the folder brings the page and the counts.
TEST_F(FrozenServicesTest, AFolderPageFailedWithTheServicesKilledIsToldAndAskedAgainByAClick) {
    enum Asked { kAtOpen, kFolderChosen, kNextPage };
    struct Case {
        const char* what;
        Asked asked;
        int folder;
        const char* words;
    };
    const Case cases[] = {
        {"the window opened", kAtOpen, 1, "网络繁忙：已发件箱未载入，可再点已发件箱重试"},
        {"the drafts chosen", kFolderChosen, 2, "网络繁忙：草稿件箱未载入，可再点草稿件箱重试"},
        {"the next page", kNextPage, 1, "网络繁忙：已发件箱未载入，可再点已发件箱重试"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui_->boxes.clear();
        TDlgMail& w = Open(false, k.asked == kAtOpen);
        if (k.asked == kFolderChosen) {
            ASSERT_TRUE(services_->Kill());
            ClickFolder(w, k.folder);
        } else if (k.asked == kNextPage) {
            ASSERT_EQ(w.List().GetItemCount(), TDlgMail::kPageRows) << "the demo account has a second page";
            ASSERT_TRUE(services_->Kill());
            veneer::testing::Press(w.NextButton());
        }
        Quiet();
        ASSERT_EQ(w.CurrentFolder(), k.folder);
        EXPECT_EQ(ui_->boxes, std::vector<std::string>{k.words}) << "the failed page says nothing";
        EXPECT_EQ(w.List().GetItemCount(), 0) << "rows shown that are not the page asked for";
        if (k.asked == kAtOpen) {
            EXPECT_EQ(FolderText(w, 1), "已发件箱 （？）");
            EXPECT_EQ(FolderText(w, 2), "草稿件箱 （？）");
        }

        StartAgain();
        ClickFolder(w, k.folder);
        Quiet();
        size_t rows = 0;
        if (k.folder == 1) {
            std::list<MAIL_TASK> page;
            MailSvcGetTaskList(page);
            rows = page.size();
        } else {
            std::list<MAIL_MSG> page;
            MailSvcGetMsgList(page);
            rows = std::min<size_t>(page.size(), TDlgMail::kPageStep);
        }
        EXPECT_GT(rows, 0u);
        EXPECT_EQ(static_cast<size_t>(w.List().GetItemCount()), rows) << "the click again brought no page";
        EXPECT_EQ(ui_->boxes.size(), 1u);
        int counters[2] = {0, 0};
        MailSvcGetMsgCount(counters);
        EXPECT_GT(counters[0], 0);
        EXPECT_EQ(FolderText(w, 1), "已发件箱 （" + std::to_string(counters[0]) + "）");
        EXPECT_EQ(FolderText(w, 2), "草稿件箱 （" + std::to_string(counters[1]) + "）");
        plugin_.reset();
    }
}

// A sent mail double-clicked, or its 详情>>, with the services killed: the content or the
// statistics failed, and the composer opened with an empty body, or the report with blank
// figures, as if that were the mail or its report. The manager says what did not open; asked
// again once the services are back, the window opens with what the services hold.
TEST_F(FrozenServicesTest, ASentMailOrItsReportThatFailedOpensNothingEmpty) {
    struct Case {
        const char* what;
        bool details;  // 详情>> of the first row, else the row double-clicked
        const char* words;
    };
    const Case cases[] = {
        {"a sent mail opened", false, "网络繁忙：邮件未能打开，可再双击该邮件重试"},
        {"its report opened", true, "网络繁忙：统计报告未载入，可再点详情>>重试"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ui_->boxes.clear();
        TDlgMail& w = Open();
        ASSERT_GT(w.List().GetItemCount(), 0);
        auto opened = [&] { return Opened(w, k.details); };
        // The body, or the report's count of mails sent.
        auto shownData = [&] {
            CString text;
            if (opened() && k.details) w.Report()->GetDlgItemText(6035, text);
            else if (opened()) w.Composer()->Editor().GetDocumentBody(text, 1);
            return std::string(static_cast<const char*>(text));
        };
        auto ask = [&] { OpenFirstRow(w, k.details); };

        ASSERT_TRUE(services_->Kill());
        ask();
        Quiet();
        EXPECT_EQ(ui_->boxes, std::vector<std::string>{k.words});
        EXPECT_FALSE(opened()) << "opened showing \"" << shownData() << "\"";

        StartAgain();
        ask();
        ASSERT_TRUE(Until(opened)) << "asked again, nothing opens";
        EXPECT_TRUE(Until([&] { return !shownData().empty(); })) << "opened without what the services hold";
        EXPECT_EQ(ui_->boxes.size(), 1u);
        plugin_.reset();
    }
}

}  // namespace
}  // namespace letterbox
