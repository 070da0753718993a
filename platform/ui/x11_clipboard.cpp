// The clipboard bridge of the X11 display: owns the CLIPBOARD selection for the text or the
// picture (as image/png) this process copies, and reads the text another program owns. It keeps its own connection and
// a thread that serves selection requests, so copying works while the UI thread is busy.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/clipboard.h"

namespace {

class X11ClipboardBridge : public platform::ui::ClipboardBridge {
public:
    static std::shared_ptr<X11ClipboardBridge> Open(const char* displayName) {
        Display* dpy = XOpenDisplay(displayName);
        if (!dpy) return nullptr;
        int fds[2];
        if (pipe(fds) != 0) {
            XCloseDisplay(dpy);
            return nullptr;
        }
        return std::shared_ptr<X11ClipboardBridge>(new X11ClipboardBridge(dpy, fds[0], fds[1]));
    }

    ~X11ClipboardBridge() override {
        stop_ = true;
        Wake();
        if (thread_.joinable()) thread_.join();
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
        close(wakeRead_);
        close(wakeWrite_);
    }

    void Publish(const std::string& utf8) override {
        Run([this, utf8] {
            text_ = utf8;
            png_.clear();
            XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
            XFlush(dpy_);
        });
    }

    void PublishPicture(const std::vector<uint8_t>& png) override {
        Run([this, png] {
            png_ = png;
            text_.clear();
            XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
            XFlush(dpy_);
        });
    }

    bool OutsideText(std::string* utf8) override {
        auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto result = answer->get_future();
        Run([this, answer] {
            Window owner = XGetSelectionOwner(dpy_, clipboard_);
            if (owner == None || owner == window_ || pending_) {
                answer->set_value({false, {}});
                return;
            }
            pending_ = answer;
            XConvertSelection(dpy_, clipboard_, utf8String_, property_, window_, CurrentTime);
            XFlush(dpy_);
        });
        // A program that does not answer must not hang the UI: it is treated as no text.
        if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
            Run([this] { pending_.reset(); });
            return false;
        }
        auto [ok, text] = result.get();
        if (ok && utf8) *utf8 = text;
        return ok;
    }

private:
    X11ClipboardBridge(Display* dpy, int wakeRead, int wakeWrite)
        : dpy_(dpy), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        utf8String_ = XInternAtom(dpy_, "UTF8_STRING", False);
        targets_ = XInternAtom(dpy_, "TARGETS", False);
        text_atom_ = XInternAtom(dpy_, "TEXT", False);
        incr_ = XInternAtom(dpy_, "INCR", False);
        imagePng_ = XInternAtom(dpy_, "image/png", False);
        property_ = XInternAtom(dpy_, "PLATFORM_CLIPBOARD", False);
        XFlush(dpy_);
        thread_ = std::thread([this] { Loop(); });
    }

    void Wake() {
        char c = 1;
        (void)!write(wakeWrite_, &c, 1);
    }

    // Runs `task` on the bridge thread and waits for it.
    void Run(std::function<void()> task) {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        {
            std::lock_guard<std::mutex> g(lock_);
            tasks_.push_back([task = std::move(task), done] {
                task();
                done->set_value();
            });
        }
        Wake();
        finished.wait();
    }

    void Loop() {
        while (!stop_) {
            pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            if (!XPending(dpy_)) poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) {
                char buffer[64];
                (void)!read(wakeRead_, buffer, sizeof(buffer));
            }
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard<std::mutex> g(lock_);
                tasks.swap(tasks_);
            }
            for (auto& task : tasks) task();
            while (XPending(dpy_)) {
                XEvent event;
                XNextEvent(dpy_, &event);
                if (event.type == SelectionRequest) Serve(event.xselectionrequest);
                if (event.type == SelectionNotify) Receive(event.xselection);
            }
        }
    }

    void Serve(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        Atom property = request.property != None ? request.property : request.target;
        reply.property = None;
        const bool picture = !png_.empty();
        if (request.target == targets_) {
            Atom text[] = {targets_, utf8String_, text_atom_};
            Atom image[] = {targets_, imagePng_};
            XChangeProperty(dpy_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(picture ? image : text), picture ? 2 : 3);
            reply.property = property;
        } else if (picture && request.target == imagePng_) {
            // Sent whole in one property: a picture beyond what one request carries is refused
            // rather than sent in pieces (INCR), which no copy of the suite's size needs.
            if (png_.size() <= MaxPropertyBytes()) {
                XChangeProperty(dpy_, request.requestor, property, imagePng_, 8, PropModeReplace, png_.data(),
                                static_cast<int>(png_.size()));
                reply.property = property;
            }
        } else if (!picture && (request.target == utf8String_ || request.target == text_atom_)) {
            XChangeProperty(dpy_, request.requestor, property, utf8String_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            reply.property = property;
        }
        XEvent out{};
        out.xselection = reply;
        XSendEvent(dpy_, request.requestor, False, 0, &out);
        XFlush(dpy_);
    }

    // What one ChangeProperty request can carry, with room for the request's own fields.
    size_t MaxPropertyBytes() const {
        const long units = std::max(XExtendedMaxRequestSize(dpy_), XMaxRequestSize(dpy_));
        return static_cast<size_t>(units) * 4 - 1024;
    }

    void Receive(const XSelectionEvent& event) {
        auto answer = std::move(pending_);
        if (!answer) return;
        if (event.property == None) {
            answer->set_value({false, {}});
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ok = XGetWindowProperty(dpy_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                                     &items, &after, &data) == Success &&
                  type != incr_ && format == 8;
        // Transfers in pieces (INCR) are for texts far larger than the suite copies.
        std::string text = ok && data ? std::string(reinterpret_cast<char*>(data), items) : std::string();
        if (data) XFree(data);
        answer->set_value({ok, text});
    }

    Display* dpy_;
    int wakeRead_;
    int wakeWrite_;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8String_ = 0, targets_ = 0, text_atom_ = 0, incr_ = 0, property_ = 0, imagePng_ = 0;
    std::string text_;
    std::vector<uint8_t> png_;  // a published picture; the text targets are offered while it is empty
    std::shared_ptr<std::promise<std::pair<bool, std::string>>> pending_;
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

namespace platform::ui {

std::shared_ptr<ClipboardBridge> MakeX11ClipboardBridge(const char* displayName) {
    return X11ClipboardBridge::Open(displayName);
}

}  // namespace platform::ui
