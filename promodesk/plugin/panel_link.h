// What the plug-in object asks of its panel in the host window. The panel window implements
// it; the plug-in only reaches the panel through it, so the commands can be driven without one.
#pragma once

#include "platform/base/wintypes.h"

namespace promodesk {

class TPanelLink {
public:
    virtual ~TPanelLink() = default;
    // False while the panel has no window: the commands that need it then do nothing.
    virtual bool HasWindow() const = 0;
    virtual void OnSize(int width, int height) = 0;
    virtual void OnPosition(int left, int top) = 0;
    // The host's "transparent": the parent's background picture under the panel.
    virtual void ApplyBackground(const char* file) = 0;
    virtual void OnBuiltinCall(int code) = 0;
    virtual void OnAuditNotice(int productId, int passed) = 0;
    virtual void ShowMainWindow() = 0;
    virtual void UpdateGroup() = 0;
    // The main marketing window's PreTranslateMessage, when it has a window: true when the
    // window took the message (it has been handled and must not be handled again).
    virtual bool PreTranslate(MSG* msg) = 0;
    // The engine exists now: register the engine callback and ask the unread count.
    virtual void RegisterEngine() = 0;
};

}  // namespace promodesk
