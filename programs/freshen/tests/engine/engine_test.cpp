// The upgrader's engine against the local upgrade service: whole upgrades in each mode on a
// temporary program folder with stand-in client processes, and the refusals.
#include <cairo.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "corekit/md5.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/testing/tls_peer.h"
#include "outside/services/upgrade_service.h"
#include "platform/base/process.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "programs/freshen/move_log.h"
#include "platform/gfx/pictures/picture.h"
#include "programs/freshen/testing/upgrade_fixture.h"
#include "programs/freshen/unattended.h"
#include "programs/freshen/upgrade_engine.h"

namespace upgrade {
namespace {

using testing::InstalledFolder;
using testing::MakeZip;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;


// Builds the archive in a temporary folder and hands back its bytes, which are read before the
// folder goes out of scope. EXPECT is used since ASSERT returns void and would not compile in a
// function with a result.
std::string ZipBytes(const std::vector<testing::ZipEntry>& entries) {
    platform::testing::ScopedTempFolder temp;
    const std::string path = temp.Path() + "/p.zip";
    EXPECT_TRUE(MakeZip(path, entries));
    return ReadFile(path);
}

// A reply of n entries of packages that are never fetched.
std::string ManyEntries(size_t n) {
    // Serves two bounds: one entry more than kMaxUpgradeEntries, and a single entry that the
    // caller pads with spaces past kMaxUpgradeInfoBytes.
    std::string reply = "<upgrade>";
    for (size_t i = 0; i < n; ++i)
        reply += "<info id=\"" + std::to_string(i) + "\" url=\"u/p.zip\" ver=\"9.0\" md5=\"0\" udesc=\"x\" subver=\"1\"/>";
    return reply + "</upgrade>";
}

// A file list in the layout of listlocal.xml with n distinct names, f0.dll and f1.dll for n = 2.
// The caller asks for one entry more than kMaxFileListEntries.
std::string LongFileList(size_t n) {
    std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n";
    for (size_t i = 0; i < n; ++i) list += "<file><file_name>f" + std::to_string(i) + ".dll</file_name><md5>0</md5></file>\r\n";
    return list + "</lmr>\r\n";
}

// The process's peak resident memory so far, in MB.
double PeakRssMb() {
    // VmHWM is the kernel's high-water mark in kB. The six characters of "VmHWM:" are cut off,
    // stod skips the blanks and stops before the unit: 51200 kB gives 50. Without such a line the
    // result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        const UpgradePaths& p = folder_.Paths();
        // The configuration names the port of the service this test started, so it can be written
        // only once the service runs.
        WriteSysCfg("127.0.0.1:" + std::to_string(services_.server().HttpPort()));
        // The recorded state is 1.9, subversion 4, finished. An offered 1.10 is newer only when
        // the parts compare as numbers (10 over 9); as text "1.10" sorts before "1.9".
        WriteFile(p.upzipinfo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><ver>1.9</ver><md5>0</md5><addtime>0"
                               "</addtime><udesc>0</udesc><filename>0</filename><prg>100</prg><subver>4</subver></lmr>");
        // a.dll has an entry already, so a package's list that names a.dll and LMRMgr changes one
        // entry and adds another.
        WriteFile(p.listlocal, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><file><file_name>a.dll</file_name>"
                               "<md5>old</md5></file></lmr>");
    }
    // An empty caFile leaves the element out altogether instead of writing an empty one. Calling
    // it again replaces the whole file, so it must come before the engine that should read it is
    // made.
    void WriteSysCfg(const std::string& host, const std::string& caFile = {}) {
        WriteFile(folder_.Paths().syscfg,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><param><debug>0</debug><baseline>3</baseline>"
                  "</param><upgradesrv><host>" + host + "</host>" +
                      (caFile.empty() ? std::string() : "<cafile>" + caFile + "</cafile>") + "</upgradesrv></lmr>");
    }
    // Stand-ins named LMR, LMRMgr and lmr run from the program folder until ended.
    void StartClients() {
        // The order matters to the tests: clients_[0] is LMR, clients_[1] LMRMgr and clients_[2]
        // lmr. The last differs from the first only in case and must survive an upgrade; the file
        // system has to be case-sensitive, or its copy would overwrite the first.
        for (const char* name : {"LMR", "LMRMgr", "lmr"}) {
            const std::string exe = folder_.Paths().program + name;
            fs::copy_file(FAKE_CLIENT_PATH, exe, fs::copy_options::overwrite_existing);
            WriteFile(exe + ".stay", "");
            clients_.push_back(platform::SpawnProcess(exe, {"first"}, {}));
        }
        ASSERT_TRUE(testing::WaitFor([&] {
            return fs::exists(folder_.Paths().program + "LMR.args") && fs::exists(folder_.Paths().program + "LMRMgr.args") &&
                   fs::exists(folder_.Paths().program + "lmr.args");
        }));
        fs::remove(folder_.Paths().program + "LMR.stay");
    }
    // Runs before the members are destroyed, so the processes are gone when the temporary folder
    // they run from is removed.
    void TearDown() override {
        for (int pid : clients_) {
            platform::TerminateProcessById(pid);
            int code = 0;
            platform::WaitProcess(pid, 10000, &code);
        }
        // An LMR started during the test is not in clients_ and is looked up by name. The command
        // line must hold this test's folder, so that an LMR of another run on the same machine is
        // left alone.
        for (int pid : platform::ListProcesses("LMR.exe")) {
            if (ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find(folder_.Folder()) != std::string::npos)
                platform::TerminateProcessById(pid);
        }
    }
    // Makes and starts an engine whose boxes are answered by the fixture: the prompt's text is
    // kept and promptAnswer_ returned, which is IDOK unless a test changes it. The hooks hold a
    // pointer to the fixture, not copies of its fields, so a later change of promptAnswer_ still
    // counts.
    std::unique_ptr<CDlgMain> Engine(int mode) {
        EngineHooks hooks;
        hooks.prompt = [this](const CString& text) {
            prompts_.push_back(text.GetString());
            return promptAnswer_;
        };
        hooks.outcome = [this](const char* text) { outcomes_.push_back(text); };
        hooks.ended = [this] { ended_ = true; };
        auto engine = std::make_unique<CDlgMain>(mode, folder_.Paths(), hooks);
        EXPECT_TRUE(engine->Start());
        return engine;
    }
    // Handles the waiting messages before each look at the condition. The engine's windows live on
    // this thread, so a plain WaitFor would sleep while their messages stay in the queue. It gives
    // up after WaitFor's default of 20 seconds.
    bool PumpUntil(const std::function<bool()>& done) {
        return testing::WaitFor([&] {
            platform::ui::PumpPending();
            return done();
        });
    }
    // The bare button id leaves the high word of wParam 0, which is BN_CLICKED, so this acts as a
    // click. The pump afterwards handles what the press has posted, so callers can check some
    // results at once.
    void Press(CDlgMain& engine, UINT button) {
        engine.ProgressDialog().SendMessage(WM_COMMAND, button, 0);
        platform::ui::PumpPending();
    }
    // The window is tested first, since the dialog may not have been created yet or may be gone
    // while a test polls.
    bool InState(CDlgMain& engine, CDlgUpgrade::State state) {
        return ::IsWindow(engine.ProgressDialog().m_hWnd) && engine.ProgressDialog().CurrentState() == state;
    }

