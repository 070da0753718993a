// Download throughput from the local services: THttpDownload into a file and into memory
// against the curl command-line tool in the same run, like with like: rounds alternate the
// contenders and the order they go in, each side's first round and its median over the same number of rounds are
// compared, curl's times are whole (its start-up included, as the kit's set-up is), and a
// download into memory is compared with curl writing to a program that reads the body into one
// buffer. Then 32 parallel 1 MB downloads against one 32 MB download. Goals: >= 0.9 of curl's
// throughput into a file and into memory, first round and median alike; 32 parallel within 2x.
// Run by hand: build/<tree>/bench/download_bench [megabytes]
// (download_bench --into-memory BYTES: the reading end of curl's pipe; it keeps all it reads.)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "corekit/corekit.h"
#include "corekit/http_download.h"
#include "outside/services/server.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/ui/pump.h"

namespace {

constexpr DWORD kPatienceMs = 600000;
// Even, so that each order of a pair is run as often as the other; the first four rounds take
// every combination of which side and which pair go first.
constexpr int kRounds = 6;
// The most libcurl hands its write callback at once (CURL_MAX_WRITE_SIZE), read here at a time.
constexpr size_t kCurlWriteChunk = 16384;

// One contender's rounds: -1 for a failed one.
struct Rounds {
    std::vector<double> seconds;
    std::vector<double> cpu, childCpu;  // milliseconds: this process (the services too), its children
    bool Failed() const { return seconds.empty() || std::count(seconds.begin(), seconds.end(), -1.0) > 0; }
    double First() const { return Failed() ? -1 : seconds.front(); }
    double Median() const {
        if (Failed()) return -1;
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// The reading end of curl's pipe: stdin into one buffer, as libcurl's own example of a body
// kept in memory does it: the buffer grown by realloc to exactly what came so far, chunk by
// chunk (the C library moves a large block by remapping its pages, not by copying them).
int IntoMemory(size_t expect) {
    char* body = nullptr;
    size_t size = 0;
    char chunk[kCurlWriteChunk];
    for (ssize_t n; (n = read(STDIN_FILENO, chunk, sizeof chunk)) > 0;) {
        char* grown = static_cast<char*>(std::realloc(body, size + static_cast<size_t>(n) + 1));
        if (!grown) {
            std::free(body);
            return 1;
        }
        body = grown;
        std::memcpy(body + size, chunk, static_cast<size_t>(n));
        size += static_cast<size_t>(n);
        body[size] = 0;
    }
    std::free(body);
    return size == expect ? 0 : 1;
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

// Wall time of the curl command line writing `url` to `output`, start-up included.
double Curl(const std::string& url, const std::string& output) {
    const std::string curl = platform::ResolveProgram("curl");
    if (curl.empty()) return -1;
    const auto start = std::chrono::steady_clock::now();
    const int pid = platform::SpawnProcess(curl, {"--silent", "--fail", "--noproxy", "*", "--max-time", "300", "--output", output, url});
    int code = -1;
    if (pid < 0 || !platform::WaitProcess(pid, kPatienceMs, &code) || code != 0) return -1;
    return Seconds(start);
}

// The same into memory: curl's output piped into this program's reading end.
double CurlIntoMemory(const std::string& url, size_t bytes) {
    const std::string curl = platform::ResolveProgram("curl");
    char self[4096] = {};
    if (curl.empty() || readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    const std::string line = "set -o pipefail; '" + curl + "' --silent --fail --noproxy '*' --max-time 300 --output - '" + url +
                             "' | '" + self + "' --into-memory " + std::to_string(bytes);
    const auto start = std::chrono::steady_clock::now();
    const int pid = platform::SpawnProcess("/bin/bash", {"-c", line});
    int code = -1;
    if (pid < 0 || !platform::WaitProcess(pid, kPatienceMs, &code) || code != 0) return -1;
    return Seconds(start);
}

void Report(const char* what, const Rounds& r, double megabytes) {
    if (r.Failed()) {
        std::printf("%-38s FAILED\n", what);
    } else {
        std::printf("%-38s first %7.3f s %8.1f MB/s   median %7.3f s %8.1f MB/s   processor (median) %.3f s here, "
                    "%.3f s in child processes\n",
                    what, r.First(), megabytes / r.First(), r.Median(), megabytes / r.Median(),
                    bench::Median(r.cpu) / 1000, bench::Median(r.childCpu) / 1000);
    }
}

// One round of `r`: its wall time with the processor time of this process and of its children.
template <typename Fn>
void Round(Rounds& r, Fn&& fn) {
    const double cpu = bench::CpuMs(), children = bench::ChildrenCpuMs();
    r.seconds.push_back(fn());
    r.cpu.push_back(bench::CpuMs() - cpu);
    r.childCpu.push_back(bench::ChildrenCpuMs() - children);
}

void Verdict(const char* what, bool met) { std::printf("goal %-62s %s\n", what, met ? "met" : "MISSED"); }

// Throughput of `kit` against `curl`, first rounds and medians: the kit's at least 0.9 of curl's.
void Compare(const char* what, const Rounds& kit, const Rounds& curl) {
    if (kit.Failed() || curl.Failed()) {
        Verdict(what, false);
        return;
    }
    const double first = curl.First() / kit.First(), median = curl.Median() / kit.Median();
    char line[160];
    std::snprintf(line, sizeof line, "%s: %.2f / %.2f of curl (first / median), >= 0.9", what, first, median);
    Verdict(line, first >= 0.9 && median >= 0.9);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--into-memory") == 0) return IntoMemory(std::strtoul(argv[2], nullptr, 10));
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

    // Rounds alternate the contenders so that a busy moment of the machine hits both, and the
    // order alternates from round to round: which of a pair goes first, and whether the file
    // pair or the memory pair does, so that neither side always follows the other or the file
    // writes. What the file writes left to the disk is written out between the pairs, outside
    // the timing.
    Rounds toFile, curlToFile, toMemory, curlToMemory, curlToNull, parallel, single;
    auto pair = [](bool kitFirst, auto kit, auto curl) {
        if (kitFirst) {
            kit();
            curl();
        } else {
            curl();
            kit();
        }
    };
    auto filePair = [&](bool kitFirst) {
        pair(kitFirst, [&] { Round(toFile, [&] { return Downloads(big, file.c_str(), 1, bytes); }); },
             [&] { Round(curlToFile, [&] { return Curl(big, curlFile); }); });
        ::sync();
    };
    auto memoryPair = [&](bool kitFirst) {
        pair(kitFirst, [&] { Round(toMemory, [&] { return Downloads(big, nullptr, 1, bytes); }); },
             [&] { Round(curlToMemory, [&] { return CurlIntoMemory(big, bytes); }); });
    };
    for (int round = 0; round < kRounds; ++round) {
        const bool kitFirst = round % 2 == 0, fileFirst = round / 2 % 2 == 0;
        if (fileFirst) {
            filePair(kitFirst);
            memoryPair(!kitFirst);
        } else {
            memoryPair(kitFirst);
            filePair(!kitFirst);
        }
        Round(curlToNull, [&] { return Curl(big, "/dev/null"); });
        Round(parallel, [&] { return Downloads(oneMb, nullptr, 32, 1u << 20); });
        Round(single, [&] { return Downloads(thirtyTwoMb, nullptr, 1, 32u << 20); });
    }
    std::printf("%zu MB from %s, %d alternating rounds; curl's times whole, start-up included\n", megabytes,
                server.BaseUrl().c_str(), kRounds);
    Report("THttpDownload into a file", toFile, mb);
    Report("curl into a file", curlToFile, mb);
    Report("THttpDownload into memory", toMemory, mb);
    Report("curl into a program's memory (pipe)", curlToMemory, mb);
    Report("curl into /dev/null (for information)", curlToNull, mb);
    Report("32 x 1 MB at once, into memory", parallel, 32);
    Report("1 x 32 MB, into memory", single, 32);

    Compare("file", toFile, curlToFile);
    Compare("memory", toMemory, curlToMemory);
    Verdict("32 parallel: all complete, within 2x of one (medians)",
            !parallel.Failed() && !single.Failed() && parallel.Median() <= 2 * single.Median());

    unlink(file.c_str());
    unlink(curlFile.c_str());
    rmdir(folder);
    Uninitialize();
    server.Stop();
    return 0;
}
