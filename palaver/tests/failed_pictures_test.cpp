// A picture of a message that breaks on its way: the sender's chat says it did not reach the
// friend, the friend's failure picture asks for it again when pressed, and once more by itself
// when something else from the sender gets through; the sender sends it again through the relay
// while it still has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "interfaces/animator/animator.h"
#include "outside/wirelink/partial_receive.h"
#include "outside/wirelink/testing/im_testbed.h"
#include "outside/wirelink/testing/slow_link.h"
#include "outside/wirelink/transfer_internal.h"
#include "palaver/testing/chat_window_bed.h"
#include "palaver/testing/view_objects.h"
#include "palaver/wire_formats.h"
#include "platform/afx/commdlg.h"
#include "platform/base/com.h"
#include "platform/base/paths.h"
#include "platform/testing/picture_files.h"
#include "platform/ui/headless.h"
#include "veneer/oleriched.h"
#include "veneer/testing/press.h"

namespace {

using palaver::TDlgMbChat;
using palaver::testing::ChatWindowBed;
using palaver::testing::TestChatWnd;
using Fault = wirelink::detail::DirectEngine::StreamFault;
using palaver::PalaverService;

constexpr COLORREF kPictureColour = RGB(0x20, 0x80, 0xC0);

class FailedPictures : public ChatWindowBed {
protected:
    void SetUp() override {
        ChatWindowBed::SetUp();
        if (HasFatalFailure()) return;
        service_->TSet("theme", "blue");
        service_->TSet("lang", "chs");
        service_->makeWindow = [] { return new TestChatWnd; };
        // The relay's command texts go through the test, which plays the friend's client.
        wirelink::detail::SetCommandTextSenderForTest([this](int peer, const std::string& text) {
            std::lock_guard<std::mutex> g(textsLock_);
            texts_.push_back({peer, text});
            return true;
        });
        picture_ = config_.File("blue.png");
        ASSERT_TRUE(platform::testing::SaveSolidPng(picture_, 16, 16, kPictureColour));
    }
    void TearDown() override {
        if (service_)
            for (int id : service_->OpenWindows()) service_->CloseChatWindow(id, nullptr);
        platform::ui::testing::ScriptCommonDialog(nullptr);
        wirelink::detail::SetCommandTextSenderForTest(nullptr);
        ChatWindowBed::TearDown();
    }

