// The clipboard bridge of the X11 display: owns the CLIPBOARD selection for what this process
// copies (text as UTF8_STRING and text/plain, HTML as text/html, a picture as image/png) and
// reads the same forms from another program that owns it. It keeps its own connection and a
// thread that serves selection requests, so copying works while the UI thread is busy.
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

using platform::ui::SharedForm;

// A program that stops answering must not hang the UI: a transfer that makes no progress for
// this long is given up. A program that is only busy (a loaded machine, a program swapped out)
// answers late, and its paste must not be lost for that: a second is less than such a program
// may take, and five is what the display's programs commonly wait.
constexpr auto kQuietLimit = std::chrono::seconds(5);
// What one transfer in pieces (INCR) may add up to; a larger one is refused.
constexpr size_t kMaxTransferBytes = size_t{64} << 20;

// One conversion asked of another program, filled by the bridge thread.
struct Transfer {
    explicit Transfer(Atom asked) : target(asked) {}
    const Atom target;
    std::mutex lock;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    bool pieces = false;  // arriving in INCR pieces
    bool done = false;
    bool ok = false;
    int format = 0;  // 8, 16 or 32 as the property had it
    std::string bytes;  // format 32 items as Xlib gives them: one long each

    void Progress() {
        lastProgress = std::chrono::steady_clock::now();
        changed.notify_all();
    }
    void Finish(bool success) {
        ok = success;
        done = true;
        changed.notify_all();
    }
};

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

    void Publish(const platform::ui::SharedClipboard& content) override {
        Run([this, content] {
            content_ = content;
            XSetSelectionOwner(dpy_, clipboard_, window_, CurrentTime);
            // Made by the server before the copy returns, as what CloseClipboard leaves is every
            // program's once it returns: flushed only, the request could still wait in the server
            // behind what another program asked after it (a paste there got the old clipboard).
            XSync(dpy_, False);
        });
    }

    bool OutsideForms(std::vector<SharedForm>* forms) override {
        std::string atoms;
        int format = 0;
        switch (Convert(targets_, &atoms, &format)) {
            case Outcome::kNoOutsideOwner: return false;
            case Outcome::kFailed:
                // An owner that names no targets offers nothing this process can read.
                if (forms) forms->clear();
                return true;
            case Outcome::kDone: break;
        }
        if (!forms) return true;
        forms->clear();
        if (format != 32) return true;
        std::vector<Atom> offered(atoms.size() / sizeof(long));
        for (size_t i = 0; i < offered.size(); ++i) {
            long item = 0;
            atoms.copy(reinterpret_cast<char*>(&item), sizeof(long), i * sizeof(long));
            offered[i] = static_cast<Atom>(item);
        }
        auto has = [&](std::initializer_list<Atom> any) {
            return std::any_of(any.begin(), any.end(),
                               [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); });
        };
        if (has({utf8String_, textPlainUtf8_})) forms->push_back(SharedForm::kText);
        if (has({textHtml_})) forms->push_back(SharedForm::kHtml);
        if (has({imagePng_})) forms->push_back(SharedForm::kPng);
        return true;
    }

    bool OutsideData(SharedForm form, std::string* bytes) override {
        std::string data;
        int format = 0;
        Atom target = form == SharedForm::kText ? utf8String_ : form == SharedForm::kHtml ? textHtml_ : imagePng_;
        bool ok = Convert(target, &data, &format) == Outcome::kDone;
        // A program that names text/plain only gives its UTF-8 text that way.
        if (!ok && form == SharedForm::kText) ok = Convert(textPlainUtf8_, &data, &format) == Outcome::kDone;
        if (!ok || format != 8) return false;
        if (bytes) *bytes = std::move(data);
        return true;
    }

