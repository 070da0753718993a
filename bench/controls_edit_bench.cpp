// The edit control with one long line (10,000 characters, half of them double-byte) in a
// 300-pixel single-line edit and in a multi-line edit with ES_AUTOHSCROLL: setting the text,
// 1,000 caret moves (Left, then Right) and 1,000 characters typed at the end, each step
// followed by its repaint. Prints the milliseconds of each phase and per step.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/host_window.h"
#include "platform/controls/edit.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

constexpr int kChars = 10000;
constexpr int kSteps = 1000;

std::string LongLine() {
    std::string text;
    for (int i = 0; i < kChars; ++i) text += (i % 2) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

void Run(HWND host, const char* name, DWORD style) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10, 300, 60, host,
                                nullptr, nullptr, nullptr);
    SetFocus(edit);
    UpdateWindow(edit);
    const std::string text = LongLine();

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
    std::printf("%-22s set %8.2f ms   %d moves %9.2f ms (%.3f ms each)   %d typed %9.2f ms (%.3f ms each)\n", name,
                set, kSteps, moves, moves / kSteps, kSteps, typing, typing / kSteps);
    DestroyWindow(edit);
}

}  // namespace

int main() {
    platform::ui::UseHeadlessDisplay();
    // Uses the controls library, so that it is loaded and its classes registered.
    (void)platform::controls::DefaultControlFont();
    HWND host = bench::OpenHostWindow("EditBenchHost", 400, 200);
    if (!host) return 1;
    platform::ui::PumpPending();
    Run(host, "single-line", ES_AUTOHSCROLL);
    Run(host, "multi-line autohscroll", ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL);
    DestroyWindow(host);
    return 0;
}
