// The chat's display of received messages: 1,000 bodies, each with a line of text and a
// built-in emoticon, parsed and written into a chat window's message view with their header.
// Goal: under 1 ms a message on this machine. No user is signed in, so the history row is not
// written (its store is the user's).
// Run by hand on an optimised build: bench/palaver_display_bench [messages]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "palaver/testing/display_skin.h"
#include "palaver/testing/test_chat_window.h"
#include "palaver/wire_formats.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int messages = argc > 1 ? std::atoi(argv[1]) : 1000;
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    VnrInitialize(0);
    int shown = 0;
    double perMessage = 0;
    {
        platform::testing::ScopedProgramFolder folder;
        palaver::PalaverService service;
        service.LoadSettings();
        if (!palaver::testing::WriteDisplaySkin(service)) return 2;
        palaver::testing::TestChatWindow window;
        palaver::TChatSession* session = service.GetSession(10002);
        session->window = &window;

        std::vector<std::string> bodies;
        for (int i = 0; i < messages; ++i) {
            palaver::ObjItem smile;
            smile.ctxGuid = palaver::NewId();
            smile.objGuid = palaver::NewId();
            smile.cp = 12;
            smile.sysflag = 1;
            smile.sysid = palaver::testing::kEmoticon;
            const std::string rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}\\f0\\fs18 "
                                    "message " + std::to_string(i) + " \\'c4\\'e3\\'ba\\'c3 and more text\\par}";
            bodies.push_back(palaver::BuildBodyDocument(palaver::BuildObjListText({smile}), "", rtf));
        }
        const auto start = Clock::now();
        const double cpuStart = bench::CpuMs();
        for (const std::string& body : bodies)
            service.ShowReceivedMessage(10002, session, body.c_str(), "2013-5-7 9:3:2", 0);
        const auto done = Clock::now();
        const double cpu = bench::CpuMs() - cpuStart;
        shown = static_cast<int>(session->shownObjs.size());
        const double ms = std::chrono::duration<double, std::milli>(done - start).count();
        perMessage = ms / messages;
        std::printf("messages %d, emoticons shown %d\n", messages, shown);
        std::printf("parsed and written in %.1f ms (processor time %.1f ms): %.3f ms a message (goal < 1 ms a message: "
                    "%s)\n",
                    ms, cpu, perMessage, bench::Verdict(perMessage < 1 && shown == messages));
        session->window = nullptr;
        platform::ui::PumpPending();
    }
    VnrUninitialize();
    Uninitialize();
    return shown == messages ? 0 : 1;
}
