// Two clients end to end on one X display: the local services in this process, zhangwei (A)
// and lina (B) each in a chat_peer process with its own program folder.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/services/leave_service.h"
#include "outside/services/relay_server.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/base/process.h"
#include "platform/base/unique_fd.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kA = 10001, kB = 10002;
constexpr unsigned kMessageArrived = 590853;  // the buddy list tells its host: a chat waits
constexpr unsigned kPendingAdded = 394242;    // and: a fetched leave message waits
constexpr unsigned kFriendsLoaded = 328724;   // and: the friends are listed
const std::string kSaid = "你好，李娜，报价单见图";

// One client: its program folder and the chat_peer process, driven line by line.
class Peer {
public:
    Peer(services::Server& server, const char* account) : account_(account) {
        const fs::path dir(folder_.Path());
        fs::create_directory_symlink(fs::path(SUITE_PROGRAM_DIR) / "skins", dir / "skins");
        for (const char* module : {"palbook.so", "palaver.so", "presence.so", "ferryboard.so", "smileys.so"})
            fs::create_symlink(fs::path(SUITE_PROGRAM_DIR) / module, dir / module);
        std::ofstream cfg(dir / "syscfg.xml", std::ios::binary);
        const std::string http = "127.0.0.1:" + std::to_string(server.HttpPort());
        cfg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug></param><cfgsrv><host>" << http
            << "</host><debughost>" << http << "</debughost></cfgsrv><imsrv><host>127.0.0.1:" << server.ImPort()
            << "</host></imsrv></lmr>\r\n";
        cfg.close();
        Start();
    }
    ~Peer() {
        if (pid_ <= 0) return;
        in_.Reset();  // end of input ends the peer
        if (!platform::WaitProcess(pid_, 20000)) {
            platform::TerminateProcessById(pid_);
            platform::WaitProcess(pid_, 5000);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The client started (again) in its folder; it says "ok signed-in" once signed in.
    void Start() {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        platform::UniqueFd childIn(toChild[0]), childOut(fromChild[1]);
        in_ = platform::UniqueFd(toChild[1]);
        out_ = platform::UniqueFd(fromChild[0]);
        platform::SpawnOptions options;
        options.nativeText = true;
        options.stdinFd = childIn.Get();
        options.stdoutFd = childOut.Get();
        ::setenv("CHAT_PEER_PASSWORD", "demo1234", 1);
        pid_ = platform::SpawnProcess(CHAT_PEER, {folder_.Path(), account_}, options);
        ::unsetenv("CHAT_PEER_PASSWORD");
    }
    // Until the client ended by itself (after "quit"), to be started again.
    bool Ended() {
        if (pid_ > 0 && !platform::WaitProcess(pid_, 30000)) return false;
        pid_ = -1;
        in_.Reset();
        out_.Reset();
        buffer_.clear();
        return true;
    }
    // The client killed by its pid (SIGKILL), as a crash ends it: nothing of it runs on. Its
    // folder stays for the next start.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        platform::WaitProcess(pid_, 20000);
        pid_ = -1;
        in_.Reset();
        out_.Reset();
        buffer_.clear();
    }

    const std::string& Folder() const { return folder_.Path(); }

    // The next line the peer writes; "" when none comes in time.
    std::string Line(int timeoutMs = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t eol = buffer_.find('\n');
            if (eol != std::string::npos) {
                std::string line = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::string();
            pollfd p{out_.Get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::string();
            char chunk[4096];
            const ssize_t n = ::read(out_.Get(), chunk, sizeof chunk);
            if (n <= 0) return std::string();
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Sends one command; its answer line.
    std::string Do(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(in_.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "error write";
        std::string answer = Line();
        if (std::getenv("CHAT_E2E_TRACE")) std::fprintf(stderr, "> %s\n< %s\n", command.c_str(), answer.c_str());
        return answer;
    }

private:
    std::string account_;
    platform::testing::ScopedTempFolder folder_;
    platform::UniqueFd in_, out_;
    int pid_ = -1;
    std::string buffer_;
};

std::string Id(int id) { return std::to_string(id); }

// The receives' temporaries in a folder (docs/wirelink-transfer.md); withBytes: only those that
// hold some of their bytes already.
size_t Temporaries(const std::string& folder, bool withBytes = false) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        n += entry.path().filename().string().rfind(".wlrecv-", 0) == 0 && (!withBytes || entry.file_size(ec) > 0);
    return n;
}

// A text as the stored RTF writes it: the double-byte characters as \'xx escapes.
std::string RtfEscaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x80 ? "\\'%02x" : "%c", c);
        out += hex;
    }
    return out;
}

// A solid picture in a colour the skins never use, so the screenshot shows where it is.
constexpr uint32_t kPictureColour = 0xFFFF00FF;
void WritePicture(const std::string& path) {
    std::vector<uint32_t> argb(48 * 32, kPictureColour);
    ASSERT_TRUE(platform::gfx::SaveOpaqueArgbPngNative(argb, 48, 32, path));
}

struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    // Pixels inside the rectangle that `match` accepts.
    template <class F>
    int Count(int left, int top, int right, int bottom, F match) const {
        int n = 0;
        for (int y = top; y < bottom && y < height; ++y)
            for (int x = left; x < right && x < width; ++x) n += match(argb[static_cast<size_t>(y * width + x)]) ? 1 : 0;
        return n;
    }
};

