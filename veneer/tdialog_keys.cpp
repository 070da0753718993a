// The skinned dialog's keyboard: Tab order over windowless controls and child windows, Enter
// and Esc, and where the focus goes when the window gets it.
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/ui/mnemonic.h"
#include "veneer/tbutton.h"
#include "veneer/key_group.h"
#include "veneer/tdialog.h"

namespace veneer {
namespace {
constexpr int kTitleBandHeight = 35;  // where a skinned window is moved from

// The key groups (key_group.h) by their page's window, with the control the keyboard reached
// there last. Windows gone are dropped as groups are added.
struct KeyGroup {
    std::function<void(TCtrl*)> onEnter;
    std::function<void(TCtrl*)> onReach;
    int lastId = 0;
    TCtrl* last = nullptr;
};
std::mutex g_groupsLock;
std::map<HWND, KeyGroup>& Groups() {
    static std::map<HWND, KeyGroup> groups;
    return groups;
}
bool IsKeyGroup(TDialog* page) {
    std::lock_guard<std::mutex> hold(g_groupsLock);
    return page && page->m_hWnd && Groups().count(page->m_hWnd) != 0;
}
KeyGroup GroupState(TDialog* page) {
    std::lock_guard<std::mutex> hold(g_groupsLock);
    auto it = page && page->m_hWnd ? Groups().find(page->m_hWnd) : Groups().end();
    return it == Groups().end() ? KeyGroup{} : it->second;
}
void NoteReached(TDialog* page, int id, TCtrl* ctrl) {
    std::lock_guard<std::mutex> hold(g_groupsLock);
    if (auto it = page && page->m_hWnd ? Groups().find(page->m_hWnd) : Groups().end(); it != Groups().end()) {
        it->second.lastId = id;
        it->second.last = ctrl;
    }
}
}  // namespace

void SetKeyGroup(TDialog* page, std::function<void(TCtrl*)> onEnter, std::function<void(TCtrl*)> onReach) {
    if (!page || !page->m_hWnd) return;
    std::lock_guard<std::mutex> hold(g_groupsLock);
    std::erase_if(Groups(), [](const auto& entry) { return !::IsWindow(entry.first); });
    Groups()[page->m_hWnd] = KeyGroup{std::move(onEnter), std::move(onReach)};
}

void EndKeyGroup(TDialog* page) {
    if (!page || !page->m_hWnd) return;
    std::lock_guard<std::mutex> hold(g_groupsLock);
    Groups().erase(page->m_hWnd);
}

// One place the Tab key stops at.
struct KeyStop {
    TDialog* owner = nullptr;  // the skinned window of a windowless control
    TCtrl* ctrl = nullptr;     // a windowless control, or null for a child window's own stop
    int ctrlId = 0;
    HWND window = nullptr;  // the child window, or the control's edit window for typing
    CRect screen;
    bool typing = false;  // takes typed text
    TDialog* group = nullptr;  // the outermost key group (SetKeyGroup) the stop lies in
    bool label = false;  // no stop: a label whose access key moves to the stop after it
};

struct KeyOrder {
    // The outermost skinned window this one is a page of (itself when it is none).
    static TDialog* Root(TDialog* dialog) {
        TDialog* root = dialog;
        for (HWND h = dialog->m_hWnd; h && (::GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD);) {
            h = ::GetParent(h);
            if (auto* outer = dynamic_cast<TDialog*>(CWnd::FromHandlePermanent(h))) root = outer;
        }
        return root;
    }

    static bool Shown(HWND hwnd) {
        const auto style = static_cast<DWORD>(::GetWindowLongPtrA(hwnd, GWL_STYLE));
        return (style & WS_VISIBLE) && !(style & WS_DISABLED);
    }

