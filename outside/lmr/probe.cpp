/*
 * Answers a test's text requests about the program's windows over a Unix socket. A reader thread
 * cuts the stream into lines, leaves one in the shared state and posts a message to a hidden
 * window; the UI thread picks it up there, builds the reply and wakes the reader, which sends it.
 * One mutex and one condition variable guard this hand-over, so a single request is under way at a
 * time. The probe has to be started and destroyed on the UI thread, because the hidden window
 * belongs to the thread that made it.
 */
#include "outside/lmr/probe.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "outside/wirelink/transfer_internal.h"
#include "platform/afx/afxwin.h"
#include "platform/base/codepage.h"
#include "platform/base/sync.h"
#include "platform/base/unique_fd.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/controls/treeview.h"
#include "veneer/skin_misses.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace lmr {

namespace {

constexpr char kVariable[] = "LMR_PROBE";
constexpr char kWindowClass[] = "LmrTestProbe";
constexpr UINT kRequestMessage = WM_APP + 0x50;

// Converts to UTF-8 before escaping, and the order matters: in code page 936 the second byte of a
// character can equal a backslash, while in UTF-8 the bytes of a multi-byte character are all 0x80
// or above. Escaping byte by byte is therefore correct only after the conversion.
std::string Escaped(const std::string& gbk) {
    std::string out;
    for (char c : platform::Cp936ToUtf8(gbk)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Number(HWND h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }

std::string RectFields(const RECT& r) {
    return std::to_string(r.left) + "\t" + std::to_string(r.top) + "\t" + std::to_string(r.right) + "\t" +
           std::to_string(r.bottom);
}

// Checks the style bit and also the mask character, which an edit can be given at run time. The
// style bit has this meaning for edits alone, so the caller must check the window class first.
bool IsPassword(HWND h) {
    const LONG_PTR style = ::GetWindowLongPtrA(h, GWL_STYLE);
    return (style & ES_PASSWORD) || ::SendMessageA(h, EM_GETPASSWORDCHAR, 0, 0) != 0;
}

// A list view's rows, as a user reads them: one line each, its columns separated by tabs.
std::string RowsOf(HWND list) {
    std::string out;
    const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
    // Without a header the count starts at 1, so column 0 is read whatever its width. With widths
    // 80, 60 and 0 the loop below stops at 2 columns.
    int columns = 1;
    if (header) {
        // A header with no items still yields one column, which keeps the rows' main text in the
        // answer.
        columns = std::max(1, static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)));
    } else {
        // A list without column headers has no header to count them: the columns a user sees.
        while (::SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(columns), 0) > 0) ++columns;
    }
    for (int row = 0; row < rows; ++row) {
        if (row) out += '\n';
        for (int column = 0; column < columns; ++column) {
            // Cleared for each cell, so a cell the list does not fill reads as empty. Longer texts
            // are cut to 511 bytes and the terminator.
            char text[512] = {};
            LVITEMA item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            ::SendMessageA(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            if (column) out += '\t';
            out += text;
        }
    }
    return out;
}

// A tree view's items in view, as a user sees them: one line each, its text and, after a tab,
// where its text shows on the screen (left, top, right, bottom, tab-separated).
std::string ItemsOf(HWND tree) {
    std::string out;
    auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)))) {
        char text[512] = {};
        TVITEMA tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = sizeof(text);
        ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
        RECT r{};
        // The item handle is copied into the start of the rectangle, so it has to fit there.
        static_assert(sizeof(r) >= sizeof(item));
        std::memcpy(&r, &item, sizeof(item));  // the message takes the item in the rectangle
        // TRUE asks for the rectangle of the text alone, not of the whole line. The walk ends at
        // the first item without a rectangle, and that item is left out.
        if (!::SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) break;
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ::ClientToScreen(tree, &corners[0]);
        ::ClientToScreen(tree, &corners[1]);
        if (!out.empty()) out += '\n';
        out += std::string(text) + "\t" + std::to_string(corners[0].x) + "\t" + std::to_string(corners[0].y) + "\t" +
               std::to_string(corners[1].x) + "\t" + std::to_string(corners[1].y);
    }
    return out;
}

