#include "promodesk/pages/wait_bound.h"

#include "veneer/msgbox.h"

namespace promodesk {

void TellWaitEnded(CWnd& page, const char* text) {
    if (!page.m_hWnd || !page.IsWindowVisible()) return;
    VnrMessageBox(text, 0, &page, nullptr, nullptr, nullptr);
}

}  // namespace promodesk
