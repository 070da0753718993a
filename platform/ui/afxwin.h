// The framework classes and functions the suite's windows are written against: one include
// for CWnd, CDialog, CWinApp, the DCs of windows, CMenu, message boxes, the clipboard, the
// common dialog classes, dialog templates and the GDI object classes.
#pragma once

#include "platform/base/base.h"
#include "platform/base/cfile.h"
#include "platform/base/globalmem.h"
#include "platform/gfx/afxgdi.h"
#include "platform/ui/afxdlgs.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/runtime_class.h"
#include "platform/ui/window_dcs.h"
#include "platform/ui/winapp.h"
