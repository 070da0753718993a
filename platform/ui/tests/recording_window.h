// Windows whose procedure records every message and lets a test answer some of them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/message_names.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

namespace uitest {

using platform::testing::MessageList;
using platform::testing::Msg;

// Every message reaching a window of the registered classes is logged first, then offered to the
// handler stored under that window's handle, and falls through to DefWindowProc when no handler
// answers. The log and the handler table are function-local statics shared by all tests in the
// process, so the fixture clears both before each test. A test creates windows, stores handlers
// under the returned handles, provokes messages and then queries the log.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

inline void PrintTo(const Seen& s, std::ostream* os) {
    *os << platform::DescribeMessage(s.hwnd, s.msg, s.wParam, s.lParam);
}

// A handler returns a result to answer the message, or nothing to pass it to DefWindowProc.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}

inline std::map<HWND, Handler>& Handlers() {
    static std::map<HWND, Handler> handlers;
    return handlers;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Logged before handling, so a message precedes those sent while it is being handled, and
    // answered messages are recorded too.
    Log().push_back({hwnd, msg, wParam, lParam});
    auto it = Handlers().find(hwnd);
    // An entry made by indexing the map alone holds an empty function, and calling that would
    // throw.
    if (it != Handlers().end() && it->second) {
        // The optional is tested, not the result: a handler returning 0 has answered, and
        // DefWindowProc is skipped.
        if (auto r = it->second(hwnd, msg, wParam, lParam)) return *r;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class WindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Derived fixtures run this once per suite; the static's initializer registers the classes
        // only once per process.
        static bool registered = [] {
            WNDCLASS wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = RecordingProc;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = "uitest_window";
            RegisterClass(&wc);
            // Without CS_DBLCLKS, a quick second press arrives as another button-down message.
            wc.style = 0;
            wc.lpszClassName = "uitest_plain";
            RegisterClass(&wc);
            return true;
        }();
        (void)registered;
    }
    void SetUp() override {
        Log().clear();
        Handlers().clear();
    }
    // Handlers may capture locals of the finished test, so they go before the display member is
    // destroyed.
    void TearDown() override { Handlers().clear(); }

    HWND Popup(RECT rc, DWORD style = 0, DWORD exStyle = 0, HWND owner = nullptr, const char* cls = "uitest_window") {
        // Corners become position and size: {10, 20, 110, 70} gives 100 by 50 at (10, 20).
        return CreateWindowEx(exStyle, cls, "", WS_POPUP | style, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, owner, nullptr, nullptr, nullptr);
    }
    HWND Child(HWND parent, RECT rc, DWORD style = WS_VISIBLE, int id = 0) {
        return CreateWindowEx(0, "uitest_window", "", WS_CHILD | style, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                              nullptr, nullptr);
    }

    static MessageList Messages(HWND hwnd, const std::vector<UINT>& only = {}) {
        MessageList out;
        for (auto& s : Log()) {
            if (s.hwnd != hwnd) continue;
            if (only.empty() || std::find(only.begin(), only.end(), s.msg) != only.end()) out.push_back(s.msg);
        }
        return out;
    }
    static std::vector<Seen> Of(HWND hwnd, UINT msg) {
        std::vector<Seen> out;
        for (auto& s : Log())
            if (s.hwnd == hwnd && s.msg == msg) out.push_back(s);
        return out;
    }
    static void Pump() { platform::ui::PumpPending(); }

    platform::testing::HeadlessDisplay display;
};

}  // namespace uitest
