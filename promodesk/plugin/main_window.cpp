#include "promodesk/plugin/main_window.h"

#include <string>

#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/main_window_hook.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

constexpr COLORREF kBody = RGB(0xF4, 0xF8, 0xFD);

}  // namespace

TDlgMarketing::TDlgMarketing() : veneer::TDialog(IDD_MARKETING_CLASS, nullptr) {}

TDlgMarketing::~TDlgMarketing() {
    RemoveMainWindowHook(this);
    if (m_hWnd) DestroyWindow();
}

bool TDlgMarketing::CreateMain() {
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    SetSizeBand(2, 2, 2, 2);
    return Create(IDD_MARKETING, CWnd::GetDesktopWindow()) && m_hWnd;
}

BOOL TDlgMarketing::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    InstallMainWindowHook(this);  // removed by the destructor
    SetBkgnd(kBody);
    return TRUE;
}

void TDlgMarketing::OnCancel() { ShowWindow(SW_HIDE); }
void TDlgMarketing::OnOK() {}

const char* TDlgMarketing::PageName(int code) {
    static const char* const names[] = {"搜索营销", "商贸营销", "微博营销", "新闻营销", "商务应用", "营销指数检测", "网站诊断"};
    return code >= 0 && code < 7 ? names[code] : "";
}

int TDlgMarketing::PageOfBuiltinCall(int code) {
    switch (code) {
        case 30000: return 0;
        case 30001: return 1;
        case 30002: return 2;
        case 30003: return 4;
        case 30010: return 5;
        case 30011: return 6;
        default: return -1;
    }
}

void TDlgMarketing::ShowPage(int code) {
    if (code < 0 || code > 6 || !m_hWnd) return;
    page_ = code;
    veneer::TFont font = veneer::SongFont(12, RGB(0x1E, 0x50, 0x96), true);
    CRect client;
    GetClientRect(&client);
    TDrawText(PageName(code), CRect(16, 12, client.right - 16, 40), &font);
    Invalidate(FALSE);
    if (IsIconic())
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    else
        ShowWindow(SW_SHOW);
    SetForegroundWindow();
}

void TDlgMarketing::OnBuiltinCall(int code) {
    const int page = PageOfBuiltinCall(code);
    if (page >= 0) ShowPage(page);
}

void TDlgMarketing::NotifyAudit(int, int) {
    // The search start page marks the product's row once it is built.
}

void TDlgMarketing::RouteEngineEvent(int, int, MKT_EVENT_VALUE) {
    // The module pages take their events once they are built.
}

}  // namespace promodesk
