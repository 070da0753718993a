// Each message-map macro unpacks its message the way the handler's signature says.
#include <string>
#include <vector>

#include "framework_test_support.h"

namespace {

using fwtest::FrameworkTest;

// Each handler turns its arguments into one line of text, so a test can compare what arrived with
// what was packed into the message. The handlers do not call their CWnd versions, so no default
// handling runs through them.
class AllHandlers : public CWnd {
public:
    std::vector<std::string> log;

protected:
    void Add(std::string s) { log.push_back(std::move(s)); }
    // Coordinates print signed, so a lost sign shows: x is packed as the WORD 65533 and must read
    // -3.
    static std::string P(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

    afx_msg void OnSize(UINT type, int cx, int cy) { Add("size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy)); }
    afx_msg void OnMove(int x, int y) { Add("move " + std::to_string(x) + "," + std::to_string(y)); }
    afx_msg void OnShowWindow(BOOL show, UINT status) { Add("show " + std::to_string(show) + " " + std::to_string(status)); }
    // wParam holds two values, the state in its low word and the minimized flag in its high word,
    // so MAKEWPARAM(WA_CLICKACTIVE, 1) logs 2 and 1.
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized) {
        Add("activate " + std::to_string(state) + " " + (other ? "other" : "none") + " " + std::to_string(minimized));
    }
    // lParam splits into hit code and mouse message: HTCLIENT and WM_MOUSEMOVE (0x200) log as
    // "cursor 1 512".
    afx_msg BOOL OnSetCursor(CWnd*, UINT hit, UINT message) {
        Add("cursor " + std::to_string(hit) + " " + std::to_string(message));
        return TRUE;
    }
    // Here lParam is a pointer to the structure, not packed numbers.
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos) { Add("poschanged " + std::to_string(pos->cx)); }
    afx_msg void OnMouseMove(UINT flags, CPoint p) { Add("mousemove " + std::to_string(flags) + " " + P(p)); }
    afx_msg void OnMouseHover(UINT, CPoint p) { Add("hover " + P(p)); }
    afx_msg void OnMouseLeave() { Add("leave"); }
    afx_msg void OnLButtonDblClk(UINT, CPoint p) { Add("dblclk " + P(p)); }
    afx_msg void OnRButtonUp(UINT, CPoint p) { Add("rup " + P(p)); }
    // The delta is the signed high word of wParam: the WORD 65416 must come back as -120.
    afx_msg BOOL OnMouseWheel(UINT, short delta, CPoint) {
        Add("wheel " + std::to_string(delta));
        return TRUE;
    }
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags) {
        Add("keydown " + std::to_string(ch) + " " + std::to_string(repeat) + " " + std::to_string(flags));
    }
    afx_msg void OnChar(UINT ch, UINT, UINT) { Add("char " + std::to_string(ch)); }
    afx_msg void OnSetFocus(CWnd* old) { Add(std::string("setfocus ") + (old ? "old" : "none")); }
    afx_msg void OnKillFocus(CWnd*) { Add("killfocus"); }
    // One handler serves several WM_CTLCOLOR messages, and kind tells them apart: 1 for an edit
    // control, 6 for a static one.
    afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind) {
        Add("ctlcolor " + std::to_string(kind));
        // Not a real brush, just a recognisable value that must come back as the message's result.
        return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x50));
    }
    afx_msg void OnTimer(UINT_PTR id) { Add("timer " + std::to_string(id)); }
    // The id arrives with its low four bits intact: SC_MOVE (0xF010) + 2 logs as 61458.
    afx_msg void OnSysCommand(UINT id, LPARAM) { Add("syscommand " + std::to_string(id)); }
    // Logs nothing, so it cannot join the table, which expects one log entry per message; the test
    // checks its result separately.
    afx_msg LRESULT OnNcHitTest(CPoint) { return HTCAPTION; }
    afx_msg void OnClose() { Add("close"); }
    afx_msg void OnDestroy() { Add("destroy"); }
    DECLARE_MESSAGE_MAP()
};

// The macros take no arguments, so each one fixes the name of the handler it calls.
BEGIN_MESSAGE_MAP(AllHandlers, CWnd)
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_WM_SHOWWINDOW()
    ON_WM_ACTIVATE()
    ON_WM_SETCURSOR()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEHOVER()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_CTLCOLOR()
    ON_WM_TIMER()
    ON_WM_SYSCOMMAND()
    ON_WM_NCHITTEST()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, HandlersReceiveTheirUnpackedArguments) {
    AllHandlers wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "all", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    HWND other = wnd.m_hWnd;
    // 321 is cx. The sends are synchronous, so passing the address of a local is enough.
    WINDOWPOS pos{wnd.m_hWnd, nullptr, 0, 0, 321, 10, 0};
    struct Case {
        UINT msg;
        WPARAM w;
        LPARAM l;
        std::string expected;
        // 0 for the void handlers, otherwise the value the handler returned.
        LRESULT result;
    } cases[] = {
        {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(120, 80), "size 1 120x80", 0},
        {WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(-5), 7), "move -5,7", 0},
        {WM_SHOWWINDOW, TRUE, SW_PARENTOPENING, "show 1 3", 0},
        {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), reinterpret_cast<LPARAM>(other), "activate 2 other 1", 0},
        {WM_SETCURSOR, reinterpret_cast<WPARAM>(other), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "cursor 1 512", TRUE},
        {WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos), "poschanged 321", 0},
        {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-3), 4), "mousemove 1 -3,4", 0},
        {WM_MOUSEHOVER, 0, MAKELPARAM(9, 8), "hover 9,8", 0},
        {WM_MOUSELEAVE, 0, 0, "leave", 0},
        {WM_LBUTTONDBLCLK, 0, MAKELPARAM(1, 2), "dblclk 1,2", 0},
        {WM_RBUTTONUP, 0, MAKELPARAM(3, 4), "rup 3,4", 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0, "wheel -120", TRUE},
        {WM_KEYDOWN, VK_RETURN, MAKELPARAM(1, 0x1C), "keydown 13 1 28", 0},
        {WM_CHAR, 'a', 1, "char 97", 0},
        {WM_SETFOCUS, 0, 0, "setfocus none", 0},
        {WM_KILLFOCUS, 0, 0, "killfocus", 0},
        {WM_CTLCOLOREDIT, 0, 0, "ctlcolor 1", 0x50},
        {WM_CTLCOLORSTATIC, 0, 0, "ctlcolor 6", 0x50},
        {WM_TIMER, 17, 0, "timer 17", 0},
        {WM_SYSCOMMAND, SC_MOVE + 2, 0, "syscommand 61458", 0},
        {WM_CLOSE, 0, 0, "close", 0},
    };
    for (const auto& c : cases) {
        // Drops the previous row's entry and, on the first pass, whatever creation logged.
        wnd.log.clear();
        EXPECT_EQ(wnd.SendMessage(c.msg, c.w, c.l), c.result) << c.expected;
        // Comparing the whole log also catches a handler that ran twice or a second message that
        // came along.
        EXPECT_EQ(wnd.log, std::vector<std::string>({c.expected}));
    }
    EXPECT_EQ(wnd.SendMessage(WM_NCHITTEST), HTCAPTION);
    EXPECT_TRUE(::IsWindow(wnd.m_hWnd)) << "OnClose without the default keeps the window";
    wnd.log.clear();
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.log, std::vector<std::string>({"destroy"}));
}

}  // namespace
