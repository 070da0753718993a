// The manager: hung clients reported, asked about and ended; pruning; the end of the program
// when no client runs; one instance at a time.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "platform/afx/msgbox.h"
#include "platform/afx/winapp.h"
#include "platform/base/named_mutex.h"
#include "programs/warden/dlg_mgr.h"
#include "programs/warden/manager_app.h"
#include "programs/warden/tests/warden_fixture.h"

namespace warden {
namespace {

using platform::ui::testing::MessageBoxRequest;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWardenTemplates(AfxGetResourceHandle());
        platform::ui::testing::ScriptMessageBox([this](const MessageBoxRequest& r) {
            boxes.push_back(r.text);
            if (duringBox) duringBox();
            return IDOK;
        });
    }
    void TearDown() override {
        working.reset();
        hidden.reset();
        context.reset();
        platform::ui::testing::ScriptMessageBox(nullptr);
        for (int pid : dummies) testing::EndDummy(pid);
    }
    void Start(int mgrMsgBox) {
        WardenOptions options;
        options.heartbeatPort = 0;
        options.commandPort = 0;
        options.mgrMsgBox = mgrMsgBox;
        options.listName = testing::UniqueName("map");
        options.listMutex = testing::UniqueName("mutex");
        context = std::make_unique<WardenContext>(options);
        hidden = std::make_unique<TDlgMgr>(nullptr, 0, *context);
        ASSERT_TRUE(hidden->Create(IDD_MGR, nullptr));
        working = std::make_unique<TDlgMgr>(hidden.get(), 1, *context);
        ASSERT_TRUE(working->Create(IDD_MGR, hidden.get()));
        ASSERT_TRUE(context->server && context->server->Listening());
        runtime.Pump();
    }
    int Dummy(bool fromProgramFolder = true) {
        const int pid = fromProgramFolder
                            ? testing::StartDummy(folder.Path())
                            : platform::SpawnProcess(platform::ResolveProgram("sleep"), {"600"}, testing::Native());
        dummies.push_back(pid);
        return pid;
    }
    void Connect(int id) {
        peer.Send(context->server->Port(), kHeartbeatConnect, std::to_string(id));
        ASSERT_TRUE(peer.Receive().has_value());
    }
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        for (int i = 0; i < 20 && runtime.Pump() > 0; ++i) {
        }
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedProgramFolder folder;
    testing::UdpPeer peer;
    std::unique_ptr<WardenContext> context;
    std::unique_ptr<TDlgMgr> hidden, working;
    std::vector<std::string> boxes;
    std::function<void()> duringBox;
    std::vector<int> dummies;
};

TEST_F(ManagerTest, ASilentClientIsEndedAfterOkAndTheNextCheckFollowsInASecond) {
    Start(1);
    const int keeper = Dummy();  // keeps the program running while the hung client goes
    const int hung = Dummy();
    ASSERT_TRUE(context->list.Add(42, static_cast<DWORD>(hung)));
    ASSERT_TRUE(context->list.Add(43, static_cast<DWORD>(keeper)));
    Connect(42);
    Advance(kHeartbeatTimeoutMs);
    platform::ui::PumpUntil([&] { return !boxes.empty(); }, 5000);
    ASSERT_EQ(boxes, std::vector<std::string>{"程序异常（ID:42），确定退出！"});
    EXPECT_TRUE(platform::WaitProcess(hung, 10000));
    EXPECT_TRUE(platform::ProcessExists(keeper));
    EXPECT_EQ(context->list.GetProcessOfUser(42, false), 0u);
    EXPECT_EQ(context->list.GetProcessOfUser(43, false), static_cast<DWORD>(keeper));
    EXPECT_FALSE(context->server->Reported(42));

    testing::EndDummy(keeper);
    Advance(kClientTimerAfterReportMs);
    EXPECT_TRUE(working->Ended());
}

