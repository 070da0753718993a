// The bulk-mail address book as letterbox keeps it: the mail manager holds one and hands it the
// address-book results; letterbox never gives it a window (the address book the user sees is
// the address-book plug-in's), so every result operation changes nothing here.
#pragma once

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"

namespace letterbox {

class TDlgAddrBook : public corekit::TObject {
public:
    // The result of codes 12 to 20 with its value; 1 when a window took it.
    int OnResult(int code, int value);
    HWND GetSafeHwnd() const { return nullptr; }
};

}  // namespace letterbox
