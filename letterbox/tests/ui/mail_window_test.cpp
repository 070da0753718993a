// The mail manager, its composer, report and mailing against the in-process services host: the
// plug-in object made as the host makes it, the client's results reaching the window.
#include <unistd.h>

#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "letterbox/mail_flat.h"
#include "letterbox/testing/manager_fixture.h"
#include "outside/services/mail_service.h"
#include "platform/base/paths.h"
#include "platform/controls/treeview.h"
#include "platform/testing/placement.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_modules.h"
#include "platform/testing/time_zone_fixture.h"
#include "platform/ui/headless.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace letterbox {
namespace {

using platform::ui::PumpPending;
using services::ScriptedReply;

class FakeBody : public TMailBody {
public:
    std::string text, html;
    std::string Text() override { return text; }
    std::string Html() override { return html; }
    void SetHtml(const std::string& h) override { html = h; }
};

class MailManagerTest : public testing::ManagerFixture {
protected:
    static constexpr int kClass = 91;

    std::string Cell(int row, int col) { return static_cast<const char*>(plugin->MainWindow().List().GetItemText(row, col)); }
    std::string FolderText(int data) {
        TDlgMail& w = plugin->MainWindow();
        return static_cast<const char*>(w.Tree().GetItemText(w.FindFolderItem(w.Tree().GetRootItem(), data)));
    }
    // A composer with recipients, a title and a body, as the user leaves it before a click.
    TDlgNewMail& Compose(const char* title, const char* html, int group = kClass) {
        TDlgMail& w = plugin->MainWindow();
        if (!w.Composer()) w.ShowComposer(0);
        TDlgNewMail& c = *w.Composer();
        c.SetBodyForTest(&body);
        MAIL_GROUP g{};
        g.id = group;
        SetField(g.name, "朋友");
        c.SetRecipients(&g);
        c.SetDlgItemText(IDC_NM_TITLE, title);
        body.html = html;
        body.text = html;
        return c;
    }
    void Click(veneer::TCtrl& ctrl) { EXPECT_TRUE(veneer::testing::Press(ctrl)); }
    // A press whose own effect is asserted before the work it queues runs: delivered only until
    // `handled` holds.
    void ClickUntil(veneer::TCtrl& ctrl, const std::function<bool()>& handled) {
        ASSERT_TRUE(veneer::testing::QueuePress(ctrl));
        ASSERT_TRUE(Until(handled));
    }
    // The send press is handled once a mailing is under way or a refusal is shown.
    void ClickSend(TDlgNewMail& c) {
        const size_t shown = boxes().size();
        const bool idle = plugin->MainWindow().Mailing() == MailingState::kIdle;
        ClickUntil(c.SendButton(), [&] {
            return (idle && plugin->MainWindow().Mailing() != MailingState::kIdle) || boxes().size() > shown;
        });
    }
    bool MailingEnded() {
        return plugin->MainWindow().Mailing() == MailingState::kIdle && plugin->MainWindow().Busy() == 0;
    }
    std::vector<services::RecordedRequest> DeliveryDo(const std::string& action) {
        std::vector<services::RecordedRequest> out;
        for (const auto& r : Log(Delivery()))
            if (r.Param("do") == action) out.push_back(r);
        return out;
    }
    std::vector<std::string>& boxes() { return ui->boxes; }

    FakeBody body;
};

TEST_F(MailManagerTest, OpensOnTheSentBoxWithItsCountersAndPagesBothWays) {
    ScriptTaskPage(1, 28);
    controls().Script(Path("url_request_email_msgcount"), ScriptedReply::Of(200, "57;3"), 1);
    TDlgMail& w = Open();
    ASSERT_NE(handle.hWnd, nullptr);
    EXPECT_EQ(handle.hWnd, w.m_hWnd);
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 28; }));
    Quiet();
    EXPECT_EQ(w.CurrentFolder(), 1);
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(0, 1), "邮件1");
    EXPECT_EQ(Cell(27, 0), "28");
    ASSERT_NE(w.List().CellAt(0, 5), nullptr);
    ASSERT_NE(w.List().CellAt(27, 6), nullptr);
    EXPECT_TRUE(w.NextButton().IsEnable()) << "a full page has a next one";
    EXPECT_FALSE(w.PrevButton().IsEnable());
    EXPECT_EQ(controls().Hits(Path("url_request_email_msgcount")), 1);
    EXPECT_EQ(FolderText(1), "已发件箱 （57）");
    EXPECT_EQ(FolderText(2), "草稿件箱 （3）");
    EXPECT_EQ(Log(Path("url_request_email_tasklist")).front().Param("c"), "28");
    EXPECT_EQ(Log(Delivery()).size(), 28u) << "one status asked per row";

    // Forward by 27 rows, back to 0, and back again at 0 asks for page 0.
    ScriptTaskPage(28, 10);
    w.PageForward();
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 10; }));
    EXPECT_EQ(Log(Path("url_request_email_tasklist")).back().Param("b"), "27");
    EXPECT_EQ(Cell(0, 0), "28") << "the next page starts with the last row of the one before";
    EXPECT_FALSE(w.NextButton().IsEnable());
    EXPECT_TRUE(w.PrevButton().IsEnable());
    for (int i = 0; i < 2; ++i) {
        ScriptTaskPage(1, 28);
        const size_t asked = Log(Path("url_request_email_tasklist")).size();
        w.PageBack();
        ASSERT_TRUE(Until([&] { return Log(Path("url_request_email_tasklist")).size() == asked + 1 && w.List().GetItemCount() == 28; }));
        EXPECT_EQ(w.PageOffset(), 0);
        EXPECT_EQ(Log(Path("url_request_email_tasklist")).back().Param("b"), "0");
        EXPECT_FALSE(w.PrevButton().IsEnable());
    }
    Quiet();
}

