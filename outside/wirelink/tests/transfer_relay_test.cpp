// Relayed transfers: both ends of a TTransfer through the relay server, the command texts
// between them carried by the test as the chat would carry them.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/services/relay_server.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/wirelink/partial_receive.h"
#include "outside/wirelink/testing/slow_link.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/unique_fd.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "outside/services/testing/loopback_client.h"

namespace {

using corekit::testing::NotificationRecorder;
using corekit::testing::ScopedRuntime;

struct Text {
    int peer;
    std::string text;
};

class RelayTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        wirelink::detail::SetCommandTextSenderForTest([this](int peer, const std::string& text) {
            texts.push_back({peer, text});
            return true;
        });
    }
    void TearDown() override { wirelink::detail::SetCommandTextSenderForTest(nullptr); }

    // The next command text to `peer` with that transfer type, pumping until it comes.
    bool NextText(int peer, int transferType, TPChat** out) {
        bool found = ScopedRuntime::PumpUntil([&] {
            for (size_t i = 0; i < texts.size(); ++i)
                if (texts[i].peer == peer && TPChat(texts[i].text.c_str()).GetTransferType() == transferType) {
                    parsed = std::make_unique<TPChat>(texts[i].text.c_str());
                    texts.erase(texts.begin() + static_cast<long>(i));
                    return true;
                }
            return false;
        });
        *out = parsed.get();
        return found;
    }
    int Port() { return services.server().RelayPort(); }

    ScopedRuntime runtime;
    services::testing::ScopedServices services;
    platform::testing::ScopedTempFolder temp;
    std::vector<Text> texts;
    std::unique_ptr<TPChat> parsed;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RelayTransfer, FileGoesThroughTheRelayToBothEnds) {
    std::string source = temp.Path() + "/big.bin";
    std::string data(500000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    std::ofstream(source, std::ios::binary) << data;

    NotificationRecorder sendSide, recvSide;
    TTransfer sender("127.0.0.1", Port(), 1);
    sender.Advise(&sendSide);
    sender.TSet("send_time", "2012-7-30 9:5:0");
    ASSERT_EQ(sender.Transfer(22, source.c_str(), 0, "F-1", 0), 1);

    TPChat* offer = nullptr;
    ASSERT_TRUE(NextText(22, TTRANSFER_OFFER_FILE, &offer));
    EXPECT_EQ(offer->GetType(), 1);  // a chat text, as the buddy list hands on
    EXPECT_EQ(offer->GetReserved(), sender.GetHandle());
    EXPECT_EQ(offer->GetBufLen(), static_cast<int>(data.size()));
    EXPECT_EQ(offer->GetSilence(), 0);
    char index[256], name[260], date[128];
    offer->GetIndex(index, sizeof(index));
    offer->GetFileName(name, sizeof(name));
    offer->GetDate(date, sizeof(date));
    EXPECT_STREQ(index, "F-1");
    EXPECT_STREQ(name, "big.bin");
    EXPECT_STREQ(date, "2012-7-30 9:5:0");

    std::string target = temp.Path() + "/got.bin";
    TTransfer receiver("127.0.0.1", Port(), 1);
    receiver.Advise(&recvSide);
    ASSERT_EQ(receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, 11, offer->GetReserved(), offer->GetBufLen(), 0,
                                    target.c_str()),
              1);

    TPChat* ready = nullptr;
    ASSERT_TRUE(NextText(11, TTRANSFER_READY_FILE, &ready));
    EXPECT_EQ(ready->GetReserved(), sender.GetHandle());
    EXPECT_EQ(ready->GetReserved2(), receiver.GetHandle());
    sender.TSetInt("receiver", ready->GetReserved2());
    ASSERT_EQ(sender.OpsReady(ready->GetSocketHandle()), 1);

    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return sendSide.Count(TMSG_RELAY_DONE) && recvSide.Count(TMSG_RELAY_DONE); }, 20000));
    EXPECT_EQ(sendSide.Last(TMSG_RELAY_DONE), 1u);
    EXPECT_EQ(recvSide.Last(TMSG_RELAY_DONE), 1u);
    EXPECT_EQ(sendSide.First(TMSG_RELAY_DONE)->lParam, reinterpret_cast<LPARAM>(&sender));
    EXPECT_EQ(ReadAll(target), data);
    EXPECT_EQ(sendSide.Last(TMSG_RELAY_PERCENT), 100u);
    EXPECT_EQ(recvSide.Last(TMSG_RELAY_PERCENT), 100u);
    EXPECT_EQ(services.server().Relay().PairsJoined(), 1);
    sender.Unadvise(&sendSide);
    receiver.Unadvise(&recvSide);
}

