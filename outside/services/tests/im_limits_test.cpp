// The IM server and the relay against hostile peers, at small scale with limits the tests set:
// threads that cannot start, idle and crowding connections, password guessing, held texts lost
// or piled up, and the modes of the state files.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <map>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "outside/improto/catalogue.h"
#include "outside/services/im_server.h"
#include "outside/services/relay_server.h"
#include "outside/services/server.h"
#include "outside/services/state_files.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/testing/services_process.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/virtual_clock_fixture.h"

namespace services {
namespace {

using testing::FrameClient;

constexpr uint32_t kOtherPeer = 0x7F000002;  // 127.0.0.2: another peer address on loopback

bool Served(FrameClient& client, const std::string& account = "zhangwei") {
    return client.SignIn(account, "demo1234").Int("result", -1) == improto::kOk;
}

// What runs into a server's test hook is held there until released, so a test can keep a
// sign-in at that point while others arrive.
class HeldAtHook {
public:
    using Install = std::function<void(std::function<void()>)>;
    explicit HeldAtHook(Install install) : install_(std::move(install)) {
        install_([this] {
            std::unique_lock<std::mutex> l(lock_);
            ++inside_;
            changed_.notify_all();
            changed_.wait(l, [&] { return released_; });
        });
    }
    ~HeldAtHook() {
        Release();
        install_(nullptr);
    }
    // Whether `n` are held there within ten seconds.
    bool Holding(int n) {
        std::unique_lock<std::mutex> l(lock_);
        return changed_.wait_for(l, std::chrono::seconds(10), [&] { return inside_ == n; });
    }
    int Inside() {
        std::lock_guard<std::mutex> l(lock_);
        return inside_;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> l(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    Install install_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    int inside_ = 0;
};

// Sign-ins held inside their password checks.
class HeldChecks : public HeldAtHook {
public:
    explicit HeldChecks(ImServer& im)
        : HeldAtHook([&im](std::function<void()> hook) { im.SetPasswordCheckHook(std::move(hook)); }) {}
};

// A hook that fails the thread starts whose numbers (from 1) are listed.
ThreadStartHook FailStarts(std::vector<int> failing) {
    auto count = std::make_shared<std::atomic<int>>(0);
    return [count, failing] { return std::find(failing.begin(), failing.end(), ++*count) == failing.end(); };
}

TEST(ImServerLimits, AThreadThatCannotStartRefusesOnlyItsConnection) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    im.SetThreadStartHook(FailStarts({2}));
    FrameClient first(services.server().ImPort());
    FrameClient second(services.server().ImPort());
    FrameClient third(services.server().ImPort());
    EXPECT_TRUE(second.Closed());
    EXPECT_TRUE(Served(first, "zhangwei"));
    EXPECT_TRUE(Served(third, "lina"));
    EXPECT_EQ(im.RefusedConnections(), 1);
    EXPECT_EQ(im.OnlineCount(), 2);
}

TEST(RelayLimits, AThreadThatCannotStartRefusesOnlyItsEnd) {
    testing::ScopedServices services;
    RelayServer& relay = services.server().Relay();
    relay.SetThreadStartHook(FailStarts({1}));
    const int port = services.server().RelayPort();
    auto hello = [](int fd, const std::string& line) { return send(fd, line.data(), line.size(), MSG_NOSIGNAL); };
    auto reply = [](int fd) {
        char buf[64] = {};
        const ssize_t n = recv(fd, buf, sizeof(buf) - 1, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    const int refused = testing::ConnectFrom(port, platform::net::kLoopbackAddress);
    EXPECT_EQ(reply(refused), "ERR full\n");
    const int sender = testing::ConnectFrom(port, platform::net::kLoopbackAddress);
    const int receiver = testing::ConnectFrom(port, platform::net::kLoopbackAddress);
    hello(sender, "RELAY1 S k1\n");
    hello(receiver, "RELAY1 R k1\n");
    EXPECT_EQ(reply(sender), "OK\n");
    EXPECT_EQ(reply(receiver), "OK\n");
    EXPECT_EQ(relay.RefusedConnections(), 1);
    for (int fd : {refused, sender, receiver}) close(fd);
}

TEST(ImServerLimits, ConnectionsThatDoNotSignInInTimeAreClosed) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.signInTimeoutMs = 500;
    im.SetLimits(limits);
    // Its sign-in arrives at once; the check may take longer than the time-out.
    FrameClient signedIn(services.server().ImPort());
    ASSERT_TRUE(Served(signedIn));

    FrameClient idle(services.server().ImPort());
    FrameClient trickling(services.server().ImPort());
    std::string frame;
    improto::EncodeFrame(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "demo1234"),
                         &frame);
    trickling.SendBytes(frame.substr(0, 6));  // a sign-in that never completes
    EXPECT_TRUE(idle.Closed());
    EXPECT_TRUE(trickling.Closed());
    EXPECT_TRUE(testing::WaitUntil([&] { return im.PendingCount() == 0; }));

    // Accepted before both and signed in: past its time-out, still served.
    signedIn.Send(improto::Message(improto::kGetInfo).AddInt("user", 10002));
    EXPECT_EQ(signedIn.Next(improto::kInfoReply).Int("found"), 1);
}

TEST(ImServerLimits, ConnectionsNotSignedInAreCappedInAllAndPerAddress) {
    struct Case {
        const char* name;
        int maxPending, perAddress;
        std::vector<uint32_t> sources;  // connected in order
        size_t closed;                  // the one that goes
    };
    const uint32_t a = platform::net::kLoopbackAddress, b = kOtherPeer;
    // Past a cap the newcomer is let in: the connection that has waited longest goes, of the
    // newcomer's own address at its cap, else of the address holding the most.
    const Case cases[] = {
        {"in all, the address holding the most gives way", 3, 10, {b, a, a, b}, 1},
        {"per address, its own oldest", 10, 2, {a, b, a, a}, 0},
        {"in all, the crowding address gives way", 3, 10, {a, a, a, b}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedServices services;
        ImServer& im = services.server().Im();
        FrameClient member(services.server().ImPort());
        ASSERT_TRUE(Served(member));  // signed in before: not among the capped
        ImLimits limits;
        limits.maxPending = c.maxPending;
        limits.maxPendingPerAddress = c.perAddress;
        im.SetLimits(limits);

        std::vector<std::unique_ptr<FrameClient>> clients;
        for (uint32_t source : c.sources)
            clients.push_back(std::make_unique<FrameClient>(services.server().ImPort(), source));
        EXPECT_TRUE(clients[c.closed]->Closed());
        EXPECT_EQ(im.RefusedConnections(), 1);

        // Those admitted are served, a signed-in user goes on, and a place freed is taken again.
        member.Send(improto::Message(improto::kGetInfo).AddInt("user", 10002));
        EXPECT_EQ(member.Next(improto::kInfoReply).Int("found"), 1);
        EXPECT_TRUE(Served(*clients[c.closed == 0 ? 1 : 0], "lina"));
        EXPECT_TRUE(Served(*clients[2], "liuyang"));
        FrameClient again(services.server().ImPort(), c.sources.back());
        EXPECT_TRUE(Served(again, "wangfang"));
    }
}

// A local process that holds idle connections from the address every local client shares
// cannot keep a real user out: the connection that has waited longest without asking to sign in
// makes room, never one whose password is being checked.
TEST(ImServerLimits, IdleConnectionsMakeRoomForARealSignIn) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.maxPending = 8;
    limits.maxPendingPerAddress = 4;
    limits.signIn.maxChecks = 1;
    im.SetLimits(limits);
    HeldChecks held(im);
    const int port = services.server().ImPort();
    FrameClient checked(port);
    checked.Send(improto::Message(improto::kSignIn).Add("account", "zhangwei").Add("password", "demo1234"));
    ASSERT_TRUE(held.Holding(1));
    // Twice the address's cap of idle connections, from the same address: after the first
    // three, each one ends the oldest idle one.
    std::vector<std::unique_ptr<FrameClient>> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<FrameClient>(port));
    ASSERT_TRUE(testing::WaitUntil([&] { return im.RefusedConnections() == 5; }));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(idle[i]->Closed()) << i;