    // Members are destroyed in reverse order: the headless display comes first, so it is there
    // before the others and goes after them.
    platform::testing::HeadlessDisplay display_;
    services::testing::ScopedServices services_;
    InstalledFolder folder_;
    std::vector<int> clients_;
    std::vector<std::string> prompts_, outcomes_;
    INT_PTR promptAnswer_ = IDOK;
    bool ended_ = false;
};

TEST_F(EngineRun, QuietUpgradeReplacesTheFilesAndRestartsTheClient) {
    services::Server& s = services_.server();
    // The package's file list as a list is written: CRLF line ends, a description per file.
    const std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n"
                             "<file><file_name>a.dll</file_name><md5>new</md5><desc>库</desc></file>\r\n"
                             "<file><file_name>LMRMgr</file_name><md5>m</md5><desc>守护</desc></file>\r\n</lmr>\r\n";
    // Both packages are 1.10, with subversions 2 and 3, and both are installed in one run. The
    // record then describes the later one: subver 3, p2.zip, addtime 200.
    services::AddUpgradePackage(s, {"p1.zip", ZipBytes({{"a.dll", "new a"}, {"upgrade/listlocal.xml", list}}), "1.10", 2, 9,
                                    "第一个", 100, ""});
    // The mode travels inside the archive; the check of owner_exec further down needs the
    // installed LMRMgr to keep it.
    services::AddUpgradePackage(s, {"p2.zip", ZipBytes({{"plugin/c.so", "new c"}, {"LMRMgr", "#!new mgr", 0755}}), "1.10", 3,
                                    9, "second", 200, ""});
    StartClients();
    auto engine = Engine(1);
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::Downloaded); }));
    // The 3 is the <baseline> that WriteSysCfg put into the configuration, as it reached the
    // service in the request.
    EXPECT_EQ(services::LastUpgradeBaseline(s), 3);
    ASSERT_EQ(prompts_.size(), 1u) << "1.10 is newer than the installed 1.9";
    EXPECT_EQ(prompts_[0], "第一个\r\nsecond\r\n");
    EXPECT_EQ(GetUpzipPrg(folder_.Paths()), kPrgDownloaded);

    Press(*engine, IDOK);  // 立即更新
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::UpdateComplete); }));
    const UpgradePaths& p = folder_.Paths();
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "new a");
    EXPECT_EQ(ReadFile(p.program + "plugin/c.so"), "new c");
    EXPECT_EQ(ReadFile(p.program + "LMRMgr"), "#!new mgr");
    EXPECT_EQ(fs::status(p.program + "LMRMgr").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The backup outlives a finished run. What keeps a later replay from putting "old a" back is
    // that the log is gone.
    EXPECT_EQ(ReadFile(p.moveex + "a.dll"), "old a");
    EXPECT_FALSE(fs::exists(p.logmoveex));
    EXPECT_EQ(GetUpzipPrg(p), kPrgDone);
    EXPECT_EQ(GetUpzipField(p, "ver"), "1.10");
    EXPECT_EQ(GetUpzipField(p, "subver"), "3");
    EXPECT_EQ(GetUpzipField(p, "filename"), "p2.zip");
    EXPECT_EQ(GetUpzipField(p, "addtime"), "200");
    // The package's list is installed as one of its files; merging the changed and the new
    // entries into it then leaves it byte for byte as the package has it.
    EXPECT_EQ(ReadFile(p.listlocal), list);
    int code = 0;
    EXPECT_TRUE(platform::WaitProcess(clients_[0], 10000, &code)) << "LMR ended";
    EXPECT_TRUE(platform::WaitProcess(clients_[1], 10000, &code)) << "LMRMgr ended";
    EXPECT_TRUE(platform::ProcessExists(clients_[2])) << "lmr is not the client";

    // The client starts again through kickoff, with no parameters, as an installation starts it;
    // kickoff (a stand-in here) then starts LMR.
    fs::copy_file(FAKE_CLIENT_PATH, p.program + "kickoff", fs::copy_options::overwrite_existing);
    Press(*engine, IDOK);  // 立即重启
    EXPECT_TRUE(ended_);
    ASSERT_TRUE(testing::WaitFor([&] { return ReadFile(p.program + "kickoff.args") == "\n"; }))
        << "restarted with no parameters: " << ReadFile(p.program + "kickoff.args");
    EXPECT_EQ(ReadFile(p.program + "LMR.args"), "first\n") << "LMR was started past kickoff";
    EXPECT_TRUE(outcomes_.empty());
}

