// The posting wizard on the headless display against the local services: sign-in by session
// id, documents, packs, posting, results; a rejected session.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "outside/services/poster_service.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/afx/msgbox.h"
#include "platform/controls/listview.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/base/file_io.h"
#include "platform/controls/static.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/shellapi.h"
#include "poster/forms/site_forms.h"
#include "poster/forms/wizard.h"
#include "poster/poster_accounts.h"

namespace {

using namespace poster::forms;
namespace forms_testing = poster::forms::testing;

class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        services::PosterService::User user;
        user.id = 7;
        user.company = "公司";
        services_.server().Poster().AddSession("sess-7", user);
        settings_.serviceBase = services_.server().Poster().BaseUrl();
        settings_.baseFolder = folder_.Path() + "/";
        settings_.keyFile = folder_.Path() + "/poster.key";
        settings_.pool.env.sleepSeconds = [](int) {};
        platform::ui::testing::ScriptMessageBox([this](const platform::ui::testing::MessageBoxRequest& r) {
            boxes_.push_back(r.text);
            return IDYES;
        });
    }
    void TearDown() override {
        forms_testing::SetFormShownHook(nullptr);
        platform::ui::testing::ScriptMessageBox(nullptr);
    }
    // Runs the wizard for `session`; `drive` runs once it is on page Welcome.
    void Run(const std::string& session, std::function<void(TFormMain&)> drive) {
        TFormMain wizard(session, settings_);
        forms_testing::SetFormShownHook([&](TForm& form) {
            if (&form != &wizard) {
                // The busy windows run by themselves; the other forms are the test's.
                if (Caption(form.Handle()) != "正在获取数据..." && otherForm_) otherForm_(form);
                return;
            }
            ASSERT_TRUE(platform::ui::PumpUntil([&] { return wizard.Page() == kPageWelcome; }));
            drive(wizard);
            // A drive that stopped on a failed assertion, or that leaves the wizard open on
            // purpose, must not leave the test in its modal loop.
            if (wizard.Modal()) wizard.Close(IDCANCEL);
        });
        wizard.Run();
    }
    static int Rows(TFormMain& w, int id) { return static_cast<int>(SendMessageA(w.Item(id), LVM_GETITEMCOUNT, 0, 0)); }
    static std::string Cell(TFormMain& w, int id, int row, int sub) {
        char text[256] = {};
        LVITEMA item{};
        item.iSubItem = sub;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(w.Item(id), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static std::string Caption(HWND hwnd) {
        char text[128] = {};
        GetWindowTextA(hwnd, text, sizeof(text));
        return text;
    }
    // Page Welcome to page Target with the document `doc` checked and the pack `pack` selected.
    static void ChooseDocumentAndPack(TFormMain& w, int doc, int pack) {
        Press(w, kWizNext);
        LVITEMA check{};
        check.state = INDEXTOSTATEIMAGEMASK(2);
        check.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(w.Item(kWizDocuments), LVM_SETITEMSTATE, doc, reinterpret_cast<LPARAM>(&check));
        Press(w, kWizNext);
        LVITEMA select{};
        select.state = select.stateMask = LVIS_SELECTED;
        SendMessageA(w.Item(kWizPacks), LVM_SETITEMSTATE, pack, reinterpret_cast<LPARAM>(&select));
    }
    // The close button, clicked as a user does (the scripted box answers Yes).
    static void ClickClose(TFormMain& w) {
        RECT r{};
        GetClientRect(w.Item(kWizClose), &r);
        platform::ui::headless::Click(w.Item(kWizClose), r.right / 2, r.bottom / 2);
    }
    void WhileTenSitesWait(const std::function<void(TFormMain&)>& drive);
    // A click on the display: the middle of a control, or of a list row a little from its left.
    static void ClickAt(HWND control, int x, int y) {
        platform::ui::headless::Click(control, x, y);
        platform::ui::PumpPending();
    }
    static void ClickControl(TFormMain& w, int id) {
        RECT r{};
        GetClientRect(w.Item(id), &r);
        ClickAt(w.Item(id), r.right / 2, r.bottom / 2);
    }
    static void ClickRow(TFormMain& w, int id, int row) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageA(w.Item(id), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        ClickAt(w.Item(id), r.left + 80, (r.top + r.bottom) / 2);
    }
    static void Press(TFormMain& w, int id) { SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(w.Item(id))); }

    platform::testing::HeadlessDisplay display_;
    services::testing::ScopedServices services_;
    platform::testing::ScopedTempFolder folder_;
    TWizardSettings settings_;
    std::vector<std::string> boxes_;
    std::function<void(TForm&)> otherForm_;  // every form but the wizard and its busy windows
};

