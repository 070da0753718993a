// What the result lists share beyond paging: Enter in a page-number edit as one message to the
// page, opening an address of the service in the browser, and reading a form edit.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"

namespace promodesk {

// Enter in a page's edit: while started, the first key-down of each press of Enter addressed to
// the edit posts `message` to the page; auto-repeat and the character are kept from the edit.
// The filter watches the UI thread's messages (one thread message hook while any filter runs),
// so it sees keys whichever loop takes them.
class TPageEnterFilter {
public:
    explicit TPageEnterFilter(UINT message) : message_(message) {}
    ~TPageEnterFilter() { Stop(); }
    TPageEnterFilter(const TPageEnterFilter&) = delete;
    TPageEnterFilter& operator=(const TPageEnterFilter&) = delete;

    void Start(HWND edit, HWND page);
    void Stop();
    bool Running() const { return edit_ != nullptr; }

private:
    friend LRESULT CALLBACK PageEnterHook(int code, WPARAM wParam, LPARAM lParam);
    const UINT message_;
    HWND edit_ = nullptr;
    HWND page_ = nullptr;
};

// Opens `address` in the browser when it is an http(s) address; service text naming a local
// file or program opens nothing. True when handed to the shell.
bool OpenWebAddress(HWND owner, const char* address);

// The window's text (a form's edit); empty for a window not made.
std::string WindowText(const CWnd& wnd);

}  // namespace promodesk
