// The open and save dialogs as the platform shows them when no test script answers, and the
// path pieces the common dialog functions share with them.
#pragma once

#include <string>
#include <string_view>

#include "platform/afx/commdlg.h"

namespace platform::afx::detail {

// Shows the file dialog for `request` (its kind, flags, filters, filter index, initial file and
// folder, default extension); true with the chosen path in request.paths and the filter then
// selected in request.filterIndex, false when cancelled.
bool RunFileChooser(platform::ui::testing::CommonDialogRequest& request);

// Where the name starts in a code page 936 path: after its last '/' or '\\', where a backslash
// byte that ends a two-byte character separates nothing.
size_t NameStart(std::string_view cp936Path);

// Appends ".ext" (the first three characters of `defaultExt`, without a leading dot) to a path
// whose name has no extension; a default with wildcards ("*.*") appends nothing.
std::string WithDefaultExtension(const std::string& path, const std::string& defaultExt);

// The folder of the last path a file dialog gave back in this process (native), for dialogs
// that are given no folder of their own.
void RememberChosenFolder(const std::string& cp936Path);

}  // namespace platform::afx::detail