// The drafts folder, chosen with a click on it, lists the saved mails only, as many as its
// counter says, and none of the mailings' mails.
// Tab walks the manager in reading order: its tool buttons, the folder tree, the mail list.
TEST_F(MailManagerTest, TabWalksTheButtonsTheFoldersAndTheList) {
    TDlgMail& w = Open();
    Quiet();
    ::SetActiveWindow(w.m_hWnd);
    platform::ui::PumpPending();
    // Nothing to type into: the window itself has the focus, where Esc and Tab reach it.
    ASSERT_EQ(veneer::testing::FocusName(w.m_hWnd), "window");
    EXPECT_EQ(veneer::testing::TabRound(w.m_hWnd, 5),
              (std::vector<std::string>{"[at 13,45]", "[at 113,45]", "#" + std::to_string(IDC_MAIL_TREE),
                                        "#" + std::to_string(IDC_MAIL_LIST), "[at 13,45]"}));
    // Enter on the marked 新建 presses it, as a click does: the manager's hook hands Enter to the
    // dialog manager, which took it for the window's OK and closed the manager.
    ASSERT_EQ(veneer::testing::FocusName(w.m_hWnd), "[at 13,45]");
    veneer::testing::PressKey(VK_RETURN);
    EXPECT_TRUE(Until([&] { return w.Composer() && w.Composer()->GetSafeHwnd() && w.Composer()->IsWindowVisible(); }))
        << "Enter on 新建 opened no composer";
    EXPECT_TRUE(w.IsWindowVisible()) << "Enter closed the manager";
}

TEST_F(MailManagerTest, TheDraftsFolderListsTheSavedMailsOnly) {
    for (const char* title : {"草稿一", "草稿二", "草稿三"}) services::AddProductMail(server(), kUser, title, 0);
    for (int n = 1; n <= 30; ++n) services::AddProductMail(server(), kUser, "群发" + std::to_string(n), 5000 + n);
    TDlgMail& w = Open();
    ASSERT_TRUE(Until([&] { return FolderText(2) == "草稿件箱 （3）"; }));
    Quiet();
    const HTREEITEM drafts = w.FindFolderItem(w.Tree().GetRootItem(), 2);
    ASSERT_NE(drafts, nullptr);
    CRect rc;
    ASSERT_TRUE(w.Tree().GetItemRect(drafts, &rc, TRUE));
    display.clock.Advance(1000);
    platform::ui::headless::Click(w.Tree().m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    ASSERT_TRUE(Until([&] { return w.CurrentFolder() == 2; }));
    Quiet();
    std::vector<std::string> titles;
    for (int r = 0; r < w.List().GetItemCount(); ++r) titles.push_back(Cell(r, 1));
    EXPECT_EQ(titles, (std::vector<std::string>{"草稿三", "草稿二", "草稿一"}));
    EXPECT_EQ(FolderText(2), "草稿件箱 （3）");
}

TEST_F(MailManagerTest, TheManagerAndTheComposerOpenCentredOnTheScreen) {
    TDlgMail& w = Open();
    ASSERT_NE(w.m_hWnd, nullptr);
    EXPECT_TRUE(platform::testing::CentredOn(w.m_hWnd));
    EXPECT_TRUE(platform::testing::InsideWorkArea(w.m_hWnd));
    w.ShowComposer(0);
    ASSERT_NE(w.Composer(), nullptr);
    EXPECT_TRUE(platform::testing::CentredOn(w.Composer()->m_hWnd));
    EXPECT_TRUE(platform::testing::InsideWorkArea(w.Composer()->m_hWnd));
}

TEST_F(MailManagerTest, EveryFolderShowsItsColumnsAndRows) {
    TDlgMail& w = Open();
    Quiet();
    struct Case {
        int folder;
        int columns;
        int rows;  // -1: left as it was
    } cases[] = {{2, 4, 0}, {3, 4, -1}, {31, 4, 0}, {32, 4, 0}, {1, 7, -1}};
    for (const Case& c : cases) {
        const int before = w.List().GetItemCount();
        w.SelectFolder(c.folder);
        Quiet();
        EXPECT_EQ(w.List().GetHeaderCount(), c.columns) << c.folder;
        if (c.rows >= 0) {
            EXPECT_EQ(w.List().GetItemCount(), c.rows) << c.folder;
        } else if (c.folder == 3) {
            EXPECT_EQ(w.List().GetItemCount(), before) << "subscriptions change nothing";
        }
    }
}

TEST_F(MailManagerTest, LinkCellsAskForAStatusAndForStatisticsThatOpenTheReport) {
    ScriptTaskPage(5, 2, 0);
    TDlgMail& w = Open();
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 2; }));
    Quiet();
    const size_t before = Log(Delivery()).size();
    THyperLink* refresh = w.List().CellAt(1, 5);
    CRect rc;
    refresh->GetWindowRect(&rc);
    w.ScreenToClient(&rc);
    platform::ui::headless::Click(w.m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    ASSERT_TRUE(Until([&] { return Log(Delivery()).size() == before + 1; }));
    EXPECT_EQ(Log(Delivery()).back().Param("do"), "task-list");
    EXPECT_EQ(Log(Delivery()).back().Param("id"), "6");

    const size_t beforeDetails = Log(Delivery()).size();
    w.List().CellAt(0, 6)->GetWindowRect(&rc);
    w.ScreenToClient(&rc);
    display.clock.Advance(1000);
    platform::ui::headless::Click(w.m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    ASSERT_TRUE(Until([&] { return w.Report() != nullptr; }));
    // The statistics, among the rows' statuses that the page asked for again with them.
    const auto log = Log(Delivery());
    int overviews = 0;
    for (size_t i = beforeDetails; i < log.size(); ++i) overviews += log[i].Param("do") == "overview";
    EXPECT_EQ(overviews, 1);
    EXPECT_EQ(w.Report()->TaskId(), 5);
    Quiet();
}

TEST_F(MailManagerTest, ReportShowsTheFiguresAndBlanksWhatHasNoSource) {
    ScriptTaskPage(5, 2, 0);
    TDlgMail& w = Open();
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 2; }));
    Quiet();
    auto stats = [&](int task, const char* figures) {
        controls().Script(Delivery(),
                          ScriptedReply::Of(200, std::string("<result><task_id>") + std::to_string(task) + "</task_id>" + figures + "</result>"), 1);
        MailSvcRequestTaskStats(task);
        Until([&] { return w.Report() && w.Report()->TaskId() == task; });
        Quiet();
    };
    auto field = [&](UINT id) {
        CString t;
        w.Report()->GetDlgItemText(static_cast<int>(id), t);
        return std::string(static_cast<const char*>(t));
    };
    stats(5, "<send_count>2000</send_count><real_send>1987</real_send><error_send>13</error_send>"
             "<click_unique>1405</click_unique><open_unique>1248</open_unique>");
    EXPECT_EQ(field(6030), "邮件5");
    EXPECT_EQ(field(6031), "客户");
    EXPECT_EQ(field(6035), "2000");
    EXPECT_EQ(field(6036), "1987");
    EXPECT_EQ(field(6037), "99%");
    EXPECT_EQ(field(6039), "70%");
    EXPECT_EQ(field(6041), "62%");
    EXPECT_EQ(field(6042), "13");
    for (UINT id : {6043u, 6044u, 6045u, 6046u}) EXPECT_EQ(field(id), "") << id << ": no source, no sample";

    stats(6, "<send_count>0</send_count><real_send>0</real_send><error_send>0</error_send>"
             "<click_unique>0</click_unique><open_unique>0</open_unique>");
    EXPECT_EQ(field(6030), "邮件6");
    for (UINT id : {6037u, 6039u, 6041u}) EXPECT_EQ(field(id), "0%") << id;

    // No statistics for the task: the counters and rates are blank, not the last task's.
    EXPECT_EQ(w.Report()->ShowStats(5), 1);
    EXPECT_EQ(w.Report()->ShowStats(99), 0) << "no longer on the page";
    EXPECT_EQ(field(6030), "邮件5") << "left as it was";
    controls().Clear(Path("url_request_email_tasklist"));
    controls().Script(Path("url_request_email_tasklist"),
                      ScriptedReply::Of(200, "<lmr><tasklist><taskinfo taskid=\"7\" eid=\"9\" tpl_name=\"新\"/></tasklist></lmr>"), 1);
    MailSvcRequestTaskList(0, 28);
    Quiet();
    EXPECT_EQ(w.Report()->ShowStats(7), 1);
    EXPECT_EQ(field(6030), "新");
    for (UINT id : {6035u, 6036u, 6037u, 6038u, 6039u, 6040u, 6041u, 6042u}) EXPECT_EQ(field(id), "") << id;
}