TEST_F(Wizard, PostsTheCheckedDocumentsToThePackAndListsTheResults) {
    Run("sess-7", [this](TFormMain& w) {
        EXPECT_EQ(w.UserId(), 7);
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageDocument);
        ASSERT_EQ(Rows(w, kWizDocuments), 3);
        // A click on a row without a page of its own toggles its mark; one with a page keeps it.
        auto checked = [&](int row) {
            return SendMessageA(w.Item(kWizDocuments), LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        };
        std::vector<std::string> opened;
        platform::ui::testing::SetShellLaunchHook(
            [&](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
        int x = 40;  // each click elsewhere, so no two make a double click
        auto clickRow = [&](int row) {
            RECT r{};
            SendMessageA(w.Item(kWizDocuments), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
            platform::ui::headless::Click(w.Item(kWizDocuments), r.left + (x += 60), (r.top + r.bottom) / 2);
            platform::ui::PumpPending();
        };
        clickRow(1);
        EXPECT_TRUE(checked(1));
        clickRow(1);
        EXPECT_FALSE(checked(1));
        clickRow(0);
        EXPECT_FALSE(checked(0));
        EXPECT_EQ(opened, std::vector<std::string>{services_.server().BaseUrl() + "/own/101"});
        platform::ui::testing::SetShellLaunchHook(nullptr);
        Press(w, kWizNext);
        EXPECT_EQ(w.Page(), kPageDocument) << "no document checked";
        EXPECT_EQ(boxes_, std::vector<std::string>{"必须选择至少一篇文档。"});
        LVITEMA check{};
        check.state = INDEXTOSTATEIMAGEMASK(2);
        check.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(w.Item(kWizDocuments), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&check));
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageTarget);
        ASSERT_EQ(Rows(w, kWizPacks), 4);
        ASSERT_EQ(Cell(w, kWizPacks, 1, 0), "三站点包");
        LVITEMA select{};
        select.state = select.stateMask = LVIS_SELECTED;
        SendMessageA(w.Item(kWizPacks), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
        Press(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000));
        EXPECT_EQ(Rows(w, kWizResults), 3);
        EXPECT_EQ(Cell(w, kWizResults, 0, 1).rfind("http://", 0), 0u) << Cell(w, kWizResults, 0, 1);
        EXPECT_EQ(w.Text(kWizClose), "关闭");
        EXPECT_EQ(w.Text(kWizMemo), "恭喜您，所有工作已经完成。") << "every site was done";
        boxes_.clear();
        Press(w, kWizClose);
        EXPECT_TRUE(boxes_.empty()) << "closing after the posting asks nothing";
    });
    EXPECT_EQ(services_.server().Poster().Posts("s1").size(), 1u) << "the one checked document went to the first site";
}

// The pack 坏站点包 holds 站点1, 坏站点 (an id that is no number) and 站点2, whose registration
// fails here: the report lists 站点1's address and then names both other sites with the line that
// says why, and does not claim that all went well.
TEST_F(Wizard, TheReportNamesEachSkippedOrFailedSiteWithItsReason) {
    services_.server().Poster().SetScript(
        2, "<?xml version=\"1.0\"?>\n<站点2 url=\"{base}/target/s2\" encoding=\"GBK\">"
           "<register action=\"$url$/fail\"><para>username=$username$</para><done>ok</done></register></站点2>");
    Run("sess-7", [this](TFormMain& w) {
        ClickControl(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageDocument);
        ClickRow(w, kWizDocuments, 2);  // 招聘, a document without a page: the click checks it
        ClickControl(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageTarget);
        ASSERT_EQ(Cell(w, kWizPacks, 3, 0), "坏站点包");
        ClickRow(w, kWizPacks, 3);
        ClickControl(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000));
        ASSERT_EQ(Rows(w, kWizResults), 3);
        EXPECT_EQ(Cell(w, kWizResults, 0, 0), "站点1");
        EXPECT_EQ(Cell(w, kWizResults, 0, 1).rfind("http://", 0), 0u) << Cell(w, kWizResults, 0, 1);
        EXPECT_EQ(Cell(w, kWizResults, 1, 0), "坏站点");
        EXPECT_EQ(Cell(w, kWizResults, 1, 1), "站点编号无效，已跳过");
        EXPECT_EQ(Cell(w, kWizResults, 2, 0), "站点2");
        EXPECT_EQ(Cell(w, kWizResults, 2, 1).rfind("注册新用户失败：", 0), 0u) << Cell(w, kWizResults, 2, 1);
        EXPECT_EQ(w.Text(kWizMemo), "3 个站点中有 2 个未能发布，原因见下表。");
        EXPECT_EQ(w.Text(kWizTitle), "完成");
        ClickControl(w, kWizClose);
    });
    EXPECT_EQ(services_.server().Poster().Posts("s1").size(), 1u);
    EXPECT_EQ(services_.server().Poster().Reports().size(), 1u) << "only addresses go to the service";
}

