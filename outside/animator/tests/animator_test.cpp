// The picture-object service in a rich edit: inserting at a position or the caret, the last
// identifier, finding by identifier, reading back an object, a file that is no picture, and the
// notices a pressed object posts to its rich edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/animator/animator.h"
#include "platform/afx/crichedit.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::com::ComPtr;

ComPtr<IAnimator> NewAnimator() {
    // CreateAnimator hands back a reference that the caller owns, so it is adopted rather than
    // counted again. The failed expectation does not stop the test here.
    IAnimator* raw = nullptr;
    EXPECT_EQ(CreateAnimator(&raw), S_OK);
    return ComPtr<IAnimator>::Adopt(raw);
}

// Follows two pictures in one text. Red goes to a given position and blue to the caret, each is
// looked up by its identifier, red is read back through the rich edit, and red is then deleted to
// see the position of blue move.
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
    // Nothing has been inserted yet, so there is no last identifier to return.
    EXPECT_EQ(animator->ReturnGuid(guid, sizeof guid), E_FAIL);
    // The host is a plain window and is refused; only the rich edit can be attached.
    EXPECT_EQ(animator->Attach(parent.m_hWnd), E_INVALIDARG);
    ASSERT_EQ(animator->Attach(edit.m_hWnd), S_OK);

    // Position 3 puts the picture between "abc" and "def". The last two arguments, 1 and 12, are
    // stored with the object and come back below as flag and number.
    ASSERT_EQ(animator->InsertPicture(edit.m_hWnd, red.c_str(), 3, 1, 12), S_OK);
    ASSERT_EQ(animator->ReturnGuid(guid, sizeof guid), S_OK);
    const std::string first = guid;
    EXPECT_EQ(first.size(), 36u);
    // Leaves the caret at the end of the text, which is where the insert below, asked for position
    // -1, must put the blue picture.
    edit.SetSel(-1, -1);
    ASSERT_EQ(animator->InsertPicture(edit.m_hWnd, blue.c_str(), -1, 0, 0), S_OK);
    ASSERT_EQ(animator->ReturnGuid(guid, sizeof guid), S_OK);
    const std::string second = guid;
    // ReturnGuid reports only the latest insert, so the first identifier had to be copied before
    // the second picture went in.
    EXPECT_NE(first, second);
    EXPECT_EQ(animator->ReturnGuid(guid, 10), E_FAIL);  // too short for the identifier

    LONG cp = 0;
    // An object takes up one character: with red at 3, "def" moves to 4 to 6 and blue lands at 7.
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, first.c_str(), &cp), S_OK);
    EXPECT_EQ(cp, 3);
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, second.c_str(), &cp), S_OK);
    EXPECT_EQ(cp, 7);  // the end, after "abcdef" and the first picture
    // S_FALSE is still a success code, so a caller that tests with SUCCEEDED would take a missing
    // object for a found one. The position of -1 tells them apart too.
    EXPECT_EQ(animator->FindObject(edit.m_hWnd, "no-such-object", &cp), S_FALSE);
    EXPECT_EQ(cp, -1);

    // Read back through the rich edit, as the chat reads its input.
    auto ole = ComPtr<IRichEditOle>::Adopt(edit.GetIRichEditOle());
    ASSERT_TRUE(ole);
    ASSERT_EQ(ole->GetObjectCount(), 2);
    // The structure must be cleared and its size filled in before GetObject is called.
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    // Index 0 is the red picture, the earlier of the two in the text. The flag asks for the object
    // pointer alone, which comes with a reference that the next line adopts.
    ASSERT_EQ(ole->GetObject(0, &reo, REO_GETOBJ_POLEOBJ), S_OK);
    auto object = ComPtr<IOleObject>::Adopt(reo.poleobj);
    char path[260] = {};
    // Neither start value is an expected result, so an output that GetObjectInfo left unwritten
    // would show.
    int flag = -1, number = -1;
    ASSERT_EQ(animator->GetObjectInfo(object.Get(), path, sizeof path, &flag, &number), S_OK);
    EXPECT_EQ(path, red);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(number, 12);
    ComPtr<IAnimPictureObject> anim = object.As<IAnimPictureObject>();
    ASSERT_TRUE(anim);
    // The caller owns the returned string and frees it with SysFreeString once it has been
    // compared.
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
    // No Attach comes before the inserts here: InsertPicture is given the window itself.
    ComPtr<IAnimator> animator = NewAnimator();
    const std::string text = folder.Path() + "/note.gif";
    FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    // One path exists but holds plain text, the other does not exist. Both must fail alike and
    // leave the edit without objects.
    for (const std::string& path : {text, folder.Path() + "/missing.gif"}) {
        EXPECT_EQ(animator->InsertPicture(edit.m_hWnd, path.c_str(), 0, 0, 0), E_FAIL) << path;
    }
    auto ole = ComPtr<IRichEditOle>::Adopt(edit.GetIRichEditOle());
    EXPECT_EQ(ole->GetObjectCount(), 0);
    char guid[256];
    // A failed insert must not leave an identifier behind either.
    EXPECT_EQ(animator->ReturnGuid(guid, sizeof guid), E_FAIL);
    // The edit's own OLE interface is no picture object, so the query for one is refused. The two
    // null outputs go with a call that has nothing to report.
    EXPECT_EQ(animator->GetObjectInfo(ole.Get(), guid, sizeof guid, nullptr, nullptr), E_NOINTERFACE);
}

