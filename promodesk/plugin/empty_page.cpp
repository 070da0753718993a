/*
 * Parts an owner from a child dialog and then closes the child's window, tolerating null pointers.
 */
#include "promodesk/plugin/empty_page.h"

namespace promodesk {

void DestroyChildDlg(corekit::TObject* owner, veneer::TDialog* child) {
    if (!child) return;
    if (owner) child->Unadvise(owner);
    if (child->GetSafeHwnd()) child->DestroyWindow();
}

}  // namespace promodesk
