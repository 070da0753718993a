#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corekit/tcp_upload.h"
#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/im_server.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/upload_server.h"
#include "platform/net/posix_io.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/virtual_clock_fixture.h"

namespace {

using corekit::TTcpUpload;
using services::ReceivedUpload;
using services::UploadBehaviour;

class Recorder : public corekit::testing::NotificationRecorder {
public:
    // wParam of the completion, -1 while there is none.
    long long Completion() const {
        const Note* note = First(TMSG_UPLOAD_COMPLETE);
        return note ? static_cast<long long>(note->wParam) : -1;
    }
};

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return data;
}

class UploadTest : public ::testing::Test {
protected:
    std::string MakeFile(const std::string& name, size_t size) {
        std::string path = folder_.Path() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << Pattern(size);
        return path;
    }
    TTcpUpload& NewUploader(Recorder& recorder) {
        uploaders_.push_back(std::make_unique<TTcpUpload>());
        uploaders_.back()->Advise(&recorder);
        return *uploaders_.back();
    }
    void Upload(TTcpUpload& up, const std::string& path) {
        up.upload("127.0.0.1", server().UploadPort(), path.c_str());
    }
    bool WaitForCompletion(const Recorder& recorder) {
        return runtime_.PumpUntil([&] { return recorder.Completion() >= 0; });
    }
    bool WaitForServerBytes(size_t connection, size_t bytes) {
        return runtime_.PumpUntil([&] {
            auto received = server().Upload().Received();
            return received.size() > connection && received[connection].bytes >= bytes;
        });
    }
    ReceivedUpload LastConnection() {
        auto received = server().Upload().Received();
        return received.empty() ? ReceivedUpload{} : received.back();
    }
    services::Server& server() { return services_.server(); }

    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    platform::testing::ScopedTempFolder folder_;
    std::vector<std::unique_ptr<TTcpUpload>> uploaders_;
};

TEST_F(UploadTest, StoresTheFileAndReportsItsIdAndUrl) {
    const std::string path = MakeFile("photo.jpg", 25000);  // three blocks, the last one short
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, path);
    ASSERT_TRUE(WaitForCompletion(recorder));
    EXPECT_EQ(recorder.Completion(), 1);
    EXPECT_EQ(recorder.notes.back().lParam, reinterpret_cast<LPARAM>(&up));

    ReceivedUpload seen = LastConnection();
    EXPECT_EQ(seen.header, "jpg;25000");
    ASSERT_GT(seen.id, 0);
    EXPECT_EQ(up.GetContentId(), seen.id);
    const std::string url = server().Upload().RemoteUrl(seen.id, "jpg");
    EXPECT_EQ(std::string(up.GetRemoteUrl()), url);

    httplib::Client client("127.0.0.1", server().HttpPort());
    auto fetched = client.Get(url.substr(server().BaseUrl().size()));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_TRUE(fetched->body == Pattern(25000)) << "the stored bytes are the file's";
}

TEST_F(UploadTest, EachServerAnswerEndsTheUploadAsItShould) {
    struct Case {
        const char* name;
        UploadBehaviour behaviour;
        int ok;
        int id;
        const char* url;
        size_t serverBytes;
    };
    UploadBehaviour refusedAfterData;
    refusedAfterData.finalReply = "3;0;refused";
    UploadBehaviour refusedHeader;
    refusedHeader.readyReply = "3;0;too large";
    UploadBehaviour noFinalAnswer;
    noFinalAnswer.finalReply = "";
    UploadBehaviour readyAgain;
    readyAgain.finalReply = "1;0;again";
    readyAgain.closeAfterFinal = false;
    UploadBehaviour readyAgainThenClosed;
    readyAgainThenClosed.finalReply = "1;0;again";
    UploadBehaviour unknownCode;
    unknownCode.finalReply = "7;5;what";
    UploadBehaviour twoFields;
    twoFields.readyReply = "1;0";
    twoFields.closeAfterBytes = 0;
    UploadBehaviour extraFields;
    extraFields.finalReply = "2;1234;http://files.example/a.png;extra;fields";
    UploadBehaviour earlyClose;
    earlyClose.closeAfterBytes = 10240;

    const Case cases[] = {
        {"refused after the data", refusedAfterData, 0, 0, "", 20000},
        {"refused at the header", refusedHeader, 0, 0, "", 0},
        {"closed without the final answer", noFinalAnswer, 0, 0, "", 20000},
        {"asked for the data again after all of it", readyAgain, 1, 0, "", 20000},
        {"asked again after all of it, then closed", readyAgainThenClosed, 1, 0, "", 20000},
        {"unknown code, then closed", unknownCode, 0, 0, "", 20000},
        {"a two-field reply starts nothing", twoFields, 0, 0, "", 0},
        {"fields after the third are ignored", extraFields, 1, 1234, "http://files.example/a.png", 20000},
        {"closed before the last byte", earlyClose, 0, 0, "", 10240},
    };
    const std::string path = MakeFile("doc.png", 20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().Upload().SetBehaviour(c.behaviour);
        Recorder recorder;
        TTcpUpload up;
        up.Advise(&recorder);
        Upload(up, path);
        ASSERT_TRUE(WaitForCompletion(recorder));
        runtime_.Pump();
        EXPECT_EQ(recorder.Completion(), c.ok);
        EXPECT_EQ(recorder.Count(TMSG_UPLOAD_COMPLETE), 1) << "exactly one completion";
        EXPECT_EQ(up.GetContentId(), c.id);
        EXPECT_EQ(std::string(up.GetRemoteUrl()), c.url);
        EXPECT_EQ(LastConnection().bytes, c.serverBytes);
    }
}