// A receive that finds the disk full ends failed with the reason on the transfer, and leaves
// neither the target nor its temporary.
TEST_F(RelayTransfer, AFullDiskEndsTheReceiveWithItsReasonAndLeavesNothing) {
    struct DiskFull {
        DiskFull() { wirelink::detail::SetReceiveWriteErrorForTest(ENOSPC); }
        ~DiskFull() { wirelink::detail::SetReceiveWriteErrorForTest(0); }
    } full;
    const std::string source = temp.Path() + "/big.bin", target = temp.Path() + "/got.bin";
    std::ofstream(source, std::ios::binary) << std::string(100000, 'x');
    NotificationRecorder sendSide, recvSide;
    TTransfer sender("127.0.0.1", Port(), 1), receiver("127.0.0.1", Port(), 1);
    sender.Advise(&sendSide);
    receiver.Advise(&recvSide);
    ASSERT_EQ(sender.Transfer(22, source.c_str(), 0, "F-FULL", 0), 1);
    TPChat* offer = nullptr;
    ASSERT_TRUE(NextText(22, TTRANSFER_OFFER_FILE, &offer));
    ASSERT_EQ(receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, 11, offer->GetReserved(), offer->GetBufLen(), 0,
                                    target.c_str()),
              1);
    TPChat* ready = nullptr;
    ASSERT_TRUE(NextText(11, TTRANSFER_READY_FILE, &ready));
    sender.TSetInt("receiver", ready->GetReserved2());
    ASSERT_EQ(sender.OpsReady(ready->GetSocketHandle()), 1);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return recvSide.Count(TMSG_RELAY_DONE) == 1; }, 20000));
    EXPECT_EQ(recvSide.Last(TMSG_RELAY_DONE), 0u);
    int diskFull = 0;
    receiver.TGetInt(TTRANSFER_PROP_DISK_FULL, &diskFull);
    EXPECT_EQ(diskFull, 1);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"big.bin"});
    sender.Unadvise(&sendSide);
    receiver.Unadvise(&recvSide);
}

