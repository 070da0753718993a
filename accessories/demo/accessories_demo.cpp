// accessories_demo <program folder> <pictures folder>: a stand-in chat window that creates the
// transfer list and the emoticon picker from the program folder's modules, as the chat window
// does, fills the list with a few transfers, and saves both as transfer_list.png and
// emoticon_picker.png. The unattended run (run.sh) uses it until the chat window shows them.
#include <cstdio>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "platform/afx/winapp.h"
#include "platform/base/paths.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/draw.h"
#include "veneer/skin_misses.h"
#include "veneer/tdialog.h"
#include "veneer/veneer_app.h"

namespace {

constexpr UINT kDemoTemplate = 30990;
constexpr UINT_PTR kCaptureTimer = 1;
constexpr UINT kCaptureDelayMs = 1500;  // time for both windows to be drawn and the preview to play
// As large as the list with its three transfers and a margin, the list taking the whole room:
// a larger window showed the list as a strip beside empty ground, its last row cut by the list's
// edge.
constexpr int kMargin = 12, kWidth = 150 + 2 * kMargin, kHeight = 3 * 80 + 2 * kMargin;

bool SavePicture(HWND hwnd, const std::string& path) {
    std::vector<uint32_t> argb;
    SIZE size{};
    if (!hwnd || !::IsWindowVisible(hwnd) || !platform::ui::CaptureWindow(hwnd, argb, &size)) return false;
    return platform::gfx::SaveOpaqueArgbPngNative(argb, size.cx, size.cy, path);
}

class TDemoChat : public veneer::TDialog {
public:
    explicit TDemoChat(std::string shots) : veneer::TDialog(kDemoTemplate, nullptr), m_strShots(std::move(shots)) {}
    ~TDemoChat() override {
        for (_HPLUGIN* h : {m_pList, m_pPicker})
            if (h) FrmReleasePlugin(h);
        if (GetSafeHwnd()) DestroyWindow();
    }

    BOOL OnInitDialog() override {
        veneer::TDialog::OnInitDialog();
        SetWindowPos(nullptr, 120, 80, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        SetBkgnd(RGB(236, 243, 251));
        return TRUE;
    }

    // The chat window's side of both plug-ins: created with this window as parent, then commanded.
    bool Populate() {
        m_pList = FrmCreatePlugin("ferryboard", "TTsfList", nullptr, GetSafeHwnd());
        m_pPicker = FrmCreatePlugin("smileys", "TExpress", nullptr, GetSafeHwnd());
        if (!m_pList || !m_pList->hWnd || !m_pPicker || !m_pPicker->hWnd) return false;
        // ferryboard's list is (h - y - 180) high.
        const std::string size = std::to_string(kMargin) + ";" + std::to_string(kMargin) + ";" +
                                 std::to_string(kHeight - kMargin + 180);
        FrmCallPlugin(m_pList, "onsize", size.c_str());
        const char* commands[][2] = {
            {"onadd", "D:\\share\\报价单.doc;1;77"},
            {"onadd", "/home/zhangwei/photos/展会;2024.jpg;0;78"},
            {"onspeed", "78;52310"},
            {"onpercent", "78;45"},
            {"onadd", "/home/zhangwei/产品目录.pdf;0;79"},
            {"onspeed", "79;860"},
            {"onpercent", "79;80"},
        };
        for (const auto& c : commands) FrmCallPlugin(m_pList, c[0], c[1]);
        CRect window;
        GetWindowRect(&window);
        const std::string at = std::to_string(window.left + 12) + ";" + std::to_string(window.bottom - 40);
        FrmCallPlugin(m_pPicker, "onposition", at.c_str());
        SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
        return true;
    }

    int result = 1;

protected:
    afx_msg void OnTimer(UINT_PTR id) {
        if (id != kCaptureTimer) return;
        KillTimer(id);
        bool ok = true;
        for (const auto& [hwnd, name] : {std::pair{m_pPicker->hWnd, "emoticon_picker.png"},
                                         std::pair{GetSafeHwnd(), "transfer_list.png"}}) {
            const std::string path = m_strShots + "/" + name;
            if (SavePicture(hwnd, path)) {
                std::printf("accessories_demo: screenshot %s\n", path.c_str());
            } else {
                std::fprintf(stderr, "accessories_demo: the screenshot %s could not be written\n", path.c_str());
                ok = false;
            }
        }
        std::fflush(stdout);
        result = ok ? 0 : 1;
        ::PostQuitMessage(result);
    }
    DECLARE_MESSAGE_MAP()

private:
    std::string m_strShots;
    _HPLUGIN* m_pList = nullptr;
    _HPLUGIN* m_pPicker = nullptr;
};

BEGIN_MESSAGE_MAP(TDemoChat, veneer::TDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: accessories_demo <program folder> <pictures folder>\n");
        return 2;
    }
    platform::SetProgramFolderOverride(argv[1]);
    if (!platform::ui::StartModuleApps(veneer::LibraryInstance())) return 1;
    VnrInitialize(0);
    platform::ui::DialogTemplate chat;
    chat.style = WS_POPUP | WS_CLIPCHILDREN;
    platform::ui::RegisterDialogTemplate(kDemoTemplate, chat);
    int code = 1;
    {
        TDemoChat window(argv[2]);
        if (window.Create(kDemoTemplate, nullptr)) {
            window.ShowWindow(SW_SHOW);
            if (window.Populate()) {
                MSG msg;
                while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageA(&msg);
                }
                code = window.result;
            } else {
                std::fprintf(stderr, "accessories_demo: ferryboard or smileys is missing from %s\n", argv[1]);
            }
        }
    }
    FrmUnloadModules();
    VnrUninitialize();
    platform::ui::StopModuleApps(veneer::LibraryInstance());
    if (!veneer::ReportMissedSkinPictures(argv[2], "accessories_demo") && code == 0) code = 1;
    return code;
}
