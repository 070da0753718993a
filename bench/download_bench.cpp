// Download throughput from the local services: THttpDownload into a file and into memory
// against the curl command-line tool in the same run, then 32 parallel 1 MB downloads against
// one 32 MB download. Run by hand: build/<tree>/bench/download_bench [megabytes]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "corekit/corekit.h"
#include "corekit/http_download.h"
#include "outside/services/server.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/ui/pump.h"

namespace {

constexpr DWORD kPatienceMs = 600000;
constexpr int kRounds = 3;

// The smaller of two times, a failure (-1) poisoning the result.
double Best(double sofar, double now) {
    if (sofar == -2 || now < 0) return -2;
    return sofar < 0 ? now : std::min(sofar, now);
}

class Waiter : public corekit::TObject {
public:
    int OnMessage(UINT message, WPARAM wParam, LPARAM, void*) override {
        if (message == TMSG_HTTP_COMPLETE) {
            ++completed;
            succeeded += wParam == 1;
        }
        return 0;
    }
    int completed = 0;
    int succeeded = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Wall time of `count` downloads of `url` started at once; -1 when any failed.
double Downloads(const std::string& url, const char* savePath, int count, size_t expectBytes) {
    Waiter waiter;
    std::vector<std::unique_ptr<corekit::THttpDownload>> downloads;
    for (int i = 0; i < count; ++i) {
        downloads.push_back(std::make_unique<corekit::THttpDownload>());
        downloads.back()->Advise(&waiter);
        if (!savePath) downloads.back()->SetMaxBodySize(expectBytes);  // far above the default limit
    }
    platform::ui::PumpPending();
    const auto start = std::chrono::steady_clock::now();
    for (auto& d : downloads) d->Download(url.c_str(), nullptr, savePath, 0);
    platform::ui::PumpUntil([&] { return waiter.completed == count; }, kPatienceMs);
    const double seconds = Seconds(start);
    if (waiter.succeeded != count) return -1;
    if (!savePath) {
        for (auto& d : downloads) {
            if (d->Body().size() != expectBytes) return -1;
        }
    } else if (platform::FileSize(savePath) != static_cast<int64_t>(expectBytes)) {
        return -1;
    }
    return seconds;
}

double Curl(const std::string& url, const std::string& output) {
    const std::string curl = platform::ResolveProgram("curl");
    if (curl.empty()) return -1;
    const auto start = std::chrono::steady_clock::now();
    const int pid = platform::SpawnProcess(curl, {"--silent", "--fail", "--noproxy", "*", "--max-time", "300", "--output", output, url});
    int code = -1;
    if (pid < 0 || !platform::WaitProcess(pid, kPatienceMs, &code) || code != 0) return -1;
    return Seconds(start);
}

void Report(const char* what, double seconds, double megabytes) {
    if (seconds < 0) {
        std::printf("%-34s FAILED\n", what);
    } else {
        std::printf("%-34s %8.3f s %9.1f MB/s\n", what, seconds, megabytes / seconds);
    }
}

void Verdict(const char* what, bool met) { std::printf("goal %-40s %s\n", what, met ? "met" : "MISSED"); }

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    services::ServerOptions options;
    options.testControls = true;  // the generated bodies of /_test/blob
    services::Server server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "the local services did not start\n");
        return 1;
    }
    Initialize(0);

    char folder[] = "/tmp/download-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string file = std::string(folder) + "/body.bin";
    const std::string curlFile = std::string(folder) + "/curl.bin";
    const size_t bytes = megabytes << 20;
    const std::string big = server.BaseUrl() + "/_test/blob?size=" + std::to_string(bytes);
    const double mb = static_cast<double>(megabytes);

    const std::string oneMb = server.BaseUrl() + "/_test/blob?size=" + std::to_string(1u << 20);
    const std::string thirtyTwoMb = server.BaseUrl() + "/_test/blob?size=" + std::to_string(32u << 20);

    // Rounds alternate the contenders so that a busy moment of the machine hits both; each
    // keeps its best round.
    double toFile = -1, curlToFile = -1, toMemory = -1, curlToNull = -1, parallel = -1, single = -1;
    double curlStart = -1;
    for (int round = 0; round < kRounds; ++round) {
        curlStart = Best(curlStart, Curl(server.BaseUrl() + "/_test/blob?size=0", "/dev/null"));
        toFile = Best(toFile, Downloads(big, file.c_str(), 1, bytes));
        curlToFile = Best(curlToFile, Curl(big, curlFile));
        toMemory = Best(toMemory, Downloads(big, nullptr, 1, bytes));
        curlToNull = Best(curlToNull, Curl(big, "/dev/null"));
        parallel = Best(parallel, Downloads(oneMb, nullptr, 32, 1u << 20));
        single = Best(single, Downloads(thirtyTwoMb, nullptr, 1, 32u << 20));
    }
    std::printf("%zu MB from %s, best of %d rounds\n", megabytes, server.BaseUrl().c_str(), kRounds);
    Report("THttpDownload into a file", toFile, mb);
    Report("curl into a file", curlToFile, mb);
    Report("THttpDownload into memory", toMemory, mb);
    Report("curl into /dev/null", curlToNull, mb);
    // The tool's own start (exec, loading, set-up) is not network time; the goals leave it out.
    std::printf("%-34s %8.3f s\n", "curl start-up (empty body)", curlStart);
    if (curlStart > 0) {
        curlToFile = curlToFile > curlStart ? curlToFile - curlStart : curlToFile;
        curlToNull = curlToNull > curlStart ? curlToNull - curlStart : curlToNull;
        Report("curl into a file, net of start-up", curlToFile, mb);
        Report("curl into /dev/null, net of start-up", curlToNull, mb);
    }
    Report("32 x 1 MB at once, into memory", parallel, 32);
    Report("1 x 32 MB, into memory", single, 32);

    if (toFile > 0 && curlToFile > 0) Verdict("file: >= 0.9 of curl's throughput", curlToFile / toFile >= 0.9);
    // curl has no memory target: a file it writes and /dev/null bound it from both sides.
    if (toMemory > 0 && curlToFile > 0) Verdict("memory: >= 0.9 of curl into a file", curlToFile / toMemory >= 0.9);
    if (toMemory > 0 && curlToNull > 0) Verdict("memory: >= 0.9 of curl into /dev/null", curlToNull / toMemory >= 0.9);
    Verdict("32 parallel: all complete, within 2x", parallel > 0 && single > 0 && parallel <= 2 * single);

    unlink(file.c_str());
    unlink(curlFile.c_str());
    rmdir(folder);
    Uninitialize();
    server.Stop();
    return 0;
}