// A picture or object file (nothing shows the user its progress) that moves through the relay
// too slowly to come within the total bound fails on both sides, where it trickled on unseen for
// minutes, and so does one whose link stops (a stall); the same over a fast link arrives, and an
// ordinary file, whose progress the user sees, goes on over the slow one. The bounds are short
// here (a stall of 1 s, 20 KB a second, 3 s in all); the link's rate is the test's own.
TEST_F(RelayTransfer, AnUnseenTransferTooSlowToFinishInTimeFailsOnBothSides) {
    struct ShortBound {
        ShortBound() { wirelink::detail::SetRelayPaceForTest({1000, 20000, 1000, 3000}); }
        ~ShortBound() { wirelink::detail::ResetRelayPaceForTest(); }
    } bound;
    std::string data(250000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
    const std::string source = temp.Path() + "/picture.png";
    std::ofstream(source, std::ios::binary) << data;
    // Slow: 50 KB a second, five seconds for all, two and a half times the bound. Dead: 20 KB at
    // once, then nothing, with both ends held open.
    enum Link { kFast, kSlow, kDead };
    const struct {
        int type;
        int silence;  // of a file: 1 an object file, 0 an ordinary file
        Link link;
        bool arrives;
    } cases[] = {{TTRANSFER_OFFER_PICTURE, 0, kSlow, false},
                 {TTRANSFER_OFFER_FILE, 1, kSlow, false},
                 {TTRANSFER_OFFER_PICTURE, 0, kDead, false},
                 {TTRANSFER_OFFER_FILE, 1, kFast, true},
                 {TTRANSFER_OFFER_FILE, 0, kSlow, true}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "SLOW-" + std::to_string(++n);
        SCOPED_TRACE(id);
        const std::string folder = temp.Path() + "/" + id, target = folder + "/got.png";
        std::filesystem::create_directories(folder);
        wirelink::testing::SlowLink slow(c.link == kDead ? 65536 : 2048, c.link == kDead ? 1 : 40,
                                         c.link == kDead ? 20000 : -1);
        slow.CarryTo(Port());
        NotificationRecorder sendSide, recvSide;
        TTransfer sender("127.0.0.1", c.link == kFast ? Port() : slow.Port(), 1), receiver("127.0.0.1", Port(), 1);
        sender.Advise(&sendSide);
        receiver.Advise(&recvSide);
        const bool picture = c.type == TTRANSFER_OFFER_PICTURE;
        if (picture) {
            sender.TSet("msg_guid", id.c_str());
            ASSERT_EQ(sender.Transfer(22, data.data(), static_cast<int>(data.size()), static_cast<int>(data.size()),
                                      id.c_str(), 0),
                      1);
        } else {
            ASSERT_EQ(sender.Transfer(22, source.c_str(), c.silence, id.c_str(), 0), 1);
        }
        TPChat* offer = nullptr;
        ASSERT_TRUE(NextText(22, c.type, &offer));
        receiver.TSetInt(TTRANSFER_PROP_SILENCE, offer->GetSilence());  // as the chat marks an object file
        ASSERT_EQ(receiver.OnOpsRequest(c.type, 11, offer->GetReserved(), offer->GetBufLen(), offer->GetOrgLen(),
                                        picture ? nullptr : target.c_str()),
                  1);
        TPChat* ready = nullptr;
        ASSERT_TRUE(NextText(11, picture ? TTRANSFER_READY_PICTURE : TTRANSFER_READY_FILE, &ready));
        sender.TSetInt("receiver", ready->GetReserved2());
        ASSERT_EQ(sender.OpsReady(ready->GetSocketHandle()), 1);
        // A dead link carries no word back either: its sender ends once the total bound and a
        // stall passed.
        const bool senderHears = c.link != kDead;
        ASSERT_TRUE(ScopedRuntime::PumpUntil(
            [&] { return (!senderHears || sendSide.Count(TMSG_RELAY_DONE)) && recvSide.Count(TMSG_RELAY_DONE); },
            50000));
        if (senderHears) {
            EXPECT_EQ(sendSide.Last(TMSG_RELAY_DONE), c.arrives ? 1u : 0u);
        }
        EXPECT_EQ(recvSide.Last(TMSG_RELAY_DONE), c.arrives ? 1u : 0u);
        if (c.arrives) {
            EXPECT_EQ(ReadAll(target), data);
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no partial file";
        }
        sender.Unadvise(&sendSide);
        receiver.Unadvise(&recvSide);
    }
}

// The receiver of a message, picture or object file judges it by PaceBounds at their real
// values, on the clock the test drives: the test is the sending end at the relay and gives its
// bytes in steps of that clock. A steady link on which the whole ends within the total bound
// arrives, with a pause shorter than the stall anywhere; a stall past its bound, a trickle of
// 1 kbit/s and the least that passes every other rule fail at their bounds, and the relay
// closes the sending end, which so hears of it.
TEST_F(RelayTransfer, AnUnseenTransferIsJudgedByItsPaceBounds) {
    platform::testing::ScopedVirtualClock clock;
    constexpr long long kSize = 1000000;  // a step of 10,000 bytes is a percent of it
    const struct {
        const char* name;
        uint64_t stallMs;  // before the first byte
        long long perStep;
        uint64_t stepMs;
        long long pauseAfter;  // bytes, then a pause of pauseMs
        uint64_t pauseMs;
        bool arrives;
        uint64_t fromMs, byMs;  // when it ends
    } cases[] = {
        {"8 KB/s", 0, 10000, 1250, -1, 0, true, 123750, 125000},
        {"10 KB/s, 19 s pause at 40 %", 0, 10000, 1000, 400000, 19000, true, 117000, 118000},
        {"20 KB/s, 19 s pause at 10 %", 0, 10000, 500, 100000, 19000, true, 68000, 68500},
        {"19 s without a byte, then 10 KB/s", 19000, 10000, 1000, -1, 0, true, 118000, 119000},
        {"10 KB/s, a 20 s stall at 30 %", 0, 10000, 1000, 300000, 20000, false, 49000, 52000},
        {"1 kbit/s", 0, 125, 1000, -1, 0, false, 29000, 31000},
        {"more than the floor every 19 s", 0, 40000, 19000, -1, 0, false, 299000, 305000},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = temp.Path() + "/PACE-" + std::to_string(++n), target = folder + "/got.png";
        std::filesystem::create_directories(folder);
        NotificationRecorder recvSide;
        TTransfer receiver("127.0.0.1", Port(), 1);
        receiver.Advise(&recvSide);
        receiver.TSetInt(TTRANSFER_PROP_SILENCE, 1);
        const int senderHandle = 4240 + n;
        ASSERT_EQ(receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, 11, senderHandle, static_cast<int>(kSize), 0, target.c_str()), 1);
        TPChat* ready = nullptr;
        ASSERT_TRUE(NextText(11, TTRANSFER_READY_FILE, &ready));
        platform::UniqueFd end(services::testing::ConnectLoopback(Port(), 60));
        ASSERT_GE(end.Get(), 0);
        const std::string hello = "RELAY1 S " + std::to_string(senderHandle) + "-" + std::to_string(ready->GetReserved2()) + "\n";
        ASSERT_EQ(::send(end.Get(), hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
        char ok[3] = {};
        ASSERT_EQ(::recv(end.Get(), ok, sizeof ok, MSG_WAITALL), 3);
        ASSERT_EQ(std::string(ok, 3), "OK\n");
        ScopedRuntime::PumpUntil([] { return false; }, 100);  // the receiver hears its partner came
        const uint64_t began = clock.Now();
        clock.Advance(c.stallMs);
        const std::string step(static_cast<size_t>(c.perStep), 'p');
        long long sent = 0;
        bool paused = false;
        while (sent < kSize && !recvSide.Count(TMSG_RELAY_DONE)) {
            const size_t length = static_cast<size_t>(std::min<long long>(c.perStep, kSize - sent));
            if (::send(end.Get(), step.data(), length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) break;
            sent += static_cast<long long>(length);
            // Taken at this moment of the clock: the percent it makes shows, or for other
            // steps, a moment of real time.
            if (c.perStep * 100 % kSize == 0)
                ASSERT_TRUE(ScopedRuntime::PumpUntil(
                    [&] { return recvSide.Count(TMSG_RELAY_DONE) || recvSide.Last(TMSG_RELAY_PERCENT) == static_cast<unsigned>(sent * 100 / kSize); },
                    60000));
            else
                ScopedRuntime::PumpUntil([&] { return recvSide.Count(TMSG_RELAY_DONE) > 0; }, 20);
            if (sent >= kSize || recvSide.Count(TMSG_RELAY_DONE)) break;
            if (!paused && c.pauseAfter >= 0 && sent >= c.pauseAfter) {
                paused = true;
                // The pause passes a second at a time, as the timer looks at it; with the step
                // after it, pauseMs pass without a byte.
                for (uint64_t ms = c.stepMs; ms < c.pauseMs && !recvSide.Count(TMSG_RELAY_DONE); ms += 1000) {
                    clock.Advance(1000);
                    ScopedRuntime::PumpUntil([&] { return recvSide.Count(TMSG_RELAY_DONE) > 0; }, 5);
                }
            }
            clock.Advance(c.stepMs);
        }
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return recvSide.Count(TMSG_RELAY_DONE) > 0; }, 60000));
        const uint64_t took = clock.Now() - began;
        EXPECT_EQ(recvSide.Last(TMSG_RELAY_DONE), c.arrives ? 1u : 0u) << "after " << took << " ms";
        EXPECT_GE(took, c.fromMs);
        EXPECT_LE(took, c.byMs);
        if (c.arrives) {
            std::error_code ec;
            EXPECT_EQ(std::filesystem::file_size(target, ec), static_cast<uintmax_t>(kSize));
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "no partial file";
            // The sending end is closed: it hears of it.
            char rest[64];
            ssize_t got = 0;
            while ((got = ::recv(end.Get(), rest, sizeof rest, 0)) > 0) {
            }
            EXPECT_EQ(got, 0) << "the sending end was not closed";
        }
        receiver.Unadvise(&recvSide);
    }
}

