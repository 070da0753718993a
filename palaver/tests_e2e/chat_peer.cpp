// chat_peer: the main program without a user, for the two-client tests. It runs the real host
// (sign-in, palbook and the plug-ins it makes) in the program folder it is given and follows
// line commands from stdin, answering each with one line on stdout that starts with "ok" or
// "error". The password comes from CHAT_PEER_PASSWORD only.
//
//   open ID              the buddy list opens the chat with ID (its double-click message)
//   wait-window ID       until the chat window with ID is shown
//   wait-gone ID         until the chat window with ID is hidden or gone
//   close ID             the chat window's close button
//   type ID TEXT         TEXT at the end of the input box (code page 936)
//   emoticon ID N        built-in emoticon N into the input box, as the picker inserts it
//   picture ID PATH        PATH into the input box through the picture button's file dialog
//   send ID              Alt+S in the chat window with ID
//   sendfile ID PATH     the file button's dialog answered with PATH
//   saveas ID PATH       a transfer row's "另存为" in the chat with ID, its dialog answered with PATH
//   refuse ID            the first transfer row's "拒绝" (a sending row's "取消") in the chat with ID
//   wait-rows ID N       until the chat with ID shows N transfer rows
//   refuse-direct        this client's direct-delivery listener closed: senders fall back to the relay
//   wait-offline ID      until the friend with ID is offline
//   wait-online ID       until the friend with ID is online
//   view ID              the message view: "ok <objects> <text>", text with "\r" as "|"
//   wait-view ID TEXT    until the view holds TEXT
//   history ID           "ok <rows>" then one line per stored body ("|" for line ends)
//   move ID X Y          the chat window with ID to X,Y (as the user drags it)
//   hide-main            the main window and the buddy list put away (as minimised)
//   wait-notice N [MS]   until the buddy list has raised notification N to its host
//   notifier             the host's tray hover: until the pending-messages notifier shows, then
//                        "ok " and its texts from top to bottom, "|" between them
//   notifier-open ID     the notifier's line of the friend with ID clicked, then the pointer
//                        leaves the tray
//   objects ID           the message view's embedded objects: "ok " and their picture files in
//                        order, "|" between them
//   wait-object ID N TEXT  until the view's N-th object (from 0) shows a file whose path holds
//                        TEXT: "ok " and that path
//   click-object ID N    the pointer moved onto the view's N-th object and its left button
//                        pressed and released there, as the X server reports them
//   open-folder ID       the last "打开文件夹" link of the chat with ID clicked: "ok " and what the
//                        shell was asked to start, program and arguments, "|" between them
//   history-viewer ID    the chat window's record button; until the history viewer shows:
//                        "ok <objects> <text>", as view answers; then its close button
//   stall-direct [0|objects]  this client's direct streams stop halfway until their transfer
//                        ends or the receiver goes away (0: they run again; objects: only
//                        object files stop)
//   wait-sends-over      until none of this client's direct sends is under way any more
//   notices              the notifications the buddy list raised to its host, in order
//   screenshot PATH      the whole display as PNG
//   quit
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accessories/ferryboard/ferryboard_plugin.h"
#include "corekit/config_store.h"
#include "interfaces/keelson/keelson.h"
#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/lmr/host.h"
#include "outside/lmr/main_window.h"
#include "outside/wirelink/tdlv_engine.h"
#include "palaver/testing/view_objects.h"
#include "platform/afx/commdlg.h"
#include "platform/afx/winapp.h"
#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"
#include "platform/controls/richedit/richedit.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/x_input.h"
#include "platform/afx/cwnd.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"
#include "veneer/draw.h"
#include "veneer/oleriched.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/veneer_app.h"