    TDlgMbChat* OpenChat() {
        service_->ShowChatWindow(friend_, 0, false);
        return service_->ChatWindowOf(friend_);
    }
    // The next command text to peer of that transfer type, taken from the list; empty when none
    // comes in time.
    std::string NextText(int peer, int transferType, DWORD ms = 60000) {
        std::string found;
        PumpUntil(
            [&] {
                std::lock_guard<std::mutex> g(textsLock_);
                for (size_t i = 0; i < texts_.size(); ++i)
                    if (texts_[i].first == peer && TPChat(texts_[i].second.c_str()).GetTransferType() == transferType) {
                        found = texts_[i].second;
                        texts_.erase(texts_.begin() + static_cast<long>(i));
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    // How often the chat asked the friend to send id again (the relay-switch text, which the
    // friend's client hears as a message), after waiting up to waitMs for the first time while
    // the chat's window works (the ask goes from its thread).
    static size_t AskedFor(wirelink::testing::EventRecorder& heard, const std::string& id, int waitMs = 0) {
        const auto asks = [&](const wirelink::testing::EventRecorder::Event& e) {
            std::string asked;
            int type = 0;
            return palaver::ParseRelaySwitch(e.Field("content"), &asked, &type) && asked == id;
        };
        if (waitMs > 0) PumpUntil([&] { return heard.WaitFor(asks, 0).type != -1; }, static_cast<DWORD>(waitMs));
        std::set<const void*> seen;
        heard.WaitFor([&](const auto& e) {
            if (asks(e)) seen.insert(&e);
            return false;
        }, 0);
        return seen.size();
    }
    // A command text of the friend handed to the service as the buddy list hands it.
    void Hand(int sender, const std::string& text) {
        auto a = std::make_unique<PAL_ARRIVAL>();
        a->senderId = sender;
        a->body = text;
        ASSERT_TRUE(service_->PostToWorker(PMS_CHAT_COME, reinterpret_cast<WPARAM>(a.release()), 0));
    }

    using ViewObject = palaver::testing::ViewObject;
    // The pictures the message view shows, in order, as the picture service holds them.
    static std::vector<ViewObject> ViewObjects(TDlgMbChat* w) {
        return palaver::testing::ObjectsOf(w->ViewEdit()->GetIRichEditOle());
    }
    static bool Shows(TDlgMbChat* w, size_t n, const std::string& ending) {
        const auto objects = ViewObjects(w);
        return n < objects.size() && objects[n].path.size() >= ending.size() &&
               objects[n].path.compare(objects[n].path.size() - ending.size(), ending.size(), ending) == 0;
    }
    // A press on the view's n-th picture, where the display shows it.
    static void PressObject(TDlgMbChat* w, size_t n) {
        const auto objects = ViewObjects(w);
        ASSERT_LT(n, objects.size());
        HWND view = w->ViewEdit()->m_hWnd;
        ::SendMessageA(view, EM_SETSEL, objects[n].cp, objects[n].cp);
        ::SendMessageA(view, EM_SCROLLCARET, 0, 0);
        POINT at{};
        ::SendMessageA(view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), objects[n].cp);
        platform::ui::headless::Click(view, at.x + 4, at.y + 4);
        platform::ui::PumpPending();
    }
    // Whether the message view shows the picture's colour anywhere.
    bool ViewShowsPicture(TDlgMbChat* w) {
        w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        platform::ui::PumpPending();
        CRect view;
        w->ViewEdit()->GetWindowRect(&view);
        w->ScreenToClient(&view);
        for (uint32_t argb : ShownPixels(w, view))
            if ((argb & 0xFFFFFFu) == ((GetRValue(kPictureColour) << 16) | (GetGValue(kPictureColour) << 8) | GetBValue(kPictureColour)))
                return true;
        return false;
    }

    // The friend's message naming pictures ids (objects at 1, 3, ...), shown with their wheels.
    void FriendSendsPictures(TDlgMbChat* w, const std::vector<std::string>& ids) {
        const std::string msg = palaver::NewId();
        std::vector<palaver::ObjItem> objs(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            objs[i].ctxGuid = msg;
            objs[i].objGuid = ids[i];
            objs[i].cp = static_cast<int>(1 + 2 * i);
            objs[i].name = "/home/bob/users/image/send/" + ids[i] + ".png";
            objs[i].sysflag = objs[i].sysid = 0;
        }
        const size_t before = ViewObjects(w).size();
        const std::string doc = palaver::BuildBodyDocument(palaver::BuildObjListText(objs), "",
                                                           "pictures " + std::string(200, '.'));
        std::vector<unsigned char> data;
        ASSERT_TRUE(palaver::CompressText(doc, &data));
        ASSERT_EQ(bobEngine_->SendBuffer(self_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                                         static_cast<int>(doc.size()), msg, "2013-5-7 9:3:2", -1, -1, TDLV_KIND_BODY),
                  1);
        ASSERT_TRUE(PumpUntil([&] { return ViewObjects(w).size() == before + ids.size(); }))
            << ViewObjects(w).size() << " objects in: " << ViewText(w);
        ASSERT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_BUFFER_SENT, msg));
    }
    // A picture padded after its end to `bytes`, for a transfer that takes its time.
    std::string BigPicture(size_t bytes) {
        const std::string path = config_.File("big_blue.png");
        EXPECT_TRUE(platform::testing::SaveSolidPng(path, 16, 16, kPictureColour));
        const auto size = std::filesystem::file_size(path);
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(bytes - size, '\0');
        return path;
    }
    // The friend's engine again, with a short limit of time without progress (1 s).
    void FriendWithShortLimit() {
        bobEngine_.reset();
        wirelink::detail::DirectOptions o;
        o.idleTimeoutMs = 1000;
        o.receiveFolder = [dir = config_.File("bob_recv")] { return dir; };
        bobEngine_ = std::make_unique<wirelink::detail::DirectEngine>(*bobLink_, o);
        bobEngine_->SetCallback(&palaver::testing::DeliveryEvents::On, &bobEvents_);
    }

    // The user chooses a picture through the picture button's open dialog: it stands in the input.
    void ChoosePicture(TDlgMbChat* w, const std::string& path) {
        platform::ui::testing::ScriptCommonDialog([path](platform::ui::testing::CommonDialogRequest& r) {
            r.paths = {path};
            return true;
        });
        ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnPicture)));
        ASSERT_TRUE(PumpUntil([&] { return w->InputEdit()->GetTextLength() == 1; }));
    }

    // The user sends a picture that the friend's client cannot store: its id, once the chat says
    // it did not reach the friend.
    void SendAPictureTheFriendCannotTake(TDlgMbChat* w, std::string* id) {
        ASSERT_NO_FATAL_FAILURE(ChoosePicture(w, picture_));
        bobEngine_->SetStreamFaultForTest(Fault::kFailStore);  // the friend's disk takes no file
        ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnSend)));
        palaver::testing::DeliveryEvents::Event failed{};
        ASSERT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_RECV_FAILED, "", &failed));
        *id = failed.id;
        ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("发送的图片未能发出!") != std::string::npos; })) << ViewText(w);
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    std::string picture_;
    std::mutex textsLock_;
    std::vector<std::pair<int, std::string>> texts_;
};

