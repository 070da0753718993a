// A mailing's friend-group synchronisation against the local services program: 5,000 new
// addresses, read in 500 pages of 10 and uploaded in 500 batches of 10. Run by hand:
// build/<tree>/bench/mail_sync_bench [addresses]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/timing.h"
#include "corekit/config_store.h"
#include "corekit/runtime.h"
#include "letterbox/mail_service.h"
#include "outside/improto/catalogue.h"
#include "outside/services/im_server.h"
#include "outside/services/mail_service.h"
#include "outside/services/server.h"
#include "bench/im_sign_in.h"
#include "outside/services/testing/loopback_client.h"
#include "platform/net/posix_io.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/pump.h"

namespace {
// The last result OnResult received. The waits in main poll g_code, and g_value is read once the
// synchronisation has been reported.
int g_code = -1, g_value = 0;
void CALLBACK OnResult(int code, int value, LPARAM) {
    g_code = code;
    g_value = value;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    platform::testing::ScopedProgramFolder folder;
    services::Server server;
    if (!server.Start()) return 1;
    Initialize(0);
    // Written after Start, since the port comes from the running server. The stream is a
    // temporary, closed at the semicolon, so the file is complete before InitCfg runs.
    std::ofstream(folder.Path() + "/syscfg.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug></param><cfgsrv><host>127.0.0.1:"
        << server.HttpPort() << "</host><debughost></debughost></cfgsrv></lmr>\r\n";
    InitCfg();
    // Any state but kRunning ends this wait, so passing it does not say how the refresh ended.
    platform::ui::PumpUntil([] { return corekit::CfgRefreshState() != corekit::CfgRefresh::kRunning; }, 30000);
    const int user = server.Im().AddAccount("bench", "bench-pass");
    const int im = services::testing::ConnectLoopback(server.ImPort(), 10);
    // A failed connection gives an empty session too, so the one check below covers both failures.
    const std::string session = im >= 0 ? bench::SignIn(im, "bench", "bench-pass") : std::string();
    if (session.empty()) return 1;
    services::AddMailUser(server, user, "bench-mailer", "bench-secret", "mail.test", "news@mail.test");
    for (int i = 1; i <= count; ++i)
        services::AddClassAddress(server, 95, "a" + std::to_string(i) + "@x.test", "a" + std::to_string(i), 10000 + i);

    // Declared outside the block so that the figures outlive the client, which is destroyed before
    // the configuration, runtime and server go down.
    double seconds = 0;
    int pool = 0;
    {
        letterbox::MailImHooks hooks;
        hooks.groupName = [](int) { return std::string("bench group"); };
        letterbox::TEmailService client(letterbox::MailRevision::Letterbox(), hooks);
        client.SetCallback(OnResult, 1);
        // Awaited before the clock starts, so that fetching the user's details is not part of the
        // figure.
        client.RequestUserInfo(session.c_str());
        platform::ui::PumpUntil([] { return g_code == MSR_USER_INFO; }, 30000);
        const auto start = std::chrono::steady_clock::now();
        client.SyncFriendGroup(95);
        platform::ui::PumpUntil([] { return g_code == MSR_GROUP_SYNCED; }, 600000);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Counted after the clock is read, so the lookup adds nothing to the time.
        pool = static_cast<int>(services::PoolAddresses(server, g_value).size());
    }
    // The verdict rests on time alone, and exactly 2 s is MISSED; the two counts show whether
    // every address arrived.
    std::printf("group synchronisation of %d new addresses (%d in the pool): %.2f s, goal < 2 s: %s\n", count, pool,
                seconds, seconds < 2 ? "met" : "MISSED");
    UnInitCfg();
    Uninitialize();
    close(im);
    server.Stop();
    return 0;
}