    FrameClient real(port);
    real.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "demo1234"));
    EXPECT_TRUE(idle[5]->Closed());
    held.Release();
    EXPECT_EQ(checked.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    EXPECT_EQ(real.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    EXPECT_EQ(im.RefusedConnections(), 6);
}

// A sign-in whose bytes its thread has read is no idle connection while it is handled, before
// it reaches its account's line or its check (here: its account read from the database).
TEST(ImServerLimits, ASignInBeingHandledIsNotEndedForANewcomer) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.maxPendingPerAddress = 2;
    im.SetLimits(limits);
    ASSERT_GT(im.AddAccount("fresh", "pw-fresh"), 0);  // known to no look-up yet
    HeldAtHook read([&im](std::function<void()> hook) { im.Store().SetLoginReadHook(std::move(hook)); });
    const int port = services.server().ImPort();
    FrameClient signing(port);
    signing.Send(improto::Message(improto::kSignIn).Add("account", "fresh").Add("password", "pw-fresh"));
    ASSERT_TRUE(read.Holding(1));
    FrameClient idle(port);
    FrameClient newcomer(port);  // past the address's cap: one of the two before makes room
    ASSERT_TRUE(testing::WaitUntil([&] { return im.RefusedConnections() == 1; }));
    EXPECT_TRUE(idle.Closed()) << "the idle one made room";
    read.Release();
    EXPECT_EQ(signing.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    EXPECT_TRUE(Served(newcomer, "lina"));
}

TEST(ImServerLimits, SignedInCapRefusesFurtherSignInsAndKeepsServingThoseIn) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.maxSignedIn = 2;
    im.SetLimits(limits);
    FrameClient one(services.server().ImPort()), two(services.server().ImPort());
    ASSERT_TRUE(Served(one, "zhangwei"));
    ASSERT_TRUE(Served(two, "lina"));
    FrameClient three(services.server().ImPort());
    EXPECT_EQ(three.SignIn("wangfang", "demo1234").Int("result", -1), improto::kServerFull);
    EXPECT_TRUE(three.Closed());
    // Taking over an account's place is not a further user.
    FrameClient again(services.server().ImPort());
    EXPECT_TRUE(Served(again, "lina"));
    one.Send(improto::Message(improto::kText).AddInt("to", 10002).Add("text", "still here"));
    EXPECT_EQ(again.Next(improto::kTextIn).Text("text"), "still here");
}

// A state file with the demo accounts, their passwords hashed with `iterations` rounds, for a
// services program started on it.
bool MakeState(const std::string& state, int iterations) {
    ServerOptions options = testing::TestOptions();
    options.stateDb = state;
    options.passwordIterations = iterations;
    Server made(options);
    if (!made.Start()) return false;
    made.Stop();
    return true;
}

TEST(ImServerSignIn, FailedSignInsEarnGrowingWaitsPerAccountAndPerAddress) {
    platform::testing::ScopedVirtualClock clock;
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.signIn.accountFreeFailures = 2;
    limits.signIn.addressFreeFailures = 4;
    limits.signIn.firstDelayMs = 1000;
    limits.signIn.holdMs = 0;  // answered at once: the waits run on the virtual clock
    im.SetLimits(limits);
    const int port = services.server().ImPort();
    auto attempt = [&](const std::string& account, const std::string& password, uint32_t source) {
        FrameClient c(port, source);
        return c.SignIn(account, password);
    };

    EXPECT_EQ(attempt("lina", "x1", kOtherPeer).Int("result"), improto::kBadLogin);
    EXPECT_EQ(attempt("lina", "x2", kOtherPeer).Int("result"), improto::kBadLogin);
    // An address's wait holds back unknown accounts only: every local client shares one address,
    // and a wait on its accounts would keep their owners out.
    EXPECT_EQ(attempt("wangfang", "x3", kOtherPeer).Int("result"), improto::kBadLogin);
    EXPECT_EQ(attempt("nobody", "x4", kOtherPeer).Int("result"), improto::kBadLogin);
    EXPECT_EQ(attempt("nobody", "x5", kOtherPeer).Int("result"), improto::kTryLater);
    EXPECT_EQ(attempt("wangfang", "demo1234", kOtherPeer).Int("result"), improto::kOk);
    EXPECT_EQ(attempt("liuyang", "x6", kOtherPeer).Int("result"), improto::kBadLogin);
    EXPECT_TRUE(Served(*std::make_unique<FrameClient>(port), "zhangwei"));  // another address

    // lina must wait now: a wrong password is refused as inside a wait, from any address and by
    // number too, and each one doubles the wait.
    const uint32_t loopback = platform::net::kLoopbackAddress;
    auto refused = attempt("lina", "x3", loopback);
    EXPECT_EQ(refused.Int("result"), improto::kTryLater);
    EXPECT_EQ(refused.Int("retry"), 2);
    EXPECT_EQ(attempt("10002", "x4", loopback).Int("retry"), 4);
    // The owner's right password gets in all the same, and leaves the stranger's failures counted.
    EXPECT_EQ(attempt("lina", "demo1234", loopback).Int("result"), improto::kOk);
    EXPECT_EQ(attempt("lina", "x5", loopback).Int("retry"), 8);
    // The wait passes: the next guess is checked as any, and the one after waits twice as long.
    clock.Advance(8000);
    EXPECT_EQ(attempt("lina", "x6", loopback).Int("result"), improto::kBadLogin);
    EXPECT_EQ(attempt("lina", "x7", loopback).Int("retry"), 32);
    EXPECT_EQ(attempt("lina", "demo1234", loopback).Int("result"), improto::kOk);
}

// A stranger guessing an account's password from the owner's own address (every local client
// has 127.0.0.1) keeps the account in its wait, guess after guess, some sent together with the
// owner's sign-in: the owner's right password gets in every time, and each guess inside the
// wait is refused.
TEST(ImServerSignIn, TheOwnerGetsInWhileAStrangerGuesses) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.signIn.accountFreeFailures = 2;
    limits.signIn.holdMs = 200;
    im.SetLimits(limits);
    const int port = services.server().ImPort();
    for (int i = 0; i < 3; ++i) EXPECT_NE(FrameClient(port).SignIn("lina", "guess").Int("result"), improto::kOk);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        FrameClient guesser(port);
        guesser.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "guess"));
        FrameClient owner(port);
        EXPECT_EQ(owner.SignIn("lina", "demo1234").Int("result", -1), improto::kOk);
        EXPECT_EQ(guesser.Next(improto::kSignInReply).Int("result", -1), improto::kTryLater);
    }
}