// A forum that took the post and reset the connection without a word: its row says "结果未知",
// and the report's words count it apart, neither done nor failed.
TEST_F(Wizard, APostThatGotNoAnswerIsCountedAsUnknownNotAsDoneOrFailed) {
    services::ScriptedReply resets = services::ScriptedReply::Of(200, "ok post=1");
    resets.resetAfterBytes = 0;
    services_.server().Controls().Script("/mute/s2", resets);
    services_.server().Poster().SetScript(
        2, "<?xml version=\"1.0\"?>\n<站点2 url=\"{base}/target/s2\" encoding=\"GBK\">"
           "<register action=\"$url$/register\"><para>username=$username$\npassword=$password$</para>"
           "<done>ok id</done></register>"
           "<login action=\"$url$/login\"><para>username=$username$\npassword=$password$</para>"
           "<done>login ok</done></login>"
           "<post action=\"{base}/mute/s2\"><para>title=$title$</para><done url=\"$url$/t/$1\">ok post=(\\d+)</done>"
           "</post></站点2>");
    Run("sess-7", [this](TFormMain& w) {
        ClickControl(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageDocument);
        ClickRow(w, kWizDocuments, 2);
        ClickControl(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageTarget);
        ClickRow(w, kWizPacks, 3);  // 站点1, 坏站点, 站点2
        ClickControl(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000));
        std::map<std::string, std::string> listed;
        for (int row = 0; row < Rows(w, kWizResults); ++row) listed[Cell(w, kWizResults, row, 0)] = Cell(w, kWizResults, row, 1);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed["站点1"].rfind("http://", 0), 0u) << listed["站点1"];
        EXPECT_EQ(listed["坏站点"], "站点编号无效，已跳过");
        EXPECT_EQ(listed["站点2"], "结果未知");
        EXPECT_EQ(w.Text(kWizMemo), "3 个站点中有 1 个未能发布，1 个结果未知，见下表。");
        ClickControl(w, kWizClose);
    });
    EXPECT_EQ(services_.server().Controls().Hits("/mute/s2"), 1);
    EXPECT_EQ(services_.server().Poster().Reports().size(), 1u) << "only addresses go to the service";
}

TEST_F(Wizard, CancellingThePostingStopsTheWorkersAndShowsTheReportOfWhatWasPublished) {
    // Slow target pages, so that no worker can finish its first site, and queue the hand-over of
    // an eleventh, before the click below is queued behind it.
    services_.server().Poster().SetTargetDelayMs(500);
    Run("sess-7", [&](TFormMain& w) {
        ChooseDocumentAndPack(w, 0, 2);  // twelve sites
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageIng);
        // Ten workers took ten sites; the other two wait for hand-overs this thread has not run.
        ClickClose(w);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !boxes_.empty(); }, 10000));
        EXPECT_EQ(w.Text(kWizStatus), "正在取消……");
        EXPECT_FALSE(IsWindowEnabled(w.Item(kWizClose)));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000))
            << "the report follows once the stopped workers ended";
        EXPECT_TRUE(w.Modal());
        int posted = 0;
        for (int id = 1; id <= 12; ++id)
            posted += static_cast<int>(services_.server().Poster().Posts("s" + std::to_string(id)).size());
        EXPECT_LE(posted, 10) << "the sites not yet handed out were left";
        // What was published before the cancel is listed and reported to the service (but for a
        // post whose reply the cancel cut off: one per worker at most).
        const auto reported = [&] { return static_cast<int>(services_.server().Poster().Reports().size()); };
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return reported() == Rows(w, kWizResults); }, 10000));
        EXPECT_EQ(Rows(w, kWizResults), reported());
        EXPECT_LE(reported(), posted);
        EXPECT_GE(reported() + 10, posted);
        EXPECT_EQ(w.Text(kWizMemo), "发布已取消，下表只列出取消前发布的地址。");
        EXPECT_EQ(w.Text(kWizClose), "关闭");
        EXPECT_TRUE(IsWindowEnabled(w.Item(kWizClose)));
        boxes_.clear();
        ClickClose(w);
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return !w.Modal(); }, 10000));
        EXPECT_TRUE(boxes_.empty());
    });
    EXPECT_EQ(boxes_, std::vector<std::string>{});
}

