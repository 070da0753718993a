// The framework's control classes over the controls of this layer, for code that includes the
// framework headers: edit, static, button, list box, combo box, scroll bar, tree, spin button.
#pragma once

#include "platform/afx/afxwin.h"

#include "platform/afx/cedit.h"
#include "platform/afx/clists.h"
#include "platform/afx/crichedit.h"
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

PLATFORM_PUBLIC_END
