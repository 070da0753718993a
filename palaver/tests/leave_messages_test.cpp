// Leave messages against the local services: the count query, the object and document uploads
// of each message, the notice that stores it, fetching an object, and the service's end with
// requests in flight.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "corekit/testing/notification_recorder.h"
#include "outside/services/leave_service.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/test_controls.h"
#include "outside/services/upload_server.h"
#include "outside/wirelink/transfer_internal.h"
#include "palaver/testing/chat_bed.h"
#include "palaver/testing/display_skin.h"
#include "palaver/wire_formats.h"
#include "platform/testing/picture_files.h"

namespace {

using palaver::PalaverService;
using palaver::testing::ChatBed;

// The tests compare two sides: what the client handled, read from its routed work, and what the
// local server holds, read from its stored rows, recorded requests and received uploads. Nothing
// moves unless the loop is pumped, so an action is usually followed by PumpUntil on one of these.
class LeaveMessages : public ChatBed {
protected:
    // Collects the result text of each finished query or fetch from the work handled so far, such
    // as "count;9" or "fetch;1;obj-data-1". The list is cumulative, so a test notes its size first
    // and waits for one entry more; back() is then the result of its own request.
    std::vector<std::string> RoutedDownloads() {
        std::vector<std::string> out;
        for (const auto& r : palaver::testing::AllHandledWork())
            if (r.message == PMS_DOWNLOAD_DONE) out.push_back(r.text);
        return out;
    }
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = config_.File(name);
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is returned. Binary mode keeps the length exact for the tests that
        // depend on sizes.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A leave document with one object item per id.
    static std::string Envelope(const std::string& msg, const std::vector<std::string>& objIds) {
        std::vector<palaver::ObjItem> objs;
        for (size_t i = 0; i < objIds.size(); ++i) {
            palaver::ObjItem o;
            o.ctxGuid = msg;
            o.objGuid = objIds[i];
            // Each object gets its index as its position, so two ids stand at 0 and 1 and never
            // share a place. The url is not set here: a test that later finds one in the stored
            // document knows that the upload put it there.
            o.cp = static_cast<int>(i);
            o.name = "c:/pictures/" + objIds[i] + ".png";
            o.sysflag = 0;
            o.sysid = 0;
            objs.push_back(o);
        }
        return palaver::BuildLeaveEnvelope(
            msg, "2013-5-7 9:3:2",
            palaver::BuildLeaveInnerBody(palaver::BuildObjListText(objs), "留言 & text"));
    }
    // The direction matters: these are the rows from self_ to friend_. The reverse order of the
    // two ids asks for the friend's messages to this user.
    std::vector<services::LeaveMessageRow> Stored() { return services::StoredLeaveMessages(services_.server(), self_, friend_); }
    services::TestControls& controls() { return services_.server().Controls(); }
};

// The client turns each reply into "count;N". A reply without a readable count, whether it lacks
// the element, is no XML or comes with status 500, gives -1, so a failure cannot be mistaken for
// the real answer 0 of the first case.
TEST_F(LeaveMessages, CountQueryReadsTheReplyAndKeepsTheSessionOutOfTheAddress) {
    struct Case {
        const char* script;  // null: the service's own answer
        int status;
        const char* routed;
    };
    const Case cases[] = {
        {nullptr, 200, "count;0"},
        {"<lmr><count>9</count></lmr>", 200, "count;9"},
        {"<lmr><count>10</count></lmr>", 200, "count;10"},
        {"<lmr><total>3</total></lmr>", 200, "count;-1"},
        {"not xml", 200, "count;-1"},
        {"", 500, "count;-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routed);
        if (c.script) controls().Script("/lmsg.php", services::ScriptedReply::Of(c.status, c.script), 6);
        // Taken before the query, because results of earlier cases stay in the list. Waiting for
        // exactly one more makes back() below this case's result.
        const size_t before = RoutedDownloads().size();
        service_->QueryLeaveCount(friend_);
        ASSERT_TRUE(PumpUntil([&] { return RoutedDownloads().size() == before + 1; }));
        EXPECT_EQ(RoutedDownloads().back(), c.routed);
        const auto requests = controls().Requests("/lmsg.php");
        // Without a recorded request the loop below would check nothing and still pass.
        ASSERT_FALSE(requests.empty());
        for (const auto& r : requests) {
            EXPECT_EQ(r.query.find("sessionid"), std::string::npos) << r.query;
            EXPECT_NE(r.body.find("sessionid="), std::string::npos);
        }
        // Takes this case's scripted reply away, so that it cannot answer a query of the next
        // case.
        controls().Clear("/lmsg.php");
    }
    EXPECT_EQ(service_->InFlightCount(), 0u);
}

TEST_F(LeaveMessages, MessageWithoutObjectsIsStoredAtOnceWithAnEncodedNotice) {
    // StoreLeaveDocument only keeps the document under its message id. UploadLeaveObjectsStarted
    // says that no more objects will follow; with none pending it hands the document over within
    // the call, which is why it is already gone at the next line, before any pumping.
    service_->StoreLeaveDocument("M-PLAIN", friend_, Envelope("M-PLAIN", {}));
    service_->UploadLeaveObjectsStarted(friend_, "M-PLAIN");
    EXPECT_EQ(service_->LeaveDocumentOf("M-PLAIN"), "");  // handed to the upload
    // The host records a request after its handler stored the row.
    ASSERT_TRUE(PumpUntil([&] { return Stored().size() == 1 && !controls().Requests("/lmsg.php").empty(); }));
    const auto row = Stored()[0];
    EXPECT_NE(row.url.find("/upload/"), std::string::npos) << row.url;
    EXPECT_EQ(row.md5, "");
    // One space parts the date from the time. The notice carries it encoded, without a raw space,
    // so finding it in the row shows that the endpoint decoded the field before storing it.
    EXPECT_EQ(std::count(row.date.begin(), row.date.end(), ' '), 1) << row.date;
    const auto notices = controls().Requests("/lmsg.php");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].query, "type=2");
    const std::string& body = notices[0].body;
    // The field is sent even when it is empty: the name must be followed directly by the next
    // separator.
    EXPECT_NE(body.find("&md5=&"), std::string::npos) << body;
    // The address and the date travel encoded: no raw ':' '/' or space in the body.
    EXPECT_EQ(body.find("http://"), std::string::npos) << body;
    EXPECT_EQ(body.find(' '), std::string::npos) << body;
    // The row is stored before the client has seen the answer to its notice, so the request may
    // still be counted here. The wait lets it finish before the fixture is torn down.
    ASSERT_TRUE(PumpUntil([&] { return service_->InFlightCount() == 0; }));
}

