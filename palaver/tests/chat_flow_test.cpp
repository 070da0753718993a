// The chat between the service and a friend's own direct-delivery engine: the limits of a send,
// the body on the wire and in the history, arrivals while the window is closed and their
// replay, the fall-back to the relay, the callback's codes, peer names, status and offline.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "corekit/testing/notification_recorder.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/codepage.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "palaver/testing/chat_bed.h"
#include "palaver/testing/display_skin.h"
#include "palaver/wire_formats.h"

namespace {

using palaver::PalaverService;
using palaver::TChatSession;
using palaver::testing::ChatBed;
using palaver::testing::DeliveryEvents;
using palaver::testing::TestChatWindow;

class ChatFlow : public ChatBed {
protected:
    using Fault = wirelink::detail::DirectEngine::StreamFault;
    void SetUp() override {
        ChatBed::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(palaver::testing::WriteDisplaySkin(*service_));
        session_ = service_->GetSession(friend_);
    }
    void TearDown() override {
        // The process's engine outlives the test.
        wirelink::detail::GlobalDirectEngine().SetStreamFaultForTest(Fault::kNone);
        if (session_) {
            std::lock_guard<std::recursive_mutex> g(session_->lock);
            session_->window = nullptr;
        }
        ChatBed::TearDown();
    }
    void Attach(TestChatWindow& w) {
        {
            std::lock_guard<std::recursive_mutex> g(session_->lock);
            session_->window = &w;
        }
        ASSERT_TRUE(service_->PostToWorker(PMS_REPLAY, static_cast<WPARAM>(friend_), 0));
    }
    void Type(TestChatWindow& w, const std::string& text) {
        w.InputEdit()->SetSel(0, -1);
        w.InputEdit()->ReplaceSel(text.c_str());
    }
    std::string InputText(TestChatWindow& w) {
        CString t;
        w.InputEdit()->GetWindowText(t);
        return static_cast<const char*>(t);
    }
    std::string ViewText(TestChatWindow& w) {
        CString t;
        w.ViewEdit()->GetWindowText(t);
        return static_cast<const char*>(t);
    }
    size_t Routed(UINT message) {
        size_t n = 0;
        for (const auto& r : palaver::testing::AllHandledWork()) n += r.message == message;
        return n;
    }
    TChatSession* session_ = nullptr;
};

TEST_F(ChatFlow, SendLimitsKeepTheTypedMessage) {
    TestChatWindow window;
    Attach(window);
    const std::string emoticon = config_.File("e.png");
    ASSERT_TRUE(palaver::testing::SaveSolid(emoticon, RGB(200, 10, 10), platform::gfx::PictureFormat::Png));
    // Pictures padded after their end to an exact size: the estimate counts their files and the
    // input's rich text, so the one that goes stays a rich text's size below the limit.
    auto padded = [&](const char* name, size_t bytes) {
        const std::string path = config_.File(name);
        EXPECT_TRUE(palaver::testing::SaveSolid(path, RGB(10, 200, 10), platform::gfx::PictureFormat::Png));
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(bytes - std::filesystem::file_size(path), '\0');
        return path;
    };
    const std::string below = padded("below.png", 1048576 - 65536), exact = padded("exact.png", 1048576);
    struct Case {
        size_t textBytes;
        int emoticons;
        const std::string* picture;  // an object file in the input, or none
        const char* box;             // "" when the message goes
    };
    const Case cases[] = {
        {5120, 0, nullptr, ""},
        {5121, 0, nullptr, "发送消息内容超长，请分条发送!"},
        {4, 0, &below, ""},
        {4, 0, &exact, "发送截图过大!"},
        {4, 10, nullptr, ""},
        {4, 11, nullptr, "单条信息发送的表情或图片不能超过10张"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.textBytes) + " bytes, " + std::to_string(c.emoticons) + " emoticons");
        service_->boxes.clear();
        Type(window, std::string(c.textBytes, 'a'));
        for (int i = 0; i < c.emoticons; ++i)
            ASSERT_EQ(window.Animator()->InsertPicture(window.InputEdit()->m_hWnd, emoticon.c_str(), -1, 1, 1), S_OK);
        if (c.picture) {
            ASSERT_EQ(window.Animator()->InsertPicture(window.InputEdit()->m_hWnd, c.picture->c_str(), -1, 0, 0), S_OK);
        }
        const size_t bodies = session_->sentBodies.size();
        const size_t waiting = session_->waitingObjs.size();
        service_->SendChatMessage(friend_);
        if (*c.box) {
            EXPECT_EQ(service_->boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(session_->sentBodies.size(), bodies);
            EXPECT_EQ(InputText(window).substr(0, c.textBytes), std::string(c.textBytes, 'a'));
            EXPECT_EQ(session_->waitingObjs.size(), waiting);
        } else {
            EXPECT_TRUE(service_->boxes.empty());
            EXPECT_TRUE(window.InputEdit()->IsEmpty());
        }
        window.InputEdit()->SetSel(0, -1);
        window.InputEdit()->Clear();
    }
}

TEST_F(ChatFlow, ASentBodyReachesTheFriendAndTheHistory) {
    TestChatWindow window;
    Attach(window);
    Type(window, "hello bob");
    service_->SendChatMessage(friend_);
    // The id comes from the friend's side: the delivery can remove the sent record before the
    // send returns.
    DeliveryEvents::Event got{};
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_BUFFER_RECEIVED, std::string(), &got));
    const std::string id = got.id;
    std::vector<char> data(static_cast<size_t>(got.v2) + 1);
    int orgLen = 0;
    tagTDLV_INFO info{};
    ASSERT_EQ(bobEngine_->GetReceivedBuffer(id.c_str(), data.data(), got.v2 + 1, &orgLen, &info, sizeof info), got.v2);
    std::string doc;
    ASSERT_TRUE(palaver::UncompressText(reinterpret_cast<unsigned char*>(data.data()), got.v2, orgLen, &doc));
    palaver::BodyDoc body;
    ASSERT_TRUE(palaver::ParseBodyDocument(doc, &body));
    EXPECT_NE(body.rtf.find("hello bob"), std::string::npos);
    EXPECT_NE(ViewText(window).find("hello bob"), std::string::npos);
    // Delivered: the sent record goes.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::recursive_mutex> g(session_->lock);
        return session_->sentBodies.empty();
    }));
    TMsgHistory history;
    __HISTORY_WRAP row;
    ASSERT_EQ(history.QueryHistory(id.c_str(), &row, kHistoryWrapSize), 1);
    EXPECT_EQ(row.senderId, self_);
}

