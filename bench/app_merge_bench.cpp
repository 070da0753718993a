// The application manager's merge: a service list of 500 applications merged into an empty
// apps.db, then merged again with 50 changed. Icons have no address here, so no download
// starts. Built with everything, run by hand (a Release build for the figure):
// build/<dir>/bench/app_merge_bench [applications]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "promodesk/workspace/app_mgr.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    char pattern[] = "/tmp/app-merge-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::vector<tagAPP_INFO> reply(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        tagAPP_INFO& a = reply[static_cast<size_t>(i)];
        a.id = i + 1;
        std::snprintf(a.app_name, sizeof(a.app_name), "营销应用 %d", i);
        std::snprintf(a.app_desc, sizeof(a.app_desc), "应用说明 %d: 一段较长的描述文字", i);
        a.app_type = 1 + i % 5;
        std::snprintf(a.modulename, sizeof(a.modulename), "app_mod_%d", i);
        std::snprintf(a.module_url, sizeof(a.module_url), "m%d.zip", i);
        std::snprintf(a.param, sizeof(a.param), "%d", i);
        std::snprintf(a.icon_md5, sizeof(a.icon_md5), "%032d", i);
        a.sortid = i;
    }
    double first = 0, second = 0;
    {
        promodesk::TAppMgr mgr(pattern);
        mgr.Load();
        auto start = std::chrono::steady_clock::now();
        mgr.Merge(reply);
        first = Ms(start);
        for (int i = 0; i < count; i += count / 50 > 0 ? count / 50 : 1)
            std::snprintf(reply[static_cast<size_t>(i)].app_name, sizeof(tagAPP_INFO::app_name), "改名 %d", i);
        start = std::chrono::steady_clock::now();
        mgr.Merge(reply);
        second = Ms(start);
    }
    std::printf("first merge of %d applications: %.1f ms (goal < 300 ms)\n", count, first);
    std::printf("second merge with 50 changes: %.1f ms (goal < 100 ms)\n", second);
    std::filesystem::remove_all(pattern);
    return 0;
}