Screen ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    platform::gfx::Picture picture;
    Screen s;
    if (!platform::gfx::DecodePicture(bytes, picture)) return s;
    cairo_surface_t* surface = picture.Surface();
    cairo_surface_flush(surface);
    s.width = picture.Width();
    s.height = picture.Height();
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) s.argb.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
    return s;
}

class TwoClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.Started());
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under the virtual X server";
        {
            // The demo data holds a leave message from A to B: whether B's sign-in fetches it
            // before the roads begin is a matter of timing, so every road starts from none.
            std::lock_guard<std::mutex> g(services.server().StateMutex());
            ASSERT_EQ(sqlite3_exec(services.server().State(), "DELETE FROM leave_messages", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        a = std::make_unique<Peer>(services.server(), "zhangwei");
        b = std::make_unique<Peer>(services.server(), "lina");
        ASSERT_EQ(a->Line(), "ok signed-in");
        ASSERT_EQ(b->Line(), "ok signed-in");
    }
    void TearDown() override {
        if (a) a->Do("quit");
        if (b) b->Do("quit");
        a.reset();
        b.reset();
    }

    services::testing::ScopedServices services;
    platform::testing::ScopedTempFolder files;
    std::unique_ptr<Peer> a, b;
};

TEST_F(TwoClientsTest, TextEmoticonAndPictureReachAClosedWindowThroughTheBuddyList) {
    const std::string picture = files.Path() + "/offer.png";
    WritePicture(picture);

    // A opens B's chat as the buddy list's double click does; B has no window yet.
    ASSERT_EQ(a->Do("open " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("wait-window " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("type " + Id(kB) + " " + kSaid), "ok");
    ASSERT_EQ(a->Do("emoticon " + Id(kB) + " 1"), "ok");
    ASSERT_EQ(a->Do("picture " + Id(kB) + " " + picture), "ok");
    ASSERT_EQ(a->Do("send " + Id(kB)), "ok");
    const std::string sent = a->Do("wait-view " + Id(kB) + " " + kSaid);
    ASSERT_EQ(sent.rfind("ok ", 0), 0u) << sent;
    EXPECT_GE(std::atoi(sent.c_str() + 3), 2) << "the emoticon and the picture show on the sender's side: " << sent;

    // B's buddy list holds the chat and tells its host; the host's tray shows the notifier with
    // A's line, and B opens the chat from there.
    ASSERT_EQ(b->Do("wait-notice " + std::to_string(kMessageArrived)), "ok");
    EXPECT_EQ(b->Do("view " + Id(kA)).rfind("error", 0), 0u) << "no window before B opens it";
    const std::string waiting = b->Do("notifier");
    EXPECT_EQ(waiting.rfind("ok 待处理消息：(1)人|", 0), 0u) << waiting;
    EXPECT_NE(waiting.find("| (1条) " + Id(kA) + "("), std::string::npos) << waiting;
    ASSERT_EQ(b->Do("notifier-open " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("wait-window " + Id(kA)), "ok");
    const std::string shown = b->Do("wait-view " + Id(kA) + " " + kSaid);
    ASSERT_EQ(shown.rfind("ok ", 0), 0u) << shown;
    EXPECT_GE(std::atoi(shown.c_str() + 3), 2) << "emoticon and picture at the receiver: " << shown;

    // Both sides keep the message in their history.
    for (auto [peer, friendId] : {std::pair{a.get(), kB}, std::pair{b.get(), kA}}) {
        const std::string rows = peer->Do("history " + Id(friendId));
        ASSERT_EQ(rows.rfind("ok ", 0), 0u) << rows;
        const int n = std::atoi(rows.c_str() + 3);
        ASSERT_EQ(n, 1) << "history of " << friendId;
        const std::string row = peer->Line();
        EXPECT_EQ(row.rfind(Id(kA) + " ", 0), 0u) << "sent by A: " << row;
        EXPECT_NE(row.find(RtfEscaped(kSaid)), std::string::npos) << row;
        EXPECT_NE(row.find("<sysflag>1</sysflag><sysid>1</sysid>"), std::string::npos) << "the emoticon: " << row;
        EXPECT_NE(row.find(".png</name><sysflag>0</sysflag>"), std::string::npos) << "the picture: " << row;
    }

    // With B's window open, a reply shows at once on A's side.
    ASSERT_EQ(b->Do("type " + Id(kA) + " 收到，谢谢"), "ok");
    ASSERT_EQ(b->Do("send " + Id(kA)), "ok");
    EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 收到，谢谢").rfind("ok", 0), 0u);

    // A file saved and a second one offered, so the picture shows the notices and a row.
    const std::string doc = files.Path() + "/price.txt", doc2 = files.Path() + "/spec.txt";
    std::ofstream(doc, std::ios::binary) << "RC 0603 10K 0.002\r\n";
    std::ofstream(doc2, std::ios::binary) << "spec\r\n";
    ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + doc), "ok");
    ASSERT_EQ(b->Do("saveas " + Id(kA) + " " + b->Folder() + "/price.txt"), "ok");
    ASSERT_EQ(b->Do("wait-view " + Id(kA) + " 接收文件(price.txt)成功").rfind("ok", 0), 0u);
    ASSERT_EQ(a->Do("wait-view " + Id(kB) + " 发送文件（price.txt）成功").rfind("ok", 0), 0u);
    // The received file's "打开文件夹" shows it in its folder: the folder itself, or the file
    // selected where the desktop's file manager can select.
    const std::string opened = b->Do("open-folder " + Id(kA));
    ASSERT_EQ(opened.rfind("ok ", 0), 0u) << opened;
    const std::string target = opened.substr(opened.rfind('|') + 1);
    EXPECT_TRUE(target == b->Folder() || target == b->Folder() + "/price.txt") << opened;
    // B's history viewer holds the whole conversation, in order.
    const std::string viewer = b->Do("history-viewer " + Id(kA));
    ASSERT_EQ(viewer.rfind("ok ", 0), 0u) << viewer;
    EXPECT_GE(std::atoi(viewer.c_str() + 3), 2) << "the emoticon and the picture: " << viewer;
    EXPECT_LT(viewer.find(kSaid), viewer.find("收到，谢谢")) << viewer;
    EXPECT_NE(viewer.find("收到，谢谢"), std::string::npos) << viewer;
    ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + doc2), "ok");
    ASSERT_EQ(b->Do("wait-rows " + Id(kA) + " 1"), "ok");

    // Both windows side by side on the display, the main windows put away, taken as one picture.
    ASSERT_EQ(a->Do("hide-main"), "ok");
    ASSERT_EQ(b->Do("hide-main"), "ok");
    ASSERT_EQ(a->Do("move " + Id(kB) + " 20 40"), "ok");
    ASSERT_EQ(b->Do("move " + Id(kA) + " 700 40"), "ok");
    // The picture itself comes apart from the message, later on a loaded machine: B shows it once
    // it is there.
    const std::string arrived = b->Do("wait-object " + Id(kA) + " 1 /recv/");
    ASSERT_EQ(arrived.rfind("ok", 0), 0u) << "the picture never reached B: " << arrived;
    b->Do("view " + Id(kA));  // lets B paint at its new place
    a->Do("view " + Id(kB));
    fs::create_directories(SUITE_ARTIFACTS_DIR);
    const std::string shot = std::string(SUITE_ARTIFACTS_DIR) + "/chat_two_clients.png";
    ASSERT_EQ(a->Do("screenshot " + shot), "ok");
    const Screen screen = ReadPng(shot);
    ASSERT_GT(screen.width, 0);
    const auto picture_ = [](uint32_t p) { return (p & 0xFFFFFF) == (kPictureColour & 0xFFFFFF); };
    const auto bluish = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
        return bl > r + 40 && bl > g;
    };
    const auto white = [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; };
    struct Area {
        const char* who;
        int left, top;
    };
    for (const Area& w : {Area{"A", 20, 40}, Area{"B", 700, 40}}) {
        const int right = w.left + 542, bottom = w.top + 488;
        // The sent picture, whole, in each message view; the skin's blue frame; the white views.
        EXPECT_GE(screen.Count(w.left, w.top, right, bottom, picture_), 1000) << w.who;
        EXPECT_GT(screen.Count(w.left, w.top, right, w.top + 92, bluish), 542 * 92 / 4) << w.who;
        EXPECT_GT(screen.Count(w.left, w.top + 92, right - 142, bottom - 203, white), 400 * 100) << w.who;
        // The transfer list's room under its one row (the list from (W - 142, 92) down to the
        // toolbar, the row 80 high): the chat's own light ground, no column of wallpaper blue.
        EXPECT_EQ(screen.Count(right - 141, w.top + 92 + 80, right - 1, bottom - 203, bluish), 0) << w.who;
    }
}

}  // namespace

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Bytes of every value, in an order that shows any shift, reorder or cut.
std::string Sample(size_t size, unsigned seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<char>(seed >> 16);
    }
    return data;
}

