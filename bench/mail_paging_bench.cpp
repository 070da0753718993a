// The mail manager paging through its sent box against the local services program: 50 pages
// of 28 tasks, each page asking for its 28 statuses; the time from the click until the page and
// all its statuses are shown. Run by hand: build/<tree>/bench/mail_paging_bench [pages]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/timing.h"
#include "corekit/config_store.h"
#include "corekit/runtime.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/plugin.h"
#include "outside/improto/catalogue.h"
#include "outside/services/im_server.h"
#include "outside/services/mail_service.h"
#include "outside/services/server.h"
#include "bench/im_sign_in.h"
#include "outside/services/testing/loopback_client.h"
#include "platform/net/posix_io.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace {

// OnResult fills these and the PumpUntil conditions below read them. g_code goes back to -1 before
// each save and each mark, so the result of an earlier request cannot pass for the new one.
int g_code = -1, g_value = 0, g_count = 0;
void CALLBACK OnResult(int code, int value, LPARAM) {
    g_code = code;
    g_value = value;
    ++g_count;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    // Text that is not a number reads as 0 and becomes 1. One page leaves nothing to turn to, so
    // no times are taken and the figures print as 0.
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int tasks = pages * 27 + 1;
    platform::ui::UseHeadlessDisplay();
    platform::testing::ScopedProgramFolder folder;
    services::Server server;
    if (!server.Start()) return 1;
    Initialize(0);
    VnrInitialize(0);
    letterbox::RegisterTemplates(nullptr);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before InitCfg runs. It has to be written after the server's start, which settles the port.
    std::ofstream(folder.Path() + "/syscfg.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug></param><cfgsrv><host>127.0.0.1:"
        << server.HttpPort() << "</host><debughost></debughost></cfgsrv></lmr>\r\n";
    InitCfg();
    // The refresh goes on in the background, so messages are pumped until it is no longer running.
    platform::ui::PumpUntil([] { return corekit::CfgRefreshState() != corekit::CfgRefresh::kRunning; }, 30000);
    const int user = server.Im().AddAccount("bench", "bench-pass");
    // Stays open until the end of main, because the session used by both clients lasts only as
    // long as this connection.
    const int im = services::testing::ConnectLoopback(server.ImPort(), 10);
    const std::string session = im >= 0 ? bench::SignIn(im, "bench", "bench-pass") : std::string();
    if (session.empty()) return 1;
    services::AddMailUser(server, user, "bench-mailer", "bench-secret", "mail.test", "news@mail.test");

    // The sent mails, made as the client makes them: saved, then marked sent with a task id.
    {
        // A client of its own for filling the sent box; it is gone before the plugin and its
        // client are made.
        letterbox::TEmailService client;
        client.SetCallback(OnResult, 1);
        client.RequestUserInfo(session.c_str());
        platform::ui::PumpUntil([] { return g_code == MSR_USER_INFO; }, 30000);
        auto msg = std::make_unique<MAIL_MSG>();
        for (int i = 1; i <= tasks; ++i) {
            *msg = MAIL_MSG{};
            letterbox::SetField(msg->title, ("Mailing " + std::to_string(i)).c_str());
            letterbox::SetField(msg->content, "<p>bench</p>");
            g_code = -1;
            client.SaveMail(*msg);
            platform::ui::PumpUntil([] { return g_code == MSR_MAIL_SAVED; }, 30000);
            // Taken out at once: the answer to the next request overwrites g_value, and SetMsgSent
            // needs the id of the mail just saved.
            const int eid = g_value;
            g_code = -1;
            client.SetMsgSent(eid, i);
            platform::ui::PumpUntil([] { return g_code == MSR_MAIL_SENT; }, 30000);
        }
    }

    // Both are measured from the same click: rowsMs until the first row changes, ms until the
    // statuses are in as well. Each entry in ms therefore includes its rows time.
    std::vector<double> ms, rowsMs;
    {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 100;
        t.cy = 100;
        // Registered before the dialog is created from the same number. The window is only an
        // empty parent for the plugin.
        platform::ui::RegisterDialogTemplate(30999, t);
        CDialog host(30999, nullptr);
        host.Create(30999, nullptr);
        _HPLUGIN handle;
        letterbox::TLetterboxPlugin plugin(&handle, "TLetterboxPlugin", &host, nullptr);
        // The session has to be set before the plugin is shown, and the requests that follow are
        // awaited so that they do not fall into the first page.
        plugin.TSet("sessionid", session.c_str());
        platform::ui::PumpUntil([&] { return plugin.Client()->PendingRequests() == 0; }, 30000);
        plugin.PluginOnCallPlugin("showplugin", "", &handle);
        letterbox::TDlgMail& w = plugin.MainWindow();
        // Shown: the page's first row is not the last page's, and every status has been answered.
        std::string before;
        // Captures before by reference, so the one condition serves every page. It starts out
        // empty, so any first row with text satisfies it.
        auto shown = [&] {
            return w.List().GetItemCount() > 0 && std::string(w.List().GetItemText(0, 0)) != before &&
                   plugin.Client()->PendingRequests() == 0 && platform::ui::PumpPending() == 0;
        };
        platform::ui::PumpUntil(shown, 30000);
        // The first page is shown already and is not timed: 50 pages give 49 times.
        for (int p = 1; p < pages; ++p) {
            before = static_cast<const char*>(w.List().GetItemText(0, 0));
            const auto start = std::chrono::steady_clock::now();
            w.PageForward();
            // The titles are numbered, so a different first row means that the new page's rows are
            // in the list. The statuses may still be on their way and are awaited next.
            platform::ui::PumpUntil([&] { return std::string(w.List().GetItemText(0, 0)) != before; }, 30000);
            rowsMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            platform::ui::PumpUntil(shown, 30000);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        w.DestroyWindow();
        host.DestroyWindow();
    }
    // Sorted for the median and the worst: of 49 times, index 24 is the middle one and the last is
    // the slowest. An even number takes the upper of the two middle ones.
    std::sort(ms.begin(), ms.end());
    std::sort(rowsMs.begin(), rowsMs.end());
    double sum = 0;
    for (double v : ms) sum += v;
    const double mean = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
    const double worst = ms.empty() ? 0 : ms.back();
    std::printf("sent-box paging, %zu pages of 28 tasks with 28 statuses each: mean %.1f ms, median %.1f ms, "
                "worst %.1f ms per page, goal < 100 ms: %s\n",
                ms.size(), mean, ms.empty() ? 0 : ms[ms.size() / 2], worst, mean < 100 ? "met" : "MISSED");
    std::printf("  of which the page's rows shown: median %.1f ms\n", rowsMs.empty() ? 0 : rowsMs[rowsMs.size() / 2]);
    VnrUninitialize();
    UnInitCfg();
    Uninitialize();
    close(im);
    server.Stop();
    return 0;
}
