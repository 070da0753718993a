// Pictures, objects and files between two friends: the send-file checks, the follow-up of a
// delivered body, the relay, finished and stopped files, and the service's end with transfers,
// downloads and uploads in flight.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cstring>

#include "corekit/testing/notification_recorder.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "outside/wirelink/transfer_internal.h"
#include "palaver/testing/chat_bed.h"
#include "palaver/wire_formats.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/message.h"

namespace {

using palaver::PalaverService;
using palaver::tagCHAT_IMG;
using palaver::tagCHAT_OBJ;
using palaver::tagSENT_BODY;
using palaver::testing::ChatBed;
using palaver::testing::DeliveryEvents;
using palaver::testing::TestChatWindow;

// Adds to the chat bed the builders for files, pictures and objects, and a filter over the
// messages the service has handled.
class Transfers : public ChatBed {
protected:
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = config_.File(name);
        // The stream is a temporary, closed at the end of this statement, so the content is
        // written before the path is returned. Binary mode keeps the byte count equal to the
        // string's length, which the size arguments of the tests rely on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Picks handled messages by number alone, in the order they were handled. The list keeps
    // growing during a test, so a test that repeats an action compares with the count it took
    // before.
    std::vector<palaver::testing::HandledWork> RoutedOf(UINT message) {
        std::vector<palaver::testing::HandledWork> out;
        for (const auto& r : palaver::testing::AllHandledWork())
            if (r.message == message) out.push_back(r);
        return out;
    }
    static std::unique_ptr<tagCHAT_IMG> Picture(const std::string& msg, const std::string& id, int cp) {
        auto img = std::make_unique<tagCHAT_IMG>();
        img->msgGuid = msg;
        img->imgGuid = id;
        img->cp = cp;
        // The id inside the text gives two pictures different data; the long run of one letter
        // makes it compress well.
        const std::string text = "{\\pict\\pngblip " + std::string(400, 'a') + id + "}";
        EXPECT_TRUE(palaver::CompressText(text, &img->data));
        // compLen is the size after compression, orgLen the size of the text before it. The test
        // bodies below fill the same pair in the same way.
        img->compLen = static_cast<int>(img->data.size());
        img->orgLen = static_cast<int>(text.size());
        return img;
    }
    // A sysflag other than 0 stands for a built-in emoticon, which gets a sysid and is used here
    // with an empty path. With 0 the object is a file found at path.
    static std::unique_ptr<tagCHAT_OBJ> Object(const std::string& msg, const std::string& id, int cp,
                                               const std::string& path, int sysflag) {
        auto obj = std::make_unique<tagCHAT_OBJ>();
        obj->msgGuid = msg;
        obj->objGuid = id;
        obj->cp = cp;
        obj->path = path;
        obj->sysflag = sysflag;
        obj->sysid = sysflag ? 12 : 0;
        return obj;
    }
};

// Runs RequestSendFile over both sides of the limit: a file of exactly kMaxSendFile bytes is
// queued, one byte more brings a box. A refused file must leave no PMS_SEND_FILE behind, and a
// queued one must carry the path and the friend unchanged.
TEST_F(Transfers, SendFileRefusesWhatCannotBeReadOrIsTooLarge) {
    struct Case {
        const char* name;
        long long size;  // -1: no such file
        const char* box;  // empty: queued
    };
    const Case cases[] = {
        {"exact.bin", PalaverService::kMaxSendFile, ""},
        {"over.bin", PalaverService::kMaxSendFile + 1, "发送文件过大，\r\n请发送小于64M的文件。"},
        {"missing.bin", -1, "无法打开文件:missing.bin"},
        // The path is the suite's text: names GBK holds, a '\\' trail byte, one GBK lacks.
        {"报价单.txt", 10, ""},
        {"文件夹\\誠意.txt", 10, ""},
        {"表情😀.txt", 10, ""},
        {"缺少的.txt", -1, "无法打开文件:缺少的.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Cp936ToUtf8(c.name));
        // Only the folder is converted here: File gives a native path, while the names in the
        // table are already in the suite's text.
        const std::string path = platform::FromNativePath(config_.File("")) + c.name;
        if (c.size >= 0) {
            ASSERT_TRUE(platform::testing::WriteSuiteFile(path, ""));
            // sparse
            std::filesystem::resize_file(platform::ToNativePath(path.c_str()), static_cast<uintmax_t>(c.size));
        }
        service_->boxes.clear();
        // Messages of earlier cases are still in the list, so success is one more than this count,
        // not one.
        const size_t queued = RoutedOf(PMS_SEND_FILE).size();
        service_->RequestSendFile(friend_, path.c_str());
        if (*c.box) {
            EXPECT_EQ(service_->boxes, std::vector<std::string>{c.box});
            // Lets a message that was posted in spite of the box be handled, so that the unchanged
            // count below means something.
            platform::ui::PumpPending();
            EXPECT_EQ(RoutedOf(PMS_SEND_FILE).size(), queued);
        } else {
            EXPECT_TRUE(service_->boxes.empty());
            ASSERT_TRUE(PumpUntil([&] { return RoutedOf(PMS_SEND_FILE).size() == queued + 1; }));
            EXPECT_EQ(RoutedOf(PMS_SEND_FILE).back().text, path);
            EXPECT_EQ(RoutedOf(PMS_SEND_FILE).back().friendId, friend_);
        }
    }
    // An empty path (the user chose nothing) does nothing at all.
    service_->boxes.clear();
    const size_t queued = RoutedOf(PMS_SEND_FILE).size();
    service_->RequestSendFile(friend_, "");
    platform::ui::PumpPending();
    EXPECT_TRUE(service_->boxes.empty());
    EXPECT_EQ(RoutedOf(PMS_SEND_FILE).size(), queued);
}

// Follows one delivered body: the report with result 1 drops it from sentBodies and posts a
// message for each picture and object waiting under the same msgGuid. Dispatching those messages
// sends the items through the direct-delivery engine to the friend's side.
TEST_F(Transfers, DeliveredBodySendsItsPicturesThenItsObjectsDirectly) {
    const std::string object = File("report.txt", "an object file of the message");
    // Ids of their own: the direct-delivery engine of the process keeps what it delivered.
    const std::string img1 = "IMG-" + palaver::NewId(), img2 = "IMG-" + palaver::NewId(), file = "OBJ-" + palaver::NewId();
    palaver::TChatSession* s = service_->GetSession(friend_);
    {
        // The session's lists are changed under its lock, and the block ends before the service is
        // called.
        std::lock_guard<std::recursive_mutex> g(s->lock);
        s->waitingImgs.push_back(Picture("M-1", img1, 2));
        s->waitingImgs.push_back(Picture("M-1", img2, 5));
        // Belongs to another message, so the delivery of M-1 must leave it waiting and unsent.
        s->waitingImgs.push_back(Picture("M-OTHER", "IMG-3", 1));
        s->waitingObjs.push_back(Object("M-1", "OBJ-SMILE", 0, "", 1));
        s->waitingObjs.push_back(Object("M-1", file, 3, object, 0));
        s->waitingObjs.push_back(Object("M-1", "OBJ-SMILE2", 7, "", 1));
        auto body = std::make_unique<tagSENT_BODY>();
        body->friendId = friend_;
        body->msgGuid = "M-1";
        s->sentBodies.push_back(std::move(body));
    }
    // A body that was not delivered changes nothing.
    service_->OnBufferDelivered("M-1", palaver::kKindBody, 0);
    EXPECT_EQ(s->sentBodies.size(), 1u);
    MSG msg;
    // The two message numbers are the lower and upper bound of the filter, so this call needs
    // PMS_SEND_OBJECT to be no greater than PMS_SEND_PICTURE. PM_NOREMOVE only looks.
    EXPECT_FALSE(PeekMessageA(&msg, service_->m_hWnd, PMS_SEND_OBJECT, PMS_SEND_PICTURE, PM_NOREMOVE));

    service_->OnBufferDelivered("M-1", palaver::kKindBody, 1);
    EXPECT_TRUE(s->sentBodies.empty());
    std::vector<UINT> order;
    // The messages are taken out by hand instead of pumped, so that their order can be noted
    // before they are handled.
    while (PeekMessageA(&msg, service_->m_hWnd, PMS_SEND_OBJECT, PMS_SEND_PICTURE, PM_REMOVE)) {
        order.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    // Two pictures and three objects of M-1 make five messages. The emoticons get a message too;
    // the events checked below show that they never reach the friend.
    EXPECT_EQ(order, (std::vector<UINT>{PMS_SEND_PICTURE, PMS_SEND_PICTURE, PMS_SEND_OBJECT, PMS_SEND_OBJECT,
                                        PMS_SEND_OBJECT}));

    DeliveryEvents::Event e{};
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_BUFFER_RECEIVED, img1));
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_BUFFER_RECEIVED, img2));
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_RECEIVED, file, &e));
    tagTDLV_INFO info{};
    char path[260] = {};
    ASSERT_EQ(bobEngine_->GetReceivedFile(file.c_str(), path, sizeof path, &info, sizeof info), 0);
    EXPECT_EQ(info.kind, TDLV_KIND_OBJECT);
    // The 3 is the cp given to the object above, carried across with the file.
    EXPECT_EQ(info.first, 3);
    for (const auto& seen : bobEvents_.Seen()) {
        EXPECT_NE(seen.id, "IMG-3");
        // The search also catches OBJ-SMILE2, since it looks for the shared beginning.
        EXPECT_EQ(seen.id.find("OBJ-SMILE"), std::string::npos) << "built-in emoticons are not sent";
    }
    // The waiting copies stay until their own delivery is confirmed.
    EXPECT_EQ(s->waitingImgs.size(), 3u);
    service_->OnBufferDelivered(img1.c_str(), palaver::kKindPicture, 1);
    EXPECT_EQ(s->waitingImgs.size(), 2u);
    EXPECT_EQ(service_->RemoveWaitingObject(file.c_str()), 1);
    // The id was removed by the call before, so a second removal finds nothing and returns 0.
    EXPECT_EQ(service_->RemoveWaitingObject(file.c_str()), 0);
}

