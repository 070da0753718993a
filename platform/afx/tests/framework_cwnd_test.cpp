/*
 * Checks how window objects receive messages, how they stay tied to their handles, how window DCs
 * are handed out, and how the application object starts and stops. Handlers append to g_log while
 * SendMessage is still running, so a test can compare the whole log right after its calls, and a
 * missing, extra or misplaced call fails the comparison. The suite setup must run before a window
 * is made, because it gives the registered message its number and registers the foreign window
 * class. SetUp clears the log before each window test, and several tests clear it again to drop
 * creation entries.
 */
#include <string>
#include <vector>

#include "framework_test_support.h"

namespace {

using fwtest::FrameworkTest;

std::vector<std::string> g_log;

// The map entry refers to this variable and not to a constant, since a registered message gets its
// number at run time. It is 0 until SetUpTestSuite sets it.
UINT WM_TEST_REGISTERED = 0;

// A base with a message map and a derived class that overrides one entry and adds others.
class BaseWnd : public CWnd {
    DECLARE_DYNAMIC(BaseWnd)
protected:
    // Logs the x coordinate so that a wrongly chosen base entry would show up as "base down 5" for
    // the point (5, 6).
    afx_msg void OnLButtonDown(UINT, CPoint p) { g_log.push_back("base down " + std::to_string(p.x)); }
    afx_msg void OnRButtonDown(UINT, CPoint) { g_log.push_back("base rdown"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(BaseWnd, CWnd)
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

class TDlgTips : public BaseWnd {
    DECLARE_DYNAMIC(TDlgTips)
public:
    // Set when the window is gone. The override does not delete the object, because the tests keep
    // their windows on the stack and read this flag afterwards.
    bool postNcDestroyed = false;

protected:
    void PostNcDestroy() override { postNcDestroyed = true; }
    // Passes the creation on to CWnd::OnCreate and returns its result, since a result of -1 from
    // WM_CREATE would abort the window.
    afx_msg int OnCreate(LPCREATESTRUCTA cs) {
        g_log.push_back(std::string("create ") + cs->lpszName);
        return CWnd::OnCreate(cs);
    }
    // Does not call the base handler, so one click must leave one log entry.
    afx_msg void OnLButtonDown(UINT, CPoint) { g_log.push_back("derived down"); }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg LRESULT OnDouble(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }
    afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
    afx_msg void OnUndo() { g_log.push_back("undo"); }
    // One handler serves 1002 to 1008 and learns from the argument which id was sent.
    afx_msg void OnRange(UINT id) { g_log.push_back("range " + std::to_string(id)); }
    afx_msg void OnEditChange() { g_log.push_back("edit changed"); }
    // What is stored in the result becomes the return value of the WM_NOTIFY send. The 9 differs
    // from the 3 of CEditEx, which shows whether the parent or the control answered.
    afx_msg void OnLink(NMHDR* n, LRESULT* result) {
        g_log.push_back("notify " + std::to_string(n->idFrom));
        *result = 9;
    }
    DECLARE_MESSAGE_MAP()
};
// The dynamic macros give the class a name and a link to its base but no factory, which is why
// CreateObject on it gives null.
IMPLEMENT_DYNAMIC(TDlgTips, BaseWnd)
BEGIN_MESSAGE_MAP(TDlgTips, BaseWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_USER + 5, OnDouble)
    ON_REGISTERED_MESSAGE(WM_TEST_REGISTERED, OnRegistered)
    ON_COMMAND(1001, OnUndo)
    ON_COMMAND_RANGE(1002, 1008, OnRange)
    ON_EN_CHANGE(77, OnEditChange)
    ON_NOTIFY(0x70B, 78, OnLink)
END_MESSAGE_MAP()

// A control that takes its own notifications back from its parent.
class CEditEx : public CWnd {
    DECLARE_DYNAMIC(CEditEx)
public:
    bool subclassed = false;

protected:
    // Runs when the object takes over an existing window, so the flag shows that creation went
    // through subclassing.
    void PreSubclassWindow() override { subclassed = true; }
    afx_msg int OnCreate(LPCREATESTRUCTA cs) {
        g_log.push_back("edit create");
        return CWnd::OnCreate(cs);
    }
    // The parent's map also has an EN_CHANGE entry for id 77. Seeing this text without "edit
    // changed" shows that the control consumed the notification.
    afx_msg void OnChangeReflect() { g_log.emplace_back("reflected change"); }
    afx_msg void OnLinkReflect(NMHDR*, LRESULT* result) {
        g_log.push_back("reflected link");
        *result = 3;
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(CEditEx, CWnd)
BEGIN_MESSAGE_MAP(CEditEx, CWnd)
    ON_WM_CREATE()
    ON_CONTROL_REFLECT(EN_CHANGE, OnChangeReflect)
    ON_NOTIFY_REFLECT(0x70B, OnLinkReflect)
END_MESSAGE_MAP()

// A window class of "someone else's" procedure, as a control library would register it.
LRESULT CALLBACK ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // No message map here has an entry for this message, so an answer of 99 through a subclassed
    // window must come from this procedure.
    if (msg == WM_USER + 9) return 99;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Paints its client area red through CPaintDC.
class PaintedWnd : public CWnd {
protected:
    afx_msg void OnPaint() {
        // Its constructor begins the paint and its destructor ends it, which validates the area.
        // Without that the window would go on being asked to paint.
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, RGB(255, 0, 0));
    }
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PaintedWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class CwndTest : public FrameworkTest {
protected:
    static void SetUpTestSuite() {
        // This function hides the base's static one of the same name, so the base setup has to be
        // called explicitly.
        FrameworkTest::SetUpTestSuite();
        // The number lies in 0xC000 to 0xFFFF, the range of registered messages, and so cannot
        // clash with WM_USER + 5.
        WM_TEST_REGISTERED = 0xC123;
        WNDCLASSA wc{};
        wc.lpfnWndProc = ForeignProc;
        wc.lpszClassName = "ForeignControl";
        RegisterClassA(&wc);
    }
    void SetUp() override { g_log.clear(); }
};

TEST_F(CwndTest, MessageMapsChainToTheBaseAndTheFirstEntryWins) {
    TDlgTips wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "tips", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    EXPECT_EQ(g_log, std::vector<std::string>({"create tips"}));
    // TDlgTips and BaseWnd both map this message, and the search starts at the most derived map.
    // The right button has an entry in BaseWnd alone, so it is found by following the chain.
    wnd.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
    wnd.SendMessage(WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_log, std::vector<std::string>({"create tips", "derived down", "base rdown"}));
    EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND), TRUE);
    // The handler's result travels back through SendMessage: 21 * 2 = 42 here, and 41 + 1 = 42 for
    // the registered message.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 5, 21), 42);
    EXPECT_EQ(wnd.SendMessage(WM_TEST_REGISTERED, 41), 42);
    // Unmapped messages get the default processing.
    wnd.SetWindowText("__lmr_module_dialog_windows_name__");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, "__lmr_module_dialog_windows_name__");
}

TEST_F(CwndTest, CommandsAndNotificationsReachTheirEntries) {
    TDlgTips wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "tips", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    // Drops the "create tips" entry so that the final comparison holds commands and notifications
    // alone.
    g_log.clear();
    wnd.SendMessage(WM_COMMAND, 1001);
    wnd.SendMessage(WM_COMMAND, 1005);
    wnd.SendMessage(WM_COMMAND, 1009);  // no entry: default processing, nothing logged
    // The low word is the control id and the high word the notification code. With no control
    // handle in lParam there is nothing to reflect to, so the parent's own entry runs.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(77, EN_CHANGE), 0);
    NMHDR n{nullptr, 78, 0x70B};
    EXPECT_EQ(wnd.SendMessage(WM_NOTIFY, 78, reinterpret_cast<LPARAM>(&n)), 9);
    EXPECT_EQ(g_log, std::vector<std::string>({"undo", "range 1005", "edit changed", "notify 78"}));
}

TEST_F(CwndTest, ControlsGetTheirReflectedNotificationsFirst) {
    TDlgTips parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    CEditEx edit;
    ASSERT_TRUE(edit.Create("ForeignControl", "", WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 77));
    // The control's class is not the framework's: it is subclassed and its WM_CREATE replayed.
    EXPECT_TRUE(edit.subclassed);
    EXPECT_EQ(edit.SendMessage(WM_USER + 9), 99) << "the control's own procedure still runs";
    g_log.clear();
    // This time lParam carries the control's handle, so its object is found and asked before the
    // parent's entry for the same id.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(77, EN_CHANGE), reinterpret_cast<LPARAM>(edit.m_hWnd));
    // The parent maps this code for id 78 and not for 77, so the 3 can come from the control's
    // reflected entry alone.
    NMHDR n{edit.m_hWnd, 77, 0x70B};
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&n)), 3);
    EXPECT_EQ(g_log, std::vector<std::string>({"reflected change", "reflected link"}));
    EXPECT_STREQ(edit.GetRuntimeClass()->m_lpszClassName, "CEditEx");
}