// A message's object and document are stored under the sender's session, as the sender's own:
// a stranger who then fills the pool of files without a session takes neither, and the stored
// message's text still answers.
TEST_F(LeaveMessages, AMessagesFilesAreTheSendersOwnAndOutlastAStrangersUploads) {
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof sid);
    // With an empty session id the tail compared below would shrink to a lone ";", and the check
    // would say nothing about whose upload it is.
    ASSERT_NE(sid[0], '\0');
    services::UploadLimits limits;
    // One stranger's file of 4000 bytes fits into 4096, a second would make 8000. The four sends
    // below therefore press on the limit from the second one on, while the sender's files must not
    // be counted in this pool.
    limits.maxBytesPerUser = 4096;  // of the files without a session
    services_.server().Upload().SetLimits(limits);
    const std::string obj = File("pic.png", std::string(1000, 'p'));
    service_->StoreLeaveDocument("M-OWN", friend_, Envelope("M-OWN", {"OBJ-OWN"}));
    ASSERT_TRUE(service_->UploadLeaveObject(friend_, obj.c_str(), "OBJ-OWN", "M-OWN"));
    service_->UploadLeaveObjectsStarted(friend_, "M-OWN");
    ASSERT_TRUE(PumpUntil([&] { return Stored().size() == 1 && service_->InFlightCount() == 0; }));
    const auto uploads = services_.server().Upload().Received();
    ASSERT_EQ(uploads.size(), 2u) << "the object, then the document";
    for (const auto& upload : uploads) {
        const std::string tail = std::string(";") + sid;
        // The size is compared first because size() - tail.size() is unsigned and would wrap round
        // for a header shorter than the tail. The header has to end in ";" and the session id,
        // with something before them.
        EXPECT_TRUE(upload.header.size() > tail.size() &&
                    upload.header.compare(upload.header.size() - tail.size(), tail.size(), tail) == 0)
            << upload.header;
    }
    // A stranger without a session sends the pool's size over and over.
    for (int i = 0; i < 4; ++i) {
        const int fd = services::testing::ConnectFrom(services_.server().UploadPort(), platform::net::kLoopbackAddress);
        ASSERT_GE(fd, 0);
        // Type and length only, with no session id at the end, unlike the headers checked above.
        // That is what puts this upload into the pool of files without a session.
        const std::string header = "bin;4000";
        char answer[64];
        // The data goes out only after the server has answered the header. MSG_NOSIGNAL turns a
        // connection closed by the server into a failed send; otherwise SIGPIPE could end the test
        // program. The result is not asserted, since a stranger may be refused as well as
        // accepted.
        if (send(fd, header.data(), header.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(header.size()) &&
            recv(fd, answer, sizeof answer, 0) > 0) {
            const std::string data(4000, 's');
            send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            // Waits for the server's answer or its close, so that this upload has been dealt with
            // before the next one starts.
            recv(fd, answer, sizeof answer, 0);
        }
        close(fd);
    }
    const std::string url = Stored()[0].url;
    httplib::Client http("127.0.0.1", services_.server().HttpPort());
    // The client is already bound to host and port, so only the path is passed. The row has to be
    // the one stored before the stranger came, as its address must still lead to the text.
    auto text = http.Get(url.substr(url.find("/upload/")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 200);
    EXPECT_NE(text->body.find("OBJ-OWN"), std::string::npos) << "the envelope, with its object";
}

// Three messages overlap: M-A waits for two objects, M-B for one, M-C for none. Each document must
// leave when its own objects are done, whatever the others still have in flight.
TEST_F(LeaveMessages, EachDocumentWaitsForItsOwnObjectsOnly) {
    const std::string a1 = File("a1.png", std::string(3000, 'a')), a2 = File("a2.png", std::string(5000, 'b'));
    const std::string b1 = File("b1.png", std::string(2000, 'c'));
    service_->StoreLeaveDocument("M-A", friend_, Envelope("M-A", {"OBJ-A1", "OBJ-A2"}));
    service_->StoreLeaveDocument("M-B", friend_, Envelope("M-B", {"OBJ-B1"}));
    service_->StoreLeaveDocument("M-C", friend_, Envelope("M-C", {}));
    // The session's items of the message being sent, one uploaded object and one not.
    for (const char* id : {"OBJ-A1", "OBJ-OTHER"}) {
        auto item = std::make_unique<palaver::tagCHAT_OBJ>();
        item->msgGuid = "M-A";
        item->objGuid = id;
        // The session's list takes ownership of the item. OBJ-A1 is pushed first and OBJ-OTHER
        // second, which is what front() and back() rely on further down.
        service_->GetSession(friend_)->objs.push_back(std::move(item));
    }
    ASSERT_TRUE(service_->UploadLeaveObject(friend_, a1.c_str(), "OBJ-A1", "M-A"));
    ASSERT_TRUE(service_->UploadLeaveObject(friend_, a2.c_str(), "OBJ-A2", "M-A"));
    service_->UploadLeaveObjectsStarted(friend_, "M-A");
    ASSERT_TRUE(service_->UploadLeaveObject(friend_, b1.c_str(), "OBJ-B1", "M-B"));
    // A file that cannot be opened is refused at once and must not count as pending. Otherwise M-B
    // would wait for an object that never ends, and the third row would never be stored.
    EXPECT_FALSE(service_->UploadLeaveObject(friend_, config_.File("gone.png").c_str(), "OBJ-B2", "M-B"));
    service_->UploadLeaveObjectsStarted(friend_, "M-B");
    // While others are in flight, a message without objects still goes at once.
    service_->UploadLeaveObjectsStarted(friend_, "M-C");
    // Nothing has been pumped since the uploads began, so M-A and M-B still hold their documents
    // while M-C's has already been handed to its upload.
    EXPECT_NE(service_->LeaveDocumentOf("M-A"), "");
    EXPECT_NE(service_->LeaveDocumentOf("M-B"), "");
    EXPECT_EQ(service_->LeaveDocumentOf("M-C"), "");

    ASSERT_TRUE(PumpUntil([&] { return Stored().size() == 3; }));
    ASSERT_TRUE(PumpUntil([&] { return service_->InFlightCount() == 0; }));
    // The uploaded object's session item knows its address; the other kept none.
    const auto& items = service_->GetSession(friend_)->objs;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items.front()->url.find("/upload/"), std::string::npos) << items.front()->url;
    EXPECT_EQ(items.back()->url, "");
    // The document of M-A, fetched back as a received object would be, names both uploads.
    std::string docA;
    for (const auto& row : Stored()) {
        const std::string save = config_.File("fetched.txt");
        const size_t before = RoutedDownloads().size();
        // All rows are fetched into the same file, so each fetch must have ended and its text been
        // read before the next begins. The tag passed here comes back at the end of the result
        // text, after a 1 for success.
        service_->DownloadLeaveObject(row.url.c_str(), save.c_str(), "obj-data-1", friend_);
        ASSERT_TRUE(PumpUntil([&] { return RoutedDownloads().size() == before + 1; }));
        EXPECT_EQ(RoutedDownloads().back(), "fetch;1;obj-data-1");
        std::ifstream in(save, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        palaver::LeaveEnvelope env;
        ASSERT_TRUE(palaver::ParseLeaveEnvelope(text, &env)) << text;
        if (env.msgGuid == "M-A") docA = text;
    }
    ASSERT_FALSE(docA.empty());
    palaver::LeaveEnvelope env;
    ASSERT_TRUE(palaver::ParseLeaveEnvelope(docA, &env));
    palaver::BodyDoc body;
    ASSERT_TRUE(palaver::ParseBodyDocument(env.bodyDoc, &body));
    ASSERT_EQ(body.objs.size(), 2u);
    for (const auto& o : body.objs) EXPECT_NE(o.url.find("/upload/"), std::string::npos) << o.objGuid;
    size_t flags = 0;
    // Counts the flag in the raw text, starting each search one character past the last hit. Both
    // objects of M-A were uploaded, so it must stand there twice.
    for (size_t at = docA.find("<lmsg_flag>1</lmsg_flag>"); at != std::string::npos;
         at = docA.find("<lmsg_flag>1</lmsg_flag>", at + 1))
        ++flags;
    EXPECT_EQ(flags, 2u);
}

// Messages are stored in the order they were typed: one still uploading its picture holds back
// the notices of later messages that have none, which would otherwise be stored before it.
TEST_F(LeaveMessages, MessagesAreStoredInTheOrderTheyWereTyped) {
    // 2 << 20 is 2,097,152 bytes, large enough that this upload takes far longer than the small
    // documents of the messages typed after it.
    const std::string picture = File("big.png", std::string(2 << 20, 'p'));
    const std::vector<std::string> typed = {"M-1", "M-2", "M-3", "M-4"};
    for (const auto& id : typed)
        service_->StoreLeaveDocument(id.c_str(), friend_, Envelope(id, id == "M-1" ? std::vector<std::string>{"OBJ-1"}
                                                                                   : std::vector<std::string>{}));
    ASSERT_TRUE(service_->UploadLeaveObject(friend_, picture.c_str(), "OBJ-1", "M-1"));
    // All four are released in one go without pumping between them. M-2 to M-4 have nothing to
    // wait for and would overtake M-1 if readiness alone decided when a notice is sent.
    for (const auto& id : typed) service_->UploadLeaveObjectsStarted(friend_, id.c_str());
    ASSERT_TRUE(PumpUntil([&] { return Stored().size() == typed.size() && service_->InFlightCount() == 0; }));

    std::vector<std::string> stored;
    for (const auto& row : Stored()) {
        const std::string save = config_.File("fetched.txt");
        const size_t before = RoutedDownloads().size();
        service_->DownloadLeaveObject(row.url.c_str(), save.c_str(), "obj-data", friend_);
        ASSERT_TRUE(PumpUntil([&] { return RoutedDownloads().size() == before + 1; }));
        std::ifstream in(save, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        palaver::LeaveEnvelope env;
        ASSERT_TRUE(palaver::ParseLeaveEnvelope(text, &env)) << text;
        // The order is read from the message id inside each stored document, following the rows as
        // the server lists them.
        stored.push_back(env.msgGuid);
    }
    EXPECT_EQ(stored, typed);
}

TEST_F(LeaveMessages, RefusedOrBrokenUploadsStoreNothing) {
    const std::string obj = File("o.png", std::string(4000, 'o'));
    struct Case {
        const char* name;
        services::UploadBehaviour behaviour;
    };
    services::UploadBehaviour refused, broken;
    // The two cases fail at different points: the first is turned away in reply to the header, the
    // second loses its connection after 100 bytes, in the middle of the 4000-byte object.
    refused.readyReply = "3;0;refused";
    broken.closeAfterBytes = 100;
    for (const Case& c : {Case{"refused", refused}, Case{"broken", broken}}) {
        SCOPED_TRACE(c.name);
        services_.server().Upload().SetBehaviour(c.behaviour);
        const size_t before = services_.server().Upload().Received().size();
        const std::string msg = std::string("M-") + c.name;
        service_->StoreLeaveDocument(msg.c_str(), friend_, Envelope(msg, {"OBJ-1"}));
        ASSERT_TRUE(service_->UploadLeaveObject(friend_, obj.c_str(), "OBJ-1", msg.c_str()));
        service_->UploadLeaveObjectsStarted(friend_, msg.c_str());
        // The object fails, the document goes all the same and fails too: no notice.
        ASSERT_TRUE(PumpUntil([&] { return service_->InFlightCount() == 0; }));
        // The server lists attempts that failed too, so the difference of 2 shows that the
        // document was tried after its object failed. The client then drops the document instead
        // of keeping it for another try, and no row points to a file that was never stored.
        EXPECT_EQ(services_.server().Upload().Received().size(), before + 2) << "the object, then the document";
        EXPECT_EQ(service_->LeaveDocumentOf(msg.c_str()), "");
        EXPECT_EQ(controls().Hits("/lmsg.php"), 0);
        EXPECT_TRUE(Stored().empty());
    }
}

TEST_F(LeaveMessages, TheEndpointStoresOnlyForTheSessionsOwnUser) {
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof sid);
    const std::string self = std::to_string(self_), other = std::to_string(friend_);
    struct Case {
        std::string body;
        int status;
    };
    // Only one thing is wrong in each of the first two cases: a valid session that names another
    // user as sender, then the right sender with an unknown session. The third has both right and
    // must be the only one to leave a row.
    const Case cases[] = {
        {"&from=" + other + "&to=" + self + "&date=d&url=forged&md5=&sessionid=" + sid, 403},
        {"&from=" + self + "&to=" + other + "&date=d&url=stale&md5=&sessionid=not-a-session", 403},
        {"&from=" + self + "&to=" + other + "&date=d&url=mine&md5=&sessionid=" + sid, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        corekit::THttpDownload request;
        corekit::testing::NotificationRecorder done;
        request.Advise(&done);
        // The request goes straight to the endpoint, past the chat service, because the service
        // would not build a body with a foreign sender or session.
        request.Download((services_.BaseUrl() + "/lmsg.php?type=2").c_str(), c.body.c_str(), nullptr, 0);
        ASSERT_TRUE(PumpUntil([&] { return done.Count(TMSG_HTTP_COMPLETE) == 1; }));
        EXPECT_EQ(request.Status(), c.status);
        // The recorder is declared after the request and so is destroyed before it. It has to be
        // taken off first, or the request would keep a pointer to an object that is gone.
        request.Unadvise(&done);
    }
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].url, "mine");
    EXPECT_TRUE(services::StoredLeaveMessages(services_.server(), friend_, self_).empty());
}

