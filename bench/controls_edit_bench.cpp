// The edit control with one long line (half of its characters double-byte) in a 300-pixel
// single-line edit and in a multi-line edit with ES_AUTOHSCROLL, at 1,000 to 30,000
// characters: setting the text, 1,000 caret moves (Left, then Right) and 1,000 characters
// typed at the end, each step followed by its repaint. Prints the milliseconds of each phase
// and per step. Goals: typing costs the same per character at every length (within 1.5x of
// the 1,000-character line) and at most 0.3 ms at 30,000; caret moves stay as flat.
// Run by hand on an optimised build: bench/controls_edit_bench [characters]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/host_window.h"
#include "platform/controls/edit.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"

namespace {

using bench::Clock;
using bench::Ms;

constexpr int kSteps = 1000;

std::string LongLine(int chars) {
    std::string text;
    for (int i = 0; i < chars; ++i) text += (i % 2) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

struct Figures {
    double move;  // ms per caret move
    double type;  // ms per typed character
};

Figures Run(HWND host, const char* name, DWORD style, int chars, bool print = true) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10, 300, 60, host,
                                nullptr, nullptr, nullptr);
    SendMessageA(edit, EM_LIMITTEXT, 0x7FFFFFFE, 0);  // past the default limit of 32,767 bytes
    SetFocus(edit);
    UpdateWindow(edit);
    const std::string text = LongLine(chars);

    auto start = Clock::now();
    SetWindowTextA(edit, text.c_str());
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(text.size()), static_cast<LPARAM>(text.size()));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    UpdateWindow(edit);
    double set = Ms(start);

    start = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        SendMessageA(edit, WM_KEYDOWN, i < kSteps / 2 ? VK_LEFT : VK_RIGHT, 0);
        UpdateWindow(edit);
    }
    double moves = Ms(start);

    start = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        SendMessageA(edit, WM_CHAR, static_cast<WPARAM>('a' + i % 26), 0);
        UpdateWindow(edit);
    }
    double typing = Ms(start);

    if (GetWindowTextLengthA(edit) != static_cast<int>(text.size()) + kSteps) std::fprintf(stderr, "%s: text lost\n", name);
    if (print)
        std::printf("%-22s %6d chars: set %8.2f ms   %d moves %.3f ms each   %d typed %.3f ms each\n", name, chars,
                    set, kSteps, moves / kSteps, kSteps, typing / kSteps);
    DestroyWindow(edit);
    return Figures{moves / kSteps, typing / kSteps};
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    std::vector<int> lengths = {1000, 2000, 5000, 10000, 20000, 30000};
    if (argc > 1) lengths = {std::max(1, std::atoi(argv[1]))};
    platform::ui::UseHeadlessDisplay();
    // Uses the controls library, so that it is loaded and its classes registered.
    (void)platform::controls::DefaultControlFont();
    HWND host = bench::OpenHostWindow("EditBenchHost", 400, 200);
    if (!host) return 1;
    platform::ui::PumpPending();
    Run(host, "warm-up", ES_AUTOHSCROLL, 1000, false);  // fonts and glyph caches, outside the figures
    struct Kind {
        const char* name;
        DWORD style;
    };
    for (const Kind& kind : {Kind{"single-line", ES_AUTOHSCROLL},
                             Kind{"multi-line autohscroll", ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL}}) {
        std::vector<Figures> figures;
        for (int chars : lengths) figures.push_back(Run(host, kind.name, kind.style, chars));
        double typeLo = 1e300, typeHi = 0, moveLo = 1e300, moveHi = 0;
        for (const Figures& f : figures) {
            typeLo = std::min(typeLo, f.type);
            typeHi = std::max(typeHi, f.type);
            moveLo = std::min(moveLo, f.move);
            moveHi = std::max(moveHi, f.move);
        }
        const double last = figures.back().type;
        const bool met = typeHi <= 1.5 * typeLo && last <= 0.3 && moveHi <= 1.5 * moveLo;
        std::printf("%-22s typing %.3f..%.3f ms per character (%.2fx), %.3f ms at %d; moves %.3f..%.3f ms (%.2fx); "
                    "goal flat within 1.5x and <= 0.3 ms at 30,000: %s\n",
                    kind.name, typeLo, typeHi, typeHi / typeLo, last, lengths.back(), moveLo, moveHi, moveHi / moveLo,
                    met ? "met" : "MISSED");
    }
    DestroyWindow(host);
    return 0;
}
