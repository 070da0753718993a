// Journey 6: the posting wizard over a site pack that holds a bad site. zhangwei signs in, opens
// 群发帖子 from the main window, checks a document, chooses the pack 坏站点包 (站点1, 坏站点 whose
// id is no number, 站点2) and lets it post: the report lists the two sites' addresses, names
// 坏站点 with the reason it was skipped, and does not congratulate him on a job all done.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "outside/services/poster_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"

namespace journey {
namespace {

class PosterJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        services = std::make_unique<services::testing::ScopedServices>();
        ASSERT_TRUE(services->Started());
        ASSERT_TRUE(x.Connected());
        client = std::make_unique<JourneyClient>(services->server(), std::vector<int>{});
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
    }

    // The wizard: the window titled "Lumora" that has the wizard's Next button (the main
    // window has the same title).
    std::optional<TopWindow> Wizard() {
        for (const TopWindow& w : client->Windows())
            if (w.title == "Lumora" && Shown(client->TreeOf(w.hwnd), "Button", "下一步(&N) >")) return w;
        return std::nullopt;
    }
    static bool IsClass(const std::string& cls, const char* name) { return strcasecmp(cls.c_str(), name) == 0; }
    static const Node* Shown(const Tree& tree, const char* cls, const std::string& text) {
        for (const Node& n : tree.windows)
            if (IsClass(n.cls, cls) && n.text == text) return &n;
        return nullptr;
    }
    // The text of the list the wizard's page shows (one line a row, columns by tabs).
    static std::string ListText(const Tree& tree) {
        for (const Node& n : tree.windows)
            if (IsClass(n.cls, "SysListView32")) return n.text;
        return std::string();
    }
    static bool Enabled(const Node& n) { return (n.style & 0x08000000UL) == 0; }  // WS_DISABLED
    // A click in the middle of a wizard button once it shows enabled.
    bool Press(const std::string& caption) {
        const Node* button = nullptr;
        Tree tree;
        return Ready(caption, tree, button) && x.Click(button->rect.CentreX(), button->rect.CentreY());
    }
    // The same button pressed by its caption's access key (Alt+N for "下一步(&N) >"), the
    // keyboard in the wizard's list.
    bool PressByKey(const std::string& caption, const char* chord) {
        const Node* button = nullptr;
        Tree tree;
        return Ready(caption, tree, button) && x.Press(chord);
    }
    // Once the wizard shows the button enabled.
    bool Ready(const std::string& caption, Tree& tree, const Node*& button) {
        Until([&] {
            const auto w = Wizard();
            if (!w) return false;
            tree = client->TreeOf(w->hwnd);
            button = Shown(tree, "Button", caption);
            return button && Enabled(*button);
        });
        return button && Enabled(*button);
    }
    // The wizard's list has the focus and `rows` rows: the page is there and its fetch is done.
    bool ListReady(size_t rows) {
        return Until([&] {
            const auto w = Wizard();
            if (!w) return false;
            const std::string text = ListText(client->TreeOf(w->hwnd));
            return IsClass(client->FocusNow().cls, "SysListView32") &&
                   static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1 == rows && !text.empty();
        });
    }

    // A click on the main window's 群发帖子, which opens the posting wizard.
    void ClickPosting() {
        const auto main = client->WaitWindow("Lumora");
        ASSERT_TRUE(main);
        const Tree mainTree = client->TreeOf(main->hwnd);
        const Ctrl* open = mainTree.CtrlWithText("群发帖子");
        ASSERT_NE(open, nullptr) << "the main window has no 群发帖子 button";
        ASSERT_TRUE(x.Click(open->rect.CentreX(), open->rect.CentreY()));
    }
    // The report page (its rows are all there when it shows): titled 完成, Close reads 关闭.
    bool ReportShown(Tree& report, int timeoutMs) {
        return Until(
            [&] {
                const auto w = Wizard();
                if (!w) return false;
                report = client->TreeOf(w->hwnd);
                return Shown(report, "Button", "关闭") && Shown(report, "Static", "完成");
            },
            timeoutMs);
    }