// The colour an embedded object shows now, read through its data.
COLORREF ShownColour(IOleObject* object) {
    ComPtr<IDataObject> data = ComPtr<IOleObject>(object).As<IDataObject>();
    FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    // CLR_INVALID equals no RGB value, so a failed read fails the caller's comparison instead of
    // passing for black.
    if (!data || FAILED(data->GetData(&format, &medium))) return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, medium.hBitmap);
    const COLORREF c = GetPixel(dc, 0, 0);
    // The bitmap must be out of the device context before ReleaseStgMedium can delete it, hence
    // this order of clean-up.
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
    // The clock is moved by hand, so nothing sleeps. 60 ms is past the first frame's 50 ms but
    // short of the second's end at 100, and pumping lets the due change happen.
    display.clock.Advance(60);
    platform::ui::PumpPending();
    EXPECT_EQ(ShownColour(object.Get()), RGB(0, 0, 255));
    // At 120 ms in all, both frames have had their 50 ms and the red one is showing again.
    display.clock.Advance(60);
    platform::ui::PumpPending();
    EXPECT_EQ(ShownColour(object.Get()), RGB(255, 0, 0));
}

// A rich edit on a host window with "abcdef" and a 16 x 16 picture object at position 3.
struct PressBed {
    // Members are destroyed in reverse order, so the display, declared first, outlives the windows
    // and the animator that work on it.
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    CWnd parent;
    CRichEditCtrl edit;
    ComPtr<IAnimator> animator = NewAnimator();
    std::string guid;

    // A method rather than a constructor because the ASSERT macros return from the function they
    // stand in. They do not end the calling test, so callers wrap this in ASSERT_NO_FATAL_FAILURE.
    void SetUp() {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 200), &parent, 1));
        edit.SetWindowText("abcdef");
        const std::string red = folder.Path() + "/red.png";
        ASSERT_TRUE(platform::testing::SaveSolidPng(red, 16, 16, RGB(255, 0, 0)));
        ASSERT_EQ(animator->InsertPicture(edit.m_hWnd, red.c_str(), 3, 0, 0), S_OK);
        char id[128] = {};
        ASSERT_EQ(animator->ReturnGuid(id, sizeof id), S_OK);
        guid = id;
        // Handles whatever the set-up queued before a test sends its presses.
        platform::ui::PumpPending();
    }
    // The object notices waiting for the rich edit, taken from its queue.
    std::vector<MSG> Notices() {
        // Messages are removed but not dispatched, so the edit itself does not handle them, and a
        // second call returns only what was posted since.
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, edit.m_hWnd, WM_OLE_LBUTTONDOWN, WM_OLE_RBUTTONDOWN, PM_REMOVE)) out.push_back(m);
        return out;
    }
};

