// What a host's message hook (WH_GETMESSAGE) does with the keys of an HTML editor it serves: the
// marketing window's hook and the mail manager's share it, so an editor behaves the same under
// either.
#pragma once

#include "platform/ui/message.h"
#include "veneer/htmleditctrl2.h"

namespace veneer {

// A key a hook offers to its editors: a key-down or key-up (never a character message: a typed
// "." carries Delete's code 46) of Enter, Delete or Backspace, or of any key with Ctrl held. Esc is
// not an editor's: it goes to the window's dialog, which asks as from any other box of it (the
// composer's 内容 did nothing on Esc while its 标题 asked whether to close).
bool IsHtmlEditHookKey(const MSG& msg, bool ctrlHeld);

// The message is for the window or one of its children (what the dialog manager accepts).
bool IsMessageFor(CWnd* wnd, const MSG& msg);

// Gives an offered key to the editor: a key of the editing table runs through HtmlEditKeyProc
// only (the editing control has the same shortcuts, so both would run); any other key goes to the
// editor as the dialog manager passes it on. The hook then empties the message.
void GiveKeyToHtmlEdit(CHtmlEditCtrl2* editor, MSG& msg, bool ctrlHeld);

}  // namespace veneer
