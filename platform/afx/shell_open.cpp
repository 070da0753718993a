#include "platform/afx/shell_open.h"

#include <cstdint>
#include <string>

#include "platform/afx/msgbox.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"

namespace platform::afx {

bool ShellOpenForUser(HWND owner, LPCSTR file, LPCSTR parameters, LPCSTR failure) {
    if (!file || !*file) return false;
    if (reinterpret_cast<intptr_t>(::ShellExecuteA(owner, "open", file, parameters, nullptr, SW_SHOWNORMAL)) > 32)
        return true;
    std::string text;
    if (failure && *failure) {
        text = failure;
    } else if (parameters && *parameters) {
        text = "无法打开文件所在的文件夹。";
    } else {
        std::string shown = file;
        shown = shown.substr(0, shown.find('?'));
        text = "无法打开：" + shown + "\n请确认系统中已安装浏览器或打开方式。";
    }
    ::MessageBoxA(owner && ::IsWindow(owner) ? owner : nullptr, text.c_str(), "提示", MB_OK | MB_ICONWARNING);
    return false;
}

}  // namespace platform::afx
