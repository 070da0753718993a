// What owners of the marketing window's child pages share.
#pragma once

#include "corekit/tobject.h"
#include "veneer/tdialog.h"

namespace promodesk {

// Stops `owner` observing `child` and destroys the child's window when it has one.
void DestroyChildDlg(corekit::TObject* owner, veneer::TDialog* child);

}  // namespace promodesk
