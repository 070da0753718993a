// A mail as a user makes it: the manager's buttons pressed, the title and the body typed through
// the display's input, sent through the in-process services; then what the sent box, the report
// and the composer show, and what the server stored.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "letterbox/mail_flat.h"
#include "letterbox/testing/manager_fixture.h"
#include "letterbox/ui/kept_mail.h"
#include "letterbox/ui/mail_hook.h"
#include "platform/afx/winapp.h"
#include "platform/testing/time_zone_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/keys.h"

namespace letterbox {
namespace {

namespace hl = platform::ui::headless;
using platform::ui::PumpPending;

// The main window a quit would close, recording the composer's answers to the end it asked for:
// the end goes on (`closes`), or it was refused (`refusals`).
struct QuitRecorder {
    static inline int closes = 0, refusals = 0;
    static HWND Window() {
        static const bool registered = [] {
            WNDCLASSA cls{};
            cls.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                if (m == WM_ENDSESSION) return ++(wp ? closes : refusals), 0;
                return DefWindowProcA(h, m, wp, lp);
            };
            cls.lpszClassName = "QuitRecorder";
            return RegisterClassA(&cls) != 0;
        }();
        return registered ? CreateWindowExA(0, "QuitRecorder", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            nullptr, nullptr)
                          : nullptr;
    }
};

class TypedMailTest : public testing::ManagerFixture {
protected:
    static constexpr int kGroup = 93;

