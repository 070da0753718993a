// The shell's "open": a web address goes to the desktop's URL handler, and Explorer's
// "/select,<path>" shows an existing file in a file manager. Programs are always started with an
// argument vector, never through a shell; nothing else is opened.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

// ShellExecute results: above 32 is success.
#ifndef SE_ERR_NOASSOC
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
#endif

// `operation` null or "open" (any case). Accepted, with the text in code page 936:
//  - `file` an http:// or https:// address (no blanks or control characters): opened with the
//    desktop's URL handler ("xdg-open <address>");
//  - `file` "explorer.exe" (or "explorer", any folder and case) with `parameters`
//    "/select,<path>" of an existing file: the file is shown selected by a file manager that can
//    (nautilus, dolphin "--select"), else its folder is opened;
//  - `file` the path of an existing picture (PNG, JPEG, GIF, BMP or ICO by its first bytes, and
//    a picture's extension: .png .jpg .jpeg .jpe .gif .bmp .dib .ico, any case), no parameters:
//    shown by the desktop's viewer ("xdg-open <absolute path>"). Other local files are refused:
//    a desktop opener picks its handler by the name and may run what it opens.
// Result: a value above 32 when started; SE_ERR_FNF for a missing file, SE_ERR_NOASSOC when no
// opener is installed (xdg-open, found in the program folder or on PATH), when the opener ends
// with a non-zero status within three seconds (no handler for the target), and for everything
// refused (other verbs and schemes, local files and programs, mailto:, options),
// SE_ERR_ACCESSDENIED when the opener cannot be started. The call waits up to those three
// seconds for the opener's verdict; one still running then counts as started. A missing,
// unstartable or failing opener, also one that fails later, writes a warning line
// (platform::Report) naming the address by its scheme and host only. `hwnd`, `directory` and
// `showCmd` are ignored.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT showCmd);
#define ShellExecute ShellExecuteA

namespace platform::ui::testing {

// While set, ShellExecuteA hands the program and its argument vector (UTF-8) here instead of
// starting it; the result is then as if it had started when the hook returns true, and as if
// it could not be started (SE_ERR_ACCESSDENIED) when it returns false. A hook that returns
// nothing always starts.
using ShellLaunchHook = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;
void SetShellLaunchHook(ShellLaunchHook hook);
template <class Hook>
    requires std::is_invocable_v<Hook&, const std::string&, const std::vector<std::string>&> &&
             std::is_void_v<std::invoke_result_t<Hook&, const std::string&, const std::vector<std::string>&>>
void SetShellLaunchHook(Hook hook) {
    SetShellLaunchHook(ShellLaunchHook(
        [hook = std::move(hook)](const std::string& program, const std::vector<std::string>& args) mutable {
            hook(program, args);
            return true;
        }));
}

}  // namespace platform::ui::testing

PLATFORM_PUBLIC_END