// A relayed picture's sender hands all its bytes to the buffers of its end, of the relay and of
// the receiver's end long before they reach the receiver's program on a slow link: it ends as the
// receiver does. The test is the receiving end and takes the bytes slowly, on the clock it drives,
// for 90 s: the sender is not told failed meanwhile (it was, at 60 s of its own silence, while the
// picture still came), and hears of success from the acknowledgement.
TEST_F(RelayTransfer, APacedSenderEndsAsItsReceiverDoes) {
    platform::testing::ScopedVirtualClock clock;
    const std::string data(300000, 'q');
    NotificationRecorder sendSide;
    TTransfer sender("127.0.0.1", Port(), 1);
    sender.Advise(&sendSide);
    sender.TSet("msg_guid", "PIC-SLOW");
    ASSERT_EQ(sender.Transfer(22, data.data(), static_cast<int>(data.size()), static_cast<int>(data.size()), "PIC-SLOW", 0), 1);
    TPChat* offer = nullptr;
    ASSERT_TRUE(NextText(22, TTRANSFER_OFFER_PICTURE, &offer));
    const int receiverHandle = 5151;
    platform::UniqueFd end(services::testing::ConnectLoopback(Port(), 60));
    ASSERT_GE(end.Get(), 0);
    const std::string hello = "RELAY1 R " + std::to_string(offer->GetReserved()) + "-" + std::to_string(receiverHandle) + "\n";
    ASSERT_EQ(::send(end.Get(), hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    sender.TSetInt("receiver", receiverHandle);
    ASSERT_EQ(sender.OpsReady(0), 1);
    std::string got;
    const auto take = [&](size_t most) {
        std::vector<char> chunk(most);
        const ssize_t n = ::recv(end.Get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (n > 0) got.append(chunk.data(), static_cast<size_t>(n));
    };
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] {
        take(3);
        return got.size() >= 3;
    }));
    ASSERT_EQ(got.substr(0, 3), "OK\n");
    got.clear();
    // 3,000 bytes a second, looked at each second: 90 s for the first 270 KB.
    for (int second = 0; second < 90; ++second) {
        ScopedRuntime::PumpUntil([&] { return sendSide.Count(TMSG_RELAY_DONE) > 0; }, 5);
        take(3000);
        clock.Advance(1000);
        ASSERT_EQ(sendSide.Count(TMSG_RELAY_DONE), 0u) << "the sender was told at " << second << " s";
    }
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] {
        take(65536);
        return got.size() >= data.size();
    }));
    EXPECT_EQ(got, data);
    ASSERT_EQ(::send(end.Get(), "K", 1, MSG_NOSIGNAL), 1);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return sendSide.Count(TMSG_RELAY_DONE) > 0; }));
    EXPECT_EQ(sendSide.Last(TMSG_RELAY_DONE), 1u);
    sender.Unadvise(&sendSide);
}