TEST_F(EngineRun, OverHttpsOnlyTheNamedCaIsTrusted) {
    // The information and the package come through a TLS front of the service; its certificate is
    // trusted only through <cafile>. Another CA, or none (the system's), ends the run before the
    // service hears anything.
    services::Server& s = services_.server();
    services::testing::TlsPeer front("IP:127.0.0.1", services::testing::TlsPeer::Forwarding(s.HttpPort()));
    services::testing::TlsPeer stranger("IP:127.0.0.1");
    if (!front.Ready() || !stranger.Ready()) GTEST_SKIP() << "no openssl tool to make a test certificate";
    // The reply has to name the front for the package as well, or the download would go past TLS
    // to the plain port.
    services::SetUpgradePublicUrl(s, front.BaseUrl());
    services::AddUpgradePackage(s, {"p1.zip", ZipBytes({{"a.dll", "new a"}}), "1.10", 1, 9, "x", 1, ""});
    // The trusted case has to stay last: its request raises the service's count to 1, while the
    // refused cases expect 0, and it changes a.dll.
    struct Case {
        const char* name;
        std::string caFile;
        bool trusted;
    } cases[] = {
        {"another CA", stranger.Cert(), false},
        {"no CA named", "", false},
        {"the front's CA", front.Cert(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSysCfg(front.BaseUrl(), c.caFile);
        // Taken anew for each case. Snapshots leave out upgrade/ and names that begin with LMR, so
        // the engine's own records do not count as a change.
        const auto before = testing::TakeSnapshot(folder_.Folder());
        outcomes_.clear();
        ended_ = false;
        auto engine = Engine(1);
        if (!c.trusted) {
            ASSERT_TRUE(PumpUntil([&] { return ended_; }));
            // A failed certificate check reaches the user with the same words as a busy server.
            EXPECT_EQ(outcomes_, (std::vector<std::string>{"服务器忙，请稍后再试。"}));
            EXPECT_EQ(services::UpgradeRequestCount(s, "/requpgradeinfo.php"), 0);
            EXPECT_EQ(testing::TakeSnapshot(folder_.Folder()), before);
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::Downloaded); }));
        Press(*engine, IDOK);  // 立即更新
        ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::UpdateComplete); }));
        EXPECT_EQ(ReadFile(folder_.Paths().program + "a.dll"), "new a");
        EXPECT_EQ(services::UpgradeRequestCount(s, "/requpgradeinfo.php"), 1);
        EXPECT_EQ(services::UpgradeRequestCount(s, "/upgrade/p1.zip"), 1) << "the package came through the front";
        EXPECT_TRUE(outcomes_.empty());
    }
}

