/*
 * Drives THttpDownload against a local test server whose replies are scripted per path, and judges
 * it by the notifications it sends, the body or file it delivers and the requests the server saw.
 * A test scripts a reply, calls Download, pumps the runtime until TMSG_HTTP_COMPLETE is recorded
 * and then checks the outcome; the pumping is what delivers the worker's messages. Notes must be
 * cleared before a second download in the same test, or the wait ends on the old completion. The
 * watchdog fixture adds a virtual clock, so timeouts are reached by advancing it.
 */
#include "corekit/http_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/http_session.h"
#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/file_io.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/virtual_clock_fixture.h"

namespace {

using services::ScriptedReply;

class Recorder : public corekit::testing::NotificationRecorder {
public:
    // Null as long as no completion has been recorded, which is what the waiting below relies on.
    const Note* Completion() const { return First(TMSG_HTTP_COMPLETE); }
};

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        download_ = std::make_unique<corekit::THttpDownload>();
        download_->Advise(&recorder_);
    }
    // Destroys the downloader while all fixture members still exist. Members of a derived fixture,
    // such as the virtual clock, would otherwise be gone before it.
    void TearDown() override { download_.reset(); }

    std::string Url(const std::string& path) const { return services_.BaseUrl() + path; }
    services::TestControls& Controls() { return services_.server().Controls(); }

    // Pumps until the download completed; false when it did not within the pump's limit.
    bool WaitForCompletion() {
        // Looks for a completion in all recorded notes, so it returns at once when one from an
        // earlier download is still there.
        return runtime_.PumpUntil([this] { return recorder_.Completion() != nullptr; }, 20000);
    }
    // Delivers what the worker queued, then one more round for late arrivals of it.
    void Drain() {
        runtime_.Pump();
        runtime_.Pump();
    }
    std::string Path(const char* name) const { return temp_.Path() + "/" + name; }
    static std::string ReadFile(const std::string& path) {
        std::string out;
        platform::ReadWholeFile(path, out);
        return out;
    }
    // Files of the folder: a failed download leaves no temporary file behind.
    size_t FilesIn() const {
        size_t n = 0;
        // Counts the folder's own level only; subfolders are not entered.
        for (const auto& e : std::filesystem::directory_iterator(temp_.Path())) n += e.is_regular_file();
        return n;
    }


    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    platform::testing::ScopedTempFolder temp_;
    // Declared before download_, so the sink outlives the downloader that reports to it.
    Recorder recorder_;
    std::unique_ptr<corekit::THttpDownload> download_;
};

TEST_F(HttpDownloadTest, InMemoryBodyIsWholeWithNulBytesAndReportsProgress) {
    // The explicit length of 16 keeps both NUL bytes; without it the string would end after
    // "head".
    const std::string body("head\0middle\0tail", 16);
    Controls().Script("/data", ScriptedReply::Of(200, body));
    // The URL text dies when this call returns, while the request runs on, so Download must not
    // hold on to the caller's pointer.
    download_->Download(Url("/data").c_str(), nullptr, nullptr, 0);
    ASSERT_TRUE(WaitForCompletion());
    const Recorder::Note* done = recorder_.Completion();
    EXPECT_EQ(done->wParam, 1u);
    // lParam carries the address of the downloader, which lets one sink serve several of them.
    EXPECT_EQ(done->lParam, reinterpret_cast<LPARAM>(download_.get()));
    EXPECT_EQ(download_->Body(), body);
    EXPECT_EQ(download_->Status(), 200);
    EXPECT_EQ(download_->HeaderText(), "HTTP/1.1 200 OK");
    EXPECT_EQ(recorder_.CountValue(TMSG_HTTP_PROGRESS, 0), 1);  // when the attempt opens
    // Progress is counted in thousandths, so 1000 is the whole body.
    EXPECT_EQ(recorder_.Last(TMSG_HTTP_PROGRESS), 1000u);
    EXPECT_EQ(recorder_.Last(TMSG_HTTP_RECEIVED), body.size());
    EXPECT_GE(recorder_.Count(TMSG_HTTP_SPEED), 1);
    for (const auto& note : recorder_.notes) EXPECT_EQ(note.lParam, reinterpret_cast<LPARAM>(download_.get()));
}