// Picks the way to read a window by its class. Lists and trees give several lines with tabs
// inside, so callers pass the result through Escaped to keep a record on one line.
std::string TextOf(HWND h) {
    char cls[64] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    // Comes before any read of the text, so a password edit gives an empty string to whichever
    // request asks.
    if (strcasecmp(cls, "Edit") == 0 && IsPassword(h)) return std::string();
    if (strcasecmp(cls, WC_LISTVIEWA) == 0) return RowsOf(h);
    if (strcasecmp(cls, WC_TREEVIEWA) == 0) return ItemsOf(h);
    const int length = ::GetWindowTextLengthA(h);
    if (length <= 0) return std::string();
    // The extra byte is for the terminator that GetWindowTextA writes. The reported length may be
    // larger than the text, so the string is cut to the count really copied.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int n = ::GetWindowTextA(h, text.data(), length + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// The skinned window's own list of its shown controls and the lock that guards it.
struct ShownOf : veneer::TDialog {
    // Yields a pointer to the member rather than its value; `dialog->*` then applies it to any
    // TDialog, and no ShownOf object is ever made here.
    static auto List() { return &ShownOf::m_mapShown; }
    static auto Lock() { return &ShownOf::m_csCtrls; }
};

// Walks depth first, writing a window before its children. A hidden window ends its branch, since
// its descendants cannot be visible either. The skinned controls collect in `ctrls`, apart from
// `out`, so that the caller can append them after all the window lines.
void TreeOf(HWND h, std::string& out, std::string& ctrls) {
    if (!::IsWindowVisible(h)) return;
    RECT r{};
    ::GetWindowRect(h, &r);
    char cls[64] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    char style[16];
    std::snprintf(style, sizeof style, "%lx", static_cast<unsigned long>(::GetWindowLongPtrA(h, GWL_STYLE)));
    // For a popup GetParent would return the owner, so windows without WS_CHILD report 0 as their
    // parent.
    const HWND parent = (::GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr;
    out += "wnd\t" + Number(h) + "\t" + Number(parent) + "\t" + Escaped(cls) + "\t" + std::to_string(::GetDlgCtrlID(h)) +
           "\t" + style + "\t" + RectFields(r) + "\t" + Escaped(TextOf(h)) + "\n";
    // A window with no permanent CWnd gives null here, and so does one of another class; both keep
    // their wnd line and just have no control lines.
    if (auto* dialog = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(h))) {
        POINT origin{0, 0};
        ::ClientToScreen(h, &origin);
        // Held for the whole walk, so the list cannot change under the iteration by code that
        // takes the same lock.
        CSingleLock lock(&(dialog->*ShownOf::Lock()), TRUE);
        for (const auto& [id, ctrl] : dialog->*ShownOf::List()) {
            if (!ctrl || !ctrl->IsVisible()) continue;
            CRect place = ctrl->GetRect();
            // Control rectangles are relative to the client area. With the client origin at (100,
            // 50), a control at (660, 47, 745, 68) is reported as (760, 97, 845, 118).
            place.OffsetRect(origin.x, origin.y);
            CString caption;
            ctrl->GetText(caption);
            const CString& tips = ctrl->Tips();
            ctrls += "ctrl\t" + Number(h) + "\t" + std::to_string(id) + "\t" + RectFields(place) + "\t" +
                     Escaped(caption.GetString()) + "\t" + Escaped(tips.GetString()) + "\n";
        }
    }
    for (HWND child = ::GetWindow(h, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) TreeOf(child, out, ctrls);
}

}  // namespace

// Compares captions byte for byte and returns the first match in the list's order, so of two
// controls with the same caption the later one is not found. `text` must not be null.
RECT ShownControlRect(HWND window, const char* text) {
    auto* dialog = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(window));
    if (!dialog || !::IsWindowVisible(window)) return RECT{};
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    CSingleLock lock(&(dialog->*ShownOf::Lock()), TRUE);
    for (const auto& [id, ctrl] : dialog->*ShownOf::List()) {
        if (!ctrl || !ctrl->IsVisible()) continue;
        CString caption;
        ctrl->GetText(caption);
        if (std::strcmp(caption.GetString(), text) != 0) continue;
        CRect place = ctrl->GetRect();
        place.OffsetRect(origin.x, origin.y);
        return place;
    }
    return RECT{};
}

std::vector<RECT> ShownControlRects(HWND window) {
    std::vector<RECT> rects;
    auto* dialog = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(window));
    // A hidden window or one that is not a TDialog gives an empty vector, the same as a window
    // with no shown controls.
    if (!dialog || !::IsWindowVisible(window)) return rects;
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    CSingleLock lock(&(dialog->*ShownOf::Lock()), TRUE);
    for (const auto& [id, ctrl] : dialog->*ShownOf::List()) {
        if (!ctrl || !ctrl->IsVisible()) continue;
        CRect place = ctrl->GetRect();
        place.OffsetRect(origin.x, origin.y);
        rects.push_back(place);
    }
    return rects;
}

