#include "poster/forms/picture_box.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/controls/control_base.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"

namespace poster::forms {
namespace {

struct PictureState {
    platform::gfx::Picture picture;
    size_t frame = 0;
};

constexpr UINT_PTR kFrameTimer = 1;
// A GIF that gives no delay (or a tiny one) still shows each frame a tenth of a second, as
// browsers do, so a picture cannot keep the UI thread busy.
constexpr int kMinFrameDelayMs = 100;

void ScheduleNext(HWND hwnd, const PictureState& s) {
    KillTimer(hwnd, kFrameTimer);
    if (s.picture.FrameCount() < 2) return;
    SetTimer(hwnd, kFrameTimer, static_cast<UINT>(std::max(s.picture.Frame(s.frame).delayMs, kMinFrameDelayMs)),
             nullptr);
}

void Draw(HWND hwnd, PictureState& s, HDC dc, const PAINTSTRUCT&) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    if (s.picture.Empty()) return;
    HBITMAP bitmap = platform::gfx::CreateBitmapOnSurface(s.picture.Frame(s.frame).surface.get());
    if (!bitmap) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    const int w = s.picture.Width(), h = s.picture.Height();
    BitBlt(dc, (rc.right - w) / 2, (rc.bottom - h) / 2, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
}

const platform::controls::CommonHandlers<PictureState> kCommon{
    .destroying = [](HWND hwnd, PictureState&) { KillTimer(hwnd, kFrameTimer); }, .draw = Draw};

LRESULT CALLBACK PictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = platform::controls::HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    auto& s = *platform::controls::StateOf<PictureState>(hwnd);
    if (msg == WM_TIMER && wParam == kFrameTimer && s.picture.FrameCount() > 1) {
        s.frame = (s.frame + 1) % s.picture.FrameCount();
        InvalidateRect(hwnd, nullptr, FALSE);
        ScheduleNext(hwnd, s);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterPictureBox() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PictureProc;
        wc.cbWndExtra = sizeof(void*);
        wc.lpszClassName = kPictureBoxClass;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
}

bool SetPictureBytes(HWND box, const std::string& bytes) {
    auto* s = platform::controls::StateOf<PictureState>(box);
    if (!s) return false;
    s->picture = platform::gfx::Picture();
    s->frame = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const bool ok = platform::gfx::DecodePicture(std::span<const uint8_t>(data, bytes.size()), s->picture);
    InvalidateRect(box, nullptr, FALSE);
    ScheduleNext(box, *s);
    return ok;
}

int PictureFrame(HWND box) {
    auto* s = platform::controls::StateOf<PictureState>(box);
    return s && !s->picture.Empty() ? static_cast<int>(s->frame) : -1;
}

}  // namespace poster::forms