    void SetUp() override {
        ManagerFixture::SetUp();
        // The editor starts from the program folder's empty page, as the product ships it.
        std::error_code ec;
        std::filesystem::copy_file(LETTERBOX_PROGRAM_DIR "/clear.html", config_.File("clear.html"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        for (int i = 1; i <= 3; ++i)
            services::AddClassAddress(server(), kGroup, "r" + std::to_string(i) + "@x.test", "r" + std::to_string(i), 4000 + i);
    }

    // A press of a skinned control at its middle, as a mouse does it; presses are a second apart
    // so that two never make a double click.
    void Press(CWnd& owner, veneer::TCtrl& ctrl) {
        display.clock.Advance(1000);
        const CPoint at = ctrl.GetRect().CenterPoint();
        hl::Click(owner.m_hWnd, at.x, at.y);
        PumpPending();
    }
    void ClickInto(CWnd& wnd) {
        display.clock.Advance(1000);
        CRect rc;
        wnd.GetClientRect(&rc);
        hl::Click(wnd.m_hWnd, rc.left + 10, rc.top + 10);
        PumpPending();
    }
    void TypeText(const char* gbk) {
        hl::Type(gbk);
        PumpPending();
    }
    void Enter() {
        hl::KeyPress(VK_RETURN);
        PumpPending();
    }
    // A key as the program's own loop hands it on: a dialog's keys (Enter, Esc) first to the
    // dialog it is in.
    void KeyThroughTheLoop(UINT key) {
        hl::KeyPress(key);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (AfxPreTranslateMessage(&m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    // The manager's "new" pressed; the recipients as the address book hands them over.
    TDlgNewMail& NewMail(TDlgMail& w) {
        Press(w, w.NewButton());
        EXPECT_TRUE(Until([&] { return w.Composer() && w.Composer()->m_hWnd && w.Composer()->Editor().IsDesignMode(); }));
        TDlgNewMail& c = *w.Composer();
        MAIL_GROUP g{};
        g.id = kGroup;
        SetField(g.name, "好友");
        c.SetRecipients(&g);
        return c;
    }
    // Title and body typed, the body's lines ended with Enter.
    void TypeMail(TDlgNewMail& c, const char* title, const std::vector<const char*>& lines) {
        ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
        TypeText(title);
        ClickInto(c.Editor());
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) Enter();
            TypeText(lines[i]);
        }
    }
    bool Idle(TDlgMail& w) { return w.Mailing() == MailingState::kIdle && w.Busy() == 0; }
    void SendAndWait(TDlgMail& w, TDlgNewMail& c) {
        Press(c, c.SendButton());
        ASSERT_TRUE(Until([&] { return Idle(w) && w.Progress().m_hWnd && w.Progress().Position() == 100; }));
        Quiet();
    }
    // The mail the mailing marked sent, as the client stored it.
    std::unique_ptr<MAIL_MSG> SentMail() {
        auto mail = std::make_unique<MAIL_MSG>();
        const auto marks = Log(Path("url_update_email_status"));
        if (!marks.empty()) MailSvcGetMsg(mail.get(), std::atoi(marks.back().Param("eid").c_str()));
        return mail;
    }
    int RowOfTask(TDlgMail& w, int taskId) {
        for (int r = 0; r < w.List().GetItemCount(); ++r)
            if (static_cast<int>(w.List().GetItemData(r)) == taskId) return r;
        return -1;
    }
    std::string Cell(TDlgMail& w, int row, int col) { return static_cast<const char*>(w.List().GetItemText(row, col)); }
    std::string Field(CWnd& wnd, int id) {
        CString t;
        wnd.GetDlgItemText(id, t);
        return static_cast<const char*>(t);
    }
    MAIL_TASK Task(int taskId) {
        std::list<MAIL_TASK> tasks;
        MailSvcGetTaskList(tasks);
        for (const MAIL_TASK& t : tasks)
            if (t.taskId == taskId) return t;
        return MAIL_TASK{};
    }
    void ClickTreeItem(TDlgMail& w, int data) {
        CRect rc;
        w.Tree().GetItemRect(w.FindFolderItem(w.Tree().GetRootItem(), data), &rc, TRUE);
        display.clock.Advance(1000);
        hl::Click(w.Tree().m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
        PumpPending();
    }
    // A click on the link cell of the task's row in that column.
    void ClickCell(TDlgMail& w, int taskId, int column) {
        CRect rc;
        w.List().CellAt(RowOfTask(w, taskId), column)->GetWindowRect(&rc);
        w.ScreenToClient(&rc);
        display.clock.Advance(1000);
        hl::Click(w.m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    }
    // The report of the task's row, opened through its "详情>>" link.
    void ShowReport(TDlgMail& w, int taskId) {
        ClickCell(w, taskId, 6);
        ASSERT_TRUE(Until([&] { return w.Report() && w.Report()->TaskId() == taskId; }));
        Quiet();
    }
    bool Asked(const char* text) {
        for (const std::string& b : ui->boxes)
            if (b == text) return true;
        return false;
    }
    // The titles of the user's mails the server stores.
    std::vector<std::string> StoredTitles() {
        std::vector<std::string> titles;
        std::lock_guard<std::mutex> lock(server().StateMutex());
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(server().State(), "SELECT title FROM mail_msgs WHERE uid = ?", -1, &q, nullptr);
        sqlite3_bind_int(q, 1, kUser);
        while (sqlite3_step(q) == SQLITE_ROW) titles.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        return titles;
    }
};

// One Enter is one line break; a title with "&" reads as typed in the sent box and the report;
// the sent box and the report show the mailing's times, never 1970 for a time not yet set.
TEST_F(TypedMailTest, ATypedMailIsStoredAndListedAsWritten) {
    platform::testing::ScopedTimeZone zone("UTC");
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = NewMail(w);
    TypeMail(c, "春季&新品", {"第一行", "第二行"});
    SendAndWait(w, c);

    const auto mail = SentMail();
    EXPECT_STREQ(mail->title, "春季%LM#R@新品") << "the server keeps the marker";
    EXPECT_STREQ(mail->content, "<body><p>第一行</p><p>第二行</p></body>") << "one Enter, one new paragraph";

    // The user presses 确定 under "邮件发送成功", leaves the composer and reads the sent box.
    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    Press(c, c.ExitButton());
    ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    const int taskId = std::atoi(Log(Path("url_update_email_status")).back().Param("taskid").c_str());
    ASSERT_TRUE(Until([&] { return RowOfTask(w, taskId) >= 0; }));
    Quiet();
    const MAIL_TASK task = Task(taskId);
    ASSERT_GT(task.sendTime, 0);
    ASSERT_EQ(task.endTime, 0) << "the delivery service has not ended it";
    EXPECT_EQ(Cell(w, RowOfTask(w, taskId), 1), "春季&新品");
    EXPECT_EQ(Cell(w, RowOfTask(w, taskId), 3), ListTime(task.sendTime)) << "not ended yet: when it was sent";
    ShowReport(w, taskId);
    EXPECT_EQ(Field(*w.Report(), 6030), "春季&新品");
    EXPECT_EQ(Field(*w.Report(), 6032), ListTime(task.sendTime));
    EXPECT_EQ(Field(*w.Report(), 6034), "") << "no end time yet";
    ClickInto(*w.Report()->GetDlgItem(6029));  // 退出
    ASSERT_TRUE(Until([&] { return w.Report() == nullptr; }));

    // Ended: the sent box, looked at again, and the report show when sending ended.
    services::AdvanceMailTasks(server());
    services::AdvanceMailTasks(server());
    ClickTreeItem(w, 2);
    Quiet();
    ClickTreeItem(w, 1);
    ASSERT_TRUE(Until([&] { return RowOfTask(w, taskId) >= 0 && Task(taskId).endTime > 0; }));
    Quiet();
    const MAIL_TASK ended = Task(taskId);
    EXPECT_EQ(Cell(w, RowOfTask(w, taskId), 3), ListTime(ended.endTime));
    EXPECT_EQ(ListTime(ended.endTime).find("1970"), std::string::npos);
    ShowReport(w, taskId);
    EXPECT_EQ(Field(*w.Report(), 6032), ListTime(ended.sendTime));
    EXPECT_EQ(Field(*w.Report(), 6034), ListTime(ended.endTime));
}

// A report left open while the mailing ends: its 刷新 shows when sending ended, as a client
// started afresh would.
TEST_F(TypedMailTest, TheReportsRefreshShowsTheEndOfAMailingThatEndedMeanwhile) {
    platform::testing::ScopedTimeZone zone("UTC");
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = NewMail(w);
    TypeMail(c, "秋季新品", {"正文"});
    SendAndWait(w, c);
    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    Press(c, c.ExitButton());
    ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    const int taskId = std::atoi(Log(Path("url_update_email_status")).back().Param("taskid").c_str());
    ASSERT_TRUE(Until([&] { return RowOfTask(w, taskId) >= 0; }));
    Quiet();
    ShowReport(w, taskId);
    ASSERT_EQ(Field(*w.Report(), 6034), "");

    services::AdvanceMailTasks(server());
    services::AdvanceMailTasks(server());
    ClickInto(*w.Report()->GetDlgItem(IDC_ST_REFRESH));
    ASSERT_TRUE(Until([&] { return !Field(*w.Report(), 6034).empty(); })) << "the end time stays blank";
    Quiet();
    ASSERT_GT(Task(taskId).endTime, 0);
    EXPECT_EQ(Field(*w.Report(), 6034), ListTime(Task(taskId).endTime));
}

// A mailing that ended while the sent box was shown: the row's 刷新 says 发送完成, and the report
// opened from that row shows when sending ended, as the report's own 刷新 would.
TEST_F(TypedMailTest, AReportOpenedOnARowThatSaysDoneShowsTheEndTime) {
    platform::testing::ScopedTimeZone zone("UTC");
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = NewMail(w);
    TypeMail(c, "冬季新品", {"正文"});
    SendAndWait(w, c);
    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    Press(c, c.ExitButton());
    ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    const int taskId = std::atoi(Log(Path("url_update_email_status")).back().Param("taskid").c_str());
    ASSERT_TRUE(Until([&] { return RowOfTask(w, taskId) >= 0; }));
    Quiet();

    services::AdvanceMailTasks(server());
    services::AdvanceMailTasks(server());
    ClickCell(w, taskId, 5);  // the row's 刷新
    ASSERT_TRUE(Until([&] { return Cell(w, RowOfTask(w, taskId), 4) == "发送完成"; }));
    Quiet();
    ASSERT_EQ(Task(taskId).endTime, 0) << "the row's status came without the page";

    ShowReport(w, taskId);
    ASSERT_TRUE(Until([&] { return Task(taskId).endTime > 0; })) << "the page was not asked again";
    Quiet();
    EXPECT_EQ(Field(*w.Report(), 6034), ListTime(Task(taskId).endTime)) << "the end time is blank until 刷新";
}

// The quit's draft save belongs to that quit: refused, or not answered in time, it is over. The
// typed mail is kept on disk for the next sign-in and the quit goes on once, as asked; when even
// the disk refuses, the program says so and stays with the mail open. A later save that the
// server stores never ends the program.
TEST_F(TypedMailTest, AQuitWhoseDraftWasNotStoredNeverEndsTheProgramLater) {
    int& closes = QuitRecorder::closes;
    int& refusals = QuitRecorder::refusals;
    const HWND main = QuitRecorder::Window();
    ASSERT_NE(main, nullptr);
    TDlgMail& w = Open();
    Quiet();
    const std::filesystem::path kept = config_.File("users/" + std::to_string(kUser) + "/unsent_mail");
    const struct Case {
        const char* name;
        bool refused;      // the server refuses the save, else it does not answer in time
        bool diskRefuses;  // the mail cannot be kept on disk either
        bool losesMail;    // and the user then chooses to end anyway
    } cases[] = {{"refused", true, false, false}, {"unanswered", false, false, false},
                 {"refused, no disk, the program kept", true, true, false},
                 {"unanswered, no disk, the mail given up", false, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        closes = refusals = 0;
        std::filesystem::remove_all(kept);
        std::filesystem::create_directories(kept.parent_path());
        // A file where the folder would be: nothing can be kept there.
        if (k.diskRefuses) std::ofstream(kept) << "in the way";
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, k.name, {"正文"});
        if (k.refused)
            controls().Script(Path("url_lmr_email_ctx"), services::ScriptedReply::Of(200, "0"), 1);
        else
            controls().HoldGate(true);
        // The program is to end; "是否保存草稿?" is answered 确定.
        ui->boxes.clear();
        ui->boxAnswer = IDOK;
        ui->boxPressed = 0;
        EXPECT_EQ(c.SendMessage(WM_QUERYENDSESSION, reinterpret_cast<WPARAM>(main), 0), FALSE);
        ASSERT_TRUE(Asked("是否保存草稿?"));
        ASSERT_TRUE(c.ClosingWhenStored());
        // Where neither the server nor the disk takes the mail, the user is asked which to lose.
        ui->boxPressed = k.losesMail ? 0 : 1;
        ui->boxAnswer = k.losesMail ? IDOK : IDCANCEL;
        const char* keptWords = "草稿未能保存到服务器，已保存在本机，下次登录后将存入草稿件箱。";
        if (k.refused) {
            const char* lostWords = "草稿未能保存到服务器，也未能保存到本机，退出后这封邮件将丢失。\r\n是否仍要退出?";
            ASSERT_TRUE(Until([&] { return Asked(k.diskRefuses ? lostWords : keptWords); }));
            EXPECT_FALSE(Asked("邮件保存失败!")) << "told twice";
        } else {
            for (UINT t = 0; t <= TDlgNewMail::kQuitSaveBoundMs; t += 500) {
                display.clock.Advance(500);
                PumpPending();
            }
            EXPECT_TRUE(Asked(k.diskRefuses ? "服务器没有及时答复，草稿可能未保存；也未能保存到本机，退出后这封邮件可能丢失。"
                                              "\r\n是否仍要退出?"
                                            : "服务器没有及时答复，草稿是否已保存尚不知道；已保存在本机，下次登录后将存入草稿件箱，不会重复。"));
            // The manager's own bound on the save leaves the words to the quit.
            EXPECT_FALSE(Asked("服务器没有及时答复：是否已保存尚不知道，可再点保存重试")) << "told twice";
        }
        PumpPending();
        const bool goesOn = !k.diskRefuses || k.losesMail;
        EXPECT_EQ(closes, goesOn ? 1 : 0) << "the quit did not go on once the mail was kept or given up, or went on unkept";
        EXPECT_EQ(refusals, goesOn ? 0 : 1) << "the program was kept and the closing window not told the end is off";
        if (k.losesMail) {
            // Asked again (the end goes on): the mail the user gave up asks nothing more.
            ui->boxes.clear();
            EXPECT_EQ(c.SendMessage(WM_QUERYENDSESSION, reinterpret_cast<WPARAM>(main), 0), TRUE);
            EXPECT_FALSE(Asked("是否保存草稿?"));
        }
        ui->boxAnswer = IDOK;
        ui->boxPressed = 0;
        const std::string keptFile = c.KeptPath();
        if (!k.diskRefuses) {
            ASSERT_FALSE(c.KeptPath().empty());
            EXPECT_TRUE(std::filesystem::exists(c.KeptPath()));
            // Asked again (the program's close that the quit sent comes back): the kept mail
            // lets the session end without a second question.
            ui->boxes.clear();
            EXPECT_EQ(c.SendMessage(WM_QUERYENDSESSION, reinterpret_cast<WPARAM>(main), 0), TRUE);
            EXPECT_FALSE(Asked("是否保存草稿?"));
        }
        if (!k.refused) {
            controls().HoldGate(false);
            ASSERT_TRUE(Until([&] { return Asked("邮件保存成功!"); }));
            // The late answer: the server holds the mail, and the disk no longer keeps it.
            if (!k.diskRefuses) {
                EXPECT_FALSE(std::filesystem::exists(keptFile));
            }
        }
        Quiet();
        closes = refusals = 0;
        EXPECT_FALSE(c.ClosingWhenStored());
        // Later the user saves the mail, and the server stores it: the program stays.
        ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
        TypeText("改");
        ui->boxes.clear();
        Press(c, c.SaveButton());
        ASSERT_TRUE(Until([&] { return Idle(w) && Asked("邮件保存成功!"); }));
        Quiet();
        PumpPending();
        EXPECT_EQ(closes, 0) << "a later save ended the program";
        // Stored as it stands: nothing is kept for the next sign-in.
        EXPECT_TRUE(c.KeptPath().empty());
        ui->boxAnswer = IDCANCEL;
        ui->boxPressed = 1;
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    }
    DestroyWindow(main);
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
}

// The display goes while a mail is typed and the draft service holds its answer: nobody can be
// asked and the program does not wait, so the mail is kept on disk, privately, under the key of
// the save that went out. The account's next sign-in stores it under that key (the held save
// arrived meanwhile: still one draft), says so, and removes it from the disk.
TEST_F(TypedMailTest, AMailTypedWhenTheDisplayGoesIsKeptAndStoredOnceAtTheNextSignIn) {
    const std::filesystem::path kept = config_.File("users/" + std::to_string(kUser) + "/unsent_mail");
    const auto keptFiles = [&] {
        std::vector<std::filesystem::path> files;
        std::error_code none;
        for (const auto& e : std::filesystem::directory_iterator(kept, none)) files.push_back(e.path());
        return files;
    };
    const auto drafts = [&] { return StoredTitles(); };
    const size_t before = drafts().size();
    {
        TDlgMail& w = Open();
        Quiet();
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, "显示器没了", {"正文"});
        controls().HoldGate(true);
        // The host's word when the display is gone.
        EXPECT_EQ(c.SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL), TRUE);
        ASSERT_EQ(keptFiles().size(), 1u) << "the typed mail was not kept on disk";
        EXPECT_EQ(std::filesystem::status(keptFiles()[0]).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        ASSERT_TRUE(Until([&] { return controls().Gate().inside > 0; })) << "the save did not go out";
        // The session ends with the answer still held.
        plugin.reset();
        controls().HoldGate(false);
        ASSERT_TRUE(Until([&] { return drafts().size() == before + 1; })) << "the held save was not stored";
    }
    // The next sign-in.
    ui->boxes.clear();
    Open();
    ASSERT_TRUE(Until([&] {
        display.clock.Advance(10);
        return Asked("上次退出时未能保存到服务器的邮件“显示器没了”已存入草稿件箱。");
    })) << "the kept mail was not stored or not told";
    EXPECT_TRUE(keptFiles().empty()) << "the stored mail is still kept";
    const std::vector<std::string> titles = drafts();
    EXPECT_EQ(titles.size(), before + 1) << "the mail was stored twice";
    EXPECT_EQ(std::count(titles.begin(), titles.end(), std::string("显示器没了")), 1);
}

// At sign-in only the user's own kept mails are stored: regular files of theirs, not through a
// link, in a folder nobody else can write (nor the account's folder above it, nor the user data's
// above that), no larger than a mail the server can hold. What can
// never be stored is renamed aside once and the user told; a folder that is not the user's alone
// is told of and neither read nor written. The user's own mail beside the others is stored.
TEST_F(TypedMailTest, OnlyTheUsersOwnKeptMailsAreStoredAndTheRestSetAsideOnce) {
    namespace fs = std::filesystem;
    const fs::path kept = config_.File("users/" + std::to_string(kUser) + "/unsent_mail");
    const fs::path outside = config_.File("elsewhere.mail");
    const fs::path users = kept.parent_path().parent_path();
    const fs::path account = kept.parent_path();
    const fs::path otherAccount = users / std::to_string(kUser + 1);
    const uid_t stranger = ::geteuid() + 4242;
    // The user data as a case found it: the account's own folder, nobody else's, closed.
    const auto restore = [&] {
        std::error_code ignored;
        if (fs::is_symlink(account)) fs::remove(account, ignored);
        fs::remove_all(otherAccount, ignored);
        ::chmod(users.c_str(), 0700);
    };
    const auto keep = [](const char* key, const std::string& title, size_t contentBytes = 4) {
        KeptMail mail;
        mail.key = key;
        mail.cateId = kGroup;
        mail.cateName = "好友";
        mail.title = title;
        mail.content = std::string(contentBytes, 'x');
        std::string path;
        EXPECT_TRUE(KeepMail(kUser, mail, &path));
        return fs::path(path);
    };
    const struct Case {
        const char* name;
        // Plants the stranger's file (its name in the folder) beside the user's own; false: the
        // case cannot be made here.
        std::function<bool(std::string& planted)> plant;
        bool folderNotOurs;  // the whole folder is refused, the user's own mail with it
        bool keptThereLater;   // a typed mail is kept there afterwards (the user's folder closed first)
    } cases[] = {
        {"a link to a mail outside",
         [&](std::string& planted) {
             fs::rename(keep("a1", "link"), outside);
             planted = (kept / "a2.mail").string();
             return ::symlink(outside.c_str(), planted.c_str()) == 0;
         },
         false, true},
        {"another user's file",
         [&](std::string& planted) {
             planted = keep("b1", "stranger's").string();
             return ::chown(planted.c_str(), stranger, static_cast<gid_t>(-1)) == 0;
         },
         false, true},
        {"larger than any mail",
         [&](std::string& planted) { return !(planted = keep("c1", "large", 1 << 20).string()).empty(); }, false, true},
        {"a title longer than the server's",
         [&](std::string& planted) { return !(planted = keep("d1", std::string(300, 't')).string()).empty(); }, false,
         true},
        {"not a kept mail",
         [&](std::string& planted) {
             planted = (kept / "e1.mail").string();
             return static_cast<bool>(std::ofstream(planted) << "something else");
         },
         false, true},
        {"a folder another user owns, open to all",
         [&](std::string& planted) {
             planted = keep("f1", "planted").string();
             return ::chown(planted.c_str(), stranger, static_cast<gid_t>(-1)) == 0 &&
                    ::chown(kept.c_str(), stranger, static_cast<gid_t>(-1)) == 0 && ::chmod(kept.c_str(), 0777) == 0;
         },
         true, false},
        {"a folder others can write",
         [&](std::string& planted) {
             planted = keep("g1", "planted").string();
             return ::chmod(kept.c_str(), 0777) == 0;
         },
         true, true},
        // Whoever can write the user data's folder can put a link (or another account's folder,
        // renamed) in the place of the account's: its mails would be listed and stored as this
        // account's drafts, and this account's mails written into its folder.
        {"the account's folder a link to another account's",
         [&](std::string& planted) {
             planted = keep("h1", "another account's").string();
             fs::rename(account, otherAccount);
             planted = (otherAccount / "unsent_mail" / fs::path(planted).filename()).string();
             return ::symlink(otherAccount.c_str(), account.c_str()) == 0;
         },
         true, false},
        {"the user data's folder others can write",
         [&](std::string& planted) {
             planted = keep("i1", "planted").string();
             return ::chmod(users.c_str(), 0777) == 0;
         },
         true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::error_code ignored;
        restore();
        fs::remove_all(kept, ignored);
        fs::remove(outside, ignored);
        // A key of its own: the server answers a key it knows with the mail stored under it.
        const fs::path own = keep(("0123456789abcde" + std::to_string(&k - cases)).c_str(), k.name);
        std::string planted;
        if (!k.plant(planted)) {
            // Giving a file away takes root.
            std::printf("skipped, %s: %s\n", k.name, std::strerror(errno));
            continue;
        }
        const std::vector<std::string> before = StoredTitles();
        ui->boxes.clear();
        Open();
        const char* told = k.folderNotOurs ? "其他用户也能改写" : "无法存入草稿件箱";
        const auto toldOf = [&](const char* words) {
            return std::count_if(ui->boxes.begin(), ui->boxes.end(),
                                 [&](const std::string& b) { return b.find(words) != std::string::npos; });
        };
        EXPECT_TRUE(Until([&] {
            display.clock.Advance(10);
            return toldOf(told) > 0;
        })) << "nothing told";
        Quiet();
        const std::vector<std::string> after = StoredTitles();
        EXPECT_EQ(after.size(), before.size() + (k.folderNotOurs ? 0 : 1)) << "stored what is not the user's";
        EXPECT_EQ(std::count(after.begin(), after.end(), std::string(k.name)), k.folderNotOurs ? 0 : 1);
        if (k.folderNotOurs) {
            EXPECT_TRUE(fs::exists(planted)) << "changed a folder that is not the user's alone";
        } else {
            EXPECT_FALSE(fs::exists(own)) << "the user's own mail was not stored";
            EXPECT_FALSE(fs::is_symlink(planted) || fs::exists(planted)) << "not set aside";
            EXPECT_TRUE(fs::is_symlink(planted + ".unstored") || fs::exists(planted + ".unstored"));
        }
        // The window opened again lists the folder again: nothing more is stored or told.
        ui->boxes.clear();
        plugin->PluginOnCallPlugin("showplugin", "", &handle);
        for (int i = 0; i < 20; ++i) {
            display.clock.Advance(10);
            PumpPending();
        }
        Quiet();
        EXPECT_EQ(toldOf(told), 0) << "told again";
        EXPECT_EQ(StoredTitles().size(), after.size());
        // A mail typed now, kept for the next sign-in as when the display goes.
        const auto files = [&] { return std::distance(fs::directory_iterator(kept), fs::directory_iterator()); };
        const auto held = files();
        TDlgNewMail& c = NewMail(plugin->MainWindow());
        TypeMail(c, "留到下次", {"正文"});
        EXPECT_EQ(c.KeepTyped(), k.keptThereLater);
        EXPECT_EQ(files(), held + (k.keptThereLater ? 1 : 0));
        if (k.keptThereLater) {
            EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        }
        plugin.reset();
    }
    restore();
    std::error_code ignored;
    fs::remove_all(kept, ignored);
}

// The program is to end with a mail typed to no recipients (none can be chosen while the
// services are away), and its draft is asked for: no draft is saved without recipients, so the
// mail is kept on disk for the account's next sign-in and the end goes on; when the disk refuses
// it too, the user chooses between the program and the mail.
TEST_F(TypedMailTest, AMailWithoutRecipientsIsKeptOnDiskWhenTheProgramEnds) {
    TDlgMail& w = Open();
    Quiet();
    const std::filesystem::path kept = config_.File("users/" + std::to_string(kUser) + "/unsent_mail");
    const struct Case {
        const char* name;
        bool diskRefuses;
        bool losesMail;  // asked, the user ends anyway
        bool displayGone = false;  // nobody can be asked: kept without a word
    } cases[] = {{"kept on disk", false, false}, {"no disk, the mail given up", true, true},
                 {"no disk, the program kept", true, false}, {"the display gone", false, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::filesystem::remove_all(kept);
        std::filesystem::create_directories(kept.parent_path());
        if (k.diskRefuses) std::ofstream(kept) << "in the way";
        Press(w, w.NewButton());
        ASSERT_TRUE(Until([&] { return w.Composer() && w.Composer()->m_hWnd && w.Composer()->Editor().IsDesignMode(); }));
        TDlgNewMail& c = *w.Composer();
        TypeMail(c, k.name, {"正文"});
        // "是否保存草稿?" is answered 确定, the question that follows as the case says.
        ui->boxes.clear();
        SetMessageBoxScript([&](const char* text, int, int* pressed) {
            ui->boxes.emplace_back(text);
            const bool ok = ui->boxes.back() == "是否保存草稿?" || k.losesMail;
            if (pressed) *pressed = ok ? 0 : 1;
            return ok ? IDOK : IDCANCEL;
        });
        const size_t saves = Log(Path("url_lmr_email_ctx")).size();
        EXPECT_EQ(c.SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP | (k.displayGone ? ENDSESSION_CRITICAL : 0)),
                  k.diskRefuses && !k.losesMail ? FALSE : TRUE);
        SetMessageBoxScript([this](const char* text, int, int* pressed) {
            ui->boxes.emplace_back(text);
            if (pressed) *pressed = ui->boxPressed;
            return ui->boxAnswer;
        });
        EXPECT_FALSE(Asked("请选择收件人！")) << "the end was stopped for the recipients";
        if (k.displayGone) {
            EXPECT_TRUE(ui->boxes.empty()) << "asked with nobody to answer: " << ui->boxes.front();
            ASSERT_FALSE(c.KeptPath().empty());
            EXPECT_TRUE(std::filesystem::is_regular_file(c.KeptPath()));
        } else if (k.diskRefuses) {
            EXPECT_TRUE(Asked("邮件没有选择收件人，现在不能保存为草稿；也未能保存到本机，退出后这封邮件将丢失。\r\n是否仍要退出?"));
        } else {
            EXPECT_TRUE(Asked("邮件没有选择收件人，现在不能保存为草稿；已保存在本机，下次登录后将存入草稿件箱。"));
            ASSERT_FALSE(c.KeptPath().empty());
            EXPECT_TRUE(std::filesystem::is_regular_file(c.KeptPath()));
        }
        Quiet();
        EXPECT_EQ(Log(Path("url_lmr_email_ctx")).size(), saves) << "a draft without recipients was asked of the server";
        ui->boxAnswer = IDCANCEL;
        ui->boxPressed = 1;
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    }
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
}

// After a send or a save the server holds the mail as it stands: exit closes without offering it
// as a draft, so no copy lands in the drafts; a change typed since is offered.
TEST_F(TypedMailTest, ExitOffersADraftOnlyForWhatTheServerDoesNotHold) {
    TDlgMail& w = Open();
    Quiet();
    struct Case {
        const char* name;
        bool send;           // send, else a plain save
        const char* typedAfter;  // typed into the title afterwards, "" for nothing
        bool asked;
    } cases[] = {
        {"sent, unchanged", true, "", false},
        {"saved, unchanged", false, "", false},
        {"saved, then changed", false, "改", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui->boxes.clear();
        ui->boxAnswer = IDCANCEL;
        ui->boxPressed = 1;
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, k.name, {"正文"});
        const size_t saves = Log(Path("url_lmr_email_ctx")).size();
        if (k.send) {
            SendAndWait(w, c);
            // The user reads "邮件发送成功" and presses 确定.
            ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
            EXPECT_FALSE(w.Progress().IsWindowVisible());
        } else {
            Press(c, c.SaveButton());
            ASSERT_TRUE(Until([&] { return Idle(w) && Asked("邮件保存成功!"); }));
            Quiet();
        }
        if (*k.typedAfter) {
            ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
            TypeText(k.typedAfter);
        }
        ui->boxes.clear();
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
        EXPECT_EQ(Asked("是否保存草稿?"), k.asked);
        Quiet();
        EXPECT_EQ(Log(Path("url_lmr_email_ctx")).size(), saves + 1) << "saved once, no copy";
    }
}

// A new mail is one draft from its first save on: each later 保存, changed or not, updates that
// draft, and 发送 sends that draft, so the drafts folder lists the mail once, as last saved, and
// keeps no copy of a mail that went out.
TEST_F(TypedMailTest, ANewMailSavedAgainOrSentIsTheDraftItsFirstSaveMade) {
    TDlgMail& w = Open();
    Quiet();
    ClickTreeItem(w, 2);
    Quiet();
    const struct Case {
        const char* title;
        int saves;
        const char* typedBetween;  // typed into the title between the saves
        bool send;                 // then 发送
    } cases[] = {
        {"三次保存", 3, "", false},
        {"改后再存", 2, "改", false},
        {"存后发送", 1, "", true},
    };
    const auto draftRows = [&](const std::string& title) {
        int rows = 0;
        for (int r = 0; r < w.List().GetItemCount(); ++r) rows += Cell(w, r, 1) == title;
        return rows;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        ui->boxes.clear();
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, k.title, {"正文"});
        for (int i = 0; i < k.saves; ++i) {
            if (i > 0 && *k.typedBetween) {
                ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
                TypeText(k.typedBetween);
            }
            ui->boxes.clear();
            Press(c, c.SaveButton());
            ASSERT_TRUE(Until([&] { return Idle(w) && Asked("邮件保存成功!"); }));
            Quiet();
        }
        const std::string last = Field(c, IDC_NM_TITLE);
        if (k.send) {
            SendAndWait(w, c);
            ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
        }
        ui->boxAnswer = IDCANCEL;
        ui->boxPressed = 1;
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
        // The drafts folder as the user looks at it again.
        ClickTreeItem(w, 1);
        Quiet();
        ClickTreeItem(w, 2);
        Quiet();
        EXPECT_EQ(draftRows(last), k.send ? 0 : 1);
        if (last != k.title) {
            EXPECT_EQ(draftRows(k.title), 0) << "the text saved first is still a draft";
        }
    }
}

// Every road a typed mail can take out of the composer (保存 and 保存 again, 新建 from the manager
// or the main window over it, 发送 once and as a double press, 退出, ×, Esc, the program's quit,
// a sign-in again, the display gone) with and without a group and a body, the services up,
// refusing or not answering: the mail ends stored once on the server (mail_msgs), or kept once
// on disk for the next sign-in (unsent_mail), or, only on the user's word, dropped.
TEST_F(TypedMailTest, EveryRoadLeavesTheTypedMailStoredOnceKeptOnceOrDroppedOnTheUsersWord) {
    int& closes = QuitRecorder::closes;
    int& refusals = QuitRecorder::refusals;
    const HWND main = QuitRecorder::Window();
    ASSERT_NE(main, nullptr);
    TDlgMail& w = Open();
    Quiet();
    const std::filesystem::path keptFolder = config_.File("users/" + std::to_string(kUser) + "/unsent_mail");
    const auto keptCopies = [&](const std::string& title) {
        int n = 0;
        for (const KeptMailFile& k : KeptMails(kUser).mails) n += k.mail.title == title;
        return n;
    };
    const auto storedCopies = [&](const std::string& title) {
        const auto titles = StoredTitles();
        return static_cast<int>(std::count(titles.begin(), titles.end(), title));
    };
    const auto saved = [&](TDlgNewMail& c) {
        ui->boxes.clear();
        Press(c, c.SaveButton());
        ASSERT_TRUE(Until([&] { return Idle(w) && (Asked("邮件保存成功!") || Asked("邮件保存失败!")); }));
        Quiet();
    };
    const auto waitBound = [&] {
        for (UINT t = 0; t <= TDlgNewMail::kQuitSaveBoundMs; t += 500) {
            display.clock.Advance(500);
            PumpPending();
        }
    };
    enum Road { kSave, kSaveTwice, kSaveNewSave, kSaveMainNewSave, kSend, kSendTwice, kExit, kCross, kEsc, kQuit,
                kRelogin, kDisplayLost };
    enum Services { kUp, kRefusing, kFrozen };
    const struct Case {
        const char* title;
        Road road;
        bool group, body;
        Services services;
        bool drop;             // 取消 on "是否保存草稿?"
        int stored, kept;      // copies afterwards
        bool ends;             // a program's end went on
    } cases[] = {
        {"存", kSave, true, true, kUp, false, 1, 0, false},
        {"存两次", kSaveTwice, true, true, kUp, false, 1, 0, false},
        {"存后新建再存", kSaveNewSave, true, true, kUp, false, 1, 0, false},
        {"存后主窗新建再存", kSaveMainNewSave, true, true, kUp, false, 1, 0, false},
        {"发", kSend, true, true, kUp, false, 1, 0, false},
        {"连点发送", kSendTwice, true, true, kUp, false, 1, 0, false},
        {"退出存", kExit, true, true, kUp, false, 1, 0, false},
        {"退出不存", kExit, true, true, kUp, true, 0, 0, false},
        {"叉存", kCross, true, true, kUp, false, 1, 0, false},
        {"叉无群", kCross, false, true, kUp, false, 0, 1, false},
        {"叉拒绝", kCross, true, true, kRefusing, false, 0, 1, false},
        // The composer went with the bound, before the late answer could take the disk's copy
        // back: the same key, one draft once the disk's copy is stored.
        {"叉无答复", kCross, true, true, kFrozen, false, 1, 1, false},
        {"Esc存", kEsc, true, true, kUp, false, 1, 0, false},
        {"退出程序", kQuit, true, true, kUp, false, 1, 0, true},
        {"退出程序拒绝", kQuit, true, true, kRefusing, false, 0, 1, true},
        {"退出程序无答复", kQuit, true, true, kFrozen, false, 1, 0, true},
        {"重登无正文", kRelogin, true, false, kUp, false, 0, 1, true},
        {"重登无群", kRelogin, false, true, kUp, false, 0, 1, true},
        {"重登", kRelogin, true, true, kUp, false, 1, 0, true},
        {"显示器没了", kDisplayLost, true, true, kFrozen, false, 1, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        std::filesystem::remove_all(keptFolder);
        closes = refusals = 0;
        ui->boxAnswer = IDOK;
        ui->boxPressed = 0;
        ui->boxes.clear();
        TDlgNewMail& c = NewMail(w);
        if (!k.group) {
            MAIL_GROUP none{};
            c.SetRecipients(&none);
        }
        if (k.body) TypeMail(c, k.title, {"正文"});
        else {
            ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
            TypeText(k.title);
        }
        const std::string title = Field(c, IDC_NM_TITLE);
        if (k.services == kRefusing) controls().Script(Path("url_lmr_email_ctx"), services::ScriptedReply::Of(200, "0"), 1);
        if (k.services == kFrozen) controls().HoldGate(true);
        if (k.drop) {
            ui->boxAnswer = IDCANCEL;
            ui->boxPressed = 1;
        }
        bool composerStays = false;
        switch (k.road) {
            case kSave: ASSERT_NO_FATAL_FAILURE(saved(c)); break;
            case kSaveTwice:
                ASSERT_NO_FATAL_FAILURE(saved(c));
                ASSERT_NO_FATAL_FAILURE(saved(c));
                break;
            case kSaveNewSave:
            case kSaveMainNewSave:
                ASSERT_NO_FATAL_FAILURE(saved(c));
                // The saved box's end leaves the manager over the composer: 新建 to get back to it.
                w.SetForegroundWindow();
                PumpPending();
                if (k.road == kSaveNewSave) Press(w, w.NewButton());
                else {
                    w.PostMessage(WM_MAIL_NEW);
                    PumpPending();
                }
                ASSERT_EQ(w.Composer(), &c) << "新建 made a second composer";
                // The saved mail is decided: 新建 starts a second, empty one, a draft of its own.
                EXPECT_EQ(Field(c, IDC_NM_TITLE), "") << "the new mail does not start empty";
                {
                    const std::string second = std::string(k.title) + "二";
                    MAIL_GROUP g{};
                    g.id = kGroup;
                    SetField(g.name, "好友");
                    c.SetRecipients(&g);
                    TypeMail(c, second.c_str(), {"另一封"});
                    ASSERT_NO_FATAL_FAILURE(saved(c));
                    EXPECT_EQ(storedCopies(Field(c, IDC_NM_TITLE)), 1) << "the second mail is not one draft";
                }
                break;
            case kSend:
            case kSendTwice:
                if (k.road == kSendTwice) {
                    // Two presses in one breath: the second comes before the mailing's answers.
                    const CPoint at = c.SendButton().GetRect().CenterPoint();
                    display.clock.Advance(1000);
                    hl::Click(c.m_hWnd, at.x, at.y);
                    display.clock.Advance(400);
                    hl::Click(c.m_hWnd, at.x, at.y);
                    PumpPending();
                    ASSERT_TRUE(Until([&] { return Idle(w) && w.Progress().m_hWnd && w.Progress().Position() == 100; }));
                    Quiet();
                } else {
                    ASSERT_NO_FATAL_FAILURE(SendAndWait(w, c));
                }
                // "邮件发送成功" answered with Enter: the keyboard is the progress window's.
                EXPECT_TRUE(::GetFocus() && (::GetFocus() == w.Progress().m_hWnd || ::IsChild(w.Progress().m_hWnd, ::GetFocus())))
                    << "the keyboard is not the mailing window's";
                KeyThroughTheLoop(VK_RETURN);
                EXPECT_FALSE(w.Progress().IsWindowVisible()) << "Enter did not answer the mailing's window";
                break;
            case kExit: Press(c, c.ExitButton()); break;
            case kCross: Press(c, c.CloseButton()); break;
            case kEsc:
                ClickInto(*c.GetDlgItem(IDC_NM_TITLE));
                KeyThroughTheLoop(VK_ESCAPE);
                break;
            case kQuit:
            case kRelogin:
                // TRUE: the end goes on at once; else the composer answers WM_ENDSESSION later.
                if (c.SendMessage(WM_QUERYENDSESSION, reinterpret_cast<WPARAM>(main),
                                  ENDSESSION_CLOSEAPP | (k.road == kRelogin ? ENDSESSION_LOGOFF : 0)))
                    ++closes;
                composerStays = true;
                break;
            case kDisplayLost:
                EXPECT_EQ(c.SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL), TRUE);
                composerStays = true;
                break;
        }
        if (k.services == kFrozen) {
            ASSERT_TRUE(Until([&] { return controls().Gate().inside > 0; })) << "the save did not go out";
            if (k.road != kDisplayLost) waitBound();
            controls().HoldGate(false);
        }
        Quiet();
        PumpPending();
        if (composerStays) {
            if (k.road != kDisplayLost) {
                ASSERT_TRUE(Until([&] { return closes + refusals > 0; })) << "the end was never answered";
                EXPECT_EQ(closes, k.ends ? 1 : 0) << "the program's end did not go on";
            }
        } else if (k.road >= kExit) {
            ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; })) << "the composer did not close";
        }
        Quiet();
        EXPECT_EQ(storedCopies(title), k.stored) << "stored on the server";
        EXPECT_EQ(keptCopies(title), k.kept) << "kept on disk";
        if (k.road == kSendTwice) {
            EXPECT_FALSE(Asked("正在发送邮件，请稍后再发送!")) << "the second press was taken for a second send";
        }
        // What the disk kept is stored when the manager opens again: one mail, one copy.
        if (k.kept > 0) {
            plugin->PluginOnCallPlugin("showplugin", "", &handle);
            Until([&] { return keptCopies(title) == 0; }, 5000);
            Quiet();
            EXPECT_EQ(storedCopies(title) + keptCopies(title), 1) << "the disk's copy became a second draft";
        }
        if (w.Composer()) {
            std::filesystem::remove_all(keptFolder);
            ui->boxAnswer = IDCANCEL;
            ui->boxPressed = 1;
            // The manager's opening came over it: the composer brought forward (as from the task bar).
            w.Composer()->SetForegroundWindow();
            PumpPending();
            Press(*w.Composer(), w.Composer()->ExitButton());
            ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
            Quiet();
        }
    }
    DestroyWindow(main);
    std::error_code ignored;
    std::filesystem::remove_all(keptFolder, ignored);
}

// 新建 while the composer's close waits for its draft: the mail the close saves stays the one mail
// (the composer keeps it as it is), so the draft that lands late and the copy the bound kept on
// disk are one draft at the next sign-in.
TEST_F(TypedMailTest, NewWhileACloseWaitsForItsDraftLeavesOneDraft) {
    const std::string title = "等答复时新建";
    {
        TDlgMail& w = Open();
        Quiet();
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, title.c_str(), {"正文"});
        controls().HoldGate(true);
        ui->boxAnswer = IDOK;
        ui->boxPressed = 0;
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return controls().Gate().inside > 0; })) << "the save did not go out";
        ASSERT_TRUE(c.ClosingWhenStored());
        // The manager's 新建 while the close waits, the manager brought forward over the composer.
        w.SetForegroundWindow();
        PumpPending();
        Press(w, w.NewButton());
        PumpPending();
        ASSERT_EQ(w.Composer(), &c);
        EXPECT_EQ(Field(c, IDC_NM_TITLE), title);
        for (UINT t = 0; t <= TDlgNewMail::kQuitSaveBoundMs; t += 500) {
            display.clock.Advance(500);
            PumpPending();
        }
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; })) << "the close did not go on once the mail was kept";
        controls().HoldGate(false);
        ASSERT_TRUE(Until([&] {
            const auto t = StoredTitles();
            return std::count(t.begin(), t.end(), title) == 1;
        })) << "the held save was not stored";
        Quiet();
        plugin.reset();
    }
    // The next sign-in stores what the disk kept: the same mail, still one draft.
    Open();
    Quiet();
    ASSERT_TRUE(Until([&] {
        display.clock.Advance(10);
        PumpPending();
        return KeptMails(kUser).mails.empty();
    }));
    Quiet();
    const auto titles = StoredTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 1) << "the mail was stored twice";
}