TEST_F(ManagerTest, OnlyAClientStillSilentListedAndOfThisInstallationIsEnded) {
    enum class WhileAsked { Nothing, Heartbeat, ListedAnew };
    struct Case {
        const char* name;
        bool fromProgramFolder;
        WhileAsked whileAsked;
    } cases[] = {{"a program from elsewhere", false, WhileAsked::Nothing},
                 {"recovered while asked", true, WhileAsked::Heartbeat},
                 {"another process listed for the user while asked", true, WhileAsked::ListedAnew}};
    Start(1);
    int id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        const int pid = Dummy(c.fromProgramFolder);
        ASSERT_TRUE(context->list.Add(id, static_cast<DWORD>(pid)));
        Connect(id);
        int listedAnew = 0;
        duringBox = [&] {
            if (c.whileAsked == WhileAsked::Heartbeat) {
                // Answered (so heard) while the box is up; its reply is taken here, not by the
                // next case.
                peer.Send(context->server->Port(), kHeartbeatBeat, std::to_string(id));
                EXPECT_TRUE(peer.Receive().has_value());
                EXPECT_TRUE(context->server->HeardSinceReport(id));
            } else if (c.whileAsked == WhileAsked::ListedAnew) {
                listedAnew = Dummy();
                context->list.RemoveUserFromList(std::to_string(id).c_str());
                context->list.Add(id, static_cast<DWORD>(listedAnew));
            }
        };
        boxes.clear();
        Advance(kHeartbeatTimeoutMs);
        platform::ui::PumpUntil([&] { return !boxes.empty(); }, 5000);
        EXPECT_EQ(boxes.size(), 1u);
        runtime.Pump();
        EXPECT_TRUE(platform::ProcessExists(pid));
        if (listedAnew) {
            EXPECT_TRUE(platform::ProcessExists(listedAnew));
        }
        EXPECT_EQ(context->list.GetProcessOfUser(id, false), static_cast<DWORD>(listedAnew ? listedAnew : pid));
        // Handled: the user is watched again.
        EXPECT_FALSE(context->server->Reported(id));
    }
}

TEST_F(ManagerTest, NoBoxWithoutTheSettingOrForAClientThatIsGone) {
    Start(0);
    const int pid = Dummy();
    ASSERT_TRUE(context->list.Add(61, static_cast<DWORD>(pid)));
    Connect(61);
    Advance(kHeartbeatTimeoutMs);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(platform::ProcessExists(pid));

    working.reset();
    hidden.reset();
    context.reset();
    Start(1);
    Connect(62);  // listed nowhere
    Advance(kHeartbeatTimeoutMs);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(context->server->Reported(62));  // forgotten: a new client of 62 is watched
}

TEST_F(ManagerTest, DeadEntriesArePrunedAndTheProgramEndsWithItsLastClient) {
    Start(1);
    const int pid = Dummy();
    ASSERT_TRUE(context->list.Write("<users><user><name>1</name><process>" + std::to_string(pid) +
                                    "</process></user><user><name>2</name></user></users>"));
    Advance(kListTimerFirstMs);
    EXPECT_EQ(context->list.GetProcessOfUser(1, false), static_cast<DWORD>(pid));
    EXPECT_EQ(context->list.Read().find("<name>2</name>"), std::string::npos);

    Advance(kClientTimerMs);
    EXPECT_FALSE(working->Ended());
    testing::EndDummy(pid);
    Advance(kListTimerMs);
    EXPECT_EQ(context->list.Read().find("<user>"), std::string::npos);
    Advance(kClientTimerMs - kListTimerMs);
    EXPECT_TRUE(working->Ended());
}

TEST(ManagerProgramTest, ASecondWardenEndsAtOnce) {
    HANDLE held = CreateMutexA(nullptr, FALSE, kInstanceMutex);
    ASSERT_NE(held, nullptr);
    int pipes[2];
    ASSERT_EQ(::pipe2(pipes, O_CLOEXEC), 0);
    platform::SpawnOptions options = testing::Native();
    options.stderrFd = pipes[1];
    ::setenv("LMR_BACKEND", "headless", 1);
    const int pid = platform::SpawnProcess(WARDEN_PROGRAM, {}, options);
    ::close(pipes[1]);
    ASSERT_GT(pid, 0);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof(buffer))) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(pipes[0]);
    int code = -1;
    EXPECT_TRUE(platform::WaitProcess(pid, 60000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_NE(said.find("another instance is running"), std::string::npos) << said;
    CloseHandle(held);
}

}  // namespace
}  // namespace warden
