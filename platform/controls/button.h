// The button class ("Button"): push buttons, check boxes (two- and three-state), radio buttons
// and group boxes, chosen by the low four bits of the style.
//
// - A click (press and release inside, Space while focused, BM_CLICK) reports WM_COMMAND
//   BN_CLICKED to the parent; a double click counts as a second press.
// - Auto kinds change their own check before reporting: an auto check box toggles, an auto
//   three-state box goes unchecked -> checked -> indeterminate, an auto radio button checks itself
//   and unchecks every other auto radio button of its group.
// - A group is the run of siblings (in z-order, i.e. creation order) from a control with WS_GROUP
//   up to the next one; the first child starts the first group. Arrow keys on a check box or a
//   radio button move the focus through the visible, enabled members of its group, and an auto
//   radio button that receives it this way is clicked.
// - A checked radio button gets WS_TABSTOP and an unchecked one loses it, so Tab reaches a
//   group at its checked button.
// - Check boxes, radio buttons and group boxes take their colours from the parent's
//   WM_CTLCOLORSTATIC answer (the face colour otherwise).
// - A group box draws a frame with its caption, takes no focus and lets the pointer through
//   to the controls inside it (it makes itself WS_EX_TRANSPARENT), and never paints over
//   siblings that lie inside it, whatever their z-order.
#pragma once

#include "platform/base/export.h"
#include "platform/controls/control_base.h"

PLATFORM_PUBLIC_BEGIN

#define WC_BUTTONA "Button"

#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#endif
#ifndef BS_CHECKBOX
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#endif

#ifndef BM_GETCHECK
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#endif

#ifndef BST_UNCHECKED
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#endif

#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif

// The dialog helpers over BM_GETCHECK/BM_SETCHECK, by control id.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks every other button with an id from `first` to `last`.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

PLATFORM_PUBLIC_END
