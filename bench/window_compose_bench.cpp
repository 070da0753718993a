// Composing windows headless, invalidated, painted and presented again and again. The goal
// scene: a 960x640 skinned dialog (picture background, caption, frame and shadow) with 50
// skinned controls (pictures for each state, captions), repainted whole (goal under 4 ms) and
// one control at a time. For comparison, a plain 800x600 window whose paint alpha-blends 100
// pictures (64x64, per-pixel alpha) and draws 50 text runs.
// Run by hand on an optimised build: bench/window_compose_bench [frames]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/skinned_dialog.h"
#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"

#include "platform/gfx/gdi.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/winpos.h"
#include "veneer/draw.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/testing/test_pictures.h"
#include "platform/testing/dib.h"

namespace {

// Both handles are set in main before the window exists, because it is created visible and
// ComposeProc uses them on every paint.
HDC g_picture = nullptr;
HFONT g_font = nullptr;

// Handles WM_PAINT alone; the rest, background erasing with the class brush included, falls to
// DefWindowProc.
LRESULT CALLBACK ComposeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (int i = 0; i < 100; ++i) {
        // Ten by ten at a pitch of 78x58, so each 64-pixel-high row overlaps the next by 6 pixels.
        // The last picture (i = 99) starts at 707,527 and ends at 771,591, inside the 800x600
        // window.
        int x = (i % 10) * 78 + 5, y = (i / 10) * 58 + 5;
        AlphaBlend(dc, x, y, 64, 64, g_picture, 0, 0, 64, 64, blend);
    }
    HGDIOBJ old = SelectObject(dc, g_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(20, 20, 20));
    for (int i = 0; i < 50; ++i) {
        // Five columns by ten rows; the last run (i = 49) gets the cell 644,542 to 796,562.
        RECT r{(i % 5) * 160 + 4, (i / 5) * 58 + 20, (i % 5) * 160 + 156, (i / 5) * 58 + 40};
        DrawTextA(dc, "联系人 Contact 12345", -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    // The paint DC must not keep the global font selected once EndPaint releases it.
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
}

using bench::Clock;
using bench::Ms;

// A w x h picture with per-pixel alpha in a memory DC the controls borrow.
std::unique_ptr<CDC> MakeStatePicture(int w, int h, uint32_t rgb) {
    auto dc = std::make_unique<CDC>();
    dc->CreateCompatibleDC(nullptr);
    uint32_t* px = nullptr;
    HBITMAP bmp = platform::testing::NewDib32(dc->m_hDC, w, h, &px);
    // One flat colour at alpha 0xE0. Pixels are premultiplied, so no channel of rgb should exceed
    // 0xE0; the largest passed here is 0xD0.
    for (int i = 0; i < w * h; ++i) px[i] = 0xE0000000u | rgb;
    SelectObject(dc->m_hDC, bmp);
    return dc;
}

// The goal scene; false when it could not be made.
bool SkinnedDialogScene(int frames) {
    constexpr UINT kTemplate = 30992;
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/compose-bench-XXXXXX";
    if (!mkdtemp(folder)) return false;
    const std::string background = std::string(folder) + "/background.png";
    veneer::testing::WritePicture(background, 960, 640, [](int x, int y) {
        // The gradients stay within a byte: red peaks at 200 + 959/24 = 239 and green at 210 +
        // 639/20 = 241, so neither spills into the next channel.
        return 0xFF000000u | (static_cast<uint32_t>(200 + x / 24) << 16) | (static_cast<uint32_t>(210 + y / 20) << 8) | 235u;
    });

    auto dlg = bench::OpenSkinnedDialog(kTemplate, 640, 394, true);  // 960 x 640 pixels
    if (!dlg) return false;
    dlg->SetBkgnd(background.c_str(), 255, 0, 0);
    veneer::TFont captionFont{};
    captionFont.size = 10;
    captionFont.bold = 1;
    std::strcpy(captionFont.face, "宋体");
    dlg->TDrawText("会话 - 联系人与群组", CRect(14, 8, 600, 32), &captionFont);

    // The controls borrow these DCs, so the pictures have to outlive ctrls.
    auto normal = MakeStatePicture(96, 32, 0x3070C0), hover = MakeStatePicture(96, 32, 0x4080D0),
         pressed = MakeStatePicture(96, 32, 0x205090);
    veneer::TFont font{};
    font.size = 9;
    std::strcpy(font.face, "宋体");
    veneer::TStrFormat format{4100, 1, 3};
    std::vector<std::unique_ptr<veneer::TCtrl>> ctrls;
    for (int i = 0; i < 50; ++i) {
        auto c = std::make_unique<veneer::TCtrl>();
        // Eight per row; the rightmost column ends at x = 906 and the last row at y = 572, so
        // every control lies fully inside the dialog.
        const int x = 40 + (i % 8) * 110, y = 60 + (i / 8) * 80;
        c->Create(CRect(x, y, x + 96, y + 32), dlg.get(), veneer::TCTRL_PUSH);
        c->SetImage(normal.get(), CSize(96, 32), veneer::TIMG_NORMAL);
        c->SetImage(hover.get(), CSize(96, 32), veneer::TIMG_HOVER);
        c->SetImage(pressed.get(), CSize(96, 32), veneer::TIMG_CLICKED);
        c->SetText("按钮 Button", &font, &format);
        ctrls.push_back(std::move(c));
    }
    // The first paint and the queued messages are finished here, which keeps them out of the
    // timings and the present count.
    dlg->UpdateWindow();
    platform::ui::PumpPending();
    // Read now, since the dialog is gone by the time the result is returned.
    const bool shadow = dlg->GetShadow() != nullptr;

    // Rounds alternate whole and one-control repaints; medians of the rounds.
    std::vector<double> whole, one;
    const int presentedBefore = platform::ui::headless::PresentCount(dlg->m_hWnd);
    int repaints = 0;
    for (int round = 0; round < 10; ++round) {
        auto start = Clock::now();
        // Integer division: 300 frames give 30 repaints of each kind per round, 600 in all. The
        // caller must pass at least 10, or the averages below divide by zero.
        for (int i = 0; i < frames / 10; ++i) {
            dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            ++repaints;
        }
        whole.push_back(Ms(start) / (frames / 10));
        start = Clock::now();
        for (int i = 0; i < frames / 10; ++i) {
            veneer::TCtrl& c = *ctrls[static_cast<size_t>(i % 50)];
            c.SetStatus(i % 2 ? veneer::TSTATUS_HOVER : veneer::TSTATUS_NORMAL);
            CRect r = c.GetRect();
            // Invalidated explicitly because the status often stays the same: 50 is even, so a
            // given control gets the same status each time it comes up. UpdateWindow then paints
            // at once, so successive repaints cannot merge into one.
            dlg->InvalidateRect(&r, FALSE);
            dlg->UpdateWindow();
            ++repaints;
        }
        one.push_back(Ms(start) / (frames / 10));
    }
    const int presented = platform::ui::headless::PresentCount(dlg->m_hWnd) - presentedBefore;
    std::sort(whole.begin(), whole.end());
    std::sort(one.begin(), one.end());
    // With ten rounds this takes the sixth smallest value, so a few slow rounds do not move the
    // figure.
    const double wholeMs = whole[whole.size() / 2], oneMs = one[one.size() / 2];
    std::printf("skinned dialog 960x640 (picture background, caption, frame, shadow %s, 50 skinned controls): "
                "whole repaint %.3f ms (goal < 4 ms: %s), one control repainted %.3f ms; %d of %d repaints presented\n",
                shadow ? "on" : "MISSING", wholeMs, wholeMs < 4 ? "met" : "MISSED", oneMs, presented, repaints);

    // Controls go before their dialog, and the runtimes are shut down only after the window is
    // destroyed and its remaining messages are pumped.
    ctrls.clear();
    dlg->DestroyWindow();
    dlg.reset();
    platform::ui::PumpPending();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    VnrUninitialize();
    Uninitialize();
    // Timing does not affect the result: a missed goal is only printed, while a missing shadow or
    // a present count that differs from the repaints fails the scene.
    return shadow && presented == repaints;
}

// Builds a 64x64 picture whose alpha rises from 0 at the top left to 252 at the bottom right.
// AlphaBlend with AC_SRC_ALPHA expects premultiplied colour, so each channel is scaled by alpha:
// the last pixel has alpha 252 and red 197, green 98, blue 49.
HDC MakePicture() {
    HDC mem = CreateCompatibleDC(nullptr);
    uint32_t* px = nullptr;
    HBITMAP bmp = platform::testing::NewDib32(mem, 64, 64, &px);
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
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    // Text that is not a number reads as 0 and becomes 10, the least that gives each round of the
    // dialog scene one repaint.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    platform::ui::UseHeadlessDisplay();
    // The result is kept rather than returned on failure, so the comparison window still runs.
    const bool scene = SkinnedDialogScene(frames);

    WNDCLASS wc{};
    wc.lpfnWndProc = ComposeProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "compose_bench";
    RegisterClass(&wc);
    g_picture = MakePicture();
    // A negative height asks for a character height of 12 pixels, not a cell height.
    g_font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
    HWND hwnd = CreateWindowEx(0, "compose_bench", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
    // Paints the window once before the count and the clock start.
    UpdateWindow(hwnd);
    const int before = platform::ui::headless::PresentCount(hwnd);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        // TRUE has the background erased too, so the figure includes that fill. Updating inside
        // the loop gives each frame its own WM_PAINT; otherwise the invalidations would collapse
        // into one.
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int presented = platform::ui::headless::PresentCount(hwnd) - before;
    std::printf("plain 800x600 window, 100 alpha-blended pictures + 50 text runs: %d frames, %d presented, %.3f ms per "
                "frame (for comparison)\n",
                frames, presented, ms / frames);
    DestroyWindow(hwnd);
    // Succeeds only if the dialog scene did and every frame here was presented exactly once.
    return scene && presented == frames ? 0 : 1;
}