// The user sends a picture that the friend's client cannot take: the chat says the picture did
// not reach the friend. When the friend asks again, it goes through the relay, byte for byte;
// nobody else can ask for it, and a name never sent starts nothing.
TEST_F(FailedPictures, APictureThatDoesNotReachTheFriendIsToldAndSentAgainWhenAsked) {
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    std::string objGuid;
    ASSERT_NO_FATAL_FAILURE(SendAPictureTheFriendCannotTake(w, &objGuid));
    const std::string view = ViewText(w);
    EXPECT_EQ(view.find("发送的图片未能发出!"), view.rfind("发送的图片未能发出!")) << "one line: " << view;
    EXPECT_EQ(view.find("发送的信息未能发出"), std::string::npos) << "the text itself arrived";

    // A stranger, and the friend naming something never sent: nothing is offered.
    Hand(friend_ + 77, palaver::BuildRelaySwitch(objGuid));
    Hand(friend_, palaver::BuildRelaySwitch("NEVER-SENT"));
    Hand(friend_, palaver::BuildRelaySwitch(objGuid));
    const std::string offerText = NextText(friend_, TTRANSFER_OFFER_FILE);
    ASSERT_FALSE(offerText.empty());
    TPChat offer(offerText.c_str());
    char index[128] = {};
    offer.GetIndex(index, sizeof index);
    EXPECT_EQ(index, objGuid);
    EXPECT_EQ(offer.GetSilence(), 1);

    // The friend takes it from the relay.
    const std::string saved = config_.File("bob_again.png");
    corekit::testing::NotificationRecorder bobEnd;
    TTransfer receiver("127.0.0.1", services_.server().RelayPort(), 1);
    receiver.Advise(&bobEnd);
    ASSERT_EQ(receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, self_, offer.GetReserved(), offer.GetBufLen(), 0,
                                    saved.c_str()),
              1);
    const std::string ready = NextText(self_, TTRANSFER_READY_FILE);
    ASSERT_FALSE(ready.empty());
    Hand(friend_, ready);
    std::ifstream original(picture_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(PumpUntil([&] {
        std::ifstream in(saved, std::ios::binary);
        return in && std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == bytes;
    }));
    receiver.Unadvise(&bobEnd);
    platform::ui::PumpPending();
    EXPECT_EQ(NextText(friend_, TTRANSFER_OFFER_FILE, 0), "") << "offered once";
}

// A friend whose side fails the picture each time cannot have it sent through the relay without
// end by asking again: it goes again a few times, then no more.
TEST_F(FailedPictures, AFailedPictureGoesThroughTheRelayOnlyABoundedNumberOfTimes) {
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    std::string objGuid;
    ASSERT_NO_FATAL_FAILURE(SendAPictureTheFriendCannotTake(w, &objGuid));
    // The friend's side takes it from the relay and fails to store it, each time.
    wirelink::detail::SetReceiveWriteErrorForTest(ENOSPC);
    struct Undo {
        ~Undo() { wirelink::detail::SetReceiveWriteErrorForTest(0); }
    } undo;
    for (int ask = 1; ask <= palaver::PalaverService::kSentAgainAtMost; ++ask) {
        SCOPED_TRACE(ask);
        const size_t told = Count(ViewText(w), "发送的图片未能发出!");
        Hand(friend_, palaver::BuildRelaySwitch(objGuid));
        const std::string offerText = NextText(friend_, TTRANSFER_OFFER_FILE);
        ASSERT_FALSE(offerText.empty()) << "not sent again";
        TPChat offer(offerText.c_str());
        TTransfer receiver("127.0.0.1", services_.server().RelayPort(), 1);
        ASSERT_EQ(receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, self_, offer.GetReserved(), offer.GetBufLen(), 0,
                                        config_.File("bob_again.png").c_str()),
                  1);
        const std::string ready = NextText(self_, TTRANSFER_READY_FILE);
        ASSERT_FALSE(ready.empty());
        Hand(friend_, ready);
        ASSERT_TRUE(PumpUntil([&] { return Count(ViewText(w), "发送的图片未能发出!") == told + 1; })) << ViewText(w);
    }
    Hand(friend_, palaver::BuildRelaySwitch(objGuid));
    EXPECT_EQ(NextText(friend_, TTRANSFER_OFFER_FILE, 3000), "") << "sent again past the bound";
}

