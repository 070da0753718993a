// A chat window's message view on a real X server: an own message and a received one with
// their headers in the two header colours, an emoticon, a picture, a receiving placeholder and a
// failure picture, read back from the screen; the screenshot is kept as a test artefact
// (artifacts/palaver_message_view.png in the build tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>

#include "corekit/testing/runtime_fixture.h"
#include "palaver/testing/display_skin.h"
#include "palaver/testing/test_chat_window.h"
#include "palaver/wire_formats.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"

#include <X11/Xlib.h>

#include "platform/ui/tests_x11/bare_server.h"

namespace {

using palaver::testing::TestChatWindow;

// Pixels near a colour (text is drawn smoothed; pictures exactly).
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

TEST(PalaverX11Smoke, MessageViewShowsBothMessagesWithTheirPictures) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(platform::ui::UseX11Display());
    if (platform::ui::testing::XWindowManagerRuns()) GTEST_SKIP() << "an X window manager runs here";

    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedProgramFolder folder;
    palaver::PalaverService service;
    service.LoadSettings();
    ASSERT_TRUE(palaver::testing::WriteDisplaySkin(service));
    const COLORREF photo = RGB(0x30, 0x60, 0x90);
    const std::string photoPath = folder.Path() + "/photo.png";
    ASSERT_TRUE(palaver::testing::SaveSolid(photoPath, photo, platform::gfx::PictureFormat::Png));

    TestChatWindow window(nullptr, WS_VISIBLE);
    window.Wnd()->MoveWindow(20, 20, 420, 360);
    palaver::TChatSession* session = service.GetSession(10002);
    session->window = &window;

    // Sent: a line with an emoticon.
    COleRichEditCtrl* input = window.InputEdit();
    input->SetWindowText("Hello there");
    ASSERT_EQ(window.Animator()->InsertPicture(input->m_hWnd, service.EmoticonPicture(palaver::testing::kEmoticon).c_str(),
                                               5, 1, palaver::testing::kEmoticon),
              S_OK);
    ASSERT_EQ(service.CollectInputObjects(session, "M-OWN"), 1);
    ASSERT_EQ(service.RemoveAnimatorObjects(session), 1);
    service.ShowOwnMessage(session, "M-OWN", "2013-5-7 9:3:2");
    service.ClearInput(session);

    // The picture a peer sends, as its RTF group.
    ASSERT_EQ(window.Animator()->InsertPicture(input->m_hWnd, photoPath.c_str(), 0, 0, 0), S_OK);
    CString inputRtf;
    input->StreamOutToStringA(inputRtf);
    const std::vector<std::string> groups = palaver::ExtractPictureGroups(static_cast<const char*>(inputRtf));
    ASSERT_EQ(groups.size(), 1u);
    service.ClearInput(session);

    // Received: text, a picture that arrives, one still on its way and one that failed.
    std::vector<palaver::ObjItem> objs(1);
    objs[0].ctxGuid = "M-IN";
    objs[0].objGuid = "OBJ-1";
    objs[0].cp = 3;
    objs[0].sysflag = 0;
    objs[0].sysid = 0;
    std::vector<palaver::ImgItem> imgs = {{"M-IN", "IMG-1", 6}, {"M-IN", "IMG-2", 8}};
    const std::string body = palaver::BuildBodyDocument(palaver::BuildObjListText(objs), palaver::BuildImgListText(imgs),
                                                        "Fine, thanks");
    service.ShowReceivedMessage(10002, session, body.c_str(), "2013-5-7 9:4:0", 0);
    ASSERT_EQ(service.ShowReceivedPicture(session, "IMG-1", groups[0].c_str()), 1);
    ASSERT_EQ(service.ShowPictureFailed(session, "IMG-2"), 1);

    CRect rect;
    window.ViewEdit()->GetWindowRect(&rect);
    const RECT shot = {rect.left, rect.top, rect.right, rect.bottom};
    std::vector<uint32_t> screen;
    const auto counts = [&] {
        return Near(screen, TestChatWindow::kOwnHeader, 60) > 10 && Near(screen, TestChatWindow::kFriendHeader, 60) > 10 &&
               Near(screen, palaver::testing::kEmoticonColour, 0) >= 100 && Near(screen, photo, 0) >= 100 &&
               Near(screen, palaver::testing::kReceivingColour, 0) >= 100 &&
               Near(screen, palaver::testing::kFailColour, 0) >= 100;
    };
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::CaptureScreen(shot, screen) && counts(); }, 10000))
        << "own header " << Near(screen, TestChatWindow::kOwnHeader, 60) << ", friend header "
        << Near(screen, TestChatWindow::kFriendHeader, 60) << ", emoticon "
        << Near(screen, palaver::testing::kEmoticonColour, 0) << ", picture " << Near(screen, photo, 0)
        << ", receiving " << Near(screen, palaver::testing::kReceivingColour, 0) << ", failure "
        << Near(screen, palaver::testing::kFailColour, 0);
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(screen, shot.right - shot.left, shot.bottom - shot.top,
                                                     SUITE_ARTIFACTS_DIR "/palaver_message_view.png"));
    session->window = nullptr;
}

}  // namespace