TEST_F(RelayTransfer, BodyArrivesWithItsLengths) {
    NotificationRecorder sendSide, recvSide;
    TTransfer sender("127.0.0.1", Port(), 1);
    sender.Advise(&sendSide);
    sender.TSet("msg_guid", "MSG-1");
    sender.TSet("date", "2012-7-30 9:5:0");
    std::string body = "compressed-body-bytes";
    ASSERT_EQ(sender.Transfer(22, body.data(), static_cast<int>(body.size()), 77), 1);

    TPChat* offer = nullptr;
    ASSERT_TRUE(NextText(22, TTRANSFER_OFFER_BODY, &offer));
    char guid[128];
    offer->GetMsgGuid(guid, sizeof(guid));
    EXPECT_STREQ(guid, "MSG-1");
    EXPECT_EQ(offer->GetOrgLen(), 77);

    TTransfer receiver("127.0.0.1", Port(), 1);
    receiver.Advise(&recvSide);
    receiver.OnOpsRequest(TTRANSFER_OFFER_BODY, 11, offer->GetReserved(), offer->GetBufLen(), offer->GetOrgLen(),
                          nullptr);
    TPChat* ready = nullptr;
    ASSERT_TRUE(NextText(11, TTRANSFER_READY_BODY, &ready));
    sender.TSetInt("receiver", ready->GetReserved2());
    sender.OpsReady(ready->GetSocketHandle());

    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return sendSide.Count(TMSG_RELAY_DONE) && recvSide.Count(TMSG_RELAY_DONE); }, 20000));
    EXPECT_EQ(recvSide.Last(TMSG_RELAY_DONE), 1u);
    EXPECT_EQ(sendSide.Last(TMSG_RELAY_DONE), 1u);
    EXPECT_EQ(std::string(receiver.GetData(), static_cast<size_t>(receiver.GetBufLen())), body);
    EXPECT_EQ(receiver.GetOrgLen(), 77);
    EXPECT_EQ(sendSide.Count(TMSG_RELAY_PERCENT), 0);  // bodies show no progress
    sender.Unadvise(&sendSide);
    receiver.Unadvise(&recvSide);
}