TEST_F(LeaveMessages, StopServiceEndsEverythingInFlightBeforeTheServiceGoes) {
    // Command texts are accepted and go nowhere, so the relay transfer can start without a peer
    // taking part. The null at the end of the test takes this replacement out again.
    wirelink::detail::SetCommandTextSenderForTest([](int, const std::string&) { return true; });
    // The services hold every answer, so that all three are still under way at the stop.
    services::UploadBehaviour held = services_.server().Upload().Behaviour();
    held.holdAfterBytes = 0;
    services_.server().Upload().SetBehaviour(held);
    services::ScriptedReply late = services::ScriptedReply::Of(200, "<lmr><count>0</count></lmr>");
    late.delayBeforeHeadersMs = 60000;  // ends when the client goes
    controls().Script("/lmsg.php", late);
    const std::string obj = File("big.png", std::string(200000, 'o'));
    service_->StoreLeaveDocument("M-S", friend_, Envelope("M-S", {"OBJ-S"}));
    service_->StoreLeaveDocument("M-T", friend_, Envelope("M-T", {}));
    ASSERT_TRUE(service_->UploadLeaveObject(friend_, obj.c_str(), "OBJ-S", "M-S"));
    // Only M-T is released. M-S stays with its object upload under way, M-T has its document
    // upload, and the count query follows: these are the 3 requests expected below. The relay
    // transfer is counted separately.
    service_->UploadLeaveObjectsStarted(friend_, "M-T");
    service_->QueryLeaveCount(friend_);
    auto body = std::make_unique<palaver::tagSENT_BODY>();
    body->friendId = friend_;
    body->msgGuid = "M-R";
    ASSERT_TRUE(palaver::CompressText(std::string(500, 'r'), &body->data));
    body->compLen = static_cast<int>(body->data.size());
    body->orgLen = 500;
    // Ownership passes through the LPARAM to the service's handler, hence release(). The message
    // is only posted, so the transfer does not exist until the loop below has pumped it.
    ASSERT_TRUE(service_->PostMessage(PMS_BODY_TO_RELAY, 0, reinterpret_cast<LPARAM>(body.release())));
    ASSERT_TRUE(PumpUntil([&] { return service_->RelayTransferCount() == 1; }));
    EXPECT_EQ(service_->InFlightCount(), 3u);  // a download and both kinds of upload

    palaver::TChatSession* session = service_->GetSession(friend_);
    // One entry is put straight into each list, so that the stop has something to clear in all of
    // them. The sent body is the exception and must survive.
    session->waitingObjs.push_back(std::make_unique<palaver::tagCHAT_OBJ>());
    session->waitingImgs.push_back(std::make_unique<palaver::tagCHAT_IMG>());
    session->waitingImgs.back()->data.resize(64);
    session->shownObjs.push_back(std::make_unique<palaver::tagCHAT_OBJ>());
    session->sentBodies.push_back(std::make_unique<palaver::tagSENT_BODY>());
    palaver::testing::TestChatWindow window;
    session->window = &window;
    const size_t sessions = service_->SessionCount();

    service_->StopService();
    EXPECT_EQ(service_->InFlightCount(), 0u);
    EXPECT_EQ(service_->RelayTransferCount(), 0u);
    // Every session stays, without its window and with empty lists but for its sent bodies.
    EXPECT_EQ(service_->SessionCount(), sessions);
    EXPECT_EQ(session->window, nullptr);
    EXPECT_TRUE(session->waitingObjs.empty() && session->waitingImgs.empty() && session->shownObjs.empty());
    EXPECT_EQ(session->sentBodies.size(), 1u);
    service_.reset();
    // Whatever was under way has no one to report to: the loop runs on without a call into
    // the deleted service (the sanitizers watch).
    PumpUntil([] { return false; }, 500);
    wirelink::detail::SetCommandTextSenderForTest(nullptr);
}