    static bool TypingWindow(HWND hwnd) {
        if (::GetWindowLongPtrA(hwnd, GWL_STYLE) & ES_READONLY) return false;
        return (::SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0;
    }

    // A windowless control's own stop: a box for typing, a check box, a link its window named,
    // or a push button or a latch (a tab), which shows that it is one by its hover or pressed
    // picture (a push control without them is a label that answers clicks). The buttons of a
    // window's title band (close, minimise) are the window's, not controls of its content.
    static bool TakesKeys(TDialog* dialog, TCtrl* ctrl, HWND typing) {
        if (typing) return ::IsWindow(typing) != FALSE;
        if (dynamic_cast<TCheckBox*>(ctrl)) return true;
        if (dialog->m_setLinkCtrls.count({ctrl->GetCtrlId(), ctrl})) return true;
        const int type = ctrl->GetType();
        if ((type != TCTRL_PUSH && type != TCTRL_LATCH) || (!ctrl->GetHoverDC() && !ctrl->GetClickedDC())) return false;
        const bool topLevel = !(dialog->GetStyle() & WS_CHILD);
        return !(topLevel && ctrl->GetRect().top < kTitleBandHeight);
    }

    static void AddWindow(HWND hwnd, std::vector<KeyStop>& out, TDialog* group) {
        KeyStop stop;
        stop.window = hwnd;
        ::GetWindowRect(hwnd, &stop.screen);
        stop.typing = TypingWindow(hwnd);
        stop.group = group;
        out.push_back(stop);
    }

    // Tab stops of a plain window holding controls (no skinned controls of its own).
    static void CollectWindows(HWND parent, std::vector<KeyStop>& out, TDialog* group, bool labels) {
        for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!Shown(child)) continue;
            CWnd* object = CWnd::FromHandlePermanent(child);
            if (auto* page = dynamic_cast<TDialog*>(object)) {
                Collect(page, out, group, labels);
            } else if (::GetWindowLongPtrA(child, GWL_STYLE) & WS_TABSTOP) {
                AddWindow(child, out, group);
            } else if ((::GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) ||
                       dynamic_cast<CDialog*>(object)) {
                CollectWindows(child, out, group, labels);
            } else if (labels) {
                AddLabelWindow(child, out, group);
            }
        }
    }

    // A label window (a static) with an access key in its caption.
    static void AddLabelWindow(HWND hwnd, std::vector<KeyStop>& out, TDialog* group) {
        if (!(::SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) return;
        char caption[256] = {};
        ::GetWindowTextA(hwnd, caption, sizeof(caption));
        if (!platform::ui::MnemonicOf(caption)) return;
        AddWindow(hwnd, out, group);
        out.back().typing = false;
        out.back().label = true;
    }

    // `labels`: with the labels whose captions hold an access key (KeyStop::label), for the
    // access keys' order; Tab never stops at them.
    static void Collect(TDialog* dialog, std::vector<KeyStop>& out, TDialog* group = nullptr, bool labels = false) {
        if (dialog->m_bQuitting || !dialog->HasWindow()) return;
        if (!group && IsKeyGroup(dialog)) group = dialog;
        std::vector<TCtrl*> shown;
        {
            CSingleLock lock(&dialog->m_csCtrls, TRUE);
            for (const auto& [id, ctrl] : dialog->m_mapShown) shown.push_back(ctrl);
        }
        CRect client;
        dialog->GetClientRect(&client);
        std::vector<HWND> overlays;
        for (TCtrl* ctrl : shown) {
            const HWND typing = ctrl->TypingWindow();
            if (typing) overlays.push_back(typing);
            if (!ctrl->IsVisible()) continue;
            bool label = false;
            if (!ctrl->IsEnable()) continue;
            if (!TakesKeys(dialog, ctrl, typing)) {
                if (!labels || typing) continue;
                CString caption;
                ctrl->GetText(caption);
                if (!platform::ui::MnemonicOf(static_cast<const char*>(caption))) continue;
                label = true;
            }
            const CRect rect = ctrl->GetRect();
            CRect inside;
            if (!inside.IntersectRect(&rect, &client)) continue;  // scrolled or laid out of view
            KeyStop stop;
            stop.label = label;
            stop.owner = dialog;
            stop.ctrl = ctrl;
            stop.ctrlId = ctrl->GetCtrlId();
            stop.window = typing;
            stop.typing = typing != nullptr;
            stop.group = group;
            stop.screen = rect;
            dialog->ClientToScreen(&stop.screen);
            out.push_back(stop);
        }
        for (HWND child = ::GetWindow(dialog->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!Shown(child) || std::find(overlays.begin(), overlays.end(), child) != overlays.end()) continue;
            CWnd* object = CWnd::FromHandlePermanent(child);
            if (auto* page = dynamic_cast<TDialog*>(object)) {
                Collect(page, out, group, labels);
            } else if (::GetWindowLongPtrA(child, GWL_STYLE) & WS_TABSTOP) {
                AddWindow(child, out, group);
            } else if ((::GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) ||
                       dynamic_cast<CDialog*>(object)) {
                CollectWindows(child, out, group, labels);
            } else if (labels) {
                AddLabelWindow(child, out, group);
            }
        }
    }

    // Rows from top to bottom, each from left to right (the stops' order in place).
    static void SortInRows(std::vector<KeyStop>& stops) {
        std::stable_sort(stops.begin(), stops.end(),
                         [](const KeyStop& a, const KeyStop& b) { return a.screen.top < b.screen.top; });
        for (size_t row = 0; row < stops.size();) {
            const int middle = (stops[row].screen.top + stops[row].screen.bottom) / 2;
            size_t end = row + 1;
            while (end < stops.size() && stops[end].screen.top < middle) ++end;
            std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(row),
                             stops.begin() + static_cast<std::ptrdiff_t>(end),
                             [](const KeyStop& a, const KeyStop& b) { return a.screen.left < b.screen.left; });
            row = end;
        }
    }

