/*
 * Opens a file or web address through ShellExecuteA and shows a warning box when that fails. Web
 * addresses must first pass a scheme check, then take the same path as files. Null or empty input
 * returns false before any box is shown.
 */
#include "platform/afx/shell_open.h"

#include <cstdint>
#include <string>

#include "platform/afx/msgbox.h"
#include "platform/base/text_case.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"

namespace platform::afx {

namespace {

// The caller's own text wins; parameters without one mean a file was to be shown in its folder. An
// owner window that no longer exists is replaced by none.
void TellFailure(HWND owner, LPCSTR file, LPCSTR parameters, LPCSTR failure) {
    std::string text;
    if (failure && *failure) {
        text = failure;
    } else if (parameters && *parameters) {
        text = "无法打开文件所在的文件夹。";
    } else {
        std::string shown = file;
        // Without a '?' find gives npos and the whole string stays; "a/b?c=1" is shown as "a/b".
        shown = shown.substr(0, shown.find('?'));
        text = "无法打开：" + shown + "\n请确认系统中已安装浏览器或打开方式。";
    }
    ::MessageBoxA(owner && ::IsWindow(owner) ? owner : nullptr, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
}

}  // namespace

bool ShellOpenForUser(HWND owner, LPCSTR file, LPCSTR parameters, LPCSTR failure) {
    if (!file || !*file) return false;
    // ShellExecuteA returns a number dressed as a handle: values above 32 mean success.
    if (reinterpret_cast<intptr_t>(::ShellExecuteA(owner, "open", file, parameters, nullptr, SW_SHOWNORMAL)) > 32)
        return true;
    TellFailure(owner, file, parameters, failure);
    return false;
}

bool OpenWebAddressForUser(HWND owner, LPCSTR address, LPCSTR failure) {
    if (!address || !*address) return false;
    if (!platform::StartsWithNoCase(address, "http://") && !platform::StartsWithNoCase(address, "https://")) {
        TellFailure(owner, address, nullptr, failure);
        return false;
    }
    return ShellOpenForUser(owner, address, nullptr, failure);
}

}  // namespace platform::afx