// A saved window: a PNG that decodes, with pixels that are not all black.
bool ShowsSomething(const std::string& path) {
    // Guards against a window that was saved before it was drawn: such a file may decode well and
    // still be black all over.
    platform::gfx::Picture picture;
    if (!platform::gfx::LoadPictureFileNative(path, picture) || picture.Empty()) return false;
    cairo_surface_t* surface = picture.Surface();
    // Cairo asks for a flush before the pixels of a surface are read directly, so that pending
    // drawing is in them.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.Height(); ++y) {
        // The stride counts bytes and may be larger than four times the width, so the row is found
        // on the byte pointer and only then read as 32-bit pixels. The mask in the test drops the
        // top byte, alpha: opaque black, 0xFF000000, counts as black.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < picture.Width(); ++x)
            if (row[x] & 0xFFFFFF) return true;
    }
    return false;
}

TEST_F(EngineRun, UnattendedRunSavesEachWindowAndTakesTheDemoUpgrade) {
    // As ./run.sh runs it: the demo data's package, a folder with the shipped state and no baseline.
    const UpgradePaths& p = folder_.Paths();
    WriteFile(p.syscfg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><param><debug>0</debug></param><upgradesrv><host>127.0.0.1:" +
                            std::to_string(services_.server().HttpPort()) + "</host></upgradesrv></lmr>");
    WriteFile(p.upzipinfo, kDefaultUpzipInfo);
    const services::UpgradePackage demo = services::DemoUpgradePackage();
    services::AddUpgradePackage(services_.server(), demo);
    platform::testing::ScopedTempFolder shots;
    UnattendedRun run(shots.Path());
    EngineHooks hooks;
    // Attach fills the hooks, so it has to come before the engine is built from them.
    run.Attach(hooks);
    // Built by hand instead of through Engine(), which would install the fixture's hooks in place
    // of those of the unattended run.
    CDlgMain engine(0, p, hooks);
    ASSERT_TRUE(engine.Start());
    EXPECT_EQ(run.Drive(engine), 0);
    EXPECT_TRUE(engine.Ended());
    for (const char* name : {"freshen_check.png", "freshen_prompt.png", "freshen_downloaded.png", "freshen_updated.png"})
        EXPECT_TRUE(ShowsSomething(shots.Path() + "/" + name)) << name;
    EXPECT_NE(ReadFile(p.program + "whatsnew.txt").find("Lumora 1.1"), std::string::npos);
    EXPECT_EQ(GetUpzipField(p, "ver"), demo.ver);
    EXPECT_EQ(GetUpzipPrg(p), kPrgDone);
    EXPECT_FALSE(fs::exists(p.program + "LMR")) << "稍后重启: no client was started";
}