// Many guesses at once, each answered only after a long pause (longer than the owner's client
// waits for its reply), at one account or at every demo account: each owner's right password
// gets in behind the guesses in line, since a guesser's pause holds its own connection, not the
// account's turn.
TEST(ImServerSignIn, OwnersGetInWhileManyGuessesPauseAtOnce) {
    const std::vector<std::string> all = {"zhangwei", "lina", "wangfang", "liuyang", "chenjing", "zhaolei"};
    for (const std::vector<std::string>& guessed : {std::vector<std::string>{"lina"}, all}) {
        SCOPED_TRACE(guessed.size());
        platform::testing::ScopedVirtualClock clock;  // the accounts stay in their waits
        testing::ScopedServices services;
        ImServer& im = services.server().Im();
        ImLimits limits;
        limits.signIn.accountFreeFailures = 1;
        limits.signIn.firstDelayMs = limits.signIn.maxDelayMs = 60000;
        limits.signIn.holdMs = 60000;
        im.SetLimits(limits);
        const int port = services.server().ImPort();
        for (const std::string& account : guessed)
            ASSERT_EQ(FrameClient(port).SignIn(account, "guess").Int("result"), improto::kBadLogin);
        const int checked = im.PasswordChecks();
        std::vector<std::unique_ptr<FrameClient>> guessers;
        for (int i = 0; i < 24; ++i) {
            guessers.push_back(std::make_unique<FrameClient>(port));
            guessers.back()->Send(improto::Message(improto::kSignIn)
                                      .Add("account", guessed[static_cast<size_t>(i) % guessed.size()])
                                      .Add("password", "guess"));
        }
        // A guess of each account has been checked and is in its pause.
        ASSERT_TRUE(testing::WaitUntil([&] { return im.PasswordChecks() >= checked + static_cast<int>(guessed.size()); }));
        for (const std::string& account : guessed) {
            FrameClient owner(port);
            EXPECT_EQ(owner.SignIn(account, "demo1234").Int("result", -1), improto::kOk) << account;
        }
        guessers.clear();  // their pauses end with their connections
    }
}