TEST_F(ChatFlow, NothingIsSentWhileOfflineUntilSignedInAgain) {
    TestChatWindow window;
    Attach(window);
    service_->GoOffline();
    Type(window, "while offline");
    service_->SendChatMessage(friend_);
    EXPECT_TRUE(session_->sentBodies.empty());
    EXPECT_EQ(InputText(window), "while offline");
    // The window says the message did not go.
    ASSERT_TRUE(PumpUntil([&] { return window.CallsOf("notice").size() == 1; }));
    EXPECT_NE(window.CallsOf("notice")[0].name.find("发送的信息未能发出!"), std::string::npos);
    service_->SetOnline(true);
    service_->SendChatMessage(friend_);
    // Gone and shown as sent. Its sent record is not looked at: the friend's engine may have
    // taken it, and the delivery removed the record, before the send returned.
    EXPECT_TRUE(window.InputEdit()->IsEmpty());
    EXPECT_NE(ViewText(window).find("while offline"), std::string::npos);
    EXPECT_TRUE(bobEvents_.WaitFor(TDLV_EVT_BUFFER_RECEIVED, std::string()));
}

TEST_F(ChatFlow, BodiesWhileTheWindowIsClosedWaitAndShowInOrder) {
    const std::string first = SendBody("first body");
    // Two buffers sent at once may overtake each other on the way: the second goes once the
    // first has arrived.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::recursive_mutex> g(session_->lock);
        return session_->arrivals.size() == 1;
    }));
    SendBody("second body");
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::recursive_mutex> g(session_->lock);
        return session_->arrivals.size() == 2;
    }));
    EXPECT_EQ(service_->arrivedFor, (std::vector<int>{friend_, friend_}));
    // Recorded on arrival, before any window shows them.
    TMsgHistory history;
    __HISTORY_WRAP row;
    EXPECT_EQ(history.QueryHistory(first.c_str(), &row, kHistoryWrapSize), 1);
    TestChatWindow window;
    Attach(window);
    ASSERT_TRUE(PumpUntil([&] { return ViewText(window).find("second body") != std::string::npos; }));
    const std::string view = ViewText(window);
    EXPECT_LT(view.find("first body"), view.find("second body"));
    EXPECT_TRUE(session_->arrivals.empty());
    // With the window open a body shows at once and raises nothing.
    SendBody("third body");
    ASSERT_TRUE(PumpUntil([&] { return ViewText(window).find("third body") != std::string::npos; }));
    EXPECT_EQ(service_->arrivedFor.size(), 2u);
}