// The relay's command texts are carried by the test, as the receiving code will carry them.
class RelayTransfers : public Transfers {
protected:
    void SetUp() override {
        Transfers::SetUp();
        // Texts to both sides land in one list, told apart by the peer id. Returning true reports
        // the text as sent although it goes nowhere until a test picks it up.
        wirelink::detail::SetCommandTextSenderForTest([this](int peer, const std::string& text) {
            std::lock_guard<std::mutex> g(textsLock_);
            texts_.push_back({peer, text});
            return true;
        });
    }
    void TearDown() override {
        // The base goes first, while the capture can still take a text sent during the teardown.
        // The capture holds this fixture's address, so it has to be gone before the fixture is
        // destroyed.
        Transfers::TearDown();
        wirelink::detail::SetCommandTextSenderForTest(nullptr);
    }
    // Takes the first kept text with this peer and type out of the list and leaves the others for
    // later calls. Messages are pumped between looks, so the service can go on working. The result
    // is null when PumpUntil gives up.
    std::unique_ptr<TPChat> NextText(int peer, int transferType) {
        std::unique_ptr<TPChat> found;
        PumpUntil([&] {
            std::lock_guard<std::mutex> g(textsLock_);
            for (size_t i = 0; i < texts_.size(); ++i)
                if (texts_[i].first == peer && TPChat(texts_[i].second.c_str()).GetTransferType() == transferType) {
                    found = std::make_unique<TPChat>(texts_[i].second.c_str());
                    texts_.erase(texts_.begin() + static_cast<long>(i));
                    return true;
                }
            return false;
        });
        return found;
    }
    // The friend's side of one relayed item: accepts the offer and lets the sender start.
    std::unique_ptr<TTransfer> Accept(int offerType, int readyType, const char* savePath) {
        std::unique_ptr<TPChat> offer = NextText(friend_, offerType);
        if (!offer) return nullptr;
        auto receiver = std::make_unique<TTransfer>("127.0.0.1", services_.server().RelayPort(), 1);
        // Listening starts before the request is answered, so no notification of the transfer is
        // missed.
        receiver->Advise(&peerEnd_);
        // A null savePath is used for a body, whose bytes are then read from the transfer itself;
        // a file is written to the given path.
        if (receiver->OnOpsRequest(offerType, self_, offer->GetReserved(), offer->GetBufLen(), offer->GetOrgLen(),
                                   savePath) != 1)
            return nullptr;
        std::unique_ptr<TPChat> ready = NextText(self_, readyType);
        if (!ready) return nullptr;
        palaver::TMbTransfer* sender = service_->FindSentTransfer(ready->GetReserved());
        if (!sender) return nullptr;
        // The sender has to know its receiver before OpsReady lets it start.
        sender->TSetInt(TTRANSFER_PROP_RECEIVER, ready->GetReserved2());
        sender->OpsReady(ready->GetSocketHandle());
        return receiver;
    }

