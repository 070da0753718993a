// A skinned dialog of 800x600 with 200 windowless controls (pictures and captions): the mouse
// moved across it 1,000 times, hit-testing and dispatch only (nothing painted), then full
// repaints. Prints microseconds per move (goal under 50) and milliseconds per repaint (goal
// under 5).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/skinned_dialog.h"
#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "platform/testing/dib.h"

namespace {

constexpr UINT kTemplate = 30990;
constexpr int kMoves = 1000;
constexpr int kRepaints = 100;

using Clock = std::chrono::steady_clock;

// A 40x24 picture with per-pixel alpha in a memory DC the controls borrow.
std::unique_ptr<CDC> MakePicture(uint32_t rgb) {
    auto dc = std::make_unique<CDC>();
    dc->CreateCompatibleDC(nullptr);
    uint32_t* px = nullptr;
    HBITMAP bmp = platform::testing::NewDib32(dc->m_hDC, 40, 24, &px);
    for (int i = 0; i < 40 * 24; ++i) px[i] = 0xE0000000u | rgb;  // premultiplied enough for a bench
    SelectObject(dc->m_hDC, bmp);
    return dc;
}

}  // namespace

int main() {
    auto dlg = bench::OpenSkinnedDialog(kTemplate);
    if (!dlg) return 1;

    auto normal = MakePicture(0x3070C0), hover = MakePicture(0x4080D0), pressed = MakePicture(0x205090);
    veneer::TFont font{};
    font.size = 9;
    std::strcpy(font.face, "宋体");
    veneer::TStrFormat format{4100, 1, 3};
    std::vector<std::unique_ptr<veneer::TCtrl>> ctrls;
    for (int i = 0; i < 200; ++i) {
        auto c = std::make_unique<veneer::TCtrl>();
        const int x = (i % 20) * 40, y = (i / 20) * 60;
        c->Create(CRect(x + 2, y + 2, x + 38, y + 26), dlg.get(), veneer::TCTRL_PUSH);
        c->SetImage(normal.get(), CSize(40, 24), veneer::TIMG_NORMAL);
        c->SetImage(hover.get(), CSize(40, 24), veneer::TIMG_HOVER);
        c->SetImage(pressed.get(), CSize(40, 24), veneer::TIMG_CLICKED);
        c->SetText("按钮", &font, &format);
        if (i % 4 == 0) c->SetTips("提示");
        ctrls.push_back(std::move(c));
    }
    platform::ui::PumpPending();

    // Moves straight to the window procedure: hit-testing and dispatch, no paint in between.
    auto start = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        const int x = (i * 37) % 800, y = (i * 23) % 600;
        dlg->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
    const double moveUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kMoves;
    platform::ui::PumpPending();

    const int presentedBefore = platform::ui::headless::PresentCount(dlg->m_hWnd);
    start = Clock::now();
    for (int i = 0; i < kRepaints; ++i) {
        dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    const double repaintMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRepaints;

    std::printf("veneer dispatch: %d controls, %.2f us per mouse move (goal < 50)\n", 200, moveUs);
    std::printf("veneer repaint: %.3f ms per full repaint of 800x600 (goal < 5), %d frames presented\n",
                repaintMs, platform::ui::headless::PresentCount(dlg->m_hWnd) - presentedBefore);
    // A pixel inside the first control's picture, to show the controls were drawn.
    std::printf("pixel at (10, 20): %08X\n", platform::ui::headless::PixelAt(dlg->m_hWnd, 10, 20));

    dlg->DestroyWindow();
    ctrls.clear();
    dlg.reset();
    platform::ui::PumpPending();
    VnrUninitialize();
    Uninitialize();
    return 0;
}
