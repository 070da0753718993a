// On a real X server: a test page holding the HTML editor with formatted text and an inserted
// picture, and over it the picture upload list with a row in each state (uploaded, failed,
// uploading, waiting) from the local upload server. The screen is saved as a test artefact
// (artifacts/workspace_compose.png in the build tree) and checked for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/workspace/html_edit.h"
#include "promodesk/workspace/testing/compose_fixture.h"
#include "promodesk/workspace/upfile_list.h"
#include "veneer/testing/test_pictures.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

constexpr uint32_t kListBody = 0xFFF2F6FB;
constexpr uint32_t kPicture = 0xFF22AA44;

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

TEST(ComposeX11, EditorAndUploadListWithRowsInEveryState) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    corekit::testing::ScopedRuntime runtime;
    testing::ScopedListSkins skins;
    testing::WriteComposeFiles(skins);
    const std::string picture = skins.Path("blue/sun.png");
    veneer::testing::WritePicture(picture, 60, 40, [](int, int) { return kPicture; });
    veneer::testing::WritePicture(skins.Path("blue/bg_T1_T2_release.png"), 902, 602,
                                  [](int, int y) { return y < 30 ? 0xFF2D7BD6u : kListBody; });
    // The tool row's pictures: plain tiles, a darker one when hovered or pressed.
    for (const char* stem : {"bold", "italic", "upline", "left", "middle", "right", "picture", "color"})
        for (const char* state : {"normal", "hover", "clicked"})
            veneer::testing::WritePicture(skins.Path(std::string("blue/") + stem + "_" + state + ".png"), 24, 21,
                                          [state](int x, int y) {
                                              const bool edge = x == 0 || y == 0 || x == 23 || y == 20;
                                              return edge ? 0xFF8AA8C8u : std::string(state) == "normal" ? 0xFFE4EDF7u : 0xFFC4D8EEu;
                                          });
    veneer::testing::WritePicture(skins.Path("blue/sep_h.png"), 8, 1, [](int, int) { return 0xFFCCDAEAu; });
    testing::ScopedUploadServer server(skins);
    ASSERT_TRUE(server.Ready());

    testing::TComposePage page;
    ASSERT_TRUE(page.Make(700, 500));
    TDlgHtmlEdit edit(&page);
    ASSERT_TRUE(edit.Create(IDD_HTML_EDIT, &page));
    edit.MoveWindow(10, 10, 680, 480, TRUE);
    edit.ShowWindow(SW_SHOW);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return edit.editor.GetReadyState() == 4 && edit.editor.IsDesignMode(); }));
    ASSERT_EQ(edit.editor.SetDocumentHTML("<p><b>粗体标题</b> <i>斜体</i> <u>下划线</u></p><p></p>"), S_OK);
    edit.editor.SetDesignMode(1);
    edit.editor.MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToEnd);
    edit.editor.Image(ProgramFileUrl("skins/blue/sun.png").c_str());

    TUpFilePanel panel;
    panel.Create(20, 440, &edit);
    TDlgUpFileList& list = panel.ListWindow();
    std::vector<std::string> files;
    const uint32_t fills[] = {0xFFE07B24, 0xFFC9453B, 0xFF2D7BD6, 0xFF7A56C8};
    int n = 0;
    for (const char* name : {"uploaded.png", "failed.png", "uploading.png", "waiting.png"}) {
        const uint32_t fill = fills[n++];
        files.push_back(skins.Folder() + "/pics/" + name);
        std::filesystem::create_directories(skins.Folder() + "/pics");
        veneer::testing::WritePicture(files.back(), 64, 64, [fill](int x, int y) { return (x / 8 + y / 8) % 2 ? fill : 0xFFFFFFFFu; });
    }
    list.AddFiles(files);
    std::vector<int> ids;
    for (const auto& [id, record] : list.Records()) ids.push_back(id);
    list.UploadRow(list.RowOf(ids[0]));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return list.UploadedCount() == 1; }));
    services::UploadBehaviour failing;
    failing.finalReply = "3;0;refused";
    server.Upload().SetBehaviour(failing);
    list.UploadRow(list.RowOf(ids[1]));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return list.UploadingCount() == 0; }, 20000));
    CString failed;
    list.RowOf(ids[1])->GetCellText(UFC_STATE, failed);
    EXPECT_EQ(failed, "上传失败");
    services::UploadBehaviour hold;
    hold.holdAfterBytes = 0;
    server.Upload().SetBehaviour(hold);
    list.UploadRow(list.RowOf(ids[2]));
    list.RowOf(ids[2])->SetCellProgressPos(UFC_PROGRESS, 50);
    CString uploading;
    EXPECT_TRUE(platform::ui::PumpUntil([&] {
        list.RowOf(ids[2])->GetCellText(UFC_STATE, uploading);
        return uploading == "正在上传";
    })) << static_cast<const char*>(uploading);
    list.RowOf(ids[0])->Cell(UFC_DESC)->Edit()->SetWindowText("门头照片");
    // Brought up as its strip's link does (that press is tested on the headless display; here
    // the test's own layout puts the editor over the strip).
    list.ShowWindow(SW_SHOWNORMAL);
    list.SetForegroundWindow();
    list.SetWindowPos(nullptr, 60, 140, 902, 602, SWP_NOZORDER | SWP_SHOWWINDOW);
    Settle();
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    CRect listRect;
    list.GetWindowRect(&listRect);
    const CPoint bodyPoint(listRect.left + 20, listRect.bottom - 10);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(bodyPoint, kListBody); }))
        << "the upload list never reached the screen";
    CRect editRect;
    edit.editor.GetWindowRect(&editRect);
    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/workspace_compose.png";
    const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
    ASSERT_TRUE(shot.captured);
    EXPECT_TRUE(shot.saved) << artefact;

    // The inserted picture in the editor (above the list), the list's body and header band, and
    // the uploaded row's full progress bar.
    int pictureDots = 0;
    for (int y = editRect.top; y < std::min<int>(editRect.bottom, listRect.top); ++y)
        for (int x = editRect.left; x < editRect.right; ++x) pictureDots += Near(shot.At(POINT{x, y}), kPicture);
    EXPECT_GT(pictureDots, 500);
    auto at = [&](CPoint p) { return shot.At(p); };
    EXPECT_PRED2(Near, at(bodyPoint), kListBody);
    CRect header;
    list.List().GetWindowRect(&header);
    EXPECT_PRED2(Near, at(CPoint(header.left + 5, header.top + 3)), testing::kHeaderFill);
    TListRow* done = list.RowOf(ids[0]);
    CRect bar = done->Cell(UFC_PROGRESS)->Rect();
    CPoint barPoint(bar.left + bar.Width() / 2, bar.top + 20);
    list.List().Viewport()->Items().ClientToScreen(&barPoint);
    EXPECT_PRED2(Near, at(barPoint), testing::kBarFill);

    server.Upload().ReleaseHold();
    list.Clear();
    page.DestroyWindow();
    Settle();
}

}  // namespace
}  // namespace promodesk
