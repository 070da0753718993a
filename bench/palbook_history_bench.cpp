// The chat history viewer on a long conversation: 1,000 stored messages, each with a built-in
// emoticon and every tenth with a picture. Goals: opening the viewer on its last page under
// 100 ms; each page switch under 50 ms.
// Run by hand on an optimised build: bench/palbook_history_bench [messages]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/wirelink/client.h"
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

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 1000;
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    VnrInitialize(0);
    int result = 1;
    {
        platform::testing::ScopedProgramFolder folder;
        platform::testing::ScopedTempFolder data;
        services::Server server{services::ServerOptions()};
        if (!server.Start()) return 2;
        improto::UserRecord me, friendRecord;
        me.name = "张伟";
        friendRecord.name = "李娜";
        const int a = server.Im().AddAccount("zhangwei", "demo1234", me);
        const int b = server.Im().AddAccount("lina", "demo1234", friendRecord);
        server.Im().MakeFriends(a, b);
        wirelink::detail::ProcessClient().SetDataRoot(data.Path() + "/users");
        if (TNW_Login("127.0.0.1", server.ImPort(), "zhangwei", "demo1234") != TNW_LOGIN_OK) return 3;
        for (int i = 1; i <= 8; ++i)
            palaver::testing::SaveSolid(folder.Path() + "/skins/expression/" + std::to_string(i) + ".gif",
                                        RGB(0xF0, 0xD0, 0x20), platform::gfx::PictureFormat::Gif);
        {
            TMsgHistory store;
            const std::string picture = PictureGroup();
            for (int i = 0; i < messages; ++i) {
                palaver::ObjItem smile;
                smile.cp = 8;
                smile.sysflag = 1;
                smile.sysid = 1 + i % 8;
                std::vector<palaver::ImgItem> imgs;
                if (i % 10 == 0) {
                    imgs.push_back({palaver::NewId(), palaver::NewId(), 12});
                    store.InsertRtfImg(imgs.back().imgGuid.c_str(), picture.c_str());
                }
                const std::string body =
                    palaver::BuildBodyDocument(palaver::BuildObjListText({smile}), palaver::BuildImgListText(imgs),
                                               Rtf("message " + std::to_string(i) + " 你好 and more text"));
                store.Insert(palaver::NewId().c_str(), "2026-12-15 10:00:00", i % 2, i % 2 ? b : a, i % 2 ? a : b,
                             body.c_str());
            }
        }
        palbook::history::RegisterHistoryTemplates(nullptr);
        palbook::history::TDlgHistory viewer;
        if (!viewer.Create(palbook::history::IDD_DLG_HISTORY, nullptr)) return 4;
        viewer.ShowWindow(SW_SHOW);
        platform::ui::PumpPending();

        const bench::Span open;
        viewer.ShowConversation(b);
        platform::ui::PumpPending();
        const double openMs = open.WallMs(), openCpu = open.CpuMs();
        std::vector<double> switches, switchCpu;
        for (int page = viewer.PageCount() - 2; page >= 0 && switches.size() < 20; --page) {
            const bench::Span one;
            viewer.ShowPage(page);
            platform::ui::PumpPending();
            switches.push_back(one.WallMs());
            switchCpu.push_back(one.CpuMs());
        }
        std::sort(switches.begin(), switches.end());
        const double median = switches.empty() ? 0 : switches[switches.size() / 2];
        const double worst = switches.empty() ? 0 : switches.back();
        std::printf("messages %d, pages %d\n", messages, viewer.PageCount());
        std::printf("open on the last page: %.1f ms, processor time %.1f ms (goal < 100 ms: %s)\n", openMs, openCpu,
                    bench::Verdict(openMs < 100));
        std::printf("page switch: median %.1f ms, worst %.1f ms of %zu, processor time median %.1f ms (goal < 50 ms: "
                    "%s)\n",
                    median, worst, switches.size(), bench::Median(switchCpu), bench::Verdict(median < 50));
        result = viewer.PageCount() == (messages + 19) / 20 ? 0 : 1;
        viewer.DestroyWindow();
        TNW_Logout();
        platform::ui::PumpPending();
    }
    VnrUninitialize();
    Uninitialize();
    return result;
}
