// The edits' tests: a shown test dialog with the test skin tree as program folder, GDI+ on, and
// the texts that command edits hand over as heap copies read back and freed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/ui/headless.h"
#include "veneer/editex.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"

namespace veneer::testing {

class EditsFixture : public DialogFixture {
protected:
    void TearDown() override {
        // Heap copies the test did not read still belong to the receiver.
        TakeTexts(TMSG_CMDEDIT_COMMAND, nullptr);
        TakeTexts(TMSG_CMDEDIT_TEXT, nullptr);
    }

    // The texts of the heap copies `message` carried from `ctrl` (every sender for null), in
    // order; each copy is freed as the receiver must.
    std::vector<std::string> TakeTexts(UINT message, const void* ctrl) {
        std::vector<std::string> out;
        for (auto& note : recorder.notes) {
            if (note.message != message || !note.wParam) continue;
            if (ctrl && note.lParam != reinterpret_cast<LPARAM>(ctrl)) continue;
            char* copy = reinterpret_cast<char*>(note.wParam);
            out.emplace_back(copy);
            delete[] copy;
            note.wParam = 0;
        }
        return out;
    }

    // A click on `hwnd`, then time past the release timers and the double-click time.
    void ClickAndSettle(HWND hwnd, int x, int y) {
        platform::ui::headless::Click(hwnd, x, y);
        Settle();
        Advance(1000);
    }

    // A window's rectangle in its parent's client coordinates.
    static CRect ChildRect(HWND child) {
        CRect rc;
        ::GetWindowRect(child, &rc);
        POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
        for (POINT& p : corners) ::ScreenToClient(::GetParent(child), &p);
        rc = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        return rc;
    }
    static std::string WindowText(HWND hwnd) {
        CString text;
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) wnd->GetWindowText(text);
        return std::string(static_cast<const char*>(text));
    }
    static bool Shown(HWND hwnd) { return (::GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    static std::string Caption(const TCtrl& ctrl) {
        CString text;
        ctrl.GetText(text);
        return std::string(static_cast<const char*>(text));
    }
    static TFont FontOf(TCtrl& ctrl) {
        TFont font;
        ctrl.GetFont(&font, sizeof(font));
        return font;
    }
    // A solid picture in the theme folder; returns its full path.
    std::string ThemePicture(const std::string& name, int w, int h, uint32_t argb) {
        std::string path = tree.Path("blue/" + name);
        EXPECT_TRUE(WriteSolidPicture(path, w, h, argb));
        return path;
    }

    ScopedSkinTree tree;
    ScopedGdiplus gdiplus;
};

// With the plain test dialog made and shown for each test.
class EditsDialogFixture : public EditsFixture {
protected:
    void SetUp() override {
        EditsFixture::SetUp();
        dlg = MakeDialog();
    }
    void ClickAt(int x, int y) { ClickAndSettle(dlg->GetSafeHwnd(), x, y); }

    std::unique_ptr<HookDialog> dlg;
};

}  // namespace veneer::testing
