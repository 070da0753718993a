// The framework classes and functions the suite's windows are written against: one include
// for CWnd, CDialog, CWinApp, the DCs of windows, CMenu, message boxes, the clipboard, the
// common dialog classes, dialog templates and the GDI object classes.
#pragma once

#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxgdi.h"
#include "platform/afx/cdialog.h"
#include "platform/afx/cmenu.h"
#include "platform/afx/commdlg.h"
#include "platform/afx/cwnd.h"
#include "platform/afx/msgbox.h"
#include "platform/afx/runtime_class.h"
#include "platform/afx/winapp.h"
#include "platform/afx/window_dcs.h"
#include "platform/base/base.h"
#include "platform/base/cfile.h"
#include "platform/base/export.h"
#include "platform/base/globalmem.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog_templates.h"

PLATFORM_PUBLIC_BEGIN

PLATFORM_PUBLIC_END
