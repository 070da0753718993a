// The DC that control pictures, captions and dialog backgrounds are made compatible with: a
// memory DC. Every bitmap here is 32 bpp whatever the reference, and releasing the screen's DC
// would present the desktop overlay on every picture load and caption change.
#pragma once

#include "platform/afx/afxgdi.h"

namespace veneer {

class ReferenceDC {
public:
    ReferenceDC() { dc_.CreateCompatibleDC(nullptr); }
    CDC* get() { return dc_.m_hDC ? &dc_ : nullptr; }

private:
    CDC dc_;
};

}  // namespace veneer