// The friend's pictures break on their way: each shows the failure picture. A press on one asks
// the friend for it again (the wheel turns meanwhile) and it shows once it comes; its arrival
// shows the link works, so the other one is asked for too, by itself, but only that once.
TEST_F(FailedPictures, AFriendsBrokenPictureIsAskedForAgainByAPressAndOnceWhenTheLinkWorks) {
    wirelink::testing::EventRecorder heard(*bob_);
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    const std::string first = "OBJ-" + palaver::NewId(), second = "OBJ-" + palaver::NewId();
    ASSERT_NO_FATAL_FAILURE(FriendSendsPictures(w, {first, second}));

    // The link breaks under both pictures.
    const int size = static_cast<int>(std::filesystem::file_size(picture_));
    bobEngine_->SetStreamFaultForTest(Fault::kCutHalfway);
    for (const std::string& id : {first, second})
        ASSERT_EQ(bobEngine_->SendFile(self_, picture_, size, id, "2013-5-7 9:3:2", 1, 0, TDLV_KIND_OBJECT, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return Shows(w, 0, "/receiving_fail.png") && Shows(w, 1, "/receiving_fail.png"); }));
    bobEngine_->SetStreamFaultForTest(Fault::kNone);
    EXPECT_EQ(AskedFor(heard, first) + AskedFor(heard, second), 0u) << "asked before a press or a working link";

    ASSERT_NO_FATAL_FAILURE(PressObject(w, 0));
    ASSERT_EQ(AskedFor(heard, first, 60000), 1u) << "the press asked for nothing";
    EXPECT_EQ(AskedFor(heard, second), 0u);
    EXPECT_TRUE(PumpUntil([&] { return Shows(w, 0, "/receiving.gif"); }));
    EXPECT_TRUE(Shows(w, 1, "/receiving_fail.png"));

    // The friend sends it again through the relay.
    TTransfer bobSide("127.0.0.1", services_.server().RelayPort(), 1);
    bobSide.TSet(TTRANSFER_PROP_MSG_GUID, first.c_str());
    ASSERT_EQ(bobSide.Transfer(self_, picture_.c_str(), 1, first.c_str(), 1), 1);
    const std::string offer = NextText(self_, TTRANSFER_OFFER_FILE);
    ASSERT_FALSE(offer.empty());
    Hand(friend_, offer);
    const std::string readyText = NextText(friend_, TTRANSFER_READY_FILE);
    ASSERT_FALSE(readyText.empty());
    TPChat ready(readyText.c_str());
    bobSide.TSetInt(TTRANSFER_PROP_RECEIVER, ready.GetReserved2());
    bobSide.OpsReady(ready.GetSocketHandle());
    ASSERT_TRUE(PumpUntil([&] { return Shows(w, 0, ".png") && !Shows(w, 0, "/receiving_fail.png"); }))
        << ViewObjects(w)[0].path;
    EXPECT_EQ(ViewObjects(w)[0].path.rfind(std::filesystem::path(service_->Settings().recvDir).string(), 0), 0u)
        << ViewObjects(w)[0].path;
    EXPECT_TRUE(ViewShowsPicture(w));

    // That arrival asked for the other one, once; the next message asks nothing more.
    ASSERT_EQ(AskedFor(heard, second, 60000), 1u) << "the working link asked for nothing";
    EXPECT_TRUE(PumpUntil([&] { return Shows(w, 1, "/receiving.gif"); }));
    SendBody("the link works");
    ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("the link works") != std::string::npos; }));
    platform::ui::PumpPending();
    EXPECT_EQ(AskedFor(heard, second), 1u) << "asked again by the link";
    EXPECT_EQ(AskedFor(heard, first), 1u);
}

// A press on a friend's broken picture that cannot bring it says why at once: the friend answers
// that it no longer has it, or the friend is not online (then nothing is asked at all). The
// failure picture stays, and a later press asks again.
TEST_F(FailedPictures, APressThatCannotBringABrokenPictureSaysWhy) {
    wirelink::testing::EventRecorder heard(*bob_);
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    const std::string id = "OBJ-" + palaver::NewId();
    ASSERT_NO_FATAL_FAILURE(FriendSendsPictures(w, {id}));
    bobEngine_->SetStreamFaultForTest(Fault::kCutHalfway);
    ASSERT_EQ(bobEngine_->SendFile(self_, picture_, static_cast<int>(std::filesystem::file_size(picture_)), id,
                                   "2013-5-7 9:3:2", 1, 0, TDLV_KIND_OBJECT, 1),
              1);
    ASSERT_TRUE(PumpUntil([&] { return Shows(w, 0, "/receiving_fail.png"); }));

    // The friend's client no longer has it (it restarted without the copy) and says so.
    ASSERT_NO_FATAL_FAILURE(PressObject(w, 0));
    ASSERT_EQ(AskedFor(heard, id, 60000), 1u);
    ASSERT_TRUE(PumpUntil([&] { return Shows(w, 0, "/receiving.gif"); }));
    Hand(friend_, palaver::BuildRelaySwitch(id, palaver::kTransferNotKept));
    EXPECT_TRUE(PumpUntil([&] {
        return Shows(w, 0, "/receiving_fail.png") && ViewText(w).find(PalaverService::kFriendLacksPicture) != std::string::npos;
    })) << ViewText(w);

    // The friend goes offline: a press asks nothing and says why.
    bob_->Logout();
    ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
    display_.clock.Advance(GetDoubleClickTime() + 1);  // a second press, not a double click
    ASSERT_NO_FATAL_FAILURE(PressObject(w, 0));
    EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find(PalaverService::kFriendOfflineForPicture) != std::string::npos; }))
        << ViewText(w);
    EXPECT_TRUE(Shows(w, 0, "/receiving_fail.png")) << "a wheel for a friend who cannot answer";
}