TEST_F(RelayTransfer, FailuresEndWithDoneZero) {
    services.server().Relay().SetPairTimeoutMs(100);
    NotificationRecorder notes;

    // The sender never comes: the relay gives up and the receiver fails.
    TTransfer lonely("127.0.0.1", Port(), 1);
    lonely.Advise(&notes);
    ASSERT_EQ(lonely.OnOpsRequest(TTRANSFER_OFFER_BODY, 11, 5, 10, 10, nullptr), 1);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return notes.Count(TMSG_RELAY_DONE) == 1; }));
    EXPECT_EQ(notes.Last(TMSG_RELAY_DONE), 0u);
    lonely.Unadvise(&notes);

    // A save path that climbs out of its folder, or names no file, is refused; nothing is written.
    struct Case {
        std::string path;
    } paths[] = {{temp.Path() + "/recv/../../escaped.bin"}, {temp.Path() + "/recv\\..\\x.bin"}, {temp.Path() + "/"}};
    for (const Case& c : paths) {
        NotificationRecorder r;
        TTransfer t("127.0.0.1", Port(), 1);
        t.Advise(&r);
        EXPECT_EQ(t.OnOpsRequest(TTRANSFER_OFFER_FILE, 11, 5, 10, 0, c.path.c_str()), 0) << c.path;
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return r.Count(TMSG_RELAY_DONE) == 1; })) << c.path;
        EXPECT_EQ(r.Last(TMSG_RELAY_DONE), 0u);
        t.Unadvise(&r);
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/../escaped.bin"));

    // Sizes beyond the bounds are refused.
    NotificationRecorder big;
    TTransfer huge("127.0.0.1", Port(), 1);
    huge.Advise(&big);
    EXPECT_EQ(huge.OnOpsRequest(TTRANSFER_OFFER_PICTURE, 11, 5, (16 << 20) + 1, 10, nullptr), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return big.Count(TMSG_RELAY_DONE) == 1; }));
    huge.Unadvise(&big);

    // No relay listening.
    int closedPort = Port();
    services.server().Relay().Stop();
    NotificationRecorder gone;
    TTransfer nowhere("127.0.0.1", closedPort, 1);
    nowhere.Advise(&gone);
    nowhere.OnOpsRequest(TTRANSFER_OFFER_BODY, 11, 5, 10, 10, nullptr);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return gone.Count(TMSG_RELAY_DONE) == 1; }));
    EXPECT_EQ(gone.Last(TMSG_RELAY_DONE), 0u);
    nowhere.Unadvise(&gone);
}

TEST_F(RelayTransfer, ResetStopsWithoutNotice) {
    NotificationRecorder notes;
    TTransfer t("127.0.0.1", Port(), 1);
    t.Advise(&notes);
    std::string target = temp.Path() + "/partial.bin";
    ASSERT_EQ(t.OnOpsRequest(TTRANSFER_OFFER_FILE, 11, 5, 1000, 0, target.c_str()), 1);
    t.Reset();
    ScopedRuntime::Pump();
    EXPECT_EQ(notes.Count(TMSG_RELAY_DONE), 0);
    EXPECT_FALSE(std::filesystem::exists(target));  // an unfinished file is not left behind
    t.Unadvise(&notes);
}

}  // namespace
