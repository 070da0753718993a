// What a test reads of a skinned dialog's shadow: the picture of the shadow window around it.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/base/thread.h"
#include "platform/ui/window.h"
#include "veneer/shadow.h"

namespace veneer::testing {

// The picture name of the shadow window of this thread that encloses `dialog`; empty when the
// dialog has none.
inline std::string ShadowPictureAround(HWND dialog) {
    RECT inner{};
    if (!::GetWindowRect(dialog, &inner)) return {};
    for (HWND h : platform::ui::ThreadWindows(GetCurrentThreadId())) {
        auto* shadow = dynamic_cast<TDlgShadow*>(CWnd::FromHandlePermanent(h));
        RECT outer{};
        if (!shadow || h == dialog || !::IsWindowVisible(h) || !::GetWindowRect(h, &outer)) continue;
        if (outer.left < inner.left && outer.top < inner.top && outer.right > inner.right && outer.bottom > inner.bottom)
            return shadow->m_szPicture;
    }
    return {};
}

}  // namespace veneer::testing
