// The bound of a page's wait on the services: the downloader's own time-outs and retries took
// minutes with the services frozen, and then ended, if at all, in an empty list or a silent
// button. A page arms it when its request goes and disarms it when the answer came; when it runs
// out, the page ends its wait as a failed answer would and says in words what is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"

namespace promodesk {

class TWaitBound {
public:
    // The compose page's and the result list's bound.
    static constexpr UINT kBoundMs = 30000;

    explicit TWaitBound(corekit::TObject& owner) : owner_(owner) {}
    ~TWaitBound() { Disarm(); }
    TWaitBound(const TWaitBound&) = delete;
    TWaitBound& operator=(const TWaitBound&) = delete;

    // Starts the bound again from now.
    void Arm() {
        Disarm();
        timer_ = owner_.SetTTimer(kBoundMs, 0, 0);
    }
    void Disarm() {
        if (timer_) owner_.KillTTimer(timer_);
        timer_ = 0;
    }
    bool Armed() const { return timer_ != 0; }
    // The owner's OnTTimer asks first: true once, when `timerId` is this bound's running out
    // (it is then disarmed); any other timer is the owner's own.
    bool RanOut(UINT timerId) {
        if (!timer_ || timerId != timer_) return false;
        Disarm();
        return true;
    }

    // What a wait that ran out says, in a box over `page`; a page closed meanwhile has no one
    // to tell, and opened again it asks again.
    static void Tell(CWnd& page, const char* text);

private:
    corekit::TObject& owner_;
    UINT timer_ = 0;
};

// A post the services did not answer within its bound: they may have stored it all the same,
// late (frozen, they take the request when they go on). The next press of the same text asks
// the services' newest items first and posts again only when it is not among them, so a retry
// never makes a second copy of a post that did land; a changed text is a new post.
class TUnansweredPost {
public:
    // The newest items asked.
    static constexpr int kListed = 10;
    // How far the services' clock may lag the client's: an item of the same text stored this
    // long before the post went is still taken for it.
    static constexpr int32_t kClockSlackSeconds = 600;

    void Remember(std::string text, int32_t sentAt) { post_ = Post{std::move(text), sentAt}; }
    void Forget() { post_.reset(); }
    bool Holds(const std::string& text) const { return post_ && post_->text == text; }
    // Whether an item the services list with `text`, stored at `storedAt` (the services' time),
    // may be this post.
    bool IsListed(const std::string& text, int64_t storedAt) const {
        return post_ && post_->text == text && storedAt >= int64_t{post_->sentAt} - kClockSlackSeconds;
    }

private:
    struct Post {
        std::string text;
        int32_t sentAt = 0;
    };
    std::optional<Post> post_;
};

}  // namespace promodesk