// 取消 half way through a posting whose forums answer slowly: a post that went out before the
// cancel stands in the report, with its address where its answer came after the cancel, or with
// "结果未知" where no answer came; only the sites whose post never left are not listed. A second
// run from that report posts nothing twice.
TEST_F(Wizard, AfterTheCancelEveryPostThatWentOutStandsInTheReport) {
    services::PosterService& forums = services_.server().Poster();
    struct Released {
        services::PosterService& forums;
        ~Released() { forums.HoldPostAnswers(false); }
    } released{forums};
    forums.HoldPostAnswers(true);
    std::string unanswered;
    Run("sess-7", [&](TFormMain& w) {
        ChooseDocumentAndPack(w, 0, 2);  // twelve sites, ten of them handed out at once
        ClickControl(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageIng);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return forums.HeldPostAnswers() >= 3; }, 60000))
            << "no forum took a post";
        ClickClose(w);  // 取消, and 是 in the box that asks
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !boxes_.empty(); }, 10000));
        // Every answer but one site's comes now; that one never comes.
        std::vector<std::string> answered;
        for (int id = 1; id <= 12; ++id) {
            const std::string site = "s" + std::to_string(id);
            if (forums.Posts(site).empty()) continue;
            if (unanswered.empty()) unanswered = site;
            else answered.push_back(site);
        }
        forums.ReleasePostAnswers(answered);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000));
        std::map<std::string, std::string> listed;  // target site -> what its row says
        for (int row = 0; row < Rows(w, kWizResults); ++row) {
            const std::string name = Cell(w, kWizResults, row, 0);
            ASSERT_EQ(name.rfind("站点", 0), 0u) << name;
            listed["s" + name.substr(std::string("站点").size())] = Cell(w, kWizResults, row, 1);
        }
        int posted = 0, addresses = 0;
        for (int id = 1; id <= 12; ++id) {
            const std::string site = "s" + std::to_string(id);
            SCOPED_TRACE(site);
            const size_t posts = forums.Posts(site).size();
            ASSERT_LE(posts, 1u);
            posted += static_cast<int>(posts);
            const std::string address = services_.server().BaseUrl() + "/target/" + site + "/t/";
            const bool hasAddress = listed.count(site) && listed[site].rfind(address, 0) == 0;
            addresses += hasAddress;
            if (posts == 0) {
                EXPECT_EQ(listed.count(site), 0u) << "listed though its post never left: " << listed[site];
            } else if (site == unanswered) {
                EXPECT_EQ(listed[site], "结果未知");
            } else if (std::find(answered.begin(), answered.end(), site) != answered.end()) {
                EXPECT_TRUE(hasAddress) << listed[site];
            } else {
                // Stored after the answers went: its answer was held back too.
                EXPECT_TRUE(hasAddress || listed[site] == "结果未知") << listed[site];
            }
        }
        EXPECT_GE(posted, 3);
        EXPECT_EQ(Rows(w, kWizResults), posted);
        EXPECT_EQ(static_cast<int>(forums.Reports().size()), addresses) << "only addresses go to the service";
        ClickClose(w);
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return !w.Modal(); }, 10000));
    });
    EXPECT_FALSE(unanswered.empty());
}