// Nine stored messages leave room for a tenth, ten do not. At ten the window gets a system line,
// an unreadable or failed count gives a notice, and both keep the typed text in the input. Only
// the count of 9 clears the input and stores the message.
TEST_F(LeaveMessages, TheCountDecidesWhetherTheTypedMessageIsStored) {
    palaver::testing::TestChatWindow window;
    palaver::TChatSession* session = service_->GetSession(friend_);
    session->window = &window;
    const std::string typed = "a leave message " + std::string(100, 'm');
    char limit[256];
    std::snprintf(limit, sizeof limit, "你给(%d)的留言已经达到了10条，不能再留言。", friend_);
    struct Case {
        const char* reply;
        int status;
        bool stored;
        const char* line;    // the window's system line
        const char* notice;  // the posted notice, part of it
    };
    const Case cases[] = {
        {"<lmr><count>10</count></lmr>", 200, false, limit, ""},
        {"not xml", 200, false, "", "发送的信息未能发出!"},
        {"", 500, false, "", "发送的信息未能发出!"},
        {"<lmr><count>9</count></lmr>", 200, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        window.InputEdit()->SetWindowText(typed.c_str());
        const size_t lines = window.CallsOf("line").size(), notices = window.CallsOf("notice").size();
        const size_t stored = Stored().size();
        controls().Clear("/lmsg.php");
        controls().Script("/lmsg.php", services::ScriptedReply::Of(c.status, c.reply), 6);
        const size_t before = RoutedDownloads().size();
        service_->QueryLeaveCount(friend_);
        ASSERT_TRUE(PumpUntil([&] { return RoutedDownloads().size() == before + 1; }));
        controls().Clear("/lmsg.php");  // the notice that stores goes to the service itself
        // The reply has been routed, but window messages it caused may still be queued. They are
        // handled here, before the input is read.
        platform::ui::PumpPending();
        CString input;
        window.InputEdit()->GetWindowText(input);
        if (c.stored) {
            EXPECT_TRUE(input.IsEmpty());
            EXPECT_TRUE(PumpUntil([&] { return Stored().size() == stored + 1; }));
            // Shown as sent once the service kept it.
            CString view;
            EXPECT_TRUE(PumpUntil([&] {
                window.ViewEdit()->GetWindowText(view);
                return std::string(view).find(typed) != std::string::npos;
            }));
        } else {
            EXPECT_EQ(std::string(input), typed);
            // An empty string means that the case expects no line and skips the check; it does not
            // prove that none came. The same holds for the notice below.
            if (*c.line) {
                ASSERT_EQ(window.CallsOf("line").size(), lines + 1);
                EXPECT_EQ(window.CallsOf("line").back().name, c.line);
            }
            if (*c.notice) {
                ASSERT_TRUE(PumpUntil([&] { return window.CallsOf("notice").size() == notices + 1; }));
                EXPECT_NE(window.CallsOf("notice").back().name.find(c.notice), std::string::npos);
            }
            EXPECT_EQ(Stored().size(), stored);
        }
    }
    // The session outlives this local window, so its pointer has to be cleared before the window
    // goes out of scope.
    session->window = nullptr;
}

// The picture file the view's object with that identifier shows.
std::string ShownPath(palaver::testing::TestChatWindow& window, const std::string& holder) {
    // FindObject only tells the character position of the object. The loop below then looks for
    // the embedded object at that same position and asks it for its file. "(none)" matches no real
    // path, so a missing object fails the comparisons and shows in their output.
    LONG cp = -1;
    if (window.Animator()->FindObject(window.ViewEdit()->m_hWnd, holder.c_str(), &cp) != S_OK) return "(none)";
    auto ole = platform::com::ComPtr<IRichEditOle>::Adopt(window.ViewEdit()->GetIRichEditOle());
    for (LONG i = 0; ole && i < ole->GetObjectCount(); ++i) {
        REOBJECT reo{};
        reo.cbStruct = sizeof reo;
        if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) continue;
        // GetObject hands out a counted reference for each object it returns. Adopting it before
        // the position is compared releases it for the objects that do not match as well.
        auto object = platform::com::ComPtr<IOleObject>::Adopt(reo.poleobj);
        char path[260] = {};
        if (reo.cp == cp && window.Animator()->GetObjectInfo(object.Get(), path, sizeof path, nullptr, nullptr) == S_OK)
            return path;
    }
    return "(none)";
}