TEST_F(HttpDownloadTest, PostCarriesBodyAndFormHeadersAndEmptyBodyIsGet) {
    Controls().Script("/svc", ScriptedReply::Of(200, "ok"));
    download_->Download(Url("/svc?a=1").c_str(), "name=%D6%D0&x=1", nullptr, 0);
    ASSERT_TRUE(WaitForCompletion());
    // Without this the next wait would find the first completion and return before the second
    // request was done.
    recorder_.notes.clear();
    // An empty body means the same as none: the request goes out as GET.
    download_->Download(Url("/svc?a=2").c_str(), "", nullptr, 0);
    ASSERT_TRUE(WaitForCompletion());

    const auto requests = Controls().Requests("/svc");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].query, "a=1");
    EXPECT_EQ(requests[0].body, "name=%D6%D0&x=1");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Accept-Language"), "zh-cn");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].query, "a=2");
    EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(HttpDownloadTest, InMemoryFailuresAreRetriedSilentlyUntilSuccess) {
    // Two failures are queued, then a reply without a count that serves from there on. Attempts
    // one and two get 500, the third gets 200, and the other three of the five retries stay
    // unused.
    Controls().Script("/flaky", ScriptedReply::Of(500, "busy"), 2);
    Controls().Script("/flaky", ScriptedReply::Of(200, "third time"));
    download_->Download(Url("/flaky").c_str(), nullptr, nullptr, 5);
    ASSERT_TRUE(WaitForCompletion());
    Drain();
    EXPECT_EQ(recorder_.Count(TMSG_HTTP_COMPLETE), 1);
    EXPECT_EQ(recorder_.Completion()->wParam, 1u);
    EXPECT_EQ(download_->Body(), "third time");
    EXPECT_EQ(recorder_.CountValue(TMSG_HTTP_PROGRESS, 0), 3);  // one per attempt
    EXPECT_EQ(Controls().Hits("/flaky"), 3);
}

TEST_F(HttpDownloadTest, InMemoryFailureIsReportedOnceTheRetriesAreSpent) {
    Controls().Script("/down", ScriptedReply::Of(503, "maintenance"));
    // Two retries on top of the first attempt make the three hits expected below.
    download_->Download(Url("/down").c_str(), nullptr, nullptr, 2);
    ASSERT_TRUE(WaitForCompletion());
    Drain();
    EXPECT_EQ(recorder_.Count(TMSG_HTTP_COMPLETE), 1);
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    EXPECT_EQ(Controls().Hits("/down"), 3);
    EXPECT_EQ(download_->Status(), 503);  // a requester can still tell why
    // The server did send a text with its 503, but the body of a failed reply is not kept.
    EXPECT_TRUE(download_->Body().empty());
}

TEST_F(HttpDownloadTest, ReplyWithoutContentLengthReportsNoProgressAndSucceeds) {
    // Neither framing announces a length, so no share can be worked out.
    for (auto framing : {ScriptedReply::Framing::Chunked, ScriptedReply::Framing::Close}) {
        SCOPED_TRACE(static_cast<int>(framing));
        recorder_.notes.clear();
        ScriptedReply r = ScriptedReply::Of(200, std::string(50000, 'x'));
        r.framing = framing;
        r.pieces = 5;
        Controls().Script("/stream", r, 1);
        download_->Download(Url("/stream").c_str(), nullptr, nullptr, 0);
        ASSERT_TRUE(WaitForCompletion());
        EXPECT_EQ(recorder_.Completion()->wParam, 1u);
        EXPECT_EQ(download_->Body().size(), 50000u);
        EXPECT_GE(recorder_.Count(TMSG_HTTP_PROGRESS), 2);
        // Equal counts mean that each progress note carried 0, even the last one of a successful
        // download.
        EXPECT_EQ(recorder_.CountValue(TMSG_HTTP_PROGRESS, 0), recorder_.Count(TMSG_HTTP_PROGRESS));
    }
}

