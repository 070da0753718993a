// The chat window on a real X server, on the product's skin: a conversation, the busy tip
// strip, two transfer rows and a tooltip, read back from the screen; the screenshot is kept as
// a test artefact (artifacts/palaver_chat_window.png in the build tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "corekit/testing/runtime_fixture.h"
#include "palaver/chat_window.h"
#include "palaver/wire_formats.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/ui/clipboard.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "veneer/skin.h"
#include "veneer/testing/test_pictures.h"
#include "veneer/tips.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/ui/tests_x11/bare_server.h"

namespace {

// Republishes OnTTips so that a test can call the tip handler directly.
class ShownChat : public palaver::TDlgMbChat {
public:
    using palaver::TDlgMbChat::OnTTips;
};

// Counts the pixels whose red, green and blue each lie within the tolerance of the colour; the top
// byte is ignored. Channels are compared one by one because a pixel keeps red in bits 16 to 23
// while a COLORREF keeps it in the lowest byte. With tolerance 2, a red of 0xD0 matches 0xCE to
// 0xD2; tolerance 0 asks for the exact colour.
int Near(const std::vector<uint32_t>& px, COLORREF c, int tolerance) {
    int n = 0;
    for (uint32_t p : px) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (std::abs(r - GetRValue(c)) <= tolerance && std::abs(g - GetGValue(c)) <= tolerance &&
            std::abs(b - GetBValue(c)) <= tolerance)
            ++n;
    }
    return n;
}

// The program folder of a test with the product's skin and the plug-ins the chat window loads.
void LinkProductSkin(const platform::testing::ScopedProgramFolder& folder) {
    const std::filesystem::path product = PALAVER_TEST_PROGRAM_DIR, here = folder.Path();
    // Errors are collected here and not checked, so an item that could not be linked shows up only
    // later, as a check on the window that fails.
    std::error_code ec;
    std::filesystem::create_directories(here / "skins", ec);
    for (const char* item : {"blue", "expression", "lang.xml", "skins.xml", "syswp.xml", "wallpaper"})
        std::filesystem::create_symlink(product / "skins" / item, here / "skins" / item, ec);
    for (const char* module : {"ferryboard.so", "smileys.so"})
        std::filesystem::create_symlink(product / module, here / module, ec);
    // Comes after the links are made, so that skins are looked up afresh with this folder in
    // place.
    veneer::ClearSkinCache();
}

// A chat window with a friend, on the product's blue skin.
bool CreateChat(ShownChat& window) {
    // Properties and dialog type are set before Create, so they are already there while the window
    // is being built.
    window.TSetInt("frdstatus", 1);
    window.TSetInt("independence", 1);
    window.TSetInt("friendid", 10002);
    window.TSet("theme", "blue");
    window.TSet("lang", "chs");
    tagTDLG_TYPE type;
    // A type that is not found is no failure here: the window is then created without SetType.
    if (GetDlgType("mbchat", &type, "blue")) window.SetType(&type);
    return window.Create(palaver::TDlgMbChat::kTemplateId, nullptr);
}

// Made, placed where the screen tests read it, and shown.
bool OpenChat(ShownChat& window) {
    if (!CreateChat(window)) return false;
    window.SetWindowPos(nullptr, 20, 20, 640, 560, SWP_NOZORDER);
    window.ShowWindow(SW_SHOWNORMAL);
    return true;
}