std::string Bytes(const std::string& path) {
    // A missing file reads as an empty string, the same as an empty one, so the test asks the file
    // system itself when it needs to know that no file was left.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A press on a leave object's placeholder fetches it once, however often the turning wheel is
// pressed meanwhile. A failed fetch shows the failure picture and leaves no file, so the next
// press fetches again.
TEST_F(LeaveMessages, APressedLeaveObjectIsFetchedOnceAndAFailedFetchCanBeTriedAgain) {
    ASSERT_TRUE(palaver::testing::WriteDisplaySkin(*service_));
    palaver::testing::TestChatWindow window;
    palaver::TChatSession* session = service_->GetSession(friend_);
    session->window = &window;
    const std::string png = config_.File("sent.png");
    ASSERT_TRUE(platform::testing::SaveSolidPng(png, 8, 8, RGB(0x20, 0x90, 0x40)));
    const std::string picture = Bytes(png);
    const std::string site = "http://127.0.0.1:" + std::to_string(services_.server().HttpPort());
    struct Case {
        const char* id;
        const char* path;
        bool served;  // else refused until pressed again
    };
    for (const Case& c : {Case{"OBJ-REFUSED", "/lobj/refused.png", false}, Case{"OBJ-SERVED", "/lobj/served.png", true}}) {
        SCOPED_TRACE(c.id);
        palaver::ObjItem o;
        o.ctxGuid = "M-L";
        o.objGuid = c.id;
        o.cp = 1;
        o.name = "c:/pictures/sample.png";
        const std::string body =
            palaver::BuildBodyDocument(palaver::BuildObjListText({o}), palaver::BuildImgListText({}), "ab");
        service_->ShowReceivedMessage(friend_, session, body.c_str(), "2013-5-7 9:3:2", 1);
        // Looks the item up by id on each use instead of holding a reference across the pumping.
        // If the id is not found it gives the last item, which the assertion below rules out.
        const auto shown = [&]() -> palaver::tagCHAT_OBJ& {
            for (auto& s : session->shownObjs)
                if (s->objGuid == c.id) return *s;
            return *session->shownObjs.back();
        };
        ASSERT_EQ(shown().objGuid, c.id);
        shown().url = site + c.path;  // as the leave envelope names it
        EXPECT_EQ(ShownPath(window, shown().holder), service_->ReceivingClickPicture());
        // In the other case nothing is scripted for the path yet, so the first fetch fails; the
        // script is added only before the second press.
        if (c.served) controls().Script(c.path, services::ScriptedReply::Of(200, picture));

        const size_t before = RoutedDownloads().size();
        service_->DownloadLinkedObject(friend_, shown().holder.c_str());
        EXPECT_EQ(ShownPath(window, shown().holder), service_->ReceivingPicture());
        service_->DownloadLinkedObject(friend_, shown().holder.c_str());  // the wheel pressed
        ASSERT_TRUE(PumpUntil([&] { return RoutedDownloads().size() > before; }));
        // A second fetch started by the press on the wheel would end within this time and make the
        // count before + 2.
        PumpUntil([] { return false; }, 300);  // room for a second fetch to end
        ASSERT_EQ(RoutedDownloads().size(), before + 1) << "one fetch";
        EXPECT_EQ(RoutedDownloads().back().rfind(c.served ? "fetch;1;" : "fetch;0;", 0), 0u) << RoutedDownloads().back();
        if (!c.served) {
            EXPECT_EQ(ShownPath(window, shown().holder), service_->FailurePicture());
            EXPECT_FALSE(std::filesystem::exists(shown().path)) << shown().path;
            controls().Script(c.path, services::ScriptedReply::Of(200, picture));
            // The failed fetch must have left the item with its address and ready to be pressed,
            // as the same holder is used again with nothing set anew.
            service_->DownloadLinkedObject(friend_, shown().holder.c_str());
            ASSERT_TRUE(PumpUntil([&] { return RoutedDownloads().size() == before + 2; }));
        }
        EXPECT_EQ(ShownPath(window, shown().holder), shown().path) << "the fetched picture shows";
        EXPECT_TRUE(Bytes(shown().path) == picture) << shown().path;
        controls().Clear(c.path);
        // Fetched: a press on the picture fetches nothing more.
        const size_t fetched = RoutedDownloads().size();
        service_->DownloadLinkedObject(friend_, shown().holder.c_str());
        PumpUntil([] { return false; }, 300);
        EXPECT_EQ(RoutedDownloads().size(), fetched);
    }
    session->window = nullptr;
}

}  // namespace

