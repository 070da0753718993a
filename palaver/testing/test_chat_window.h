// A stand-in for a friend's chat window behind the interface the chat service uses: it records
// what the service asks of it, and the notice lines and scrolls posted to it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "interfaces/animator/animator.h"
#include "palaver/chat_records.h"
#include "platform/afx/cwnd.h"
#include "veneer/oleriched.h"

namespace palaver::testing {

// Keeps a log of the interface calls that ask something of the window, so a test can check what
// the service did and in what order. Each such override packs its arguments into a Call and passes
// it to Add, which appends under a lock; Calls and CallsOf hand back copies, so a test can read
// while another thread records. When no window is passed in, the constructor builds a popup with
// two real rich edits and an animator, and the nested Frame turns messages posted to that popup
// into log entries or a scroll count. With a wrapped window the edits and the animator stay null.
class TestChatWindow : public IChatWindow {
public:
    // Fields a call does not use stay empty or 0, so whole calls can be compared:
    // TsfSetPercent("A", 50) is kept as {"percent", "", "A", 50}.
    struct Call {
        std::string what;  // "speed", "percent", "sent", "received", "line"
        std::string name;  // file name or text
        std::string id;
        int value = 0;
        bool operator==(const Call& o) const { return what == o.what && name == o.name && id == o.id && value == o.value; }
    };

    // Wraps a window of the test's own; without one, a popup that takes 2041 and 2042 with a
    // message view above an input box, both served by a picture-object service.
    explicit TestChatWindow(CWnd* wnd = nullptr, DWORD style = 0) : wnd_(wnd) {
        if (wnd_) return;
        // Set before CreateEx, because window messages can arrive during creation and the
        // procedure reaches the log through this pointer.
        own_.owner = this;
        own_.CreateEx(0, nullptr, "test chat", WS_POPUP | style, 0, 0, 420, 360, nullptr, nullptr);
        wnd_ = &own_;
        view_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, CRect(0, 0, 420, 260), &own_, 1);
        input_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 270, 420, 360), &own_, 2);
        IAnimator* animator = nullptr;
        if (CreateAnimator(&animator) == S_OK) {
            // Adopt takes over the reference CreateAnimator returned; if creation fails, the edits
            // still work and Animator() gives null.
            animator_ = platform::com::ComPtr<IAnimator>::Adopt(animator);
            animator_->Attach(input_.m_hWnd);
            animator_->Attach(view_.m_hWnd);
        }
    }
    ~TestChatWindow() override {
        // The animator is released while the edits it was attached to still exist; destroying the
        // popup then takes its child edits with it. A wrapped window is left to its owner.
        animator_ = platform::com::ComPtr<IAnimator>();
        if (own_.m_hWnd) own_.DestroyWindow();
    }

    COleRichEditCtrl* ViewEdit() override { return view_.m_hWnd ? &view_ : nullptr; }
    COleRichEditCtrl* InputEdit() override { return input_.m_hWnd ? &input_ : nullptr; }
    std::recursive_mutex& ViewLock() override { return viewLock_; }
    CHARFORMAT2A OwnHeaderFormat() override { return Header(kOwnHeader); }
    CHARFORMAT2A FriendHeaderFormat() override { return Header(kFriendHeader); }
    IAnimator* Animator() override { return animator_.Get(); }
    void DropAnimator() { animator_ = platform::com::ComPtr<IAnimator>(); }

    // The header colours of the product's chat window.
    static constexpr COLORREF kOwnHeader = 0x50C8;
    // COLORREF keeps blue in the high byte: 0xFF5000 is blue 255, green 80, red 0.
    static constexpr COLORREF kFriendHeader = 0xFF5000;

    CWnd* Wnd() override { return wnd_; }
    bool HasTransferList() override { return true; }
    void TsfAdd(const char* path, int receiving, const char* id) override { Add({"add", path, id, receiving}); }
    void ApplyFriendStatus(int status) override { Add({"status", "", "", status}); }
    void ReloadFriendLogo(int userId) override { Add({"logo", "", "", userId}); }
    void OnSendFile() override { Add({"sendfile", "", "", 0}); }
    void TsfSetSpeed(const char* id, int speed) override { Add({"speed", "", id, speed}); }
    void TsfSetPercent(const char* id, int percent) override { Add({"percent", "", id, percent}); }
    void ShowSendFileResult(const char* name, const char* id, int kind) override { Add({"sent", name, id, kind}); }
    void ShowRecvFileResult(const char* name, const char* id, int kind) override { Add({"received", name, id, kind}); }
    void AppendSysLine(const char* text) override { Add({"line", text, "", 0}); }
    void ChangeBkgnd() override { Add({"bkgnd", "", "", 0}); }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }
    std::vector<Call> CallsOf(const std::string& what) {
        std::vector<Call> out;
        for (const Call& c : Calls())
            if (c.what == what) out.push_back(c);
        return out;
    }
    // Not covered by lock_: read it on the thread that pumps the popup's messages.
    int scrolls = 0;

private:
    class Frame : public CWnd {
    public:
        TestChatWindow* owner = nullptr;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == PMC_SCROLL_END) {
                ++owner->scrolls;
                return 0;
            }
            if (message == PMC_NOTICE_LINE) {
                char* text = reinterpret_cast<char*>(wParam);
                owner->Add({"notice", text ? text : "", "", 0});
                // The message owns its text, which must come from new char[]; Add has already
                // stored a copy, so it is freed here.
                delete[] text;
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };

    static CHARFORMAT2A Header(COLORREF colour) {
        CHARFORMAT2A f{};
        f.cbSize = sizeof f;
        f.dwMask = CFM_COLOR | CFM_SIZE;
        f.crTextColor = colour;
        // In twips, twentieths of a point: 190 is 9.5 points.
        f.yHeight = 190;
        return f;
    }

    void Add(Call c) {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(std::move(c));
    }

    Frame own_;
    COleRichEditCtrl view_, input_;
    platform::com::ComPtr<IAnimator> animator_;
    // Lent out through ViewLock; the log has its own lock_, so recording a call never waits for a
    // holder of the view.
    std::recursive_mutex viewLock_;
    CWnd* wnd_ = nullptr;
    std::mutex lock_;
    std::vector<Call> calls_;
};

}  // namespace palaver::testing