    // Guards texts_, which the capture fills and NextText searches.
    std::mutex textsLock_;
    std::vector<std::pair<int, std::string>> texts_;
    // Shared by the receiving ends that Accept makes, so its counts add up over a test: 1 after
    // the body, 2 after the object.
    corekit::testing::NotificationRecorder peerEnd_;
};

TEST_F(RelayTransfers, BodyAndObjectReachThePeerAndOnlyTheFileShowsProgress) {
    TestChatWindow window;
    // The session keeps a plain pointer to a window on this test's stack, so it is set back to
    // null before the test returns. The window is there from the start so that progress wrongly
    // shown for the body would be recorded too.
    service_->GetSession(friend_)->window = &window;

    std::string rtf;
    for (int i = 0; i < 40; ++i) rtf += "a body moved to the relay ";
    const std::string doc = palaver::BuildBodyDocument("", "", rtf);
    auto body = std::make_unique<tagSENT_BODY>();
    body->friendId = friend_;
    body->msgGuid = "M-RELAY";
    ASSERT_TRUE(palaver::CompressText(doc, &body->data));
    body->compLen = static_cast<int>(body->data.size());
    body->orgLen = static_cast<int>(doc.size());
    body->date = "2013-5-7 9:3:2";
    // A copy for the comparison below, because release() gives the body away with the message and
    // it must not be touched afterwards.
    const std::vector<unsigned char> sent = body->data;
    ASSERT_TRUE(service_->PostMessage(PMS_BODY_TO_RELAY, 0, reinterpret_cast<LPARAM>(body.release())));
    std::unique_ptr<TTransfer> bodyEnd = Accept(TTRANSFER_OFFER_BODY, TTRANSFER_READY_BODY, nullptr);
    ASSERT_TRUE(bodyEnd);
    ASSERT_TRUE(PumpUntil([&] { return peerEnd_.Count(TMSG_RELAY_DONE) == 1; }));
    EXPECT_EQ(peerEnd_.Last(TMSG_RELAY_DONE), 1u);
    // The relay carries the compressed bytes as they are, so the sizes and bytes are compared
    // without unpacking.
    ASSERT_EQ(bodyEnd->GetBufLen(), static_cast<int>(sent.size()));
    EXPECT_EQ(std::memcmp(bodyEnd->GetData(), sent.data(), sent.size()), 0);
    // The sender's end leaves its set once the relay reported it.
    ASSERT_TRUE(PumpUntil([&] { return RoutedOf(PMS_RELAY_DONE).size() == 1; }));
    EXPECT_EQ(RoutedOf(PMS_RELAY_DONE)[0].text, "M-RELAY");
    EXPECT_EQ(service_->RelayTransferCount(), 0u);

    const std::string content(300000, 'x');
    const std::string object = File("relayed.bin", content);
    {
        palaver::TChatSession* s = service_->GetSession(friend_);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        s->waitingObjs.push_back(Object("M-OBJ", "OBJ-RELAY", 4, object, 0));
    }
    // The object was put in the waiting list first, since this call is given only the message id
    // and finds the object there. It is expected to come out as a relay file offer.
    service_->SendOleObjs("M-OBJ", 0);
    const std::string target = config_.File("bob_relayed.bin");
    std::unique_ptr<TTransfer> fileEnd = Accept(TTRANSFER_OFFER_FILE, TTRANSFER_READY_FILE, target.c_str());
    ASSERT_TRUE(fileEnd);
    ASSERT_TRUE(PumpUntil([&] { return peerEnd_.Count(TMSG_RELAY_DONE) == 2; }));
    // The sending end has to be finished as well before the window's progress calls are looked at.
    ASSERT_TRUE(PumpUntil([&] { return RoutedOf(PMS_RELAY_DONE).size() == 2; }));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), content);

    const auto percents = window.CallsOf("percent");
    ASSERT_FALSE(percents.empty());
    for (const auto& p : percents) EXPECT_EQ(p.id, "OBJ-RELAY") << "a body shows no progress";
    EXPECT_EQ(percents.back().value, 100);
    // Both ends give up the shared recorder before they are destroyed at the end of the test.
    bodyEnd->Unadvise(&peerEnd_);
    fileEnd->Unadvise(&peerEnd_);
    service_->GetSession(friend_)->window = nullptr;
}

