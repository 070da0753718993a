// A control of these windows that the window moves itself (a layout after a resize).
#pragma once

#include "platform/base/geometry.h"

namespace palbook::history {

template <class Ctrl>
class Placed : public Ctrl {
public:
    using Ctrl::Ctrl;
    void Place(const CRect& rect) {
        this->m_rcCtrl = rect;
        this->ResetRect();
    }
};

}  // namespace palbook::history