TEST_F(HttpDownloadTest, FileDownloadReplacesTargetOnlyOnSuccess) {
    const std::string target = Path("list.xml");
    // The old content must survive each failure below, so that a reader never finds a damaged
    // list.
    ASSERT_TRUE(platform::WriteFileReplacing(target, "good old", 8));

    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    ScriptedReply shortBody = ScriptedReply::Of(200, std::string(900, 's'));
    // 1000 bytes are announced and 900 sent, so the connection ends 100 bytes early.
    shortBody.declaredLength = 1000;
    ScriptedReply reset = ScriptedReply::Of(200, std::string(4000, 'r'));
    // The connection breaks after 1000 of 4000 bytes, when part of the data has already arrived.
    reset.resetAfterBytes = 1000;
    const Case failures[] = {
        {"short of Content-Length", shortBody},
        {"not found", ScriptedReply::Of(404, "<html>missing</html>")},
        {"server error", ScriptedReply::Of(500, "oops")},
        {"reset", reset},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        recorder_.notes.clear();
        // Scripted for one use: each case makes a single attempt and uses its reply up, so the
        // next case starts with its own.
        Controls().Script("/file", c.reply, 1);
        download_->Download(Url("/file").c_str(), nullptr, target.c_str(), 0);
        ASSERT_TRUE(WaitForCompletion());
        EXPECT_EQ(recorder_.Completion()->wParam, 0u);
        EXPECT_EQ(ReadFile(target), "good old");
        // The one file is the target itself, so the temporary file of the failed attempt is gone.
        EXPECT_EQ(FilesIn(), 1u);
    }

    recorder_.notes.clear();
    const std::string fresh("new\0list", 8);
    Controls().Script("/file", ScriptedReply::Of(200, fresh), 1);
    download_->Download(Url("/file").c_str(), nullptr, target.c_str(), 0);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 1u);
    EXPECT_EQ(ReadFile(target), fresh);
    EXPECT_EQ(FilesIn(), 1u);
}

TEST_F(HttpDownloadTest, FileDownloadsAreNotRetriedByTheDownloader) {
    Controls().Script("/file", ScriptedReply::Of(500, "no"));
    download_->Download(Url("/file").c_str(), nullptr, Path("a.bin").c_str(), 5);
    ASSERT_TRUE(WaitForCompletion());
    Drain();
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    // A complete error reply ends a file download at once despite five allowed retries. A transfer
    // that breaks off is treated differently, as the next test shows.
    EXPECT_EQ(Controls().Hits("/file"), 1);
    EXPECT_EQ(download_->Status(), 0);  // status and header text belong to in-memory requests
}

TEST_F(HttpDownloadTest, WorkerReopensAfterABrokenTransfer) {
    ScriptedReply reset = ScriptedReply::Of(200, std::string(3000, 'z'));
    // The break comes after the headers, with 100 of 3000 bytes sent.
    reset.resetAfterBytes = 100;
    Controls().Script("/pkg", reset, 1);
    Controls().Script("/pkg", ScriptedReply::Of(200, "whole package"));
    const std::string target = Path("pkg.bin");
    // A file download: only the worker's own re-open can mend it.
    download_->Download(Url("/pkg").c_str(), "resend=1", target.c_str(), 2);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 1u);
    EXPECT_EQ(ReadFile(target), "whole package");
    const auto requests = Controls().Requests("/pkg");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    // The second attempt must send the POST body again, not just the address.
    EXPECT_EQ(requests[1].body, "resend=1");
}