TEST_F(MailManagerTest, SaveMailChecksAndKeepsTheMarkerOnlyInWhatIsStored) {
    TDlgMail& w = Open();
    Quiet();
    w.ShowComposer(0);
    TDlgNewMail& c = *w.Composer();
    c.SetBodyForTest(&body);
    const std::string longBody(sizeof(MAIL_MSG::content), 'x');  // one byte more than it holds
    struct Case {
        const char* name;
        int group;
        const char* title;
        std::string html;
        const char* message;   // null: saved
        const char* title936;  // as stored
        const char* content;
    } cases[] = {
        {"no recipients", 0, "t", "<p>b</p>", "请选择收件人！", nullptr, nullptr},
        {"no title", kClass, "", "<p>b</p>", "请您输入邮件标题，再保存！", nullptr, nullptr},
        {"no body", kClass, "t", "", "内容不能为空！", nullptr, nullptr},
        {"too long: nothing saved cut short", kClass, "t", longBody, "邮件标题或内容过长，请删减后再保存！", nullptr, nullptr},
        {"& becomes the marker", kClass, "A & B", "<p>x&amp;y & z</p>", nullptr, "A %LM#R@ B", "<p>x%LM#R@amp;y %LM#R@ z</p>"},
    };
    for (const Case& k : cases) {
        boxes().clear();
        MAIL_GROUP g{};
        g.id = k.group;
        SetField(g.name, "朋友");
        c.SetRecipients(&g);
        c.SetDlgItemText(IDC_NM_TITLE, k.title);
        body.html = body.text = k.html;
        const size_t saves = Log(Path("url_lmr_email_ctx")).size();
        const int made = c.SaveMail();
        EXPECT_EQ(made, k.message ? 0 : 1) << k.name;
        if (k.message) {
            ASSERT_EQ(boxes().size(), 1u) << k.name;
            EXPECT_EQ(boxes()[0], k.message) << k.name;
            EXPECT_EQ(Log(Path("url_lmr_email_ctx")).size(), saves) << k.name;
            continue;
        }
        ASSERT_TRUE(Until([&] { return Log(Path("url_lmr_email_ctx")).size() == saves + 1; }));
        Quiet();
        int eid = 0;
        for (int id = 1; id < 100 && !eid; ++id) {
            auto m = std::make_unique<MAIL_MSG>();
            if (MailSvcGetMsg(m.get(), id) >= 0 && std::string(m->title) == k.title936) eid = id;
        }
        ASSERT_GT(eid, 0) << k.name;
        auto stored = std::make_unique<MAIL_MSG>();
        MailSvcGetMsg(stored.get(), eid);
        EXPECT_STREQ(stored->content, k.content) << k.name;

        // Loaded again, the person reads "&".
        c.LoadMail(stored.get());
        CString title;
        c.GetDlgItemText(IDC_NM_TITLE, title);
        EXPECT_STREQ(title, "A & B");
        EXPECT_EQ(body.html, "<p>x&amp;y & z</p>");
    }
}

