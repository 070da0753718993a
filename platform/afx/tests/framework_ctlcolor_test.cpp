// Colour requests (WM_CTLCOLORxxx) from a control to its parent: the parent's default colour
// handling offers them to the control's own object first; a parent handler that does not call
// the default keeps the control out of it.
#include <string>
#include <vector>

#include "framework_test_support.h"

namespace {

using fwtest::FrameworkTest;

std::vector<std::string> g_log;

HBRUSH FakeBrush(uintptr_t n) { return reinterpret_cast<HBRUSH>(n); }

// Answers its own colour requests with `brush` (null: leaves them to the parent).
class ColouredChild : public CWnd {
public:
    HBRUSH brush = nullptr;

protected:
    afx_msg HBRUSH CtlColor(CDC* dc, UINT kind) {
        g_log.push_back("child " + std::to_string(kind));
        if (dc) dc->SetTextColor(RGB(0, 0, 200));
        return brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ColouredChild, CWnd)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// A parent with its own colour handler, which may ask the default first.
class HandlingParent : public CWnd {
public:
    bool callsDefault = true;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        HBRUSH hbr = callsDefault ? CWnd::OnCtlColor(dc, wnd, kind) : nullptr;
        g_log.push_back("parent");
        dc->SetBkMode(TRANSPARENT);
        return hbr ? hbr : FakeBrush(0x70);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HandlingParent, CWnd)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class CtlColorTest : public FrameworkTest {
protected:
    void SetUp() override {
        g_log.clear();
        dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkMode(dc, OPAQUE);
    }
    void TearDown() override { DeleteDC(dc); }
    static void MakeChild(CWnd& child, CWnd& parent) {
        ASSERT_TRUE(child.CreateEx(0, nullptr, "child", WS_CHILD, CRect(0, 0, 20, 20), &parent, 5));
    }
    LRESULT Ask(CWnd& parent, const CWnd& child, UINT message = WM_CTLCOLOREDIT) {
        return parent.SendMessage(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child.m_hWnd));
    }
    HDC dc = nullptr;
};

TEST_F(CtlColorTest, ParentWithoutAHandlerGivesTheControlsOwnAnswer) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    ColouredChild child;
    MakeChild(child, parent);
    child.brush = FakeBrush(0x50);
    EXPECT_EQ(Ask(parent, child, WM_CTLCOLORSTATIC), 0x50);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 200));
    EXPECT_EQ(g_log, std::vector<std::string>({"child 6"}));

    // A null brush leaves the answer to the default processing.
    child.brush = nullptr;
    EXPECT_EQ(Ask(parent, child), 0);

    // A window without an object of its own, or the parent asking about itself, is not reflected.
    CWnd plain;
    MakeChild(plain, parent);
    g_log.clear();
    EXPECT_EQ(Ask(parent, plain), 0);
    EXPECT_EQ(parent.SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(parent.m_hWnd)), 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CtlColorTest, ParentHandlerCallingTheDefaultRunsAfterTheControl) {
    HandlingParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    ColouredChild child;
    MakeChild(child, parent);
    child.brush = FakeBrush(0x50);
    EXPECT_EQ(Ask(parent, child), 0x50);
    EXPECT_EQ(g_log, std::vector<std::string>({"child 1", "parent"}));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 200));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);  // the parent had the last word on the DC

    // Without the control's brush the parent's own answer applies.
    g_log.clear();
    child.brush = nullptr;
    EXPECT_EQ(Ask(parent, child), 0x70);
    EXPECT_EQ(g_log, std::vector<std::string>({"child 1", "parent"}));

    // A handler that skips the default overrides the reflection: the control is not asked.
    g_log.clear();
    child.brush = FakeBrush(0x50);
    parent.callsDefault = false;
    EXPECT_EQ(Ask(parent, child), 0x70);
    EXPECT_EQ(g_log, std::vector<std::string>({"parent"}));
}

TEST_F(CtlColorTest, ReflectedEntryIsNotReachedByAMessageSentToTheControl) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    ColouredChild child;
    MakeChild(child, parent);
    child.brush = FakeBrush(0x50);
    // Only the framework's routing carries the colour record; a stray message gets the default.
    EXPECT_EQ(child.SendMessage(WM_REFLECT_BASE + WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc), 0), 0);
    EXPECT_TRUE(g_log.empty());
}

}  // namespace
