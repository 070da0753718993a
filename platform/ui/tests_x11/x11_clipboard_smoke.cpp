// The X display's clipboard bridge against another program that is slow: one busy for seconds
// before it answers a paste, and one that holds the server while this process copies. The other
// program is a connection of the test's own (run under Xvfb, whose server holds no clipboard).
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/testing/wait_until.h"
#include "platform/ui/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using platform::ui::SharedForm;

// Another program that owns CLIPBOARD with a text and answers each request for it only after
// being busy for `busy` (a loaded machine, work of its own).
class BusyOwner {
public:
    BusyOwner(std::string text, std::chrono::milliseconds busy) : text_(std::move(text)), busy_(busy) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) return;
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        targets_ = XInternAtom(dpy_, "TARGETS", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
        owns_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
        thread_ = std::thread([this] { Serve(); });
    }
    ~BusyOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool Owns() const { return owns_; }

private:
    void Serve() {
        while (!stop_) {
            if (!XPending(dpy_)) {
                pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
                poll(&p, 1, 20);  // a short look, so that the end is seen
                continue;
            }
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = e.xselectionrequest;
            std::this_thread::sleep_for(busy_);
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property;
            if (request.target == targets_) {
                Atom offered[] = {targets_, utf8_};
                XChangeProperty(dpy_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(offered), 2);
            } else if (request.target == utf8_) {
                XChangeProperty(dpy_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            } else {
                reply.property = None;
            }
            XEvent out{};
            out.xselection = reply;
            XSendEvent(dpy_, request.requestor, False, 0, &out);
            XFlush(dpy_);
        }
    }

    const std::string text_;
    const std::chrono::milliseconds busy_;
    Display* dpy_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, targets_ = 0, utf8_ = 0;
    bool owns_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A program that copied and then is busy for two seconds before it answers still gets its text
// pasted here: silence that short is a busy program, not one that stopped answering.
TEST(X11ClipboardSlowProgram, APasteWaitsForAProgramBusyForSecondsBeforeItAnswers) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::string text = "复制的文字 copied";
    BusyOwner other(text, std::chrono::milliseconds(2000));
    ASSERT_TRUE(other.Owns());
    auto bridge = platform::ui::MakeX11ClipboardBridge();
    ASSERT_NE(bridge, nullptr);
    std::string read;
    ASSERT_TRUE(bridge->OutsideData(SharedForm::kText, &read)) << "the paste was given up";
    EXPECT_EQ(read, text);
}

// What this process copied is the display's once the copy returns, as what CloseClipboard left
// is every program's on Windows: another program that asks after it gets it, not what was there
// before. That program holds the server (XGrabServer) while the copy is made, so the copy's
// request waits there: a copy that returns meanwhile returns before the display has it.
TEST(X11ClipboardSlowProgram, ACopyIsTheDisplaysOnceTheCopyReturns) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    auto copier = platform::ui::MakeX11ClipboardBridge();
    ASSERT_NE(copier, nullptr);
    const Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
    // The other program's own copy is on the clipboard before.
    const Window before = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, clipboard, before, CurrentTime);
    ASSERT_EQ(XGetSelectionOwner(other, clipboard), before);

    XGrabServer(other);
    XSync(other, False);
    std::atomic<bool> returned{false};
    std::atomic<Window> ownerOnReturn{before};
    std::thread copying([&] {
        copier->Publish({std::string("copied"), std::nullopt, {}});
        // Asked by the program that holds the server: answered at once, by what the server did.
        ownerOnReturn = XGetSelectionOwner(other, clipboard);
        returned = true;
    });
    // A copy that returns before the display has it does so at once; one that waits for the
    // server stays until the server is let go, which is after a moment's look for the return.
    platform::testing::WaitUntil([&] { return returned.load(); }, 300);
    XUngrabServer(other);
    XFlush(other);
    copying.join();
    EXPECT_NE(ownerOnReturn.load(), before) << "the copy returned before the display had it";
    EXPECT_NE(ownerOnReturn.load(), static_cast<Window>(None));
    XCloseDisplay(other);
}

}  // namespace