namespace {

// Reads a decimal handle from position `at` to the end of the line. "tree 42x" is refused because
// the number must reach the end, and "tree " because nothing follows the prefix. IsWindow then
// turns away a handle whose window is gone.
std::optional<HWND> HandleArgument(const std::string& line, size_t at) {
    if (line.size() <= at) return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(line.c_str() + at, &end, 10);
    if (!end || *end) return std::nullopt;
    const HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    return ::IsWindow(h) ? std::optional<HWND>(h) : std::nullopt;
}

// Runs on the UI thread and turns one request line into its complete reply. Failures are replies
// too, so the test can read up to "end" in every case.
std::string Answer(const std::string& line) {
    std::string out;
    if (line == "windows") {
        ::EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                // Returning TRUE goes on to the next window; FALSE would end the enumeration here.
                // The lambda captures nothing, as a Win32 callback requires, and reaches the
                // output string through its LPARAM.
                if (!::IsWindowVisible(h)) return TRUE;
                RECT r{};
                ::GetWindowRect(h, &r);
                *reinterpret_cast<std::string*>(p) += "window\t" + Number(h) + "\t" + RectFields(r) + "\t" +
                                                      Escaped(TextOf(h)) + "\n";
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&out));
    } else if (line.rfind("tree ", 0) == 0) {
        // The offset is the length of the request word with its space: 5 for "tree " and "text ",
        // 8 for "painted ".
        if (auto h = HandleArgument(line, 5)) {
            std::string ctrls;
            TreeOf(*h, out, ctrls);
            out += ctrls;
        } else {
            out = "error\tno such window\n";
        }
    } else if (line == "focus") {
        // GetFocus reports the focus of the calling thread's windows, one reason the request
        // cannot be answered on the reader thread.
        const HWND focus = ::GetFocus();
        char cls[64] = {};
        if (focus) ::GetClassNameA(focus, cls, sizeof cls);
        out = focus ? "focus\t" + Number(focus) + "\t" + Escaped(cls) + "\t" + Escaped(TextOf(focus)) + "\n" : "focus\t0\n";
    } else if (line.rfind("text ", 0) == 0) {
        if (auto h = HandleArgument(line, 5))
            out = "text\t" + Escaped(TextOf(*h)) + "\n";
        else
            out = "error\tno such window\n";
    } else if (line.rfind("painted ", 0) == 0) {
        if (auto h = HandleArgument(line, 8)) {
            // A null rectangle asks just whether an update region exists, and FALSE keeps the call
            // from erasing the background, so asking does not disturb the painting.
            bool due = ::GetUpdateRect(*h, nullptr, FALSE);
            ::EnumChildWindows(
                *h,
                [](HWND child, LPARAM p) -> BOOL {
                    // Hidden children are skipped: they are not painted, so a region left on one
                    // would hold the answer at 0.
                    if (::IsWindowVisible(child) && ::GetUpdateRect(child, nullptr, FALSE))
                        *reinterpret_cast<bool*>(p) = true;
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&due));
            out = std::string("painted\t") + (due ? "0" : "1") + "\n";
        } else {
            out = "error\tno such window\n";
        }
    } else if (line == "missed") {
        for (const std::string& name : veneer::MissedSkinPictures()) out += "missed\t" + Escaped(name) + "\n";
    } else if (line == "history refuse" || line == "history accept" || line == "history readonly") {
        // "readonly": refused as a store that may not be written, not as a full disk.
        wirelink::detail::SetHistoryWritesRefusedForTest(line != "history accept", line == "history readonly" ? EACCES : ENOSPC);
        // Splits at the space after the word: "history refuse" is answered as "history", a tab and
        // "refuse".
        out = line.substr(0, 7) + "\t" + line.substr(8) + "\n";
    } else {
        out = "error\tunknown request\n";
    }
    return out + "end\n";
}

// send may accept part of the text, so the loop continues from what has gone out. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE, which would end the program.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Shared by the reader and the UI thread. `lock` guards `stopping`, `request` and `answer`; the
// socket and the window are set before the reader starts. The reader and the window hold plain
// pointers to this object, so it must outlive both.
struct Probe::State {
    platform::UniqueFd socket;
    HWND window = nullptr;
    std::thread reader;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    std::optional<std::string> request;  // waiting for the UI thread
    std::optional<std::string> answer;   // the UI thread's answer to it

