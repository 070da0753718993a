// The progress bar ("msctls_progress32"): a position within a range drawn as a filled part of
// a sunken frame; set directly, by a delta or by its step.
#pragma once

#include "platform/base/export.h"
#include "platform/controls/control_base.h"

PLATFORM_PUBLIC_BEGIN

#define PROGRESS_CLASSA "msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSA

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04

// SETRANGE answers the old range as MAKELPARAM(low, high); SETPOS, DELTAPOS and STEPIT the old
// position; SETSTEP the old step; GETRANGE the low (wParam TRUE) or high end, filling a PBRANGE
// in lParam when it is given. Positions are kept within the range.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR 0x2001  // CCM_SETBKCOLOR

#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000u
#endif

typedef struct {
    int iLow;
    int iHigh;
} PBRANGE, *PPBRANGE;

PLATFORM_PUBLIC_END