private:
    enum class Outcome { kNoOutsideOwner, kFailed, kDone };

    X11ClipboardBridge(Display* dpy, int wakeRead, int wakeWrite)
        : dpy_(dpy), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        // Pieces of an INCR transfer are announced as changes of the receiving property.
        XSelectInput(dpy_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
        utf8String_ = XInternAtom(dpy_, "UTF8_STRING", False);
        targets_ = XInternAtom(dpy_, "TARGETS", False);
        text_atom_ = XInternAtom(dpy_, "TEXT", False);
        textPlainUtf8_ = XInternAtom(dpy_, "text/plain;charset=utf-8", False);
        textHtml_ = XInternAtom(dpy_, "text/html", False);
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

    // Asks the program that owns CLIPBOARD for `target` and waits while it keeps answering.
    Outcome Convert(Atom target, std::string* bytes, int* format) {
        auto transfer = std::make_shared<Transfer>(target);
        Outcome started = Outcome::kFailed;
        Run([&] {
            Window owner = XGetSelectionOwner(dpy_, clipboard_);
            if (owner == None || owner == window_) {
                started = Outcome::kNoOutsideOwner;
                return;
            }
            if (pending_) return;  // one conversion at a time; another thread's is under way
            pending_ = transfer;
            XDeleteProperty(dpy_, window_, property_);
            XConvertSelection(dpy_, clipboard_, target, property_, window_, CurrentTime);
            XFlush(dpy_);
            started = Outcome::kDone;
        });
        if (started != Outcome::kDone) return started;
        std::unique_lock<std::mutex> hold(transfer->lock);
        while (!transfer->done) {
            const auto limit = transfer->lastProgress + kQuietLimit;
            if (std::chrono::steady_clock::now() >= limit) break;
            transfer->changed.wait_until(hold, limit);
        }
        if (!transfer->done) {
            hold.unlock();
            Run([this, transfer] {
                if (pending_ == transfer) pending_.reset();
            });
            return Outcome::kFailed;
        }
        if (!transfer->ok) return Outcome::kFailed;
        *bytes = std::move(transfer->bytes);
        *format = transfer->format;
        return Outcome::kDone;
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
                if (event.type == PropertyNotify) ReceivePiece(event.xproperty);
            }
        }
    }

    // ---- serving what this process copied ----------------------------------------------------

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
        const bool text = content_.text.has_value();
        const bool html = content_.html.has_value();
        const bool picture = !content_.png.empty();
        auto put = [&](Atom type, const void* data, size_t size) {
            // Sent whole in one property: what is beyond one request is refused rather than sent
            // in pieces (INCR), which nothing the suite copies needs.
            if (size > MaxPropertyBytes()) return;
            XChangeProperty(dpy_, request.requestor, property, type, 8, PropModeReplace,
                            static_cast<const unsigned char*>(data), static_cast<int>(size));
            reply.property = property;
        };
        if (request.target == targets_) {
            std::vector<Atom> offered{targets_};
            if (text) offered.insert(offered.end(), {utf8String_, text_atom_, textPlainUtf8_});
            if (html) offered.push_back(textHtml_);
            if (picture) offered.push_back(imagePng_);
            XChangeProperty(dpy_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            reply.property = property;
        } else if (text && (request.target == utf8String_ || request.target == text_atom_)) {
            put(utf8String_, content_.text->data(), content_.text->size());
        } else if (text && request.target == textPlainUtf8_) {
            put(textPlainUtf8_, content_.text->data(), content_.text->size());
        } else if (html && request.target == textHtml_) {
            put(textHtml_, content_.html->data(), content_.html->size());
        } else if (picture && request.target == imagePng_) {
            put(imagePng_, content_.png.data(), content_.png.size());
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

    // ---- reading what another program copied ------------------------------------------------

    // The receiving property, taken and deleted (which asks an INCR sender for the next piece).
    bool TakeProperty(Atom* type, int* format, std::string* bytes) {
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ok = XGetWindowProperty(dpy_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, type, format,
                                     &items, &after, &data) == Success;
        if (ok && data) {
            const size_t unit = *format == 32 ? sizeof(long) : *format == 16 ? sizeof(short) : 1;
            bytes->assign(reinterpret_cast<const char*>(data), items * unit);
        }
        if (data) XFree(data);
        return ok;
    }

    void Receive(const XSelectionEvent& event) {
        auto transfer = pending_;
        // An answer to a conversion given up before is not this one's.
        if (!transfer || event.requestor != window_ || event.target != transfer->target) return;
        Atom type = None;
        int format = 0;
        std::string bytes;
        bool ok = event.property != None && TakeProperty(&type, &format, &bytes);
        std::lock_guard<std::mutex> g(transfer->lock);
        if (ok && type == incr_) {
            // The pieces follow as new values of the property, the last one empty.
            transfer->pieces = true;
            transfer->Progress();
            XFlush(dpy_);
            return;
        }
        pending_.reset();
        transfer->format = format;
        transfer->bytes = std::move(bytes);
        transfer->Finish(ok && type != None);
    }

    void ReceivePiece(const XPropertyEvent& event) {
        auto transfer = pending_;
        if (!transfer || event.window != window_ || event.atom != property_ || event.state != PropertyNewValue) return;
        std::lock_guard<std::mutex> g(transfer->lock);
        if (!transfer->pieces) return;
        Atom type = None;
        int format = 0;
        std::string piece;
        const bool ok = TakeProperty(&type, &format, &piece);
        XFlush(dpy_);
        if (ok && !piece.empty() && transfer->bytes.size() + piece.size() <= kMaxTransferBytes) {
            transfer->format = format;
            transfer->bytes += piece;
            transfer->Progress();
            return;
        }
        pending_.reset();
        transfer->Finish(ok && piece.empty());
    }

    Display* dpy_;
    int wakeRead_;
    int wakeWrite_;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8String_ = 0, targets_ = 0, text_atom_ = 0, textPlainUtf8_ = 0, textHtml_ = 0, incr_ = 0,
         property_ = 0, imagePng_ = 0;
    platform::ui::SharedClipboard content_;  // what this process copied last
    std::shared_ptr<Transfer> pending_;      // the conversion under way (bridge thread only)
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
