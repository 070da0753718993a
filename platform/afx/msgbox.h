// Message boxes: MessageBoxA and AfxMessageBox show a small self-drawn modal dialog (text in
// code page 936). Tests answer them through a script instead.
#pragma once

#include <functional>
#include <string>

#include "platform/afx/cdialog.h"
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

// The button pressed (IDOK, IDCANCEL, IDYES, ...).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA
// Captioned with the application's name, owned by the active window.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = -1);

namespace platform::ui::testing {

struct MessageBoxRequest {
    HWND owner;
    std::string text;     // code page 936
    std::string caption;  // code page 936
    UINT type;
};
// While set, every message box of the process returns what the script answers instead of
// showing; empty: message boxes show again.
void ScriptMessageBox(std::function<int(const MessageBoxRequest&)> script);

}  // namespace platform::ui::testing

PLATFORM_PUBLIC_END
