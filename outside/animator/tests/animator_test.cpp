// The picture-object service in a rich edit: inserting at a position or the caret, the last
// identifier, finding by identifier, reading back an object, a file that is no picture.
#include <gtest/gtest.h>

#include <string>

#include "interfaces/animator/animator.h"
#include "platform/afx/crichedit.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::com::ComPtr;

ComPtr<IAnimator> NewAnimator() {
    IAnimator* raw = nullptr;
    EXPECT_EQ(CreateAnimator(&raw), S_OK);
    return ComPtr<IAnimator>::Adopt(raw);
}

TEST(Animator, PicturesGoWhereAskedAndAreFoundByTheirIdentifier) {
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 200), &parent, 1));
    edit.SetWindowText("abcdef");
    const std::string red = folder.Path() + "/red.png", blue = folder.Path() + "/blue.png";
    ASSERT_TRUE(platform::testing::SaveSolidPng(red, 16, 16, RGB(255, 0, 0)));
    ASSERT_TRUE(platform::testing::SaveSolidPng(blue, 16, 16, RGB(0, 0, 255)));

    ComPtr<IAnimator> animator = NewAnimator();
    char guid[256] = {};
    EXPECT_EQ(animator->ReturnGuid(guid, sizeof guid), E_FAIL);
    EXPECT_EQ(animator->Attach(parent.m_hWnd), E_INVALIDARG);
    ASSERT_EQ(animator->Attach(edit.m_hWnd), S_OK);

    ASSERT_EQ(animator->InsertPicture(edit.m_hWnd, red.c_str(), 3, 1, 12), S_OK);
    ASSERT_EQ(animator->ReturnGuid(guid, sizeof guid), S_OK);
    const std::string first = guid;
    EXPECT_EQ(first.size(), 36u);
    edit.SetSel(-1, -1);
    ASSERT_EQ(animator->InsertPicture(edit.m_hWnd, blue.c_str(), -1, 0, 0), S_OK);
    ASSERT_EQ(animator->ReturnGuid(guid, sizeof guid), S_OK);
    const std::string second = guid;
    EXPECT_NE(first, second);
    EXPECT_EQ(animator->ReturnGuid(guid, 10), E_FAIL);  // too short for the identifier

    LONG cp = 0;
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, first.c_str(), &cp), S_OK);
    EXPECT_EQ(cp, 3);
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, second.c_str(), &cp), S_OK);
    EXPECT_EQ(cp, 7);  // the end, after "abcdef" and the first picture
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, "no-such-object", &cp), S_FALSE);
    EXPECT_EQ(cp, -1);

    // Read back through the rich edit, as the chat reads its input.
    auto ole = ComPtr<IRichEditOle>::Adopt(edit.GetIRichEditOle());
    ASSERT_TRUE(ole);
    ASSERT_EQ(ole->GetObjectCount(), 2);
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    ASSERT_EQ(ole->GetObject(0, &reo, REO_GETOBJ_POLEOBJ), S_OK);
    auto object = ComPtr<IOleObject>::Adopt(reo.poleobj);
    char path[260] = {};
    int flag = -1, number = -1;
    ASSERT_EQ(animator->GetObjectInfo(object.Get(), path, sizeof path, &flag, &number), S_OK);
    EXPECT_EQ(path, red);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(number, 12);
    ComPtr<IAnimPictureObject> anim = object.As<IAnimPictureObject>();
    ASSERT_TRUE(anim);
    BSTR filePath = nullptr;
    ASSERT_EQ(anim->GetFilePath(&filePath), S_OK);
    EXPECT_EQ(platform::com::AnsiFromBstr(filePath), red);
    SysFreeString(filePath);

    // Deleting the character takes the object away.
    edit.SetSel(3, 4);
    edit.ReplaceSel("");
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, first.c_str(), &cp), S_FALSE);
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, second.c_str(), &cp), S_OK);
    EXPECT_EQ(cp, 6);
}

TEST(Animator, AFileThatIsNoPictureInsertsNothing) {
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 200), &parent, 1));
    ComPtr<IAnimator> animator = NewAnimator();
    const std::string text = folder.Path() + "/note.gif";
    FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    for (const std::string& path : {text, folder.Path() + "/missing.gif"}) {
        EXPECT_EQ(animator->InsertPicture(edit.m_hWnd, path.c_str(), 0, 0, 0), E_FAIL) << path;
    }
    auto ole = ComPtr<IRichEditOle>::Adopt(edit.GetIRichEditOle());
    EXPECT_EQ(ole->GetObjectCount(), 0);
    char guid[256];
    EXPECT_EQ(animator->ReturnGuid(guid, sizeof guid), E_FAIL);
    EXPECT_EQ(animator->GetObjectInfo(ole.Get(), guid, sizeof guid, nullptr, nullptr), E_NOINTERFACE);
}

// The colour an embedded object shows now, read through its data.
COLORREF ShownColour(IOleObject* object) {
    ComPtr<IDataObject> data = ComPtr<IOleObject>(object).As<IDataObject>();
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium))) return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, medium.hBitmap);
    const COLORREF c = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseStgMedium(&medium);
    return c;
}

TEST(Animator, AnAnimatedGifShowsItsFramesInTurn) {
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 200), &parent, 1));
    // 1 x 1, a red frame then a blue one, 50 ms each.
    const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,
                                 0x21, 0xF9, 4, 0, 5, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0,
                                 0x21, 0xF9, 4, 0, 5, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 1, 0,
                                 0x3B};
    const std::string path = folder.Path() + "/two.gif";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(gif, 1, sizeof gif, f);
    std::fclose(f);
    ComPtr<IAnimator> animator = NewAnimator();
    ASSERT_EQ(animator->InsertPicture(edit.m_hWnd, path.c_str(), 0, 1, 3), S_OK);
    auto ole = ComPtr<IRichEditOle>::Adopt(edit.GetIRichEditOle());
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    ASSERT_EQ(ole->GetObject(0, &reo, REO_GETOBJ_POLEOBJ), S_OK);
    auto object = ComPtr<IOleObject>::Adopt(reo.poleobj);
    EXPECT_EQ(ShownColour(object.Get()), RGB(255, 0, 0));
    display.clock.Advance(60);
    platform::ui::PumpPending();
    EXPECT_EQ(ShownColour(object.Get()), RGB(0, 0, 255));
    display.clock.Advance(60);
    platform::ui::PumpPending();
    EXPECT_EQ(ShownColour(object.Get()), RGB(255, 0, 0));
}

}  // namespace