    // The page of `root` (a skinned child window directly inside it) that holds the stop, or
    // null for the root's own controls and plain child windows.
    static HWND PageOf(TDialog* root, const KeyStop& stop) {
        HWND h = stop.owner ? stop.owner->m_hWnd : stop.window;
        for (HWND parent = h ? ::GetParent(h) : nullptr; parent && parent != root->m_hWnd; parent = ::GetParent(h))
            h = parent;
        if (!h || h == root->m_hWnd) return nullptr;
        auto* page = dynamic_cast<TDialog*>(CWnd::FromHandlePermanent(h));
        return page && !IsKeyGroup(page) ? h : nullptr;
    }

    // Reading order: rows from top to bottom, each from left to right. A stop starting above
    // the middle of a row's first stop belongs to that row (a box and a button beside it
    // need not share their top edge). A page standing beside the window's other stops as a
    // column of its own (the news page's side form: every stop beside it lies on its left) is
    // read after them, as a column is read; read row by row, its tall first stop made one row of
    // everything beside it, and the editor's text came before its tools and the side form before
    // the fields below the text.
    static std::vector<KeyStop> Stops(TDialog* root, bool labels = false) {
        std::vector<KeyStop> stops;
        Collect(root, stops, nullptr, labels);
        std::vector<HWND> pages;
        for (const KeyStop& s : stops)
            if (HWND page = PageOf(root, s); page && std::find(pages.begin(), pages.end(), page) == pages.end())
                pages.push_back(page);
        std::vector<std::pair<HWND, std::vector<KeyStop>>> columns;
        for (HWND page : pages) {
            CRect rect;
            ::GetWindowRect(page, &rect);
            int beside = 0, left = 0;
            for (const KeyStop& s : stops) {
                if (PageOf(root, s) == page || s.screen.bottom <= rect.top || s.screen.top >= rect.bottom) continue;
                ++beside;
                left += s.screen.right <= rect.left;
            }
            if (beside == 0 || left != beside) continue;
            std::vector<KeyStop> column;
            std::erase_if(stops, [&](const KeyStop& s) {
                if (PageOf(root, s) != page) return false;
                column.push_back(s);
                return true;
            });
            columns.emplace_back(page, std::move(column));
        }
        SortInRows(stops);
        for (auto& [page, column] : columns) {
            CRect rect;
            ::GetWindowRect(page, &rect);
            SortInRows(column);
            // After the last stop on its left.
            size_t at = 0;
            for (size_t i = 0; i < stops.size(); ++i)
                if (stops[i].screen.bottom > rect.top && stops[i].screen.top < rect.bottom) at = i + 1;
            stops.insert(stops.begin() + static_cast<std::ptrdiff_t>(at), column.begin(), column.end());
        }
        return stops;
    }

