// services [--port N] [--upload-port N] [--im-port N] [--relay-port N] [--state FILE] [--test-controls]
// Serves on 127.0.0.1 until SIGINT or SIGTERM; prints the ports it took on one line. A port not
// given is the one the state file's last run had while it is free, else any free port.
// --test-controls adds the /_test/ endpoints (scripted replies), for tests only; with it,
// --password-iterations N hashes the demo accounts' passwords with N rounds instead of the
// service's strength, so that a test's own services program starts in seconds, not a minute.
#include "outside/services/im_demo_classes.h"
#include "outside/services/im_demo_friends.h"
#include "outside/services/platform_stand_in.h"
#include "outside/services/product_service.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/state_files.h"
#include "outside/services/upgrade_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/report.h"

namespace {

bool ParsePort(const char* text, int* port) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 0 || value > 65535) return false;
    *port = static_cast<int>(value);
    return true;
}

bool ParseCount(const char* text, int* count) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!end || *end || value < 1 || value > 10000000) return false;
    *count = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    services::Server::Options options;
    int iterations = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--port") && hasValue && ParsePort(argv[i + 1], &options.httpPort)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--upload-port") && hasValue &&
                   ParsePort(argv[i + 1], &options.uploadPort)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--im-port") && hasValue && ParsePort(argv[i + 1], &options.imPort)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--relay-port") && hasValue &&
                   ParsePort(argv[i + 1], &options.relayPort)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--state") && hasValue) {
            options.stateDb = argv[++i];
        } else if (!std::strcmp(argv[i], "--test-controls")) {
            options.testControls = true;
        } else if (!std::strcmp(argv[i], "--password-iterations") && hasValue &&
                   ParseCount(argv[i + 1], &iterations)) {
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--port N] [--upload-port N] [--im-port N] [--relay-port N] [--state FILE] "
                         "[--test-controls [--password-iterations N]]\n",
                         argv[0]);
            return 2;
        }
    }
    // A weaker hash is for a test's throw-away state only.
    if (iterations > 0 && !options.testControls) {
        std::fprintf(stderr, "%s: --password-iterations needs --test-controls\n", argv[0]);
        return 2;
    }
    if (iterations > 0) options.passwordIterations = iterations;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads exist so that only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Before SQLite makes it with its own mode (0644).
    if (!options.stateDb.empty() && !services::PrepareStateFile(options.stateDb)) {
        platform::Report(platform::ReportLevel::Error, "cannot make the state database's folder or file");
        return 1;
    }
    services::Server server(options);
    if (!server.Start()) {
        platform::Report(platform::ReportLevel::Error, "cannot listen or open the state database");
        return 1;
    }
    // The demo data offers one upgrade; tests start from none and add their own.
    services::AddUpgradePackage(server, services::DemoUpgradePackage());
    services::AddDemoFriendCircle(server.Im().Store());
    // Industry classes with "#" and empty names, and demo users in and outside a class.
    services::AddDemoIndustryClasses(server.Im().Store());
    // The demo account's published search items (the marketing pages' results and sites).
    if (const int demo = server.Im().Store().LookUpLogin("zhangwei").id; demo > 0) services::AddDemoMarketingItems(server, demo);
    // zhangwei's search module holds published items for the result list (ids above 65,535).
    services::AddDemoResults(server, 10001, 0, 70000, 25, 6);
    // Its micro-blog posts and news releases in every state, for the two modules' result windows.
    services::AddDemoWeibos(server, 10001, 80000, 15, 3);
    services::AddDemoReleases(server, 10001, 90000, 15, 3);
    // ... and its trade module (the trade result list), on the module's three sites.
    services::AddDemoResults(server, 10001, 1, 80000, 25, 3);
    // What earlier inclusion checks reported for both modules' published pages.
    services::AddDemoInclusion(server, 10001, 0);
    services::AddDemoInclusion(server, 10001, 1);
    // Trade platforms: six classes, a page of 25 in one, PageRank and weight for their sites.
    services::AddDemoPlatforms(server);
    std::printf("http=%d upload=%d im=%d relay=%d\n", server.HttpPort(), server.UploadPort(), server.ImPort(),
                server.RelayPort());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
