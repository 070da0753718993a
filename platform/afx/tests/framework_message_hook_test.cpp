/*
 * Checks that a WH_GETMESSAGE hook sees messages fetched by the modal loops of a dialog, a message
 * box and a popup menu. Each run posts a marker first, then enters the loop, whose own fetch lets
 * the hook swap the marker for Esc.
 */
#include <functional>

#include "framework_test_support.h"

namespace {

using fwtest::FrameworkTest;
using fwtest::OwnerWnd;

constexpr UINT kMarker = WM_APP + 40;
// Global because the hook is a plain function and cannot capture a test's locals.
int g_rewritten = 0;

// Turns the marker posted before a modal run into Esc for the focus window: the modal loop
// ends only if its own retrieval ran the hook.
LRESULT CALLBACK EscapeForMarker(int code, WPARAM removeFlag, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // A message peeked without removal is fetched again later, so acting on PM_REMOVE alone counts
    // it once.
    if (code == HC_ACTION && removeFlag == PM_REMOVE && msg->message == kMarker) {
        *msg = MSG{::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0, msg->time, msg->pt};
        ++g_rewritten;
    }
    return CallNextHookEx(nullptr, code, removeFlag, lParam);
}

TEST_F(FrameworkTest, MessageHookRunsInsideTheModalLoops) {
    struct Case {
        const char* name;
        std::function<INT_PTR(OwnerWnd&)> run;
        INT_PTR cancelled;
    } cases[] = {
        {"modal dialog",
         [](OwnerWnd& owner) {
             CDialog dlg(fwtest::kMessageBox, &owner);
             return dlg.DoModal();
         },
         IDCANCEL},
        {"message box",
         [](OwnerWnd& owner) { return INT_PTR{::MessageBoxA(owner.m_hWnd, "提示", "标题", MB_OKCANCEL)}; },
         IDCANCEL},
        {"popup menu",
         [](OwnerWnd& owner) {
             CMenu menu;
             menu.CreatePopupMenu();
             menu.AppendMenu(MF_STRING, 1001, "撤销(&U)");
             return INT_PTR{menu.TrackPopupMenu(TPM_RETURNCMD, 150, 160, &owner)};
         },
         0},
    };
    HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, EscapeForMarker, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (const Case& c : cases) {
        OwnerWnd owner;
        // Clears what creating the owner queued, so the marker is not behind older messages.
        platform::ui::PumpPending();
        g_rewritten = 0;
        // Must precede the run, which blocks until the loop ends.
        PostThreadMessage(GetCurrentThreadId(), kMarker, 0, 0);
        EXPECT_EQ(c.run(owner), c.cancelled) << c.name;
        EXPECT_EQ(g_rewritten, 1) << c.name;
    }
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

}  // namespace