// The offer is taken but never answered, so the transfer is still open when the stop arrives. It
// must then leave the service's set without a PMS_RELAY_DONE.
TEST_F(RelayTransfers, StopAllTransfersEndsRelayTransfersWithoutAWord) {
    auto body = std::make_unique<tagSENT_BODY>();
    body->friendId = friend_;
    body->msgGuid = "M-STOP";
    ASSERT_TRUE(palaver::CompressText(std::string(200, 'b'), &body->data));
    body->compLen = static_cast<int>(body->data.size());
    body->orgLen = 200;
    ASSERT_TRUE(service_->PostMessage(PMS_BODY_TO_RELAY, 0, reinterpret_cast<LPARAM>(body.release())));
    // Seeing the offer proves that the posted body has been turned into a transfer; before that
    // the count could still be 0.
    ASSERT_TRUE(NextText(friend_, TTRANSFER_OFFER_BODY));
    EXPECT_EQ(service_->RelayTransferCount(), 1u);
    ASSERT_TRUE(service_->PostToWorker(PMS_STOP_TRANSFERS, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return service_->RelayTransferCount() == 0; }));
    // A done message posted just before the transfer went away would be handled here and show up
    // in the check.
    platform::ui::PumpPending();
    EXPECT_TRUE(RoutedOf(PMS_RELAY_DONE).empty());
}

