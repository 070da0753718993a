/*
 * A static control that paints its own text and background and can act as a link. The setters
 * store colours, font fields and modes, and those that change the look end in Redraw, which leads
 * to OnPaint, where the stored state is turned into pixels. Font setters edit one shared LOGFONTA
 * and rebuild the font from it, so their effects add up. Text and window styles live in the window
 * itself, so setters for them need it to exist. A timer flips the flash phase, and a left click
 * either notifies the parent and observers or opens a web address.
 */
#include "letterbox/ui/hyperlink.h"

#include <algorithm>
#include <cstring>

#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"

namespace letterbox {

namespace {

constexpr UINT_PTR kFlashTimer = 1;
constexpr UINT kFlashMs = 500;
constexpr int kMaxBands = 100;

bool IsWebAddress(const std::string& s) {
    auto starts = [&](const char* p) {
        const size_t n = std::strlen(p);
        if (s.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

}  // namespace

BEGIN_MESSAGE_MAP(THyperLink, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
    ON_WM_SYSCOLORCHANGE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

THyperLink::THyperLink() : textColor_(GetSysColor(COLOR_WINDOWTEXT)) {
    defaultBrush_.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

THyperLink::~THyperLink() {
    if (m_hWnd && timerRunning_) ::KillTimer(m_hWnd, kFlashTimer);
}

// Starts from the font the control already has, so font settings made before the window is
// attached are replaced here.
void THyperLink::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    HFONT f = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    // WM_GETFONT answers null when the control draws with the system font.
    if (!f) f = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    ::GetObjectA(f, sizeof(logFont_), &logFont_);
    RecreateFont();
}

// The old font has to be released first, because a CFont object holds one handle at a time.
// OnPaint leaves the font deselected, so it can be deleted here.
void THyperLink::RecreateFont() {
    font_.DeleteObject();
    font_.CreateFontIndirect(&logFont_);
}

// Paints at once instead of waiting for the next WM_PAINT, then has the parent repaint the area
// the label covers.
void THyperLink::Redraw() {
    // A hidden label shows its settings when it is shown; nothing to paint before.
    if (!m_hWnd || !IsWindowVisible()) return;
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    CWnd* parent = GetParent();
    if (!parent) return;
    CRect rc;
    GetWindowRect(&rc);
    // GetWindowRect gives screen coordinates, while InvalidateRect expects the parent's client
    // coordinates.
    parent->ScreenToClient(&rc);
    parent->InvalidateRect(&rc, TRUE);
    parent->UpdateWindow();
}

THyperLink& THyperLink::SetBackColor(COLORREF color, COLORREF endColor, int gradient) {
    backColor_ = color;
    endColor_ = endColor;
    gradient_ = gradient;
    ownBrush_.DeleteObject();
    hasOwnBrush_ = false;
    // A gradient has no single brush, so hasOwnBrush_ stays false for it; OnPaint also falls back
    // to the button-face brush when creation fails.
    if (!gradient) hasOwnBrush_ = ownBrush_.CreateSolidBrush(color) != FALSE;
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetTextColor(COLORREF color) {
    textColor_ = color;
    Redraw();
    return *this;
}

// The text is kept by the window alone; without one the call changes nothing.
THyperLink& THyperLink::SetText(const char* text) {
    if (m_hWnd) {
        SetWindowText(text ? text : "");
        Redraw();
    }
    return *this;
}

THyperLink& THyperLink::SetBold(int on) {
    logFont_.lfWeight = on ? FW_BOLD : FW_NORMAL;
    RecreateFont();
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetFaceName(const char* face, BYTE charSet) {
    std::memset(logFont_.lfFaceName, 0, sizeof(logFont_.lfFaceName));
    // Copying one byte less than the cleared array keeps the name terminated; a longer name is
    // cut.
    if (face) std::strncpy(logFont_.lfFaceName, face, sizeof(logFont_.lfFaceName) - 1);
    logFont_.lfCharSet = charSet;
    RecreateFont();
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetUnderline(int on) {
    logFont_.lfUnderline = on ? 1 : 0;
    RecreateFont();
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetItalic(int on) {
    logFont_.lfItalic = on ? 1 : 0;
    RecreateFont();
    Redraw();
    return *this;
}

// CreatePointFont takes tenths of a point, so 9 becomes 90. The probe font is only measured: its
// height and width go into logFont_, while weight, slant and underline stay as they were.
THyperLink& THyperLink::SetPointSize(int points) {
    CFont probe;
    probe.CreatePointFont(points * 10, logFont_.lfFaceName);
    LOGFONTA measured{};
    probe.GetLogFont(&measured);
    logFont_.lfHeight = measured.lfHeight;
    logFont_.lfWidth = measured.lfWidth;
    RecreateFont();
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetSunken(int on) {
    if (m_hWnd) {
        ModifyStyleEx(on ? 0 : WS_EX_STATICEDGE, on ? WS_EX_STATICEDGE : 0, SWP_DRAWFRAME);
        Redraw();
    }
    return *this;
}

THyperLink& THyperLink::SetBorder(int on) {
    if (m_hWnd) {
        ModifyStyle(on ? 0 : WS_BORDER, on ? WS_BORDER : 0, SWP_DRAWFRAME);
        Redraw();
    }
    return *this;
}

THyperLink& THyperLink::SetTransparent(int on) {
    transparent_ = on;
    if (m_hWnd) ModifyStyleEx(0, WS_EX_TRANSPARENT);
    Redraw();
    return *this;
}

void THyperLink::KillFlash() {
    if (timerRunning_ && m_hWnd) KillTimer(kFlashTimer);
    timerRunning_ = 0;
}

THyperLink& THyperLink::FlashText(int on) {
    // Any running timer is stopped first, so switching between the two flash kinds starts again
    // from phase 0 with a full interval.
    KillFlash();
    if (on) {
        flashPhase_ = 0;
        timerRunning_ = m_hWnd && SetTimer(kFlashTimer, kFlashMs, nullptr) ? 1 : 0;
        flashKind_ = kFlashText;
    } else {
        flashKind_ = kNoFlash;
    }
    Redraw();
    return *this;
}

THyperLink& THyperLink::FlashBackground(int on) {
    KillFlash();
    if (on) {
        flashPhase_ = 0;
        timerRunning_ = m_hWnd && SetTimer(kFlashTimer, kFlashMs, nullptr) ? 1 : 0;
        flashKind_ = kFlashBackground;
    } else {
        flashKind_ = kNoFlash;
    }
    Redraw();
    return *this;
}

// SetLink and EnableMailLink write the same two fields, so the later call wins. SS_NOTIFY is
// needed because a static control without it lets mouse clicks fall through to the parent.
THyperLink& THyperLink::SetLink(int on, int notify) {
    linkKind_ = on ? kUrlLink : kNoLink;
    notify_ = notify;
    if (m_hWnd) ModifyStyle(on ? 0 : SS_NOTIFY, on ? SS_NOTIFY : 0);
    return *this;
}

THyperLink& THyperLink::EnableMailLink(int on, int notify) {
    linkKind_ = on ? kMailLink : kNoLink;
    notify_ = notify;
    if (m_hWnd) ModifyStyle(on ? 0 : SS_NOTIFY, on ? SS_NOTIFY : 0);
    return *this;
}

THyperLink& THyperLink::SetLinkCursor(HCURSOR cursor) {
    linkCursor_ = cursor;
    return *this;
}

THyperLink& THyperLink::SetText3D(int on, int raised) {
    text3D_ = on;
    raised_ = raised;
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetRotation(int degrees, int on) {
    // Windows counts these angles in tenths of a degree: 45 is stored as 450.
    logFont_.lfEscapement = degrees * 10;
    logFont_.lfOrientation = degrees * 10;
    rotation_ = on;
    RecreateFont();
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetText3DColor(COLORREF color) {
    text3DColor_ = color;
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetFont(const LOGFONTA& font) {
    logFont_ = font;
    RecreateFont();
    Redraw();
    return *this;
}

THyperLink& THyperLink::SetUrl(const char* url) {
    url_ = url ? url : "";
    return *this;
}

// Reports the background as done, because OnPaint fills it; erasing here as well would flicker.
BOOL THyperLink::OnEraseBkgnd(CDC*) { return TRUE; }

void THyperLink::OnTimer(UINT_PTR id) {
    if (id == kFlashTimer) {
        flashPhase_ = !flashPhase_;
        Redraw();
    }
    Default();
}

BOOL THyperLink::OnSetCursor(CWnd*, UINT, UINT) {
    if (linkCursor_) {
        ::SetCursor(linkCursor_);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

// A solid brush keeps the colour it was created with, so it is rebuilt for the new scheme.
void THyperLink::OnSysColorChange() {
    defaultBrush_.DeleteObject();
    defaultBrush_.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    Redraw();
}

void THyperLink::OnLButtonDown(UINT, CPoint) {
    // Notify mode comes before the link kind: such a label opens nothing itself, even with a URL
    // set. The parent has handled WM_NOTIFY before the observers' message is posted.
    if (notify_) {
        NMHDR nm{};
        nm.hwndFrom = m_hWnd;
        nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nm.code = kLinkNotifyCode;
        if (CWnd* parent = GetParent())
            ::SendMessageA(parent->m_hWnd, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        PostMsg(TMSG_CELL_CLICK, 0, reinterpret_cast<LPARAM>(this));
    } else if (linkKind_ == kUrlLink) {
        std::string target = url_;
        // Without a URL of its own the label's visible text serves as the address.
        if (target.empty()) {
            CString text;
            GetWindowText(text);
            target = static_cast<const char*>(text);
        }
        // Only a web address is handed to the desktop; a file, a program or another scheme is not.
        if (IsWebAddress(target)) platform::afx::ShellOpenForUser(m_hWnd, target.c_str());
    }
    // A mail link opens nothing: the suite hands no address to a mail handler.
    Default();
}

void THyperLink::FillGradient(CDC* dc, const CRect& rect, COLORREF from, COLORREF to, int bands) {
    const int width = rect.Width();
    // At least one pixel per band, so step never becomes 0; an empty rectangle draws nothing.
    bands = std::min(bands, width);
    if (bands <= 0) return;
    const int r0 = GetRValue(from), g0 = GetGValue(from), b0 = GetBValue(from);
    const int dr = GetRValue(to) - r0, dg = GetGValue(to) - g0, db = GetBValue(to) - b0;
    const int step = width / bands;
    for (int i = 0; i < bands; ++i) {
        const int left = rect.left + i * step;
        // The last band takes the rounding remainder: 250 pixels in 100 bands give a step of 2,
        // and the last band runs from 198 to 250.
        const int right = i == bands - 1 ? rect.right : left + step;
        // Runs from 0 to 256, so the first band has exactly the start colour and the last exactly
        // the end colour.
        const int f = bands > 1 ? i * 256 / (bands - 1) : 0;
        const COLORREF c = RGB(r0 + dr * f / 256, g0 + dg * f / 256, b0 + db * f / 256);
        dc->FillSolidRect(CRect(left, rect.top, right, rect.bottom), c);
    }
}

void THyperLink::OnPaint() {
    CPaintDC screen(this);
    CString text;
    GetWindowText(text);
    CRect client;
    GetClientRect(&client);

    CDC memory;
    CBitmap bitmap;
    CDC* dc = &screen;
    CBitmap* oldBitmap = nullptr;
    // Drawing goes to a bitmap and reaches the screen in one copy. A transparent label, or a
    // failure to create the bitmap, draws straight to the screen.
    if (!transparent_ && memory.CreateCompatibleDC(&screen) &&
        bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height())) {
        oldBitmap = memory.SelectObject(&bitmap);
        dc = &memory;
    }
    // Saved after the bitmap is selected, so RestoreDC drops the font and colours but keeps the
    // bitmap in place for the copy.
    const int saved = dc->SaveDC();
    if (!transparent_) {
        if (gradient_) FillGradient(dc, client, backColor_, endColor_, kMaxBands);
        else dc->FillRect(&client, hasOwnBrush_ ? &ownBrush_ : &defaultBrush_);
    }
    COLORREF ink = textColor_;
    // In the second phase the text takes the solid background colour and vanishes; over a gradient
    // or the default background it turns black.
    if (flashKind_ == kFlashText && flashPhase_) ink = hasOwnBrush_ ? backColor_ : RGB(0, 0, 0);
    dc->SetTextColor(ink);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&font_);

    const DWORD style = GetStyle();
    UINT flags = 0;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: flags = DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: flags = DT_RIGHT | DT_WORDBREAK; break;
        case SS_LEFTNOWORDWRAP: flags = DT_LEFT; break;
        default: flags = DT_LEFT | DT_WORDBREAK; break;
    }
    const std::string body = static_cast<const char*>(text);
    if (body.find('\t') != std::string::npos) flags |= DT_EXPANDTABS;
    // Replaces the flags chosen above. DT_VCENTER works only with a single line, so text with line
    // breaks is centred horizontally only.
    if (style & SS_CENTERIMAGE) flags = body.find("\r\n") == std::string::npos ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_CENTER;

    if (rotation_) {
        dc->SetTextAlign(TA_BASELINE | TA_CENTER);
        // With the origin in the middle of the label, text drawn at 0,0 turns about that point;
        // the angle itself is in the font.
        const CPoint origin = dc->SetViewportOrg(client.Width() / 2, client.Height() / 2);
        dc->TextOut(0, 0, text);
        dc->SetViewportOrg(origin);
    } else {
        CRect box = client;
        dc->DrawText(text, &box, flags);
        if (text3D_) {
            box = client;
            box.OffsetRect(raised_ ? 1 : -1, raised_ ? 1 : -1);
            dc->SetTextColor(text3DColor_);
            dc->DrawText(text, &box, flags);
        }
    }
    dc->RestoreDC(saved);
    if (dc == &memory) {
        screen.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back before both are destroyed.
        memory.SelectObject(oldBitmap);
    }
}

}  // namespace letterbox
