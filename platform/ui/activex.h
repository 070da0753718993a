// ActiveX-style hosting without COM activation: a control is an ordinary window class that its
// library registers under a class id (and optionally a ProgID). CWnd::CreateControl and dialog
// items whose class is the braced class id text create a window of that class. The control
// hands out its automation object (IUnknown) by window.
#pragma once

#include <functional>
#include <string>

#include "platform/base/com.h"
#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// The automation object of a control window with a reference added; null when it has none.
using ControlUnknownFn = std::function<IUnknown*(HWND control)>;

// Maps `clsid` (and `progId` when not empty) to the registered window class `className`, and
// registers a copy of that class under the braced upper-case class id text, so that dialog
// templates can name the control by class id. False when `className` is not registered.
bool RegisterControlClass(REFCLSID clsid, const char* className, const char* progId = nullptr,
                          ControlUnknownFn unknownOf = {});

// The window class of a class id, of its braced text (either case) or of a registered ProgID;
// empty when unknown.
std::string ControlClassName(REFCLSID clsid);
std::string ControlClassName(const char* clsidOrProgId);

// The automation object of a control window made from a registered class (with a reference
// added); null otherwise.
IUnknown* ControlUnknown(HWND control);

}  // namespace platform::ui

PLATFORM_PUBLIC_END
