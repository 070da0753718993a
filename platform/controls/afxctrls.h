// The framework's control classes over the controls of this layer, for code that includes the
// framework headers: edit, static, button, list box, combo box, scroll bar, tree, spin button.
#pragma once

#include "platform/ui/afxwin.h"

#include "platform/controls/cedit.h"
#include "platform/controls/clists.h"
#include "platform/controls/crichedit.h"
