/*
 * Ties window handles to CWnd objects and routes window messages through message maps. AfxWndProc
 * finds the object for a handle in a process-wide map, or claims the one CreateEx left pending on
 * this thread, and passes the message to Dispatch, WindowProc and OnWndMsg. Commands,
 * notifications and colour questions are offered to the child control's object before the parent's
 * own map. What no handler takes goes to the subclassed procedure or the system default. A
 * per-thread stack records the message being handled, so that Default can run it again with its
 * original parameters. Objects leave the map on WM_NCDESTROY, just before PostNcDestroy.
 */
#include "platform/afx/cwnd.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/thread.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    // The entry with a null function ends the table; the lookup loops stop on it, so a table
    // without one would be read past its end.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr, nullptr}};
    // A null base getter marks the root of the chain, where the lookups give up.
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* PASCAL CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr, nullptr}};
    // The link to the base map is a function, not a pointer to its data, so a chain never depends
    // on the order in which statics are initialised.
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

namespace {

// Attached objects, process-wide: a message sent from another thread runs on the owner thread,
// but FromHandle may be asked anywhere.
struct PermanentMap {
    // Guards the map only while it is searched or changed; an object pointer returned from a
    // lookup is not protected by it.
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> map;
};
PermanentMap& Permanent() {
    // Created on first use, so a CWnd built during static initialisation finds it ready.
    static PermanentMap* m = new PermanentMap;  // looked up while the process exits
    return *m;
}

// One level of message handling; a message sent from inside a handler adds another level on top.
struct CurrentMessage {
    MSG msg;
    bool replay;  // WM_CREATE replayed to a subclassed control: its default already ran
};

// State that belongs to one thread and so needs no lock. temps owns the wrappers FromHandle makes.
// pendingCreate is a stack because a window may create others while it is being created; a null
// slot means its object has already been claimed. current holds the messages in progress,
// innermost last.
struct ThreadState {
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temps;
    std::vector<CWnd*> pendingCreate;
    std::vector<CurrentMessage> current;
};
ThreadState& State() {
    thread_local ThreadState state;
    return state;
}

// Keeps the stack of current messages balanced on every way out of a handler. Copying is disabled
// since a copy would pop a second time.
class CurrentMessageScope {
public:
    CurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool replay) {
        State().current.push_back({MSG{hwnd, message, wParam, lParam, GetMessageTime(), {0, 0}}, replay});
    }
    ~CurrentMessageScope() { State().current.pop_back(); }
    CurrentMessageScope(const CurrentMessageScope&) = delete;
    CurrentMessageScope& operator=(const CurrentMessageScope&) = delete;
};

// Entries that only the framework's own routing reaches, never a message sent to the window.
bool IsCommandKind(UINT message) {
    // These entries are matched by notification code and id, so the search by message number must
    // pass over them.
    return message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_COMMAND ||
           message == WM_REFLECT_BASE + WM_NOTIFY || message == WM_REFLECT_BASE + WM_CTLCOLOR;
}

// The WM_CTLCOLOR messages are consecutive numbers, so a range test covers them and the distance
// from the first gives the control type.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// The control a WM_CTLCOLORxxx asks about, when it has an object of its own to reflect to.
CWnd* ColorChild(const CWnd* parent, LPARAM lParam) {
    // A dialog is also asked about its own background, with its own handle in lParam; excluding
    // the parent keeps it from reflecting to itself.
    CWnd* child = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    return child != parent ? child : nullptr;
}

// The entry of a reflected WM_CTLCOLORxxx in a control's chain.
const AFX_MSGMAP_ENTRY* FindCtlColorReflection(const AFX_MSGMAP* map) {
    // The walk goes from the most derived class to the root, so a derived entry hides one in its
    // base.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (!e->pRegistered && e->nMessage == WM_REFLECT_BASE + WM_CTLCOLOR) return e;
    return nullptr;
}

// The first entry of the chain for a command-like message with this code and id.
const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT kind, UINT code, UINT id, bool fromControl) {
    // Within each class the table order decides, and a base class is looked at only when the
    // derived table has no match.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->pRegistered || e->nMessage != kind) continue;
            // An accelerator sends code 1 with no control handle, while menu entries are stored
            // with code 0. So an entry {code 0, id 100} also takes accelerator 100, but a control
            // that sends notification code 1 does not match it.
            bool codeMatches = e->nCode == code || (kind == WM_COMMAND && e->nCode == 0 && code == 1 && !fromControl);
            // An entry may cover a range of ids, both ends included; a single id has nID equal to
            // nLastID.
            if (codeMatches && id >= e->nID && id <= e->nLastID) return e;
        }
    }
    return nullptr;
}