TEST(Animator, APressedObjectTellsItsRichEditWhichObjectItIs) {
    PressBed bed;
    ASSERT_NO_FATAL_FAILURE(bed.SetUp());
    // The text is "abc", the object, then "def": 3 is the object, 1 is the letter b, and 6 is the
    // f that ends the line.
    const CPoint object = bed.edit.PosFromChar(3), letter = bed.edit.PosFromChar(1), end = bed.edit.PosFromChar(6);
    // Eight pixels in from the corner is the middle of the 16 x 16 picture.
    const POINT onObject{object.x + 8, object.y + 8};
    struct Case {
        const char* what;
        UINT message;
        WPARAM keys;
        POINT at;
        UINT notice;  // 0: none
    };
    // The shift case shows that key flags reach the notice. The press below the text has the same
    // x as the object, so matching the column alone would wrongly report it.
    const Case cases[] = {
        {"left press on the object", WM_LBUTTONDOWN, MK_LBUTTON, onObject, WM_OLE_LBUTTONDOWN},
        {"left press with shift", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, onObject, WM_OLE_LBUTTONDOWN},
        {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, onObject, WM_OLE_LBUTTONDBCLICK},
        {"right press", WM_RBUTTONDOWN, MK_RBUTTON, onObject, WM_OLE_RBUTTONDOWN},
        {"left press on a letter before it", WM_LBUTTONDOWN, MK_LBUTTON, {letter.x + 2, letter.y + 4}, 0},
        {"left press past the line's end", WM_LBUTTONDOWN, MK_LBUTTON, {end.x + 40, end.y + 4}, 0},
        {"left press below the text", WM_LBUTTONDOWN, MK_LBUTTON, {onObject.x, 150}, 0},
        {"right press on a letter", WM_RBUTTONDOWN, MK_RBUTTON, {letter.x + 2, letter.y + 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SendMessage returns after the edit has handled the press, so a posted notice is already
        // in the queue when Notices looks.
        bed.edit.SendMessage(c.message, c.keys, MAKELPARAM(c.at.x, c.at.y));
        // Ends the left press, so it does not carry on into the next case as a drag.
        if (c.message == WM_LBUTTONDOWN) bed.edit.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.at.x, c.at.y));
        const std::vector<MSG> notices = bed.Notices();
        if (!c.notice) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        // Exactly one notice: the release must not add another. This has to be an ASSERT since
        // element 0 is read next.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].message, c.notice);
        EXPECT_EQ(notices[0].wParam, c.keys);
        // The parameter is read as a C string below, so a null must stop the test first.
        ASSERT_NE(notices[0].lParam, 0);
        EXPECT_EQ(reinterpret_cast<const char*>(notices[0].lParam), bed.guid);
    }
}

// The chat replaces a pressed placeholder while its notice is still queued; the notice's name
// must not live in the object (AddressSanitizer reads it after the object is freed).
TEST(Animator, ANoticeStillNamesItsObjectAfterTheObjectIsGone) {
    PressBed bed;
    ASSERT_NO_FATAL_FAILURE(bed.SetUp());
    const CPoint object = bed.edit.PosFromChar(3);
    // Nothing pumps messages from here until Notices is called, so the notice stays queued while
    // its object is deleted.
    bed.edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(object.x + 8, object.y + 8));
    bed.edit.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(object.x + 8, object.y + 8));
    bed.edit.SetSel(3, 4);
    bed.edit.ReplaceSel("");
    bed.edit.EmptyUndoBuffer();  // nothing keeps the object for an undo
    auto ole = ComPtr<IRichEditOle>::Adopt(bed.edit.GetIRichEditOle());
    // Without this the test would prove nothing, since a surviving object could still be lending
    // its name to the notice.
    ASSERT_EQ(ole->GetObjectCount(), 0);

    const std::vector<MSG> notices = bed.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const char*>(notices[0].lParam), bed.guid);
}

}  // namespace