// Each row spoils one thing in a package or reply, and after each the installed files must equal
// the snapshot taken once before the loop. A row that changed a file would therefore fail the
// later rows too.
TEST_F(EngineRun, RefusedPackagesAndRepliesEndWithoutTouchingTheInstallation) {
    services::Server& s = services_.server();
    const auto before = testing::TakeSnapshot(folder_.Folder());
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int mode;
        const char* outcome;        // null: the run goes on to a failed download or unpack
        CDlgUpgrade::State state;   // where it stops otherwise
    } cases[] = {
        {"md5 mismatch", [&] { services::AddUpgradePackage(s, {"bad.zip", ZipBytes({{"a.dll", "evil"}}), "2.0", 1, 9, "x", 1, "0123456789abcdef0123456789abcdef"}); },
         1, nullptr, CDlgUpgrade::DownloadFailed},
        {"traversal entry", [&] { services::AddUpgradePackage(s, {"trav.zip", ZipBytes({{"a.dll", "A"}, {"../../evil.so", "E"}}), "2.0", 1, 9, "x", 1, ""}); },
         1, nullptr, CDlgUpgrade::UpdateFailed},
        {"garbage reply", [&] { services::SetUpgradeReply(s, std::string("<html>busy")); }, 0, "服务器忙，请稍后再试。", CDlgUpgrade::NewUpdate},
        {"nothing new", [&] { services::SetUpgradeReply(s, std::string("-1")); }, 0, "版本已保持最新，无需升级。", CDlgUpgrade::NewUpdate},
        {"an older version", [&] { services::AddUpgradePackage(s, {"old.zip", ZipBytes({{"a.dll", "A"}}), "1.8", 9, 9, "x", 1, ""}); },
         1, nullptr, CDlgUpgrade::NewUpdate},
        {"more entries than a reply may hold", [&] { services::SetUpgradeReply(s, ManyEntries(kMaxUpgradeEntries + 1)); },
         0, "服务器忙，请稍后再试。", CDlgUpgrade::NewUpdate},
        {"a reply over its size", [&] { services::SetUpgradeReply(s, ManyEntries(1) + std::string(kMaxUpgradeInfoBytes, ' ')); },
         0, "服务器忙，请稍后再试。", CDlgUpgrade::NewUpdate},
        {"a package list of too many files", [&] { services::AddUpgradePackage(s, {"list.zip", ZipBytes({{"upgrade/listlocal.xml", LongFileList(kMaxFileListEntries + 1)}}), "2.0", 1, 9, "x", 1, ""}); },
         1, nullptr, CDlgUpgrade::UpdateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are reset because the rows mix two ways to set up the service: a fixed reply left
        // by one row would hide the package that the next one adds.
        services::ClearUpgradePackages(s);
        services::SetUpgradeReply(s, std::nullopt);
        c.setUp();
        outcomes_.clear();
        ended_ = false;
        auto engine = Engine(c.mode);
        // A row with an outcome ends with a message and its state is not looked at; NewUpdate
        // there only fills the field.
        if (c.outcome) {
            ASSERT_TRUE(PumpUntil([&] { return ended_; }));
            ASSERT_EQ(outcomes_.size(), 1u);
            EXPECT_EQ(outcomes_[0], c.outcome);
        } else if (c.state == CDlgUpgrade::UpdateFailed) {
            // These packages download well and are refused only when they are unpacked, so the run
            // first reaches Downloaded and needs the press to go on. In the traversal package
            // a.dll comes before the bad entry, so the check below shows that entries are judged
            // before the first is written.
            ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::Downloaded); }));
            Press(*engine, IDOK);
            ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::UpdateFailed); }));
            EXPECT_FALSE(fs::exists(folder_.Paths().download + "a.dll")) << "nothing of a refused package is written";
        } else {
            // The older version stops at NewUpdate although its subversion 9 is above the recorded
            // 4: 1.8 against 1.9 is settled before subversions count.
            ASSERT_TRUE(PumpUntil([&] { return InState(*engine, c.state); }));
        }
        EXPECT_EQ(testing::TakeSnapshot(folder_.Folder()), before);
        // The engine goes and its leftover messages are handled here, so that none of them reaches
        // the hooks after the next row has cleared outcomes_ and ended_.
        engine.reset();
        platform::ui::PumpPending();
    }
}