// Every picture of the friend ends shown, or broken with words that say what a press will do,
// and a press brings it or says why not, whichever way it could not come: its direct stream cut
// while the chat is open or while it is closed (it shows broken, and says so, when it opens;
// before, its placeholder with the download arrow stayed, wordless and dead to presses), its
// placeholder waiting for what nothing brings any more (the press asks for it), one still on its
// way (the press says so), and its sender quitting meanwhile (before: broken without a word, and
// no press ever asked for it).
TEST_F(FailedPictures, AFriendsPictureThatCannotComeEndsBrokenAndSaysWhatAPressWillDo) {
    wirelink::testing::EventRecorder heard(*bob_);
    const int size = static_cast<int>(std::filesystem::file_size(picture_));
    // Whether this side's direct receive of id is known (under way, or its end not yet handled).
    const auto receiving = [](const std::string& id) {
        char path[512] = {};
        return TDLV_GetReceivedFile(id.c_str(), path, sizeof path, nullptr, 0) != -1;
    };
    enum Way { kCutWhileOpen, kCutWhileClosed, kNothingBringsIt, kOnItsWay, kSenderQuits };
    const struct {
        const char* name;
        Way way;
        const char* pressSays;  // null: the press asks the friend for it again
    } cases[] = {
        {"cut while the chat is open", kCutWhileOpen, nullptr},
        {"cut while the chat is closed", kCutWhileClosed, nullptr},
        {"nothing brings it", kNothingBringsIt, nullptr},
        {"still on its way", kOnItsWay, PalaverService::kPictureOnItsWay},
        {"its sender quits meanwhile", kSenderQuits, PalaverService::kFriendOfflineForPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "OBJ-" + palaver::NewId();
        TDlgMbChat* w = OpenChat();
        ASSERT_NE(w, nullptr);
        size_t broke = Count(ViewText(w), PalaverService::kFriendsPictureBroke);
        size_t at = ViewObjects(w).size();
        if (c.way == kCutWhileClosed) {
            service_->CloseChatWindow(friend_, nullptr);
            platform::ui::PumpPending();
            const std::string msg = palaver::NewId();
            palaver::ObjItem obj;
            obj.ctxGuid = msg;
            obj.objGuid = id;
            obj.cp = 1;
            obj.name = "/home/bob/users/image/send/" + id + ".png";
            const std::string doc = palaver::BuildBodyDocument(palaver::BuildObjListText({obj}), "", "closed " + std::string(200, '.'));
            std::vector<unsigned char> data;
            ASSERT_TRUE(palaver::CompressText(doc, &data));
            ASSERT_EQ(bobEngine_->SendBuffer(self_, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                                             static_cast<int>(doc.size()), msg, "2013-5-7 9:3:2", -1, -1, TDLV_KIND_BODY),
                      1);
            ASSERT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_BUFFER_SENT, msg));
            bobEngine_->SetStreamFaultForTest(Fault::kCutHalfway);
            ASSERT_EQ(bobEngine_->SendFile(self_, picture_, size, id, "2013-5-7 9:3:2", 1, 0, TDLV_KIND_OBJECT, 1), 1);
            ASSERT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_SEND_FAILED, id));
            // The chat has handled the failure (its record goes then) before its window opens.
            ASSERT_TRUE(PumpUntil([&] { return !receiving(id); }));
            platform::ui::PumpPending();
            bobEngine_->SetStreamFaultForTest(Fault::kNone);
            w = OpenChat();
            ASSERT_NE(w, nullptr);
            // The queued message shows with its picture.
            ASSERT_TRUE(PumpUntil([&] { return !ViewObjects(w).empty(); })) << ViewText(w);
            at = ViewObjects(w).size() - 1;
            broke = 0;  // a new window's view
        } else {
            ASSERT_NO_FATAL_FAILURE(FriendSendsPictures(w, {id}));
            if (c.way == kCutWhileOpen) bobEngine_->SetStreamFaultForTest(Fault::kCutHalfway);
            if (c.way == kOnItsWay || c.way == kSenderQuits) bobEngine_->SetStreamFaultForTest(Fault::kStallHalfway);
            if (c.way != kNothingBringsIt) {
                ASSERT_EQ(bobEngine_->SendFile(self_, picture_, size, id, "2013-5-7 9:3:2", 1, 0, TDLV_KIND_OBJECT, 1), 1);
                // The receive runs on this side.
                ASSERT_TRUE(PumpUntil([&] { return receiving(id) || c.way == kCutWhileOpen; }));
            }
            if (c.way == kSenderQuits) {
                bob_->Logout();
                ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
                service_->SetChatStatus(friend_, 4);  // as the buddy list tells it
            }
        }
        const bool breaks = c.way != kNothingBringsIt && c.way != kOnItsWay;
        if (breaks) {
            EXPECT_TRUE(PumpUntil([&] { return Shows(w, at, "/receiving_fail.png"); }))
                << (at < ViewObjects(w).size() ? ViewObjects(w)[at].path : "no picture");
            EXPECT_TRUE(PumpUntil([&] { return Count(ViewText(w), PalaverService::kFriendsPictureBroke) > broke; }))
                << "broken without words: " << ViewText(w);
        }
        display_.clock.Advance(GetDoubleClickTime() + 1);  // a press of its own, not a double click
        ASSERT_NO_FATAL_FAILURE(PressObject(w, at));
        if (c.pressSays) {
            EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find(c.pressSays) != std::string::npos; }))
                << "the press said nothing: " << ViewText(w);
            EXPECT_EQ(AskedFor(heard, id), 0u);
        } else {
            EXPECT_EQ(AskedFor(heard, id, 60000), 1u) << "the press asked for nothing";
            EXPECT_TRUE(PumpUntil([&] { return Shows(w, at, "/receiving.gif"); }));
        }
        bobEngine_->SetStreamFaultForTest(Fault::kNone);
    }
}