    std::unique_ptr<services::testing::ScopedServices> services;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
};

TEST_F(PosterJourney, TheReportNamesTheSkippedSiteAndClaimsNoSuccess) {
    const auto main = client->WaitWindow("Lumora");
    ASSERT_TRUE(main);
    const Tree mainTree = client->TreeOf(main->hwnd);
    const Ctrl* open = mainTree.CtrlWithText("群发帖子");
    ASSERT_NE(open, nullptr) << "the main window has no 群发帖子 button";
    const ScreenRect openAt = open->rect;
    ASSERT_TRUE(x.Click(openAt.CentreX(), openAt.CentreY()));
    ASSERT_TRUE(Until([&] { return Wizard().has_value(); }, 30000)) << "the posting wizard did not open";

    // Welcome, then the documents: the last one (招聘) checked with the keyboard.
    ASSERT_TRUE(Press("下一步(&N) >"));
    ASSERT_TRUE(ListReady(3)) << "the documents did not load";
    ASSERT_TRUE(x.Press("End"));
    ASSERT_TRUE(x.Press("space"));
    // The packs (下一步 by its Alt+N): 坏站点包 is the last.
    ASSERT_TRUE(PressByKey("下一步(&N) >", "alt+n"));
    ASSERT_TRUE(ListReady(4)) << "Alt+N did not go on to the site packs, or they did not load";
    {
        const std::string packs = ListText(client->TreeOf(Wizard()->hwnd));
        ASSERT_EQ(packs.substr(packs.rfind('\n') + 1), "坏站点包") << packs;
    }
    ASSERT_TRUE(x.Press("End"));
    ASSERT_TRUE(Press("下一步(&N) >"));

    Tree report;
    ASSERT_TRUE(ReportShown(report, 60000)) << "the report page did not show";
    const std::string rows = ListText(report);
    EXPECT_NE(rows.find("坏站点\t站点编号无效，已跳过"), std::string::npos) << rows;
    EXPECT_NE(rows.find("站点1\thttp://"), std::string::npos) << rows;
    EXPECT_NE(rows.find("站点2\thttp://"), std::string::npos) << rows;
    EXPECT_EQ(Shown(report, "Static", "恭喜您，所有工作已经完成。"), nullptr) << "the report claims success";
    EXPECT_NE(Shown(report, "Static", "3 个站点中有 1 个未能发布，原因见下表。"), nullptr);

    ASSERT_TRUE(Press("关闭"));
    EXPECT_TRUE(Until([&] { return !Wizard().has_value(); })) << "the wizard did not close";
}

