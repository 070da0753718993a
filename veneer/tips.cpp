#include "veneer/tips.h"

#include <algorithm>
#include <cstring>

#include "veneer/veneer_app.h"

IMPLEMENT_DYNAMIC(TDlgTips, CDialog)

BEGIN_MESSAGE_MAP(TDlgTips, veneer::TDialog)
    ON_WM_PAINT()
    ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

namespace {

constexpr int kLineHeight = 15;
constexpr int kMinHeight = 28;
constexpr int kTipWidth = 1600;
constexpr int kPointerGap = 4;  // between a tip moved above the pointer and the pointer

}  // namespace

TDlgTips::TDlgTips(CWnd* parent) : veneer::TDialog(IDD_VNR_TIPS, parent) {
    m_tFont.size = 12;
    std::strcpy(m_tFont.face, "宋体");
}

TDlgTips::~TDlgTips() { EraseTips(); }

bool TDlgTips::CreateThemed(const char* theme, CWnd* owner) {
    tagTDLG_TYPE type{};
    type.round = 1;
    type.frame = 1;
    SetType(&type);
    TSet("theme", theme);
    SetSizeBand(4, 4, 4, 4);
    SetShadowBg("bg_tips_shadow_frame.png");
    // The template is this library's own, whichever module asks.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(veneer::LibraryInstance());
    const bool made = Create(IDD_VNR_TIPS, owner) && GetSafeHwnd();
    AfxSetResourceHandle(previous);
    if (made) ShowWindow(SW_HIDE);
    return made;
}

void TDlgTips::OnPaint() { veneer::TDialog::OnPaint(); }

// A tip below a control near the screen's bottom would open under the task bar or off the
// screen: one that would run off the bottom goes above the pointer (which hovers the control
// it explains) and is then held inside the work area, so it never covers the pointer.
void TDlgTips::OnWindowPosChanging(WINDOWPOS* pos) {
    veneer::TDialog::OnWindowPosChanging(pos);
    if ((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE)) return;
    CRect now;
    GetWindowRect(&now);
    int x = (pos->flags & SWP_NOMOVE) ? now.left : pos->x;
    int y = (pos->flags & SWP_NOMOVE) ? now.top : pos->y;
    const int w = (pos->flags & SWP_NOSIZE) ? now.Width() : pos->cx;
    const int h = (pos->flags & SWP_NOSIZE) ? now.Height() : pos->cy;
    RECT work{};
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left) return;
    if (y + h > work.bottom) {
        POINT pointer{};
        if (::GetCursorPos(&pointer)) y = std::min(y, static_cast<int>(pointer.y)) - h - kPointerGap;
    }
    // A tip wider or taller than the work area keeps where its caller put it along that side:
    // the caller knows which end of its text matters.
    if (w <= work.right - work.left) x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    if (h <= work.bottom - work.top) y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    if (x == now.left && y == now.top && (pos->flags & SWP_NOMOVE)) return;
    pos->x = x;
    pos->y = y;
    pos->flags &= ~SWP_NOMOVE;
}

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
    // 28 pixels hold one line with room around it, and each further line adds its own 15: a
    // height of 15 a line for two lines and more left no room, so the last line lost its
    // bottom under the caption's offset.
    const int breaks = static_cast<int>(std::count(text, text + std::strlen(text), '\r'));
    const int height = kMinHeight + kLineHeight * breaks;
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
