// The mail manager's message hook on the UI thread: the editing keys of the open composer's
// editor run through veneer's key procedure, and Enter elsewhere in the manager goes to the
// manager as the dialog manager passes it on. The hook lives from the manager's start to its end.
#pragma once

#include "platform/ui/message.h"
#include "veneer/htmleditctrl2.h"

namespace letterbox {

class TDlgMail;

// Installs the hook for the calling thread with `window` as the main window (a second call only
// changes the window); false when the platform refused the hook.
bool InstallMailHook(TDlgMail* window);
// Removes the hook when `window` is the one it serves.
void RemoveMailHook(TDlgMail* window);

// The editor of the open composer, published while the composer has its window; null when none.
void PublishComposerEditor(veneer::CHtmlEditCtrl2* editor);
veneer::CHtmlEditCtrl2* PublishedComposerEditor();

LRESULT CALLBACK MailHookProc(int code, WPARAM wParam, LPARAM lParam);

}  // namespace letterbox