// A draft (or a sent mail) opened over a typed mail replaces it: the mail meets the close's
// question first and is stored, kept on disk, or dropped only on the user's word; what the user
// keeps stays in the composer. 新建 asks nothing: what is typed stays.
TEST_F(TypedMailTest, OpeningADraftOverATypedMailAsksAsTheCloseDoes) {
    TDlgMail& w = Open();
    Quiet();
    ClickTreeItem(w, 2);
    Quiet();
    const std::filesystem::path kept = config_.File("users/" + std::to_string(kUser) + "/unsent_mail");
    const auto front = [&](CWnd& wnd) {
        wnd.SetForegroundWindow();
        PumpPending();
    };
    const auto answer = [&](int pressed) {
        ui->boxPressed = pressed;
        ui->boxAnswer = pressed == 0 ? IDOK : IDCANCEL;
    };
    // A mail sent, and the draft to open, saved and left; the drafts folder looked at again.
    {
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, "已发", {"发出的"});
        SendAndWait(w, c);
        ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    }
    {
        TDlgNewMail& c = NewMail(w);
        TypeMail(c, "旧稿", {"旧正文"});
        Press(c, c.SaveButton());
        ASSERT_TRUE(Until([&] { return Idle(w) && Asked("邮件保存成功!"); }));
        Quiet();
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
        ClickTreeItem(w, 1);
        Quiet();
        ClickTreeItem(w, 2);
        Quiet();
    }
    // The mail double-clicked in its folder's list, the manager brought forward over the
    // composer first.
    const auto openOld = [&](bool sent) {
        front(w);
        if (w.CurrentFolder() != (sent ? 1 : 2)) {
            ClickTreeItem(w, sent ? 1 : 2);
            Quiet();
        }
        int row = -1;
        for (int r = 0; r < w.List().GetItemCount() && row < 0; ++r)
            if (Cell(w, r, 1) == (sent ? "已发" : "旧稿")) row = r;
        ASSERT_GE(row, 0);
        RECT rc{LVIR_LABEL, 1, 0, 0};
        w.List().SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        display.clock.Advance(1000);
        hl::DoubleClick(w.List().m_hWnd, CRect(rc).CenterPoint().x, CRect(rc).CenterPoint().y);
        PumpPending();
    };
    const char* keptWords = "草稿未能保存到服务器，已保存在本机，再次打开邮件管理或下次登录后将存入草稿件箱。";
    const char* noRecipients = "邮件没有选择收件人，现在不能保存为草稿；已保存在本机，再次打开邮件管理或下次登录后将存入草稿件箱。";
    const char* lostWords = "草稿未能保存到服务器，也未能保存到本机，退出后这封邮件将丢失。\r\n是否仍要退出?";
    enum Before { kEmpty, kOpenedUnchanged, kTyped };
    enum Server { kStores, kRefuses };
    const struct Case {
        const char* title;  // typed, with kTyped
        Before before;
        bool recipients;
        Server server;
        bool diskRefuses;
        int pressed;         // on "是否保存草稿?": 0 确定, 1 取消, 2 its close
        bool newMail;        // 新建 pressed instead of the draft double-clicked
        bool sent;           // the sent mail double-clicked in 已发件箱 instead
        const char* told;    // words after the question, or null
        bool opens;          // 旧稿 shows in the composer afterwards
        bool stored, onDisk;  // where the typed mail is afterwards
    } cases[] = {
        {"", kEmpty, true, kStores, false, 0, false, false, nullptr, true, false, false},
        {"", kOpenedUnchanged, true, kStores, false, 0, false, false, nullptr, true, false, false},
        {"存后打开", kTyped, true, kStores, false, 0, false, false, nullptr, true, true, false},
        {"不存打开", kTyped, true, kStores, false, 1, false, false, nullptr, true, false, false},
        {"问题关了", kTyped, true, kStores, false, 2, false, false, nullptr, false, false, false},
        {"没有收件人", kTyped, false, kStores, false, 0, false, false, noRecipients, true, false, true},
        {"服务器拒绝", kTyped, true, kRefuses, false, 0, false, false, keptWords, true, false, true},
        {"都不收留", kTyped, true, kRefuses, true, 0, false, false, lostWords, false, false, false},
        {"再新建", kTyped, true, kStores, false, 0, true, false, nullptr, false, false, false},
        {"存后开已发", kTyped, true, kStores, false, 0, false, true, nullptr, true, true, false},
        {"问题关了已发", kTyped, true, kStores, false, 2, false, true, nullptr, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.before == kTyped ? k.title : k.before == kEmpty ? "nothing typed" : "a draft opened, unchanged");
        std::filesystem::remove_all(kept);
        std::filesystem::create_directories(kept.parent_path());
        answer(1);
        TDlgNewMail& c = NewMail(w);
        if (k.before == kOpenedUnchanged) {
            ASSERT_NO_FATAL_FAILURE(openOld(false));
            ASSERT_TRUE(Until([&] { return Field(c, IDC_NM_TITLE) == "旧稿"; }));
            Quiet();
        } else if (k.before == kTyped) {
            front(c);
            TypeMail(c, k.title, {"正文"});
        }
        if (!k.recipients) {
            MAIL_GROUP none{};
            c.SetRecipients(&none);
        }
        if (k.server == kRefuses) controls().Script(Path("url_lmr_email_ctx"), services::ScriptedReply::Of(200, "0"), 1);
        if (k.diskRefuses) std::ofstream(kept) << "in the way";
        // The refusal waits until the loss's answer is set.
        if (k.told == lostWords) controls().HoldPath(Path("url_lmr_email_ctx"), true);
        const std::string typed = Field(c, IDC_NM_TITLE);
        ui->boxes.clear();
        answer(k.pressed);
        if (k.newMail) {
            front(w);
            ASSERT_EQ(&NewMail(w), &c);
        } else {
            ASSERT_NO_FATAL_FAILURE(openOld(k.sent));
        }
        if (k.told == lostWords) {
            // The loss is asked only once the server refused; then 取消.
            ASSERT_TRUE(Until([&] { return c.ClosingWhenStored(); }));
            answer(1);
            controls().HoldPath(Path("url_lmr_email_ctx"), false);
        }
        if (k.told) {
            ASSERT_TRUE(Until([&] { return Asked(k.told); }));
        }
        const std::string opened = k.sent ? "已发" : "旧稿";
        const bool asks = k.before == kTyped && !k.newMail;
        if (asks) {
            ASSERT_TRUE(Until([&] { return Asked("是否保存草稿?"); }));
        }
        if (k.opens) {
            ASSERT_TRUE(Until([&] { return Field(c, IDC_NM_TITLE) == opened; })) << "the mail did not open";
        }
        Quiet();
        PumpPending();
        EXPECT_EQ(Asked("是否保存草稿?"), asks) << "asked, or not asked, about the typed mail";
        EXPECT_EQ(Field(c, IDC_NM_TITLE), k.opens ? opened : typed) << "the composer does not show what the user chose";
        if (k.opens) {
            EXPECT_EQ(c.EditMode(), 1);
        }
        if (k.before == kTyped) {
            const auto titles = StoredTitles();
            EXPECT_EQ(std::count(titles.begin(), titles.end(), typed), k.stored ? 1 : 0) << "stored on the server";
            std::error_code none;
            const bool onDisk = std::filesystem::is_directory(kept, none) && !std::filesystem::is_empty(kept, none);
            EXPECT_EQ(onDisk, k.onDisk) << "kept on disk for the next sign-in";
        }
        EXPECT_FALSE(c.ClosingWhenStored());
        // Left, the mail declined.
        std::filesystem::remove_all(kept);
        answer(1);
        Press(c, c.ExitButton());
        ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
        Quiet();
    }
}