    // Whether the windows around the stop show any of it (a list scrolled inside its window
    // keeps rows above and below the part shown).
    static bool InView(const KeyStop& stop) {
        CRect shown = stop.screen;
        HWND h = stop.owner ? stop.owner->m_hWnd : ::GetParent(stop.window);
        for (; h && !shown.IsRectEmpty(); h = ::GetParent(h)) {
            CRect client;
            ::GetClientRect(h, &client);
            ::MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&client), 2);
            shown.IntersectRect(&shown, &client);
            if (!(::GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) break;
        }
        return !shown.IsRectEmpty();
    }

    // The stops as Tab walks them: each key group is one stop, where the group's first stop in
    // view stands in reading order (its first when none shows): the stop with the focus in it,
    // else the one the keyboard reached there last, else that first one. A scrolled list's rows
    // above its window's view would put the list before the controls above it.
    static std::vector<KeyStop> TabStops(TDialog* root) {
        std::vector<KeyStop> all = Stops(root), out;
        const int at = Current(all);
        std::vector<TDialog*> anchored;
        for (size_t i = 0; i < all.size(); ++i) {
            TDialog* group = all[i].group;
            if (!group) {
                out.push_back(all[i]);
                continue;
            }
            if (std::find(anchored.begin(), anchored.end(), group) != anchored.end()) continue;
            if (!InView(all[i])) {
                bool laterInView = false;
                for (size_t k = i + 1; k < all.size() && !laterInView; ++k)
                    laterInView = all[k].group == group && InView(all[k]);
                if (laterInView) continue;
            }
            anchored.push_back(group);
            size_t chosen = i;
            bool found = false;
            for (size_t k = 0; k < all.size() && !found; ++k)
                if (all[k].group == group && static_cast<int>(k) == at) chosen = k, found = true;
            const KeyGroup state = GroupState(group);
            for (size_t k = 0; k < all.size() && !found; ++k)
                if (all[k].group == group && all[k].ctrl && all[k].ctrl == state.last && all[k].ctrlId == state.lastId)
                    chosen = k, found = true;
            out.push_back(all[chosen]);
        }
        return out;
    }

    // The stop that has the focus now, or -1.
    static int Current(const std::vector<KeyStop>& stops) {
        const HWND focus = ::GetFocus();
        if (!focus) return -1;
        for (size_t i = 0; i < stops.size(); ++i)
            if (stops[i].window && (stops[i].window == focus || ::IsChild(stops[i].window, focus)))
                return static_cast<int>(i);
        for (size_t i = 0; i < stops.size(); ++i)
            if (!stops[i].typing && stops[i].ctrl && stops[i].owner->m_hWnd == focus &&
                stops[i].owner->KeyFocusButton() == stops[i].ctrl)
                return static_cast<int>(i);
        return -1;
    }

    static bool Alive(const KeyStop& stop) {
        return !stop.ctrl || (!stop.owner->m_bQuitting && stop.owner->StillRegistered(stop.ctrlId, stop.ctrl));
    }

    static void SelectAll(HWND hwnd) {
        if (::SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageA(hwnd, EM_SETSEL, 0, -1);
    }

    // The windowless focus leaves the stop: a box shows its caption again (masked for a
    // password), a button loses its mark.
    static void Leave(const KeyStop& stop) {
        if (!stop.ctrl || !Alive(stop)) return;
        TDialog* owner = stop.owner;
        if (owner->m_nKeyFocusId == stop.ctrlId) {
            owner->m_nKeyFocusId = 0;
            owner->m_pKeyFocus = nullptr;
            owner->Invalidate(FALSE);
        }
        if (stop.ctrl->GetFocusFlag()) stop.ctrl->SetFocus(0);
    }

    // `select`: an edit's whole text selected, as Tab leaves it (not when the focus only comes
    // back to where it was).
    static void Enter(const KeyStop& stop, bool select = true) {
        if (!Alive(stop)) return;
        if (!stop.ctrl) {
            ::SetFocus(stop.window);
            if (select) SelectAll(stop.window);
            return;
        }
        if (stop.typing) {
            // A box still open keeps what was typed into it; a closed one opens as a click opens it.
            if (::IsWindowVisible(stop.window)) {
                ::SetFocus(stop.window);
                if (select) SelectAll(stop.window);
            } else {
                stop.ctrl->TakeKeyFocus();
            }
            return;
        }
        TDialog* owner = stop.owner;
        stop.ctrl->SetFocus(1);
        if (!Alive(stop)) return;
        owner->m_nKeyFocusId = stop.ctrlId;
        owner->m_pKeyFocus = stop.ctrl;
        ::SetFocus(owner->m_hWnd);
        owner->Invalidate(FALSE);
    }

    static void Move(const std::vector<KeyStop>& stops, int from, int to) {
        if (to < 0) return;
        if (from >= 0 && from != to) Leave(stops[static_cast<size_t>(from)]);
        const KeyStop& stop = stops[static_cast<size_t>(to)];
        Enter(stop);
        if (!stop.group || !Alive(stop)) return;
        NoteReached(stop.group, stop.ctrlId, stop.ctrl);
        if (stop.ctrl)
            if (const KeyGroup group = GroupState(stop.group); group.onReach) group.onReach(stop.ctrl);
    }

    // A caption's access key (platform/ui/mnemonic.h) over the whole window, labels included:
    // true when a control answered it.
    static bool AccessKey(TDialog* root, const MSG& msg) {
        using platform::ui::MnemonicKind;
        constexpr LRESULT buttonCodes = DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON;
        const std::vector<KeyStop> stops = Stops(root, true);
        const int at = Current(stops);
        // A letter alone is an access key only where no box, list or browser has the keyboard.
        bool typing = at >= 0 ? stops[static_cast<size_t>(at)].typing : msg.hwnd != root->m_hWnd;
        if (at >= 0 && !stops[static_cast<size_t>(at)].ctrl)
            typing = !(::SendMessageA(stops[static_cast<size_t>(at)].window, WM_GETDLGCODE, 0, 0) & buttonCodes);
        const char key = platform::ui::MnemonicKeyOf(msg, typing);
        if (!key) return false;
        std::vector<platform::ui::MnemonicItem> items;
        for (const KeyStop& stop : stops) {
            platform::ui::MnemonicItem item;
            CString caption;
            if (stop.ctrl) {
                stop.ctrl->GetText(caption);
                item.kind = stop.label ? MnemonicKind::kLabel : stop.typing ? MnemonicKind::kOther : MnemonicKind::kButton;
            } else {
                const LRESULT code = ::SendMessageA(stop.window, WM_GETDLGCODE, 0, 0);
                item.kind = stop.label ? MnemonicKind::kLabel : (code & buttonCodes) ? MnemonicKind::kButton : MnemonicKind::kOther;
                char text[256] = {};
                if (item.kind != MnemonicKind::kOther) ::GetWindowTextA(stop.window, text, sizeof(text));
                caption = text;
            }
            if (item.kind != MnemonicKind::kOther) item.key = platform::ui::MnemonicOf(static_cast<const char*>(caption));
            items.push_back(item);
        }
        const platform::ui::MnemonicHit hit = platform::ui::FindMnemonic(items, at, key);
        if (hit.act == platform::ui::MnemonicAct::kNone) return false;
        const KeyStop& target = stops[static_cast<size_t>(hit.item)];
        if (hit.act == platform::ui::MnemonicAct::kFocus || items[static_cast<size_t>(hit.item)].kind != MnemonicKind::kButton) {
            // The keyboard moves there, its mark with it, as Tab would have taken it.
            Move(stops, at, hit.item);
        } else if (target.ctrl) {
            target.owner->PressCtrl(target.ctrl);
        } else {
            ::SendMessageA(target.window, BM_CLICK, 0, 0);
        }
        return true;
    }

    static bool Empty(const KeyStop& stop) {
        CString caption;
        if (stop.ctrl) stop.ctrl->GetText(caption);
        if (!caption.IsEmpty()) return false;
        return !stop.window || ::GetWindowTextLengthA(stop.window) == 0;
    }
};

