// What a page's wait on the services says once it ran past its bound (corekit::TWaitBound).
#pragma once

#include "corekit/wait_bound.h"
#include "platform/afx/afxwin.h"

namespace promodesk {

// In a box over `page`; a page closed meanwhile has no one to tell, and opened again it asks
// again.
void TellWaitEnded(CWnd& page, const char* text);

}  // namespace promodesk
