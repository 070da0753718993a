/*
 * Shows a dialog's shadow by handing a ready picture DC to UpdateLayeredWindow. OnInitDialog reads
 * the theme property, loads the picture and resolves the system functions, then draws for the
 * first time; each later size change restores the background and draws again. Properties and
 * picture name must be set before creation, as nothing here rereads them.
 */
#include "veneer/shadow.h"

#include <cstdio>
#include <cstring>

#include "corekit/text_helpers.h"
#include "platform/afx/msgbox.h"
#include "veneer/skin.h"

namespace {

constexpr int kThemeLimit = 260;  // a longer theme property is treated as absent

}  // namespace

BEGIN_MESSAGE_MAP(TDlgShadow, CDialog)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TDlgShadow::TDlgShadow(CWnd* parent) : CDialog(12001, parent) {}

TDlgShadow::~TDlgShadow() {
    if (m_hUser32) FreeLibrary(m_hUser32);
    m_hUser32 = nullptr;
}

void TDlgShadow::SetPicture(const char* name) {
    if (!name) name = "";
    std::snprintf(m_szPicture, 260, "%s", name);
}

int TDlgShadow::OnCreate(LPCREATESTRUCTA cs) {
    (void)cs;
    if (Default() == -1) return -1;
    int topmost = 0;
    if (TGetInt("topmost", &topmost) && topmost == 1) {
        CRect rc;
        GetWindowRect(&rc);
        // Passing the current rectangle back changes only the stacking order, and the window is
        // not activated.
        SetWindowPos(&wndTopMost, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOACTIVATE);
    }
    return 0;
}

BOOL TDlgShadow::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    // Only drawn around its dialog: never activated, never offered in a window list.
    ModifyStyleEx(0, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    SetHost(GetWindowDC(), this);

    char theme[kThemeLimit + 1] = {};
    // A theme of 259 characters is kept; one of 260 becomes an empty string, as does a missing
    // one.
    if (!TGet("theme", theme, sizeof(theme)) || std::strlen(theme) >= kThemeLimit) theme[0] = '\0';
    SetBkgnd(veneer::SkinPicturePath(m_szPicture, theme), 255, 0, 0);
    ClipOrgDC();

    m_hUser32 = LoadLibraryA("User32.DLL");
    if (m_hUser32) {
        m_pfnUpdateLayeredWindow =
            reinterpret_cast<UpdateLayeredWindowFn>(GetProcAddress(m_hUser32, "UpdateLayeredWindow"));
        m_pfnSetLayeredWindowAttributes = reinterpret_cast<SetLayeredWindowAttributesFn>(
            GetProcAddress(m_hUser32, "SetLayeredWindowAttributes"));
    }
    // Initialisation goes on after the message; UpdateLayered then returns without drawing.
    if (!m_pfnUpdateLayeredWindow) AfxMessageBox("error:UpdateLayeredWindow operation system not support!");
    if (!m_pfnSetLayeredWindowAttributes)
        AfxMessageBox("error:SetLayeredWindowAttributes operation system not support!");
    UpdateLayered();
    return TRUE;
}

void TDlgShadow::UpdateLayered() {
    // A size message arriving before OnInitDialog has resolved the function ends here.
    if (!m_hWnd || !::IsWindow(m_hWnd) || !m_pfnUpdateLayeredWindow || !m_pCurDC || !m_pCurDC->m_hDC) return;
    CRect rc;
    GetWindowRect(&rc);
    POINT dst{rc.left, rc.top};
    SIZE size{rc.Width(), rc.Height()};
    POINT src{0, 0};
    CDC* dc = GetWindowDC();
    // The constant alpha in m_blend is 255, so the picture's own alpha alone sets the
    // translucency.
    m_pfnUpdateLayeredWindow(m_hWnd, dc ? dc->m_hDC : nullptr, &dst, &size, m_pCurDC->m_hDC, &src, 0, &m_blend,
                             ULW_ALPHA);
    if (dc) ReleaseDC(dc);
}

void TDlgShadow::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RestoreRect();
    RestoreBg();
    UpdateLayered();
}

void TDlgShadow::OnPaint() {
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(&ps);
    if (dc && m_pCurDC && m_pCurDC->m_hDC) {
        CRect rc;
        GetClientRect(&rc);
        dc->BitBlt(0, 0, rc.Width(), rc.Height(), m_pCurDC, 0, 0, SRCCOPY);
    }
    // Runs even when nothing was copied, since an unfinished paint would leave the window invalid.
    EndPaint(&ps);
}

BOOL TDlgShadow::OnEraseBkgnd(CDC* dc) {
    (void)dc;
    return TRUE;
}

void TDlgShadow::OnLButtonDown(UINT flags, CPoint point) {
    (void)flags;
    (void)point;
    // SC_MOVE + 2 is 0xF012, which starts a mouse drag as if a caption had been pressed.
    SendMessage(WM_SYSCOMMAND, SC_MOVE + 2, 0);
}

BOOL TDlgShadow::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
