// A plain visible popup for a bench's controls to live in, on whatever display the bench chose.
#pragma once

#include <cstdio>

#include "platform/ui/window.h"

namespace bench {

// Registers `className` and shows a width x height popup of it at the origin; null (and a line
// on stderr) when it cannot be made.
inline HWND OpenHostWindow(const char* className, int width, int height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    if (!host) std::fprintf(stderr, "no host window\n");
    return host;
}

}  // namespace bench