// The manager's hook takes the editing keys of the composer's editor as they are retrieved, in
// a loop that never pre-translates: each acts once, and the message goes on emptied with code -1.
TEST_F(TypedMailTest, TheManagersHookGivesTheComposersEditorItsKeys) {
    struct Seen {
        int code;
        UINT message;
        WPARAM key;
    };
    static std::vector<Seen> seen;
    static HHOOK recorder = nullptr;
    seen.clear();
    // Installed first, so the manager's hook runs before it and hands it what is left.
    recorder = SetWindowsHookExA(
        WH_GETMESSAGE,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const MSG* m = reinterpret_cast<const MSG*>(lParam);
            if (wParam == PM_REMOVE && m) seen.push_back({code, m->message, m->wParam});
            return CallNextHookEx(recorder, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(recorder, nullptr);
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = NewMail(w);
    ASSERT_EQ(PublishedComposerEditor(), &c.Editor());
    ClickInto(c.Editor());
    TypeText("abc.");
    auto text = [&] {
        CString body;
        c.Editor().GetDocumentBody(body, 1);
        return std::string(static_cast<const char*>(body));
    };
    EXPECT_EQ(text(), "abc.") << "a typed \".\" (Delete's code) stays text";

    seen.clear();
    hl::KeyDown(VK_CONTROL);
    hl::KeyPress('A');
    hl::KeyUp(VK_CONTROL);
    PumpPending();
    hl::KeyPress(VK_DELETE);
    PumpPending();
    EXPECT_EQ(text(), "") << "Ctrl+A selected all, Delete deleted it";
    int taken = 0, passed = 0;
    for (const Seen& s : seen) {
        if (s.message == WM_KEYDOWN && (s.key == 'A' || s.key == VK_DELETE)) ++passed;
        if (s.code == -1 && s.message == WM_NULL) ++taken;
    }
    EXPECT_EQ(passed, 0) << "no editing key reached the rest of the chain";
    EXPECT_GE(taken, 4) << "Ctrl+A and Delete, down and up";

    // Gone with the manager, and its composer's editor with it.
    plugin.reset();
    PumpPending();
    EXPECT_EQ(PublishedComposerEditor(), nullptr);
    UnhookWindowsHookEx(recorder);
    recorder = nullptr;
}

// The report of a mail the user sent, as it shows on the screen: the caption band carries the
// window's caption, the title's "&" is drawn as typed, and the counts are the stored ones of
// that mail: the addresses of its group, every one delivered, never figures of another mailing.
TEST_F(TypedMailTest, TheReportShowsItsCaptionTheTitleAsTypedAndTheMailsOwnCounts) {
    // The product's skin, whose band the caption is drawn on.
    std::error_code ec;
    std::filesystem::create_directory_symlink(LETTERBOX_PROGRAM_DIR "/skins", config_.File("skins"), ec);
    ASSERT_FALSE(ec) << ec.message();
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = NewMail(w);
    TypeMail(c, "春季&新品", {"正文"});
    SendAndWait(w, c);
    ClickInto(*w.Progress().GetDlgItem(IDCANCEL));
    Press(c, c.ExitButton());
    ASSERT_TRUE(Until([&] { return w.Composer() == nullptr; }));
    const int taskId = std::atoi(Log(Path("url_update_email_status")).back().Param("taskid").c_str());
    // The demo's delivery, two minutes on: the mailing has ended.
    services::RunMailDemoClock(server(), static_cast<long long>(std::time(nullptr)) + 121);
    ClickTreeItem(w, 2);
    Quiet();
    ClickTreeItem(w, 1);
    ASSERT_TRUE(Until([&] { return RowOfTask(w, taskId) >= 0 && Task(taskId).endTime > 0; }));
    Quiet();
    ShowReport(w, taskId);
    TDlgMailStatus& report = *w.Report();
    report.UpdateWindow();
    PumpPending();
    EXPECT_EQ(Field(report, 6035), "3") << "the three addresses of the group";
    EXPECT_EQ(Field(report, 6036), "3");
    EXPECT_EQ(Field(report, 6037), "100%");
    EXPECT_EQ(Field(report, 6042), "0");

    SIZE size{};
    const std::vector<uint32_t> pixels = hl::WindowPixels(report.m_hWnd, &size);
    ASSERT_FALSE(pixels.empty());
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * size.cx + x]; };
    auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    // The caption in white on the blue band, left of the window's buttons.
    int band = 0, captionInk = 0;
    for (int y = 2; y < 28; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint32_t p = at(x, y);
            if (channel(p, 0) > channel(p, 16) + 60) ++band;
            if (channel(p, 16) > 220 && channel(p, 8) > 220 && channel(p, 0) > 220) ++captionInk;
        }
    EXPECT_GT(band, 3000) << "the band";
    EXPECT_GT(captionInk, 40) << "the caption on the band";

    // The title's field is right-aligned: its ink spans the whole typed title, "&" included.
    CWnd* title = report.GetDlgItem(6030);
    ASSERT_NE(title, nullptr);
    CRect field;
    title->GetWindowRect(&field);
    report.ScreenToClient(&field);
    int left = field.right, right = field.left - 1;
    for (int y = field.top; y < field.bottom; ++y)
        for (int x = field.left; x < field.right; ++x)
            if (channel(at(x, y), 16) < 128 && channel(at(x, y), 8) < 128 && channel(at(x, y), 0) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    CClientDC dc(title);
    CFont* old = dc.SelectObject(title->GetFont());
    const int typed = dc.GetTextExtent("春季&新品").cx;
    const int withoutAmpersand = dc.GetTextExtent("春季新品").cx;
    dc.SelectObject(old);
    ASSERT_GT(typed - withoutAmpersand, 3);
    EXPECT_GT(right - left + 1, withoutAmpersand) << "the ink is as wide as the title with its \"&\"";
}

}  // namespace
}  // namespace letterbox
