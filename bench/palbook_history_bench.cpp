// The chat history viewer on a long conversation: 1,000 stored messages, each with a built-in
// emoticon and every tenth with a picture. Goals: opening the viewer on its last page under
// 100 ms; each page switch under 50 ms.
// --first: a history of 200,000 messages (about 119 MB), each use timed in a new process, as a
// start meets it: storing the first text, and the viewer's first opening on the conversation.
// Goals: the first text stored in 4.9 ms and the first opening in 340 ms, what they took before
// the store checked the whole file at its first use in a process; timed with the check and
// without it.
// Run by hand on an optimised build: bench/palbook_history_bench [messages] | --first [messages]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fresh_process.h"
#include "bench/timing.h"
#include "corekit/runtime.h"
#include "corekit/sqlite_kit.h"
#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/wirelink/client.h"
#include "outside/wirelink/transfer_internal.h"
#include "palaver/testing/display_skin.h"
#include "palaver/wire_formats.h"
#include "palbook/history/history_viewer.h"
#include "platform/controls/richedit/rtf.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace {

std::string PictureGroup() {
    platform::controls::rtf::Document doc;
    platform::controls::rtf::Piece piece;
    piece.kind = platform::controls::rtf::Piece::kPicture;
    piece.picture.width = 40;
    piece.picture.height = 24;
    piece.picture.pixels.assign(40 * 24, 0xFF2D7BD6);
    doc.pieces.push_back(piece);
    return palaver::ExtractPictureGroups(platform::controls::rtf::Write(doc)).front();
}

std::string Rtf(const std::string& text) {
    platform::controls::rtf::Document doc;
    platform::controls::rtf::Piece piece;
    piece.text = text;
    doc.pieces.push_back(piece);
    return platform::controls::rtf::Write(doc);
}

// A stored message as the chat writes it: a built-in emoticon, the picture ids of every tenth.
std::string Body(int i, std::vector<palaver::ImgItem>* imgs) {
    palaver::ObjItem smile;
    smile.cp = 8;
    smile.sysflag = 1;
    smile.sysid = 1 + i % 8;
    imgs->clear();
    if (i % 10 == 0) imgs->push_back({palaver::NewId(), palaver::NewId(), 12});
    return palaver::BuildBodyDocument(palaver::BuildObjListText({smile}), palaver::BuildImgListText(*imgs),
                                      Rtf("message " + std::to_string(i) + " 你好 and more text"));
}

