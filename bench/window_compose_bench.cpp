// Composing a window headless: an 800x600 top-level window whose paint alpha-blends 100
// pictures (64x64, per-pixel alpha) and draws 50 text runs, invalidated, painted and presented
// again and again. Prints milliseconds per frame (the goal is under 4).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/gfx/gdi.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

namespace {

HDC g_picture = nullptr;
HFONT g_font = nullptr;

LRESULT CALLBACK ComposeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (int i = 0; i < 100; ++i) {
        int x = (i % 10) * 78 + 5, y = (i / 10) * 58 + 5;
        AlphaBlend(dc, x, y, 64, 64, g_picture, 0, 0, 64, 64, blend);
    }
    HGDIOBJ old = SelectObject(dc, g_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 20, 20));
    for (int i = 0; i < 50; ++i) {
        RECT r{(i % 5) * 160 + 4, (i / 5) * 58 + 20, (i % 5) * 160 + 156, (i / 5) * 58 + 40};
        DrawTextA(dc, "联系人 Contact 12345", -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
}

HDC MakePicture() {
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -64;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t a = static_cast<uint32_t>((x + y) * 2);
            px[y * 64 + x] = (a << 24) | ((a * 200 / 255) << 16) | ((a * 100 / 255) << 8) | (a * 50 / 255);
        }
    SelectObject(mem, bmp);
    return mem;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    platform::ui::UseHeadlessDisplay();
    WNDCLASS wc{};
    wc.lpfnWndProc = ComposeProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "compose_bench";
    RegisterClass(&wc);
    g_picture = MakePicture();
    g_font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    HWND hwnd = CreateWindowEx(0, "compose_bench", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
    UpdateWindow(hwnd);
    const int before = platform::ui::headless::PresentCount(hwnd);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int presented = platform::ui::headless::PresentCount(hwnd) - before;
    std::printf("window compose: %d frames, %d presented, %.3f ms per frame (goal < 4 ms)\n", frames, presented,
                ms / frames);
    DestroyWindow(hwnd);
    return presented == frames ? 0 : 1;
}
