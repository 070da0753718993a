// Journey 6: an upgrade by hand while the client runs as ./run.sh starts it. The client starts
// through the program start (scripts/kickoff_and_wait.sh: kickoff, then LMR, with the watchdog
// LMRMgr beside it) in an installation of its own, and zhangwei signs in by typing. With the
// services offering a new version, he keeps the main window and the buddy list at the screen's
// top, runs freshen silence=0 (its prompt and progress dialog come up beside his windows, not
// over them) and clicks 确定 in its prompt, 立即更新 once downloaded and 立即重启 once updated.
// Afterwards a client runs again, started through kickoff, watched by a watchdog, the program
// start still holds the session (./run.sh ends the services when it returns, and so does this
// journey), and he signs in again: the buddy list shows him online. Once the client ends, the
// program start returns.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "outside/services/upgrade_service.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "programs/warden/share_memory.h"
#include "tests_journey/desktop.h"
#include "tests_journey/freshen_layout.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What ./run.sh does around the client it starts: the services live while its program start
// (scripts/kickoff_and_wait.sh --watchdog <program folder>) runs, and stop once it returns.
class RunShSession {
public:
    RunShSession(JourneyClient& client, services::Server& server) {
        pid_ = client.Launch(SUITE_SOURCE_DIR "/scripts/kickoff_and_wait.sh", {"--watchdog", client.Folder()});
        if (pid_ <= 0) return;
        watcher_ = std::thread([this, &server] {
            while (!leave_) {
                int code = -1;
                if (platform::WaitProcess(pid_, 200, &code)) {
                    status_ = code;
                    server.Stop();
                    ended_ = true;
                    return;
                }
            }
        });
    }
    ~RunShSession() {
        leave_ = true;
        if (watcher_.joinable()) watcher_.join();
    }
    bool Started() const { return pid_ > 0; }
    bool Ended() const { return ended_; }
    int ExitCode() const { return status_; }

private:
    int pid_ = -1;
    std::atomic<bool> leave_{false}, ended_{false};
    std::atomic<int> status_{-1};
    std::thread watcher_;
};

// The services, the X input and the client of a one-client journey (its mail manager and composer
// reached as there), the client an installation of its own.
class UpgradeJourney : public OneClientJourney {
protected:
    void SetUp() override {
        layouts = LayOutFreshen();
        ASSERT_GT(layouts.prompt.width, 0);
        ASSERT_GT(layouts.downloaded.width, 0);
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        services::AddUpgradePackage(services.server(), services::DemoUpgradePackage());
        ASSERT_TRUE(x.Connected());
        client = JourneyClient::Installed(services.server(), {});
    }
    void TearDown() override {
        client.reset();
        session.reset();
    }

    // The processes of the installation's program `name` ("LMR.exe").
    std::vector<int> ProgramsOf(const char* name) {
        std::vector<int> out;
        const std::string folder = fs::canonical(client->Folder()).string();
        for (int pid : platform::ListProcesses(name))
            if (platform::ProcessRunsFrom(pid, folder)) out.push_back(pid);
        return out;
    }
    std::string Prg() {
        const std::string info = ReadFile(client->Folder() + "/upgrade/upzipinfo.xml");
        const size_t from = info.find("<prg>"), to = info.find("</prg>");
        return from == std::string::npos || to == std::string::npos ? "" : info.substr(from + 5, to - from - 5);
    }
    // The shown window of this layout's size, once there is one.
    std::optional<ScreenRect> WindowLike(const FreshenWindow& layout) {
        std::optional<ScreenRect> found;
        Until([&] {
            for (const ScreenRect& r : desktop.MappedWindows())
                if (r.right - r.left == layout.width && r.bottom - r.top == layout.height) found = r;
            return found.has_value();
        }, 60000);
        return found;
    }
    bool ClickButton(const FreshenWindow& layout) {
        const auto window = WindowLike(layout);
        return window && x.Click(window->left + layout.button.CentreX(), window->top + layout.button.CentreY());
    }
    bool BuddyListShows(const std::string& text) {
        const auto list = client->WaitWindow("企业通讯", 1000);
        return list && client->TreeOf(list->hwnd).CtrlWithText(text) != nullptr;
    }
    // A watchdog of the installation runs and hears heartbeats (its port bound), and its list of
    // clients names `pid`.
    bool Watched(int pid) {
        if (ProgramsOf("LMRMgr.exe").empty()) return false;
        const std::string udp = ReadFile("/proc/net/udp");
        if (udp.find("0100007F:262D ") == std::string::npos) return false;  // 127.0.0.1:9773
        return warden::TShareMemory().Read().find("<process>" + std::to_string(pid) + "</process>") !=
               std::string::npos;
    }

    FreshenLayouts layouts;
    Desktop desktop;
    std::unique_ptr<RunShSession> session;
};