// Every site of the twelve-site pack waits a minute in its registration, for real; `drive` runs
// once the ten workers are in their waits.
void Wizard::WhileTenSitesWait(const std::function<void(TFormMain&)>& drive) {
    settings_.pool.env.sleepSeconds = nullptr;
    for (int id = 1; id <= 12; ++id) {
        const std::string n = std::to_string(id);
        services_.server().Poster().SetScript(
            id, "<?xml version=\"1.0\"?>\n<s" + n + " url=\"{base}/target/s" + n + "\" encoding=\"GBK\">"
                "<register action=\"$url$/register\"><para>username=$username$$sleep{20}$$sleep{20}$$sleep{20}$"
                "</para><done>ok</done></register></s" + n + ">");
    }
    Run("sess-7", [&](TFormMain& w) {
        ChooseDocumentAndPack(w, 0, 2);
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageIng);
        auto registering = [&] {
            int n = 0;
            for (int row = 0; row < Rows(w, kWizWorkers); ++row) n += Cell(w, kWizWorkers, row, 2) == "正在注册新用户……";
            return n;
        };
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return registering() == 10; }, 30000));
        drive(w);
    });
    EXPECT_EQ(boxes_, std::vector<std::string>{"发布正在进行，取消将忽略后续的站点。是否取消？"});
    for (int id = 1; id <= 12; ++id) EXPECT_TRUE(services_.server().Poster().SiteAccounts("s" + std::to_string(id)).empty());
}

TEST_F(Wizard, CancellingStopsTheSitesInTheirWaitsAndTheReportFollowsPromptly) {
    WhileTenSitesWait([&](TFormMain& w) {
        const auto pressed = std::chrono::steady_clock::now();
        ClickClose(w);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 30000));
        // Far below the minute the sites would wait.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 8.0);
    });
}

TEST_F(Wizard, AWindowCloseAfterTheCancelClosesTheWizardOnceTheStoppedSitesEnded) {
    WhileTenSitesWait([&](TFormMain& w) {
        const auto pressed = std::chrono::steady_clock::now();
        ClickClose(w);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !boxes_.empty(); }, 10000));
        // The window manager's close, while the stopped workers may still be ending: the wizard
        // closes as soon as they have (or at once, if they already had).
        platform::ui::input::CloseRequested(w.Handle());
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !w.Modal(); }, 30000));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 8.0);
    });
}

TEST_F(Wizard, ARejectedSessionOnlyLetsTheUserClose) {
    for (const char* session : {"nobody", ""}) {
        boxes_.clear();
        Run(session, [this](TFormMain& w) {
            EXPECT_EQ(w.UserId(), -1);
            EXPECT_EQ(w.Text(kWizUserLine), "获取用户信息失败！");
            EXPECT_TRUE(IsWindowVisible(w.Item(kWizUserLine)));
            EXPECT_FALSE(IsWindowEnabled(w.Item(kWizNext)));
            EXPECT_FALSE(IsWindowEnabled(w.Item(kWizPriv)));
            EXPECT_EQ(w.Text(kWizClose), "关闭");
            Press(w, kWizClose);
        });
        EXPECT_TRUE(boxes_.empty()) << session;
    }
}

TEST_F(Wizard, ACaptchaIsAskedOnTheUiThreadAndItsAnswerPosted) {
    // Site 1 asks a captcha (an animated GIF) in its post form.
    std::string script = services::PosterService::StandardScript(1);
    const std::string docid = "docid=$id$";
    script.replace(script.find(docid), docid.size(), docid + "\ncode=$function{code}$");
    const std::string var = "<var>";
    script.insert(script.find(var), "<function><code type=\"image\">{base}/target/captcha.gif</code></function>");
    services_.server().Poster().SetScript(1, script);
    std::vector<std::string> asked;
    otherForm_ = [&](TForm& form) {
        asked.push_back(Caption(form.Handle()));
        EXPECT_TRUE(IsWindowVisible(form.Item(kPromptImage)));
        SetWindowTextA(form.Item(kPromptEdit), "x7Kq");
        SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(kPromptOk, BN_CLICKED), reinterpret_cast<LPARAM>(form.Item(kPromptOk)));
    };
    Run("sess-7", [this](TFormMain& w) {
        ChooseDocumentAndPack(w, 2, 1);
        Press(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000));
        EXPECT_EQ(Rows(w, kWizResults), 3);
        Press(w, kWizClose);
    });
    EXPECT_EQ(asked, std::vector<std::string>{"[站点1]请输入图片中的文字..."});
    const auto posts = services_.server().Poster().Posts("s1");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].at("code"), "x7Kq");
    EXPECT_EQ(services_.server().Poster().Reports().size(), 3u) << "every result address reported";
}