const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->pRegistered) {
                // Registered messages get their number at run time, so the entry points to the
                // variable holding it. Zero means that registration has not happened, and must not
                // match message 0 (WM_NULL).
                if (*e->pRegistered != 0 && *e->pRegistered == message) return e;
                continue;
            }
            if (IsCommandKind(e->nMessage)) continue;
            // An entry may cover a range of messages, both ends included.
            if (message >= e->nMessage && message <= e->nLastMessage) return e;
        }
    }
    return nullptr;
}

}  // namespace

// ---- the window procedure -------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    auto& pending = State().pendingCreate;
    if (!wnd && !pending.empty() && pending.back()) {
        // The first message of a window CWnd::CreateEx is making on this thread.
        wnd = pending.back();
        // Emptied at once, so that the messages of another window made meanwhile do not claim the
        // same object. The slot itself stays for CreateEx to pop.
        pending.back() = nullptr;
        // Attaching before dispatch lets the object see this very message, and those sent before
        // CreateWindowExA returns.
        wnd->AttachPermanent(hwnd);
        wnd->PreSubclassWindow();
    }
    // A window of this class with no object, such as one already detached, still gets the system's
    // default behaviour.
    if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    return wnd->Dispatch(message, wParam, lParam);
}

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool replay) {
    // Saved first, because a handler may detach the object and clear m_hWnd. After WindowProc
    // returns, members are touched only for WM_NCDESTROY and only if the map still lists this
    // object.
    HWND hwnd = m_hWnd;
    LRESULT result;
    {
        CurrentMessageScope scope(hwnd, message, wParam, lParam, replay);
        result = WindowProc(message, wParam, lParam);
    }
    if (message == WM_NCDESTROY && FromHandlePermanent(hwnd) == this) {
        // The control's own procedure goes back in place before the object lets go, so a later
        // message does not come here without an object.
        if (m_pfnSuper) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
        // Clearing the handle first means that if PostNcDestroy deletes the object, the destructor
        // finds no window and returns at once.
        DetachPermanent();
        PostNcDestroy();  // may delete this
    }
    return result;
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex lock;
    static std::set<std::string>* names = new std::set<std::string>;
    char name[96];
    // The name is built from the arguments, so equal arguments share one class: style 8 with null
    // handles gives a name starting "Afx:8:".
    std::snprintf(name, sizeof(name), "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    // Held through registration, so two threads asking for the same class do not both register it.
    std::lock_guard<std::mutex> g(lock);
    auto it = names->find(name);
    if (it != names->end()) return it->c_str();
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    // A class that already exists under this name was made from the same values, so it counts as
    // success.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    // The returned pointer stays valid because set nodes do not move and the set is never
    // destroyed.
    return names->insert(name).first->c_str();
}

BOOL AfxRegisterClass(WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName) return FALSE;
    WNDCLASSA existing{};
    // A class already registered under the name is kept as it is; its other fields are not
    // compared with wc.
    if (GetClassInfoA(wc->hInstance, wc->lpszClassName, &existing)) return TRUE;
    return RegisterClassA(wc) != 0 ? TRUE : FALSE;
}

const MSG* AfxGetCurrentMessage() {
    auto& current = State().current;
    // The pointer leads into the stack's storage, so use it at once: a nested message may move the
    // storage, and the entry goes when its handler returns.
    return current.empty() ? nullptr : &current.back().msg;
}

// ---- handle maps ----------------------------------------------------------------------------

CWnd::~CWnd() {
    HWND hwnd = m_hWnd;
    // Only the object listed in the permanent map owns its window. Temporary wrappers and detached
    // objects stop here and leave the window alone.
    if (!hwnd || FromHandlePermanent(hwnd) != this) return;
    if (m_pfnSuper) SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // Detached before the window is destroyed, so WM_DESTROY and WM_NCDESTROY find no object to
    // call. A window of another thread is detached but not destroyed, since DestroyWindow works
    // only on the calling thread's windows.
    DetachPermanent();
    // The derived parts are gone: the window dies without reaching them.
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) ::DestroyWindow(hwnd);
}

