// The screenshot tool on a real X server: a painted window is captured, a selection over it is
// saved as PNG and its pixels checked, and the copied selection is read back as a picture by
// another program.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/afx/commdlg.h"
#include "platform/afx/winapp.h"
#include "platform/base/process.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/backend.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"
#include "programs/warden/dlg_mgr.h"
#include "programs/warden/scrnshot_dlg.h"
#include "programs/warden/tests/warden_fixture.h"

namespace {

// Drives the screenshot tool on a real display and checks the pixels it delivers. A popup painted
// half red and half green puts known colours at known screen positions; a UDP command makes the
// tool capture the screen, and mouse messages sent to its window mark a rectangle. The first
// selection is saved through a scripted file dialog and loaded again, the second is copied by a
// double click and fetched by a separate process. Painting and commands arrive asynchronously, so
// the test pumps messages until the expected state shows.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
constexpr RECT kWindow{100, 100, 300, 250};  // left half red, right half green

LRESULT CALLBACK BlocksProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0));
        // These are client coordinates: a popup without a frame at screen x 100 has its colour
        // border at 100 here and at 200 on the screen.
        RECT left{0, 0, 100, 150}, right{100, 0, 200, 150};
        FillRect(dc, &left, red);
        FillRect(dc, &right, green);
        DeleteObject(red);
        DeleteObject(green);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A failed capture gives 0, which equals neither kRed nor kGreen since both have a full alpha
// byte, so a waiting PumpUntil simply tries again.
uint32_t ScreenPixel(int x, int y) {
    std::vector<uint32_t> px;
    return platform::ui::CaptureScreen(RECT{x, y, x + 1, y + 1}, px) ? px[0] : 0;
}

// Reads the surface as 32-bit pixels. The point must lie inside the picture, which is why the test
// asserts width and height before it asks for pixels.
uint32_t PicturePixel(const platform::gfx::Picture& picture, int x, int y) {
    cairo_surface_t* s = picture.Surface();
    cairo_surface_flush(s);
    // The stride is in bytes, so the row offset is added before the cast to 32-bit pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        y * cairo_image_surface_get_stride(s));
    return row[x];
}

TEST(ScreenshotX11Smoke, ASelectionOfAWindowOnTheScreenIsSavedAndCopiedAsAPicture) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedTempFolder files;

    WNDCLASSA wc{};
    wc.lpfnWndProc = BlocksProc;
    wc.lpszClassName = "warden_x11_blocks";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND blocks = CreateWindowExA(0, "warden_x11_blocks", "blocks", WS_POPUP, kWindow.left, kWindow.top,
                                  kWindow.right - kWindow.left, kWindow.bottom - kWindow.top, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(blocks, nullptr);
    ShowWindow(blocks, SW_SHOW);
    UpdateWindow(blocks);
    // The window must really be on the screen before the capture command goes out, or the tool
    // would freeze a picture without it.
    ASSERT_TRUE(platform::ui::PumpUntil([] { return ScreenPixel(150, 150) == kRed && ScreenPixel(250, 150) == kGreen; }));

    warden::RegisterWardenTemplates(AfxGetResourceHandle());
    warden::TDlgScrnShot tool(nullptr, 0, "");
    ASSERT_TRUE(tool.Create(warden::IDD_SCRNSHOT, nullptr));
    warden::testing::UdpPeer peer;
    peer.SendRaw(tool.CommandPort(), "ctrl_shift_a", 12);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return tool.Captures() == 1 && ::IsWindowVisible(tool.GetSafeHwnd()); }));
    // The overlay covers the screen with the frozen picture, the window still shows in it.
    ASSERT_TRUE(platform::ui::PumpUntil([] { return ScreenPixel(150, 150) == kRed; }));

    // A selection from (150, 120) to (260, 200): red up to x 200, green after.
    auto mouse = [&](UINT message, int x, int y, WPARAM keys) {
        ::SendMessageA(tool.GetSafeHwnd(), message, keys, MAKELPARAM(x, y));
    };
    mouse(WM_LBUTTONDOWN, 150, 120, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, 260, 200, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 260, 200, 0);

    const std::string saved = files.Path() + "/shot.png";
    // The script answers the save dialog with the path, so no dialog waits for a user.
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& r) {
        r.paths = {saved};
        return true;
    });
    ::SendMessageA(tool.GetSafeHwnd(), WM_COMMAND, warden::ID_SCRN_SAVE, 0);
    // The script refers to locals of this test, so it is taken away as soon as the save is done.
    platform::ui::testing::ScriptCommonDialog(nullptr);
    EXPECT_FALSE(::IsWindowVisible(tool.GetSafeHwnd()));
    platform::gfx::Picture picture;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(saved, picture));
    EXPECT_EQ(picture.Format(), platform::gfx::PictureFormat::Png);
    // 260 - 150 = 110 wide and 200 - 120 = 80 high: the end point itself is not part of the
    // selection.
    ASSERT_EQ(picture.Width(), 110);
    ASSERT_EQ(picture.Height(), 80);
    EXPECT_EQ(PicturePixel(picture, 5, 5), kRed);
    // Picture x 49 is screen x 199, the last red column; x 50 is screen x 200, the first green
    // one.
    EXPECT_EQ(PicturePixel(picture, 49, 79), kRed);
    EXPECT_EQ(PicturePixel(picture, 50, 0), kGreen);
    EXPECT_EQ(PicturePixel(picture, 109, 40), kGreen);

    // Copied: another program reads the picture from the display's clipboard.
    peer.SendRaw(tool.CommandPort(), "ctrl_shift_a", 12);
    // The count tells this capture from the first one.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return tool.Captures() == 2; }));
    mouse(WM_LBUTTONDOWN, 180, 110, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, 230, 130, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 230, 130, 0);
    // The double click lies inside the selection of 180..230 by 110..130; it copies the picture
    // and hides the tool.
    mouse(WM_LBUTTONDBLCLK, 200, 120, MK_LBUTTON);
    EXPECT_FALSE(::IsWindowVisible(tool.GetSafeHwnd()));
    const std::string pasted = files.Path() + "/pasted.png";
    // X hands a selection from its owner to the asking client, so the tool has to exist until the
    // reader has ended.
    const int reader = platform::SpawnProcess(CLIP_PNG_READER, {pasted}, warden::testing::Native());
    ASSERT_GT(reader, 0);
    int code = -1;
    ASSERT_TRUE(platform::WaitProcess(reader, 30000, &code));
    ASSERT_EQ(code, 0);
    platform::gfx::Picture copy;
    ASSERT_TRUE(platform::gfx::LoadPictureFileNative(pasted, copy));
    ASSERT_EQ(copy.Width(), 50);
    ASSERT_EQ(copy.Height(), 20);
    EXPECT_EQ(PicturePixel(copy, 0, 0), kRed);
    // Screen x 180 + 19 = 199 is still red, and column 20 starts the green half.
    EXPECT_EQ(PicturePixel(copy, 19, 19), kRed);
    EXPECT_EQ(PicturePixel(copy, 20, 0), kGreen);

    tool.DestroyWindow();
    DestroyWindow(blocks);
    platform::ui::PumpPending();
}

}  // namespace