// The whole mailing: 0, 10, 30, 50, 90 and 100; the delivery service holds the template as
// written, the task for the group's category, the mail is marked sent and the list reloaded.
TEST_F(MailManagerTest, AMailingRunsEveryStepAndAFailureAtEachStepEndsIt) {
    platform::testing::ScopedTimeZone zone("Asia/Shanghai");
    for (int i = 1; i <= 5; ++i)
        services::AddClassAddress(server(), kClass, "m" + std::to_string(i) + "@x.test", "m" + std::to_string(i), 3000 + i);
    TDlgMail& w = Open();
    Quiet();

    struct Case {
        const char* name;
        MailingState scriptAt;  // the state in which the failure is scripted
        std::string path;
        const char* message;
        std::vector<int> progress;
    } cases[] = {
        {"success", MailingState::kIdle, "", nullptr, {0, 10, 30, 50, 90, 100}},
        // Told in the progress window (ASaveTheServicesRefuseEndsTheMailingInWordsOnce).
        {"save", MailingState::kIdle, Path("url_lmr_email_ctx"), nullptr, {0}},
        {"template", MailingState::kIdle, Delivery(), "邮件发送失败!", {0, 10}},
        {"group", MailingState::kTemplate, Path("url_request_email_cateid"), "邮件发送失败!", {0, 10, 30}},
        {"task", MailingState::kSynchronising, Delivery(), "邮件发送失败!", {0, 10, 30, 50}},
        {"marking", MailingState::kTask, Path("url_update_email_status"), "邮件发送失败!", {0, 10, 30, 50, 90}},
    };
    for (const Case& k : cases) {
        boxes().clear();
        const size_t before = w.Progress().m_hWnd ? w.Progress().History().size() : 0;
        TDlgNewMail& c = Compose("春季 & 新品", "<p>价格&amp;目录 & 更多</p>");
        if (!k.path.empty() && k.scriptAt == MailingState::kIdle) controls().Script(k.path, ScriptedReply::Of(500, ""), 0);
        ClickSend(c);
        EXPECT_EQ(w.Mailing(), MailingState::kAnnounced) << k.name << ": known before the save goes out";
        EXPECT_EQ(w.Busy(), 1) << k.name;
        if (!k.path.empty() && k.scriptAt != MailingState::kIdle) {
            ASSERT_TRUE(Until([&] { return w.Mailing() == k.scriptAt; })) << k.name;
            controls().Script(k.path, ScriptedReply::Of(500, ""), 0);
        }
        const bool saveRefused = k.path == Path("url_lmr_email_ctx");
        ASSERT_TRUE(Until([&] {
            return MailingEnded() && (k.message ? !boxes().empty() : saveRefused || w.Progress().Position() == 100);
        })) << k.name;
        Quiet();
        if (!k.path.empty()) controls().Clear(k.path);
        const std::vector<int> shown(w.Progress().History().begin() + static_cast<long>(before), w.Progress().History().end());
        EXPECT_EQ(shown, k.progress) << k.name;
        if (k.message) {
            ASSERT_FALSE(boxes().empty()) << k.name;
            EXPECT_EQ(boxes().back(), k.message) << k.name;
            if (std::string(k.message) == "邮件发送失败!") {
                EXPECT_FALSE(w.Progress().IsWindowVisible()) << k.name;
            }
            continue;
        }
        EXPECT_TRUE(boxes().empty()) << k.name;
        if (saveRefused) continue;
        // The template as a person wrote it: "&", never the stored marker.
        const auto tpl = DeliveryDo("add-tpl").back();
        EXPECT_NE(tpl.body.find("%26"), std::string::npos);
        EXPECT_EQ(tpl.body.find("LM%23R"), std::string::npos);
        EXPECT_EQ(tpl.body.find("LM#R"), std::string::npos);
        // The task for the group's category, five minutes after the stored time.
        const auto task = DeliveryDo("add-task").back();
        const int cate = std::atoi(task.Param("cate_id").c_str());
        EXPECT_EQ(services::PoolAddresses(server(), cate).size(), 5u);
        int eid = 0;
        for (const auto& r : Log(Path("url_update_email_status"))) eid = std::atoi(r.Param("eid").c_str());
        auto stored = std::make_unique<MAIL_MSG>();
        ASSERT_GE(MailSvcGetMsg(stored.get(), eid), 0);
        const std::time_t at = static_cast<std::time_t>(stored->updated) + 300;
        std::tm local{};
        localtime_r(&at, &local);
        char expected[32];
        std::strftime(expected, sizeof(expected), "%Y-%m-%d %H:%M", &local);
        EXPECT_EQ(task.Param("time"), expected);
        EXPECT_NE(services::ProductMailStatus(server(), eid), 0) << "marked sent";
        EXPECT_EQ(w.PageOffset(), 0);
    }
}