    // The reader: one request at a time, answered on the UI thread through the window.
    void Read() {
        std::string buffer;
        char chunk[1024];
        for (;;) {
            // One recv may bring part of a line or several lines. Complete lines are used up
            // before more is read, and the rest stays in the buffer.
            const size_t eol = buffer.find('\n');
            if (eol == std::string::npos) {
                const ssize_t n = ::recv(socket.Get(), chunk, sizeof chunk, 0);
                // Zero means that the test closed its end or that the destructor shut the socket
                // down; either way the thread ends.
                if (n <= 0) return;
                buffer.append(chunk, static_cast<size_t>(n));
                continue;
            }
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The lock is held from here until the wait releases it, so the UI thread cannot
            // deliver its answer before this thread is waiting.
            std::unique_lock<std::mutex> g(lock);
            if (stopping) return;
            request = std::move(line);
            answer.reset();
            ::PostMessageA(window, kRequestMessage, 0, 0);
            // The condition covers wake-ups without cause as well as shutdown, when no answer will
            // come.
            changed.wait(g, [&] { return stopping || answer.has_value(); });
            if (stopping) return;
            const std::string text = std::move(*answer);
            answer.reset();
            // Released before sending: a slow test may block the send, and the UI thread needs
            // this lock.
            g.unlock();
            if (!WriteAll(socket.Get(), text)) return;
        }
    }

    // On the UI thread.
    void AnswerPending() {
        std::string line;
        {
            // The inner scope drops the lock before Answer runs, so the mutex is not held while
            // windows are being queried.
            std::lock_guard<std::mutex> g(lock);
            if (!request) return;
            line = std::move(*request);
            request.reset();
        }
        std::string text = Answer(line);
        std::lock_guard<std::mutex> g(lock);
        answer = std::move(text);
        changed.notify_all();
    }

    static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == kRequestMessage) {
            // The user data is null until StartFromEnvironment stores the state, and messages
            // already arrive while the window is being created.
            if (auto* self = reinterpret_cast<State*>(::GetWindowLongPtrA(h, GWLP_USERDATA))) self->AnswerPending();
            return 0;
        }
        return ::DefWindowProcA(h, msg, wParam, lParam);
    }
};

std::unique_ptr<Probe> Probe::StartFromEnvironment() {
    const char* path = std::getenv(kVariable);
    if (!path || !*path) return nullptr;
    // Copied because the pointer from getenv may not survive the unsetenv that follows.
    const std::string where = path;
    ::unsetenv(kVariable);
    sockaddr_un address{};
    // An equal length is refused too, which leaves room for the terminating zero that the cleared
    // structure supplies.
    if (where.size() >= sizeof address.sun_path) return nullptr;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, where.c_str(), where.size());
    auto state = std::make_shared<State>();
    // SOCK_CLOEXEC keeps the connection out of programs that this process starts.
    state->socket = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!state->socket.Valid() ||
        ::connect(state->socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return nullptr;

    WNDCLASSA wc{};
    wc.lpfnWndProc = &State::WindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassA(&wc);
    // Exists just to receive messages: it has no size and is not made visible, so the "windows"
    // request leaves it out.
    state->window = ::CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (!state->window) return nullptr;
    ::SetWindowLongPtrA(state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
    // Started last, since the reader may post a request at once and the window must already know
    // its state. The plain pointer stays valid because the destructor joins the thread before the
    // state is released.
    state->reader = std::thread([s = state.get()] { s->Read(); });
    return std::unique_ptr<Probe>(new Probe(std::move(state)));
}

Probe::Probe(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Stops the reader wherever it is: the flag and the notification end a wait for an answer, and the
// shutdown ends a blocked recv or send.
Probe::~Probe() {
    {
        std::lock_guard<std::mutex> g(state_->lock);
        state_->stopping = true;
        state_->changed.notify_all();
    }
    ::shutdown(state_->socket.Get(), SHUT_RDWR);
    if (state_->reader.joinable()) state_->reader.join();
    // Destroyed after the join, when the reader can no longer post to it.
    if (state_->window && ::IsWindow(state_->window)) ::DestroyWindow(state_->window);
}

}  // namespace lmr
