// The push button ("Button"): a framed caption that reports a click (press and release inside)
// to its parent as WM_COMMAND BN_CLICKED; Space does the same while it has the focus.
// Only the push-button kinds; check boxes and radio buttons are not built.
#pragma once

#include "platform/base/export.h"
#include "platform/controls/control_base.h"

PLATFORM_PUBLIC_BEGIN

#define WC_BUTTONA "Button"

#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#endif

#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif

PLATFORM_PUBLIC_END