TEST_F(TwoClientsTest, FilesArriveByteForByteDirectlyAndThroughTheRelay) {
    ASSERT_EQ(a->Do("open " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("wait-window " + Id(kB)), "ok");
    ASSERT_EQ(b->Do("open " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("wait-window " + Id(kA)), "ok");

    // A cancel in the middle of a transfer, by either end: A's stream stalls halfway and one side
    // cancels its row. The other side's window says so (and A's own, when A cancels), both rows
    // go, no notice of a failure, and B keeps no part of the file. Under way the bytes are under
    // a temporary name beside the chosen one (docs/wirelink-transfer.md), never under that name.
    const auto arriving = [&] { return Temporaries(b->Folder(), true) > 0; };
    const auto temporaries = [&] { return Temporaries(b->Folder()); };
    struct Cancel {
        const char* name;
        Peer* canceller;
        Peer* told;
        int toldAbout;
        const char* notice;
    };
    for (const Cancel& c : {Cancel{"catalogue.pdf", b.get(), a.get(), kB, "好友停止接收文件(catalogue.pdf)"},
                            Cancel{"samples.zip", a.get(), b.get(), kA, "好友取消发送文件(samples.zip)"}}) {
        SCOPED_TRACE(c.name);
        const std::string source = files.Path() + "/" + c.name, saved = b->Folder() + "/" + c.name;
        std::ofstream(source, std::ios::binary) << Sample(400 * 1024 + 1, 3);
        ASSERT_EQ(a->Do("stall-direct"), "ok");
        ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + source), "ok");
        ASSERT_EQ(b->Do("saveas " + Id(kA) + " " + saved), "ok");
        ASSERT_TRUE(services::testing::WaitUntil(arriving, 30000)) << "under way";
        EXPECT_FALSE(fs::exists(saved)) << "named under way";
        ASSERT_EQ(c.canceller->Do("refuse " + Id(c.canceller == a.get() ? kB : kA)), "ok");
        EXPECT_EQ(c.told->Do("wait-view " + Id(c.toldAbout) + " " + c.notice).rfind("ok", 0), 0u);
        // The sender's own cancel says so in the sender's own chat too.
        if (c.canceller == a.get()) {
            EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 您取消了发送文件(" + c.name + ")").rfind("ok", 0), 0u);
        }
        EXPECT_EQ(a->Do("wait-rows " + Id(kB) + " 0"), "ok");
        EXPECT_EQ(b->Do("wait-rows " + Id(kA) + " 0"), "ok");
        EXPECT_TRUE(services::testing::WaitUntil([&] { return temporaries() == 0; }, 30000)) << "no partial file";
        EXPECT_FALSE(fs::exists(saved));
        ASSERT_EQ(a->Do("stall-direct 0"), "ok");
        for (auto [peer, friendId] : {std::pair{a.get(), kB}, std::pair{b.get(), kA}})
            EXPECT_EQ(peer->Do("view " + Id(friendId)).find("失败"), std::string::npos);
    }

    struct Road {
        const char* name;
        bool refuseDirect;  // B's direct-delivery listener closed first: the relay carries it
        size_t size;
    };
    unsigned seed = 7;
    for (const Road& road : {Road{"quote.xls", false, 300 * 1024 + 7}, Road{"drawing.dwg", true, 700 * 1024 + 3}}) {
        SCOPED_TRACE(road.name);
        const std::string source = files.Path() + "/" + road.name;
        const std::string saved = b->Folder() + "/saved_" + road.name;
        const std::string data = Sample(road.size, seed++);
        std::ofstream(source, std::ios::binary) << data;
        if (road.refuseDirect) {
            ASSERT_EQ(b->Do("refuse-direct"), "ok");
        }

        services::RelayServer& relay = services.server().Relay();
        const int pairsBefore = relay.PairsJoined();
        const long long bytesBefore = relay.BytesForwarded();
        ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + source), "ok");
        ASSERT_EQ(b->Do("saveas " + Id(kA) + " " + saved), "ok");
        const std::string received = std::string("接收文件(") + "saved_" + road.name + ")成功";
        const std::string sent = std::string("发送文件（") + road.name + "）成功";
        EXPECT_EQ(b->Do("wait-view " + Id(kA) + " " + received).rfind("ok", 0), 0u);
        EXPECT_EQ(a->Do("wait-view " + Id(kB) + " " + sent).rfind("ok", 0), 0u);
        EXPECT_TRUE(Bytes(saved) == data) << "byte for byte: " << Bytes(saved).size() << " of " << data.size();
        if (road.refuseDirect) {
            EXPECT_GT(relay.PairsJoined(), pairsBefore);
            EXPECT_GE(relay.BytesForwarded() - bytesBefore, static_cast<long long>(data.size()));
        } else {
            EXPECT_EQ(relay.PairsJoined(), pairsBefore) << "went directly";
        }
    }

    // B refuses the next offer: A's window says so and both rows go.
    const std::string refused = files.Path() + "/refused.txt";
    std::ofstream(refused, std::ios::binary) << "no\r\n";
    ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + refused), "ok");
    ASSERT_EQ(b->Do("wait-rows " + Id(kA) + " 1"), "ok");
    ASSERT_EQ(b->Do("refuse " + Id(kA)), "ok");
    EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 好友停止接收文件(refused.txt)").rfind("ok", 0), 0u);
    EXPECT_EQ(a->Do("wait-rows " + Id(kB) + " 0"), "ok");
    EXPECT_EQ(b->Do("wait-rows " + Id(kA) + " 0"), "ok");
    EXPECT_FALSE(fs::exists(b->Folder() + "/refused.txt"));

    // B goes offline with an offer waiting: A's window says so and its row goes.
    ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + refused), "ok");
    ASSERT_EQ(b->Do("wait-rows " + Id(kA) + " 1"), "ok");
    ASSERT_EQ(a->Do("wait-rows " + Id(kB) + " 1"), "ok");
    ASSERT_EQ(b->Do("quit"), "ok");
    b.reset();
    EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 你的好友已下线，发送（接收）文件失败").rfind("ok", 0), 0u);
    EXPECT_EQ(a->Do("wait-rows " + Id(kB) + " 0"), "ok");
}

