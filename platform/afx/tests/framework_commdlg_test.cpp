/*
 * The common dialogs are tested without a user. A script installed beforehand receives the request
 * a dialog builds, may check and change it, and returns true for OK or false for cancel; the test
 * then looks at what the dialog object or structure reports. One test installs no script and
 * instead presses Enter in the real box from a timer.
 */
#include <cstring>
#include <string>
#include <vector>

#include "framework_test_support.h"
#include "platform/testing/temp_folder.h"

namespace {

using fwtest::FrameworkTest;
using platform::ui::testing::CommonDialogKind;
using platform::ui::testing::CommonDialogRequest;

class CommonDialogTest : public FrameworkTest {
protected:
    // Some scripts capture local variables of their test by reference, so a script must not stay
    // installed once the test has returned.
    void TearDown() override { platform::ui::testing::ScriptCommonDialog(nullptr); }
};

TEST_F(CommonDialogTest, ScriptedOpenFileDialogAnswersAPath) {
    CommonDialogRequest seen;
    platform::ui::testing::ScriptCommonDialog([&](CommonDialogRequest& r) {
        // The request is copied before the answer is filled in, so the checks after DoModal see
        // what the dialog asked for.
        seen = r;
        r.paths = {"/tmp/图片/照片.jpeg"};
        return true;
    });
    // "亅" ends in the byte of '|': it is part of the description, not a separator.
    CFileDialog dlg(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR,
                    "图像文件亅(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif|所有文件(*.*)|*.*||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen.kind, CommonDialogKind::Open);
    // The closing "||" ends the list and adds no third, empty filter.
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[0].first, "图像文件亅(*.png;*.bmp;*.jpg;*.jpeg;*.gif)");
    EXPECT_EQ(seen.filters[0].second, "*.png;*.bmp;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(seen.filters[1].second, "*.*");
    EXPECT_TRUE(seen.flags & OFN_HIDEREADONLY);
    EXPECT_TRUE(seen.flags & OFN_OVERWRITEPROMPT);
    EXPECT_EQ(dlg.GetPathName(), "/tmp/图片/照片.jpeg");
    EXPECT_EQ(dlg.GetFileName(), "照片.jpeg");
    EXPECT_EQ(dlg.GetFileExt(), "jpeg");
    EXPECT_EQ(dlg.GetFileTitle(), "照片");
    // The offset counts bytes, not characters: in code page 936 the folder part takes 5 + 4 + 1 =
    // 10.
    EXPECT_EQ(dlg.m_ofn.nFileOffset, std::strlen("/tmp/图片/"));
}

TEST_F(CommonDialogTest, CancelAndErrorsGiveIdCancel) {
    platform::ui::testing::ScriptCommonDialog([](CommonDialogRequest&) { return false; });
    CFileDialog cancelled(TRUE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // Cancelling and failing both return IDCANCEL or FALSE; only the extended error tells them
    // apart, and it is zero for a cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cancelled.GetPathName(), "");

    platform::ui::testing::ScriptCommonDialog([](CommonDialogRequest& r) {
        r.paths = {"/a/rather/long/path/name.txt"};
        return true;
    });
    // The scripted path needs 28 characters and a NUL, so it can't fit in 8 bytes. The call
    // therefore fails although the script accepted.
    char small[8] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof(small);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    // A size that isn't that of the structure is refused, and the new error replaces the one from
    // the call before.
    ofn.lStructSize = 4;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST_F(CommonDialogTest, MultipleSelectionListsEveryFile) {
    platform::ui::testing::ScriptCommonDialog([](CommonDialogRequest& r) {
        r.paths = {"/pics/a.png", "/pics/b.gif"};
        return true;
    });
    CFileDialog dlg(TRUE, "*.*", nullptr, OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR, "图像|*.png;*.gif||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::vector<std::string> paths;
    // GetNextPathName moves the position on and sets it to null after the last file, which ends
    // the loop. The order of the selection is kept.
    for (POSITION pos = dlg.GetStartPosition(); pos;) paths.push_back(dlg.GetNextPathName(pos).GetString());
    EXPECT_EQ(paths, std::vector<std::string>({"/pics/a.png", "/pics/b.gif"}));
}

TEST_F(CommonDialogTest, SaveDialogAddsTheDefaultExtensionAndChangesFolder) {
    platform::testing::ScopedTempFolder folder;
    char before[1024];
    // Accepting this dialog changes the current folder of the whole process, so the old one is
    // saved here and restored at the end, while the temporary folder still exists.
    GetCurrentDirectoryA(sizeof(before), before);
    platform::ui::testing::ScriptCommonDialog([&](CommonDialogRequest& r) {
        EXPECT_EQ(r.kind, CommonDialogKind::Save);
        EXPECT_EQ(r.initialFile, "报告.txt");
        // The answer has no extension, so the default "txt" is added and the path ends in
        // "结果.txt".
        r.paths = {folder.Path() + "/结果"};
        return true;
    });
    CFileDialog dlg(FALSE, "txt", "报告.txt", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "所有文件 (*.*)|*.*||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), CString((folder.Path() + "/结果.txt").c_str()));
    char now[1024];
    GetCurrentDirectoryA(sizeof(now), now);
    EXPECT_EQ(std::string(now), folder.Path()) << "without OFN_NOCHANGEDIR the folder becomes current";
    SetCurrentDirectoryA(before);
}

TEST_F(CommonDialogTest, UnscriptedColourDialogOffersTheCurrentColour) {
    static HWND box;
    // The timer callback is a plain function pointer and can't capture, hence the static variable.
    // It is cleared because it would keep its value if the test were repeated.
    box = nullptr;
    ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        box = ::FindWindowA("PlatformChoiceDialog", nullptr);
        // The timer fires inside the dialog's own message loop. The key is posted, not sent, so
        // that this loop handles it after the callback has returned.
        if (box) ::PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    });
    CColorDialog dlg(RGB(0, 0, 255), CC_FULLOPEN);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_NE(box, nullptr);
    // Enter accepts the preselected colour, so the blue given to the constructor comes back.
    EXPECT_EQ(dlg.GetColor(), RGB(0, 0, 255));
}

TEST_F(CommonDialogTest, FontDialogStartsFromTheLogFontAndAnswersFontAndColour) {
    LOGFONTA lf{};
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, "宋体");
    platform::ui::testing::ScriptCommonDialog([](CommonDialogRequest& r) {
        EXPECT_EQ(r.kind, CommonDialogKind::Font);
        EXPECT_STREQ(r.font.lfFaceName, "宋体");
        EXPECT_EQ(r.font.lfWeight, FW_BOLD);
        EXPECT_EQ(r.color, RGB(1, 2, 3));
        std::strcpy(r.font.lfFaceName, "黑体");
        r.font.lfHeight = -24;
        r.font.lfItalic = TRUE;
        r.color = RGB(255, 0, 0);
        return true;
    });
    CFontDialog dlg(&lf, CF_EFFECTS | CF_SCREENFONTS);
    // The starting colour isn't a constructor argument here; it has to be in m_cf before DoModal
    // for the request to carry it.
    dlg.m_cf.rgbColors = RGB(1, 2, 3);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    LOGFONTA chosen{};
    dlg.GetCurrentFont(&chosen);
    EXPECT_STREQ(chosen.lfFaceName, "黑体");
    EXPECT_EQ(chosen.lfHeight, -24);
    EXPECT_TRUE(dlg.IsItalic());
    EXPECT_EQ(dlg.GetColor(), RGB(255, 0, 0));
    // GetSize answers in tenths of a point: 24 * 72 / 96 = 18 points, given as 180.
    EXPECT_EQ(dlg.GetSize(), 180) << "24 pixels at 96 dpi are 18 points";
}

TEST_F(CommonDialogTest, ColourDialogAnswersOrKeepsTheColour) {
    platform::ui::testing::ScriptCommonDialog([](CommonDialogRequest& r) {
        EXPECT_EQ(r.flags & (CC_RGBINIT | CC_FULLOPEN), DWORD(CC_RGBINIT | CC_FULLOPEN));
        r.color = RGB(0, 128, 255);
        return true;
    });
    // The dialog starts from black, so the colour checked below can only have come from the
    // script.
    CColorDialog dlg(0, CC_RGBINIT | CC_FULLOPEN);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetColor(), RGB(0, 128, 255));
    platform::ui::testing::ScriptCommonDialog([](CommonDialogRequest& r) {
        // The script changes the colour and then cancels, which shows that a cancelled request is
        // not copied back: the dialog still holds RGB(1, 1, 1).
        r.color = RGB(9, 9, 9);
        return false;
    });
    CColorDialog cancelled(RGB(1, 1, 1));
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetColor(), RGB(1, 1, 1));
}

}  // namespace