// The services refuse the mailing's save (their store full, answered "0", as the services answer a
// row their disk cannot take) or fail it: the progress window, which said "正在发送邮件" with 取消,
// ends in words, once, with 关闭; no box over it tells it a second time, and the words stay as
// they are past the step's bound. 关闭 hides the window; the composer keeps the mail, and the next
// 发送 runs a whole mailing from "正在发送邮件" again.
TEST_F(MailManagerTest, ASaveTheServicesRefuseEndsTheMailingInWordsOnce) {
    for (int i = 1; i <= 2; ++i)
        services::AddClassAddress(server(), kClass, "f" + std::to_string(i) + "@x.test", "f" + std::to_string(i), 3100 + i);
    TDlgMail& w = Open();
    Quiet();
    const auto shown = [&](int id) {
        CString t;
        w.Progress().GetDlgItemText(id, t);
        return std::string(static_cast<const char*>(t));
    };
    const struct Case {
        const char* name;
        ScriptedReply reply;
    } cases[] = {{"the store full", ScriptedReply::Of(200, "0")}, {"the save failed", ScriptedReply::Of(500, "")}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boxes().clear();
        TDlgNewMail& c = Compose("满盘", "<p>正文</p>");
        controls().Script(Path("url_lmr_email_ctx"), k.reply, 0);
        ClickSend(c);
        ASSERT_TRUE(Until([&] { return MailingEnded(); }));
        Quiet();
        controls().Clear(Path("url_lmr_email_ctx"));
        EXPECT_TRUE(w.Progress().IsWindowVisible());
        EXPECT_EQ(shown(IDC_PG_TEXT), "邮件保存失败：邮件未发出，也没有存为草稿");
        EXPECT_EQ(shown(IDCANCEL), "关闭");
        EXPECT_TRUE(boxes().empty()) << "told twice: " << boxes().front();
        // Nothing runs that could still change the words.
        display.clock.Advance(TDlgMail::kStepBoundMs + 1000);
        for (int i = 0; i < 10; ++i) PumpPending();
        EXPECT_EQ(shown(IDC_PG_TEXT), "邮件保存失败：邮件未发出，也没有存为草稿");
        EXPECT_TRUE(boxes().empty());
        CString title;
        c.GetDlgItemText(IDC_NM_TITLE, title);
        EXPECT_STREQ(title, "满盘") << "the mail went with the mailing";
        // 关闭 pressed through the display.
        CWnd* close = w.Progress().GetDlgItem(IDCANCEL);
        ASSERT_NE(close, nullptr);
        CRect rc;
        close->GetClientRect(&rc);
        display.clock.Advance(1000);
        platform::ui::headless::Click(close->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
        PumpPending();
        EXPECT_FALSE(w.Progress().IsWindowVisible());
    }
    // Sent again with the store back: the whole mailing, from its first words.
    boxes().clear();
    TDlgNewMail& c = Compose("满盘", "<p>正文</p>");
    const size_t before = w.Progress().History().size();
    ClickSend(c);
    ASSERT_TRUE(Until([&] { return MailingEnded() && w.Progress().Position() == 100; }));
    EXPECT_EQ(std::vector<int>(w.Progress().History().begin() + static_cast<long>(before), w.Progress().History().end()),
              (std::vector<int>{0, 10, 30, 50, 90, 100}));
    EXPECT_EQ(shown(IDC_PG_TEXT), "邮件发送成功");
}

// A sent mail opens as a copy in edit mode; while a save runs, nothing opens.
TEST_F(MailManagerTest, ASentMailOpensAsACopyAndNothingOpensWhileBusy) {
    ScriptTaskPage(1, 3, 0);
    TDlgMail& w = Open();
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 3; }));
    Quiet();
    controls().Script(Path("url_request_email_taskcontent"), ScriptedReply::Of(200, "<p>内容</p>"), 1);
    w.List().SetSelectionMark(1);
    w.OpenSelected();
    ASSERT_TRUE(Until([&] { return w.Composer() != nullptr; }));
    EXPECT_EQ(Log(Path("url_request_email_taskcontent")).back().Param("eid"), "1002");
    EXPECT_EQ(w.Composer()->EditMode(), 1);
    CString title;
    w.Composer()->GetDlgItemText(IDC_NM_TITLE, title);
    EXPECT_STREQ(title, "邮件2");
    EXPECT_EQ(w.Composer()->Recipients().id, 700001);

    Compose("busy", "<p>b</p>");
    // Busy from the press on, seen before the local service's answer to the save is pumped.
    ClickUntil(w.Composer()->SaveButton(), [&] { return w.Busy() == 1; });
    ASSERT_EQ(w.Busy(), 1);
    const size_t asked = Log(Path("url_request_email_taskcontent")).size();
    w.OpenSelected();
    EXPECT_TRUE(Until([&] { return MailingEnded(); }));
    Quiet();
    EXPECT_EQ(Log(Path("url_request_email_taskcontent")).size(), asked) << "nothing opened while busy";
}

// A save answered with the eid alone leaves the stored time 0: the task is not sent in 1970 but
// five minutes from now.
TEST_F(MailManagerTest, ASendTimeIsNeverInThePast) {
    platform::testing::ScopedTimeZone zone("Asia/Shanghai");
    Open();
    Quiet();
    controls().Script(Path("url_lmr_email_ctx"), ScriptedReply::Of(200, "555"), 1);
    auto inFive = [] {
        const std::time_t at = std::time(nullptr) + 300;
        std::tm local{};
        localtime_r(&at, &local);
        char text[32];
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &local);
        return std::string(text);
    };
    const std::string before = inFive();
    TDlgNewMail& c = Compose("no time", "<p>t</p>");
    Click(c.SendButton());
    ASSERT_TRUE(Until([&] { return !DeliveryDo("add-task").empty(); }));
    const std::string after = inFive();
    const std::string sent = DeliveryDo("add-task").back().Param("time");
    EXPECT_TRUE(sent == before || sent == after) << sent;
    Until([&] { return MailingEnded(); });
    Quiet();
}