// A text sent to a friend away is held until the count answers; a service that stops first (the
// session ends) leaves it in the history, marked as not sent, instead of dropping it unsaid.
TEST_F(LeaveMessages, ATextHeldForTheCountIsKeptInTheHistoryMarkedNotSentWhenTheServiceStops) {
    bob_->Logout();
    // The logout reaches this client through the loop. The text is held for the count only when
    // the friend is known to be away, so the send must wait for that.
    ASSERT_TRUE(PumpUntil([&] { return !DM_IsFriendOnline(friend_); }));
    services::ScriptedReply late = services::ScriptedReply::Of(200, "<lmr><count>0</count></lmr>");
    late.delayBeforeHeadersMs = 60000;  // ends when the client goes
    controls().Script("/lmsg.php", late);
    palaver::testing::TestChatWindow window;
    palaver::TChatSession* session = service_->GetSession(friend_);
    session->window = &window;
    const std::string typed = "held for the count";
    window.InputEdit()->SetWindowText(typed.c_str());
    service_->SendChatMessage(friend_);
    ASSERT_EQ(session->heldLeaves.size(), 1u) << "the text was not held for the count";

    // The count's answer is still a minute off, so the stop itself has to write the held text to
    // the history. The row is read back below through a separate history object.
    service_->StopService();
    TMsgHistory history;
    std::vector<std::string> ids;
    ASSERT_EQ(history.QueryGuids(friend_, &ids), 1) << "the held text is not in the history";
    __HISTORY_WRAP row;
    ASSERT_EQ(history.QueryHistory(ids.front().c_str(), &row, kHistoryWrapSize), 1);
    palaver::LeaveEnvelope envelope;
    ASSERT_TRUE(palaver::ParseLeaveEnvelope(row.body, &envelope)) << row.body;
    EXPECT_NE(envelope.bodyDoc.find(typed), std::string::npos) << envelope.bodyDoc;
    // "（此留言未能发出）" as the rich text carries code page 936 bytes.
    EXPECT_NE(envelope.bodyDoc.find("\\'b4\\'cb\\'c1\\'f4\\'d1\\'d4"), std::string::npos) << envelope.bodyDoc;
}
