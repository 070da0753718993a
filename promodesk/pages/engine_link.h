// What the search and trade pages share: the engine callback that turns one module's engine
// events into window messages of the page, the information-id answer and the paging of a
// result list.
#pragma once

#include <atomic>
#include <string>

#include "promodesk/engine/mkt_interface.h"

namespace promodesk {

// A page's registration with the engine. The callback may run on the engine's worker: it keeps
// only `module`'s events, drops the session-invalid value and posts (event, value) to the page's
// window, so the page handles every event on the UI thread. The value travels whole in lParam.
class TPageEngineLink {
public:
    TPageEngineLink(int module, UINT message) : module_(module), message_(message) {}
    ~TPageEngineLink() { Remove(); }
    TPageEngineLink(const TPageEngineLink&) = delete;
    TPageEngineLink& operator=(const TPageEngineLink&) = delete;

    // Registers with the current engine; the engine's answer (-1 without an engine).
    int Register(HWND page);
    // Unregisters; the engine waits for a call in flight, so the page may go right after.
    void Remove();
    bool Registered() const { return registered_; }

    static void CALLBACK Callback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

private:
    const int module_;
    const UINT message_;
    std::atomic<HWND> page_{nullptr};
    bool registered_ = false;
};

// The answer of url_request_marketing_id: "n" or "n;time"; the id, or 0 for anything that is
// not a positive number (the caller then shows the busy text).
int ParseMarketingId(const std::string& answer);

// Paging of a result list in pages of `pageSize` rows.
class TResultPaging {
public:
    explicit TResultPaging(int pageSize = 10) : size_(pageSize > 0 ? pageSize : 10) {}

    // Total from the list event; a negative total reads as none.
    void SetTotal(int total) { total_ = total > 0 ? total : 0; }
    int Total() const { return total_; }
    int PageSize() const { return size_; }
    // Pages, at least 1 so the first page always exists.
    int Pages() const { return total_ == 0 ? 1 : (total_ + size_ - 1) / size_; }
    // Current page, 1-based.
    int Current() const { return current_; }
    // Moves to `page` when it is in 1..Pages(); false (nothing changes) otherwise.
    bool Go(int page);
    bool HasNext() const { return current_ < Pages(); }
    bool HasPrev() const { return current_ > 1; }
    // The first row of the current page, for the list request.
    int Begin() const { return (current_ - 1) * size_; }
    // The page typed in the page edit: digits only, within 1..Pages(); 0 when refused.
    int ParseTypedPage(const char* text) const;

private:
    int size_;
    int total_ = 0;
    int current_ = 1;
};

}  // namespace promodesk