// A save answered at once (before the composer's posted notices are handled) still runs the
// mailing: the manager heard of the send before the save request went out.
TEST_F(MailManagerTest, ASaveAnsweredAtOnceStillRunsTheMailing) {
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = Compose("once", "<p>body</p>");
    Click(c.SaveButton());
    ASSERT_TRUE(Until([&] { return MailingEnded() && !boxes().empty(); }));
    EXPECT_EQ(boxes().back(), "邮件保存成功!");
    int eid = 0;
    for (int id = 1; id < 100 && !eid; ++id) {
        auto m = std::make_unique<MAIL_MSG>();
        if (MailSvcGetMsg(m.get(), id) >= 0 && std::string(m->title) == "once") eid = id;
    }
    ASSERT_GT(eid, 0);
    Quiet();
    boxes().clear();
    // Send, and the save's result delivered before anything queued runs.
    ClickSend(c);
    TLetterboxPlugin::OnClientResult(MSR_MAIL_SAVED, eid, reinterpret_cast<LPARAM>(plugin.get()));
    EXPECT_EQ(w.Mailing(), MailingState::kTemplate);
    EXPECT_TRUE(boxes().empty()) << "not taken for a plain save";
    Until([&] { return MailingEnded(); });
    Quiet();
}

TEST_F(MailManagerTest, ASecondSendWhileOneRunsIsRefusedAndAMailTheClientLacksFails) {
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = Compose("first", "<p>1</p>");
    // The first mailing waits at its save until the second press was handled: on a loaded
    // machine its results could otherwise end it first, and the second send would simply run.
    controls().HoldGate(true);
    ClickSend(c);
    ASSERT_EQ(w.Mailing(), MailingState::kAnnounced);
    Compose("second", "<p>2</p>", 92);
    ClickSend(c);
    controls().HoldGate(false);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "正在发送邮件，请稍后再发送!");
    ASSERT_TRUE(Until([&] { return MailingEnded(); }));
    Quiet();
    EXPECT_EQ(Log(Path("url_lmr_email_ctx")).size(), 1u) << "only the first mail was saved";
    EXPECT_EQ(Log(Path("url_request_email_cateid")).back().Param("vid"), std::to_string(kClass));

    // A save result for a mail the client did not store: no empty template goes out.
    boxes().clear();
    Compose("third", "<p>3</p>");
    const size_t templates = DeliveryDo("add-tpl").size();
    ClickSend(c);
    TLetterboxPlugin::OnClientResult(MSR_MAIL_SAVED, 987654, reinterpret_cast<LPARAM>(plugin.get()));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "邮件发送失败!");
    EXPECT_EQ(w.Mailing(), MailingState::kIdle);
    Until([&] { return plugin->Client()->PendingRequests() == 0; });
    Quiet();
    EXPECT_EQ(DeliveryDo("add-tpl").size(), templates);
}

TEST_F(MailManagerTest, SavingAnOpenedDraftReplacesItsRowCopy) {
    controls().Script(Path("url_request_email_msg"),
                      ScriptedReply::Of(200, "<lmr><msglist><msg><id>4</id><cid>91</cid><cname>朋友</cname><title>旧标题</title>"
                                             "<content>c</content><createdt>1</createdt><status>0</status><updatedt>2</updatedt>"
                                             "<taskid>0</taskid></msg></msglist></lmr>"),
                      1);
    TDlgMail& w = Open();
    Quiet();
    w.SelectFolder(2);
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 1; }));
    Quiet();
    w.List().SetSelectionMark(0);
    w.OpenSelected();
    ASSERT_NE(w.Composer(), nullptr);
    TDlgNewMail& c = *w.Composer();
    c.SetBodyForTest(&body);
    body.text = "c";
    body.html = "c";
    EXPECT_EQ(c.EditMode(), 1);
    c.SetDlgItemText(IDC_NM_TITLE, "新标题");
    controls().Script(Path("url_lmr_email_ctx"), ScriptedReply::Of(200, "4;1700000000"), 1);
    // The page asked for after the save comes late and as the server then holds the draft, so a
    // loaded machine that lets it in before the check below still shows one row with the new title.
    auto reloaded = ScriptedReply::Of(200, "<lmr><msglist><msg><id>4</id><cid>91</cid><cname>朋友</cname><title>新标题</title>"
                                           "<content>c</content><createdt>1</createdt><status>0</status>"
                                           "<updatedt>1700000000</updatedt><taskid>0</taskid></msg></msglist></lmr>");
    reloaded.delayBeforeHeadersMs = 2000;
    controls().Script(Path("url_request_email_msg"), reloaded);
    Click(c.SaveButton());
    // Checked as the save's result is handled, before the page asked for afterwards arrives.
    ASSERT_TRUE(Until([&] { return MailingEnded() && !boxes().empty(); }));
    ASSERT_EQ(w.DraftRows().size(), 1u) << "the copy replaced, not a second one";
    EXPECT_STREQ(w.DraftRows().front().title, "新标题");
    // The title cleared is a change the server does not hold: the open asks about it first, and
    // the user declines it (取消).
    c.SetDlgItemText(IDC_NM_TITLE, "");
    ui->boxAnswer = IDCANCEL;
    ui->boxPressed = 1;
    w.OpenSelected();
    CString title;
    w.Composer()->GetDlgItemText(IDC_NM_TITLE, title);
    EXPECT_STREQ(title, "新标题") << "opening it again opens what was saved";
    Quiet();
}

TEST_F(MailManagerTest, ThePluginObjectMakesOneWindowHidesOnCloseAndDropsTheAccountResult) {
    ScriptTaskPage(1, 28);
    TDlgMail& w = Open();
    Quiet();
    const HWND first = w.m_hWnd;
    w.PageForward();
    Quiet();
    plugin->PluginOnCallPlugin("showplugin", "", &handle);
    EXPECT_EQ(w.m_hWnd, first) << "one window";
    plugin->PluginOnCallPlugin("transparent", "1", &handle);
    EXPECT_TRUE(w.IsWindowVisible());
    w.HideWnd();
    EXPECT_FALSE(w.IsWindowVisible());
    plugin->PluginOnCallPlugin("showplugin", "", &handle);
    EXPECT_TRUE(w.IsWindowVisible());
    EXPECT_EQ(w.PageOffset(), 27) << "the same page";

    // The account's result never reaches the window; results for the address book change nothing.
    const int rows = w.List().GetItemCount();
    TLetterboxPlugin::OnClientResult(MSR_USER_INFO, 1, reinterpret_cast<LPARAM>(plugin.get()));
    for (int code = MSR_GROUP_LIST; code <= MSR_GROUP_CONTACTS; ++code)
        TLetterboxPlugin::OnClientResult(code, 5, reinterpret_cast<LPARAM>(plugin.get()));
    PumpPending();
    EXPECT_EQ(w.List().GetItemCount(), rows);
    EXPECT_EQ(w.AddressBook().GetSafeHwnd(), nullptr);
}