// A server that answers the information request with a reply that never ends: the upgrader
// hangs up once the reply passes its bound and says the server is busy, instead of holding what
// comes. The stream stops by itself at 256 MB, so a run that keeps reading fails on its wait.
TEST_F(EngineRun, AnEndlessReplyIsCutAtItsBoundAndTheServerCountsAsBusy) {
    constexpr size_t kCeiling = 256u << 20;
    // Atomic, since the server's thread adds to it while the test's thread reads it.
    std::atomic<size_t> sent {0};
    std::atomic<bool> finished {false};
    std::mutex lock;
    std::condition_variable released;
    httplib::Server endless;
    endless.Get("/requpgradeinfo.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/xml", [&](size_t, httplib::DataSink& sink) {
            // "<upgrade>" is 9 characters, so a piece is exactly 65536 bytes and the ceiling is
            // reached after 4096 pieces. The text is built once and shared by all calls.
            static const std::string piece = "<upgrade>" + std::string(64 * 1024 - 9, ' ');
            if (sent < kCeiling) {
                // A failed write means that the other side has hung up; the provider then stops,
                // and that piece is not counted.
                if (!sink.write(piece.data(), piece.size())) return false;
                sent += piece.size();
                return true;
            }
            // Past the ceiling the connection is held open without data. Ending it here would give
            // an upgrader without a bound an end of stream, and it could pass as one that hung up
            // by itself.
            std::unique_lock<std::mutex> g(lock);
            released.wait(g, [&] { return finished.load(); });
            return false;
        });
    });
    // Bound before the thread starts, so the port is known for the configuration and connections
    // can already queue.
    const int port = endless.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { endless.listen_after_bind(); });
    WriteSysCfg("127.0.0.1:" + std::to_string(port));

    // For the printed line only, with no check on it: the mark does not fall, so it includes
    // whatever earlier tests of the same process used.
    const double peakBefore = PeakRssMb();
    auto engine = Engine(0);
    // Kept in a variable and asserted only after the join. A failed ASSERT returns from the
    // function at once, and destroying a thread that was not joined ends the whole process.
    const bool ended = PumpUntil([&] { return ended_; });
    const double peakAfter = PeakRssMb();
    {
        // Set under the lock, so the change cannot fall between the provider's look at the flag
        // and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> g(lock);
        finished = true;
    }
    released.notify_all();
    engine.reset();
    while (!endless.is_running()) std::this_thread::yield();
    // Comes after the wait for is_running(): a stop before the server listens could leave the join
    // below waiting.
    endless.stop();
    serving.join();

    std::printf("endless reply: %zu bytes sent before the upgrader hung up; peak memory %.0f MB -> %.0f MB\n",
                sent.load(), peakBefore, peakAfter);
    ASSERT_TRUE(ended) << "the upgrader went on reading " << sent.load() << " bytes";
    EXPECT_EQ(outcomes_, (std::vector<std::string>{"服务器忙，请稍后再试。"}));
    // What the upgrader read is its bound; the rest is what the sockets' buffers took.
    EXPECT_LT(sent.load(), 32u << 20);
}

TEST_F(EngineRun, InstallerModeRunsTheInstallerOnlyAfterItsMd5Matches) {
    services::Server& s = services_.server();
    // The installer is a script whose only effect is a marker file, so the test can see from
    // outside whether it ran. The path is quoted for folders with blanks.
    const std::string installer = "#!/bin/sh\ntouch \"" + folder_.Folder() + "/installer-ran\"\n";
    // The third argument is the MD5 the service publishes, here one that does not fit the script.
    // The later call leaves it out and the download is then accepted.
    services::SetUpgradeInstaller(s, installer, "ffffffffffffffffffffffffffffffff");
    auto engine = Engine(2);
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::InstallerDownloadFailed); }));
    EXPECT_FALSE(fs::exists(folder_.Paths().download + "LMRSetup.exe"));

    services::SetUpgradeInstaller(s, installer);
    // Started only now, since the failed download needs no clients; the press on the install
    // button has to end them.
    StartClients();
    Press(*engine, IDOK);  // 重新下载
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::InstallerDownloaded); }));
    Press(*engine, IDOK);  // 安装更新
    EXPECT_TRUE(ended_);
    // The installer is a process of its own, so its marker may appear after ended_ is set and is
    // waited for.
    EXPECT_TRUE(testing::WaitFor([&] { return fs::exists(folder_.Folder() + "/installer-ran"); }));
    int code = 0;
    EXPECT_TRUE(platform::WaitProcess(clients_[0], 10000, &code));
    EXPECT_TRUE(platform::WaitProcess(clients_[1], 10000, &code));
}

