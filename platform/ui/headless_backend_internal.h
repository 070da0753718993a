// The display of tests and of machines without one: it keeps what it was shown, composes a
// screen image from it, and takes input only from the test API (headless.h).
#pragma once

#include <map>
#include <mutex>

#include "platform/ui/backend.h"

namespace platform::ui::detail {

class HeadlessBackend : public Backend {
public:
    struct Shown {
        RECT rect{};
        bool visible = false;
        DWORD style = 0, exStyle = 0;
        std::string title;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;  // premultiplied ARGB, row by row
        std::vector<RECT> shape;
        BYTE alpha = 255;
        bool perPixelAlpha = false;
        int presents = 0;
    };

    HeadlessBackend();
    const char* Name() const override { return "headless"; }
    void WindowCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) override;
    void WindowDestroyed(HWND hwnd) override;
    void WindowShown(HWND hwnd, bool visible, bool activated) override;
    void WindowMoved(HWND hwnd, const RECT& screenRect) override;
    void WindowsRestacked(const std::vector<HWND>& topToBottom) override;
    void WindowTitle(HWND hwnd, const std::string& gbkText) override;
    void WindowStyle(HWND hwnd, DWORD style, DWORD exStyle) override;
    void Present(HWND hwnd, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                 BYTE constantAlpha, bool perPixelAlpha) override;
    void SetCursorShape(LPCSTR idc) override;
    bool CapturesBlendedAlpha() override { return true; }
    SIZE ScreenSize() override;
    RECT WorkArea() override;
    POINT CursorPos() override;
    bool CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb) override;
    void PresentDesktopOverlay(cairo_surface_t* pixels, const RECT& dirty) override;

    // The test API's view.
    bool Window(HWND hwnd, Shown& out);
    // One presented pixel (premultiplied) without copying the window's picture; false when the
    // window has presented nothing or the point is outside it.
    bool PresentedPixel(HWND hwnd, int x, int y, uint32_t* pixel, bool* perPixelAlpha);
    std::vector<HWND> Stacking();
    LPCSTR Cursor();
    void SetScreen(SIZE size, RECT workArea);
    void Reset();

private:
    std::vector<const Shown*> BottomToTop();  // shown windows, under the lock
    uint32_t ComposedAt(const std::vector<const Shown*>& layers, int x, int y);

    std::mutex lock_;
    std::map<HWND, Shown> windows_;
    std::vector<HWND> stacking_;
    SIZE screen_{1280, 1024};
    RECT workArea_{0, 0, 1280, 984};
    LPCSTR cursor_ = nullptr;
    std::vector<uint32_t> overlay_;  // premultiplied, screen-sized; empty: none
};

}  // namespace platform::ui::detail