// The friend asks again for a picture of ours whose direct send still runs (its side of it
// ended): one send travels one path at a time. The direct send ends there (told, as its failure
// would be) and the relay takes the picture as the object file it is. Before, the direct stream
// went on beside the relay's copy, and the copy went as an ordinary file, which the friend's
// client offered in its transfer list.
TEST_F(FailedPictures, APictureAskedForAgainWhileItsDirectSendRunsGoesOnePathAtATime) {
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    const std::string big = BigPicture(150000);
    wirelink::testing::SlowLink dead(2048, 40, 60000);  // carries 60 KB, then nothing
    bobLink_->SetRewrite([&](const std::string& payload) { return dead.Rewrite(payload); });
    ASSERT_NO_FATAL_FAILURE(ChoosePicture(w, big));
    ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnSend)));
    // Its copy in the send folder bears its id; the direct send runs on the dead link.
    std::string id;
    ASSERT_TRUE(PumpUntil([&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(service_->Settings().sendDir, ec))
            if (e.path().extension() == ".png") id = e.path().stem().string();
        char path[512] = {};
        return !id.empty() && dead.Carried() >= 60000 &&
               TDLV_GetSendFile(id.c_str(), path, sizeof path, nullptr, 0) != -1;
    }));
    Hand(friend_, palaver::BuildRelaySwitch(id));
    const std::string offerText = NextText(friend_, TTRANSFER_OFFER_FILE);
    ASSERT_FALSE(offerText.empty()) << "not sent through the relay";
    TPChat offer(offerText.c_str());
    char index[128] = {};
    offer.GetIndex(index, sizeof index);
    EXPECT_EQ(index, id);
    EXPECT_EQ(offer.GetSilence(), 1) << "offered as an ordinary file";
    char path[512] = {};
    EXPECT_EQ(TDLV_GetSendFile(id.c_str(), path, sizeof path, nullptr, 0), -1) << "the direct send still runs";
    EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find("发送的图片未能发出!") != std::string::npos; })) << ViewText(w);
    bobLink_->SetRewrite(nullptr);
}

// The user's picture failed and the chat service started again (the client restarted in its
// folder): while its copy is kept, the friend's ask still brings it through the relay; one no
// longer kept is answered as such.
TEST_F(FailedPictures, AFailedPictureIsSentAgainAfterARestartWhileItsCopyIsKept) {
    wirelink::testing::EventRecorder heard(*bob_);
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    std::string objGuid;
    ASSERT_NO_FATAL_FAILURE(SendAPictureTheFriendCannotTake(w, &objGuid));
    bobEngine_->SetStreamFaultForTest(Fault::kNone);
    for (int id : service_->OpenWindows()) service_->CloseChatWindow(id, nullptr);
    service_->StopService();
    service_ = std::make_unique<palaver::testing::TestService>();
    ASSERT_TRUE(service_->CreateService());

    Hand(friend_, palaver::BuildRelaySwitch(objGuid));
    const std::string offerText = NextText(friend_, TTRANSFER_OFFER_FILE);
    ASSERT_FALSE(offerText.empty()) << "the friend's ask was not answered after the restart";
    char index[128] = {};
    TPChat(offerText.c_str()).GetIndex(index, sizeof index);
    EXPECT_EQ(index, objGuid);

    const std::string never = "OBJ-" + palaver::NewId();
    Hand(friend_, palaver::BuildRelaySwitch(never));
    const auto answersNever = [&](const wirelink::testing::EventRecorder::Event& e) {
        std::string asked;
        int type = 0;
        return palaver::ParseRelaySwitch(e.Field("content"), &asked, &type) && asked == never &&
               type == palaver::kTransferNotKept;
    };
    EXPECT_TRUE(PumpUntil([&] { return heard.WaitFor(answersNever, 0).type != -1; })) << "no answer for a picture never sent";
}