// Guessers from the owner's own address who open a connection for each guess fill the address's
// places. The owner's attempt waiting in its account's line is never the one closed for a
// newcomer (idle connections are, else the newcomer is refused), and wrong guesses waiting out
// their pauses are counted apart, so the owner still finds a place to connect.
TEST(ImServerSignIn, GuessersFillingTheAddressNeitherCloseNorShutOutTheOwner) {
    ImLimits limits;
    limits.maxPendingPerAddress = 4;
    limits.signIn.accountFreeFailures = 1;
    limits.signIn.firstDelayMs = limits.signIn.maxDelayMs = 60000;
    limits.signIn.holdMs = 60000;
    const auto guess = [](FrameClient& c) {
        c.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "guess"));
    };
    {
        SCOPED_TRACE("the owner in line behind a guess being checked");
        platform::testing::ScopedVirtualClock clock;  // lina stays in her wait; pauses last
        testing::ScopedServices services;
        ImServer& im = services.server().Im();
        im.SetLimits(limits);
        const int port = services.server().ImPort();
        ASSERT_EQ(FrameClient(port).SignIn("lina", "guess").Int("result"), improto::kBadLogin);
        // Gone before the others come, as below: else, slow to see its end, it is one idle
        // connection more to make room.
        ASSERT_TRUE(testing::WaitUntil([&] { return im.PendingCount() == 0; }));
        HeldChecks held(im);
        FrameClient guesser(port);
        guess(guesser);
        ASSERT_TRUE(held.Holding(1));
        FrameClient owner(port);
        owner.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "demo1234"));
        std::vector<std::unique_ptr<FrameClient>> newcomers;
        for (int i = 0; i < 3; ++i) newcomers.push_back(std::make_unique<FrameClient>(port));
        ASSERT_TRUE(testing::WaitUntil([&] { return im.RefusedConnections() == 1; }));
        EXPECT_TRUE(newcomers[0]->Closed()) << "the idle one made room";
        held.Release();
        EXPECT_EQ(owner.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    }
    {
        SCOPED_TRACE("the address's places taken by guesses in their pauses");
        platform::testing::ScopedVirtualClock clock;
        testing::ScopedServices services;
        ImServer& im = services.server().Im();
        im.SetLimits(limits);
        const int port = services.server().ImPort();
        ASSERT_EQ(FrameClient(port).SignIn("lina", "guess").Int("result"), improto::kBadLogin);
        // That first guess's connection gone before the guessers come: otherwise, still counted,
        // it leaves them a place too few and one of them goes as an idle connection.
        ASSERT_TRUE(testing::WaitUntil([&] { return im.PendingCount() == 0; }));
        const int checked = im.PasswordChecks();
        std::vector<std::unique_ptr<FrameClient>> guessers;
        for (int i = 0; i < limits.maxPendingPerAddress; ++i) {
            guessers.push_back(std::make_unique<FrameClient>(port));
            guess(*guessers.back());
        }
        ASSERT_TRUE(testing::WaitUntil([&] { return im.PasswordChecks() == checked + 4; }));
        ASSERT_TRUE(testing::WaitUntil([&] { return im.PendingCount() == 0; }));
        for (int round = 0; round < 3; ++round) {
            FrameClient owner(port);
            EXPECT_EQ(owner.SignIn("lina", "demo1234").Int("result", -1), improto::kOk) << round;
        }
        // Past the paused ones' own cap a wrong guess keeps its place through its pause, as before.
        FrameClient another(port);
        guess(another);
        ASSERT_TRUE(testing::WaitUntil([&] { return im.PasswordChecks() == checked + 4 + 3 + 1; }));
        EXPECT_TRUE(testing::WaitUntil([&] { return im.PendingCount() == 1; }));
    }
}

// A services program with the product's password strength, guessed at by a crowd that knows one
// account's name: from five other loopback addresses, as many connections as each address may
// hold, each guess on a new connection. Attempts waiting in that account's line hold places of
// the server; bounded, they leave places for everyone else: the owner and other accounts still
// sign in from 127.0.0.1.
TEST(ImServerSignIn, ACrowdGuessingOneAccountLeavesTheOwnerAndOthersTheirSignIn) {
    platform::testing::ScopedTempFolder folder;
    const std::string state = folder.Path() + "/state.db";
    ASSERT_TRUE(MakeState(state, ServerOptions().passwordIterations));
    testing::ServicesProcess process(SUITE_SERVICES_PROGRAM, state);
    ASSERT_TRUE(process.Started());
    const int port = process.ImPort();
    const ImLimits limits;
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0};
    std::vector<std::thread> crowd;
    std::string guess;
    ASSERT_TRUE(improto::EncodeFrame(
        improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "guess"), &guess));
    for (uint32_t address = kOtherPeer; address < kOtherPeer + 5; ++address)
        for (int i = 0; i < limits.maxPendingPerAddress; ++i)
            crowd.emplace_back([&, address] {
                while (!stop) {
                    const int fd = testing::ConnectFrom(port, address, 10, 10);
                    if (fd < 0) continue;
                    // Its answer, or its close: either way the next guess goes on a new connection.
                    char answer[512];
                    if (send(fd, guess.data(), guess.size(), MSG_NOSIGNAL) > 0) (void)recv(fd, answer, sizeof(answer), 0);
                    close(fd);
                    ++guesses;
                }
            });
    // The crowd has been at it for a while: lina is in her wait and her line is full.
    EXPECT_TRUE(testing::WaitUntil([&] { return guesses >= static_cast<int>(crowd.size()); }, 60000));
    for (const char* account : {"lina", "chenjing", "zhangwei"}) {
        int attempts = 0;
        bool in = false;
        const auto start = std::chrono::steady_clock::now();
        // A bound for a machine busy with the crowd, not a goal: without room for them, attempts
        // end closed until it passes.
        while (!in && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            ++attempts;
            FrameClient owner(port);
            in = owner.SignIn(account, "demo1234").Int("result", -1) == improto::kOk;
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%s: %s after %d attempts, %lld ms\n", account, in ? "in" : "not in", attempts,
                    static_cast<long long>(took.count()));
        EXPECT_TRUE(in) << account;
    }
    stop = true;
    for (std::thread& t : crowd) t.join();
}