// The user "zhangwei" signed in, with the friend "lina", on a local server, the users' files
// under `dataRoot` (the same folder for each process of a --first run), the emoticons in a
// program folder of its own.
struct Session {
    explicit Session(const std::string& dataRoot) {
        if (!server.Start()) return;
        improto::UserRecord meRecord, friendRecord;
        meRecord.name = "张伟";
        friendRecord.name = "李娜";
        me = server.Im().AddAccount("zhangwei", "demo1234", meRecord);
        peer = server.Im().AddAccount("lina", "demo1234", friendRecord);
        server.Im().MakeFriends(me, peer);
        wirelink::detail::ProcessClient().SetDataRoot(dataRoot);
        if (TNW_Login("127.0.0.1", server.ImPort(), "zhangwei", "demo1234") != TNW_LOGIN_OK) return;
        for (int i = 1; i <= 8; ++i)
            palaver::testing::SaveSolid(program.Path() + "/skins/expression/" + std::to_string(i) + ".gif",
                                        RGB(0xF0, 0xD0, 0x20), platform::gfx::PictureFormat::Gif);
        ok = true;
    }
    ~Session() {
        if (ok) TNW_Logout();
        platform::ui::PumpPending();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::testing::ScopedProgramFolder program;
    services::Server server{services::ServerOptions()};
    int me = 0, peer = 0;
    bool ok = false;
};

// The viewer made and shown, before anything is timed.
struct Viewer {
    Viewer() {
        palbook::history::RegisterHistoryTemplates(nullptr);
        made = window.Create(palbook::history::IDD_DLG_HISTORY, nullptr);
        if (!made) return;
        window.ShowWindow(SW_SHOW);
        platform::ui::PumpPending();
    }
    ~Viewer() {
        if (made) window.DestroyWindow();
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    palbook::history::TDlgHistory window;
    bool made = false;
};

constexpr char kFirstLine[] = "first use: ";

// One use timed in this new process: "text" stores a text, "viewer" opens the viewer on the
// conversation. Prints its wall and processor time.
int FirstUse(const std::string& what, const std::string& dataRoot, bool checked) {
    wirelink::detail::SetHistoryCheckedForTest(checked);
    Session session(dataRoot);
    if (!session.ok) return 2;
    double ms = 0, cpu = 0;
    if (what == "text") {
        TMsgHistory chat;
        std::vector<palaver::ImgItem> imgs;
        const std::string body = Body(1, &imgs);
        const std::string id = palaver::NewId();
        const bench::Span span;
        if (chat.Insert(id.c_str(), "2026-12-16 10:00:00", 0, session.me, session.peer, body.c_str()) != 1) return 3;
        ms = span.WallMs();
        cpu = span.CpuMs();
    } else {
        Viewer viewer;
        if (!viewer.made) return 4;
        const bench::Span span;
        viewer.window.ShowConversation(session.peer);
        platform::ui::PumpPending();
        ms = span.WallMs();
        cpu = span.CpuMs();
        if (viewer.window.PageCount() == 0) return 5;
    }
    std::printf("%s%.3f %.3f\n", kFirstLine, ms, cpu);
    return 0;
}

// Each first use, in new processes, on a history of `messages` rows.
int First(int messages) {
    platform::testing::ScopedTempFolder data;
    const std::string root = data.Path() + "/users";
    std::string file;
    {
        Session session(root);
        if (!session.ok) return 2;
        file = wirelink::detail::TransferUserDir() + "/history.db";
        {
            TMsgHistory store;  // makes the tables as the chat does
            std::vector<palaver::ImgItem> imgs;
            const std::string body = Body(0, &imgs);
            for (const palaver::ImgItem& img : imgs) store.InsertRtfImg(img.imgGuid.c_str(), PictureGroup().c_str());
            if (store.Insert(palaver::NewId().c_str(), "2026-12-15 10:00:00", 0, session.me, session.peer, body.c_str()) != 1)
                return 3;
        }
        // The rows as the chat stores them, but in one transaction: a commit each would take the
        // disk minutes.
        CppSQLite3DB db;
        db.open(file.c_str());
        CppSQLite3Statement text = db.compileStatement(
            "INSERT INTO messages(guid, date, stamp, dir, from_id, to_id, friend_id, body) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        CppSQLite3Statement picture = db.compileStatement("INSERT INTO rtfimg(guid, text) VALUES(?, ?)");
        const std::string pictureText = PictureGroup();
        db.execDML("BEGIN");
        for (int i = 1; i < messages; ++i) {
            std::vector<palaver::ImgItem> imgs;
            const std::string body = Body(i, &imgs);
            for (const palaver::ImgItem& img : imgs) {
                picture.bind(1, img.imgGuid.c_str());
                picture.bind(2, reinterpret_cast<const unsigned char*>(pictureText.data()),
                             static_cast<int>(pictureText.size()));
                picture.execDML();
                picture.reset();
            }
            const int dir = i % 2;
            text.bind(1, palaver::NewId().c_str());
            text.bind(2, "2026-12-15 10:00:00");
            text.bind(3, 1797328800LL + i);
            text.bind(4, dir);
            text.bind(5, dir ? session.peer : session.me);
            text.bind(6, dir ? session.me : session.peer);
            text.bind(7, session.peer);
            text.bind(8, reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
            text.execDML();
            text.reset();
        }
        db.execDML("COMMIT");
        db.execDML("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    struct stat st {};
    ::stat(file.c_str(), &st);
    std::printf("history: %d messages, %.0f MB; each figure the median of new processes, the file in the page cache\n",
                messages, static_cast<double>(st.st_size) / (1 << 20));

    const int runs = 5;
    struct Use {
        const char* what;
        const char* words;
        double goal;
    } const uses[] = {{"text", "first text stored after a start", 4.9}, {"viewer", "viewer's first opening", 340}};
    for (const Use& use : uses) {
        for (const bool checked : {true, false}) {
            std::vector<double> wall, cpu;
            for (int r = 0; r < runs; ++r) {
                bool ok = false;
                const std::string out = bench::RunSelf({"--first-use", use.what, root, checked ? "1" : "0"}, &ok);
                const size_t at = out.rfind(kFirstLine);
                double ms = 0, c = 0;
                if (!ok || at == std::string::npos ||
                    std::sscanf(out.c_str() + at + sizeof kFirstLine - 1, "%lf %lf", &ms, &c) != 2) {
                    std::fprintf(stderr, "%s in a new process failed\n", use.what);
                    return 1;
                }
                wall.push_back(ms);
                cpu.push_back(c);
            }
            const double m = bench::Median(wall);
            std::printf("%s, %s the check: median %.1f ms, worst %.1f ms of %d, processor time %.1f ms "
                        "(goal %.1f ms: %s)\n",
                        use.words, checked ? "with" : "without", m, *std::max_element(wall.begin(), wall.end()), runs,
                        bench::Median(cpu), use.goal, bench::Verdict(m <= use.goal));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool first = argc > 1 && std::strcmp(argv[1], "--first") == 0;
    const bool firstUse = argc > 4 && std::strcmp(argv[1], "--first-use") == 0;
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    VnrInitialize(0);
    int result = 1;
    if (firstUse) {
        result = FirstUse(argv[2], argv[3], std::strcmp(argv[4], "1") == 0);
    } else if (first) {
        result = First(argc > 2 ? std::atoi(argv[2]) : 200000);
    } else {
        const int messages = argc > 1 ? std::atoi(argv[1]) : 1000;
        platform::testing::ScopedTempFolder data;
        Session session(data.Path() + "/users");
        if (!session.ok) return 2;
        {
            TMsgHistory store;
            const std::string picture = PictureGroup();
            for (int i = 0; i < messages; ++i) {
                std::vector<palaver::ImgItem> imgs;
                const std::string body = Body(i, &imgs);
                for (const palaver::ImgItem& img : imgs) store.InsertRtfImg(img.imgGuid.c_str(), picture.c_str());
                const int dir = i % 2;
                store.Insert(palaver::NewId().c_str(), "2026-12-15 10:00:00", dir, dir ? session.peer : session.me,
                             dir ? session.me : session.peer, body.c_str());
            }
        }
        Viewer viewer;
        if (!viewer.made) return 4;

        const bench::Span open;
        viewer.window.ShowConversation(session.peer);
        platform::ui::PumpPending();
        const double openMs = open.WallMs(), openCpu = open.CpuMs();
        std::vector<double> switches, switchCpu;
        for (int page = viewer.window.PageCount() - 2; page >= 0 && switches.size() < 20; --page) {
            const bench::Span one;
            viewer.window.ShowPage(page);
            platform::ui::PumpPending();
            switches.push_back(one.WallMs());
            switchCpu.push_back(one.CpuMs());
        }
        std::sort(switches.begin(), switches.end());
        const double median = switches.empty() ? 0 : switches[switches.size() / 2];
        const double worst = switches.empty() ? 0 : switches.back();
        std::printf("messages %d, pages %d\n", messages, viewer.window.PageCount());
        std::printf("open on the last page: %.1f ms, processor time %.1f ms (goal < 100 ms: %s)\n", openMs, openCpu,
                    bench::Verdict(openMs < 100));
        std::printf("page switch: median %.1f ms, worst %.1f ms of %zu, processor time median %.1f ms (goal < 50 ms: "
                    "%s)\n",
                    median, worst, switches.size(), bench::Median(switchCpu), bench::Verdict(median < 50));
        result = viewer.window.PageCount() == (messages + 19) / 20 ? 0 : 1;
    }
    VnrUninitialize();
    Uninitialize();
    return result;
}