HWND CWnd::GetSafeHwnd() const noexcept {
    // C++ lets the compiler assume that this is not null and drop a plain test. Passing the value
    // through the empty asm statement hides where it came from, so the test remains.
    auto self = reinterpret_cast<uintptr_t>(this);
    asm("" : "+r"(self));  // the suite calls this through pointers that may be null
    return self ? reinterpret_cast<const CWnd*>(self)->m_hWnd : nullptr;
}

// The lock covers the lookup only; the caller must know that the object outlives its use of the
// pointer.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::mutex> g(Permanent().lock);
    auto it = Permanent().map.find(hwnd);
    return it == Permanent().map.end() ? nullptr : it->second;
}

// A permanent object wins over a temporary wrapper. The result may be a wrapper owned by this
// thread, so keep the handle and not the pointer beyond the current message.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
    if (!hwnd || !::IsWindow(hwnd)) return nullptr;
    auto& temps = State().temps;
    auto it = temps.find(hwnd);
    if (it != temps.end()) return it->second.get();
    // Handles are never reused, so wrappers of windows that are gone can go now.
    std::erase_if(temps, [](const auto& entry) { return !::IsWindow(entry.first); });
    auto temp = std::make_unique<CWnd>();
    // The handle is set directly, without entering the permanent map, which is why destroying the
    // wrapper does not destroy the window.
    temp->m_hWnd = hwnd;
    return temps.emplace(hwnd, std::move(temp)).first->second.get();
}

// Frees this thread's wrappers only; pointers that FromHandle returned for them are invalid
// afterwards.
void CWnd::DeleteTempMap() { State().temps.clear(); }

// Fails without changing the object when the handle already belongs to one, so a window has at
// most one permanent object.
bool CWnd::AttachPermanent(HWND hwnd) {
    {
        std::lock_guard<std::mutex> g(Permanent().lock);
        if (!Permanent().map.emplace(hwnd, this).second) return false;
        m_hWnd = hwnd;
    }
    // The temporary wrapper is released outside the lock: its destructor looks the map up.
    auto& temps = State().temps;
    if (auto it = temps.find(hwnd); it != temps.end()) {
        // Moved out first, so the entry has left temps before the wrapper's destructor runs. Only
        // the calling thread's wrapper is dropped.
        std::unique_ptr<CWnd> temp = std::move(it->second);
        temps.erase(it);
    }
    return true;
}

void CWnd::DetachPermanent() {
    std::lock_guard<std::mutex> g(Permanent().lock);
    auto it = Permanent().map.find(m_hWnd);
    // The entry is removed only if it names this object, so a temporary wrapper cannot evict the
    // real owner.
    if (it != Permanent().map.end() && it->second == this) Permanent().map.erase(it);
    m_hWnd = nullptr;
}

// Links object and handle but leaves the window procedure alone. Messages reach the object only if
// the window already uses AfxWndProc; otherwise use SubclassWindow.
BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd || !::IsWindow(hwnd)) return FALSE;
    return AttachPermanent(hwnd) ? TRUE : FALSE;
}