TEST_F(CwndTest, ForeignControlCreationReplaysCreateToTheMap) {
    TDlgTips parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr));
    g_log.clear();
    CEditEx edit;
    ASSERT_TRUE(edit.Create("ForeignControl", "", 0, CRect(0, 0, 50, 20), &parent, 5));
    // Comparing the whole log also proves that WM_CREATE reached the map once and not twice.
    EXPECT_EQ(g_log, std::vector<std::string>({"edit create"}));
    EXPECT_EQ(CWnd::FromHandle(edit.m_hWnd), &edit);
    EXPECT_EQ(edit.GetDlgCtrlID(), 5);
    EXPECT_EQ(parent.GetDlgItem(5), &edit);
}

TEST_F(CwndTest, RuntimeClassesNameTheirClasses) {
    TDlgTips tips;
    EXPECT_STREQ(tips.GetRuntimeClass()->m_lpszClassName, "TDlgTips");
    EXPECT_TRUE(tips.IsKindOf(RUNTIME_CLASS(BaseWnd)));
    EXPECT_TRUE(tips.IsKindOf(RUNTIME_CLASS(CWnd)));
    // IsKindOf climbs from TDlgTips through BaseWnd to CWnd. CDialog is on another branch and is
    // not met on the way.
    EXPECT_FALSE(tips.IsKindOf(RUNTIME_CLASS(CDialog)));
    CDialog dlg(fwtest::kTips, nullptr);
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CWnd)));
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CWnd)->CreateObject());
    EXPECT_NE(dynamic_cast<CWnd*>(made.get()), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(TDlgTips)->CreateObject(), nullptr) << "not creatable";
}

