// What a page's wait on the services says once it ran past its bound (corekit::TWaitBound).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corekit/wait_bound.h"
#include "platform/afx/afxwin.h"

namespace promodesk {

// In a box over `page`; a page closed meanwhile has no one to tell, and opened again it asks
// again.
void TellWaitEnded(CWnd& page, const char* text);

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