TEST(PalaverX11Smoke, ChatWindowWithConversationTipStripTransfersAndTooltip) {
    // Without a display the test is skipped, but a DISPLAY that is set and cannot be used fails
    // it. A running window manager also skips it, since it could move or frame the window and the
    // pixel positions below would no longer hold.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    corekit::testing::ScopedRuntime runtime;
    veneer::testing::ScopedGdiplus pictures;
    platform::testing::ScopedProgramFolder folder;
    LinkProductSkin(folder);

    {
        // The inner scope ends the window's life before the plug-ins are unloaded and before the
        // skin folder, pictures and runtime declared above go away.
        ShownChat window;
        ASSERT_TRUE(OpenChat(window));

        COleRichEditCtrl* view = window.ViewEdit();
        ASSERT_NE(view, nullptr);
        // Leaves nothing selected, so the ReplaceSel calls insert text one after the other and
        // overwrite none.
        view->SetSel(-1, -1);
        view->ReplaceSel("我 (2013-5-7 9:3:2)\r\n下午三点开会，资料已经发给你了。", FALSE);
        view->ReplaceSel("\r\n鲍勃 (2013-5-7 9:4:0)\r\n收到，谢谢！", FALSE);
        window.AppendSysLine("发送文件（报价单.doc）成功");
        window.InputEdit()->SetWindowText("好的，会议室见。");

        _HPLUGIN* list = window.TransferList();
        ASSERT_NE(list, nullptr);
        // Fields are separated by semicolons. The last field of onadd is the row's id, and the
        // later onpercent and onspeed calls name the row by it, so the add has to come first.
        FrmCallPlugin(list, "onadd", "/home/user/产品目录.pdf;0;t1");
        FrmCallPlugin(list, "onpercent", "t1;45");
        FrmCallPlugin(list, "onadd", "/home/user/展会照片.jpg;1;t2");
        FrmCallPlugin(list, "onspeed", "t2;52310");
        // Lets the messages queued so far run before the tip is asked for.
        platform::ui::PumpPending();
        window.OnTTips(5, reinterpret_cast<LONG_PTR>(&window.Control(palaver::TDlgMbChat::kBtnShotscreen)));
        ASSERT_NE(window.TipsWindow(), nullptr);

        CRect rect;
        window.GetWindowRect(&rect);
        // Kept aside because rect grows to take in the tooltip, while pixel lookups still need the
        // window's own corner.
        const CRect own = rect;
        CRect tips;
        window.TipsWindow()->GetWindowRect(&tips);
        rect.UnionRect(&rect, &tips);
        const RECT shot = {rect.left, rect.top, rect.right, rect.bottom};
        std::vector<uint32_t> screen;
        // The header band's blue across the top, the busy strip's grey, the white conversation,
        // the blue send button.
        const int width = shot.right - shot.left;
        const CRect send = window.Control(palaver::TDlgMbChat::kBtnSend).GetRect();
        const CRect smile = window.Control(palaver::TDlgMbChat::kBtnExpression).GetRect();
        // A pixel at a point of the window's client area (the window has no frame).
        const auto at = [&](int x, int y) {
            // Turns a client point into an index of the captured rows. With the window at (20, 20)
            // and a capture 640 wide starting at the same corner, (300, 46) gives 46 * 640 + 300 =
            // 29740. Before the first capture the vector is empty and the result is 0, which fails
            // the blue checks.
            const size_t i = static_cast<size_t>(own.top - shot.top + y) * width + static_cast<size_t>(own.left - shot.left + x);
            return i < screen.size() ? screen[i] : 0u;
        };
        // Samples single points for the header, the send button and the expression button, and
        // counts exact greys and whites over the whole capture. The white threshold of 50000
        // compares with 640 * 560 = 358400 pixels in the window alone. The tip window must also
        // still be visible.
        const auto counts = [&] {
            const uint32_t header = at(300, 46);
            const uint32_t button = at(send.left + 8, send.top + 3);
            return ((header >> 16) & 0xFF) < 0x40 && (header & 0xFF) > 0xA0 && (button & 0xFF) > 0xA0 &&
                   ((button >> 16) & 0xFF) < 0x60 && (at(smile.left + 10, smile.top + 12) & 0xFFFFFF) != 0xFFFFFF &&
                   Near(screen, RGB(0xEF, 0xEF, 0xEF), 0) > 2000 &&
                   Near(screen, RGB(0xFF, 0xFF, 0xFF), 0) > 50000 && window.TipsWindow()->IsWindowVisible();
        };
        // Painting reaches the screen some time after the calls above, so capture and check are
        // repeated until they pass or the limit runs out. This is an EXPECT so that a failed run
        // still saves its screenshot; the figures printed come from the last capture.
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::CaptureScreen(shot, screen) && counts(); }, 10000))
            << std::hex << "header " << at(300, 46) << ", send "
            << at(send.left + 8, send.top + 3) << std::dec << ", strip "
            << Near(screen, RGB(0xEF, 0xEF, 0xEF), 0) << ", white " << Near(screen, RGB(0xFF, 0xFF, 0xFF), 0);
        EXPECT_TRUE(platform::ui::testing::SaveScreenPng(screen, shot.right - shot.left, shot.bottom - shot.top,
                                                         SUITE_ARTIFACTS_DIR "/palaver_chat_window.png"));
        window.DestroyWindow();
    }
    // Runs once the window, which uses the plug-ins, is gone.
    FrmUnloadModules();
}

