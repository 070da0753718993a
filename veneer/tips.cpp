#include "veneer/tips.h"

#include <algorithm>
#include <cstring>

#include "veneer/veneer_app.h"

IMPLEMENT_DYNAMIC(TDlgTips, CDialog)

BEGIN_MESSAGE_MAP(TDlgTips, veneer::TDialog)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr int kLineHeight = 15;
constexpr int kMinHeight = 28;
constexpr int kTipWidth = 1600;

}  // namespace

TDlgTips::TDlgTips(CWnd* parent) : veneer::TDialog(IDD_VNR_TIPS, parent) {
    m_tFont.size = 12;
    std::strcpy(m_tFont.face, "宋体");
}

TDlgTips::~TDlgTips() { EraseTips(); }

void TDlgTips::OnPaint() { veneer::TDialog::OnPaint(); }

BOOL TDlgTips::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    SetBkgnd(RGB(255, 255, 0));
    m_tFont = veneer::TFont{};
    m_tFont.size = 9;
    std::strcpy(m_tFont.face, "宋体");
    m_tFormat = veneer::TStrFormat{4100, 0, 1};
    Invalidate(TRUE);
    return TRUE;
}

int TDlgTips::SetTips(const char* text) {
    CDC* dc = GetSafeHwnd() ? GetWindowDC() : nullptr;
    if (!dc) return 1;
    if (!text) text = "";
    int measured[2] = {0, 0};
    MeasureStr(dc->m_hDC, text, &m_tFont, &m_tFormat, measured);
    const int lines = 1 + static_cast<int>(std::count(text, text + std::strlen(text), '\r'));
    const int height = std::max(kLineHeight * lines, kMinHeight);
    SetWindowPos(nullptr, 0, 0, measured[0] + 6, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EraseTips();
    CreateTips(CRect(0, 0, kTipWidth, height), text);
    ReleaseDC(dc);
    Invalidate(TRUE);
    return 1;
}

veneer::TCtrl* TDlgTips::CreateTips(CRect rect, const char* text) {
    if (!m_pTip) {
        m_pTip = std::make_unique<veneer::TCtrl>();
        m_pTip->Create(rect, this, veneer::TCTRL_PASSIVE);
        m_pTip->SetText(text, &m_tFont, &m_tFormat);
        m_pTip->SetTextType(0);
    }
    return m_pTip.get();
}

int TDlgTips::EraseTips() {
    if (m_pTip) {
        m_pTip->Unadvise(this);
        m_pTip.reset();
    }
    return 1;
}
