// The stacking order of top-level windows, shared with window creation, destruction and
// reparenting (winpos.cpp).
#pragma once

#include "platform/ui/window.h"

namespace platform::ui::detail {

// Under the table lock: a top-level window joins the stacking order at the top of its band
// (just above its owner when that is lower) or leaves it.
void InsertTopLevel(HWND hwnd);
void RemoveTopLevel(HWND hwnd);
// Tells the backend the stacking order of the visible top-level windows.
void NotifyRestack();

// WINDOWPOS flags the system sets (not the caller).
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;
constexpr UINT kStateChanged = 0x8000;

}  // namespace platform::ui::detail
