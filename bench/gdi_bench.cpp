// Milliseconds to compose one 800x600 frame in a memory DC: 100 pictures of 64x64 with
// per-pixel alpha blended on, and 50 runs of wrapped text. Goal: under 4 ms, as a window's.
// Built with everything, run by hand: build/release/bench/gdi_bench [frames] [dib]
// ("dib": the frame is a bottom-up 32-bpp DIB section, whose bits follow every call).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/timing.h"
#include "platform/gfx/gdi.h"

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    bool dib = argc > 2 && std::strcmp(argv[2], "dib") == 0;

    HDC frame = CreateCompatibleDC(nullptr);
    HBITMAP frameBitmap;
    if (dib) {
        BITMAPINFO frameInfo{};
        frameInfo.bmiHeader = {sizeof(BITMAPINFOHEADER), 800, 600, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* frameBits = nullptr;
        frameBitmap = CreateDIBSection(frame, &frameInfo, DIB_RGB_COLORS, &frameBits, nullptr, 0);
    } else {
        frameBitmap = CreateCompatibleBitmap(frame, 800, 600);
    }
    HGDIOBJ oldFrame = SelectObject(frame, frameBitmap);

    // A 64x64 picture: a soft disc, premultiplied.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC picture = CreateCompatibleDC(nullptr);
    HBITMAP pictureBitmap = CreateDIBSection(picture, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldPicture = SelectObject(picture, pictureBitmap);
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            uint32_t a = d2 >= 1024 ? 0 : 255 - d2 * 255 / 1024;
            px[y * 64 + x] = a << 24 | (a * 200 / 255) << 16 | (a * 120 / 255) << 8 | (a * 40 / 255);
        }

    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, "宋体");
    HGDIOBJ oldFont = SelectObject(frame, font);
    SetBkMode(frame, TRANSPARENT);
    HBRUSH background = CreateSolidBrush(RGB(0xF9, 0xF9, 0xF9));
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const char* text = "网络繁忙，请稍后再试 Network busy, please try again later";

    auto compose = [&] {
        RECT all{0, 0, 800, 600};
        FillRect(frame, &all, background);
        for (int i = 0; i < 100; ++i)
            AlphaBlend(frame, (i % 10) * 78, (i / 10) * 58, 64, 64, picture, 0, 0, 64, 64, blend);
        for (int i = 0; i < 50; ++i) {
            RECT r{(i % 5) * 160, (i / 5) * 60, (i % 5) * 160 + 150, (i / 5) * 60 + 58};
            DrawTextA(frame, text, -1, &r, DT_WORDBREAK | DT_EDITCONTROL);
        }
    };
    compose();  // fonts and caches warm up outside the measurement

    const bench::Span span;
    for (int f = 0; f < frames; ++f) compose();
    const double ms = span.WallMs() / frames;
    std::printf("800x600 %s frame, 100 alpha-blended 64x64 pictures + 50 text runs: %.3f ms per frame, processor "
                "time %.3f ms (%d frames; goal < 4 ms: %s)\n",
                dib ? "bottom-up DIB" : "compatible bitmap", ms, span.CpuMs() / frames, frames, ms < 4 ? "met" : "MISSED");

    SelectObject(frame, oldFont);
    DeleteObject(font);
    DeleteObject(background);
    SelectObject(picture, oldPicture);
    DeleteObject(pictureBitmap);
    DeleteDC(picture);
    SelectObject(frame, oldFrame);
    DeleteObject(frameBitmap);
    DeleteDC(frame);
    return 0;
}