void TDialog::SetDefaultCtrl(TCtrl* ctrl) {
    m_pDefaultCtrl = ctrl;
    m_nDefaultId = ctrl ? ctrl->GetCtrlId() : 0;
    // Named once the window already has the keyboard (a box shown and activated while it is
    // being made, before its buttons): the keyboard goes on to it now, as it would have when the
    // window got the keyboard. Else the box opened with no button marked.
    if (m_hWnd && ::GetFocus() == m_hWnd && !KeyFocusButton()) PlaceKeyFocus();
}

void TDialog::SetCancelCtrl(TCtrl* ctrl) {
    m_pCancelCtrl = ctrl;
    m_nCancelId = ctrl ? ctrl->GetCtrlId() : 0;
}

void TDialog::AddLinkCtrl(TCtrl* ctrl) {
    if (ctrl && ctrl->GetCtrlId()) m_setLinkCtrls.insert({ctrl->GetCtrlId(), ctrl});
}

TCtrl* TDialog::UsableCtrl(int id, TCtrl* ctrl) {
    if (!ctrl || !id || m_bQuitting || !HasWindow()) return nullptr;
    CSingleLock lock(&m_csCtrls, TRUE);
    if (!StillRegistered(id, ctrl) || !ctrl->m_bVisible || !ctrl->m_bEnable) return nullptr;
    return ctrl;
}