TEST_F(UpgradeJourney, AnUpgradeByHandEndsWithTheClientBackSignedInAndWatched) {
    session = std::make_unique<RunShSession>(*client, services.server());
    ASSERT_TRUE(session->Started());
    ASSERT_TRUE(client->AwaitClient()) << "the program start started no client";
    ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
    ASSERT_TRUE(Until([&] { return BuddyListShows("在线"); })) << "not online after signing in";
    const std::vector<int> first = ProgramsOf("LMR.exe");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(Until([&] { return Watched(first[0]); })) << "the first client is not watched";

    // He keeps the main window in the screen's top-left corner and the buddy list at its top
    // right, dragged there by their top bands: below the main window the screen has room.
    const auto main = client->WaitWindow("Lumora");
    const auto list = client->WaitWindow("企业通讯");
    ASSERT_TRUE(main && list);
    const auto listMoved = MoveBy(*client, x, *list, kScreenWidth - list->rect.right, -list->rect.top);
    ASSERT_TRUE(listMoved) << "the buddy list did not move";
    const auto mainMoved = MoveBy(*client, x, *main, -main->rect.left, -main->rect.top);
    ASSERT_TRUE(mainMoved) << "the main window did not move";
    // Where the display shows them.
    const std::vector<ScreenRect> clientShows{
        desktop.RectOf(desktop.WindowAt(mainMoved->rect.CentreX(), mainMoved->rect.CentreY())),
        desktop.RectOf(desktop.WindowAt(listMoved->rect.CentreX(), listMoved->rect.CentreY()))};
    // freshen's windows come up beside the client's, not over them.
    auto covered = [&](const ScreenRect& r) {
        std::string out;
        for (const ScreenRect& c : clientShows)
            if (r.left < c.right && c.left < r.right && r.top < c.bottom && c.top < r.bottom)
                out += " (" + std::to_string(c.left) + "," + std::to_string(c.top) + "-" + std::to_string(c.right) +
                       "," + std::to_string(c.bottom) + ")";
        return out.empty() ? out
                           : "at (" + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                                 std::to_string(r.right) + "," + std::to_string(r.bottom) + ") it covers" + out;
    };

    // The upgrade, run by hand beside the running client.
    const int freshen = client->Launch(client->Folder() + "/freshen", {"silence=0"});
    ASSERT_GT(freshen, 0);
    const auto prompt = WindowLike(layouts.prompt);
    ASSERT_TRUE(prompt) << "no prompt showed";
    EXPECT_EQ(covered(*prompt), "") << "the prompt hides the client's windows";
    // The prompt is moved by its top band, as the suite's windows move.
    const int grabX = (prompt->left + prompt->right) / 2, grabY = prompt->top + 6;
    ASSERT_TRUE(x.Drag(grabX, grabY, grabX - 150, grabY - 120));
    EXPECT_TRUE(Until([&] {
        for (const ScreenRect& r : desktop.MappedWindows())
            if (r.left == prompt->left - 150 && r.top == prompt->top - 120 && r.right == prompt->right - 150) return true;
        return false;
    })) << "the prompt's top band did not move it";
    ASSERT_TRUE(ClickButton(layouts.prompt)) << "no prompt showed to press 确定 in";
    ASSERT_TRUE(Until([&] { return Prg() == "1"; }, 60000)) << "the package was not downloaded";
    const auto downloaded = WindowLike(layouts.downloaded);
    ASSERT_TRUE(downloaded) << "no progress dialog showed";
    EXPECT_EQ(covered(*downloaded), "") << "the progress dialog hides the client's windows";
    ASSERT_TRUE(ClickButton(layouts.downloaded)) << "no progress dialog showed to press 立即更新 in";
    ASSERT_TRUE(Until([&] { return Prg() == "100"; }, 120000)) << "the upgrade did not complete";
    EXPECT_TRUE(fs::exists(client->Folder() + "/whatsnew.txt"));
    EXPECT_TRUE(ProgramsOf("LMR.exe").empty()) << "立即更新 left the client running";
    ASSERT_TRUE(ClickButton(layouts.complete)) << "no progress dialog showed to press 立即重启 in";

    ASSERT_TRUE(client->AwaitClient()) << "立即重启 started no client";
    int restarted = 0;
    ASSERT_TRUE(Until([&] {
        const std::vector<int> now = ProgramsOf("LMR.exe");
        restarted = now.size() == 1 ? now[0] : 0;
        return restarted != 0;
    }));
    // As the program start starts it, through kickoff, whose pid its command line names.
    EXPECT_NE(ReadFile("/proc/" + std::to_string(restarted) + "/cmdline").find("startupprocess="), std::string::npos)
        << "the client was started past kickoff";
    EXPECT_FALSE(session->Ended()) << "the program start returned with the first client (and the services with it)";
    ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234")) << "the restarted client cannot sign in";
    EXPECT_TRUE(Until([&] { return BuddyListShows("在线"); })) << "not online after signing in again";
    EXPECT_TRUE(Until([&] { return Watched(restarted); })) << "no watchdog watches the restarted client";
    EXPECT_FALSE(session->Ended());

    // The session ends with the client.
    client.reset();
    EXPECT_TRUE(Until([&] { return session->Ended(); })) << "the program start outlived the client";
    EXPECT_EQ(session->ExitCode(), 0);
}

