// A top-level window that hosts the control under test and records what the control tells it:
// WM_COMMAND notifications, WM_NOTIFY codes (with a copy of tree and up-down records) and
// scroll messages. A test may answer WM_NOTIFY and react to commands and scroll messages
// through hooks.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/afx/clists.h"
#include "platform/base/message_names.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"

namespace lists_test {

// One recorded message. The tree and updown members stay zero unless the notification was of that
// kind. They are shallow copies, so a text pointer inside tree still refers to the sender's
// memory.
struct Event {
    UINT msg = 0;
    UINT code = 0;  // notification code or scroll request
    int pos = 0;    // thumb position of a scroll message
    HWND from = nullptr;
    NMTREEVIEWA tree{};
    NMUPDOWN updown{};
};

// How a failure shows an event: "WM_COMMAND code=1 from=0x10008".
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << platform::MessageName(e.msg) << " code=" << e.code;
    if (e.msg == WM_HSCROLL || e.msg == WM_VSCROLL) *os << " pos=" << e.pos;
    *os << " from=" << static_cast<const void*>(e.from);
}

// Owns the host window and keeps its own address in the window's user data, which is how Proc
// finds the recorder. The object must therefore stay where it was built, and so it cannot be
// copied.
class Parent {
public:
    Parent(int width = 400, int height = 300) {
        // The class name can be registered only once, so the static makes the first Parent do it
        // and later ones reuse it.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Parent::Proc;
            wc.lpszClassName = "ListsTestParent";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        hwnd = CreateWindowExA(0, "ListsTestParent", "host", WS_POPUP | WS_VISIBLE, 100, 100, width, height, nullptr,
                               nullptr, nullptr, nullptr);
        // Set only after creation. Messages sent while the window is being created find no
        // recorder and get default handling, so they never appear in events.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Clearing the user data first cuts the recorder off, so that messages caused by the
    // destruction are neither recorded nor passed to hooks, whose captured test locals may be gone
    // by then. A window the test has already destroyed is left alone.
    ~Parent() {
        if (IsWindow(hwnd)) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            DestroyWindow(hwnd);
        }
    }
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    // For a child window the menu argument carries the control's id. The parent destroys its
    // children with itself, so the caller need not.
    HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id = 100) const {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    std::vector<UINT> Codes(UINT msg) const {
        std::vector<UINT> out;
        for (const Event& e : events)
            if (e.msg == msg) out.push_back(e.code);
        return out;
    }
    // Searches from the newest event back. The pointer leads into events, so it is good only until
    // the next message is recorded or the vector is cleared.
    const Event* Last(UINT msg, UINT code) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->msg == msg && it->code == code) return &*it;
        return nullptr;
    }
    int Count(UINT msg, UINT code) const {
        int n = 0;
        for (const Event& e : events) n += e.msg == msg && e.code == code;
        return n;
    }

    HWND hwnd = nullptr;
    // In order of arrival. Tests may clear it to count from a chosen moment.
    std::vector<Event> events;
    // Its result becomes the answer to WM_NOTIFY; without a hook the answer is 0.
    std::function<LRESULT(NMHDR*)> onNotify;
    std::function<void(const Event&)> onScroll;
    std::function<void(const Event&)> onCommand;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Parent*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
        Event e;
        e.msg = msg;
        switch (msg) {
            case WM_COMMAND:
                e.code = HIWORD(wParam);
                e.from = reinterpret_cast<HWND>(lParam);
                // Recorded before the hook runs, so the hook already finds the event in the list.
                // It is handed the local copy, which stays valid even if the hook triggers more
                // messages and the vector grows.
                self->events.push_back(e);
                if (self->onCommand) self->onCommand(e);
                return 0;
            case WM_NOTIFY: {
                auto* header = reinterpret_cast<NMHDR*>(lParam);
                e.code = header->code;
                e.from = header->hwndFrom;
                char cls[32] = {};
                GetClassNameA(header->hwndFrom, cls, sizeof(cls));
                const std::string name = cls;
                // The class name is tested as well as the code, because the cast holds only for a
                // tree's own record. The codes count down from an unsigned base, which makes
                // TVN_DELETEITEMA the lower bound.
                if (name == WC_TREEVIEWA && header->code >= TVN_DELETEITEMA && header->code <= TVN_SELCHANGINGA)
                    e.tree = *reinterpret_cast<NMTREEVIEWA*>(lParam);
                if (header->code == UDN_DELTAPOS) e.updown = *reinterpret_cast<NMUPDOWN*>(lParam);
                self->events.push_back(e);
                return self->onNotify ? self->onNotify(header) : 0;
            }
            case WM_VSCROLL:
            case WM_HSCROLL:
                e.code = LOWORD(wParam);
                // The message has 16 bits for the position; the cast to short keeps a negative one
                // negative.
                e.pos = static_cast<short>(HIWORD(wParam));
                e.from = reinterpret_cast<HWND>(lParam);
                self->events.push_back(e);
                if (self->onScroll) self->onScroll(e);
                return 0;
            default: return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
    }
};

// The vertical middle of a list box row, in the list's client coordinates.
inline int ListRowY(HWND list, int index) {
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return (r.top + r.bottom) / 2;
}

}  // namespace lists_test
