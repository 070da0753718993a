// The main marketing window's message hook on the UI thread: it hands the keys of the compose
// pages' HTML editors to veneer::HtmlEditKeyProc and Enter outside them to the main window. (An
// editor's empty-page hint goes when the keyboard reaches the editor, however it comes:
// TDlgHtmlEdit, promodesk/workspace/html_edit.h.)
#pragma once

#include "platform/ui/message.h"
#include "veneer/htmleditctrl2.h"

namespace promodesk {

class TDlgMarketing;

// The editor slots the compose pages fill while their editors exist: 1 search, 2 news, 3 trade.
constexpr int kHtmlEditSlots = 3;
// A slot outside 1..3 is ignored; null empties the slot.
void SetHtmlEditSlot(int slot, veneer::CHtmlEditCtrl2* editor);
veneer::CHtmlEditCtrl2* GetHtmlEditSlot(int slot);

// Installs the hook for the calling thread with `window` as the main window (a second call
// only changes the window); false when the platform refused the hook.
bool InstallMainWindowHook(TDlgMarketing* window);
// Removes the hook when `window` is the one it serves (null: whichever).
void RemoveMainWindowHook(TDlgMarketing* window = nullptr);

LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);

}  // namespace promodesk