// A friend's ask sends only the user's own copy from a send folder that nobody else can write:
// another local user who can write the user data's folder could otherwise put a link to any file
// the user can read in the copy's place, or the send folder's, and have it sent. Refused, the ask
// is answered as for a copy no longer kept, and nothing is offered. The same whether the record of
// the failed send is this run's or found in the history after a restart.
TEST_F(FailedPictures, AnAskSendsOnlyTheUsersOwnCopyFromASendFolderNobodyElseCanWrite) {
    namespace fs = std::filesystem;
    const fs::path secret = config_.File("secret.txt");
    std::ofstream(secret) << "not for the friend";
    enum class Tamper { kNone, kCopyLinked, kSendFolderLinked, kImageFolderOpen, kUsersFolderOpen };
    struct Case {
        const char* name;
        Tamper tamper;
        bool restart;
    };
    for (const Case& c : {Case{"as made", Tamper::kNone, false}, Case{"as made, after a restart", Tamper::kNone, true},
                          Case{"the copy a link", Tamper::kCopyLinked, false},
                          Case{"the copy a link, after a restart", Tamper::kCopyLinked, true},
                          Case{"the send folder a link", Tamper::kSendFolderLinked, false},
                          Case{"the send folder a link, after a restart", Tamper::kSendFolderLinked, true},
                          Case{"image open to others", Tamper::kImageFolderOpen, false},
                          Case{"users open to others, after a restart", Tamper::kUsersFolderOpen, true}}) {
        SCOPED_TRACE(c.name);
        wirelink::testing::EventRecorder heard(*bob_);
        TDlgMbChat* w = OpenChat();
        ASSERT_NE(w, nullptr);
        // The picture's copy is the send folder's new file (the friend's failure events of the
        // cases before are still on record), named by its id.
        std::set<fs::path> before;
        for (const auto& entry : fs::directory_iterator(service_->Settings().sendDir)) before.insert(entry.path());
        std::string ignored;
        ASSERT_NO_FATAL_FAILURE(SendAPictureTheFriendCannotTake(w, &ignored));
        bobEngine_->SetStreamFaultForTest(Fault::kNone);
        fs::path copy;
        for (const auto& entry : fs::directory_iterator(service_->Settings().sendDir))
            if (!before.count(entry.path())) copy = entry.path();
        ASSERT_FALSE(copy.empty());
        const std::string objGuid = copy.stem().string();
        if (c.restart) {
            for (int id : service_->OpenWindows()) service_->CloseChatWindow(id, nullptr);
            service_->StopService();
            service_ = std::make_unique<palaver::testing::TestService>();
            ASSERT_TRUE(service_->CreateService());
        }
        const fs::path sendDir = service_->Settings().sendDir;
        const fs::path image = sendDir.parent_path(), users = image.parent_path();
        ASSERT_TRUE(platform::UserDataFolderOnlyOurs(sendDir.string()));
        const fs::path elsewhere = config_.File("elsewhere");
        fs::create_directories(elsewhere);
        struct Restore {
            std::function<void()> undo;
            ~Restore() {
                if (undo) undo();
            }
        } restore;
        switch (c.tamper) {
        case Tamper::kNone: break;
        case Tamper::kCopyLinked:
            fs::remove(copy);
            fs::create_symlink(secret, copy);
            break;
        case Tamper::kSendFolderLinked:
            // Another folder in the send folder's place, holding a file of the copy's name.
            fs::rename(sendDir, config_.File("send_moved"));
            fs::create_symlink(secret, elsewhere / copy.filename());
            fs::create_symlink(elsewhere, sendDir);
            restore.undo = [&] {
                fs::remove(sendDir);
                fs::rename(config_.File("send_moved"), sendDir);
            };
            break;
        case Tamper::kImageFolderOpen:
            fs::permissions(image, fs::perms::others_write | fs::perms::group_write, fs::perm_options::add);
            restore.undo = [&] { fs::permissions(image, fs::perms::owner_all, fs::perm_options::replace); };
            break;
        case Tamper::kUsersFolderOpen:
            fs::permissions(users, fs::perms::others_write, fs::perm_options::add);
            restore.undo = [&] { fs::permissions(users, fs::perms::owner_all, fs::perm_options::replace); };
            break;
        }

        Hand(friend_, palaver::BuildRelaySwitch(objGuid));
        if (c.tamper == Tamper::kNone) {
            const std::string offerText = NextText(friend_, TTRANSFER_OFFER_FILE);
            ASSERT_FALSE(offerText.empty()) << "the user's own copy was not sent";
            char index[128] = {};
            TPChat(offerText.c_str()).GetIndex(index, sizeof index);
            EXPECT_EQ(index, objGuid);
        } else {
            const auto answersNotKept = [&](const wirelink::testing::EventRecorder::Event& e) {
                std::string asked;
                int type = 0;
                return palaver::ParseRelaySwitch(e.Field("content"), &asked, &type) && asked == objGuid &&
                       type == palaver::kTransferNotKept;
            };
            EXPECT_TRUE(PumpUntil([&] { return heard.WaitFor(answersNotKept, 0).type != -1; }))
                << "the ask was not answered as for a copy not kept";
            platform::ui::PumpPending();
            EXPECT_EQ(NextText(friend_, TTRANSFER_OFFER_FILE, 0), "") << "a file not the user's own copy was offered";
        }
        for (int id : service_->OpenWindows()) service_->CloseChatWindow(id, nullptr);
        platform::ui::PumpPending();
        std::lock_guard<std::mutex> g(textsLock_);
        texts_.clear();
    }
}

