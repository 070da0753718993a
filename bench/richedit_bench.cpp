// The chat view's rich edit, appended to as the chat does: for each of 2,000 lines the caret
// goes to the end, a line break and a header ("name  time") in the header format go in, then
// the message's rich text is streamed in at the selection; every tenth message also gets a
// 32 x 32 PNG picture inserted after it (200 pictures). Each line is followed by its repaint.
// Every hundredth message is followed by a received file's "open folder" notice whose link is
// recorded with InsertLink, so the link records are followed through the rest of the appending.
// Prints the total and the milliseconds per line (goal: at most 0.3 ms of processor time a line
// at 4,000 lines, met or MISSED; the wall time beside it), then the time to stream
// the whole view out as RTF and back in. An optional argument sets the number of lines (to
// check that appending stays linear: 4000 lines should take about twice as long as 2000).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/timing.h"
#include "bench/host_window.h"
#include "platform/base/cstring.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/oleriched.h"

namespace {

using bench::Clock;
using bench::Ms;

constexpr int kDefaultLines = 2000;
constexpr int kPictureEvery = 10;
constexpr int kFileLinkEvery = 100;

std::string WritePng(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "smile.png";
    platform::testing::SaveSolidPng(file.string(), 32, 32, RGB(51, 153, 230));
    return file.string();
}

// The RTF a peer's message arrives as (formats, Chinese text).
std::string MessageRtf(int i) {
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
           "{\\colortbl ;\\red0\\green0\\blue255;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20 "
           "\\'c4\\'e3\\'ba\\'c3, message " +
           std::to_string(i) + " \\b bold\\b0  and plain text\\par}";
}

void ToEnd(COleRichEditCtrl& view) {
    const long end = view.GetTextLengthEx(GTL_NUMCHARS);
    view.SetSel(end, end);
}

// A received file's notice, as the chat view writes it: a line break, then the link text at the
// start of the new line, given the link effect and recorded as a file link.
void AppendFileLink(COleRichEditCtrl& view, const std::string& file) {
    ToEnd(view);
    const long p = view.GetTextLengthEx(GTL_NUMCHARS);
    view.ReplaceSel("\r\n");
    view.ReplaceSel("打开文件夹");
    view.SetSel(p + 1, p + 1 + static_cast<long>(std::strlen("打开文件夹")));
    CHARFORMAT2 link{};
    link.cbSize = sizeof link;
    link.dwMask = CFM_LINK;
    link.dwEffects = CFE_LINK;
    view.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&link));
    view.SendMessage(EM_HIDESELECTION, TRUE, 0);
    view.InsertLink(static_cast<int>(p + 1), file.c_str());
}

void Append(COleRichEditCtrl& view, int i, const CHARFORMAT2& header, const std::string& png) {
    ToEnd(view);
    view.ReplaceSel("\r\n");
    CHARRANGE before{};
    view.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
    char line[64];
    std::snprintf(line, sizeof line, "Friend%d  2026-12-14 15:%02d:%02d\r\n", i % 7, (i / 60) % 60, i % 60);
    view.ReplaceSel(line);
    CHARRANGE after{};
    view.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&after));
    CHARRANGE head{before.cpMin, after.cpMax};
    view.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&head));
    view.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&header));
    ToEnd(view);
    CString rtf(MessageRtf(i).c_str());
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&rtf), 0, &COleRichEditCtrl::readStringCallback};
    view.SendMessage(EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&es));
    if (i % kPictureEvery == kPictureEvery - 1) {
        ToEnd(view);
        view.InsertGraph(png.c_str());
    }
    if (i % kFileLinkEvery == kFileLinkEvery - 1) AppendFileLink(view, png);
}

}  // namespace

int main(int argc, char** argv) {
    const int kLines = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultLines;
    platform::ui::UseHeadlessDisplay();
    VnrInitialize(0);
    HWND host = bench::OpenHostWindow("RichBenchHost", 520, 420);
    if (!host) return 1;
    // A folder of this run's own: two runs at once must not write or remove each other's files.
    const platform::testing::ScopedTempFolder scratch;
    if (scratch.Path().empty()) return 1;
    const std::filesystem::path folder = scratch.Path();
    const std::string png = WritePng(folder);

    COleRichEditCtrl view;
    if (!view.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                     CRect(10, 10, 510, 410), CWnd::FromHandle(host), 1225)) {
        std::fprintf(stderr, "no rich edit\n");
        return 1;
    }
    CHARFORMAT2 header{};
    header.cbSize = sizeof header;
    header.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD;
    header.crTextColor = RGB(0, 128, 64);
    header.yHeight = 180;
    std::strcpy(header.szFaceName, "宋体");
    platform::ui::PumpPending();

    auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < kLines; ++i) {
        Append(view, i, header, png);
        view.UpdateWindow();
    }
    const double append = Ms(start);
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    constexpr double kGoalMsPerLine = 0.3;
    std::printf("append %d lines with %d pictures and %d file links: %9.2f ms (%.3f ms per line; processor time "
                "%.3f ms per line, goal <= %.1f ms: %s)\n",
                kLines, kLines / kPictureEvery, kLines / kFileLinkEvery, append, append / kLines, cpu / kLines,
                kGoalMsPerLine, cpu / kLines <= kGoalMsPerLine ? "met" : "MISSED");

    start = Clock::now();
    CString all;
    view.StreamOutToString(all);
    const double out = Ms(start);
    start = Clock::now();
    view.StreamInFromString(all);
    view.UpdateWindow();
    const double in = Ms(start);
    std::printf("stream out %d bytes: %9.2f ms; stream back in: %9.2f ms\n", all.GetLength(), out, in);

    view.DestroyWindow();
    DestroyWindow(host);
    VnrUninitialize();
    return 0;
}