// The debug gate: a reply whose first entry is flagged for the other side (debug="1" against the
// installation's <debug>0</debug>) ends the run without a word; the same reply flagged "0" asks.
TEST_F(EngineRun, AReplyForTheOtherDebugSideEndsTheRunSilently) {
    services::Server& s = services_.server();
    services::AddUpgradePackage(s, {"p1.zip", ZipBytes({{"a.dll", "new a"}}), "1.10", 2, 9, "新版", 100, ""});
    // "1" has to run first: the run flagged "0" is answered with IDOK and may go on to fetch the
    // package, which would spoil the count of 0.
    for (const char* flag : {"1", "0"}) {
        SCOPED_TRACE(flag);
        services::SetUpgradeReply(s, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><upgrade><info debug=\"" + std::string(flag) +
                                         "\" id=\"1\" url=\"" + services_.BaseUrl() +
                                         "/upgrade/p1.zip\" ver=\"1.10\" md5=\"00000000000000000000000000000000\" "
                                         "udesc=\"新版\" addtime=\"100\" subver=\"2\"/></upgrade>");
        prompts_.clear();
        outcomes_.clear();
        ended_ = false;
        auto engine = Engine(0);
        if (std::string(flag) == "1") {
            ASSERT_TRUE(PumpUntil([&] { return ended_; }));
            EXPECT_TRUE(prompts_.empty());
            EXPECT_TRUE(outcomes_.empty()) << "no message either";
            EXPECT_EQ(services::UpgradeRequestCount(s, "/upgrade/p1.zip"), 0);
        } else {
            // This side waits for the prompt and not for ended_, since an accepted prompt lets the
            // run go on.
            ASSERT_TRUE(PumpUntil([&] { return !prompts_.empty(); }));
            EXPECT_EQ(prompts_[0], "新版\r\n");
        }
        engine.reset();
        platform::ui::PumpPending();
    }
}

// Without an MD5 beside the installer nothing could check it: it is neither downloaded nor
// run, and the dialog says so; once the MD5 is there, "重新下载" gets it.
TEST_F(EngineRun, InstallerModeWithoutAnMd5OnTheServerSaysSoAndInstallsNothing) {
    services::Server& s = services_.server();
    // Takes away only the .md5 file; the installer itself stays on the server, so the count of 0
    // below shows the engine's choice and not a missing file.
    services::PublishUpgradeInstallerMd5(s, false);
    auto engine = Engine(2);
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::InstallerUnverified); }));
    EXPECT_EQ(services::UpgradeRequestCount(s, "/download/LMRSetup.exe"), 0) << "not downloaded";
    EXPECT_EQ(services::UpgradeRequestCount(s, "/download/LMRSetup.exe.md5"), 1) << "a missing file is not asked again";
    EXPECT_FALSE(fs::exists(folder_.Paths().download + "LMRSetup.exe"));

    services::PublishUpgradeInstallerMd5(s, true);
    // The press asks for the MD5 again, so a run that began without one recovers in the same
    // dialog.
    Press(*engine, IDOK);  // 重新下载
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::InstallerDownloaded); }));
    // Reaching InstallerDownloaded starts nothing; the installer waits for a further press.
    EXPECT_FALSE(fs::exists(folder_.Folder() + "/installer-ran"));
}

TEST_F(EngineRun, AnInterruptedReplacementIsPutBackAndDoneAgainNotReportedComplete) {
    const UpgradePaths& p = folder_.Paths();
    // An earlier run was cut during the replacement (prg 4): a.dll half replaced and logged.
    WriteFile(p.upzipinfo, "<?xml version=\"1.0\"?><lmr><ver>2.0</ver><prg>4</prg><subver>1</subver></lmr>");
    // These lines rebuild the state between the log entry and a finished copy: the good file in
    // moveex, a broken one installed, and the entry that joins them.
    WriteFile(p.moveex + "a.dll", "old a");
    WriteFile(p.program + "a.dll", "half new");
    ASSERT_TRUE(AppendMoveLog(p, "a.dll"));
    // The same bytes lie in the download folder and are offered by the service, so the file on
    // disk matches the offered package.
    const std::string package = ZipBytes({{"a.dll", "package a"}});
    WriteFile(p.download + "p1.zip", package);
    services::AddUpgradePackage(services_.server(), {"p1.zip", package, "1.10", 1, 9, "x", 1, ""});

    auto engine = Engine(1);
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::NewUpdate); }));
    EXPECT_TRUE(prompts_.empty()) << "1.10 is older than the installed 2.0";
    Press(*engine, IDOK);  // 立即更新
    ASSERT_TRUE(PumpUntil([&] { return InState(*engine, CDlgUpgrade::UpdateComplete); }));
    // The replay moves "half new" to rollbackex and copies "old a" back; the new replacement then
    // backs up "old a" and installs "package a". Without the replay the second backup would have
    // overwritten the good one in moveex with "half new".
    EXPECT_EQ(ReadFile(p.rollbackex + "a.dll"), "half new") << "the cut replacement was replayed first";
    EXPECT_EQ(ReadFile(p.moveex + "a.dll"), "old a");
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "package a");
    EXPECT_FALSE(fs::exists(p.logmoveex));
    EXPECT_EQ(GetUpzipPrg(p), kPrgDone);
}

