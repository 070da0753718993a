// The keyboard of a window as a user meets it: keys through the headless display's input,
// delivered as a program's message loop delivers them (each offered to PreTranslateMessage of
// its window and those above it first, where the dialog keys are taken), and a name for what
// has the focus afterwards, and the focus mark as the window shows it.
#pragma once

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/app_loop.h"
#include "platform/ui/headless.h"
#include "veneer/tdialog.h"

namespace veneer::testing {

inline void PressKey(UINT vk, bool shift = false) {
    if (shift) platform::ui::headless::KeyDown(VK_SHIFT);
    platform::ui::headless::KeyPress(vk);
    if (shift) platform::ui::headless::KeyUp(VK_SHIFT);
    platform::testing::PumpThroughPreTranslate();
}

// What has the focus inside the top-level window `top`: the caption of the skinned button the
// keyboard reached ("[确定]"), or its place in its window for a picture button ("[at 76,209]");
// "#<id>" for a child window with a control id of its own;
// "box <x>,<y>" for the edit window a skinned box opened, at its place in `top`'s client area;
// "window" for a skinned window holding the focus itself with no button marked; "" when the
// focus is outside `top` or nowhere.
inline std::string FocusName(HWND top) {
    const HWND focus = ::GetFocus();
    if (!focus || (focus != top && !::IsChild(top, focus))) return "";
    if (auto* skinned = dynamic_cast<TDialog*>(CWnd::FromHandlePermanent(focus))) {
        TCtrl* button = skinned->KeyFocusButton();
        if (!button) return "window";
        CString caption;
        button->GetText(caption);
        if (!caption.IsEmpty()) return "[" + std::string(caption) + "]";
        // A picture button: by its place in the window that holds it.
        const CRect at = button->GetRect();
        return "[at " + std::to_string(at.left) + "," + std::to_string(at.top) + "]";
    }
    // A combo box's edit stands for its combo box.
    HWND stop = focus;
    char cls[64] = {};
    if (HWND parent = ::GetParent(focus); parent && parent != top && ::GetClassNameA(parent, cls, sizeof cls) &&
                                          ::strcasecmp(cls, "ComboBox") == 0)
        stop = parent;
    const int id = ::GetDlgCtrlID(stop);
    if (id > 0 && id < 100000) return "#" + std::to_string(id);
    RECT at{};
    ::GetWindowRect(focus, &at);
    POINT corner{at.left, at.top};
    ::ScreenToClient(top, &corner);
    return "box " + std::to_string(corner.x) + "," + std::to_string(corner.y);
}

// The focus after each of `presses` presses of Tab (Shift+Tab with `back`), by FocusName.
inline std::vector<std::string> TabRound(HWND top, int presses, bool back = false) {
    std::vector<std::string> names;
    for (int i = 0; i < presses; ++i) {
        PressKey(VK_TAB, back);
        names.push_back(FocusName(top));
    }
    return names;
}

// The pixels along the top edge of the dotted mark a skinned window draws inside the control
// the keyboard reached (two pixels in from the control's edge), as its top-level window shows
// them: read before and after a Tab to see the mark appear. Only the part inside the top-level
// window's client area is read (a list's row runs on past the window's edge).
inline std::vector<uint32_t> FocusMarkEdge(const TCtrl& ctrl) {
    TDialog* owner = ctrl.GetParent();
    if (!owner || !owner->GetSafeHwnd()) return {};
    platform::testing::PumpThroughPreTranslate();
    const HWND top = ::GetAncestor(owner->m_hWnd, GA_ROOT);
    CRect rect = ctrl.GetRect();
    ::MapWindowPoints(owner->m_hWnd, top, reinterpret_cast<POINT*>(&rect), 2);
    CRect client;
    ::GetClientRect(top, &client);
    std::vector<uint32_t> edge;
    const int left = std::max<int>(rect.left + 2, client.left), right = std::min<int>(rect.right - 2, client.right);
    for (int x = left; x < right; ++x) edge.push_back(platform::ui::headless::PixelAt(top, x, rect.top + 2));
    return edge;
}

// Whether the mark stands on an edge read unmarked before: a dotted line changes every other
// pixel, a third of them at least wherever the ground is not the line's own colour.
inline bool FocusMarkDrawn(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    if (before.empty() || before.size() != after.size()) return false;
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    return changed >= after.size() / 3;
}

}  // namespace veneer::testing