// One account's line, with the turn held while attempts come in a known order: addresses take
// turns, each address's attempts in the order they came; a full line sends away the attempt it
// would check last (the newcomer itself when that is it); a place wanted for a newcomer comes
// from the longest line's last (of the newcomer's own address at its cap: the line holding the
// most of them). "-" marks an attempt sent away unchecked.
TEST(SignInLine, AddressesTakeTurnsAndTheLastToBeCheckedGivesWay) {
    struct Attempt {
        char label;
        uint32_t address;
        int account = 1;
    };
    struct GiveWay {
        bool ofAddress;
        uint32_t address;
    };
    struct Case {
        const char* name;
        int maxInLine;
        std::vector<Attempt> attempts;  // in the order they come, behind the turn's holder at account 1
        std::vector<GiveWay> giveWays;  // then places wanted for newcomers, in this order
        std::string checked;            // the order they are checked in, then those sent away
    };
    const uint32_t a = 0x7F000002, b = 0x7F000003, o = 0x7F000001;  // o: the owner's address
    const Case cases[] = {
        {"the owner's address behind a crowd's two", 128,
         {{'a', a}, {'a', a}, {'a', a}, {'b', b}, {'b', b}, {'O', o}}, {}, "abOaba"},
        {"the owner's address in the crowd, holding fewer", 128,
         {{'a', a}, {'a', a}, {'a', a}, {'o', o}, {'O', o}, {'b', b}}, {}, "aobaOa"},
        {"a full line: its last goes, then a newcomer that would be last", 4,
         {{'a', a}, {'a', a}, {'a', a}, {'O', o}, {'A', a}}, {}, "aOa-aA"},
        // Account 2's line is checked first here.
        {"the longest line gives its last", 128,
         {{'a', a}, {'b', b}, {'a', a}, {'x', a, 2}, {'y', b, 2}}, {{false, 0}}, "xyab-a"},
        {"at its address's cap: that address's last in the line holding the most of it", 128,
         {{'a', a}, {'b', b}, {'b', b}, {'x', b, 2}, {'y', a, 2}}, {{true, b}}, "xyab-b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignInGuard guard;
        SignInPolicy policy;
        policy.maxInLine = c.maxInLine;
        guard.SetPolicy(policy);
        const auto never = [] { return false; };
        std::optional<SignInGuard::Turn> holder;
        holder.emplace(guard, 1, 0x7F0000FF, never);
        ASSERT_TRUE(holder->Held());
        // Account 2's line, when a case has one, is held the same way.
        std::optional<SignInGuard::Turn> holder2;
        if (std::any_of(c.attempts.begin(), c.attempts.end(), [](const Attempt& t) { return t.account == 2; }))
            holder2.emplace(guard, 2, 0x7F0000FF, never);
        std::mutex lock;
        std::string checked, sentAway;
        std::vector<std::thread> threads;
        const auto seen = [&](int account) {
            std::lock_guard<std::mutex> l(lock);
            return guard.InLine(account) + static_cast<int>(sentAway.size());
        };
        for (const Attempt& t : c.attempts) {
            const int before = seen(t.account);
            threads.emplace_back([&, t] {
                SignInGuard::Turn turn(guard, t.account, t.address, never, static_cast<uint64_t>(t.label));
                std::lock_guard<std::mutex> l(lock);
                (turn.Held() ? checked : sentAway) += t.label;
            });
            // In line, or one sent away, before the next comes.
            ASSERT_TRUE(testing::WaitUntil([&] { return seen(t.account) == before + 1; }));
        }
        for (const GiveWay& g : c.giveWays) {
            const uint64_t key = guard.GiveWay(g.ofAddress, g.address);
            ASSERT_NE(key, 0u);
            ASSERT_TRUE(testing::WaitUntil([&] {
                std::lock_guard<std::mutex> l(lock);
                return sentAway.find(static_cast<char>(key)) != std::string::npos;
            }));
        }
        // The turns go round: account 2's first, so its order is all before account 1's.
        holder2.reset();
        ASSERT_TRUE(testing::WaitUntil([&] { return guard.InLine(2) == 0; }));
        holder.reset();
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(checked + (sentAway.empty() ? "" : "-" + sentAway), c.checked);
    }
}

// A services program with the product's password strength, its places for connections not
// signed in (256) filled by crowds guessing at one, two, three or four accounts, each guess on a
// new connection, from six other loopback addresses (64 each, as many as an address may hold);
// and a crowd at one account with four guessers on the owners' own address, 127.0.0.1, which
// holds fewer attempts in her line than the crowd's addresses. Every owner, of an account guessed
// at or not, gets a place and is checked: in at her first try. What is checked is who gets in,
// never how soon (services_bench's crowds section times it).
TEST(ImServerSignIn, CrowdsAtAnyAccountsLeaveEveryOwnerAPlaceAndHerCheck) {
    platform::testing::ScopedTempFolder folder;
    const std::string state = folder.Path() + "/state.db";
    ASSERT_TRUE(MakeState(state, ServerOptions().passwordIterations));
    // One sign-in on its own connection, waiting for its answer as long as a busy machine needs.
    const auto signIn = [](int port, const char* account, const char* password) {
        const int fd = testing::ConnectFrom(port, platform::net::kLoopbackAddress, 600, 10);
        std::string frame;
        if (fd < 0 || !improto::EncodeFrame(
                          improto::Message(improto::kSignIn).Add("account", account).Add("password", password), &frame) ||
            send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
            if (fd >= 0) close(fd);
            return -1;
        }
        improto::FrameDecoder decoder;
        improto::Message m;
        char buf[65536];
        int result = -1;
        for (bool more = true; more && result < 0;) {
            while (decoder.Next(&m) == improto::FrameDecoder::Result::Message)
                if (m.Type() == improto::kSignInReply) result = static_cast<int>(m.Int("result", -1));
            if (result >= 0) break;
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            more = n > 0;
            if (more) decoder.Feed(buf, static_cast<size_t>(n));
        }
        close(fd);
        return result;
    };
    struct Case {
        const char* what;
        std::vector<const char*> guessed;
        int ownAddressGuessers;  // at the first account guessed, from 127.0.0.1
    };
    const Case cases[] = {
        {"one account", {"lina"}, 0},
        {"two accounts", {"lina", "chenjing"}, 0},
        {"three accounts", {"lina", "chenjing", "liuyang"}, 0},
        {"four accounts", {"lina", "chenjing", "liuyang", "wangfang"}, 0},
        {"one account, four guessers on the owner's address", {"lina"}, 4},
    };
    const std::vector<const char*> unguessed = {"zhangwei", "zhaolei"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ServicesProcess process(SUITE_SERVICES_PROGRAM, state);
        ASSERT_TRUE(process.Started());
        const int port = process.ImPort();
        std::atomic<bool> stop{false};
        std::atomic<int> guesses{0};
        std::vector<std::thread> crowd;
        const auto guessAt = [&](const char* account, uint32_t address) {
            crowd.emplace_back([&, account, address] {
                std::string guess;
                improto::EncodeFrame(improto::Message(improto::kSignIn).Add("account", account).Add("password", "guess"),
                                     &guess);
                while (!stop) {
                    const int fd = testing::ConnectFrom(port, address, 600, 10);
                    if (fd < 0) continue;
                    // Its answer, or its close: either way the next guess goes on a new connection.
                    char answer[512];
                    if (send(fd, guess.data(), guess.size(), MSG_NOSIGNAL) > 0) (void)recv(fd, answer, sizeof(answer), 0);
                    close(fd);
                    ++guesses;
                    // Back soon, not at once: the places stay full (a third of the crowd is
                    // always without one), and the machine is left to the checks.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            });
        };
        for (int i = 0; i < 6 * 64; ++i)
            guessAt(c.guessed[static_cast<size_t>(i) % c.guessed.size()], kOtherPeer + static_cast<uint32_t>(i / 64));
        for (int i = 0; i < c.ownAddressGuessers; ++i) guessAt(c.guessed[0], platform::net::kLoopbackAddress);
        // The crowd has been at it for a while: the accounts are in their waits, the places full.
        EXPECT_TRUE(testing::WaitUntil([&] { return guesses >= 2 * static_cast<int>(crowd.size()); }, 600000));
        std::map<std::string, int> answers;
        for (const char* account : c.guessed) answers[account] = signIn(port, account, "demo1234");
        for (const char* account : unguessed) answers[account] = signIn(port, account, "demo1234");
        stop = true;
        process.Stop();  // the crowd's connections end with it
        for (std::thread& t : crowd) t.join();
        for (const auto& [account, got] : answers)
            EXPECT_EQ(got, improto::kOk) << account << " (" << improto::kTryLater << ": try later unchecked; -1: closed)";
    }
}

// Another request holds the state lock for long: guesses at an account known to the server
// are still checked and answered, by name or number, as they read nothing there; only a right
// password reads the user's record and classes for its reply.
TEST(ImServerSignIn, GuessesDoNotQueueAtTheStateLock) {
    testing::ScopedServices services;
    const int port = services.server().ImPort();
    for (const char* account : {"lina", "10002"}) {
        SCOPED_TRACE(account);
        EXPECT_EQ(FrameClient(port).SignIn(account, "guess").Int("result", -1), improto::kBadLogin);
        {
            std::lock_guard<std::mutex> busy(services.server().StateMutex());
            FrameClient guesser(port);
            EXPECT_EQ(guesser.SignIn(account, "guess again").Int("result", -1), improto::kBadLogin);
        }
        FrameClient owner(port);
        EXPECT_TRUE(Served(owner, account));
    }
}

// One account signing in without end takes one password check's place at a time: the other
// places stay for everyone else.
TEST(ImServerSignIn, AnAccountHasOneCheckAtATime) {
    // The first check is held until released; the others run through.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        int entered = 0;
        void Release() {
            {
                std::lock_guard<std::mutex> l(lock);
                released = true;
            }
            changed.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.signIn.maxChecks = 2;
    im.SetLimits(limits);
    im.SetPasswordCheckHook([gate] {
        std::unique_lock<std::mutex> l(gate->lock);
        if (++gate->entered == 1) gate->changed.wait(l, [&] { return gate->released; });
    });
    struct Releaser {
        std::shared_ptr<Gate> gate;
        ~Releaser() { gate->Release(); }
    } releaser{gate};
    const int port = services.server().ImPort();
    FrameClient first(port), second(port);
    first.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "demo1234"));
    ASSERT_TRUE(testing::WaitUntil([&] { return im.PasswordChecks() == 1; }));
    second.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "demo1234"));
    FrameClient other(port);
    EXPECT_EQ(other.SignIn("wangfang", "demo1234").Int("result", -1), improto::kOk);
    EXPECT_EQ(im.PasswordChecks(), 2) << "lina's second sign-in waits for her first";
    gate->Release();
    EXPECT_EQ(first.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    EXPECT_EQ(second.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    EXPECT_EQ(im.PasswordChecks(), 3);
}

TEST(ImServerSignIn, ChecksRunFewAtOnceAndClosedConnectionsAreNotChecked) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    ImLimits limits;
    limits.signIn.maxChecks = 1;
    im.SetLimits(limits);
    HeldChecks held(im);
    const int port = services.server().ImPort();
    FrameClient holder(port, kOtherPeer);
    holder.Send(improto::Message(improto::kSignIn).Add("account", "lina").Add("password", "guess"));
    ASSERT_TRUE(held.Holding(1));
    // Guessers that send and go: their checks never run.
    for (int i = 0; i < 4; ++i) {
        FrameClient gone(port, kOtherPeer);
        gone.Send(improto::Message(improto::kSignIn).Add("account", "zhangwei").Add("password", "guess"));
    }
    FrameClient waiting(port);
    waiting.Send(improto::Message(improto::kSignIn).Add("account", "wangfang").Add("password", "demo1234"));
    ASSERT_TRUE(testing::WaitUntil([&] { return im.PendingCount() == 2; }));  // the holder and the one waiting
    EXPECT_EQ(held.Inside(), 1);  // one place only
    held.Release();
    EXPECT_EQ(holder.Next(improto::kSignInReply).Int("result", -1), improto::kBadLogin);
    EXPECT_EQ(waiting.Next(improto::kSignInReply).Int("result", -1), improto::kOk);
    EXPECT_EQ(im.PasswordChecks(), 2);
}

// Held texts: a client that takes them must say so before they are forgotten.
class ImServerHeld : public ::testing::Test {
protected:
    void SetUp() override {
        ImLimits limits;
        limits.offlinePage = 2;
        limits.held.textsPerRecipient = 4;
        limits.held.textsPerSender = 3;
        limits.held.requestsPerRecipient = 2;
        limits.held.requestsPerSender = 1;
        im().SetLimits(limits);
    }
    ImServer& im() { return services_.server().Im(); }
    int Port() { return services_.server().ImPort(); }
    // What `client` holds after the sign-in, up to the answer of a probe sent after it (the
    // server answers in order, so nothing sent before the probe's answer is missed).
    std::vector<improto::Message> TextsUntilProbe(FrameClient& client) {
        client.Send(improto::Message(improto::kGetInfo).AddInt("user", 10001));
        client.Next(improto::kInfoReply);
        std::vector<improto::Message> texts;
        for (auto& m : client.TakeSkipped())
            if (m.Type() == improto::kTextIn) texts.push_back(m);
        return texts;
    }
    static std::vector<int> Ids(const std::vector<improto::Message>& texts) {
        std::vector<int> ids;
        for (const auto& t : texts) ids.push_back(t.Int("id"));
        return ids;
    }

    testing::ScopedServices services_;
};

TEST_F(ImServerHeld, TextsAreForgottenOnlyOnceAcknowledgedAndComeAPageAtATime) {
    for (int i = 1; i <= 3; ++i) im().Store().StoreOffline(10002, 10001, 1700000000 + i, "held " + std::to_string(i));
    std::vector<int> firstPage;
    {
        FrameClient lina(Port());
        ASSERT_TRUE(Served(lina, "lina"));
        const auto texts = TextsUntilProbe(lina);
        ASSERT_EQ(texts.size(), 2u);  // one page, until acknowledged
        EXPECT_EQ(texts[0].Text("text"), "held 1");
        EXPECT_EQ(texts[0].Int("offline"), 1);
        firstPage = Ids(texts);
        // The connection goes before acknowledging: nothing is lost.
    }
    ASSERT_TRUE(testing::WaitUntil([&] { return !im().IsOnline(10002); }));
    EXPECT_EQ(im().Store().OfflineCount(10002), 3);

    FrameClient lina(Port());
    ASSERT_TRUE(Served(lina, "lina"));
    auto texts = TextsUntilProbe(lina);
    EXPECT_EQ(Ids(texts), firstPage);  // the same again
    // Another user's text number, or one not sent, is not this client's to forget.
    const int others = im().Store().StoreOffline(10003, 10001, 1700000000, "not lina's") == ImStore::Held::Stored;
    lina.Send(improto::Message(improto::kTextAck).AddInt("id", firstPage[0]).AddInt("id", firstPage[1] + 1000));
    texts = TextsUntilProbe(lina);
    EXPECT_TRUE(texts.empty());  // half the page is still out
    EXPECT_EQ(im().Store().OfflineCount(10002), 2);
    lina.Send(improto::Message(improto::kTextAck).AddInt("id", firstPage[1]));
    texts = TextsUntilProbe(lina);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text("text"), "held 3");
    lina.Send(improto::Message(improto::kTextAck).AddInt("id", texts[0].Int("id")));
    ASSERT_TRUE(testing::WaitUntil([&] { return im().Store().OfflineCount(10002) == 0; }));
    EXPECT_EQ(im().Store().OfflineCount(10003), others);
}

TEST_F(ImServerHeld, HeldTextsAndRequestsAreCappedPerRecipientAndPerSender) {
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<std::pair<const char*, int>> sends;  // sender account, recipient; the last is refused
    };
    const Case cases[] = {
        {"texts per sender", improto::kText, {{"zhangwei", 10005}, {"zhangwei", 10005}, {"zhangwei", 10006}, {"zhangwei", 10006}}},
        {"texts per recipient", improto::kText, {{"zhangwei", 10005}, {"zhangwei", 10005}, {"lina", 10005}, {"lina", 10005}, {"wangfang", 10005}}},
        {"requests per sender", improto::kJoinUp, {{"zhangwei", 10005}, {"zhangwei", 10006}}},
        {"requests per recipient", improto::kJoinUp, {{"zhangwei", 10006}, {"lina", 10006}, {"liuyang", 10006}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case starts from an empty store.
            std::lock_guard<std::mutex> lock(services_.server().StateMutex());
            sqlite3_exec(services_.server().State(), "DELETE FROM im_offline; DELETE FROM im_requests", nullptr,
                         nullptr, nullptr);
        }
        std::map<std::string, std::unique_ptr<FrameClient>> senders;
        for (size_t i = 0; i < c.sends.size(); ++i) {
            auto& sender = senders[c.sends[i].first];
            if (!sender) {
                sender = std::make_unique<FrameClient>(Port());
                ASSERT_TRUE(Served(*sender, c.sends[i].first));
            }
            sender->Send(improto::Message(c.type).AddInt("to", c.sends[i].second).Add("text", "hello"));
            // A probe: a refusal would come before its answer.
            sender->Send(improto::Message(improto::kGetInfo).AddInt("user", 10001));
            sender->Next(improto::kInfoReply);
            std::vector<improto::Message> errors;
            for (auto& m : sender->TakeSkipped())
                if (m.Type() == improto::kError) errors.push_back(m);
            if (i + 1 < c.sends.size()) {
                EXPECT_TRUE(errors.empty()) << "send " << i;
                continue;
            }
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].Int("code"), improto::kMailboxFull);
            EXPECT_EQ(errors[0].Int("ref"), c.type);
            EXPECT_EQ(errors[0].Int("to"), c.sends[i].second);
        }
    }
}