TEST_F(EngineRun, AnUnknownModeStartsNothing) {
    services::SetUpgradeReply(services_.server(), std::string("-1"));
    auto idle = Engine(7);
    auto quiet = Engine(1);
    // Both engines share the fixture's hooks, so ended_ could not tell them apart and each is
    // asked itself. An idle engine gives nothing to wait for; the quiet run's end marks the time
    // in which it could have acted.
    ASSERT_TRUE(PumpUntil([&] { return quiet->Ended(); }));
    EXPECT_EQ(services::UpgradeRequestCount(services_.server(), "/requpgradeinfo.php"), 1) << "only the quiet run asked";
    EXPECT_FALSE(idle->Ended());
    EXPECT_FALSE(idle->ProgressShown());
    EXPECT_EQ(outcomes_, (std::vector<std::string>{"版本已保持最新，无需升级。"})) << "mode 1 shows no box, the hook still hears it";
}

// DecidePendingEntries needs no engine, only a folder with a record. It answers whether an upgrade
// is needed and cuts the caller's list in place: recorded 3 against offered 2, 3, 4, 5 keeps 4 and
// 5. When nothing is needed the list stays whole, and prg becomes 100 only if the versions are
// equal. A recorded subversion of 0, or none, acts as 1 in these rows: {1, 2} keeps 2, and {1}
// alone is not needed.
TEST(DecidePendingEntries, VersionsAsNumbersAndSubversions) {
    struct Case {
        const char* recordedVer;
        const char* recordedSubver;  // null: no subver element
        const char* offeredVer;
        std::vector<int> offeredSubvers;
        bool needed;
        std::vector<int> kept;
        bool done;  // prg set to 100
    } cases[] = {
        {"1.9", "3", "1.10", {1, 2}, true, {1, 2}, false},
        {"1.10", "3", "1.9", {9}, false, {9}, false},
        {"1.10", "3", "1.10", {2, 3, 4, 5}, true, {4, 5}, false},
        {"1.10", "3", "1.10", {1, 2, 3}, false, {1, 2, 3}, true},
        {"1.10", "0", "1.10", {1, 2}, true, {2}, false},
        {"1.10", nullptr, "1.10", {1}, false, {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.recordedVer) + " vs " + c.offeredVer);
        InstalledFolder folder;
        // prg starts at 1, so a value of 100 after the call can only come from the call.
        WriteFile(folder.Paths().upzipinfo, std::string("<?xml version=\"1.0\"?><lmr><ver>") + c.recordedVer + "</ver><prg>1</prg>" +
                                                (c.recordedSubver ? std::string("<subver>") + c.recordedSubver + "</subver>" : "") + "</lmr>");
        std::vector<UpgradeEntry> entries;
        // The entries differ in their subversion alone, which is enough to recognise them in the
        // kept list.
        for (int sv : c.offeredSubvers) entries.push_back(UpgradeEntry{0, "u/x.zip", c.offeredVer, "", "", "", 0, sv});
        EXPECT_EQ(CDlgMain::DecidePendingEntries(folder.Paths(), entries), c.needed);
        std::vector<int> kept;
        for (const UpgradeEntry& e : entries) kept.push_back(e.subver);
        EXPECT_EQ(kept, c.kept);
        // Compares two truth values, so a row also fails when prg is set to done without cause.
        EXPECT_EQ(GetUpzipPrg(folder.Paths()) == kPrgDone, c.done);
    }
    InstalledFolder fresh;
    std::vector<UpgradeEntry> entries{UpgradeEntry{0, "u/x.zip", "0.1", "", "", "", 0, 1}};
    EXPECT_TRUE(CDlgMain::DecidePendingEntries(fresh.Paths(), entries)) << "no upzipinfo.xml: everything is new";
    // The call also writes the default record when there was none, so the next run finds a file to
    // update.
    EXPECT_EQ(ReadFile(fresh.Paths().upzipinfo), kDefaultUpzipInfo);
}

}  // namespace
}  // namespace upgrade
