/*
 * Runs one LMR client for a test out of a temporary folder and talks to it over a Unix socket. The
 * constructor fills the folder, points its configuration at the test server's ports and starts
 * listening before any program runs; StartLmr then spawns LMR with the socket's path in its
 * environment and accepts the connection as the probe. Queries go through Ask, whose answer lines
 * are split by Fields into windows, trees and focus. Input goes through the X display instead, and
 * its effect is awaited by polling the probe with Until. An installed client starts nothing
 * itself: Launch runs a program and AwaitClient takes the connection. Once an exchange fails the
 * probe is closed, and queries give empty results until a new connection is accepted.
 */
#include "tests_journey/journey_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "palbook/screenshot_command.h"
#include "platform/base/process.h"
#include "platform/base/unique_fd.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace journey {

namespace {

namespace fs = std::filesystem;

// Bounds three waits: for a spawned client to connect, for one whole answer, and for an old client
// to end.
constexpr int kAnswerTimeoutMs = 20000;
// What the client makes or keeps in its own folder; everything else of the build's program
// folder is linked in.
const std::set<std::string> kOwnEntries = {"syscfg.xml", "users",     "upgrade", "plugin",
                                           "lmr_log.txt", "probe.sock", "config",  "Poster.log"};

// Splits an answer line at tabs and undoes its backslash escapes in the same pass, so an escaped
// tab stays inside its field. A backslash before any other character yields that character, and
// one at the very end of the line is kept. There is at least one field, even for an empty line: a
// real tab between "a" and "b\tc" (backslash and t) gives two fields, the second holding a tab.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            out.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out.back() += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Text that is not a number gives 0, not an error.
int Int(const std::string& s) { return std::atoi(s.c_str()); }
// Handles travel as decimal text in both directions: the requests build them with std::to_string.
uintptr_t Handle(const std::string& s) { return static_cast<uintptr_t>(std::strtoull(s.c_str(), nullptr, 10)); }
// Reads four fields from `at` on, in the order left, top, right, bottom, without a bounds check:
// callers compare the field count first.
ScreenRect RectAt(const std::vector<std::string>& f, size_t at) {
    return {Int(f[at]), Int(f[at + 1]), Int(f[at + 2]), Int(f[at + 3])};
}

// dockyard's list of one bar: rows "id|type|priority|tips|parameter|module|name|logo".
void WriteBar(const fs::path& program, const std::string& bar, const std::vector<std::string>& rows) {
    const fs::path folder = program / "plugin" / bar;
    fs::create_directories(folder);
    std::ofstream out(folder / (bar + ".xml"), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lmr>\n";
    for (const std::string& row : rows) {
        // Cuts the row at its bars; the last piece has no bar after it and is added separately.
        // "2|1|1|Marketing||||sysicon/ppt.png" gives id 2, type 1, priority 1, tips "Marketing",
        // three empty fields and the logo. The resize pads a shorter row with empty fields, so
        // that f[7] exists.
        std::vector<std::string> f;
        size_t from = 0;
        for (size_t bar_at; (bar_at = row.find('|', from)) != std::string::npos; from = bar_at + 1)
            f.push_back(row.substr(from, bar_at - from));
        f.push_back(row.substr(from));
        f.resize(8);
        const fs::path logoFolder = folder / (f[0] + "_1_1");
        fs::create_directories(logoFolder);
        // A logo that cannot be linked does not stop the list from being written.
        std::error_code ignored;
        fs::create_symlink(fs::path(SUITE_PROGRAM_DIR) / "skins/blue" / f[7], logoFolder / "logo.png", ignored);
        out << "<row><id>" << f[0] << "</id><title></title><describe>" << f[3] << "</describe><priority>" << f[2]
            << "</priority><plgcls>0</plgcls><name>" << f[6] << "</name><type>" << f[1] << "</type><parameter>" << f[4]
            << "</parameter><logo_url>http://127.0.0.1/logo/logo.png</logo_url><module_name>" << f[5]
            << "</module_name><version>1</version><last_modify_time>1</last_modify_time></row>\n";
    }
    out << "</lmr>\n";
}

// A program started on the X display `display` names (":5"); empty: the one DISPLAY names.
int SpawnOn(const std::string& display, const std::string& program, const platform::SpawnOptions& options,
            const std::vector<std::string>& args = {}) {
    // A child inherits the environment as it is when spawned, so DISPLAY is switched just around
    // the spawn. The old value is copied first, because setenv may invalidate the pointer getenv
    // returned; a variable that was not set is removed again rather than left empty.
    const char* ours = std::getenv("DISPLAY");
    const std::string ownDisplay = ours ? ours : "";
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    const int pid = platform::SpawnProcess(program, args, options);
    if (!display.empty()) {
        if (ours) ::setenv("DISPLAY", ownDisplay.c_str(), 1);
        else ::unsetenv("DISPLAY");
    }
    return pid;
}

}  // namespace

// The edit boxes a user could type into, in reading order: by top edge, then by left edge for
// boxes on the same line. Boxes whose tops differ by a single pixel count as different lines.
std::vector<Node> Tree::Edits() const {
    constexpr unsigned long kDisabled = 0x08000000UL, kReadOnly = 0x0800UL;
    std::vector<Node> out;
    for (const Node& n : windows)
        if (strcasecmp(n.cls.c_str(), "Edit") == 0 && !(n.style & (kDisabled | kReadOnly)) && !n.rect.Empty())
            out.push_back(n);
    std::sort(out.begin(), out.end(), [](const Node& a, const Node& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    return out;
}

// The first control with exactly this text, or null. The pointer goes into this tree's own list,
// so it must not outlive the tree.
const Ctrl* Tree::CtrlWithText(const std::string& text) const {
    for (const Ctrl& c : ctrls)
        if (c.text == text) return &c;
    return nullptr;
}

// Same search and same lifetime as CtrlWithText, by tips.
const Ctrl* Tree::CtrlWithTips(const std::string& tips) const {
    for (const Ctrl& c : ctrls)
        if (c.tips == tips) return &c;
    return nullptr;
}

// Repeats `done` until it holds or the time is up. The pause follows a failed look, so a condition
// that already holds costs no delay.
bool Until(const std::function<bool()>& done, int timeoutMs) {
    // Each look asks the client over its probe, so looks are spaced to leave its UI thread be.
    return platform::testing::WaitUntil(
        [&] {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        },
        timeoutMs);
}

// State shared by the client's methods. An invalid probe means there is no client to ask, whatever
// the pids say.
struct JourneyClient::Process {
    // Declared first and therefore destroyed last, after the descriptors below it.
    platform::testing::ScopedTempFolder folder;
    bool installed = false;
    std::string socketPath;
    platform::UniqueFd listener;  // kept for the clients an installation starts later
    platform::UniqueFd probe;
    int pid = -1;
    int watchdogPid = -1;
    std::string display;  // empty: the one DISPLAY names
    // Bytes received but not yet taken as lines. They belong to the current probe, so whoever
    // prepares for a new connection clears them too.
    std::string buffer;
};

JourneyClient::JourneyClient(services::Server& server, std::vector<int> quickStart, const std::string& display)
    : JourneyClient(server, std::move(quickStart), display, false) {}

// Prepares the same folder and listening socket but starts no program. The caller runs one with
// Launch and then takes its client with AwaitClient.
std::unique_ptr<JourneyClient> JourneyClient::Installed(services::Server& server, std::vector<int> quickStart,
                                                        const std::string& display) {
    return std::unique_ptr<JourneyClient>(new JourneyClient(server, std::move(quickStart), display, true));
}

// Returns early when the socket cannot be set up, leaving the listener invalid: nothing is
// started, Running is false, and Launch, AwaitClient and StartAgain report failure.
JourneyClient::JourneyClient(services::Server& server, std::vector<int> quickStart, const std::string& display,
                             bool installed)
    : process_(std::make_unique<Process>()) {
    process_->display = display;
    process_->installed = installed;
    const fs::path dir(process_->folder.Path());
    for (const auto& entry : fs::directory_iterator(SUITE_PROGRAM_DIR)) {
        const std::string name = entry.path().filename().string();
        // Linking these would have the client write into the build's folder, or collide with what
        // is created below.
        if (kOwnEntries.count(name)) continue;
        const fs::path own = dir / name;
        if (name == "skins") {
            // The skin tree is linked in too, but each client keeps its users' faces
            // (skins/user/<id>) in a folder of its own: the build's tree stays clean, and no client
            // shows a face that another one downloaded.
            fs::create_directories(own / "user");
            for (const auto& part : fs::directory_iterator(entry.path()))
                if (part.path().filename() != "user") fs::create_symlink(part.path(), own / part.path().filename());
            // Names made of digits alone are users' folders and stay behind; whatever else lies in
            // "user" is shared. "10023" is skipped, "default.png" is linked.
            for (const auto& shared : fs::directory_iterator(entry.path() / "user")) {
                const std::string file = shared.path().filename().string();
                if (file.find_first_not_of("0123456789") != std::string::npos)
                    fs::create_symlink(shared.path(), own / "user" / file);
            }
            continue;
        }
        // In an installed folder plain files become entries of their own instead of symbolic
        // links, while directories are still linked.
        std::error_code failed;
        if (installed && !entry.is_directory()) {
            // Programs and libraries are linked (only ever replaced whole); data files, which the
            // client may write in place, are copied.
            const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
            // The owner's execute bit decides what counts as a program. A hard link cannot cross
            // file systems, so a failed one falls back to a copy.
            if (program) fs::create_hard_link(entry.path(), own, failed);
            if (!program || failed) fs::copy_file(entry.path(), own, failed);
        } else {
            fs::create_symlink(entry.path(), own);
        }
    }
    fs::create_directories(dir / "upgrade");
    {
        // The poster, configuration, upgrade and messaging addresses all point to the test server
        // on this machine, on the ports it reports.
        const std::string http = "127.0.0.1:" + std::to_string(server.HttpPort());
        std::ofstream cfg(dir / "syscfg.xml", std::ios::binary);
        cfg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lmr><param><debug>0</debug><log>0</log><autorun>0</autorun>"
               "<autoupgrade>0</autoupgrade><mgrmsgbox>0</mgrmsgbox><poster_url>http://"
            << http << "/poster/</poster_url></param><cfgsrv><host>"
            << http << "</host><debughost>" << http << "</debughost></cfgsrv><imsrv><host>127.0.0.1:" << server.ImPort()
            << "</host></imsrv><upgradesrv><host>" << http << "</host></upgradesrv></lmr>\n";
    }
    // The host's own tabs (2 marketing, 3 contacts, 5 mail) and the quick-start items asked for.
    WriteBar(dir, "tabbar", {"2|1|1|Marketing||||sysicon/ppt.png", "3|1|2|Contacts||||sysicon/doc.png",
                             "5|1|3|Mail||||sysicon/txt.png"});
    // An empty bar still gets its folder and a list without rows.
    WriteBar(dir, "toolbar", {});
    // The position in the vector becomes the priority, so the order asked for is kept: {7, 9}
    // gives "7|0|0|quickstart 7||||sysicon/log.png" and then "9|0|1|quickstart
    // 9||||sysicon/log.png".
    std::vector<std::string> quick;
    for (size_t i = 0; i < quickStart.size(); ++i)
        quick.push_back(std::to_string(quickStart[i]) + "|0|" + std::to_string(i) + "|quickstart " +
                        std::to_string(quickStart[i]) + "||||sysicon/log.png");
    WriteBar(dir, "quickstartupbar", quick);

    const std::string socketPath = (dir / "probe.sock").string();
    platform::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zero-filled, so the path copied in below is already terminated. That is why a path as long
    // as sun_path is refused: it would leave no room for the final zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!listener.Valid() || socketPath.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    // Listening starts before any client is spawned, so a client can connect at once and waits in
    // the queue until it is accepted.
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Get(), 1) != 0)
        return;
    process_->socketPath = socketPath;
    process_->listener = std::move(listener);
    // From here on an installed client depends on Launch; the listener is ready for it.
    if (installed) return;
    StartLmr();
}

// Spawns LMR with its folder, probe and configuration passed through the environment, then puts
// this process's environment back before waiting. Success shows in the probe: if the spawn fails
// or nobody connects in time, it stays invalid and Running is false.
void JourneyClient::StartLmr() {
    const fs::path dir(process_->folder.Path());
    // Only the client's: this process keeps its own program folder and no probe.
    ::setenv("LMR_PROGRAM_DIR", dir.c_str(), 1);
    ::setenv("LMR_PROBE", process_->socketPath.c_str(), 1);
    // The posting wizard keeps its password key under the user's configuration folder: the
    // client's is in its own folder, never the home of whoever runs the journeys.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before the setenv below, which may invalidate the pointer. Unset and empty are kept
    // apart, so that the right one is restored.
    const std::optional<std::string> ownXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    platform::SpawnOptions options;
    options.nativeText = true;
    process_->pid = SpawnOn(process_->display, std::string(SUITE_PROGRAM_DIR) + "/LMR", options);
    if (ownXdg) ::setenv("XDG_CONFIG_HOME", ownXdg->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("LMR_PROBE");
    ::unsetenv("LMR_PROGRAM_DIR");
    if (process_->pid <= 0) return;
    // On a timeout the pid is kept although there is no probe, so the destructor still ends the
    // process.
    pollfd p{process_->listener.Get(), POLLIN, 0};
    if (::poll(&p, 1, kAnswerTimeoutMs) == 1)
        process_->probe = platform::UniqueFd(::accept4(process_->listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// Starts a new client on the same folder, so what the earlier one stored there is still present.
// It does not end a running client: it closes the probe and waits for the process to exit by
// itself, and returns false if that takes too long. After End there is no pid left to wait for.
// Installed clients are refused, as their pids are not kept here.
bool JourneyClient::StartAgain() {
    if (process_->installed || !process_->listener.Valid()) return false;
    process_->probe.Reset();
    process_->buffer.clear();
    if (process_->pid > 0) {
        // The one before ends first: two clients of one folder share their users' data.
        if (!platform::WaitProcess(process_->pid, kAnswerTimeoutMs)) return false;
        process_->pid = -1;
    }
    StartLmr();
    return Running();
}

// Ends the client from outside and waits until it is gone, keeping the folder and the listener so
// that StartAgain can follow. False if there was no client to end or it did not exit in time; the
// pid is then kept for the destructor.
bool JourneyClient::End() {
    if (process_->installed || process_->pid <= 0) return false;
    process_->probe.Reset();
    process_->buffer.clear();
    platform::TerminateProcessById(process_->pid);
    if (!platform::WaitProcess(process_->pid, kAnswerTimeoutMs)) return false;
    process_->pid = -1;
    return true;
}

JourneyClient::~JourneyClient() {
    // Must come before the probe is closed, since the list is asked of the live client. One that
    // has already ended gives an empty list and so no failure. ADD_FAILURE does not leave the
    // function, so the clean-up below still runs.
    for (const std::string& name : MissedPictures())
        ADD_FAILURE() << "a window asked for the skin picture " << name << ", which the skin does not have";
    process_->probe.Reset();
    for (int pid : {process_->pid, process_->watchdogPid})
        if (pid > 0) {
            platform::TerminateProcessById(pid);
            platform::WaitProcess(pid, 10000);
        }
    if (!process_->installed) return;
    // What starts a client first, so that nothing starts one again meanwhile.
    std::error_code failed;
    // The programs of an installed client were started without their pids being kept, so they are
    // looked up by name and matched against this folder, which leaves a same-named program of
    // another folder running.
    const std::string folder = fs::canonical(Folder(), failed).string();
    for (const char* name : {"freshen.exe", "kickoff.exe", "LMR.exe", "LMRMgr.exe"})
        for (int pid : platform::ListProcesses(name))
            if (platform::ProcessRunsFrom(pid, folder)) {
                platform::TerminateProcessById(pid);
                platform::WaitProcess(pid, 10000);
            }
}

// Starts a program with the probe's path in its environment, so that a client it starts in turn
// can inherit the path and connect. The pid is returned but not stored: Running and the destructor
// do not know it. Returns -1 without a listener.
int JourneyClient::Launch(const std::string& program, const std::vector<std::string>& args) {
    if (!process_->listener.Valid()) return -1;
    ::setenv("LMR_PROBE", process_->socketPath.c_str(), 1);
    platform::SpawnOptions options;
    options.nativeText = true;
    options.workingFolder = Folder();
    const int pid = SpawnOn(process_->display, program, options, args);
    ::unsetenv("LMR_PROBE");
    return pid;
}

// Drops the current probe and takes the next connection. A client that connected before this call
// is not lost, because it waits in the listener's queue. Leftover bytes of the old connection are
// cleared, or they would be read as the start of the new client's first answer.
bool JourneyClient::AwaitClient(int timeoutMs) {
    process_->probe.Reset();
    process_->buffer.clear();
    pollfd p{process_->listener.Get(), POLLIN, 0};
    if (!process_->listener.Valid() || ::poll(&p, 1, timeoutMs) != 1) return false;
    process_->probe = platform::UniqueFd(::accept4(process_->listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    return process_->probe.Valid();
}

bool JourneyClient::StartWatchdog() {
    if (process_->watchdogPid > 0) return true;
    // The watchdog knows its clients as the programs running from its own program folder, by
    // their executable: the build's program folder, which the client's is made of, not the
    // client's own (which only the client is told).
    platform::SpawnOptions options;
    options.nativeText = true;
    options.workingFolder = SUITE_PROGRAM_DIR;
    process_->watchdogPid = SpawnOn(process_->display, std::string(SUITE_PROGRAM_DIR) + "/LMRMgr", options);
    // Ready once its screenshot tool listens on its loopback port: a press of the chat's button
    // before that would go unheard.
    char port[16];
    std::snprintf(port, sizeof port, "0100007F:%04X ", palbook::kScreenshotCommandPort);
    return process_->watchdogPid > 0 && Until([&] {
               std::ifstream udp("/proc/net/udp");
               for (std::string line; std::getline(udp, line);)
                   if (line.find(port) != std::string::npos) return true;
               return false;
           });
}

// Reflects what the last exchange found and asks nothing itself: a client that has just ended
// still counts as running until a request to it fails.
bool JourneyClient::Running() const { return (process_->pid > 0 || process_->installed) && process_->probe.Valid(); }

const std::string& JourneyClient::Folder() const { return process_->folder.Path(); }

// Sends one request line and returns the answer's lines without the closing "end". An empty result
// can mean an answer without rows or a failed exchange; Running tells them apart afterwards,
// because a failure closes the probe.
std::vector<std::string> JourneyClient::Ask(const std::string& request) {
    std::vector<std::string> lines;
    const int fd = process_->probe.Get();
    if (fd < 0) return lines;
    const std::string line = request + "\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the test process. A request sent in part counts as failed too.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        // A client that has ended refuses the request itself (its end of the probe is gone)
        // rather than leaving the answer unread: the probe is gone too.
        process_->probe.Reset();
        return lines;
    }
    // One deadline for the whole answer, so a client that keeps sending small pieces cannot extend
    // it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    std::string& buffer = process_->buffer;
    for (;;) {
        // Complete lines are taken from the buffer before more is read, as one chunk may hold
        // several lines or end within one: "en" stays in the buffer until "d\n" arrives.
        const size_t eol = buffer.find('\n');
        if (eol != std::string::npos) {
            std::string one = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            if (one == "end") {
                if (std::getenv("JOURNEY_TRACE")) {
                    std::fprintf(stderr, "> %s\n", request.c_str());
                    for (const std::string& l : lines) std::fprintf(stderr, "< %s\n", l.c_str());
                }
                return lines;
            }
            lines.push_back(std::move(one));
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        char chunk[4096];
        ssize_t n = 0;
        // The remaining time is checked first because poll takes a negative timeout as waiting
        // without limit. A recv of 0 means the client closed its end.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1 ||
            (n = ::recv(fd, chunk, sizeof chunk, 0)) <= 0) {
            process_->probe.Reset();  // an answer cut short leaves the stream out of step
            return {};
        }
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// A row counts if it has the tag and exactly seven fields: tag, handle, four edges, title. Other
// lines are skipped.
std::vector<TopWindow> JourneyClient::Windows() {
    std::vector<TopWindow> out;
    for (const std::string& line : Ask("windows")) {
        const auto f = Fields(line);
        if (f.size() == 7 && f[0] == "window") out.push_back({Handle(f[1]), RectAt(f, 2), f[6]});
    }
    return out;
}

// Drags the window by a point 60 right of and 10 below its top left corner, then waits until the
// client reports the new place and the display shows a window with that left edge there. With a
// window at (100, 50) and a move by (30, 20), the drag goes from (160, 60) to (190, 80), and left
// 130, top 70 is awaited.
std::optional<TopWindow> MoveBy(JourneyClient& c, platform::testing::XInput& x, const TopWindow& w, int dx, int dy) {
    const ScreenRect r = w.rect;
    if (!x.Drag(r.left + 60, r.top + 10, r.left + 60 + dx, r.top + 10 + dy)) return std::nullopt;
    std::optional<TopWindow> moved;
    Until([&] {
        for (const TopWindow& now : c.Windows())
            if (now.hwnd == w.hwnd && now.rect.left == r.left + dx && now.rect.top == r.top + dy) moved = now;
        return moved && x.TopLevelAt(moved->rect.CentreX(), moved->rect.CentreY()).left == moved->rect.left;
    });
    return moved;
}

// The title must match exactly. The wait also stops once the client is gone, so a crash does not
// cost the full timeout.
std::optional<TopWindow> JourneyClient::WaitWindow(const std::string& title, int timeoutMs) {
    std::optional<TopWindow> found;
    Until(
        [&] {
            for (const TopWindow& w : Windows())
                if (w.title == title) found = w;
            return found.has_value() || !Running();
        },
        timeoutMs);
    return found;
}

// A snapshot: it does not follow later changes, so ask again after an action. Rows are told apart
// by tag and field count, eleven for "wnd" and nine for "ctrl"; the style is the one number read
// as hexadecimal.
Tree JourneyClient::TreeOf(uintptr_t hwnd) {
    Tree tree;
    for (const std::string& line : Ask("tree " + std::to_string(hwnd))) {
        const auto f = Fields(line);
        if (f.size() == 11 && f[0] == "wnd")
            tree.windows.push_back({Handle(f[1]), Handle(f[2]), f[3], Int(f[4]), std::strtoul(f[5].c_str(), nullptr, 16),
                                    RectAt(f, 6), f[10]});
        else if (f.size() == 9 && f[0] == "ctrl")
            tree.ctrls.push_back({Handle(f[1]), Int(f[2]), RectAt(f, 3), f[7], f[8]});
    }
    return tree;
}

Focus JourneyClient::FocusNow() {
    Focus focus;
    for (const std::string& line : Ask("focus")) {
        const auto f = Fields(line);
        if (f.size() == 4 && f[0] == "focus") focus = {Handle(f[1]), f[2], f[3]};
    }
    return focus;
}

// Empty both for a window without text and for a failed request.
std::string JourneyClient::Text(uintptr_t hwnd) {
    for (const std::string& line : Ask("text " + std::to_string(hwnd))) {
        const auto f = Fields(line);
        if (f.size() == 2 && f[0] == "text") return f[1];
    }
    return std::string();
}

// Compares the raw line, so anything but an explicit 1, including no answer, counts as not
// painted.
bool JourneyClient::Painted(uintptr_t hwnd) {
    for (const std::string& line : Ask("painted " + std::to_string(hwnd)))
        if (line == "painted\t1") return true;
    return false;
}

// True once the client echoes the state it was asked to take. With `refuse` false the second flag
// has no effect and writes are accepted again.
bool JourneyClient::RefuseHistoryWrites(bool refuse, bool asNotWritable) {
    const std::string state = !refuse ? "accept" : asNotWritable ? "readonly" : "refuse";
    for (const std::string& line : Ask("history " + state))
        if (line == "history\t" + state) return true;
    return false;
}

std::vector<std::string> JourneyClient::MissedPictures() {
    std::vector<std::string> names;
    for (const std::string& line : Ask("missed")) {
        const auto f = Fields(line);
        if (f.size() == 2 && f[0] == "missed") names.push_back(f[1]);
    }
    return names;
}

// Clicks the box's centre, waits for the focus, empties the box and types. True means that the
// keys were sent, not that the text has arrived: TypedText checks that.
bool JourneyClient::TypeInto(platform::testing::XInput& x, const ScreenRect& box, const std::string& utf8) {
    if (!x.Click(box.CentreX(), box.CentreY())) return false;
    // The click has given the box the focus once the focus is an edit window there.
    const bool focused = Until([&] {
        const Focus f = FocusNow();
        if (strcasecmp(f.cls.c_str(), "Edit") != 0) return false;
        // The focused window is looked up in the trees to get its rectangle. Without this check an
        // edit box that had the focus before the click would pass. The right and bottom edges lie
        // outside the rectangle.
        for (const TopWindow& w : Windows()) {
            const Tree t = TreeOf(w.hwnd);
            for (const Node& n : t.windows)
                if (n.hwnd == f.hwnd)
                    return n.rect.left <= box.CentreX() && box.CentreX() < n.rect.right && n.rect.top <= box.CentreY() &&
                           box.CentreY() < n.rect.bottom;
        }
        return false;
    });
    // What the box held is selected and deleted first, so that what it shows next is what is typed.
    return focused && x.Press("ctrl+a") && x.Press("BackSpace") && Until([&] { return FocusNow().text.empty(); }) &&
           x.Type(utf8);
}

// Waits while the text is still a beginning of what is expected, and stops as soon as it can no
// longer become it. For "abc", "ab" keeps waiting, while "ax" and "abcd" end the wait at once. The
// last text seen is returned in either case, for the caller to compare.
std::string JourneyClient::TypedText(const std::string& expected, int timeoutMs) {
    std::string text;
    Until(
        [&] {
            text = FocusNow().text;
            return text == expected || expected.compare(0, text.size(), text) != 0 || text.size() > expected.size();
        },
        timeoutMs);
    return text;
}

std::optional<TopWindow> JourneyClient::SignInWindow(platform::testing::XInput& x) {
    const auto window = WaitWindow("Lumora 登录");
    if (!window) return std::nullopt;
    // Shown by the display too: an X window manager maps a window only once it has framed it.
    const ScreenRect& r = window->rect;
    if (!Until([&] {
            const ScreenRect top = x.TopLevelAt(r.CentreX(), r.CentreY());
            return top.left == r.left && top.top == r.top && top.right == r.right && top.bottom == r.bottom;
        }))
        return std::nullopt;
    return window;
}

// Goes through the sign-in window as a user would and succeeds when the main window appears. A
// missing label, a wrong account text or a failed key press ends it early.
bool JourneyClient::SignIn(platform::testing::XInput& x, const std::string& account, const std::string& password) {
    const auto window = SignInWindow(x);
    if (!window) return false;
    const Tree tree = TreeOf(window->hwnd);
    // Each box sits right of its label, on the label's line.
    auto boxRightOf = [&](const char* label) -> std::optional<ScreenRect> {
        const Ctrl* c = tree.CtrlWithText(label);
        if (!c) return std::nullopt;
        // A guess at the box from its label's right edge: a label ending at x 80 gives 90 to 280,
        // so the click lands around 185, on the label's line.
        return ScreenRect{c->rect.right + 10, c->rect.top, c->rect.right + 200, c->rect.bottom};
    };
    const auto accountBox = boxRightOf("账号"), passwordBox = boxRightOf("密码");
    if (!accountBox || !passwordBox) return false;
    if (!TypeInto(x, *accountBox, account) || TypedText(account) != account) return false;
    // The password box shows only masks: what arrived is not read back.
    if (!TypeInto(x, *passwordBox, password) || !x.Press("Return")) return false;
    // WaitWindow compares whole titles, so the sign-in window, whose title merely begins the same
    // way, is not taken for this one.
    return WaitWindow("Lumora", 60000).has_value();
}

// Waits until the handle is missing from the client's list. A client that has ended lists nothing,
// so its windows count as gone too.
bool Gone(JourneyClient& c, uintptr_t hwnd) {
    return Until([&] {
        for (const TopWindow& w : c.Windows())
            if (w.hwnd == hwnd) return false;
        return true;
    });
}

}  // namespace journey
