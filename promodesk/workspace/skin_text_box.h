// The read-only text boxes of the side pages: a multi-line edit window on the theme's
// bg_mid.png with grey text (0x606061) in 宋体 of height 12, normal weight, GB2312 set.
#pragma once

#include <string>

#include "platform/afx/afxgdi.h"
#include "platform/afx/afxwin.h"
#include "veneer/veneer_edit.h"

namespace promodesk {

// Makes `box` a child of `parent` at `rect` with control id `id`, its picture the skin folder's
// bg_mid.png, its font `font` (made here, kept by the caller as long as the box). False when the
// window could not be made.
bool MakeSkinTextBox(veneer::VeneerEdit& box, CFont& font, CWnd* parent, const CRect& rect, UINT id,
                     const std::string& skinFolder);

}  // namespace promodesk