TEST_F(UploadTest, RepliesCutOrJoinedByTheReadsAreParsedWhole) {
    struct Case {
        const char* name;
        size_t pieceBytes;
        int pieceDelayMs;
    };
    const std::string path = MakeFile("a.gif", 12000);
    for (const Case& c : {Case{"one byte at a time, paused", 1, 5}, Case{"three bytes at a time, paused", 3, 10},
                          Case{"small pieces sent at once", 2, 0}}) {
        SCOPED_TRACE(c.name);
        UploadBehaviour behaviour;
        behaviour.pieceBytes = c.pieceBytes;
        behaviour.pieceDelayMs = c.pieceDelayMs;
        server().Upload().SetBehaviour(behaviour);
        Recorder recorder;
        TTcpUpload up;
        up.Advise(&recorder);
        Upload(up, path);
        ASSERT_TRUE(WaitForCompletion(recorder));
        EXPECT_EQ(recorder.Completion(), 1);
        ReceivedUpload seen = LastConnection();
        EXPECT_EQ(seen.bytes, 12000u);
        EXPECT_EQ(up.GetContentId(), seen.id);
        EXPECT_EQ(std::string(up.GetRemoteUrl()), server().Upload().RemoteUrl(seen.id, "gif"));
    }
}

// Bytes that came to the client's end of a connection and are not read yet (the client's local
// port), as the kernel lists them; -1 while there is no such connection.
long ClientUnread(int clientPort) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    char want[8];
    std::snprintf(want, sizeof(want), ":%04X", clientPort);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) {
            const size_t colon = queues.find(':');
            return colon == std::string::npos ? -1 : std::strtol(queues.c_str() + colon + 1, nullptr, 16);
        }
    }
    return -1;
}

TEST_F(UploadTest, CutUrlIsTakenAfterThePauseWhenTheServerKeepsTheConnection) {
    platform::testing::ScopedVirtualClock clock;
    UploadBehaviour behaviour;
    behaviour.pieceBytes = 5;
    behaviour.pieceDelayMs = 2;
    behaviour.closeAfterFinal = false;
    server().Upload().SetBehaviour(behaviour);
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, MakeFile("b.jpg", 3000));
    ASSERT_TRUE(runtime_.PumpUntil([&] { return LastConnection().answered; }));
    // The pause is measured from the last piece the client read: time moves only once it has
    // read them all.
    ASSERT_TRUE(runtime_.PumpUntil([&] { return ClientUnread(LastConnection().peerPort) == 0; }));
    runtime_.Pump();
    EXPECT_EQ(recorder.Completion(), -1) << "a reply that may still be cut waits";
    clock.Advance(300);
    ASSERT_TRUE(WaitForCompletion(recorder));
    EXPECT_EQ(recorder.Completion(), 1);
    ReceivedUpload seen = LastConnection();
    EXPECT_EQ(std::string(up.GetRemoteUrl()), server().Upload().RemoteUrl(seen.id, "jpg"));
    EXPECT_TRUE(runtime_.PumpUntil([&] { return LastConnection().closedByPeer; })) << "the client closes";
}

TEST_F(UploadTest, HeaderCarriesTheFileNamesExtension) {
    struct Case {
        const char* name;
        const char* header;
    };
    for (const Case& c : {Case{"plain", ";300"}, Case{"my.folder/plain", ";300"}, Case{"archive.tar.gz", "gz;300"}}) {
        SCOPED_TRACE(c.name);
        server().Upload().SetBehaviour(UploadBehaviour());
        Recorder recorder;
        TTcpUpload up;
        up.Advise(&recorder);
        Upload(up, MakeFile(c.name, 300));
        ASSERT_TRUE(WaitForCompletion(recorder));
        EXPECT_EQ(LastConnection().header, c.header);
        EXPECT_EQ(recorder.Completion(), 1);
    }
}

// The extension is found character by character: the second byte of a double-byte character
// may be '\\' and is no folder separator.
TEST_F(UploadTest, ExtensionOfAChineseNameIsFoundByCharacters) {
    MakeFile(reinterpret_cast<const char*>(u8"x.y乗"), 300);
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, folder_.Path() + "/x.y乗");
    ASSERT_TRUE(WaitForCompletion(recorder));
    EXPECT_EQ(LastConnection().header, std::string("y乗;300"));
}