TEST_F(CwndTest, FromHandleGivesTheObjectOrATemporaryWrapper) {
    // Created through the plain API, so no object belongs to the window yet and FromHandle has to
    // supply a wrapper.
    HWND foreign = CreateWindowExA(0, "ForeignControl", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CWnd* temp = CWnd::FromHandle(foreign);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, foreign);
    EXPECT_EQ(CWnd::FromHandle(foreign), temp) << "the same wrapper while the window lives";
    // The permanent lookup ignores temporary wrappers, which lets a caller tell a real object from
    // a stand-by one.
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

    // Subclassing routes the window's messages to the object until it is destroyed.
    TDlgTips wnd;
    ASSERT_TRUE(wnd.SubclassWindow(foreign));
    EXPECT_EQ(CWnd::FromHandle(foreign), &wnd);
    g_log.clear();
    ::SendMessageA(foreign, WM_LBUTTONDOWN, 0, 0);
    // TDlgTips has no entry for this message, so it falls through to the procedure the window had
    // before it was subclassed.
    EXPECT_EQ(::SendMessageA(foreign, WM_USER + 9, 0, 0), 99);
    EXPECT_EQ(g_log, std::vector<std::string>({"derived down"}));
    // Destroying the window must clear the object's handle, call PostNcDestroy and remove the map
    // entry, as the next checks confirm.
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.postNcDestroyed);
    EXPECT_EQ(CWnd::FromHandle(foreign), nullptr);
}