// Does not restore a replaced window procedure; UnsubclassWindow does that before it calls this.
HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) DetachPermanent();
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    // Runs while the control still has its old procedure, so messages sent from here go straight
    // to the control and not through the message map.
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // If the window already used AfxWndProc, m_pfnSuper stays null. Storing it would make
    // DefWindowProc call AfxWndProc, which would dispatch the same message again without end.
    if (old != AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    // Must come before Detach, which clears the handle needed here.
    if (m_pfnSuper) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- creation -------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    // Only a null class name gets the default class. Its brush is the colour index plus one, the
    // system's convention that keeps index 0 apart from a null brush.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    return cs.lpszClass ? TRUE : FALSE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
    // The rectangle becomes an origin and a size: {10, 20, 110, 70} gives x 10, y 20, width 100
    // and height 50. For a child window the menu argument carries the control id.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    // One object serves one window at a time; creating over a live handle would leave the first
    // window without its owner.
    if (m_hWnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // CREATESTRUCTA lists its fields in reverse of the CreateWindowExA arguments, so height comes
    // before width and y before x.
    CREATESTRUCTA cs{param, nullptr, idOrMenu, parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    if (!PreCreateWindow(cs)) {
        // Lets a class that deletes itself in PostNcDestroy do so on this failure too, so nothing
        // may touch the object after this call.
        PostNcDestroy();
        return FALSE;
    }
    WNDCLASSA wc{};
    // The class chosen in PreCreateWindow decides the route: with AfxWndProc the window claims
    // this object on its first message, while any other class is subclassed after creation.
    bool own = GetClassInfoA(nullptr, cs.lpszClass, &wc) && wc.lpfnWndProc == AfxWndProc;
    auto& pending = State().pendingCreate;
    if (own) pending.push_back(this);
    HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Popped whether or not the slot was claimed, so that an enclosing creation finds its own slot
    // on top again.
    if (own) pending.pop_back();
    if (!hwnd) return FALSE;
    // Equal handles show that the window claimed this object and is still attached to it.
    if (own) return m_hWnd == hwnd ? TRUE : FALSE;
    // A control of another class: its own procedure made it; the object joins now and its
    // map sees WM_CREATE after the fact.
    if (!SubclassWindow(hwnd)) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    // The replayed WM_CREATE shows the parent the caller passed, even if PreCreateWindow changed
    // it.
    cs.hwndParent = parent;
    // The replay flag lets OnCreate handlers run but stops WindowProc and Default from passing the
    // message on to the control. A result of -1 refuses the creation, as in an ordinary WM_CREATE.
    if (Dispatch(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), true) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return FALSE;
    // WM_NCDESTROY may clear m_hWnd or even delete the object during this call, so what follows
    // relies on the saved handle and the map, not on members.
    BOOL ok = ::DestroyWindow(hwnd);
    // A window attached without routing its messages here is not detached by WM_NCDESTROY.
    if (ok && FromHandlePermanent(hwnd) == this) DetachPermanent();
    return ok;
}

// ---- message handling -----------------------------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    if (!msg) return FALSE;
    // Starts at the window the message is for and moves outwards; the first object that returns
    // TRUE consumes the message.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* wnd = FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        // Stops after a window that is not a child, because GetParent would return the owner of a
        // popup and carry the walk into another top-level window.
        if (h == stop || !(GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        // A replayed WM_CREATE already ran the control's own creation; running it again would
        // build the control twice.
        auto& current = State().current;
        // The message number is compared as well, so that only the replayed message itself skips
        // its default.
        bool replay = !current.empty() && current.back().replay && current.back().msg.message == message;
        if (!replay) result = DefWindowProc(message, wParam, lParam);
    }
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control's own procedure is its default processing; without this call it would
    // neither draw nor react.
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Uses the recorded message, not what a handler received or changed. Outside a message, or during
// a replayed WM_CREATE, it returns 0, which OnCreate passes on as success.
LRESULT CWnd::Default() {
    auto& current = State().current;
    if (current.empty() || current.back().replay) return 0;
    const MSG& m = current.back().msg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage() { return AfxGetCurrentMessage(); }

// Returns FALSE when nothing handled the message, and then leaves *result alone so that WindowProc
// runs the default processing. A handler can also decline by returning false from its entry.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT answer = 0;
        if (!OnNotify(wParam, lParam, &answer)) return FALSE;
        *result = answer;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), message);
    if (!entry) {
        // Without a colour handler of its own the window still does the framework's default
        // colour handling, which offers the question to the control's object first.
        if (!IsCtlColor(message)) return FALSE;
        // Reached only if this window has no colour entry of its own; with one, the base
        // OnCtlColor makes the same offer to the child.
        CWnd* child = ColorChild(this, lParam);
        LRESULT answer = 0;
        if (!child || !child->OnChildNotify(message, wParam, lParam, &answer)) return FALSE;
        *result = answer;
        return TRUE;
    }
    LRESULT answer = 0;
    if (!entry->pfn(this, message, wParam, lParam, &answer)) return FALSE;
    *result = answer;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    auto control = reinterpret_cast<HWND>(lParam);
    // Menus and accelerators send a null handle, so no child is found and the command goes
    // straight to this window's map.
    if (CWnd* child = FromHandlePermanent(control); child && child != this) {
        LRESULT ignored = 0;
        if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
    }
    // The high word is the notification code and the low word the id: a click on button 100
    // arrives as code 0 (BN_CLICKED) and id 100.
    const AFX_MSGMAP_ENTRY* entry = FindCommandEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), LOWORD(wParam),
                                                     control != nullptr);
    if (!entry) return FALSE;
    LRESULT ignored = 0;
    return entry->pfn(this, WM_COMMAND, wParam, lParam, &ignored) ? TRUE : FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    if (CWnd* child = FromHandlePermanent(header->hwndFrom); child && child != this) {
        // If the child's object handles the notification, the parent's map is not consulted.
        if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
    }
    const AFX_MSGMAP_ENTRY* entry =
        FindCommandEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), true);
    if (!entry) return FALSE;
    *result = 0;
    return entry->pfn(this, WM_NOTIFY, wParam, lParam, result) ? TRUE : FALSE;
}

