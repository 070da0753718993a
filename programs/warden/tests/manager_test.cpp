// The manager: hung clients reported, asked about and ended; pruning; the end of the program
// when no client runs; one instance at a time.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "platform/afx/msgbox.h"
#include "platform/afx/winapp.h"
#include "platform/ui/headless.h"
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
        // The client signs out, so the next case's wait does not report it again.
        peer.Send(context->server->Port(), kHeartbeatDisconnect, std::to_string(id));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !context->server->HasUser(id); }, 5000));
    }
}

// Real boxes, answered as a user answers them: Enter (their OK) once each shows. While the first
// is up, `firstShown` runs once, and its Enter waits until `firstReady` holds.
class AnswerBoxes {
public:
    AnswerBoxes(std::function<void()> firstShown, std::function<bool()> firstReady)
        : firstShown_(std::move(firstShown)), firstReady_(std::move(firstReady)) {
        Current() = this;
        hook_ = ::SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
    }
    ~AnswerBoxes() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    // The caption of each box seen, in order.
    std::vector<std::string> seen;

private:
    static AnswerBoxes*& Current() {
        static AnswerBoxes* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (AnswerBoxes* self = Current(); self && code >= 0) self->Look();
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void Look() {
        const HWND box = ::FindWindowA("PlatformChoiceDialog", nullptr);
        if (!box || !::IsWindowVisible(box)) {
            inBox_ = answered_ = false;  // the next box is a new one
            return;
        }
        if (!inBox_) {
            inBox_ = true;
            char caption[64] = {};
            ::GetWindowTextA(box, caption, sizeof caption);
            seen.push_back(caption);
            if (seen.size() == 1 && firstShown_) firstShown_();
        }
        if (answered_) return;
        if (seen.size() == 1 && firstReady_ && !firstReady_()) {
            // Looked at before the message it waits for is handled: look again after it.
            ::PostMessageA(box, WM_NULL, 0, 0);
            return;
        }
        answered_ = true;
        platform::ui::headless::KeyPress(VK_RETURN);
    }
    std::function<void()> firstShown_;
    std::function<bool()> firstReady_;
    HHOOK hook_ = nullptr;
    bool inBox_ = false, answered_ = false;
};

// A client that recovers while the user is asked is kept, and watched again from the answer
// on: when it hangs again before its next heartbeat, it is reported again 21 seconds later.
TEST_F(ManagerTest, AKeptClientIsWatchedAgainAndReportedWhenItHangsAgain) {
    platform::ui::testing::ScriptMessageBox(nullptr);  // the real box, answered with Enter
    Start(1);
    const int pid = Dummy();
    ASSERT_TRUE(context->list.Add(71, static_cast<DWORD>(pid)));
    Connect(71);
    AnswerBoxes answer(
        // The client resumes: its heartbeat arrives while the box is up, and the user answers after it.
        [&] { peer.Send(context->server->Port(), kHeartbeatBeat, "71"); },
        [&] { return context->server->HeardSinceReport(71); });
    Advance(kHeartbeatTimeoutMs);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !answer.seen.empty() && !context->server->Reported(71); }, 5000));
    ASSERT_TRUE(peer.Receive().has_value());  // the resumed heartbeat's answer
    EXPECT_EQ(answer.seen, std::vector<std::string>{"Lumora"});
    EXPECT_TRUE(platform::ProcessExists(pid)) << "a client that answered again was ended";

    // It hangs again at once: no heartbeat follows.
    Advance(kHeartbeatTimeoutMs - 1);
    EXPECT_EQ(answer.seen.size(), 1u) << "reported before its 21 seconds";
    Advance(1);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return answer.seen.size() == 2; }, 5000)) << "the kept client is not watched";
    EXPECT_TRUE(platform::WaitProcess(pid, 10000));  // still silent at the answer: ended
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
