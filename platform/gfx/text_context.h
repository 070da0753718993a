// The pango state all text of the process shares: one font map behind one lock, since pango
// font maps are not safe across threads. Internal to platform/gfx.
#pragma once

#include <pango/pango.h>

#include <mutex>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {

class TextLock {
public:
    TextLock();
private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// Both need a TextLock held. MeasureContext is shared; NewTextContext is the caller's to unref.
// Contexts render with grey anti-aliasing.
PangoContext* MeasureContext();
PangoContext* NewTextContext();

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