// Runs on the control's object, called by the parent. TRUE ends the routing; FALSE hands the
// question back to the parent.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (IsCtlColor(message)) {
        const AFX_MSGMAP_ENTRY* entry = FindCtlColorReflection(GetMessageMap());
        if (!entry) return FALSE;
        // The type is the distance from the first colour message: WM_CTLCOLOREDIT (0x0133) minus
        // WM_CTLCOLORMSGBOX (0x0132) gives 1, which is CTLCOLOR_EDIT.
        AFX_CTLCOLOR ctl{reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), message - WM_CTLCOLORMSGBOX};
        const UINT kind = WM_REFLECT_BASE + WM_CTLCOLOR;
        // While the handler runs, the current message is the reflected one addressed to the
        // control, not the one the parent received.
        CurrentMessageScope scope(m_hWnd, kind, wParam, reinterpret_cast<LPARAM>(&ctl), false);
        LRESULT answer = 0;
        // A null brush leaves the colours to the parent.
        if (!entry->pfn(this, kind, wParam, reinterpret_cast<LPARAM>(&ctl), &answer) || !answer) return FALSE;
        if (result) *result = answer;
        return TRUE;
    }
    UINT code;
    if (message == WM_COMMAND)
        code = HIWORD(wParam);
    else if (message == WM_NOTIFY)
        code = reinterpret_cast<NMHDR*>(lParam)->code;
    else
        return FALSE;
    UINT kind = WM_REFLECT_BASE + message;
    // A control's own map does not know its id in the parent, so reflected entries are matched
    // with id 0.
    const AFX_MSGMAP_ENTRY* entry = FindCommandEntry(GetMessageMap(), kind, code, 0, true);
    if (!entry) return FALSE;
    CurrentMessageScope scope(m_hWnd, kind, wParam, lParam, false);
    LRESULT answer = 0;
    if (!entry->pfn(this, kind, wParam, lParam, &answer)) return FALSE;
    if (result) *result = answer;
    return TRUE;
}

// Waits for the answer, also when the window belongs to another thread; the handler then runs on
// that thread.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(::GetDlgItem(m_hWnd, id), message, wParam, lParam);
}

// ---- default handlers -----------------------------------------------------------------------

int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
// Like the other default handlers, this ignores its decoded parameters: Default resends the
// recorded message. An override that passes changed arguments to its base therefore does not
// change what the default processing sees.
void CWnd::OnDestroy() { Default(); }
// The object is still attached here; Dispatch detaches it once this message has been handled.
void CWnd::OnNcDestroy() { Default(); }
// The system's default for WM_CLOSE destroys the window, so an override that does not call this
// keeps it open.
void CWnd::OnClose() { Default(); }
// An override must either paint between BeginPaint and EndPaint or call this; otherwise the area
// stays invalid and WM_PAINT keeps coming.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
// The system's default processing of this message is what sends WM_SIZE and WM_MOVE, so an
// override that skips it gets no OnSize or OnMove.
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) {
    // The framework's default colour handling: the control's own object (ON_WM_CTLCOLOR_REFLECT)
    // answers first; without its brush, the default processing.
    auto& current = State().current;
    // Asks the child only while a colour message is the current one; called at another time, it
    // falls through to Default.
    if (!current.empty() && !current.back().replay && IsCtlColor(current.back().msg.message)) {
        // Copied, not referenced: OnChildNotify pushes onto the same stack, which may move its
        // storage.
        const MSG m = current.back().msg;
        LRESULT answer = 0;
        if (CWnd* child = ColorChild(this, m.lParam); child && child->OnChildNotify(m.message, m.wParam, m.lParam, &answer))
            return reinterpret_cast<HBRUSH>(answer);
    }
    return reinterpret_cast<HBRUSH>(Default());
}
// For mouse, keyboard and scroll input, calling the base is what lets a subclassed control act on
// it; an override that leaves the call out swallows the input.
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
// The system's default passes an unhandled wheel message on to the parent, so skipping this call
// also stops the parent from scrolling.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
// Default processing turns system keys into commands, such as Alt+F4 into closing the window, so
// overrides should pass on the keys they do not use.
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
