// mkt.db: result rows of the publications written in one list write and loaded back, as a
// change of user reloads them. Built with everything, run by hand (a Release build for the
// figure): build/<dir>/bench/mkt_db_bench [rows]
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
        tagMKT_RESULTURL r{};
        r.resid = i + 1;
        r.mid = 70000 + i / 100;
        r.siteid = i % 100 + 1;
        r.infoid = i % 7 == 0 ? -1 : 100 + i;
        promodesk::CopyField(r.url, "http://site" + std::to_string(r.siteid) + ".example.com/news/show.php?id=" + std::to_string(i));
        promodesk::CopyField(r.static_, "/a/" + std::to_string(i) + ".html");
        promodesk::CopyField(r.error, r.infoid < 0 ? "用户验证失败" : "");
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

    std::printf("mkt.db %d result rows in %zu list writes: write %.3f s, load %.3f s (%d rows) - goal < 0.5 s each\n",
                rows, byProduct.size() * 2, write, load, count);
    std::printf("mkt.db %d single-row result writes: %.3f s\n", rows, single);
    db.Close();
    std::filesystem::remove_all(pattern);
    return count == rows ? 0 : 1;
}