// A listener the test answers by hand, for reply sequences the upload server does not script.
class HandServer {
public:
    HandServer() { listen_ = platform::net::OpenLoopbackListener(0, 4, &port_); }
    ~HandServer() {
        if (peer_ >= 0) close(peer_);
        if (listen_ >= 0) close(listen_);
    }
    int Port() const { return port_; }
    // Accepts the uploader and reads `length` bytes of its header.
    std::string AcceptHeader(size_t length) {
        if (!Readable(listen_)) return "";
        peer_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string header;
        char buffer[256];
        while (header.size() < length && Readable(peer_)) {
            ssize_t n = ::recv(peer_, buffer, std::min(sizeof(buffer), length - header.size()), 0);
            if (n <= 0) break;
            header.append(buffer, static_cast<size_t>(n));
        }
        return header;
    }
    void Send(const std::string& text) { ::send(peer_, text.data(), text.size(), MSG_NOSIGNAL); }
    // The uploader's own port of the accepted connection (0 before it).
    int PeerPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        if (peer_ < 0 || ::getpeername(peer_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
        return ntohs(address.sin_port);
    }
    // Bytes that come until the uploader closes.
    size_t ReadToClose() {
        size_t total = 0;
        char buffer[4096];
        while (Readable(peer_)) {
            ssize_t n = ::recv(peer_, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            total += static_cast<size_t>(n);
        }
        return total;
    }

private:
    static bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
    int listen_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// A reply of two fields is ignored; once the pause has passed it does not join the server's
// next reply ("1;0" and "3;0;refused" must not read as a code 1 that starts the data).
TEST_F(UploadTest, TwoFieldReplyIsNotJoinedToTheNextOne) {
    platform::testing::ScopedVirtualClock clock;
    HandServer hand;
    ASSERT_GT(hand.Port(), 0);
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    up.upload("127.0.0.1", hand.Port(), MakeFile("c.bin", 5000).c_str());
    ASSERT_EQ(hand.AcceptHeader(8), "bin;5000");
    hand.Send("1;0");
    // The client takes the piece in; then every step of time lets its pause run out.
    ASSERT_TRUE(runtime_.PumpUntil([&] { return ClientUnread(hand.PeerPort()) == 0; }));
    for (int i = 0; i < 30; ++i) {
        clock.Advance(300);
        runtime_.PumpUntil([] { return false; }, 10);
    }
    hand.Send("3;0;refused");
    ASSERT_TRUE(WaitForCompletion(recorder));
    EXPECT_EQ(recorder.Completion(), 0);
    EXPECT_EQ(hand.ReadToClose(), 0u) << "no data was sent";
}

// Connects to `port` still waiting for the server's answer (SYN sent), as the kernel lists them.
int PendingConnects(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    char want[8];
    std::snprintf(want, sizeof(want), ":%04X", port);
    int count = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        count += state == "02" && remote.size() > 5 && remote.compare(remote.size() - 5, 5, want) == 0;
    }
    return count;
}

// A server whose accept queue is full never answers the connect. Neither stop nor destruction
// waits for it: the connect's own time-out is on the virtual clock, which stands still here.
TEST_F(UploadTest, StopOrDestructionEndsAConnectInProgress) {
    platform::testing::ScopedVirtualClock clock;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const int port = ntohs(a.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    const std::string path = MakeFile("d.bin", 100);
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        Recorder recorder;
        auto up = std::make_unique<TTcpUpload>();
        up->Advise(&recorder);
        const int before = PendingConnects(port);
        up->upload("127.0.0.1", port, path.c_str());
        ASSERT_TRUE(runtime_.PumpUntil([&] { return PendingConnects(port) > before; }));
        if (!destroy) up->stop();
        up.reset();
        runtime_.Pump();
        EXPECT_EQ(recorder.Count(TMSG_UPLOAD_COMPLETE), 0);
    }
    for (int f : fillers) close(f);
    close(listener);
}

TEST_F(UploadTest, BadInputAndUnreachableServersFail) {
    const std::string path = MakeFile("x.txt", 100);
    const std::string empty = MakeFile("empty.txt", 0);
    // A port that refuses: a listener that has gone.
    int closedPort;
    {
        services::Server other(services::testing::TestOptions());
        ASSERT_TRUE(other.Start());
        closedPort = other.UploadPort();
    }
    struct Case {
        const char* name;
        std::string address;
        int port;
        std::string file;
    };
    const Case cases[] = {
        {"empty path", "127.0.0.1", server().UploadPort(), ""},
        {"empty address", "", server().UploadPort(), path},
        {"missing file", "127.0.0.1", server().UploadPort(), folder_.Path() + "/none.jpg"},
        {"empty file", "127.0.0.1", server().UploadPort(), empty},
        {"path too long to keep", "127.0.0.1", server().UploadPort(), folder_.Path() + "/" + std::string(300, 'a')},
        {"address that is not one", "upload.invalid", server().UploadPort(), path},
        {"connection refused", "127.0.0.1", closedPort, path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        TTcpUpload up;
        up.Advise(&recorder);
        up.upload(c.address.c_str(), c.port, c.file.c_str());
        ASSERT_TRUE(WaitForCompletion(recorder));
        EXPECT_EQ(recorder.Completion(), 0);
    }
    EXPECT_TRUE(server().Upload().Received().empty()) << "none of them reached the server";
}

// The server stops reading after some data, so the uploader's socket fills and it waits. The
// file is larger than what the sockets of a loopback connection hold.
class HeldUploadTest : public UploadTest {
protected:
    static constexpr size_t kHeldAt = 3 * 10240;
    void SetUp() override {
        UploadBehaviour behaviour;
        behaviour.holdAfterBytes = kHeldAt;
        server().Upload().SetBehaviour(behaviour);
    }
    const std::string& BigFile() {
        if (path_.empty()) path_ = MakeFile("big.bin", 16 << 20);
        return path_;
    }
    std::string path_;
};

TEST_F(HeldUploadTest, DestroyedMidUploadWithoutStop) {
    Recorder recorder;
    auto up = std::make_unique<TTcpUpload>();
    up->Advise(&recorder);
    Upload(*up, BigFile());
    ASSERT_TRUE(WaitForServerBytes(0, 3 * 10240));
    up.reset();
    server().Upload().ReleaseHold();
    EXPECT_TRUE(runtime_.PumpUntil([&] { return LastConnection().closedByPeer; }))
        << "the socket was closed with the object";
    runtime_.Pump();
    EXPECT_EQ(recorder.Count(TMSG_UPLOAD_COMPLETE), 0);
    EXPECT_LT(LastConnection().bytes, size_t{16} << 20);
}

TEST_F(HeldUploadTest, StopEndsTheWritingQuietly) {
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, BigFile());
    ASSERT_TRUE(WaitForServerBytes(0, 3 * 10240));
    up.stop();
    server().Upload().ReleaseHold();
    EXPECT_TRUE(runtime_.PumpUntil([&] { return LastConnection().closedByPeer; }));
    runtime_.Pump();
    EXPECT_EQ(recorder.Count(TMSG_UPLOAD_COMPLETE), 0) << "no notification after stop";
}

TEST_F(HeldUploadTest, FileThatShrinksFails) {
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, BigFile());
    ASSERT_TRUE(WaitForServerBytes(0, 3 * 10240));
    std::filesystem::resize_file(path_, 5 * 10240);
    server().Upload().ReleaseHold();
    ASSERT_TRUE(WaitForCompletion(recorder));
    EXPECT_EQ(recorder.Completion(), 0);
}

// Completions of whole files are waited for as events, however slow the machine.
constexpr DWORD kEventuallyMs = 120000;

// The sockets fill while the server holds; blocks the socket took only partly go on where they
// stopped once it reads again.
TEST_F(HeldUploadTest, BlocksAFullSocketTookPartlyGoOnWhereTheyStopped) {
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, BigFile());
    ASSERT_TRUE(WaitForServerBytes(0, kHeldAt));
    server().Upload().ReleaseHold();
    ASSERT_TRUE(runtime_.PumpUntil([&] { return recorder.Completion() >= 0; }, kEventuallyMs));
    EXPECT_EQ(recorder.Completion(), 1);
    std::string extension, stored;
    ASSERT_TRUE(server().Upload().StoredFile(up.GetContentId(), &extension, &stored));
    EXPECT_TRUE(stored == Pattern(16 << 20));
}