// The ordinary day's forum that never answers: 站点2 takes each post and says nothing. zhangwei
// checks all three documents by keys, picks 三站点包 and lets it post. The wizard reaches its
// report on its own (the post ends at the response bound), which lists 站点1 and 站点3 with three
// addresses each and 站点2 with "结果未知" for the first document and a "未发送" row for each of
// the other two, and says one site's result is unknown.
TEST_F(PosterJourney, AForumThatNeverAnswersStandsInTheReportWithEveryDocument) {
    services::PosterService& forums = services->server().Poster();
    struct Released {
        services::PosterService& forums;
        ~Released() { forums.HoldPostAnswers(false); }
    } released{forums};
    forums.HoldPostAnswers(true);
    forums.ReleasePostAnswers({"s1", "s3"});
    ASSERT_NO_FATAL_FAILURE(ClickPosting());
    ASSERT_TRUE(Until([&] { return Wizard().has_value(); }, 30000)) << "the posting wizard did not open";

    ASSERT_TRUE(Press("下一步(&N) >"));
    ASSERT_TRUE(ListReady(3)) << "the documents did not load";
    for (const char* key : {"Home", "space", "Down", "space", "Down", "space"}) ASSERT_TRUE(x.Press(key));
    ASSERT_TRUE(Press("下一步(&N) >"));
    ASSERT_TRUE(ListReady(4)) << "the site packs did not load";
    ASSERT_TRUE(x.Press("Home"));
    ASSERT_TRUE(x.Press("Down"));  // 三站点包
    ASSERT_TRUE(Press("下一步(&N) >"));

    Tree report;
    ASSERT_TRUE(ReportShown(report, 90000)) << "the report page did not show";
    const std::string rows = ListText(report);
    const auto count = [&rows](const std::string& part) {
        int n = 0;
        for (size_t at = rows.find(part); at != std::string::npos; at = rows.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("站点1\thttp://"), 3) << rows;
    EXPECT_EQ(count("站点3\thttp://"), 3) << rows;
    EXPECT_EQ(count("站点2\t结果未知"), 1) << rows;
    EXPECT_EQ(count("站点2\t未发送：本站前面一篇结果未知"), 2) << rows;
    EXPECT_EQ(count("站点2\t"), 3) << "every document of the silent forum has its row: " << rows;
    EXPECT_NE(Shown(report, "Static", "3 个站点中有 1 个结果未知，见下表。"), nullptr);
    EXPECT_EQ(forums.Posts("s2").size(), 1u) << "nothing more went to the forum that did not answer";

    ASSERT_TRUE(Press("关闭"));
    EXPECT_TRUE(Until([&] { return !Wizard().has_value(); })) << "the wizard did not close";
}

// A keyboard user on the welcome page (2/6): every stop Tab reaches shows where the focus is,
// with the dotted mark inside the button (the focused button's dark frame alone is also the
// default button's look).
TEST_F(PosterJourney, EveryTabStopOfTheWelcomePageShowsTheFocusMark) {
    ASSERT_NO_FATAL_FAILURE(ClickPosting());
    std::optional<TopWindow> wizard;
    ASSERT_TRUE(Until([&] {
        wizard = Wizard();
        if (!wizard) return false;
        const Tree tree = client->TreeOf(wizard->hwnd);
        const Node* next = Shown(tree, "Button", "下一步(&N) >");
        return next && Enabled(*next);
    }, 30000)) << "the posting wizard's welcome page did not show";
    // The keyboard goes to the wizard, which opened with it.
    ASSERT_TRUE(x.KeysToWindowAt(wizard->rect.CentreX(), wizard->rect.top + 10));
    std::set<uintptr_t> visited;
    for (int tab = 0; tab < 6; ++tab) {
        const uintptr_t before = client->FocusNow().hwnd;
        ASSERT_TRUE(x.Press("Tab"));
        Focus focus;
        ASSERT_TRUE(Until([&] {
            focus = client->FocusNow();
            return focus.hwnd && focus.hwnd != before;
        })) << "Tab " << tab + 1 << " left the focus where it was";
        visited.insert(focus.hwnd);
        std::optional<ScreenRect> at;
        for (const Node& n : client->TreeOf(wizard->hwnd).windows)
            if (n.hwnd == focus.hwnd) at = n.rect;
        ASSERT_TRUE(at) << "the focus is outside the wizard after Tab " << tab + 1;
        // The mark's top edge, three pixels inside the control: a dotted line changes every
        // other pixel along it; a plain face changes nowhere.
        int changes = 0, length = 0;
        EXPECT_TRUE(Until([&] {
            const std::vector<uint32_t> row = x.Pixels({at->left + 4, at->top + 3, at->right - 4, at->top + 4});
            changes = 0;
            length = static_cast<int>(row.size());
            for (size_t i = 1; i < row.size(); ++i) changes += row[i] != row[i - 1];
            return length > 0 && changes * 3 >= length;
        })) << "Tab " << tab + 1 << " reached '" << focus.text << "' (" << focus.cls << "), which shows no focus mark ("
            << changes << " changes along " << length << " pixels)";
    }
    EXPECT_GE(visited.size(), 2u) << "Tab does not go round the page's buttons";
}

}  // namespace
}  // namespace journey