TEST(ImServerProfile, AChangeReachesTheUserAndItsFriendsOnline) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    FrameClient self(services.server().ImPort()), friendOf(services.server().ImPort()),
        stranger(services.server().ImPort());
    ASSERT_TRUE(Served(self, "lina"));        // 10002: friends 10001, 10005
    ASSERT_TRUE(Served(friendOf, "zhangwei"));
    ASSERT_TRUE(Served(stranger, "wangfang"));
    auto record = im.Store().User(10002);
    ASSERT_TRUE(record);
    record->company = "新公司";
    record->classId = 10;
    record->subclassId = 12;
    ASSERT_TRUE(im.UpdateProfile(*record));
    for (FrameClient* c : {&self, &friendOf}) {
        auto changed = c->Next(improto::kUserChanged);
        ASSERT_EQ(changed.Records("record").size(), 1u);
        const auto u = improto::UserRecord::FromMessage(changed.Records("record")[0]);
        EXPECT_EQ(u.id, 10002);
        EXPECT_EQ(u.company, "新公司");
        EXPECT_EQ(u.subclassId, 12);
        EXPECT_TRUE(u.online);
        EXPECT_EQ(changed.Records("class").size(), 9u);  // the counts moved with the user
    }
    stranger.Send(improto::Message(improto::kGetInfo).AddInt("user", 10001));
    stranger.Next(improto::kInfoReply);
    for (const auto& m : stranger.TakeSkipped()) EXPECT_NE(m.Type(), improto::kUserChanged);
    improto::UserRecord unknown;
    unknown.id = 99999;
    EXPECT_FALSE(im.UpdateProfile(unknown));
}