// 立即更新 ends the installation's clients as their own end of a session ends them, whatever
// they hold: asked, the client ends its session as a quit that asks nobody (its composer's typed
// mail kept on disk, to be stored at the next sign-in; a chat's typed text goes as a quit's
// does), and ends. freshen killed them before, and a
// composer's typed mail was gone with the client. Each row is an installation of its own,
// signed in by typing; the client it holds is started again from the same folder by 立即重启.
TEST_F(UpgradeJourney, UpdateNowEndsTheClientsAsTheirOwnEndDoesKeepingTypedMail) {
    enum class Holds { kMail, kChatText, kNothing };
    const struct Row {
        const char* name;
        Holds holds;
    } rows[] = {{"a composer holding a mail", Holds::kMail},
                {"a chat holding typed text", Holds::kChatText},
                {"nothing typed", Holds::kNothing}};
    const std::string subject = "升级前写的邮件";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (&r != &rows[0]) {
            client.reset();
            client = JourneyClient::Installed(services.server(), {});
        }
        ASSERT_GT(client->Launch(client->Folder() + "/LMR", {}), 0);
        ASSERT_TRUE(client->AwaitClient()) << "LMR did not start";
        ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
        const std::vector<int> first = ProgramsOf("LMR.exe");
        ASSERT_EQ(first.size(), 1u);
        const fs::path unsent = fs::path(client->Folder()) / "users" / "10001" / "unsent_mail";
        auto keptMails = [&] {
            std::vector<std::string> texts;
            std::error_code none;
            for (const auto& entry : fs::directory_iterator(unsent, none))
                if (entry.path().extension() == ".mail") texts.push_back(ReadFile(entry.path().string()));
            return texts;
        };

        if (r.holds == Holds::kMail) {
            // The mail manager's 新建, a title and a body typed, no recipients chosen.
            ASSERT_NO_FATAL_FAILURE(OpenMailManager());
            ASSERT_NO_FATAL_FAILURE(OpenComposerFromManager());
            const auto title = Child(composer->hwnd, 6020);
            const auto editor = Child(composer->hwnd, 6068);
            ASSERT_TRUE(title && editor);
            ASSERT_TRUE(client->TypeInto(x, title->rect, subject));
            ASSERT_EQ(client->TypedText(subject), subject);
            ASSERT_TRUE(x.Click(editor->rect.CentreX(), editor->rect.CentreY()));
            ASSERT_TRUE(Until([&] { return client->FocusNow().cls == "Internet Explorer_Server"; }));
            ASSERT_TRUE(x.Type("本月新品八折"));
        } else if (r.holds == Holds::kChatText) {
            const auto chat = OpenChat(*client, x, "李娜(10002)");
            ASSERT_TRUE(chat) << "the chat did not open";
            const auto parts = PartsOf(*client, *chat);
            ASSERT_TRUE(parts);
            ASSERT_TRUE(x.Click(parts->input.rect.CentreX(), parts->input.rect.CentreY()));
            ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == parts->input.hwnd; }));
            // Typed as the journeys type (the keys the mail's words took are still borrowed).
            ASSERT_TRUE(x.Type("see you at ten"));
            ASSERT_TRUE(Until([&] { return client->Text(parts->input.hwnd) == "see you at ten"; }));
        }
        ASSERT_TRUE(keptMails().empty());

        const int freshen = client->Launch(client->Folder() + "/freshen", {"silence=0"});
        ASSERT_GT(freshen, 0);
        ASSERT_TRUE(ClickButton(layouts.prompt)) << "no prompt showed to press 确定 in";
        ASSERT_TRUE(Until([&] { return Prg() == "1"; }, 60000)) << "the package was not downloaded";
        ASSERT_TRUE(ClickButton(layouts.downloaded)) << "no progress dialog showed to press 立即更新 in";
        ASSERT_TRUE(Until([&] { return Prg() == "100"; }, 120000)) << "the upgrade did not complete";
        EXPECT_TRUE(ProgramsOf("LMR.exe").empty()) << "立即更新 left the client running";
        const std::vector<std::string> kept = keptMails();
        if (r.holds == Holds::kMail) {
            ASSERT_EQ(kept.size(), 1u) << "the typed mail is not kept on disk once";
            // The program's own text, in its code page.
            EXPECT_NE(kept[0].find(platform::Utf8ToCp936(subject)), std::string::npos) << "the kept mail is not the typed one";
        } else {
            EXPECT_TRUE(kept.empty());
        }

        // 立即重启: the client starts again from the same folder, what it kept still there.
        ASSERT_TRUE(ClickButton(layouts.complete)) << "no progress dialog showed to press 立即重启 in";
        ASSERT_TRUE(client->AwaitClient()) << "立即重启 started no client";
        EXPECT_EQ(keptMails().size(), r.holds == Holds::kMail ? 1u : 0u);
    }
}

}  // namespace
}  // namespace journey