TEST_F(HttpDownloadTest, RequestsThatCannotStartFailWithoutTouchingTheNetwork) {
    // With its slash the path has 1101 characters, which is past what the downloader accepts for a
    // URL.
    const std::string longPath = "/" + std::string(1100, 'p');
    const std::string longBody(40000, 'b');
    const std::string longSave = Path(std::string(300, 'f').c_str());
    // The folder does not exist and is not created for the caller; the request fails before it is
    // sent.
    const std::string missingFolder = Path("no/such/folder/file.bin");
    struct Case {
        const char* name;
        std::string url;
        const char* post;
        const char* save;
    };
    const Case cases[] = {
        {"no scheme", "127.0.0.1/x", nullptr, nullptr},
        {"not http", "ftp://127.0.0.1/x", nullptr, nullptr},
        {"no host", "http:///x", nullptr, nullptr},
        {"empty", "", nullptr, nullptr},
        {"url too long", Url(longPath), nullptr, nullptr},
        {"body too long", Url("/x"), longBody.c_str(), nullptr},
        {"save path too long", Url("/x"), nullptr, longSave.c_str()},
        {"folder missing", Url("/x"), nullptr, missingFolder.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.notes.clear();
        // Three retries are allowed, but a request that cannot start still reports exactly one
        // completion.
        download_->Download(c.url.c_str(), c.post, c.save, 3);
        ASSERT_TRUE(WaitForCompletion());
        Drain();
        EXPECT_EQ(recorder_.Count(TMSG_HTTP_COMPLETE), 1);
        EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    }
    // The server saw none of these requests, so the refusals were made before a connection was
    // used.
    EXPECT_EQ(Controls().Hits("/x"), 0);
    EXPECT_EQ(Controls().Hits(longPath), 0);
}

// A requester whose body grows with its data raises the post limit: the body goes whole, and
// one byte past the raised limit is still refused unsent.
TEST_F(HttpDownloadTest, ARaisedPostLimitCarriesALongerBodyWholeAndStillBoundsIt) {
    Controls().Script("/long", ScriptedReply::Of(200, "1"));
    const std::string body(40000, 'b');
    // The limit is inclusive: 40000 bytes pass, and 40001 in the second half are refused. Without
    // this call the same 40000 bytes are too long, as the test above shows.
    download_->SetMaxPostSize(body.size());
    download_->Download(Url("/long").c_str(), body.c_str(), nullptr, 0);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 1u);
    const auto requests = Controls().Requests("/long");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, body);

    recorder_.notes.clear();
    download_->Download(Url("/long").c_str(), (body + "b").c_str(), nullptr, 3);
    ASSERT_TRUE(WaitForCompletion());
    Drain();
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    // Still the one hit of the first request; the longer body was never sent, not even cut to the
    // limit.
    EXPECT_EQ(Controls().Hits("/long"), 1);
}

TEST_F(HttpDownloadTest, RefusedConnectionFails) {
    int port = 0;
    {
        services::testing::ScopedServices gone;  // a port that was just free and is closed again
        // The port is read inside the block, and the server is gone when the block ends, so the
        // connection below meets a closed port.
        port = gone.server().HttpPort();
    }
    download_->Download(("http://127.0.0.1:" + std::to_string(port) + "/x").c_str(), nullptr, nullptr, 1);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    // No reply arrived, so there is no status to report.
    EXPECT_EQ(download_->Status(), 0);
}

TEST_F(HttpDownloadTest, StopAndDestructionSilenceTheDownload) {
    ScriptedReply slow = ScriptedReply::Of(200, "late");
    slow.delayBeforeHeadersMs = 60000;
    Controls().Script("/slow", slow);

    download_->Download(Url("/slow").c_str(), nullptr, nullptr, 5);
    // Stop is called only after the request has reached the server; otherwise it might merely
    // cancel something that had not begun.
    ASSERT_TRUE(runtime_.PumpUntil([&] { return Controls().Hits("/slow") == 1; }));
    download_->Stop();
    Drain();
    EXPECT_EQ(recorder_.Count(TMSG_HTTP_COMPLETE), 0);

    // Stop leaves the downloader usable.
    Controls().Script("/fast", ScriptedReply::Of(200, "now"));
    download_->Download(Url("/fast").c_str(), nullptr, nullptr, 0);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(download_->Body(), "now");

    recorder_.notes.clear();
    download_->Download(Url("/slow").c_str(), nullptr, Path("x.bin").c_str(), 0);
    // Hits add up over the whole test, so the second request to this path is number 2.
    ASSERT_TRUE(runtime_.PumpUntil([&] { return Controls().Hits("/slow") == 2; }));
    // Destroying the downloader in the middle of a transfer must also silence it and remove the
    // temporary file.
    download_.reset();
    Drain();
    EXPECT_EQ(recorder_.Count(TMSG_HTTP_COMPLETE), 0);
    EXPECT_EQ(FilesIn(), 0u);
}