// Screenshot, paste, send: a picture another program put on the display's clipboard (as the
// screenshot tool does) is pasted into the chat input with Ctrl+V pressed on the keyboard, shows
// there as a picture and goes into the message's rich text as one.
TEST(PalaverX11Smoke, CtrlVPastesAnotherProgramsPictureIntoTheInput) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";
    // A connection apart from the window's own, used to find the chat's X window and to send it
    // keys as another client would.
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);

    corekit::testing::ScopedRuntime runtime;
    veneer::testing::ScopedGdiplus pictures;
    platform::testing::ScopedProgramFolder folder;
    LinkProductSkin(folder);
    // The other program: its own connection to the display.
    auto screenshotTool = platform::ui::MakeX11ClipboardBridge();
    ASSERT_NE(screenshotTool, nullptr);
    const COLORREF shot = RGB(0xD0, 0x40, 0x90);
    platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(60, 40);
    cairo_t* cr = cairo_create(surface.get());
    // Cairo takes channels from 0 to 1, so 0xD0 becomes 208 / 255, about 0.816.
    cairo_set_source_rgb(cr, GetRValue(shot) / 255.0, GetGValue(shot) / 255.0, GetBValue(shot) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    platform::ui::SharedClipboard copied;
    ASSERT_TRUE(platform::gfx::EncodePicture(surface.get(), platform::gfx::PictureFormat::Png, 0, copied.png));
    // The picture is on the clipboard before the chat window exists, so the paste has to fetch it
    // from the display.
    screenshotTool->Publish(copied);

    {
        ShownChat window;
        ASSERT_TRUE(OpenChat(window));
        COleRichEditCtrl* input = window.InputEdit();
        ASSERT_NE(input, nullptr);
        // The keys are sent to the X window found below, so the input must already hold the focus
        // for Ctrl+V to reach it.
        input->SetFocus();
        CRect area;
        input->GetWindowRect(&area);
        const RECT inputRect{area.left, area.top, area.right, area.bottom};
        std::vector<uint32_t> screen;
        // Waits until the input's white background is really on screen; the window lookup that
        // follows needs the window to be showing there.
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            return platform::ui::CaptureScreen(inputRect, screen) && Near(screen, RGB(0xFF, 0xFF, 0xFF), 0) > 1000;
        }, 10000)) << "the input never reached the screen";
        const Window xChat = platform::ui::testing::XWindowAt(probe, area.left + 5, area.top + 5);
        ASSERT_NE(xChat, 0u);

        // Builds one key event. The keycode comes from the server's own keyboard map, and state
        // holds the modifiers as they were just before the event: 0 for pressing Control,
        // ControlMask for both V events and for releasing Control.
        auto key = [&](KeySym sym, bool down, unsigned state) {
            XEvent e{};
            e.xkey.type = down ? KeyPress : KeyRelease;
            e.xkey.root = DefaultRootWindow(probe);
            e.xkey.keycode = XKeysymToKeycode(probe, sym);
            e.xkey.state = state;
            e.xkey.same_screen = True;
            platform::ui::testing::SendXEvent(probe, xChat, e, down ? KeyPressMask : KeyReleaseMask);
        };
        key(XK_Control_L, true, 0);
        key(XK_v, true, ControlMask);
        key(XK_v, false, ControlMask);
        key(XK_Control_L, false, ControlMask);

        IRichEditOle* ole = nullptr;
        // The message hands out a counted reference, which the Release below gives back while the
        // control still exists.
        input->SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        ASSERT_NE(ole, nullptr);
        EXPECT_TRUE(platform::ui::PumpUntil([&] {
            // The picture has 60 * 40 = 2400 pixels and 2160 of them must show, each channel
            // within 2. The object count alone would not prove that the picture was drawn.
            return ole->GetObjectCount() == 1 && platform::ui::CaptureScreen(inputRect, screen) &&
                   Near(screen, shot, 2) >= 60 * 40 * 9 / 10;
        }, 10000)) << "objects " << ole->GetObjectCount() << ", picture pixels " << Near(screen, shot, 2);
        ole->Release();
        CString rtf;
        // Reads the input as rich text while the window still lives; exactly one picture group
        // must be found in it.
        input->StreamOutToStringA(rtf);
        EXPECT_EQ(palaver::ExtractPictureGroups(static_cast<const char*>(rtf)).size(), 1u)
            << "sent as a picture of the message";
        window.DestroyWindow();
    }
    FrmUnloadModules();
    XCloseDisplay(probe);
}

}  // namespace