// B's client is killed (SIGKILL by its pid) while a file from A is under way, and started again
// in its folder. A's chat says the friend went offline and the file failed, and its row goes; B's
// next start leaves no part of the file, and no offer of it comes back to B: a text A sends
// after B's sign-in arrives, and neither side shows a transfer row.
TEST_F(TwoClientsTest, AFileCutByTheReceiversCrashIsNotOfferedAgainAfterTheRestart) {
    ASSERT_EQ(a->Do("open " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("wait-window " + Id(kB)), "ok");
    ASSERT_EQ(b->Do("open " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("wait-window " + Id(kA)), "ok");
    const std::string source = files.Path() + "/big60.bin", saved = b->Folder() + "/big60.bin";
    std::ofstream(source, std::ios::binary) << Sample(600 * 1024 + 5, 11);
    ASSERT_EQ(a->Do("stall-direct"), "ok");
    ASSERT_EQ(a->Do("sendfile " + Id(kB) + " " + source), "ok");
    ASSERT_EQ(b->Do("saveas " + Id(kA) + " " + saved), "ok");
    ASSERT_TRUE(services::testing::WaitUntil([&] { return Temporaries(b->Folder(), true) > 0; }, 30000)) << "under way";

    b->Kill();
    EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 你的好友已下线，发送（接收）文件失败").rfind("ok", 0), 0u);
    EXPECT_EQ(a->Do("wait-rows " + Id(kB) + " 0"), "ok");
    // The stalled stream ended with B (cancelled, or broken): whatever A does about it is done
    // before B is back.
    ASSERT_EQ(a->Do("wait-sends-over"), "ok");
    ASSERT_EQ(a->Do("stall-direct 0"), "ok");

    b->Start();
    ASSERT_EQ(b->Line(), "ok signed-in");
    EXPECT_TRUE(services::testing::WaitUntil([&] { return Temporaries(b->Folder()) == 0; }, 30000)) << "no partial file";
    ASSERT_EQ(b->Do("open " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("wait-window " + Id(kA)), "ok");
    ASSERT_EQ(a->Do("type " + Id(kB) + " after the restart"), "ok");
    ASSERT_EQ(a->Do("send " + Id(kB)), "ok");
    EXPECT_EQ(b->Do("wait-view " + Id(kA) + " after the restart").rfind("ok", 0), 0u);
    EXPECT_EQ(b->Do("wait-rows " + Id(kA) + " 0"), "ok") << "the failed file was offered again";
    EXPECT_EQ(a->Do("wait-rows " + Id(kB) + " 0"), "ok");
    EXPECT_FALSE(fs::exists(saved));
}

}  // namespace

namespace {

// B sends a picture and closes her client while it is on its way; she starts again and signs
// in. A's broken picture says in words that it did not come; a click while B is away says she is
// not online; once she is back, a click (the press the words name) brings it through the relay
// from her copy, which her history says she sent to A. Nothing says she no longer has it.
TEST_F(TwoClientsTest, APictureCutOffByItsSendersQuitComesWhenAskedOnceSheIsBack) {
    const std::string picture = files.Path() + "/cut.png";
    WritePicture(picture);
    ASSERT_EQ(a->Do("open " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("wait-window " + Id(kB)), "ok");
    ASSERT_EQ(b->Do("open " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("wait-window " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("stall-direct objects"), "ok");
    ASSERT_EQ(b->Do("type " + Id(kA) + " 看这张图"), "ok");
    ASSERT_EQ(b->Do("picture " + Id(kA) + " " + picture), "ok");
    ASSERT_EQ(b->Do("send " + Id(kA)), "ok");
    ASSERT_EQ(a->Do("wait-view " + Id(kB) + " 看这张图").rfind("ok", 0), 0u);
    const std::string recv = a->Folder() + "/users/image/recv";
    ASSERT_TRUE(services::testing::WaitUntil([&] { return Temporaries(recv, true) > 0; }, 30000)) << "under way";

    ASSERT_EQ(b->Do("quit"), "ok");
    ASSERT_TRUE(b->Ended());
    const std::string broken = a->Do("wait-object " + Id(kB) + " 0 /receiving_fail.png");
    ASSERT_EQ(broken.rfind("ok ", 0), 0u) << broken;
    EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 对方发送的图片未能收到，单击图片可重新接收。").rfind("ok", 0), 0u);
    ASSERT_EQ(a->Do("wait-offline " + Id(kB)), "ok");
    // A's chat alone in view, where the pointer can reach the picture.
    ASSERT_EQ(a->Do("hide-main"), "ok");
    ASSERT_EQ(a->Do("move " + Id(kB) + " 20 40"), "ok");
    a->Do("view " + Id(kB));  // lets it paint at its new place
    ASSERT_EQ(a->Do("click-object " + Id(kB) + " 0"), "ok");
    EXPECT_EQ(a->Do("wait-view " + Id(kB) + " 请在对方上线后再单击图片").rfind("ok", 0), 0u);

    b->Start();
    ASSERT_EQ(b->Line(), "ok signed-in");
    ASSERT_EQ(a->Do("wait-online " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("click-object " + Id(kB) + " 0"), "ok");
    const std::string fetched = a->Do("wait-object " + Id(kB) + " 0 /recv/");
    ASSERT_EQ(fetched.rfind("ok ", 0), 0u) << fetched << "\n" << a->Do("view " + Id(kB));
    EXPECT_TRUE(Bytes(fetched.substr(3)) == Bytes(picture)) << "the picture as B sent it: " << fetched;
    EXPECT_EQ(a->Do("view " + Id(kB)).find("对方已没有这张图片"), std::string::npos);
}

TEST_F(TwoClientsTest, AMessageToAnOfflineFriendWaitsForTheNextSignIn) {
    const std::string picture = files.Path() + "/sample.png";
    WritePicture(picture);
    const std::string left = "李娜，明天上午来厂里看样品";
    ASSERT_EQ(b->Do("quit"), "ok");
    b.reset();
    ASSERT_EQ(a->Do("wait-offline " + Id(kB)), "ok");

    ASSERT_EQ(a->Do("open " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("wait-window " + Id(kB)), "ok");
    ASSERT_EQ(a->Do("type " + Id(kB) + " " + left), "ok");
    ASSERT_EQ(a->Do("picture " + Id(kB) + " " + picture), "ok");
    ASSERT_EQ(a->Do("send " + Id(kB)), "ok");
    const std::string sent = a->Do("wait-view " + Id(kB) + " " + left);
    ASSERT_EQ(sent.rfind("ok", 0), 0u) << sent;
    EXPECT_EQ(sent.find("未能发出"), std::string::npos) << sent;
    ASSERT_TRUE(services::testing::WaitUntil(
        [&] { return services::StoredLeaveMessages(services.server(), kA, kB).size() == 1; }, 30000))
        << "the leave message is stored";

    // B signs in again: the buddy list fetches the leave message and holds it until B opens it.
    b = std::make_unique<Peer>(services.server(), "lina");
    ASSERT_EQ(b->Line(), "ok signed-in");
    ASSERT_EQ(b->Do("wait-notice " + std::to_string(kPendingAdded)), "ok") << b->Do("notices");
    ASSERT_EQ(b->Do("open " + Id(kA)), "ok");
    ASSERT_EQ(b->Do("wait-window " + Id(kA)), "ok");
    const std::string shown = b->Do("wait-view " + Id(kA) + " " + left);
    ASSERT_EQ(shown.rfind("ok ", 0), 0u) << shown;
    EXPECT_GE(std::atoi(shown.c_str() + 3), 1) << "the picture's placeholder: " << shown;
    const std::string viewer = b->Do("history-viewer " + Id(kA));
    EXPECT_NE(viewer.find(left), std::string::npos) << "B's history holds the leave message: " << viewer;

    // The picture waits behind its click placeholder. With both windows side by side, a click
    // on the placeholder in B's window fetches the object, and the picture takes its place.
    ASSERT_EQ(a->Do("hide-main"), "ok");
    ASSERT_EQ(b->Do("hide-main"), "ok");
    ASSERT_EQ(a->Do("move " + Id(kB) + " 20 40"), "ok");
    ASSERT_EQ(b->Do("move " + Id(kA) + " 700 40"), "ok");
    const std::string placeholder = b->Do("objects " + Id(kA));
    ASSERT_EQ(placeholder.find('|'), std::string::npos) << "one object: " << placeholder;
    ASSERT_EQ(placeholder.rfind("ok ", 0), 0u) << placeholder;
    ASSERT_EQ(placeholder.substr(placeholder.size() - std::strlen("/receiving_click.png")), "/receiving_click.png")
        << placeholder;
    const std::string shot = std::string(SUITE_ARTIFACTS_DIR) + "/chat_leave_click.png";
    fs::create_directories(SUITE_ARTIFACTS_DIR);
    const auto pictureInB = [&] {
        if (b->Do("screenshot " + shot) != "ok") return -1;
        return ReadPng(shot).Count(700, 40, 700 + 542, 40 + 488, [](uint32_t p) {
            return (p & 0xFFFFFF) == (kPictureColour & 0xFFFFFF);
        });
    };
    EXPECT_EQ(pictureInB(), 0) << "not fetched before the click";
    ASSERT_EQ(b->Do("click-object " + Id(kA) + " 0"), "ok");
    const std::string fetched = b->Do("wait-object " + Id(kA) + " 0 /recv/");
    ASSERT_EQ(fetched.rfind("ok ", 0), 0u) << fetched;
    EXPECT_TRUE(Bytes(fetched.substr(3)) == Bytes(picture)) << "the object as A sent it: " << fetched;
    int pixels = 0;
    EXPECT_TRUE(services::testing::WaitUntil([&] { return (pixels = pictureInB()) >= 1000; }, 15000))
        << "the picture shows in B's view: " << pixels << " pixels";
    EXPECT_EQ(b->Do("objects " + Id(kA)), fetched) << "the picture replaced the placeholder";

    // Fetched once: the next sign-in brings nothing again.
    ASSERT_EQ(b->Do("quit"), "ok");
    b = std::make_unique<Peer>(services.server(), "lina");
    ASSERT_EQ(b->Line(), "ok signed-in");
    ASSERT_EQ(b->Do("wait-notice " + std::to_string(kFriendsLoaded)), "ok");
    EXPECT_EQ(b->Do("wait-notice " + std::to_string(kPendingAdded) + " 5000"), "error no notice");
}

}  // namespace
