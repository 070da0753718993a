// mkt.db: result rows of the publications written in one list write and loaded back, as a
// change of user reloads them; then 1,000 site answers stored one at a time (as a publication
// stores them) over a file that already holds 0, 10,000, 40,000 and 160,000 stored results.
// Storing an answer must not cost more as the user's results grow. Built with everything, run
// by hand (a Release build for the figure): build/<dir>/bench/mkt_db_bench [rows]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "promodesk/engine/mkt_db.h"
#include "promodesk/engine/text_routines.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the process, user and system.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

tagMKT_RESULTURL Result(int i, int firstMid) {
    tagMKT_RESULTURL r{};
    r.resid = i + 1;
    r.mid = firstMid + i / 100;
    r.siteid = i % 100 + 1;
    r.infoid = i % 7 == 0 ? -1 : 100 + i;
    promodesk::CopyField(r.url, "http://site" + std::to_string(r.siteid) + ".example.com/news/show.php?id=" + std::to_string(i));
    promodesk::CopyField(r.static_, "/a/" + std::to_string(i) + ".html");
    promodesk::CopyField(r.error, r.infoid < 0 ? "用户验证失败" : "");
    return r;
}

// A file holding `stored` results of earlier publications, written as the engine writes them
// (its own list write), then opened again as the next sign-in opens it.
bool Populate(promodesk::TMktDB& db, const std::string& file, int stored) {
    if (db.Open(1001, file.c_str()) != 0) return false;
    std::map<int, std::vector<tagMKT_RESULTURL>> byProduct;
    for (int i = 0; i < stored; ++i) {
        const tagMKT_RESULTURL r = Result(i, 10000);
        byProduct[r.mid].push_back(r);
    }
    for (const auto& [mid, results] : byProduct)
        if (db.SaveResults(mid, results, false) != 0) return false;
    db.Close();
    return db.Open(1001, file.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    char pattern[] = "/tmp/mkt-db-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string file = std::string(pattern) + "/mkt.db";

    promodesk::TMktDB db;
    if (db.Open(1001, file.c_str()) != 0) return 1;
    // Rows spread over products of 100 target sites each, as a set of publications leaves them.
    std::map<int, std::vector<tagMKT_RESULTURL>> byProduct;
    for (int i = 0; i < rows; ++i) {
        const tagMKT_RESULTURL r = Result(i, 70000);
        byProduct[r.mid].push_back(r);
    }
    for (const auto& [mid, results] : byProduct) db.SaveReportState(mid, 0);

    const auto writeStart = std::chrono::steady_clock::now();
    for (const auto& [mid, results] : byProduct) {
        std::vector<tagMKT_RESULTURL> posted, failed;
        for (const auto& r : results) (r.infoid < 0 ? failed : posted).push_back(r);
        if (db.SaveResults(mid, posted, false) != 0 || db.SaveResults(mid, failed, true) != 0) {
            std::fprintf(stderr, "write failed: %s\n", db.LastError().c_str());
            return 1;
        }
    }
    const double write = Seconds(writeStart);

    const auto loadStart = std::chrono::steady_clock::now();
    std::multimap<int, tagMKT_RESULTURL> loaded;
    const int count = db.LoadResults(loaded);
    const double load = Seconds(loadStart);

    // The same rows again one answer at a time, as a publication stores them.
    const auto singleStart = std::chrono::steady_clock::now();
    for (const auto& [mid, results] : byProduct)
        for (const auto& r : results) db.SaveResult(r);
    const double single = Seconds(singleStart);

    std::printf("mkt.db %d result rows in %zu list writes: write %.3f s, load %.3f s (%d rows); goal < 0.5 s each: %s\n",
                rows, byProduct.size() * 2, write, load, count, write < 0.5 && load < 0.5 ? "met" : "MISSED");
    std::printf("mkt.db %d single-row result writes: %.3f s\n", rows, single);
    db.Close();
    std::filesystem::remove_all(pattern);

    // 1,000 answers of one publication stored one at a time over a growing file.
    constexpr int kAnswers = 1000;
    double emptyCost = 0;
    for (const int stored : {0, 10000, 40000, 160000}) {
        char folder[] = "/tmp/mkt-db-bench-XXXXXX";
        if (!mkdtemp(folder)) return 1;
        const std::string populated = std::string(folder) + "/mkt.db";
        promodesk::TMktDB filled;
        if (!Populate(filled, populated, stored)) {
            std::fprintf(stderr, "populating failed: %s\n", filled.LastError().c_str());
            return 1;
        }
        const double cpuBefore = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kAnswers; ++i) {
            tagMKT_RESULTURL r = Result(i, 0);
            r.mid = 1;
            r.siteid = 5001 + i;
            filled.SaveResult(r);
        }
        const double seconds = Seconds(start);
        const double cpu = CpuSeconds() - cpuBefore;
        filled.Close();
        std::filesystem::remove_all(folder);
        if (stored == 0) {
            emptyCost = cpu;
            std::printf("mkt.db %d answers stored one at a time over an empty file: %.3f s, processor time %.3f s\n",
                        kAnswers, seconds, cpu);
            continue;
        }
        // Linear writes: an answer costs the same processor time however many results the file
        // holds (within half again, for the deeper index and the machine's noise; the wall time
        // also waits for the disk and the machine's other work).
        const bool met = cpu <= emptyCost * 1.5 + 0.005;
        std::printf("mkt.db %d answers stored one at a time over %d stored results: %.3f s, processor time %.3f s "
                    "(%.2fx the empty file's), goal <= 1.5x: %s\n",
                    kAnswers, stored, seconds, cpu, emptyCost > 0 ? cpu / emptyCost : 0.0, met ? "met" : "MISSED");
    }
    return count == rows ? 0 : 1;
}