// A text that reached the client is shown to its user at least once. The client ends (the
// service stops, as at the client's end or a restart; the row was stored on arrival, so a kill
// leaves the same store) between a text's arrival and its showing, and starts again in the same
// folder: at the session's start the text waits as one that arrived while its chat was closed
// (raised for the buddy list's pending mark) and shows when the chat opens, once; a text shown
// before the end waits for nothing. Direct bodies and leave messages alike.
TEST_F(ChatFlow, TextsThatArrivedButWereNeverShownWaitAgainAfterTheClientEnds) {
    // The client ends and starts again in the same folder: the session begins with what the
    // history holds.
    const auto startAgain = [this] {
        {
            std::lock_guard<std::recursive_mutex> g(session_->lock);
            session_->window = nullptr;
        }
        service_->StopService();
        service_ = std::make_unique<palaver::testing::TestService>();
        ASSERT_TRUE(service_->CreateService());
        ASSERT_TRUE(palaver::testing::WriteDisplaySkin(*service_));
        session_ = service_->GetSession(friend_);
        service_->RestoreUnshownTexts();
        platform::ui::PumpPending();
    };
    enum class Before { kClosed, kShownAtArrival, kShownLater };
    struct Case {
        const char* what;
        bool leave;  // a leave message rather than a direct body
        Before before;
        bool waits;  // pending at the next start
    };
    int n = 0;
    for (const Case& c : {Case{"body, never shown", false, Before::kClosed, true},
                          Case{"leave message, never shown", true, Before::kClosed, true},
                          Case{"body shown as it came", false, Before::kShownAtArrival, false},
                          Case{"body shown when the chat opened", false, Before::kShownLater, false},
                          Case{"leave message shown when the chat opened", true, Before::kShownLater, false}}) {
        SCOPED_TRACE(c.what);
        const std::string words = "text " + std::to_string(++n) + (c.leave ? " left" : " sent");
        auto window = std::make_unique<TestChatWindow>();
        if (c.before == Before::kShownAtArrival) Attach(*window);
        if (c.leave) {
            const std::string msg = palaver::NewId();
            auto a = std::make_unique<PAL_ARRIVAL>();
            a->senderId = friend_;
            a->body = palaver::BuildLeaveEnvelope(msg, "2013-5-7 9:3:2", palaver::BuildLeaveInnerBody("", words));
            ASSERT_TRUE(service_->PostToWorker(PMS_CHAT_COME, reinterpret_cast<WPARAM>(a.release()), 0));
        } else {
            SendBody(words);
        }
        ASSERT_TRUE(PumpUntil([&] {
            std::lock_guard<std::recursive_mutex> g(session_->lock);
            return c.before == Before::kShownAtArrival ? ViewText(*window).find(words) != std::string::npos
                                                       : session_->arrivals.size() == 1;
        }));
        if (c.before == Before::kShownLater) {
            Attach(*window);
            ASSERT_TRUE(PumpUntil([&] { return ViewText(*window).find(words) != std::string::npos; }));
        }

        // The client ends and starts again in the same folder; the session begins.
        ASSERT_NO_FATAL_FAILURE(startAgain());
        EXPECT_EQ(service_->arrivedFor, c.waits ? std::vector<int>{friend_} : std::vector<int>{}) << "the pending mark";
        TestChatWindow again;
        Attach(again);
        if (c.waits) {
            EXPECT_TRUE(PumpUntil([&] { return ViewText(again).find(words) != std::string::npos; })) << ViewText(again);
        } else {
            platform::ui::PumpPending();
            EXPECT_EQ(ViewText(again).find(words), std::string::npos) << "shown twice";
        }

        // Shown now: the start after holds nothing more for it.
        ASSERT_NO_FATAL_FAILURE(startAgain());
        EXPECT_TRUE(service_->arrivedFor.empty()) << "pending again after it was shown";
        std::lock_guard<std::recursive_mutex> g(session_->lock);
        EXPECT_TRUE(session_->arrivals.empty());
    }
}

TEST_F(ChatFlow, BuffersWithinTwoSecondsFlashAnInactiveWindowOnce) {
    TestChatWindow window;
    Attach(window);
    SendBody("one");
    SendBody("two");
    ASSERT_TRUE(PumpUntil([&] { return ViewText(window).find("two") != std::string::npos; }));
    EXPECT_EQ(service_->flashes, 1);
}

TEST_F(ChatFlow, CallbackCodesThatChangeNothing) {
    TestChatWindow window;
    Attach(window);
    {
        // A body still waiting for its result, which wirelink no longer knows.
        std::lock_guard<std::recursive_mutex> g(session_->lock);
        auto body = std::make_unique<palaver::tagSENT_BODY>();
        body->friendId = friend_;
        body->msgGuid = "M-WAITING";
        session_->sentBodies.push_back(std::move(body));
    }
    struct Case {
        int code;
        const char* id;
        int v2, v3;
    };
    const Case cases[] = {
        {TDLV_EVT_BUFFER_SENT, "M-WAITING", TDLV_KIND_BODY, 0},  // not delivered
        {TDLV_EVT_SEND_PERCENT, "UNKNOWN", 50, 0},
        {TDLV_EVT_RECV_SPEED, "UNKNOWN", 50, 0},
        {TDLV_EVT_FILE_RECEIVED, "UNKNOWN", 0, 0},
        {TDLV_EVT_SEND_FAILED, "UNKNOWN", TDLV_REASON_RELAY, 0},
        {TDLV_EVT_SEND_FAILED, "M-WAITING", TDLV_REASON_RELAY, 0},  // not wirelink's any more
        {0x88431, "M-WAITING", 0, 1},  // between the named codes
        {0x88435, "M-WAITING", 0, 1},
    };
    for (const Case& c : cases) service_->HandleTdlvEvent(c.code, c.id, c.v2, c.v3);
    platform::ui::PumpPending();
    EXPECT_EQ(session_->sentBodies.size(), 1u);
    EXPECT_EQ(service_->RelayTransferCount(), 0u);
    EXPECT_TRUE(window.Calls().empty());
}