// The pacing needs both uploads past their first send when time moves, not a full socket: a
// file a few blocks past the hold does.
TEST_F(HeldUploadTest, SpeedAndProgressArePacedPerUpload) {
    constexpr size_t kSize = kHeldAt + 20 * 10240 + 123;
    const std::string path = MakeFile("paced.bin", kSize);
    platform::testing::ScopedVirtualClock clock;
    Recorder first, second;
    TTcpUpload& a = NewUploader(first);
    TTcpUpload& b = NewUploader(second);
    Upload(a, path);
    ASSERT_TRUE(WaitForServerBytes(0, kHeldAt));
    Upload(b, path);
    ASSERT_TRUE(WaitForServerBytes(1, kHeldAt));
    // Both have reported their first sends; time moves once, so each may report once more.
    clock.Advance(600);
    server().Upload().ReleaseHold();
    ASSERT_TRUE(runtime_.PumpUntil([&] { return first.Completion() >= 0; }, kEventuallyMs));
    ASSERT_TRUE(runtime_.PumpUntil([&] { return second.Completion() >= 0; }, kEventuallyMs));
    runtime_.Pump();
    for (Recorder* r : {&first, &second}) {
        EXPECT_EQ(r->Completion(), 1);
        EXPECT_EQ(r->Count(TMSG_UPLOAD_SPEED), 1);
        EXPECT_EQ(r->Count(TMSG_UPLOAD_PROGRESS), 1);
        for (const Recorder::Note& n : r->notes) {
            if (n.message == TMSG_UPLOAD_PROGRESS) {
                EXPECT_LE(n.wParam, 100u);
            }
            if (n.message == TMSG_UPLOAD_SPEED) {
                EXPECT_GT(n.wParam, 0u);
            }
        }
    }
    EXPECT_EQ(first.notes.front().lParam, reinterpret_cast<LPARAM>(&a));
    EXPECT_EQ(second.notes.front().lParam, reinterpret_cast<LPARAM>(&b));
    std::string extension, stored;
    ASSERT_TRUE(server().Upload().StoredFile(a.GetContentId(), &extension, &stored));
    EXPECT_EQ(extension, "bin");
    EXPECT_TRUE(stored == Pattern(kSize));
}

// Bytes of the state database, which every service reads and writes under one lock.
long long StateBytes(services::Server& server) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    long long bytes = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(server.State(), "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size", -1,
                       &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) bytes = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return bytes;
}

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
    return files;
}

