// The common WM_CTLCOLOR answer of the suite's white windows: after the framework's own
// handling, the chosen kinds of control get black text on a white background and the white
// stock brush; every other kind keeps the framework's brush. The composers colour only their
// static labels; the mail manager, its report and the contact dialog colour edits too.
#pragma once

#include "platform/afx/afxwin.h"

namespace veneer {

enum class WhiteCtlColor { kStatics, kEditsAndStatics };

// `window` is the dialog whose WM_CTLCOLOR this answers (its framework default runs first).
HBRUSH OnCtlColorWhite(CWnd& window, CDC* dc, CWnd* ctrl, UINT kind, WhiteCtlColor which);

// The answer of the skinned dialogs that keep the framework's brushes and only choose the text
// colour of their edits and statics.
HBRUSH OnCtlColorText(CWnd& window, CDC* dc, CWnd* ctrl, UINT kind, COLORREF text);

}  // namespace veneer