TEST_F(CwndTest, DestructorDestroysTheOwnedWindow) {
    HWND hwnd;
    {
        TDlgTips wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "tips", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        // Copied out because the object, and with it m_hWnd, is gone after the block.
        hwnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(hwnd));
    // A map entry left behind would lead later lookups of this handle to a destroyed object.
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST_F(CwndTest, PaintDcAndKeptWindowDcDraw) {
    PaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "paint", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr));
    wnd.UpdateWindow();
    platform::ui::PumpPending();
    // The pixel value has red in its third byte under a top byte of 0xFF, whereas RGB(255, 0, 0)
    // keeps red in the lowest byte.
    EXPECT_EQ(platform::ui::headless::PixelAt(wnd.m_hWnd, 5, 5), 0xFFFF0000u);

    // A window DC kept across message loop rounds stays usable until it is released.
    CDC* kept = wnd.GetWindowDC();
    ASSERT_NE(kept, nullptr);
    platform::ui::PumpPending();
    // Throws away the temporary DC wrappers, so the drawing that follows works only if the kept
    // object is not one of them.
    CDC::DeleteTempMap();
    kept->FillSolidRect(0, 0, 40, 30, RGB(0, 0, 255));
    EXPECT_EQ(kept->GetPixel(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(wnd.ReleaseDC(kept), 1);
}

// A dialog keeps its window DC for life and only looks at the object again after its window
// is gone (the background's destructor checks the handle before releasing it): the object
// outlives the window, empty, while the DC itself is given back.
TEST_F(CwndTest, KeptWindowDcObjectOutlivesItsWindowWithoutAHandle) {
    PaintedWnd gone;
    ASSERT_TRUE(gone.CreateEx(0, nullptr, "gone", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr));
    CDC* kept = gone.GetWindowDC();
    ASSERT_NE(kept, nullptr);
    // Saved because the object loses its handle later, and the raw value is needed to ask whether
    // the DC still exists.
    HDC handle = kept->m_hDC;
    gone.DestroyWindow();

    PaintedWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, 60, 10, 40, 30, nullptr, nullptr));
    CDC* next = other.GetWindowDC();  // the next hand-out notices the gone window
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(kept->GetSafeHdc(), nullptr);
    EXPECT_EQ(GetObjectType(handle), 0u) << "the gone window's DC was released";
    EXPECT_EQ(gone.ReleaseDC(kept), 0) << "releasing the empty object again does nothing";
    EXPECT_EQ(other.ReleaseDC(next), 1);
}

TEST_F(CwndTest, StylesGeometryAndCentring) {
    TDlgTips wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    EXPECT_TRUE(wnd.ModifyStyle(0, WS_MINIMIZEBOX));
    EXPECT_FALSE(wnd.ModifyStyle(0, WS_MINIMIZEBOX)) << "no change";
    EXPECT_TRUE(wnd.GetStyle() & WS_MINIMIZEBOX);
    EXPECT_TRUE(wnd.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
    EXPECT_TRUE(wnd.GetExStyle() & WS_EX_TOOLWINDOW);
    wnd.CenterWindow();
    CRect rc;
    wnd.GetWindowRect(&rc);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The window is 200 by 100, so its corner lies 100 left of and 50 above the middle of the work
    // area. With a work area from 0 to 1000, left is 500 - 100 = 400.
    EXPECT_EQ(rc.left, (work.left + work.right) / 2 - 100);
    EXPECT_EQ(rc.top, (work.top + work.bottom) / 2 - 50);
    EXPECT_EQ(rc.Width(), 200);
}

}  // namespace

namespace {

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("测试程序") {}
    BOOL InitInstance() override {
        ++inits;
        return TRUE;
    }
    int ExitInstance() override {
        ++exits;
        return 0;
    }
    int inits = 0;
    int exits = 0;
};
// A global, because the application object has to register itself during static construction,
// before a test asks for it.
TestApp theApp;

TEST(WinAppTest, TheModuleEntryStartsAndStopsItsApplicationOnce) {
    HMODULE program = GetModuleHandleA(nullptr);
    EXPECT_TRUE(platform::ui::StartModuleApps(program));
    // The repeated start also reports success but must not run InitInstance again. The repeated
    // stop below is held to the same rule by the exit count.
    EXPECT_TRUE(platform::ui::StartModuleApps(program));
    EXPECT_EQ(theApp.inits, 1);
    platform::ui::StopModuleApps(program);
    platform::ui::StopModuleApps(program);
    EXPECT_EQ(theApp.exits, 1);
}

TEST(WinAppTest, TheProgramsApplicationAndItsResourceHandle) {
    EXPECT_EQ(AfxGetApp(), &theApp);
    EXPECT_STREQ(AfxGetApp()->m_pszAppName, "测试程序");
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleA(nullptr));
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    // Switches the module state for the rest of this scope and restores the earlier one on leaving
    // it.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // An arbitrary non-null value will do, since it is stored and compared but no resource is
    // loaded through it.
    auto other = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x1234));
    AfxSetResourceHandle(other);
    EXPECT_EQ(AfxGetResourceHandle(), other);
    // The resource handle is shared across the process, so it is put back to its default for
    // whatever runs next.
    AfxSetResourceHandle(nullptr);
}

}  // namespace
