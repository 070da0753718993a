// A stand-in for a friend's chat window behind the interface the chat service uses: it records
// what the service asks of it, and the notice lines and scrolls posted to it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "palaver/chat_records.h"
#include "platform/afx/cwnd.h"

namespace palaver::testing {

class TestChatWindow : public IChatWindow {
public:
    struct Call {
        std::string what;  // "speed", "percent", "sent", "received", "line"
        std::string name;  // file name or text
        std::string id;
        int value = 0;
        bool operator==(const Call& o) const { return what == o.what && name == o.name && id == o.id && value == o.value; }
    };

    // Wraps a window of the test's own; without one, a hidden popup that takes 2041 and 2042.
    explicit TestChatWindow(CWnd* wnd = nullptr) : wnd_(wnd) {
        if (!wnd_) {
            own_.owner = this;
            own_.CreateEx(0, nullptr, "test chat", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr);
            wnd_ = &own_;
        }
    }
    ~TestChatWindow() override {
        if (own_.m_hWnd) own_.DestroyWindow();
    }

    CWnd* Wnd() override { return wnd_; }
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
                delete[] text;
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };

    void Add(Call c) {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(std::move(c));
    }

    Frame own_;
    CWnd* wnd_ = nullptr;
    std::mutex lock_;
    std::vector<Call> calls_;
};

}  // namespace palaver::testing