TCtrl* TDialog::KeyFocusButton() {
    if (!HasWindow() || ::GetFocus() != m_hWnd) return nullptr;
    return UsableCtrl(m_nKeyFocusId, m_pKeyFocus);
}

void TDialog::PressCtrl(TCtrl* ctrl) {
    if (!ctrl || !UsableCtrl(ctrl->GetCtrlId(), ctrl)) return;
    const HWND self = m_hWnd;
    const int id = ctrl->GetCtrlId();
    const CPoint centre = ctrl->GetRect().CenterPoint();
    // Each step may close the window, or remove the control.
    auto goOn = [&] { return ::IsWindow(self) && !m_bQuitting && UsableCtrl(id, ctrl) != nullptr; };
    ctrl->OnLButtonDown(0, centre);
    if (!goOn()) return;
    ctrl->OnLButtonUp(0, centre);
    if (!goOn()) return;
    ctrl->OnLButtonClick(0, centre);
}

int TDialog::DialogKey(MSG* msg) {
    if (!msg || !HasWindow() || m_bQuitting) return -1;
    if ((msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || msg->message == WM_CHAR) &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        // Access keys run over the whole window, a page's controls and those around it alike. A
        // box for typing keeps its letters, asked first: each typed character would otherwise
        // walk the window's controls.
        const bool boxTyping = msg->message == WM_CHAR && msg->hwnd != m_hWnd &&
                               (::SendMessageA(msg->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS);
        if (!boxTyping && platform::ui::MnemonicKeyOf(*msg, false) && KeyOrder::AccessKey(KeyOrder::Root(this), *msg))
            return TRUE;
    }
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return -1;
    const auto key = static_cast<UINT>(msg->wParam);
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE && key != VK_SPACE && key != VK_UP && key != VK_DOWN)
        return -1;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return -1;
    if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return -1;
    if (key == VK_UP || key == VK_DOWN) {
        // Inside a key group (a list of rows), the arrows move between its stops; anywhere
        // else they are the control's own.
        if (msg->message != WM_KEYDOWN) return -1;
        TDialog* root = KeyOrder::Root(this);
        const std::vector<KeyStop> stops = KeyOrder::Stops(root);
        const int at = KeyOrder::Current(stops);
        if (at < 0 || !stops[static_cast<size_t>(at)].group || stops[static_cast<size_t>(at)].typing) return -1;
        if (root != this) return FALSE;
        TDialog* group = stops[static_cast<size_t>(at)].group;
        const int step = key == VK_DOWN ? 1 : -1;
        for (int to = at + step; to >= 0 && to < static_cast<int>(stops.size()); to += step)
            if (stops[static_cast<size_t>(to)].group == group) {
                KeyOrder::Move(stops, at, to);
                break;
            }
        return TRUE;  // at either end of the group the focus stays
    }
    if (key == VK_SPACE) {
        // Space presses the button the keyboard reached, as a click does; anywhere else it is
        // the character a box or the window takes. Its character, after the press, goes with it.
        TCtrl* target = msg->hwnd == m_hWnd ? KeyFocusButton() : nullptr;
        if (!target) return -1;
        if (msg->message == WM_KEYDOWN) PressCtrl(target);
        return TRUE;
    }
    // A control that takes the key itself (a box with line breaks, a browser) keeps it.
    if (msg->hwnd != m_hWnd) {
        MSG asKey = *msg;
        asKey.message = WM_KEYDOWN;
        const LRESULT code = ::SendMessageA(msg->hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&asKey));
        if (code & DLGC_WANTALLKEYS) return -1;
        if (key == VK_TAB && (code & DLGC_WANTTAB)) return -1;
    }
    if (key == VK_TAB) {
        // The order runs through the whole window: a page inside leaves Tab to it.
        TDialog* root = KeyOrder::Root(this);
        if (root != this) return FALSE;
        if (msg->message == WM_CHAR) return TRUE;  // the key's character, after the move
        const std::vector<KeyStop> stops = KeyOrder::TabStops(this);
        if (stops.empty()) return TRUE;
        const int at = KeyOrder::Current(stops);
        const int n = static_cast<int>(stops.size());
        int to;
        if (::GetKeyState(VK_SHIFT) < 0)
            to = at < 0 ? n - 1 : (at + n - 1) % n;
        else
            to = at < 0 ? 0 : (at + 1) % n;
        KeyOrder::Move(stops, at, to);
        return TRUE;
    }
    if (msg->message != WM_KEYDOWN) return -1;
    if (key == VK_RETURN) {
        // A key group may open what the keyboard reached there (a list's row) its own way.
        if (TCtrl* reached = KeyFocusButton())
            if (const KeyGroup group = GroupState(this); group.onEnter) {
                group.onEnter(reached);
                return TRUE;
            }
        TCtrl* target = KeyFocusButton();
        if (!target) target = UsableCtrl(m_nDefaultId, m_pDefaultCtrl);
        if (!target) return -1;
        PressCtrl(target);
        return TRUE;
    }
    TCtrl* cancel = UsableCtrl(m_nCancelId, m_pCancelCtrl);
    // A page without a cancel control of its own leaves Esc to the window around it (the history
    // viewer's close button): the framework would take it as the page's own cancel and drop it.
    if (!cancel) return KeyOrder::Root(this) != this ? FALSE : -1;
    PressCtrl(cancel);
    return TRUE;
}