// An owner on its own thread (as the configuration refresh and the engine's worker are) starts
// downloaders again, stops and deletes them while the delivery thread is retrying them.
TEST_F(HttpDownloadTest, OwnerThreadReplacesWorkersWhileTheDeliveryThreadRetries) {
    // Scripted without a count, so the server answers 500 for as long as it is asked and the
    // downloads keep retrying.
    Controls().Script("/busy", ScriptedReply::Of(500, "busy"));
    std::atomic<bool> finished{false};
    // Set when the server sees no further request for ten seconds. All loops of the owner test it,
    // so the thread ends and join() cannot hang.
    std::atomic<bool> stalled{false};
    std::thread owner([&] {
        // Waits until the server saw `n` more requests: a reply is then on its way, and the
        // delivery thread is about to retry.
        auto awaitHits = [&](int n) {
            // The target is relative to the hits so far, because the server's count runs on across
            // all downloaders.
            const int target = Controls().Hits("/busy") + n;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!stalled && Controls().Hits("/busy") < target) {
                if (std::chrono::steady_clock::now() > deadline) stalled = true;
                std::this_thread::yield();
            }
        };
        for (int i = 0; i < 12 && !stalled; ++i) {
            auto download = std::make_unique<corekit::THttpDownload>();
            download->Advise(&recorder_);
            for (int k = 0; k < 10 && !stalled; ++k) {
                // With 1000 retries no download runs out before it is replaced, so any completion
                // recorded would be wrong.
                download->Download(Url("/busy").c_str(), nullptr, nullptr, 1000);
                // Alternates between one and two requests, so that replacement meets the retrying
                // at different points.
                awaitHits(1 + k % 2);
            }
            // Then it goes: stopped first, or while it runs.
            if (i % 2 == 0) download->Stop();
        }
        finished = true;
    });
    // The owner needs this pumping: retries are made by the thread that delivers notifications,
    // and without it the hits would stop.
    const bool ended = runtime_.PumpUntil([&] { return finished.load(); }, 60000);
    // Joined before the assertion, because ASSERT_TRUE returns from the test on failure and
    // destroying a running std::thread ends the program.
    owner.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(stalled);
    Drain();
    EXPECT_EQ(recorder_.Count(TMSG_HTTP_COMPLETE), 0);  // none ran out of retries
}

class HttpDownloadWatchdogTest : public HttpDownloadTest {
protected:
    // Constructed before SetUp makes the downloader, so its timers use the virtual clock from the
    // start.
    platform::testing::ScopedVirtualClock clock_;
};

TEST_F(HttpDownloadWatchdogTest, NoResponseEndsTheAttemptAfterTheResponseTimeout) {
    ScriptedReply silent = ScriptedReply::Of(200, "never");
    silent.delayBeforeHeadersMs = 600000;
    Controls().Script("/silent", silent);
    download_->Download(Url("/silent").c_str(), nullptr, nullptr, 0);
    // The clock may move only once the request is under way; advanced earlier, the time would not
    // count towards this attempt.
    ASSERT_TRUE(runtime_.PumpUntil([&] { return Controls().Hits("/silent") == 1; }));
    // One second short of the limit nothing may happen; the second added after it ends the
    // attempt. Together they pin the timeout from both sides.
    clock_.Advance(corekit::THttpSession::kResponseTimeoutMs - 1000);
    Drain();
    EXPECT_EQ(recorder_.Completion(), nullptr);
    clock_.Advance(1000);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    EXPECT_EQ(Controls().Hits("/silent"), 1);  // a watchdog does not re-open
}

