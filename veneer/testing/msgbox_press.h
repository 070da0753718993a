// A press on a button of the next skinned message box that shows on this thread, as a user makes
// it while the box's own modal loop runs: a message hook of the thread looks for the box as that
// loop takes its messages, and queues the pointer's move, press and release at the button's
// centre through the headless display's input once the box is shown. Nothing stands in for the
// box: it is made, shown and ended by the press as in use.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/afx/cwnd.h"
#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "veneer/msgbox.h"

namespace veneer::testing {

class PressInNextMessageBox {
public:
    enum Button { kOk, kCancel, kClose };

    // `then`, when given, runs right after the press is queued, inside the box's loop: what it
    // queues (a press on the window under the box) arrives once the box has gone.
    explicit PressInNextMessageBox(Button which, std::function<void()> then = nullptr)
        : which_(which), then_(std::move(then)) {
        Current() = this;
        hook_ = ::SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
    }
    ~PressInNextMessageBox() {
        if (hook_) ::UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    PressInNextMessageBox(const PressInNextMessageBox&) = delete;
    PressInNextMessageBox& operator=(const PressInNextMessageBox&) = delete;

    bool Hooked() const { return hook_ != nullptr; }
    // The press was queued in a shown box, whose message is Text() (code page 936).
    bool Pressed() const { return pressed_; }
    const std::string& Text() const { return text_; }

private:
    static PressInNextMessageBox*& Current() {
        static PressInNextMessageBox* current = nullptr;
        return current;
    }

    static TDlgMsgBox* ShownBox() {
        TDlgMsgBox* found = nullptr;
        ::EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND h, LPARAM data) -> BOOL {
                auto* box = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(h));
                if (!box || !::IsWindowVisible(h)) return TRUE;
                *reinterpret_cast<TDlgMsgBox**>(data) = box;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        PressInNextMessageBox* self = Current();
        if (code >= 0 && self && !self->pressed_)
            if (TDlgMsgBox* box = ShownBox()) self->Press(*box);
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Press(TDlgMsgBox& box) {
        const TCtrl& button = which_ == kOk ? box.m_btnOk : which_ == kCancel ? box.m_btnCancel : box.m_btnClose;
        text_ = box.m_szText;
        pressed_ = true;
        // A hand's time first, so that an earlier click does not make this one a double click;
        // nothing is pumped here, inside the loop's own message retrieval.
        if (auto* clock = dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock()))
            clock->Advance(GetDoubleClickTime() + 1);
        const CRect r = button.GetRect();
        const POINT at{r.left + r.Width() / 2, r.top + r.Height() / 2};
        const HWND window = box.GetSafeHwnd();
        platform::ui::headless::MoveMouse(window, at.x, at.y);
        platform::ui::headless::MouseDown(window, at.x, at.y);
        platform::ui::headless::MouseUp(window, at.x, at.y);
        if (then_) then_();
    }

    Button which_;
    std::function<void()> then_;
    HHOOK hook_ = nullptr;
    bool pressed_ = false;
    std::string text_;
};

}  // namespace veneer::testing