TEST_F(ChatFlow, AFailedFileMovesToTheRelayFromEitherSide) {
    TestChatWindow window;
    Attach(window);
    // Receiving side: the friend's offer fails with reason 2; one relay-switch command goes.
    const std::string file = config_.File("f.txt");
    std::ofstream(file) << "file body";
    const std::string in = "IN-" + palaver::NewId();
    ASSERT_EQ(bobEngine_->SendFile(self_, file, 9, in, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return !window.CallsOf("add").empty(); }));
    EXPECT_EQ(window.CallsOf("add")[0].value, 1);
    wirelink::testing::EventRecorder heard(*bob_);
    service_->HandleTdlvEvent(TDLV_EVT_RECV_FAILED, in.c_str(), TDLV_REASON_RELAY, 0);
    const auto e = heard.WaitFor([&](const auto& e) { return e.Field("content").find(in) != std::string::npos; });
    ASSERT_NE(e.type, -1);
    std::string switched;
    int type = 0;
    ASSERT_TRUE(palaver::ParseRelaySwitch(e.Field("content"), &switched, &type));
    EXPECT_EQ(switched, in);
    // A second report of the same failure finds nothing left to switch.
    service_->HandleTdlvEvent(TDLV_EVT_RECV_FAILED, in.c_str(), TDLV_REASON_RELAY, 0);

    // Sending side: one 2032 with the relay.
    const size_t before = Routed(PMS_SEND_FILE);
    const std::string out = "OUT-" + palaver::NewId();
    ASSERT_EQ(TDLV_SendFile(friend_, file, 9, out, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    service_->HandleTdlvEvent(TDLV_EVT_SEND_FAILED, out.c_str(), TDLV_REASON_RELAY, 0);
    service_->HandleTdlvEvent(TDLV_EVT_SEND_FAILED, out.c_str(), TDLV_REASON_RELAY, 0);
    ASSERT_TRUE(PumpUntil([&] { return Routed(PMS_SEND_FILE) == before + 1; }));
    platform::ui::PumpPending();
    EXPECT_EQ(Routed(PMS_SEND_FILE), before + 1);
    EXPECT_EQ(service_->RelayTransferCount(), 1u);
}

// The friend's engine ends a direct file from its side: refusing one offered to it, or
// cancelling one it offered. Each end's window hears of it once, as a cancellation.
TEST_F(ChatFlow, AFileTheFriendRefusesOrCancelsEndsInTheWindow) {
    TestChatWindow window;
    Attach(window);
    const std::string file = config_.File("refused.bin");
    std::ofstream(file, std::ios::binary) << std::string(5000, 'f');
    struct Case {
        bool outgoing;
        const char* what;
    };
    for (const Case& c : {Case{true, "sent"}, Case{false, "received"}}) {
        SCOPED_TRACE(c.what);
        const std::string id = "F-" + palaver::NewId();
        if (c.outgoing) {
            ASSERT_EQ(TDLV_SendFile(friend_, file, 5000, id, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
            ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_OFFERED, id));
            bobEngine_->CancelReceivedFile(self_, id.c_str());
        } else {
            ASSERT_EQ(bobEngine_->SendFile(self_, file, 5000, id, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
            ASSERT_TRUE(PumpUntil([&] {
                for (const auto& call : window.CallsOf("add"))
                    if (call.id == id) return true;
                return false;
            }));
            bobEngine_->CancelSendFile(self_, id.c_str());
        }
        ASSERT_TRUE(PumpUntil([&] { return !window.CallsOf(c.what).empty(); }));
        platform::ui::PumpPending();
        const auto calls = window.CallsOf(c.what);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (TestChatWindow::Call{c.what, "refused.bin", id, 2}));
    }
}

TEST_F(ChatFlow, RelaySwitchIsTakenOnlyFromTheFilesReceiver) {
    TestChatWindow window;
    Attach(window);
    const std::string file = config_.File("g.txt");
    std::ofstream(file) << "file body";
    const std::string out = "OUT-" + palaver::NewId();
    ASSERT_EQ(TDLV_SendFile(friend_, file, 9, out, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    const size_t before = Routed(PMS_SEND_FILE);
    struct Case {
        int sender;
        const char* id;
    };
    // A stranger, then an id this side does not know: nothing; then the receiver.
    for (const Case& c : {Case{friend_ + 77, out.c_str()}, Case{friend_, "NOT-KNOWN"}, Case{friend_, out.c_str()}}) {
        auto a = std::make_unique<PAL_ARRIVAL>();
        a->senderId = c.sender;
        a->body = palaver::BuildRelaySwitch(c.id);
        ASSERT_TRUE(service_->PostToWorker(PMS_CHAT_COME, reinterpret_cast<WPARAM>(a.release()), 0));
    }
    ASSERT_TRUE(PumpUntil([&] { return Routed(PMS_SEND_FILE) == before + 1; }));
    platform::ui::PumpPending();
    EXPECT_EQ(Routed(PMS_SEND_FILE), before + 1);
}

// The receive folder and the names are the suite's text (code page 936), a Chinese folder too.
TEST_F(ChatFlow, PeerNamesStayInsideTheReceiveFolder) {
    const std::string folder = platform::FromNativePath(config_.File("")) + "收到的文件";
    ASSERT_TRUE(platform::testing::WriteSuiteFile(folder + "/taken.txt", "x"));
    ASSERT_TRUE(platform::testing::WriteSuiteFile(folder + "/报价单.txt", "x"));
    struct Case {
        std::string peer;
        std::string expected;
    };
    std::string chinese;  // 300 bytes of double-byte characters
    for (int i = 0; i < 150; ++i) chinese += "中";
    const Case cases[] = {
        {"C:\\Users\\bob\\photo.png", "photo.png"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\LMR.exe", "LMR.exe"},
        {"a/b\\..", "ID-1"},
        {"....", "ID-1"},
        {"", "ID-1"},
        {"taken.txt", "taken(1).txt"},
        {"x..y.txt", "xy.txt"},
        // Control bytes go before the dots are looked at: they cannot hide a "..".
        {".\x01.", "ID-1"},
        {"..\x01/passwd", "passwd"},
        {"a.\x1f.\x02.b", "a.b"},
        // No leading dot: a peer's file neither hides nor takes the shape of a receive's temporary.
        {".wlrecv-0123456789abcdef.part", "wlrecv-0123456789abcdef.part"},
        {" .profile", "profile"},
        {"\x01.\x02.\x03", "ID-1"},
        {"报价单.txt", "报价单(1).txt"},
        {"D:\\资料\\誠意.txt", "誠意.txt"},  // the trail byte of 誠 is '\\'
        {"表情😀.png", "表情😀.png"},
        // A lead byte without its trail hides no separator; with one ('\\' may be a trail) it
        // stays a character.
        {"\x81/x", "x"},
        {"a\xFE/\x81\\b", "\x81\\b"},
        {"..\x81/..\x81/passwd", "passwd"},
        // At most 240 bytes as the file system stores the name (UTF-8, where a double-byte
        // character takes three), cut between characters, the extension kept.
        {std::string(300, 'a') + ".txt", std::string(236, 'a') + ".txt"},
        {chinese, chinese.substr(0, 160)},
        {"a" + chinese, "a" + chinese.substr(0, 158)},
        {chinese.substr(0, 180) + ".txt", chinese.substr(0, 156) + ".txt"},
        // What ".." or a control byte leaves can join a lead byte to the next one and free a
        // '\\' that was its trail byte: the name is cleaned until nothing changes.
        {"\x81..\x82\\evil.txt", "evil.txt"},
        {"\x81.\x01.\x82\\x.txt", "x.txt"},
        {"sub/dir\\x\x81..\x82/y.txt", "y.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Cp936ToUtf8(c.peer));
        const std::string got = PalaverService::SafeReceivePath(folder, c.peer, "ID-1");
        EXPECT_EQ(got, folder + "/" + c.expected);
        // One file, directly in the receive folder, that the file system takes.
        const std::filesystem::path native = platform::FsPath(got);
        EXPECT_EQ(native.parent_path(), platform::FsPath(folder));
        EXPECT_TRUE(platform::testing::WriteSuiteFile(got, "x")) << std::strerror(errno);
        std::error_code ec;
        std::filesystem::remove(native, ec);
    }
}

TEST_F(ChatFlow, FriendStatusAboveThreeEndsWhatIsOnItsWay) {
    TestChatWindow window;
    Attach(window);
    {
        std::lock_guard<std::recursive_mutex> g(session_->lock);
        auto img = std::make_unique<palaver::tagCHAT_IMG>();
        img->imgGuid = "IMG-1";
        session_->receivingImgs.push_back(std::move(img));
        session_->waitingObjs.push_back(std::make_unique<palaver::tagCHAT_OBJ>());
    }
    service_->SetChatStatus(friend_, 3);
    EXPECT_EQ(window.Calls(), (std::vector<TestChatWindow::Call>{{"status", "", "", 3}}));
    EXPECT_EQ(session_->receivingImgs.size(), 1u);
    service_->SetChatStatus(friend_, 4);
    EXPECT_EQ(window.CallsOf("sent"), (std::vector<TestChatWindow::Call>{{"sent", "", "", 4}}));
    EXPECT_TRUE(session_->receivingImgs.empty());
    EXPECT_TRUE(session_->waitingObjs.empty());
}

// The relay's command texts are carried by the test, as the buddy list carries them.
class RelayFlow : public ChatFlow {
protected:
    void SetUp() override {
        ChatFlow::SetUp();
        wirelink::detail::SetCommandTextSenderForTest([this](int peer, const std::string& text) {
            std::lock_guard<std::mutex> g(textsLock_);
            texts_.push_back({peer, text});
            return true;
        });
    }
    void TearDown() override {
        ChatFlow::TearDown();
        wirelink::detail::SetCommandTextSenderForTest(nullptr);
    }
    std::string NextText(int peer, int transferType) {
        std::string found;
        PumpUntil([&] {
            std::lock_guard<std::mutex> g(textsLock_);
            for (size_t i = 0; i < texts_.size(); ++i)
                if (texts_[i].first == peer && TPChat(texts_[i].second.c_str()).GetTransferType() == transferType) {
                    found = texts_[i].second;
                    texts_.erase(texts_.begin() + static_cast<long>(i));
                    return true;
                }
            return false;
        });
        return found;
    }
    // The friend's command text handed to the service as the buddy list hands it.
    void Hand(const std::string& text) {
        auto a = std::make_unique<PAL_ARRIVAL>();
        a->senderId = friend_;
        a->body = text;
        ASSERT_TRUE(service_->PostToWorker(PMS_CHAT_COME, reinterpret_cast<WPARAM>(a.release()), 0));
    }
    std::mutex textsLock_;
    std::vector<std::pair<int, std::string>> texts_;
};

TEST_F(RelayFlow, ARelayedBodyFinishedWhileClosedShowsFromTheSameTransferAfterOpening) {
    const std::string doc = palaver::BuildBodyDocument("", "", "relayed while closed " + std::string(200, '.'));
    std::vector<unsigned char> data;
    ASSERT_TRUE(palaver::CompressText(doc, &data));
    // The friend's sending end.
    TTransfer bobSide("127.0.0.1", services_.server().RelayPort(), 1);
    bobSide.TSet(TTRANSFER_PROP_MSG_GUID, "M-RELAYED");
    bobSide.TSet(TTRANSFER_PROP_DATE, "2013-5-7 9:3:2");
    ASSERT_EQ(bobSide.Transfer(self_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                               static_cast<int>(doc.size())),
              1);
    const std::string offer = NextText(self_, TTRANSFER_OFFER_BODY);
    ASSERT_FALSE(offer.empty());
    Hand(offer);
    const std::string ready = NextText(friend_, TTRANSFER_READY_BODY);
    ASSERT_FALSE(ready.empty());
    TPChat r(ready.c_str());
    bobSide.TSetInt(TTRANSFER_PROP_RECEIVER, r.GetReserved2());
    bobSide.OpsReady(r.GetSocketHandle());
    ASSERT_TRUE(PumpUntil([&] { return service_->arrivedFor.size() == 1; }));
    EXPECT_EQ(service_->RelayTransferCount(), 1u);  // kept for the replay
    TestChatWindow window;
    Attach(window);
    ASSERT_TRUE(PumpUntil([&] { return ViewText(window).find("relayed while closed") != std::string::npos; }));
    ASSERT_TRUE(PumpUntil([&] { return service_->RelayTransferCount() == 0; }));
    TMsgHistory history;
    __HISTORY_WRAP row;
    EXPECT_EQ(history.QueryHistory("M-RELAYED", &row, kHistoryWrapSize), 1);
}

TEST_F(RelayFlow, ReadyCommandsStartOnlyTheFriendsOwnTransfer) {
    TestChatWindow window;
    Attach(window);
    auto body = std::make_unique<palaver::tagSENT_BODY>();
    body->friendId = friend_;
    body->msgGuid = "M-OWN";
    body->date = "2013-5-7 9:3:2";
    ASSERT_TRUE(palaver::CompressText(std::string(300, 'z'), &body->data));
    body->compLen = static_cast<int>(body->data.size());
    body->orgLen = 300;
    ASSERT_TRUE(service_->PostMessage(PMS_BODY_TO_RELAY, 0, reinterpret_cast<LPARAM>(body.release())));
    const std::string offer = NextText(friend_, TTRANSFER_OFFER_BODY);
    ASSERT_FALSE(offer.empty());
    TTransfer bobSide("127.0.0.1", services_.server().RelayPort(), 1);
    TPChat o(offer.c_str());
    ASSERT_EQ(bobSide.OnOpsRequest(TTRANSFER_OFFER_BODY, self_, o.GetReserved(), o.GetBufLen(), o.GetOrgLen(), nullptr), 1);
    const std::string ready = NextText(self_, TTRANSFER_READY_BODY);
    ASSERT_FALSE(ready.empty());
    // The same ready text from a stranger starts nothing.
    auto stranger = std::make_unique<PAL_ARRIVAL>();
    stranger->senderId = friend_ + 55;
    stranger->body = ready;
    ASSERT_TRUE(service_->PostToWorker(PMS_CHAT_COME, reinterpret_cast<WPARAM>(stranger.release()), 0));
    ASSERT_TRUE(PumpUntil([&] { return Routed(PMS_CHAT_COME) == 1; }));
    platform::ui::PumpPending();
    EXPECT_EQ(Routed(PMS_RELAY_DONE), 0u);
    Hand(ready);
    ASSERT_TRUE(PumpUntil([&] { return Routed(PMS_RELAY_DONE) == 1; }));
    EXPECT_EQ(bobSide.GetBufLen(), static_cast<int>(o.GetBufLen()));
}

// The stand-in's own faults of direct delivery, not injected events: a file the friend cannot
// store fails at this end as the friend's local failure, and one cut on its way goes to the relay.
TEST_F(RelayFlow, ADirectFileFailureReachesTheSenderAndACutFileTakesTheRelay) {
    TestChatWindow window;
    Attach(window);
    const std::string file = config_.File("report.bin");
    std::ofstream(file, std::ios::binary) << std::string(200000, 'r');
    bobEngine_->SetStreamFaultForTest(Fault::kFailStore);
    const std::string stored = "OUT-" + palaver::NewId();
    ASSERT_EQ(TDLV_SendFile(friend_, file, 200000, stored, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_OFFERED, stored));
    bobEngine_->SetReceivedFileName(stored.c_str(), config_.File("bob_saved.bin").c_str());
    ASSERT_TRUE(PumpUntil([&] { return !window.CallsOf("sent").empty(); }));
    EXPECT_EQ(window.CallsOf("sent")[0].id, stored);
    EXPECT_EQ(window.CallsOf("sent")[0].value, 1);
    EXPECT_EQ(service_->RelayTransferCount(), 0u);

    bobEngine_->SetStreamFaultForTest(Fault::kNone);
    wirelink::detail::GlobalDirectEngine().SetStreamFaultForTest(Fault::kCutHalfway);
    const std::string cut = "OUT-" + palaver::NewId();
    ASSERT_EQ(TDLV_SendFile(friend_, file, 200000, cut, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_OFFERED, cut));
    bobEngine_->SetReceivedFileName(cut.c_str(), config_.File("bob_cut.bin").c_str());
    const std::string offer = NextText(friend_, TTRANSFER_OFFER_FILE);
    ASSERT_FALSE(offer.empty());
    char index[128] = {};
    TPChat(offer.c_str()).GetIndex(index, sizeof index);
    EXPECT_EQ(index, cut);
    EXPECT_EQ(service_->RelayTransferCount(), 1u);
    EXPECT_EQ(window.CallsOf("sent").size(), 1u);  // the cut file is on its way, not failed
    EXPECT_FALSE(std::filesystem::exists(config_.File("bob_cut.bin")));
}

// A direct file that breaks once the friend has gone offline (its client killed) does not take
// the relay: that offer waited on the server for the friend's next sign-in, showed there anew
// and stood at 0 %, with a new row here. The sender's view says the file failed.
TEST_F(RelayFlow, AFileThatBreaksWithTheFriendOfflineDoesNotTakeTheRelay) {
    TestChatWindow window;
    Attach(window);
    palaver::testing::DeliveryEvents own;
    TDLV_SetCallback(&palaver::testing::DeliveryEvents::On, &own);
    struct Unregister {
        palaver::testing::DeliveryEvents* own;
        ~Unregister() { TDLV_SetCallback(nullptr, own); }
    } unregister{&own};
    const std::string file = config_.File("big60.bin");
    std::ofstream(file, std::ios::binary) << std::string(200000, 'b');
    wirelink::detail::GlobalDirectEngine().SetStreamFaultForTest(Fault::kCutHalfway);
    const std::string id = "OUT-" + palaver::NewId();
    ASSERT_EQ(TDLV_SendFile(friend_, file, 200000, id, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_OFFERED, id));
    bobEngine_->SetReceivedFileName(id.c_str(), config_.File("bob_cut.bin").c_str());
    ASSERT_TRUE(own.WaitFor(TDLV_EVT_SEND_FAILED, id));
    service_->SetChatStatus(friend_, 4);  // told before the failure is handled here
    const auto failed = [&] {
        for (const auto& call : window.CallsOf("sent"))
            if (call.id == id && call.value == 1) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(failed)) << "the file took the relay";
    EXPECT_EQ(service_->RelayTransferCount(), 0u);
    std::lock_guard<std::mutex> g(textsLock_);
    for (const auto& [peer, text] : texts_) EXPECT_NE(TPChat(text.c_str()).GetTransferType(), TTRANSFER_OFFER_FILE) << text;
}

// A body whose direct stream is dropped, cut or refused still reaches the friend, through the relay.
TEST_F(RelayFlow, ABodyWhoseDirectDeliveryBreaksArrivesThroughTheRelay) {
    TestChatWindow window;
    Attach(window);
    struct Case {
        const char* text;
        Fault fault;
        bool refuse;
    };
    // The refusal closes the friend's listener for good: it comes last.
    const Case cases[] = {
        {"dropped after the token", Fault::kDropAfterToken, false},
        {"cut halfway", Fault::kCutHalfway, false},
        {"refused by the friend", Fault::kNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wirelink::detail::GlobalDirectEngine().SetStreamFaultForTest(c.fault);
        if (c.refuse) bobEngine_->CloseListenerForTest();
        Type(window, c.text);
        service_->SendChatMessage(friend_);
        const std::string offer = NextText(friend_, TTRANSFER_OFFER_BODY);
        ASSERT_FALSE(offer.empty());
        corekit::testing::NotificationRecorder done;
        TTransfer bobSide("127.0.0.1", services_.server().RelayPort(), 1);
        bobSide.Advise(&done);
        TPChat o(offer.c_str());
        ASSERT_EQ(bobSide.OnOpsRequest(TTRANSFER_OFFER_BODY, self_, o.GetReserved(), o.GetBufLen(), o.GetOrgLen(), nullptr),
                  1);
        Hand(NextText(self_, TTRANSFER_READY_BODY));
        ASSERT_TRUE(PumpUntil([&] { return done.Count(TMSG_RELAY_DONE) == 1; }));
        EXPECT_EQ(done.Last(TMSG_RELAY_DONE), 1u);
        std::string doc;
        ASSERT_TRUE(palaver::UncompressText(reinterpret_cast<const unsigned char*>(bobSide.GetData()),
                                            static_cast<size_t>(bobSide.GetBufLen()), bobSide.GetOrgLen(), &doc));
        palaver::BodyDoc body;
        ASSERT_TRUE(palaver::ParseBodyDocument(doc, &body));
        EXPECT_NE(body.rtf.find(c.text), std::string::npos);
        bobSide.Unadvise(&done);
    }
    // Shown once each, as sent.
    for (const Case& c : cases) EXPECT_NE(ViewText(window).find(c.text), std::string::npos) << c.text;
}

// An offline friend of the default group is asked about through the leave-message count; one
// outside it (someone who is no friend) is sent to directly, and the message takes the relay.
TEST_F(RelayFlow, OnlyTheDefaultGroupsOfflineFriendsGetTheCountQuery) {
    const int stranger = im().AddAccount("carol", "pw-carol", Profile("卡罗尔"));
    bob_->Logout();
    ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
    struct Case {
        int to;
        bool counted;
    };
    for (const Case& c : {Case{friend_, true}, Case{stranger, false}}) {
        SCOPED_TRACE(c.to);
        TestChatWindow window;
        TChatSession* s = service_->GetSession(c.to);
        {
            std::lock_guard<std::recursive_mutex> g(s->lock);
            s->window = &window;
        }
        const std::string typed = "while away " + std::to_string(c.to);
        Type(window, typed);
        service_->SendChatMessage(c.to);
        if (c.counted) {
            ASSERT_TRUE(PumpUntil([&] {
                for (const auto& r : palaver::testing::AllHandledWork())
                    if (r.message == PMS_DOWNLOAD_DONE && r.friendId == c.to && r.text.rfind("count;", 0) == 0) return true;
                return false;
            }));
        } else {
            EXPECT_EQ(InputText(window), "");
            EXPECT_NE(ViewText(window).find(typed), std::string::npos);
            EXPECT_FALSE(NextText(c.to, TTRANSFER_OFFER_BODY).empty());
            for (const auto& r : palaver::testing::AllHandledWork())
                EXPECT_FALSE(r.message == PMS_DOWNLOAD_DONE && r.friendId == c.to) << r.text;
        }
        platform::ui::PumpPending();
        std::lock_guard<std::recursive_mutex> g(s->lock);
        s->window = nullptr;
    }
}

}  // namespace
