/*
 * Finds out whether a post that got no answer was stored after all by paging through the services'
 * list. Check asks the first page, and OnList ignores events until OnAsked has seen the latest
 * marker; then it ends the check or asks the next page. Verdicts other than WAITING go through
 * End, which stops the bound and clears both flags.
 */
#include "promodesk/pages/wait_bound.h"

#include "promodesk/pages/page_ids.h"
#include "veneer/msgbox.h"

namespace promodesk {

void TellWaitEnded(CWnd& page, const char* text) {
    if (!page.m_hWnd || !page.IsWindowVisible()) return;
    VnrMessageBox(text, 0, &page, nullptr, nullptr, nullptr);
}

TUnansweredPost::Verdict TUnansweredPost::Check(Ask ask, Read read) {
    ask_ = std::move(ask);
    read_ = std::move(read);
    begin_ = 0;
    checking_ = true;
    return AskPage();
}

TUnansweredPost::Verdict TUnansweredPost::AskPage() {
    due_ = false;
    bound_.Start();
    if (ask_(begin_, kListed) < 0) return End(UNKNOWN);
    // The number rises with each request, so a marker left from an earlier one fails the
    // comparison in OnAsked.
    page_.PostMessage(WM_MKT_LISTASKED, ++asked_, 0);
    return WAITING;
}

void TUnansweredPost::OnAsked(WPARAM which) {
    if (checking_ && which == asked_) due_ = true;
}

TUnansweredPost::Verdict TUnansweredPost::OnList(int64_t value) {
    if (!checking_ || !due_) return WAITING;
    due_ = false;
    if (value < 0 || !post_) return End(UNKNOWN);
    const std::vector<Item> items = read_();
    // Sent at 10000, an equal text stored at 9400 still matches; 9399 sets `older`.
    const int64_t earliest = int64_t{post_->sentAt} - kClockSlackSeconds;
    bool older = false;
    for (const Item& item : items) {
        if (item.eligible && item.text == post_->text && item.storedAt >= earliest) {
            Forget();
            return End(LISTED);
        }
        older = older || item.storedAt < earliest;
    }
    // Past the post's time or at the list's end: it is not there.
    if (older || items.size() < static_cast<size_t>(kListed)) {
        Forget();
        return End(NOT_LISTED);
    }
    begin_ += kListed;
    return AskPage();
}

bool TUnansweredPost::Passed(UINT timerId) {
    if (!bound_.Passed(timerId)) return false;
    End(UNKNOWN);
    return true;
}

TUnansweredPost::Verdict TUnansweredPost::End(Verdict verdict) {
    bound_.Stop();
    checking_ = false;
    due_ = false;
    return verdict;
}

}  // namespace promodesk