TEST(RelayLimits, EndsNotJoinedAreCappedInAllAndPerAddress) {
    testing::ScopedServices services;
    RelayServer& relay = services.server().Relay();
    RelayLimits limits;
    limits.maxPending = 3;
    limits.maxPendingPerAddress = 2;
    limits.maxJoined = 2;
    relay.SetLimits(limits);
    const int port = services.server().RelayPort();
    auto reply = [](int fd) {
        char buf[64] = {};
        const ssize_t n = recv(fd, buf, sizeof(buf) - 1, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    auto hello = [](int fd, const std::string& line) { send(fd, line.data(), line.size(), MSG_NOSIGNAL); };
    std::vector<int> fds;
    const uint32_t a = platform::net::kLoopbackAddress;
    for (uint32_t source : {a, a, a}) fds.push_back(testing::ConnectFrom(port, source));
    EXPECT_EQ(reply(fds[2]), "ERR full\n");  // a third from one address
    fds.push_back(testing::ConnectFrom(port, kOtherPeer));
    fds.push_back(testing::ConnectFrom(port, kOtherPeer));
    EXPECT_EQ(reply(fds[4]), "ERR full\n");  // a fourth in all
    // A pair joins (the joined cap is its own); then a further pair finds the joined cap full.
    hello(fds[0], "RELAY1 S k1\n");
    hello(fds[1], "RELAY1 R k1\n");
    EXPECT_EQ(reply(fds[0]), "OK\n");
    EXPECT_EQ(reply(fds[1]), "OK\n");
    fds.push_back(testing::ConnectFrom(port, a));
    hello(fds[3], "RELAY1 S k2\n");
    ASSERT_TRUE(testing::WaitUntil([&] { return relay.WaitingEnds() == 1; }));
    hello(fds[5], "RELAY1 R k2\n");
    EXPECT_EQ(reply(fds[5]), "ERR full\n");
    EXPECT_EQ(relay.RefusedConnections(), 3);
    for (int fd : fds) close(fd);
}

TEST(StateFiles, TheStateFolderAndFilesAreTheOwnersAlone) {
    platform::testing::ScopedTempFolder folder;
    const std::string dir = folder.Path() + "/state/services";
    const std::string db = dir + "/state.db";
    const mode_t previous = umask(022);
    ASSERT_TRUE(PrepareStateFile(db));
    {
        ServerOptions options = services::testing::TestOptions();
        options.stateDb = db;
        Server server(options);
        ASSERT_TRUE(server.Start());
        std::lock_guard<std::mutex> lock(server.StateMutex());
        ASSERT_EQ(sqlite3_exec(server.State(), "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        auto mode = [](const std::string& path) {
            struct stat st {};
            return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
        };
        EXPECT_EQ(mode(folder.Path() + "/state"), 0700);
        EXPECT_EQ(mode(dir), 0700);
        for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(db + suffix), 0600) << suffix;
    }
    umask(previous);
}

}  // namespace
}  // namespace services