// Ends one object and one ordinary file through OnTdlvFileSent. The object must stay silent, while
// the file the friend turns down gives a single "sent" call.
TEST_F(Transfers, StoppedFilesGiveANoticeOnlyForFilesTheUserOffered) {
    TestChatWindow window;
    service_->GetSession(friend_)->window = &window;
    // The direct-delivery callback of the receiving code, reduced to the event under test.
    struct Forward {
        // The engine takes a plain function, so the service travels in the user pointer and is
        // cast back here.
        static void __stdcall On(int code, const char* id, int, int, void* user) {
            if (code == TDLV_EVT_SEND_CANCELLED) static_cast<PalaverService*>(user)->OnTdlvFileSent(id);
        }
    };
    TDLV_SetCallback(&Forward::On, service_.get());
    const std::string file = File("offered.txt", "an ordinary file");
    struct Case {
        const char* id;
        int kind;
        bool notice;
    };
    for (const Case& c : {Case{"F-OBJ", TDLV_KIND_OBJECT, false}, Case{"F-FILE", TDLV_KIND_FILE, true}}) {
        SCOPED_TRACE(c.id);
        if (c.kind == TDLV_KIND_OBJECT) {
            // An object file goes without asking; its end reaches the service as a stopped
            // file would.
            ASSERT_EQ(TDLV_SendFile(friend_, file, 16, c.id, "2013-5-7 9:3:2", 0, 0, c.kind, 1), 1);
            ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_RECEIVED, c.id));
            // A delivered object raises no cancel event for Forward to pass on, so the test makes
            // the call itself.
            service_->OnTdlvFileSent(c.id);
        } else {
            ASSERT_EQ(TDLV_SendFile(friend_, file, 16, c.id, "2013-5-7 9:3:2", 0, 0, c.kind, 0), 1);
            ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_OFFERED, c.id));
            // The friend's refusal comes back to this side as TDLV_EVT_SEND_CANCELLED, and Forward
            // hands it to the service.
            bobEngine_->CancelReceivedFile(self_, c.id);
        }
        // The sender forgets the transfer once the service handled its end.
        ASSERT_TRUE(PumpUntil([&] {
            char name[260];
            tagTDLV_INFO info{};
            // The result is -1 once the id is no longer known.
            return TDLV_GetSendFile(c.id, name, sizeof name, &info, sizeof info) == -1;
        }));
    }
    TDLV_SetCallback(nullptr, service_.get());
    // Comparing the whole list proves two things at once: F-FILE gave exactly one call, with the
    // file's name and not its path, and F-OBJ gave none.
    EXPECT_EQ(window.CallsOf("sent"), (std::vector<TestChatWindow::Call>{{"sent", "offered.txt", "F-FILE", 2}}));
    service_->GetSession(friend_)->window = nullptr;
}