// The body goes to a file of its own (private, under an unguessable name), never through the
// state database; the database keeps the index.
TEST_F(UploadTest, BodiesAreFilesOutsideTheStateDatabaseUnderUnguessableNames) {
    constexpr size_t kSize = 1 << 20;
    const long long before = StateBytes(server());
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, MakeFile("photo.png", kSize));
    ASSERT_TRUE(WaitForCompletion(recorder));
    ASSERT_EQ(recorder.Completion(), 1);
    EXPECT_LT(StateBytes(server()) - before, 64 * 1024) << "the body went into the database";

    const std::string folder = server().FilesFolder();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u) << "nothing but the file (no part left)";
    ASSERT_EQ(stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string token = files[0].filename().string();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;

    const std::string url(up.GetRemoteUrl());
    EXPECT_EQ(url, server().BaseUrl() + "/upload/" + token + ".png");
    httplib::Client client("127.0.0.1", server().HttpPort());
    auto whole = client.Get("/upload/" + token + ".png");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "image/png");
    EXPECT_TRUE(whole->body == Pattern(kSize));
    auto part = client.Get("/upload/" + token, {{"Range", "bytes=1000-1009"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_TRUE(part->body == Pattern(kSize).substr(1000, 10));
    const std::string guesses[] = {"/upload/" + std::to_string(up.GetContentId()) + ".png", "/upload/1.png",
                                   "/upload/" + std::string(32, '0') + ".png"};
    for (const std::string& guess : guesses) {
        auto missed = client.Get(guess);
        ASSERT_TRUE(missed);
        EXPECT_EQ(missed->status, 404) << guess;
    }
}

TEST_F(UploadTest, AnUploadThatEndsShortLeavesNoFile) {
    UploadBehaviour behaviour;
    behaviour.closeAfterBytes = 10240;
    server().Upload().SetBehaviour(behaviour);
    Recorder recorder;
    TTcpUpload& up = NewUploader(recorder);
    Upload(up, MakeFile("cut.bin", 30000));
    ASSERT_TRUE(WaitForCompletion(recorder));
    EXPECT_EQ(recorder.Completion(), 0);
    // The server's thread removes the part once its connection has ended.
    EXPECT_TRUE(runtime_.PumpUntil([&] { return FilesIn(server().FilesFolder()).empty(); }));
}

// A peer of the upload server from a loopback address of its own (the connection's source).
class UploadPeer {
public:
    UploadPeer(int port, uint32_t address) : fd_(services::testing::ConnectFrom(port, address, 60)) {}
    ~UploadPeer() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& text) { return platform::net::SendAll(fd_, text.data(), text.size()); }
    // The server's first answer; empty when it closed without one.
    std::string Answer() {
        char buffer[64];
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    // True when the server closed the connection (each read waits at most a minute).
    bool ClosedByServer() {
        char c;
        return recv(fd_, &c, 1, 0) == 0;
    }

private:
    int fd_;
};

constexpr uint32_t kPeerA = platform::net::kLoopbackAddress;
constexpr uint32_t kPeerB = platform::net::kLoopbackAddress + 1;
constexpr uint32_t kPeerC = platform::net::kLoopbackAddress + 2;

// The accept loop survives a thread that cannot be started: that one connection is refused.
TEST_F(UploadTest, AConnectionWithoutAThreadIsRefusedAndTheServerGoesOn) {
    server().Upload().FailThreadStarts(1);
    UploadPeer refused(server().UploadPort(), kPeerA);
    ASSERT_TRUE(refused.Connected());
    EXPECT_TRUE(refused.ClosedByServer());
    UploadPeer served(server().UploadPort(), kPeerA);
    ASSERT_TRUE(served.Send("txt;3"));
    EXPECT_EQ(served.Answer(), "1;0;ready");
    EXPECT_EQ(server().Upload().Received().size(), 1u);
}

TEST_F(UploadTest, ConnectionsWithoutAHeaderInTimeAreClosed) {
    services::UploadLimits limits;
    limits.headerTimeoutMs = 200;
    server().Upload().SetLimits(limits);
    for (const char* sent : {"", "jpg", "jpg;"}) {
        SCOPED_TRACE(std::string("sent \"") + sent + "\"");
        UploadPeer peer(server().UploadPort(), kPeerA);
        ASSERT_TRUE(peer.Connected());
        if (*sent) {
            ASSERT_TRUE(peer.Send(sent));
        }
        EXPECT_TRUE(peer.ClosedByServer());
    }
}

// Connections whose header has not come are capped in all and per address; those whose header
// has come are capped apart (senders refused at their header and coming straight back wait
// among the first only).
TEST_F(UploadTest, ConnectionsAreCappedPerServerAndPerPeerAddress) {
    services::UploadLimits limits;
    limits.maxConnections = 2;
    limits.sessionPlaces = 0;
    limits.maxPerPeer = 1;
    limits.yieldAfterMs = 600000;  // the caps alone: no one is old enough to make room
    server().Upload().SetLimits(limits);
    const int port = server().UploadPort();
    UploadPeer first(port, kPeerA);  // holds its place without a header
    ASSERT_TRUE(first.Connected());
    UploadPeer samePeer(port, kPeerA);
    ASSERT_TRUE(samePeer.Connected());
    EXPECT_TRUE(samePeer.ClosedByServer()) << "a second connection of one address";
    UploadPeer otherPeer(port, kPeerB);
    ASSERT_TRUE(otherPeer.Send("txt;3"));
    EXPECT_EQ(otherPeer.Answer(), "1;0;ready");
    UploadPeer third(port, kPeerC);
    ASSERT_TRUE(third.Connected());
    UploadPeer fourth(port, kPeerC + 1);
    ASSERT_TRUE(fourth.Connected());
    EXPECT_TRUE(fourth.ClosedByServer()) << "past the server's cap of connections without a header";
    ASSERT_TRUE(third.Send("txt;3"));
    EXPECT_EQ(third.Answer(), "1;0;ready");
    UploadPeer fifth(port, kPeerC + 1);
    ASSERT_TRUE(fifth.Send("txt;3"));
    EXPECT_EQ(fifth.Answer(), "3;0;too many uploads") << "past the server's cap of uploads";
}

// Every 127.x address reaches the listener, so senders without a session from any number of
// addresses are one crowd: however fast they send, they take only the places not kept for
// sessions, and a signed-in client is served beside them (also while more of them wait for
// their header); further senders without a session are refused at their header.
TEST_F(UploadTest, SendersWithoutASessionFromManyAddressesLeaveSessionsTheirPlaces) {
    services::UploadLimits limits;
    limits.maxConnections = 8;
    limits.sessionPlaces = 2;
    limits.maxPerPeer = 2;
    limits.usefulBytesPerSecond = 0;  // every sender counts as fast enough: nobody makes room
    server().Upload().SetLimits(limits);
    server().Im().AddAccount("sender", "secret-pass");
    services::testing::FrameClient im(server().ImPort());
    const std::string session = im.SignIn("sender", "secret-pass").Text("session");
    ASSERT_FALSE(session.empty());
    const int port = server().UploadPort();
    std::vector<std::unique_ptr<UploadPeer>> crowd;
    std::vector<std::string> answers;
    for (uint32_t address = kPeerB; address < kPeerB + 4; ++address) {
        for (int i = 0; i < 2; ++i) {
            crowd.push_back(std::make_unique<UploadPeer>(port, address));
            ASSERT_TRUE(crowd.back()->Send("txt;100000"));
            answers.push_back(crowd.back()->Answer());
        }
    }
    const std::vector<std::string> expected = {"1;0;ready", "1;0;ready", "1;0;ready",           "1;0;ready",
                                               "1;0;ready", "1;0;ready", "3;0;too many uploads", "3;0;too many uploads"};
    EXPECT_EQ(answers, expected);
    UploadPeer waitingA(port, kPeerB + 4), waitingB(port, kPeerB + 5);  // no header yet
    // Two uploads of the signed-in client at once: the places kept for sessions.
    UploadPeer first(port, kPeerA), second(port, kPeerA);
    for (UploadPeer* client : {&first, &second}) {
        ASSERT_TRUE(client->Send("txt;3;" + session));
        ASSERT_EQ(client->Answer(), "1;0;ready");
    }
    for (UploadPeer* client : {&first, &second}) {
        ASSERT_TRUE(client->Send("abc"));
        EXPECT_EQ(client->Answer().substr(0, 2), "2;");
    }
}

// A sender that stalls after its header, or in its data, is closed once the pause passes the
// limit, and its place goes to the next upload: stalled peers no longer lock an address out.
TEST_F(UploadTest, StalledSendersAreClosedAndGiveTheirPlaceBack) {
    services::UploadLimits limits;
    limits.maxPerPeer = 1;
    limits.bodyIdleTimeoutMs = 200;
    server().Upload().SetLimits(limits);
    const int port = server().UploadPort();
    struct Case {
        uint32_t peer;
        std::string sent;  // of the data
    };
    for (const Case& c : {Case{kPeerA, ""}, Case{kPeerB, "0123456789"}}) {
        SCOPED_TRACE("data sent: " + std::to_string(c.sent.size()));
        UploadPeer stalled(port, c.peer);
        ASSERT_TRUE(stalled.Send("txt;100"));
        ASSERT_EQ(stalled.Answer(), "1;0;ready");
        if (!c.sent.empty()) {
            ASSERT_TRUE(stalled.Send(c.sent));
        }
        EXPECT_TRUE(stalled.ClosedByServer());
    }
    EXPECT_TRUE(FilesIn(server().FilesFolder()).empty()) << "nothing kept of the stalled uploads";
    // The server lets the place go just after the close: the next one from that address is served.
    std::string answer;
    EXPECT_TRUE(services::testing::WaitUntil([&] {
        UploadPeer next(port, kPeerA);
        answer = next.Send("txt;3") ? next.Answer() : std::string();
        return answer == "1;0;ready";
    })) << answer;
}

// Past the address's cap the sender quiet the longest makes room for the next upload, long
// before its own time-out: stalled senders (after the header, or in the data) no longer lock
// every loopback client out.
TEST_F(UploadTest, QuietSendersMakeRoomForTheNextUpload) {
    services::UploadLimits limits;
    limits.maxPerPeer = 2;
    limits.bodyIdleTimeoutMs = 600000;  // their time-out plays no part
    limits.yieldAfterMs = 100;
    server().Upload().SetLimits(limits);
    const int port = server().UploadPort();
    UploadPeer afterHeader(port, kPeerA), inData(port, kPeerA);
    ASSERT_TRUE(afterHeader.Send("txt;100"));
    ASSERT_EQ(afterHeader.Answer(), "1;0;ready");
    ASSERT_TRUE(inData.Send("txt;100"));
    ASSERT_EQ(inData.Answer(), "1;0;ready");
    ASSERT_TRUE(inData.Send("0123456789"));
    // Each newcomer takes the place of the one heard from longest ago (a newcomer itself is
    // heard later than the stalled ones), and then uploads whole.
    std::vector<std::unique_ptr<UploadPeer>> newcomers;
    for (UploadPeer* stalled : {&afterHeader, &inData}) {
        SCOPED_TRACE(stalled == &afterHeader ? "after the header" : "in the data");
        ASSERT_TRUE(services::testing::WaitUntil([&] {
            auto next = std::make_unique<UploadPeer>(port, kPeerA);
            if (!next->Send("txt;3") || next->Answer() != "1;0;ready") return false;
            newcomers.push_back(std::move(next));
            return true;
        }));
        EXPECT_TRUE(stalled->ClosedByServer());
    }
    for (const auto& newcomer : newcomers) {
        ASSERT_TRUE(newcomer->Send("abc"));
        EXPECT_EQ(newcomer->Answer().substr(0, 2), "2;");
    }
    // The stalled uploads leave nothing once their threads have gone.
    EXPECT_TRUE(services::testing::WaitUntil([&] { return FilesIn(server().FilesFolder()).size() == 2; }));
}

// Stored bytes are capped per user and in all: uploads without a session share one owner's
// quota (the uploader sends none) and make room by their oldest files, a session's user has a
// quota of its own, an unknown session is refused, and a refused header leaves nothing on disk.
TEST_F(UploadTest, StoredBytesAreCappedPerUserAndInAll) {
    services::UploadLimits limits;
    limits.maxBytesPerUser = 100;
    limits.maxBytesInAll = 150;
    server().Upload().SetLimits(limits);
    server().Im().AddAccount("sender", "secret-pass");
    services::testing::FrameClient im(server().ImPort());
    const std::string session = im.SignIn("sender", "secret-pass").Text("session");
    ASSERT_FALSE(session.empty());
    const int port = server().UploadPort();
    // The answer to a whole upload of `size` bytes under `header`.
    const auto upload = [&](const std::string& header, size_t size) {
        UploadPeer peer(port, kPeerA);
        if (!peer.Send(header)) return std::string("not sent");
        const std::string ready = peer.Answer();
        if (ready != "1;0;ready") return ready;
        if (!peer.Send(std::string(size, 'u'))) return std::string("data not sent");
        return peer.Answer().substr(0, 2);
    };
    EXPECT_EQ(upload("txt;60", 60), "2;");
    EXPECT_EQ(upload("txt;60", 60), "2;") << "anonymous: 120 of 100, the older one makes room";
    EXPECT_EQ(upload("txt;80;" + session, 80), "2;") << "the user's own: 80 of 100, 140 of 150 in all";
    EXPECT_EQ(upload("txt;20;" + session, 20), "2;") << "in all: 160 of 150, the anonymous one makes room";
    EXPECT_EQ(upload("txt;5;" + session, 5), "3;0;quota exceeded") << "the user's own: 105 of 100";
    EXPECT_EQ(upload("txt;60", 60), "3;0;quota exceeded") << "in all: 160 of 150, nothing anonymous left";
    EXPECT_EQ(upload("txt;5;" + std::string(32, 'f'), 5), "3;0;bad session");
    size_t stored = 0;
    for (const auto& file : FilesIn(server().FilesFolder())) stored += std::filesystem::file_size(file);
    EXPECT_EQ(stored, 100u);
}


// Room for a file without a session is made only from its own sender's files, and never from
// the text of a leave message still waiting: a stranger's uploads remove neither another
// sender's file, nor a session's, nor a waiting message's text, and are refused once their own
// room is spent. The waiting text also outlives the files' time until it is delivered.
TEST_F(UploadTest, AStrangersUploadsTakeRoomOnlyFromItsOwnFiles) {
    services::UploadLimits limits;
    limits.maxBytesPerUser = 100;
    limits.anonymousKeepSeconds = 3600;
    server().Upload().SetLimits(limits);
    auto now = std::make_shared<std::atomic<long long>>(1700000000);
    server().Upload().SetWallClock([now] { return now->load(); });
    const int sender = server().Im().AddAccount("sender", "secret-pass");
    services::testing::FrameClient im(server().ImPort());
    const std::string session = im.SignIn("sender", "secret-pass").Text("session");
    ASSERT_FALSE(session.empty());
    const int port = server().UploadPort();
    // The content id of a whole upload from `peer`, 0 when refused.
    const auto upload = [&](uint32_t peer, const std::string& header, size_t size) {
        UploadPeer up(port, peer);
        if (!up.Send(header) || up.Answer() != "1;0;ready" || !up.Send(std::string(size, 'u'))) return 0;
        const std::string answer = up.Answer();
        return answer.rfind("2;", 0) == 0 ? std::atoi(answer.c_str() + 2) : 0;
    };
    httplib::Client http("127.0.0.1", server().HttpPort());
    const auto served = [&](int id, const char* extension) {
        const std::string url = server().Upload().RemoteUrl(id, extension);
        if (url.empty()) return false;
        auto r = http.Get(url.substr(url.find("/upload/")));
        return r && r->status == 200;
    };

    const int other = upload(kPeerB, "txt;30", 30);
    const int text = upload(kPeerA, "txt;30", 30);  // a leave message's text, from an older client
    const int picture = upload(kPeerA, "png;50;" + session, 50);
    ASSERT_TRUE(other && text && picture);
    const std::string notice = "type=2&from=" + std::to_string(sender) + "&to=10001&date=d&md5=&url=" +
                               httplib::detail::encode_query_param(server().Upload().RemoteUrl(text, "txt")) +
                               "&sessionid=" + session;
    auto stored = http.Post("/lmsg.php", notice, "application/x-www-form-urlencoded");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body;

    const int own = upload(kPeerA, "txt;20", 20);
    ASSERT_NE(own, 0);
    ++*now;
    EXPECT_NE(upload(kPeerA, "txt;30", 30), 0) << "its own older file makes room";
    EXPECT_EQ(upload(kPeerA, "txt;45", 45), 0) << "no room of its own is left";
    EXPECT_FALSE(served(own, "txt"));
    EXPECT_TRUE(served(other, "txt")) << "another sender's";
    EXPECT_TRUE(served(text, "txt")) << "the waiting message's text";
    EXPECT_TRUE(served(picture, "png")) << "the session's";

    // Past the files' time, those without a session go; the waiting message's text stays.
    *now += 3600;
    ASSERT_NE(upload(kPeerA, "txt;1", 1), 0);
    EXPECT_FALSE(served(other, "txt"));
    EXPECT_TRUE(served(text, "txt"));
    EXPECT_TRUE(served(picture, "png"));
}

// Each sender address has a share of the pool without a session: a stranger's address filling
// it makes room from its own oldest files and is then refused, and another address's uploads
// without a session still find room in the pool.
TEST_F(UploadTest, AnAddressHasAShareOfThePoolWithoutASession) {
    services::UploadLimits limits;
    limits.maxBytesPerUser = 100;
    limits.maxBytesPerAddress = 40;
    server().Upload().SetLimits(limits);
    const int port = server().UploadPort();
    // The content id of a whole upload from `peer`, 0 when refused.
    const auto upload = [&](uint32_t peer, const std::string& header, size_t size) {
        UploadPeer up(port, peer);
        if (!up.Send(header) || up.Answer() != "1;0;ready" || !up.Send(std::string(size, 'u'))) return 0;
        const std::string answer = up.Answer();
        return answer.rfind("2;", 0) == 0 ? std::atoi(answer.c_str() + 2) : 0;
    };
    std::string extension, data;
    const int first = upload(kPeerB, "txt;30", 30);
    ASSERT_NE(first, 0);
    const int second = upload(kPeerB, "txt;30", 30);
    ASSERT_NE(second, 0);
    EXPECT_FALSE(server().Upload().StoredFile(first, &extension, &data)) << "its own older file made room";
    EXPECT_EQ(upload(kPeerB, "txt;45", 45), 0) << "past its share";
    EXPECT_NE(upload(kPeerB + 1, "txt;40", 40), 0) << "another address, the pool's third file";
    EXPECT_NE(upload(kPeerA, "txt;30", 30), 0) << "and another";
    EXPECT_TRUE(server().Upload().StoredFile(second, &extension, &data));
}

// The uploader stores under the session it is given, in the header the server reads; without
// one it sends the header older senders send.
TEST_F(UploadTest, TheUploaderSendsItsSessionInTheHeader) {
    server().Im().AddAccount("sender", "secret-pass");
    services::testing::FrameClient im(server().ImPort());
    const std::string session = im.SignIn("sender", "secret-pass").Text("session");
    ASSERT_FALSE(session.empty());
    const std::string path = MakeFile("photo.jpg", 3000);
    for (const std::string& given : {session, std::string()}) {
        Recorder recorder;
        TTcpUpload& up = NewUploader(recorder);
        up.SetSession(given);
        Upload(up, path);
        ASSERT_TRUE(WaitForCompletion(recorder));
        EXPECT_EQ(recorder.Completion(), 1);
        EXPECT_EQ(LastConnection().header, given.empty() ? "jpg;3000" : "jpg;3000;" + session);
    }
}

// A sender is a session's user, else the address: one whose every connection sends at a useful
// rate holds its own share only. A signed-in client from the same address is served beside it;
// more from the address without a session are refused.
TEST_F(UploadTest, SendersFastEnoughHoldTheirOwnShareOnly) {
    services::UploadLimits limits;
    limits.maxPerPeer = 2;
    limits.usefulBytesPerSecond = 0;  // every sender counts as fast enough: nobody makes room
    server().Upload().SetLimits(limits);
    server().Im().AddAccount("sender", "secret-pass");
    services::testing::FrameClient im(server().ImPort());
    const std::string session = im.SignIn("sender", "secret-pass").Text("session");
    ASSERT_FALSE(session.empty());
    const int port = server().UploadPort();
    UploadPeer first(port, kPeerA), second(port, kPeerA);
    for (UploadPeer* sender : {&first, &second}) {
        ASSERT_TRUE(sender->Send("txt;100000"));
        ASSERT_EQ(sender->Answer(), "1;0;ready");
    }
    for (int round = 0; round < 3; ++round) {
        UploadPeer client(port, kPeerA);
        ASSERT_TRUE(client.Send("txt;3;" + session));
        ASSERT_EQ(client.Answer(), "1;0;ready") << round;
        ASSERT_TRUE(client.Send("abc"));
        EXPECT_EQ(client.Answer().substr(0, 2), "2;");
    }
    UploadPeer more(port, kPeerA);
    ASSERT_TRUE(more.Send("txt;3"));
    EXPECT_EQ(more.Answer(), "3;0;too many uploads");
}

// Past the address's cap a sender is judged by its rate, not by a whole second of silence:
// senders that drip a byte every few milliseconds make room for the next upload.
TEST_F(UploadTest, DrippingSendersMakeRoomByTheirRate) {
    services::UploadLimits limits;
    limits.maxPerPeer = 2;
    limits.bodyIdleTimeoutMs = 600000;
    limits.yieldAfterMs = 100;
    limits.usefulBytesPerSecond = 1000;
    server().Upload().SetLimits(limits);
    const int port = server().UploadPort();
    UploadPeer first(port, kPeerA), second(port, kPeerA);
    for (UploadPeer* dripper : {&first, &second}) {
        ASSERT_TRUE(dripper->Send("txt;100000"));
        ASSERT_EQ(dripper->Answer(), "1;0;ready");
    }
    std::unique_ptr<UploadPeer> newcomer;
    ASSERT_TRUE(services::testing::WaitUntil([&] {
        // Never a pause as long as the old rule's second: a byte from each before every try.
        first.Send("d");
        second.Send("d");
        auto next = std::make_unique<UploadPeer>(port, kPeerA);
        if (!next->Send("txt;3") || next->Answer() != "1;0;ready") return false;
        newcomer = std::move(next);
        return true;
    }));
    ASSERT_TRUE(newcomer->Send("abc"));
    EXPECT_EQ(newcomer->Answer().substr(0, 2), "2;");
    EXPECT_TRUE(first.ClosedByServer()) << "the dripper there longest made room";
}

// A header that finds the quota full takes the room of a reservation whose data comes slower
// than useful, and then of the oldest files stored without a session; such files also expire
// after their time (the server's wall clock is the test's). A session's files stay.
TEST_F(UploadTest, SlowReservationsAndOldFilesWithoutASessionMakeRoom) {
    services::UploadLimits limits;
    limits.maxBytesPerUser = 100;
    limits.yieldAfterMs = 100;
    limits.usefulBytesPerSecond = 1000;
    limits.bodyIdleTimeoutMs = 600000;
    limits.anonymousKeepSeconds = 3600;
    server().Upload().SetLimits(limits);
    auto now = std::make_shared<std::atomic<long long>>(1700000000);
    server().Upload().SetWallClock([now] { return now->load(); });
    server().Im().AddAccount("keeper", "secret-pass");
    services::testing::FrameClient im(server().ImPort());
    const std::string session = im.SignIn("keeper", "secret-pass").Text("session");
    ASSERT_FALSE(session.empty());
    const int port = server().UploadPort();
    // The content id of a whole upload, 0 when refused.
    const auto upload = [&](const std::string& header, size_t size) {
        UploadPeer peer(port, kPeerA);
        if (!peer.Send(header) || peer.Answer() != "1;0;ready" || !peer.Send(std::string(size, 'u'))) return 0;
        const std::string answer = peer.Answer();
        return answer.rfind("2;", 0) == 0 ? std::atoi(answer.c_str() + 2) : 0;
    };

    // One announces the whole quota and drips: the next upload gets its room.
    UploadPeer dripper(port, kPeerA);
    ASSERT_TRUE(dripper.Send("txt;100"));
    ASSERT_EQ(dripper.Answer(), "1;0;ready");
    ASSERT_TRUE(dripper.Send("d"));
    int first = 0;
    ASSERT_TRUE(services::testing::WaitUntil([&] { return (first = upload("txt;60", 60)) != 0; }));
    EXPECT_TRUE(dripper.ClosedByServer());
    EXPECT_EQ(server().Upload().ReclaimedSoFar().reservationsCut, 1);

    // The pool is full of files: the oldest go for the newcomer, the session's file stays.
    const int kept = upload("txt;50;" + session, 50);
    ASSERT_NE(kept, 0);
    ++*now;
    const int second = upload("txt;40", 40);
    ASSERT_NE(second, 0);
    ++*now;
    const int third = upload("txt;50", 50);
    ASSERT_NE(third, 0) << "60 + 40 stored: the oldest makes room";
    std::string extension, data;
    EXPECT_FALSE(server().Upload().StoredFile(first, &extension, &data));
    EXPECT_TRUE(server().Upload().StoredFile(second, &extension, &data));
    EXPECT_EQ(upload("txt;101", 101), 0) << "more than the whole quota is refused still";
    EXPECT_TRUE(server().Upload().StoredFile(second, &extension, &data)) << "nothing removed for it";

    // An hour on, the files without a session are gone: not served, then removed.
    httplib::Client http("127.0.0.1", server().HttpPort());
    const std::string url = server().Upload().RemoteUrl(third, "txt");
    ASSERT_EQ(http.Get(url.substr(url.find("/upload/")))->status, 200);
    *now += 3600;
    EXPECT_EQ(http.Get(url.substr(url.find("/upload/")))->status, 404);
    ASSERT_NE(upload("txt;1", 1), 0);
    EXPECT_FALSE(server().Upload().StoredFile(second, &extension, &data));
    EXPECT_FALSE(server().Upload().StoredFile(third, &extension, &data));
    EXPECT_TRUE(server().Upload().StoredFile(kept, &extension, &data));
    EXPECT_EQ(FilesIn(server().FilesFolder()).size(), 2u);
}

}  // namespace