TEST_F(HttpDownloadWatchdogTest, StalledBodyEndsTheAttemptAfterTheReadTimeout) {
    ScriptedReply stall = ScriptedReply::Of(200, std::string(2000, 'd'));
    stall.pieces = 2;
    stall.delayBetweenPiecesMs = 600000;
    Controls().Script("/stall", stall);
    const std::string target = Path("stall.bin");
    download_->Download(Url("/stall").c_str(), nullptr, target.c_str(), 3);
    // The 2000 bytes come in two pieces, so exactly 1000 received means that the first is in and
    // the second is being waited for.
    ASSERT_TRUE(runtime_.PumpUntil([&] { return recorder_.Last(TMSG_HTTP_RECEIVED) == 1000; }));
    clock_.Advance(corekit::THttpSession::kReadTimeoutMs);
    // Three retries are allowed, yet one expired timeout is enough for the completion, as the
    // clock does not move again.
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    // 1000 of 2000 bytes are 500 thousandths.
    EXPECT_EQ(recorder_.Last(TMSG_HTTP_PROGRESS), 500u);
    EXPECT_EQ(FilesIn(), 0u);
}

// The clock stands still: only the size limit can end these downloads early.
TEST_F(HttpDownloadWatchdogTest, InMemoryReplyPastTheLimitFailsWithoutRetry) {
    using Framing = ScriptedReply::Framing;
    struct Case {
        const char* path;
        Framing framing;
        size_t bytes;
        const char* target;  // a file download has no limit
        bool ok;
    };
    // The limit is inclusive: 1001 bytes fail and 1000 succeed, whether or not a length is
    // announced.
    constexpr size_t kLimit = 1000;
    const Case cases[] = {
        {"/declared-over", Framing::Length, kLimit + 1, nullptr, false},
        {"/chunked-over", Framing::Chunked, kLimit + 1, nullptr, false},
        {"/close-over", Framing::Close, kLimit + 1, nullptr, false},
        {"/declared-at", Framing::Length, kLimit, nullptr, true},
        {"/chunked-at", Framing::Chunked, kLimit, nullptr, true},
        {"/to-file", Framing::Chunked, 5 * kLimit, "limit.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        recorder_.notes.clear();
        ScriptedReply reply = ScriptedReply::Of(200, std::string(c.bytes, 'b'));
        reply.framing = c.framing;
        // Five copies are on offer although one should be used, so a wrong retry would get the
        // same reply and show up in the hit count.
        Controls().Script(c.path, reply, 5);
        download_->SetMaxBodySize(kLimit);
        const std::string target = c.target ? Path(c.target) : "";
        // A missing target is passed as null, which selects an in-memory download; the empty
        // string stands in only to initialise target.
        download_->Download(Url(c.path).c_str(), nullptr, c.target ? target.c_str() : nullptr, 3);
        ASSERT_TRUE(WaitForCompletion());
        Drain();
        EXPECT_EQ(recorder_.Completion()->wParam, c.ok ? 1u : 0u);
        EXPECT_EQ(Controls().Hits(c.path), 1) << "asking again would bring as much";
        if (c.target) {
            EXPECT_EQ(ReadFile(target).size(), c.bytes);
        } else {
            EXPECT_EQ(download_->Body().size(), c.ok ? c.bytes : 0u);
        }
        // Even a reply that goes over never reports more than the limit as received.
        EXPECT_LE(recorder_.Last(TMSG_HTTP_RECEIVED), c.target ? c.bytes : kLimit);
    }
}

// A reply that goes on (here: its second half held back for ten minutes) is ended as soon as
// the limit is passed, not when it ends.
TEST_F(HttpDownloadWatchdogTest, InMemoryReplyIsCutAsSoonAsItPassesTheLimit) {
    ScriptedReply endless = ScriptedReply::Of(200, std::string(4000, 'e'));
    endless.framing = ScriptedReply::Framing::Chunked;
    endless.pieces = 2;
    endless.delayBetweenPiecesMs = 600000;
    Controls().Script("/endless", endless);
    // The first piece of 2000 bytes already passes 1500, so the download must end while the second
    // piece is still held back.
    download_->SetMaxBodySize(1500);
    download_->Download(Url("/endless").c_str(), nullptr, nullptr, 0);
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(recorder_.Completion()->wParam, 0u);
    // What had arrived before the cut is dropped; a failed download offers no partial body.
    EXPECT_TRUE(download_->Body().empty());
}

}  // namespace