void TDialog::PlaceKeyFocus() {
    if (m_bQuitting || !HasWindow() || (GetStyle() & WS_CHILD) || !IsWindowVisible()) return;
    const HWND focus = ::GetFocus();
    if (focus && focus != m_hWnd && ::IsChild(m_hWnd, focus)) return;
    if (focus == m_hWnd && KeyFocusButton()) return;
    // The window that had the focus when this one was deactivated gets it back as it was.
    const HWND saved = m_hwndFocusSaved;
    m_hwndFocusSaved = nullptr;
    if (saved && ::IsWindow(saved) && ::IsChild(m_hWnd, saved) && ::IsWindowVisible(saved) && ::IsWindowEnabled(saved)) {
        ::SetFocus(saved);
        return;
    }
    const std::vector<KeyStop> stops = KeyOrder::Stops(this);
    // The control that had the focus when the window lost it.
    for (const KeyStop& s : stops) {
        if (s.ctrl && s.ctrl->m_nFocus && (s.typing ? ::IsWindowVisible(s.window) : s.ctrlId == s.owner->m_nKeyFocusId)) {
            KeyOrder::Enter(s, false);
            return;
        }
    }
    int to = -1;
    // Only an empty box is opened by itself: a box holding a caption ("[搜索好友]") would stand
    // open with it, and a click into it then puts the caret behind the caption instead of
    // replacing it, so what the user types runs on from the caption.
    for (size_t i = 0; i < stops.size() && to < 0; ++i)
        if (stops[i].typing && KeyOrder::Empty(stops[i])) to = static_cast<int>(i);
    if (to < 0) {
        if (TCtrl* fallback = UsableCtrl(m_nDefaultId, m_pDefaultCtrl))
            for (size_t i = 0; i < stops.size() && to < 0; ++i)
                if (stops[i].ctrl == fallback) to = static_cast<int>(i);
    }
    if (to >= 0) KeyOrder::Enter(stops[static_cast<size_t>(to)]);
}

void TDialog::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    if (state == WA_INACTIVE && HasWindow()) {
        const HWND focus = ::GetFocus();
        m_hwndFocusSaved = focus && focus != m_hWnd && ::IsChild(m_hWnd, focus) ? focus : nullptr;
    }
    CDialog::OnActivate(state, other, minimized);
}

// Enter or Space on a control the keyboard reached is that control's, not the dialog manager's
// default button: a module's hook that gives Enter to the dialog manager (the mail manager's)
// closed the window as its OK instead of pressing the marked 新建.
LRESULT TDialog::OnGetDlgCode(WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    const bool press = msg && msg->message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_SPACE);
    return press && KeyFocusButton() ? DLGC_WANTMESSAGE : Default();
}

LRESULT TDialog::OnKeyDownMsg(WPARAM wParam, LPARAM lParam) {
    MSG msg{m_hWnd, WM_KEYDOWN, wParam, lParam, 0, {}};
    if (DialogKey(&msg) > 0) return 0;
    return Default();
}

void TDialog::OnSetFocus(CWnd* oldWnd) {
    CDialog::OnSetFocus(oldWnd);
    // As the system's dialogs do: the window passes the focus on to its controls.
    PlaceKeyFocus();
}

}  // namespace veneer