TEST_F(MailManagerTest, ALaterSessionReachesTheClientAndAnEmptyAccountIsAskedAgain) {
    plugin = std::make_unique<TLetterboxPlugin>(&handle, "TLetterboxPlugin", &host,
                                                std::make_unique<TEmailService>(MailRevision::Letterbox(), Hooks()));
    Quiet();
    EXPECT_FALSE(HasAccount()) << "no session at construction";
    EXPECT_EQ(controls().Hits(Path("url_request_email_userinfo")), 0);
    plugin->TSet("sessionid", "not-a-session");
    Quiet();
    EXPECT_FALSE(HasAccount());
    // A failed request does not leave the account empty for good: showplugin asks again with
    // the session the host set last.
    plugin->TSet("sessionid", Sid().c_str());
    ASSERT_TRUE(Until([&] { return HasAccount(); }));
    const int asked = controls().Hits(Path("url_request_email_userinfo"));
    plugin->PluginOnCallPlugin("showplugin", "", &handle);
    Quiet();
    EXPECT_EQ(controls().Hits(Path("url_request_email_userinfo")), asked) << "not asked again once known";
}

// The demo account's sent box, after the demo's delivery clock has run for an hour as it runs
// whenever the manager asks for a status: each seeded mailing still shows the state its title
// names ("Mailing waiting 3" is waiting, not done), in the status column of the window.
TEST_F(MailManagerTest, TheDemoMailingsShowTheStateTheirTitlesName) {
    services::testing::FrameClient zhangwei(server().ImPort());
    const std::string session = zhangwei.SignIn("zhangwei", "demo1234").Text("session");
    ASSERT_FALSE(session.empty());
    services::RunMailDemoClock(server(), static_cast<long long>(std::time(nullptr)) + 3600);
    plugin = std::make_unique<TLetterboxPlugin>(&handle, "TLetterboxPlugin", &host,
                                                std::make_unique<TEmailService>(MailRevision::Letterbox(), Hooks()));
    plugin->TSet("sessionid", session.c_str());
    ASSERT_TRUE(Until([&] { return HasAccount(); }));
    plugin->PluginOnCallPlugin("showplugin", "", &handle);
    TDlgMail& w = plugin->MainWindow();
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 28; }));
    // Every row's own status asked of the delivery service and shown.
    ASSERT_TRUE(Until([&] { return Log(Delivery()).size() >= 28; }));
    Quiet();
    const std::pair<const char*, const char*> states[] = {
        {"Mailing waiting ", "等待发送"}, {"Mailing sending ", "正在发送"}, {"Mailing done ", "发送完成"}};
    std::set<std::string> seen;
    for (int row = 0; row < w.List().GetItemCount(); ++row) {
        const std::string title = Cell(row, 1);
        bool named = false;
        for (const auto& [prefix, status] : states)
            if (title.rfind(prefix, 0) == 0) {
                named = true;
                seen.insert(status);
                EXPECT_EQ(Cell(row, 4), status) << "row " << row << ": " << title;
            }
        EXPECT_TRUE(named) << "row " << row << " is no seeded mailing: " << title;
    }
    EXPECT_EQ(seen.size(), 3u) << "the first page holds every state";
}

// A demo mailing double-clicked in the sent box opens as a copy addressed to the group it went
// to, which the address book lists.
TEST_F(MailManagerTest, ADemoMailingDoubleClickedOpensWithItsRecipientGroup) {
    services::testing::FrameClient zhangwei(server().ImPort());
    const std::string session = zhangwei.SignIn("zhangwei", "demo1234").Text("session");
    ASSERT_FALSE(session.empty());
    plugin = std::make_unique<TLetterboxPlugin>(&handle, "TLetterboxPlugin", &host,
                                                std::make_unique<TEmailService>(MailRevision::Letterbox(), Hooks()));
    plugin->TSet("sessionid", session.c_str());
    ASSERT_TRUE(Until([&] { return HasAccount(); }));
    plugin->PluginOnCallPlugin("showplugin", "", &handle);
    TDlgMail& w = plugin->MainWindow();
    ASSERT_TRUE(Until([&] { return w.List().GetItemCount() == 28; }));
    Quiet();
    EXPECT_EQ(Cell(0, 2), "供应商") << "the row names the group";
    RECT rc{LVIR_LABEL, 1, 0, 0};
    w.List().SendMessage(LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
    const CPoint at = CRect(rc).CenterPoint();
    platform::ui::headless::DoubleClick(w.List().m_hWnd, at.x, at.y);
    ASSERT_TRUE(Until([&] { return w.Composer() && w.Composer()->IsWindowVisible(); }));
    Quiet();
    CString recipients;
    w.Composer()->GetDlgItemText(IDC_NM_RECIPIENTS, recipients);
    EXPECT_STREQ(recipients, "供应商");
    bool listed = false;
    for (const std::string& group : services::ProductGroups(server(), 10001))
        listed |= group == std::to_string(w.Composer()->Recipients().id) + ":供应商";
    EXPECT_TRUE(listed) << w.Composer()->Recipients().id;
}

TEST_F(MailManagerTest, DestroyedBeforeAnyShowMakesNoWindow) {
    plugin = std::make_unique<TLetterboxPlugin>(&handle, "TLetterboxPlugin", &host,
                                                std::make_unique<TEmailService>(MailRevision::Letterbox(), Hooks()));
    EXPECT_NE(MailSvcClient(), nullptr);
    plugin.reset();
    EXPECT_EQ(MailSvcClient(), nullptr);
    EXPECT_EQ(handle.hWnd, nullptr);
}

}  // namespace
}  // namespace letterbox