TEST_F(Wizard, ExpertModeShowsTheDetailsWritesTheLogAndWaitsForNext) {
    Run("sess-7", [this](TFormMain& w) {
        boxes_.clear();
        SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(kWizTitle, STN_DBLCLK), reinterpret_cast<LPARAM>(w.Item(kWizTitle)));
        EXPECT_EQ(boxes_, std::vector<std::string>{"即将打开调试模式，该模式仅供专业人士使用，是否继续？"});
        ASSERT_TRUE(w.Expert());
        EXPECT_TRUE(IsWindowVisible(w.Item(kWizExpert)));
        EXPECT_TRUE(IsWindowVisible(w.Item(kWizUserLine)));
        EXPECT_EQ(w.Text(kWizUserLine), "User:(7) Company:公司 UserMail: Phone:");
        // Off asks nothing; on again; elsewhere than on Welcome a double click does nothing.
        SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(kWizTitle, STN_DBLCLK), reinterpret_cast<LPARAM>(w.Item(kWizTitle)));
        EXPECT_FALSE(w.Expert());
        EXPECT_FALSE(IsWindowVisible(w.Item(kWizUserLine)));
        EXPECT_EQ(boxes_.size(), 1u);
        SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(kWizTitle, STN_DBLCLK), reinterpret_cast<LPARAM>(w.Item(kWizTitle)));
        ASSERT_TRUE(w.Expert());
        ChooseDocumentAndPack(w, 2, 1);
        SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(kWizTitle, STN_DBLCLK), reinterpret_cast<LPARAM>(w.Item(kWizTitle)));
        EXPECT_TRUE(w.Expert());
        EXPECT_TRUE(IsWindowVisible(w.Item(kWizPackCount)));
        EXPECT_EQ(w.Text(kWizPackCount), "4");
        Press(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return IsWindowEnabled(w.Item(kWizNext)) != 0; }, 60000));
        EXPECT_EQ(w.Page(), kPageIng) << "expert mode waits for Next";
        // A worker row opens in the log viewer.
        std::string shown;
        otherForm_ = [&](TForm& form) {
            shown = form.Text(kLogMemo);
            form.Close(IDCANCEL);
        };
        NMITEMACTIVATE dbl{};
        dbl.hdr = {w.Item(kWizWorkers), static_cast<UINT_PTR>(kWizWorkers), static_cast<UINT>(NM_DBLCLK)};
        dbl.iItem = 0;
        SendMessageA(w.Handle(), WM_NOTIFY, kWizWorkers, reinterpret_cast<LPARAM>(&dbl));
        EXPECT_EQ(shown, Cell(w, kWizWorkers, 0, 1) + "\r\n" + Cell(w, kWizWorkers, 0, 2));
        EXPECT_FALSE(Cell(w, kWizWorkers, 0, 2).empty());
        Press(w, kWizNext);
        EXPECT_EQ(w.Page(), kPageReport);
        Press(w, kWizClose);
    });
    std::string log;
    ASSERT_TRUE(platform::ReadWholeFile(folder_.Path() + "/Poster.log", log));
    EXPECT_NE(log.find("#站点1 "), std::string::npos) << "the workers' lines went to Poster.log";
}

// The wizard's font is 宋体 9 points (GB2312); a worker row shows its state picture: grey when
// the worker has no site, green while it starts one.
TEST_F(Wizard, TheWizardsFontAndTheWorkerRowsStatePictures) {
    Run("sess-7", [this](TFormMain& w) {
        for (int id : {kWizNext, kWizWelcomeText, kWizDocuments}) {
            LOGFONTA lf{};
            ASSERT_TRUE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(w.Item(id), WM_GETFONT, 0, 0)), sizeof(lf), &lf));
            EXPECT_STREQ(lf.lfFaceName, "宋体") << id;
            EXPECT_EQ(lf.lfHeight, -12) << id;
            EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET) << id;
        }
        SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(kWizTitle, STN_DBLCLK), reinterpret_cast<LPARAM>(w.Item(kWizTitle)));
        ASSERT_TRUE(w.Expert());  // the posting then waits on page Ing
        ChooseDocumentAndPack(w, 2, 1);
        Press(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return IsWindowEnabled(w.Item(kWizNext)) != 0; }, 60000));
        // The state picture's middle on the screen.
        auto picture = [&](int row) {
            UpdateWindow(w.Handle());
            platform::ui::PumpPending();
            RECT r{};
            r.left = LVIR_BOUNDS;
            SendMessageA(w.Item(kWizWorkers), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
            POINT p{r.left + 2 + 8, (r.top + r.bottom) / 2};
            ClientToScreen(w.Item(kWizWorkers), &p);
            return platform::ui::headless::ScreenPixelAt(p.x, p.y) & 0xFFFFFF;
        };
        EXPECT_EQ(picture(0), 0xAAAAAAu) << "a worker without a site";
        EXPECT_EQ(picture(9), 0xAAAAAAu);
        w.WorkerRow(0, std::string(), "启动……", 5);
        EXPECT_EQ(picture(0), 0x28AA3Cu) << "a worker starting a site";
        Press(w, kWizNext);
        Press(w, kWizClose);
    });
}