// A picture that reached the friend after an ask is still found (in the history, its copy in the
// send folder), so the friend's asks for it are bounded as a failing one's are: a few sends in
// all, then no more.
TEST_F(FailedPictures, AsksForAPictureThatReachedTheFriendAreBoundedToo) {
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    std::string objGuid;
    ASSERT_NO_FATAL_FAILURE(SendAPictureTheFriendCannotTake(w, &objGuid));
    bobEngine_->SetStreamFaultForTest(Fault::kNone);
    const auto waiting = [&] {
        palaver::TChatSession* s = service_->GetSession(friend_);
        std::lock_guard<std::recursive_mutex> g(s->lock);
        return std::any_of(s->waitingObjs.begin(), s->waitingObjs.end(), [&](const auto& o) { return o->objGuid == objGuid; });
    };
    for (int ask = 1; ask <= palaver::PalaverService::kSentAgainAtMost; ++ask) {
        SCOPED_TRACE(ask);
        Hand(friend_, palaver::BuildRelaySwitch(objGuid));
        const std::string offerText = NextText(friend_, TTRANSFER_OFFER_FILE);
        ASSERT_FALSE(offerText.empty()) << "not sent again";
        TPChat offer(offerText.c_str());
        const std::string saved = config_.File("bob_again_" + std::to_string(ask) + ".png");
        TTransfer receiver("127.0.0.1", services_.server().RelayPort(), 1);
        ASSERT_EQ(receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, self_, offer.GetReserved(), offer.GetBufLen(), 0, saved.c_str()),
                  1);
        const std::string ready = NextText(self_, TTRANSFER_READY_FILE);
        ASSERT_FALSE(ready.empty());
        Hand(friend_, ready);
        // Taken whole, and the user's side is done with it.
        ASSERT_TRUE(PumpUntil([&] {
            return std::filesystem::exists(saved) && std::filesystem::file_size(saved) == std::filesystem::file_size(picture_) &&
                   !waiting();
        }));
    }
    Hand(friend_, palaver::BuildRelaySwitch(objGuid));
    EXPECT_EQ(NextText(friend_, TTRANSFER_OFFER_FILE, 3000), "") << "sent again past the bound";
}

// Over a slow link a picture takes many times the limit of time without progress and arrives;
// over one that stops moving it fails, and both chats say so: the sender's line, the receiver's
// failure picture and its line.
TEST_F(FailedPictures, OverASlowLinkAPictureArrivesAndOverADeadOneBothSidesSaySo) {
    FriendWithShortLimit();
    TDlgMbChat* w = OpenChat();
    ASSERT_NE(w, nullptr);
    // 150 KB at 50 KB a second: three times the friend's limit.
    const std::string big = BigPicture(150000);
    const int size = static_cast<int>(std::filesystem::file_size(big));
    {
        const std::string slowId = "OBJ-" + palaver::NewId();
        ASSERT_NO_FATAL_FAILURE(FriendSendsPictures(w, {slowId}));
        wirelink::testing::SlowLink slow(2048, 40);
        bobLink_->SetRewrite([&](const std::string& payload) { return slow.Rewrite(payload); });
        ASSERT_EQ(bobEngine_->SendFile(self_, big, size, slowId, "2013-5-7 9:3:2", 1, 0, TDLV_KIND_OBJECT, 1), 1);
        ASSERT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_FILE_SENT, slowId));
        bobLink_->SetRewrite(nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            const auto objects = ViewObjects(w);
            // Named by the friend's file name, in the receive folder.
            return !objects.empty() && objects.back().path.find("big_blue") != std::string::npos;
        })) << ViewObjects(w).back().path;
        EXPECT_TRUE(ViewShowsPicture(w));
    }
    for (const auto& e : bobEvents_.Seen()) EXPECT_NE(e.code, TDLV_EVT_SEND_FAILED) << e.id;

    // The friend's picture stops on a dead link: the friend's engine gives up, this chat shows
    // the failure picture.
    {
        const std::string deadId = "OBJ-" + palaver::NewId();
        ASSERT_NO_FATAL_FAILURE(FriendSendsPictures(w, {deadId}));
        wirelink::testing::SlowLink dead(2048, 40, 60000);
        bobLink_->SetRewrite([&](const std::string& payload) { return dead.Rewrite(payload); });
        ASSERT_EQ(bobEngine_->SendFile(self_, big, size, deadId, "2013-5-7 9:3:2", 1, 0, TDLV_KIND_OBJECT, 1), 1);
        ASSERT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_SEND_FAILED, deadId));
        EXPECT_TRUE(PumpUntil([&] {
            const auto objects = ViewObjects(w);
            return !objects.empty() && Shows(w, objects.size() - 1, "/receiving_fail.png");
        }));
        // In words too, not only by the failure picture, which looks like one still loading.
        EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find(PalaverService::kFriendsPictureBroke) != std::string::npos; }))
            << ViewText(w);
        bobLink_->SetRewrite(nullptr);
    }

    // This user's picture stops on a dead link: the friend's engine gives up after its limit,
    // and this chat says the picture did not reach the friend.
    {
        wirelink::testing::SlowLink dead(2048, 40, 60000);
        bobLink_->SetRewrite([&](const std::string& payload) { return dead.Rewrite(payload); });
        ASSERT_NO_FATAL_FAILURE(ChoosePicture(w, big));
        ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnSend)));
        ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("发送的图片未能发出!") != std::string::npos; })) << ViewText(w);
        palaver::testing::DeliveryEvents::Event failed{};
        EXPECT_TRUE(bobEvents_.WaitPumping(TDLV_EVT_RECV_FAILED, "", &failed));
        bobLink_->SetRewrite(nullptr);
    }
}

}  // namespace
