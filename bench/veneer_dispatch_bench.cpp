// A skinned dialog of 800x600 with 200 windowless controls (pictures and captions): the mouse
// moved across it 1,000 times as a user moves it (through the display's input, each move with
// the hover repaints it causes), then full repaints. Prints microseconds per move (goal under
// 50) and milliseconds per repaint (goal under 5); beside them the dispatch alone (the move
// sent straight to the window procedure, nothing painted), which the moves used to be timed as.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/skinned_dialog.h"
#include "bench/timing.h"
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

    // Moves as the display brings them: queued, delivered by the pump, then the repaint of the
    // controls whose hover state changed, before the next move.
    const int presentedBeforeMoves = platform::ui::headless::PresentCount(dlg->m_hWnd);
    bench::Span span;
    for (int i = 0; i < kMoves; ++i) {
        const int x = (i * 37) % 800, y = (i * 23) % 600;
        platform::ui::headless::MoveMouse(dlg->m_hWnd, x, y);
        platform::ui::PumpPending();
        dlg->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);
    }
    const double moveUs = span.WallMs() * 1000 / kMoves, moveCpuUs = span.CpuMs() * 1000 / kMoves;
    const int movePresents = platform::ui::headless::PresentCount(dlg->m_hWnd) - presentedBeforeMoves;
    platform::ui::PumpPending();

    // Dispatch alone: straight to the window procedure, hit-testing only, nothing painted.
    span.Restart();
    for (int i = 0; i < kMoves; ++i) {
        const int x = (i * 41) % 800, y = (i * 29) % 600;
        dlg->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
    const double dispatchUs = span.WallMs() * 1000 / kMoves;
    platform::ui::PumpPending();
    dlg->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);

    const int presentedBefore = platform::ui::headless::PresentCount(dlg->m_hWnd);
    span.Restart();
    for (int i = 0; i < kRepaints; ++i) {
        dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    const double repaintMs = span.WallMs() / kRepaints, repaintCpu = span.CpuMs() / kRepaints;

    std::printf("veneer mouse move: %d controls, %.2f us per move with its hover repaints, processor time %.2f us "
                "(goal < 50: %s); %d frames presented; dispatch alone %.2f us\n",
                200, moveUs, moveCpuUs, bench::Verdict(moveUs < 50), movePresents, dispatchUs);
    std::printf("veneer repaint: %.3f ms per full repaint of 800x600, processor time %.3f ms (goal < 5: %s), %d frames "
                "presented\n",
                repaintMs, repaintCpu, bench::Verdict(repaintMs < 5),
                platform::ui::headless::PresentCount(dlg->m_hWnd) - presentedBefore);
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