namespace letterbox {
namespace {

// Recipients picked in the address-book plug-in (the stand-in of letterbox/tests/plugins):
// created once, shown as a picker and brought to the top, its choice shown in the composer.
class RecipientsTest : public MailManagerTest {
protected:
    void SetUp() override {
        MailManagerTest::SetUp();
        // The stand-in's own folder, which holds it alone, is the program folder.
        platform::SetProgramFolderOverride(platform::testing::TestModuleFolder("letterbox_fake_rolodex").string());
    }
    void TearDown() override {
        MailManagerTest::TearDown();
        FrmUnloadModules();
        platform::SetProgramFolderOverride("");
    }
    std::string Journal() {
        char text[256] = {};
        FrmGet(plugin->MainWindow().Rolodex(), "journal", text, sizeof(text));
        return text;
    }
};

TEST_F(RecipientsTest, ThePickerIsCreatedOnceAndItsChoiceReachesTheComposer) {
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = Compose("t", "<p>b</p>", 0);
    Click(c.RecipientsLabel());
    PumpPending();
    _HPLUGIN* rolodex = w.Rolodex();
    ASSERT_NE(rolodex, nullptr);
    EXPECT_EQ(Journal(), "showplugin(1);bringwindowtotop(null);");
    w.ShowAddressBook(0);
    EXPECT_EQ(w.Rolodex(), rolodex) << "created once";
    EXPECT_EQ(Journal(), "showplugin(1);bringwindowtotop(null);showplugin(0);");

    FrmCallPlugin(rolodex, "choose", "700001;客户组");
    PumpPending();
    EXPECT_EQ(c.Recipients().id, 700001);
    EXPECT_STREQ(c.Recipients().name, "客户组");
    CString shown;
    c.GetDlgItemText(IDC_NM_RECIPIENTS, shown);
    EXPECT_STREQ(shown, "客户组");

    // Without a composer the choice is freed unseen (the sanitizer sees a leak otherwise).
    w.SendMessage(WM_MAIL_COMPOSER_CLOSED);
    FrmCallPlugin(rolodex, "choose", "5;x");
    PumpPending();
    EXPECT_EQ(w.Composer(), nullptr);
}

}  // namespace
}  // namespace letterbox

namespace letterbox {
namespace {

// The real address-book plug-in as the composer's picker, in a program folder of the test's own
// (the module, and the group cache its client keeps).
class RealRolodexTest : public MailManagerTest {
protected:
    void SetUp() override {
        MailManagerTest::SetUp();
        program = std::make_unique<platform::testing::ScopedProgramFolder>();
        ASSERT_EQ(::symlink(LETTERBOX_PROGRAM_DIR "/rolodex.so", (program->Path() + "/rolodex.so").c_str()), 0);
    }
    void TearDown() override {
        MailManagerTest::TearDown();
        FrmUnloadModules();
        program.reset();
    }
    std::unique_ptr<platform::testing::ScopedProgramFolder> program;
};

TEST_F(RealRolodexTest, AGroupPickedInTheAddressBookIsWhereTheMailingGoes) {
    const int cate = services::AddMailGroup(server(), kUser, "客户组", {"a@x.test", "b@x.test"});
    TDlgMail& w = Open();
    Quiet();
    TDlgNewMail& c = Compose("t", "<p>b</p>", 0);
    Click(c.RecipientsLabel());
    PumpPending();
    _HPLUGIN* rolodex = w.Rolodex();
    ASSERT_NE(rolodex, nullptr);
    ASSERT_NE(rolodex->hWnd, nullptr);
    EXPECT_TRUE(::IsWindowVisible(rolodex->hWnd));
    FrmSet(rolodex, "sessionid", Sid().c_str());  // as the host hands each plug-in the session

    // The custom group listed, selected and double-clicked, as the tree reports it.
    HWND tree = ::GetDlgItem(rolodex->hWnd, IDC_AB_GROUP_TREE);
    ASSERT_TRUE(Until([&] { return ::SendMessageA(tree, TVM_GETCOUNT, 0, 0) == 1; }));
    auto item = static_cast<LPARAM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, item);
    NMHDR nm{tree, IDC_AB_GROUP_TREE, static_cast<UINT>(NM_DBLCLK)};
    ::SendMessageA(rolodex->hWnd, WM_NOTIFY, IDC_AB_GROUP_TREE, reinterpret_cast<LPARAM>(&nm));
    ASSERT_TRUE(Until([&] { return c.Recipients().id == cate; }));
    EXPECT_STREQ(c.Recipients().name, "客户组");
    CString shown;
    c.GetDlgItemText(IDC_NM_RECIPIENTS, shown);
    EXPECT_STREQ(shown, "客户组");
    EXPECT_FALSE(::IsWindowVisible(rolodex->hWnd)) << "the picker hides once a group is chosen";

    Click(c.SendButton());
    ASSERT_TRUE(Until([&] { return MailingEnded() && (!boxes().empty() || w.Progress().Position() == 100); }));
    EXPECT_TRUE(boxes().empty());
    const auto tasks = DeliveryDo("add-task");
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(std::atoi(tasks.back().Param("cate_id").c_str()), cate);
    EXPECT_EQ(services::PoolAddresses(server(), cate).size(), 2u);
}

}  // namespace
}  // namespace letterbox