namespace {

constexpr UINT kBuddyListOpenChat = 3029;
constexpr UINT kInsertEmoticon = 2039;  // the emoticon picker's choice, as the window maps it
constexpr int kWaitMs = 30000;

std::mutex g_lock;
std::deque<std::string> g_lines;
bool g_inputEnded = false;
std::vector<unsigned> g_notices;  // UI thread only

std::string g_pictureAnswer;  // the next open dialog's answer, "" cancels

// The answers' own stream: the plug-ins print their traces to stdout, which goes to stderr.
FILE* g_answers = stdout;

void Reply(const std::string& line) {
    std::fputs(line.c_str(), g_answers);
    std::fputc('\n', g_answers);
    std::fflush(g_answers);
}

// One message through the host's key routing, as Host::Run dispatches it.
void DispatchOne(const MSG& m) {
    MSG msg = m;
    if (AfxPreTranslateMessage(&msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
}

// Pumps until `done` or the time is up.
template <class F>
bool PumpUntil(F done, int timeoutMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        MSG m;
        if (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchOne(m);
            continue;
        }
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HWND ChatWindow(int friendId) {
    char name[1024] = {};
    DM_GetFriendRealname(name, sizeof name, friendId);
    return name[0] ? ::FindWindowA(nullptr, name) : nullptr;
}

struct Edits {
    HWND view = nullptr, input = nullptr;
};

// The chat window's two rich edits: the view above, the input below.
Edits EditsOf(HWND chat) {
    std::vector<HWND> found;
    ::EnumChildWindows(
        chat,
        [](HWND h, LPARAM p) -> BOOL {
            char cls[64] = {};
            ::GetClassNameA(h, cls, sizeof cls);
            if (std::strcmp(cls, RICHEDIT_CLASSA) == 0) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    Edits e;
    RECT best{};
    for (HWND h : found) {
        RECT r{};
        ::GetWindowRect(h, &r);
        if (!e.view || r.top < best.top) {
            if (e.view) e.input = e.view;
            e.view = h;
            best = r;
        } else {
            e.input = h;
        }
    }
    return e;
}

std::string Flatten(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) out += '|';
        } else {
            out += text[i];
        }
    }
    return out;
}

int ObjectCount(HWND edit) {
    IRichEditOle* ole = nullptr;
    ::SendMessageA(edit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    if (!ole) return 0;
    const int n = ole->GetObjectCount();
    ole->Release();
    return n;
}

std::string ViewText(HWND edit) {
    const int length = static_cast<int>(::SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

using palaver::testing::ViewObject;

// The embedded objects of a rich edit, in order, with the picture file each shows.
std::vector<ViewObject> ObjectsOf(HWND edit) {
    IRichEditOle* raw = nullptr;
    ::SendMessageA(edit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&raw));
    return palaver::testing::ObjectsOf(raw);
}

// A press and release at a point of the window's client area, as the mouse gives them.
void Click(HWND window, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    ::SendMessageA(window, WM_MOUSEMOVE, 0, at);
    ::SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(window, WM_LBUTTONUP, 0, at);
}

// The toolbar's buttons lie in one row between the view and the input; the button whose
// dialog names `filterWord` is found by pressing along the row while the dialog is scripted
// to answer `path` for that filter only and to cancel any other.
bool PressToolbarWithDialog(HWND chat, const std::string& filterWord, const std::string& path) {
    const Edits e = EditsOf(chat);
    if (!e.view || !e.input) return false;
    RECT v{}, in{};
    ::GetWindowRect(e.view, &v);
    ::GetWindowRect(e.input, &in);
    POINT a{v.left, v.bottom}, b{in.left, in.top};
    ::ScreenToClient(chat, &a);
    ::ScreenToClient(chat, &b);
    const int y = (a.y + b.y) / 2;
    bool answered = false, other = false;
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& request) {
        bool match = false;
        for (const auto& f : request.filters) match = match || f.second.find(filterWord) != std::string::npos;
        if (!match) {
            other = true;
            return false;
        }
        answered = true;
        request.paths = {path};
        return true;
    });
    for (int x = a.x + 4; x < a.x + 240 && !answered; x += 6) {
        other = false;
        Click(chat, x, y);
        PumpUntil([&] { return answered; }, 300);
        if (other) x += 18;  // past the other button
    }
    platform::ui::testing::ScriptCommonDialog(nullptr);
    return answered;
}

// The transfer list's rows: windows of the row's size anywhere under the chat window.
std::vector<HWND> TransferRows(HWND chat) {
    std::vector<HWND> rows;
    ::EnumChildWindows(
        chat,
        [](HWND h, LPARAM p) -> BOOL {
            RECT r{};
            ::GetClientRect(h, &r);
            if (::IsWindowVisible(h) && r.right == kTsfRowWidth && r.bottom == kTsfRowHeight)
                reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rows));
    return rows;
}

// The skinned dialog's own list of its shown controls, as its painting walks them.
struct ShownOf : veneer::TDialog {
    static auto List() { return &ShownOf::m_mapShown; }
};

// The shown veneer controls of a skinned window, from top to bottom and left to right.
std::vector<veneer::TCtrl*> ShownCtrls(HWND window) {
    std::vector<veneer::TCtrl*> ctrls;
    auto* dialog = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(window));
    if (!dialog) return ctrls;
    for (const auto& [id, ctrl] : dialog->*ShownOf::List())
        if (ctrl) ctrls.push_back(ctrl);
    std::sort(ctrls.begin(), ctrls.end(), [](veneer::TCtrl* a, veneer::TCtrl* b) {
        const CRect ra = a->GetRect(), rb = b->GetRect();
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    return ctrls;
}

std::string TextOf(const veneer::TCtrl* ctrl) {
    CString text;
    ctrl->GetText(text);
    return static_cast<const char*>(text);
}

// This process's shown top-level windows.
std::vector<HWND> TopWindows() {
    std::vector<HWND> found;
    ::EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            if (::IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The pending-messages notifier: the shown skinned window whose caption counts waiting friends
// ("待处理消息：(N)人"; the host's status area says it without the brackets).
HWND Notifier() {
    for (HWND h : TopWindows())
        for (veneer::TCtrl* c : ShownCtrls(h))
            if (TextOf(c).rfind("待处理消息：(", 0) == 0) return h;
    return nullptr;
}

// The first character position of `text` in a rich edit, or -1.
long FindInEdit(HWND edit, const std::string& text, bool last) {
    const long length = static_cast<long>(::SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
    long found = -1;
    std::vector<char> buffer(text.size() * 4 + 8);  // up to four bytes a position
    for (long cp = 0; cp < length; ++cp) {
        TEXTRANGEA range{};
        range.chrg.cpMin = cp;
        range.chrg.cpMax = cp + static_cast<long>(text.size());
        range.lpstrText = buffer.data();
        ::SendMessageA(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
        if (std::strncmp(buffer.data(), text.c_str(), text.size()) == 0) {
            found = cp;
            if (!last) break;
        }
    }
    return found;
}

int __stdcall RecordNotice(UINT message, WPARAM, LPARAM, _HPLUGIN*, void*) {
    g_notices.push_back(message);
    return 0;
}

void Handle(lmr::Host& host, const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int id = 0;
    auto rest = [&] {
        std::string r;
        std::getline(in, r);
        if (!r.empty() && r[0] == ' ') r.erase(0, 1);
        return r;
    };
    auto chatOf = [&]() -> HWND {
        in >> id;
        HWND w = ChatWindow(id);
        return w && ::IsWindowVisible(w) ? w : nullptr;
    };
    if (verb == "quit") {
        *quit = true;
        Reply("ok");
    } else if (verb == "open") {
        in >> id;
        _HPLUGIN* list = host.Plugin("palbook");
        if (!list || !list->hWnd) return Reply("error no buddy list");
        ::PostMessageA(list->hWnd, kBuddyListOpenChat, 0, id);
        Reply("ok");
    } else if (verb == "wait-window") {
        in >> id;
        const bool shown = PumpUntil([&] {
            HWND w = ChatWindow(id);
            return w && ::IsWindowVisible(w) && EditsOf(w).input;
        });
        Reply(shown ? "ok" : "error no chat window");
    } else if (verb == "wait-gone") {
        in >> id;
        const bool gone = PumpUntil([&] {
            HWND w = ChatWindow(id);
            return !w || !::IsWindowVisible(w);
        });
        Reply(gone ? "ok" : "error still shown");
    } else if (verb == "close") {
        HWND w = chatOf();
        if (!w) return Reply("error no chat window");
        ::PostMessageA(w, WM_SYSKEYDOWN, 'C', 0);
        Reply("ok");
    } else if (verb == "type" || verb == "emoticon") {
        HWND w = chatOf();
        const std::string text = rest();
        const Edits e = w ? EditsOf(w) : Edits{};
        if (!e.input) return Reply("error no chat window");
        if (verb == "type") {
            ::SendMessageA(e.input, EM_SETSEL, -1, -1);
            ::SendMessageA(e.input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        } else {
            ::SendMessageA(w, kInsertEmoticon, std::atoi(text.c_str()), 0);
        }
        Reply("ok");
    } else if (verb == "picture" || verb == "sendfile") {
        HWND w = chatOf();
        if (!w) return Reply("error no chat window");
        const std::string path = rest();
        // The picture dialog's filter names picture types; the file dialog's does not.
        const bool ok = verb == "picture" ? PressToolbarWithDialog(w, "*.png", path) : PressToolbarWithDialog(w, "*.*", path);
        Reply(ok ? "ok" : "error no dialog");
    } else if (verb == "saveas") {
        HWND w = chatOf();
        if (!w) return Reply("error no chat window");
        const std::string path = rest();
        bool answered = false;
        platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& request) {
            if (request.kind != platform::ui::testing::CommonDialogKind::Save) return false;
            answered = true;
            request.paths = {path};
            return true;
        });
        // The rows of the transfer list, a row's button on its left under the progress bar.
        const bool found = PumpUntil([&] {
            for (HWND row : TransferRows(w)) {
                Click(row, 30, 73);
                if (answered) return true;
            }
            return false;
        });
        platform::ui::testing::ScriptCommonDialog(nullptr);
        Reply(found ? "ok" : "error no row to save");
    } else if (verb == "refuse") {
        HWND w = chatOf();
        const std::vector<HWND> rows = w ? TransferRows(w) : std::vector<HWND>{};
        if (rows.empty()) return Reply("error no row");
        Click(rows.front(), kTsfRowWidth - 23, 73);
        Reply("ok");
    } else if (verb == "wait-rows") {
        HWND w = chatOf();
        size_t want = 0;
        in >> want;
        Reply(w && PumpUntil([&] { return TransferRows(w).size() == want; }) ? "ok" : "error rows");
    } else if (verb == "wait-offline" || verb == "wait-online") {
        in >> id;
        const bool online = verb == "wait-online";
        Reply(PumpUntil([&] { return DM_IsFriendOnline(id) == online; }) ? "ok" : online ? "error offline" : "error still online");
    } else if (verb == "refuse-direct") {
        wirelink::detail::GlobalDirectEngine().CloseListenerForTest();
        Reply("ok");
    } else if (verb == "send") {
        HWND w = chatOf();
        const Edits e = w ? EditsOf(w) : Edits{};
        if (!e.input) return Reply("error no chat window");
        MSG m{};
        m.hwnd = e.input;
        m.message = WM_SYSKEYDOWN;
        m.wParam = 'S';
        DispatchOne(m);
        Reply("ok");
    } else if (verb == "view" || verb == "wait-view") {
        in >> id;
        const std::string want = rest();
        std::string text;
        int objects = 0;
        const bool seen = PumpUntil(
            [&] {
                HWND w = ChatWindow(id);
                const Edits e = w ? EditsOf(w) : Edits{};
                if (!e.view) return false;
                text = Flatten(ViewText(e.view));
                objects = ObjectCount(e.view);
                return verb == "view" || text.find(want) != std::string::npos;
            },
            verb == "view" ? 0 : kWaitMs);
        Reply(seen ? "ok " + std::to_string(objects) + " " + text : "error view: " + text);
    } else if (verb == "history") {
        in >> id;
        TMsgHistory history;
        std::vector<std::string> ids;
        history.QueryGuids(id, &ids);
        Reply("ok " + std::to_string(ids.size()));
        for (const std::string& msgId : ids) {
            __HISTORY_WRAP rec;
            history.QueryHistory(msgId.c_str(), &rec, kHistoryWrapSize);
            Reply(std::to_string(rec.senderId) + " " + Flatten(rec.body));
        }
    } else if (verb == "move") {
        HWND w = chatOf();
        int x = 0, y = 0;
        in >> x >> y;
        if (!w) return Reply("error no chat window");
        ::SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Reply("ok");
    } else if (verb == "hide-main") {
        if (lmr::TDlgMain* main = host.MainWindow()) ::ShowWindow(main->GetSafeHwnd(), SW_HIDE);
        if (_HPLUGIN* list = host.Plugin("palbook"); list && list->hWnd) ::ShowWindow(list->hWnd, SW_HIDE);
        Reply("ok");
    } else if (verb == "wait-notice") {
        unsigned want = 0;
        int ms = kWaitMs;
        in >> want;
        in >> ms;
        const bool seen = PumpUntil(
            [&] {
                for (unsigned n : g_notices)
                    if (n == want) return true;
                return false;
            },
            ms);
        Reply(seen ? "ok" : "error no notice");
    } else if (verb == "notices") {
        std::string out = "ok";
        for (unsigned n : g_notices) out += " " + std::to_string(n);
        Reply(out);
    } else if (verb == "notifier") {
        _HPLUGIN* list = host.Plugin("palbook");
        if (!list) return Reply("error no buddy list");
        FrmCallPlugin(list, "promsgapmcall", "328721;0;0");
        HWND shown = nullptr;
        if (!PumpUntil([&] { return (shown = Notifier()) != nullptr; })) return Reply("error no notifier");
        std::string out = "ok";
        for (veneer::TCtrl* c : ShownCtrls(shown)) {
            const std::string text = TextOf(c);
            if (!text.empty()) out += (out == "ok" ? " " : "|") + text;
        }
        Reply(out);
    } else if (verb == "notifier-open") {
        in >> id;
        HWND shown = Notifier();
        const std::string mark = " " + std::to_string(id) + "(";
        for (veneer::TCtrl* c : shown ? ShownCtrls(shown) : std::vector<veneer::TCtrl*>{}) {
            if (TextOf(c).find(mark) == std::string::npos) continue;
            const CRect r = c->GetRect();
            Click(shown, r.left + r.Width() / 2, r.top + r.Height() / 2);
            // The pointer has left the tray: the notifier may hide again.
            if (_HPLUGIN* list = host.Plugin("palbook")) FrmCallPlugin(list, "promsgapmcall", "328722;0;0");
            return Reply("ok");
        }
        Reply("error no line");
    } else if (verb == "objects" || verb == "wait-object") {
        in >> id;
        size_t n = 0;
        if (verb == "wait-object") in >> n;
        const std::string want = rest();
        std::vector<ViewObject> objects;
        const bool seen = PumpUntil(
            [&] {
                HWND w = ChatWindow(id);
                const Edits e = w ? EditsOf(w) : Edits{};
                objects = e.view ? ObjectsOf(e.view) : std::vector<ViewObject>{};
                return verb == "objects" || (n < objects.size() && objects[n].path.find(want) != std::string::npos);
            },
            verb == "objects" ? 0 : kWaitMs);
        std::string paths;
        for (const ViewObject& o : objects) paths += (paths.empty() ? "" : "|") + o.path;
        if (!seen) return Reply("error objects: " + paths);
        Reply("ok " + (verb == "objects" ? paths : objects[n].path));
    } else if (verb == "click-object") {
        HWND w = chatOf();
        size_t n = 0;
        in >> n;
        const Edits e = w ? EditsOf(w) : Edits{};
        const std::vector<ViewObject> objects = e.view ? ObjectsOf(e.view) : std::vector<ViewObject>{};
        if (n >= objects.size()) return Reply("error no object");
        const ViewObject& o = objects[n];
        ::SendMessageA(e.view, EM_SETSEL, o.cp, o.cp);
        ::SendMessageA(e.view, EM_SCROLLCARET, 0, 0);
        POINT at{};
        ::SendMessageA(e.view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), o.cp);
        at.x += std::max<LONG>(o.size.cx / 2, 1);
        at.y += std::max<LONG>(o.size.cy / 2, 1);
        ::ClientToScreen(e.view, &at);
        // Sent only once the server has the chat window itself under the point, where it now is.
        platform::testing::XInput x;
        const bool onTop = PumpUntil([&] {
            RECT placed{};
            ::GetWindowRect(w, &placed);
            const platform::testing::ScreenRect there = x.TopLevelAt(at.x, at.y);
            return there.left == placed.left && there.top == placed.top && there.right == placed.right &&
                   there.bottom == placed.bottom;
        });
        if (!onTop) return Reply("error the chat window is not under the point");
        Reply(x.Click(at.x, at.y) ? "ok" : "error no X window there");
    } else if (verb == "open-folder") {
        HWND w = chatOf();
        const Edits e = w ? EditsOf(w) : Edits{};
        if (!e.view) return Reply("error no chat window");
        const long cp = FindInEdit(e.view, "打开文件夹", true);
        if (cp < 0) return Reply("error no link");
        std::vector<std::string> launched;
        platform::ui::testing::SetShellLaunchHook(
            [&](const std::string& program, const std::vector<std::string>& args) {
                launched = {program};
                launched.insert(launched.end(), args.begin(), args.end());
            });
        ::SendMessageA(e.view, EM_SETSEL, cp, cp);
        ::SendMessageA(e.view, EM_SCROLLCARET, 0, 0);
        POINT at{};
        ::SendMessageA(e.view, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), cp + 1);
        Click(e.view, at.x + 2, at.y + 6);
        PumpUntil([&] { return !launched.empty(); }, 5000);
        platform::ui::testing::SetShellLaunchHook(nullptr);
        if (launched.empty()) return Reply("error nothing opened");
        std::string out = "ok ";
        for (size_t i = 0; i < launched.size(); ++i) out += (i ? "|" : "") + launched[i];
        Reply(out);
    } else if (verb == "history-viewer") {
        HWND w = chatOf();
        const Edits e = w ? EditsOf(w) : Edits{};
        if (!e.view || !e.input) return Reply("error no chat window");
        // The toolbar between the view and the input: emoticons, picture, file, screenshot, record.
        RECT v{}, inRect{};
        ::GetWindowRect(e.view, &v);
        ::GetWindowRect(e.input, &inRect);
        POINT a{v.left, v.bottom}, b{inRect.left, inRect.top};
        ::ScreenToClient(w, &a);
        ::ScreenToClient(w, &b);
        std::vector<veneer::TCtrl*> row;
        for (veneer::TCtrl* c : ShownCtrls(w)) {
            const CRect r = c->GetRect();
            // The band behind the buttons spans the window.
            if (r.top >= a.y && r.bottom <= b.y && r.Width() < 100) row.push_back(c);
        }
        if (row.size() < 5) return Reply("error no toolbar");
        const CRect record = row[4]->GetRect();
        Click(w, record.left + record.Width() / 2, record.top + record.Height() / 2);
        HWND text = nullptr;
        const bool shown = PumpUntil([&] {
            for (HWND h : TopWindows())
                if (HWND edit = ::GetDlgItem(h, 1247); edit && ::IsWindowVisible(edit)) text = edit;
            return text != nullptr && ::SendMessageA(text, WM_GETTEXTLENGTH, 0, 0) > 0;
        });
        if (!shown) return Reply(text ? "error empty history viewer" : "error no history viewer");
        const std::string read = "ok " + std::to_string(ObjectCount(text)) + " " + Flatten(ViewText(text));
        // Read, then closed with its close button at the top right.
        HWND viewer = ::GetParent(text);
        RECT client{};
        ::GetClientRect(viewer, &client);
        Click(viewer, client.right - 21, 10);
        Reply(PumpUntil([&] { return !::IsWindowVisible(viewer); }) ? read : "error history viewer stays");
    } else if (verb == "stall-direct") {
        std::string off;
        in >> off;
        using Fault = wirelink::detail::DirectEngine::StreamFault;
        wirelink::detail::GlobalDirectEngine().SetStreamFaultForTest(off == "0"         ? Fault::kNone
                                                                      : off == "objects" ? Fault::kStallObjectsHalfway
                                                                                         : Fault::kStallHalfway);
        Reply("ok");
    } else if (verb == "wait-sends-over") {
        const bool over =
            PumpUntil([] { return wirelink::detail::GlobalDirectEngine().SendsUnderWayForTest() == 0; }, kWaitMs);
        Reply(over ? "ok" : "error sends under way");
    } else if (verb == "screenshot") {
        const std::string path = rest();
        const RECT all{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        std::vector<uint32_t> argb;
        const bool ok = platform::ui::CaptureScreen(all, argb) &&
                        platform::gfx::SaveOpaqueArgbPngNative(argb, all.right, all.bottom, path);
        Reply(ok ? "ok" : "error screenshot");
    } else {
        Reply("error unknown command");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chat_peer PROGRAM_FOLDER ACCOUNT (password in CHAT_PEER_PASSWORD)\n");
        return 2;
    }
    std::fflush(stdout);
    const int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || !(g_answers = ::fdopen(answers, "w")) || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    platform::SetProgramFolderOverride(argv[1]);
    lmr::Options options;
    const std::string account = argv[2];
    std::string password;
    if (const char* given = std::getenv("CHAT_PEER_PASSWORD")) password = given;
    ::unsetenv("CHAT_PEER_PASSWORD");
    // The heartbeats go to a socket of our own that nobody reads.
    platform::UniqueFd heartbeats(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(heartbeats.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(heartbeats.Get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return 1;
    options.wardenPort = ntohs(addr.sin_port);

    if (!platform::ui::StartModuleApps(veneer::LibraryInstance())) return 1;
    VnrInitialize(0);
    int code = 0;
    {
        lmr::Host host(std::move(options));
        // As a user does: the sign-in window first, the account typed once the configuration
        // has arrived. The plug-ins read the service addresses when they are made; signing in
        // at once (the unattended road) can make them before the refresh ends.
        bool signedIn = host.Start() &&
                        PumpUntil([] { return corekit::CfgRefreshState() != corekit::CfgRefresh::kRunning; });
        if (signedIn) {
            host.SignIn(account.c_str(), password.c_str());
            std::fill(password.begin(), password.end(), '\0');
            signedIn = PumpUntil([&] {
                return host.State() == lmr::HostState::kSignedIn || host.QuitRequested();
            }) && host.State() == lmr::HostState::kSignedIn;
        }
        if (!signedIn) {
            Reply("error sign-in");
            code = 1;
        } else {
            if (_HPLUGIN* list = host.Plugin("palbook")) FrmAdviseCallback(list, &RecordNotice, nullptr);
            Reply("ok signed-in");
            std::thread reader([] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    std::lock_guard<std::mutex> g(g_lock);
                    g_lines.push_back(line);
                }
                std::lock_guard<std::mutex> g(g_lock);
                g_inputEnded = true;
            });
            reader.detach();
            bool quit = false;
            while (!quit) {
                std::string line;
                bool ended = false;
                PumpUntil(
                    [&] {
                        std::lock_guard<std::mutex> g(g_lock);
                        ended = g_inputEnded && g_lines.empty();
                        if (g_lines.empty()) return ended;
                        line = g_lines.front();
                        g_lines.pop_front();
                        return true;
                    },
                    1000);
                if (ended) break;
                if (!line.empty()) Handle(host, line, &quit);
            }
            if (_HPLUGIN* list = host.Plugin("palbook")) FrmUnadviseCallback(list, &RecordNotice);
        }
        host.Shutdown();
    }
    FrmUnloadModules();
    VnrUninitialize();
    platform::ui::StopModuleApps(veneer::LibraryInstance());
    // The reader may still wait on stdin: leave without unwinding it.
    std::fflush(stdout);
    std::fflush(g_answers);
    std::_Exit(code);
}
