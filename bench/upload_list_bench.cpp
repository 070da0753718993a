// The picture upload list on the headless display against the local upload server: 100
// pictures of 100 KB added and the list painted once, then "上传未上传图片" (one connection each,
// all at once). Prints the time until every row reads "上传成功" and the longest single UI-thread
// message handler meanwhile (wall and processor time). Goals: all uploaded within 2 s; no
// handler longer than 50 ms.
// Run by hand on an optimised build: bench/upload_list_bench [pictures]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "interfaces/wirelink/im.h"
#include "outside/wirelink/client.h"
#include "promodesk/workspace/testing/compose_fixture.h"
#include "promodesk/workspace/upfile_list.h"

namespace {

using bench::Clock;
using bench::Ms;
// This thread's processor time: on a busy machine a wall figure includes waiting for a processor.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, f)) std::printf("load: %s", line);
        std::fclose(f);
    }
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    int failures = 0;
    {
        promodesk::testing::ScopedListSkins skins;
        promodesk::testing::WriteComposeFiles(skins);
        promodesk::testing::ScopedUploadServer server(skins);
        if (!server.Ready()) {
            std::printf("the local upload server did not start\n");
            return 1;
        }
        // Signed in, as a user is: the list's uploads carry the session, and the server keeps
        // its places for sessions.
        wirelink::detail::Client client;
        client.SetDataRoot(skins.Folder() + "/im_users");
        if (client.Login("127.0.0.1", server.server().ImPort(), "zhangwei", "demo1234") != TNW_LOGIN_OK) {
            std::printf("could not sign in to the local services\n");
            return 1;
        }
        wirelink::detail::ScopedCurrentClient current(client);
        // One connection per picture, all at once, from one sender. Named: a field added to the
        // limits must not shift these values onto another.
        server.Upload().SetLimits({.headerTimeoutMs = 5000, .maxConnections = count + 16, .maxPerPeer = count + 16});
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            std::string name = "p";
            name += std::to_string(i);
            name += ".png";
            files.push_back(promodesk::testing::WritePictureFile(skins.Folder() + "/pics", name, 100 * 1024));
        }
        auto page = std::make_unique<promodesk::testing::TComposePage>();
        page->Make();
        auto panel = std::make_unique<promodesk::TUpFilePanel>();
        panel->Create(20, 20, page.get());
        promodesk::TDlgUpFileList& list = panel->ListWindow();
        const Clock::time_point addStart = Clock::now();
        list.AddFiles(files);
        const double addMs = Ms(addStart);
        // The page and the list have been on screen before the user clicks: their first paint
        // (fonts loaded, pictures decoded) is not part of the upload.
        list.ShowWindow(SW_SHOW);
        for (int i = 0; i < 1000 && platform::ui::PumpPending() > 0; ++i) {
        }

        double longest = 0;
        const Clock::time_point start = Clock::now();
        const double cpuStart = CpuMs();
        list.UploadAll();
        const double uploadAllMs = Ms(start);
        double longestCpu = CpuMs() - cpuStart;
        UINT longestKind = 0;
        longest = std::max(longest, uploadAllMs);
        double longestMessage = 0;
        while (list.UploadedCount() < static_cast<size_t>(count) && list.UploadingCount() > 0 && Ms(start) < 20000) {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                const Clock::time_point t = Clock::now();
                const double cpu = CpuMs();
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
                longestMessage = std::max(longestMessage, Ms(t));
                const double spent = CpuMs() - cpu;
                if (spent > longestCpu) {
                    longestCpu = spent;
                    longestKind = msg.message;
                }
                longest = std::max(longest, longestMessage);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
        }
        const double allMs = Ms(start);
        int ok = 0;
        for (int i = 0; i < list.List().GetItemCount(); ++i) {
            CString state;
            list.List().GetItemText(i, promodesk::UFC_STATE, state);
            ok += state == "上传成功";
        }
        failures = count - ok;
        std::printf("add %d pictures of 100 KB: %.1f ms\n", count, addMs);
        // The suite's narrow literals are GB18030; the terminal reads UTF-8.
        const auto utf8 = [](const char8_t* text) { return reinterpret_cast<const char*>(text); };
        std::printf("upload all: %d of %d rows \"%s\" after %.1f ms (goal: all within 2000 ms: %s)\n", ok, count,
                    utf8(u8"上传成功"), allMs, bench::Verdict(ok == count && allMs < 2000));
        std::printf("longest UI-thread handler meanwhile: %.1f ms (goal: < 50 ms: %s); the click on \"%s\" %.1f "
                    "ms, the longest message after it %.1f ms\n",
                    longest, bench::Verdict(longest < 50), utf8(u8"上传未上传图片"), uploadAllMs, longestMessage);
        std::printf("longest handler in this thread's processor time: %.1f ms (message 0x%X)\n", longestCpu, longestKind);
        panel.reset();
        page->DestroyWindow();
        page.reset();
    }
    Uninitialize();
    return failures ? 1 : 0;
}