// The friend offers two files. The first is accepted by giving it a path to be saved under, the
// second is refused, and the friend's side must hear of the refusal.
TEST_F(Transfers, OfferedFilesAreSavedOrRefusedAsTheWindowAsks) {
    TestChatWindow window;
    service_->GetSession(friend_)->window = &window;
    DeliveryEvents own;
    // This recorder listens beside the service's own callback; the window calls checked below show
    // that the service still gets its events.
    TDLV_SetCallback(&DeliveryEvents::On, &own);
    const std::string file = File("bob.txt", "a file from the friend");
    const std::string in = "F-IN-" + palaver::NewId(), refused = "F-NO-" + palaver::NewId();
    ASSERT_EQ(bobEngine_->SendFile(self_, file, 22, in, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(own.WaitFor(TDLV_EVT_FILE_OFFERED, in));
    const std::string saved = config_.File("saved as.txt");
    service_->SetReceiveFileName(friend_, in.c_str(), saved.c_str());
    // The service's own callback reports the file received.
    ASSERT_TRUE(own.WaitFor(TDLV_EVT_FILE_RECEIVED, in));
    // The recorder may see the event before the service has told the window, so messages are
    // pumped until the call arrives.
    ASSERT_TRUE(PumpUntil([&] { return !window.CallsOf("received").empty(); }));
    EXPECT_EQ(window.CallsOf("received"), (std::vector<TestChatWindow::Call>{{"received", saved, in, 0}}));
    // One row for the offer (its name is the path it is written to once accepted).
    ASSERT_EQ(window.CallsOf("add").size(), 1u);
    EXPECT_EQ(window.CallsOf("add")[0].id, in);
    EXPECT_EQ(window.CallsOf("add")[0].value, 1);
    std::ifstream stored(saved, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>()),
              "a file from the friend");

    ASSERT_EQ(bobEngine_->SendFile(self_, file, 22, refused, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    ASSERT_TRUE(own.WaitFor(TDLV_EVT_FILE_OFFERED, refused));
    // The real offer is still open at this point; that it can be cancelled by the next call shows
    // the unknown id did not disturb it.
    service_->CancelFileTransfer(friend_, "F-UNKNOWN");  // nothing known by that id: nothing
    service_->CancelFileTransfer(friend_, refused.c_str());
    EXPECT_TRUE(bobEvents_.WaitFor(TDLV_EVT_SEND_CANCELLED, refused));
    // The callback holds the address of a local recorder, so it is taken off before the test
    // returns.
    TDLV_SetCallback(nullptr, &own);
    service_->GetSession(friend_)->window = nullptr;
}

TEST_F(Transfers, ShowSendFailurePostsTheNoticeAndTheScroll) {
    TestChatWindow window;
    palaver::TChatSession* s = service_->GetSession(friend_);
    service_->ShowSendFailure(s, "2013-5-7 9:3:2");  // no window: nothing
    s->window = &window;
    service_->ShowSendFailure(s, "2013-5-7 9:3:2");
    // The notice is not expected at once, so messages are pumped until the scroll has come. A
    // count of exactly 1 also shows that the call without a window left nothing behind.
    ASSERT_TRUE(PumpUntil([&] { return window.scrolls == 1; }));
    EXPECT_EQ(window.CallsOf("notice"),
              (std::vector<TestChatWindow::Call>{{"notice", "  您于时间(2013-5-7 9:3:2)发送的信息未能发出!\r\n", "", 0}}));
    s->window = nullptr;
}

// Sends the notice over the real connection and reads it back with ParseRelaySwitch, so the text
// written and the text understood are held to the same format.
TEST_F(Transfers, RelaySwitchNoticeReachesTheFriend) {
    wirelink::testing::EventRecorder heard(*bob_);
    service_->SendTransferTypeNotice("M-SWITCH", friend_);
    const auto e = heard.WaitFor(
        [](const wirelink::testing::EventRecorder::Event& e) { return e.Field("content").find("M-SWITCH") != std::string::npos; });
    // A type of -1 means that no such event came.
    ASSERT_NE(e.type, -1);
    EXPECT_EQ(e.Int("senderid"), self_);
    std::string id;
    int type = 0;
    ASSERT_TRUE(palaver::ParseRelaySwitch(e.Field("content"), &id, &type));
    EXPECT_EQ(id, "M-SWITCH");
    EXPECT_EQ(type, palaver::kTransferRelaySwitch);
}

// Asking for a session with a new id gives one to work with, so three are set up here, the last
// without a window. It must be passed over and not called through a null pointer.
TEST_F(Transfers, BackgroundChangeReachesEveryOpenChatWindow) {
    TestChatWindow first, second;
    service_->GetSession(friend_)->window = &first;
    service_->GetSession(friend_ + 1000)->window = &second;
    service_->GetSession(friend_ + 2000);  // no window
    service_->OnBkgndChange();
    // Nothing is pumped in between, so the windows have to be told before OnBkgndChange returns.
    EXPECT_EQ(first.CallsOf("bkgnd").size(), 1u);
    EXPECT_EQ(second.CallsOf("bkgnd").size(), 1u);
    service_->GetSession(friend_)->window = nullptr;
    service_->GetSession(friend_ + 1000)->window = nullptr;
}

}  // namespace