TEST_F(Wizard, SiteSettingsFromThePackDetailsAreSavedForTheUser) {
    std::vector<std::string> forms;
    otherForm_ = [&](TForm& form) {
        forms.push_back(Caption(form.Handle()));
        if (forms.back() == "站点包详情...") {
            for (int row : {1, 0}) {  // the pack's second site cannot be fetched, the first can
                LVITEMA select{};
                select.state = select.stateMask = LVIS_SELECTED;
                SendMessageA(form.Item(kPackList), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&select));
                SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(kPackSettings, BN_CLICKED),
                             reinterpret_cast<LPARAM>(form.Item(kPackSettings)));
            }
            form.Close(IDCANCEL);
        } else if (forms.back() == "站点设置...") {
            EXPECT_EQ(form.Text(kCfgName), "站点1");
            EXPECT_EQ(form.Text(kCfgAuthor), "demo");
            CheckRadioButton(form.Handle(), kCfgSmart, kCfgStored, kCfgNew);
            SendMessageA(form.Handle(), WM_COMMAND, MAKEWPARAM(kFormOk, BN_CLICKED), reinterpret_cast<LPARAM>(form.Item(kFormOk)));
        }
    };
    services_.server().Poster().SetScript(1000, "no xml");
    services_.server().Poster().SetSitePacks(
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<sitepack><包><站点1 id=\"1\"/><坏站点 id=\"1000\"/></包></sitepack>");
    Run("sess-7", [this](TFormMain& w) {
        ChooseDocumentAndPack(w, 0, 0);
        ASSERT_EQ(w.Page(), kPageTarget);
        EXPECT_TRUE(IsWindowVisible(w.Item(kWizPackDetails)));
        boxes_.clear();
        Press(w, kWizPackDetails);
        EXPECT_EQ(boxes_, std::vector<std::string>{"获取站点信息失败，请稍候重试。"});
        Press(w, kWizClose);
    });
    EXPECT_EQ(forms, (std::vector<std::string>{"站点包详情...", "站点设置..."}));
    std::string saved;
    ASSERT_TRUE(platform::ReadWholeFile(folder_.Path() + "/users/7/Poster.xml", saved)) << "the first save makes the folders";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(saved.c_str()));
    EXPECT_STREQ(doc.document_element().name(), "config");
    poster::TPosterAccounts accounts(settings_.keyFile);
    accounts.Load(folder_.Path() + "/users/7/Poster.xml");
    EXPECT_EQ(accounts.RegType("站点1"), 1);
}

TEST_F(Wizard, TheReportLinkTurnsRedUnderThePointer) {
    Run("nobody", [](TFormMain& w) {
        w.GoTo(kPageReport);
        ASSERT_TRUE(IsWindowVisible(w.Item(kWizHelpLink)));
        EXPECT_EQ(w.LabelColor(kWizHelpLink), RGB(0, 0, 255));
        RECT r{};
        GetWindowRect(w.Item(kWizHelpLink), &r);
        POINT p{r.left + 4, r.top + 4};
        ScreenToClient(w.Handle(), &p);
        platform::ui::headless::MoveMouse(w.Handle(), p.x, p.y);
        platform::ui::PumpPending();
        EXPECT_EQ(w.LabelColor(kWizHelpLink), RGB(255, 0, 0));
        EXPECT_TRUE(w.LabelUnderlined(kWizHelpLink));
        platform::ui::headless::MoveMouse(w.Handle(), 2, 2);
        platform::ui::PumpPending();
        EXPECT_EQ(w.LabelColor(kWizHelpLink), RGB(0, 0, 255));
        EXPECT_FALSE(w.LabelUnderlined(kWizHelpLink));
        Press(w, kWizClose);
    });
}

}  // namespace
