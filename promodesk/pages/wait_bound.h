// What a page's wait on the services says once it ran past its bound (corekit::TWaitBound).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corekit/wait_bound.h"
#include "platform/afx/afxwin.h"
#include "veneer/tdialog.h"

namespace promodesk {

// In a box over `page`; a page closed meanwhile has no one to tell, and opened again it asks
// again.
void TellWaitEnded(CWnd& page, const char* text);

// A post the services did not answer within its bound: they may have stored it all the same,
// late (frozen, they take the request when they go on). The next press of the same text asks
// the services' list first and posts again only when it is not there, so a retry never makes a
// second copy of a post that did land; a changed text is a new post.
//
// The services list newest first, and the user may have posted more since: the list is read a
// page at a time until the post is found or the items are older than it. The engine reports its
// own cache of a page before the request returns, so an answer counts only once the marker the
// page posts itself after the request (WM_MKT_LISTASKED) came back.
class TUnansweredPost {
public:
    // The items asked at a time.
    static constexpr int kListed = 10;
    // How far the services' clock may lag the client's: an item of the same text stored this
    // long before the post went is still taken for it.
    static constexpr int32_t kClockSlackSeconds = 600;

    // An item of the answered page: the text it is known by, when the services stored it, and
    // whether it can be the post at all (a micro-blog post only once published).
    struct Item {
        std::string text;
        int64_t storedAt = 0;
        bool eligible = true;
    };
    // The engine's request for `count` items from the `begin`th newest: below 0 when it could
    // not be made.
    using Ask = std::function<int(int begin, int count)>;
    // The items of the page just answered, newest first.
    using Read = std::function<std::vector<Item>()>;
    // What the check came to. WAITING: a page is asked, or the event was not the answer.
    enum Verdict { WAITING, LISTED, NOT_LISTED, UNKNOWN };

    // `page` takes the marker in its message map (OnAsked) and the bound's ticks in its
    // OnTTimer (Passed).
    explicit TUnansweredPost(veneer::TDialog& page) : page_(page), bound_(page) {}

    void Remember(std::string text, int32_t sentAt) { post_ = Post{std::move(text), sentAt}; }
    void Forget() { post_.reset(); }
    bool Holds(const std::string& text) const { return post_ && post_->text == text; }

    // Asks the newest items; UNKNOWN when the request could not be made.
    Verdict Check(Ask ask, Read read);
    // The page's WM_MKT_LISTASKED.
    void OnAsked(WPARAM which);
    // A list event of the page's module, `value` its count or failure. LISTED and NOT_LISTED
    // forget the post; UNKNOWN keeps it for the next press.
    Verdict OnList(int64_t value);
    // True, once, when `timerId` is the check's bound: the list did not come (UNKNOWN).
    bool Passed(UINT timerId);

private:
    struct Post {
        std::string text;
        int32_t sentAt = 0;
    };
    Verdict AskPage();
    Verdict End(Verdict verdict);

    veneer::TDialog& page_;
    corekit::TWaitBound bound_;
    std::optional<Post> post_;
    Ask ask_;
    Read read_;
    int begin_ = 0;
    UINT asked_ = 0;
    bool checking_ = false;
    bool due_ = false;
};

}  // namespace promodesk
