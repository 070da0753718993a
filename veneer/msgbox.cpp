#include "veneer/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "corekit/text_helpers.h"
#include "platform/afx/winapp.h"
#include "platform/base/codepage.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/draw.h"
#include "veneer/fixed_text.h"
#include "veneer/skin.h"
#include "veneer/veneer_app.h"

namespace {

constexpr int kBoxWidth = 340;
constexpr int kBoxHeight = 170;
constexpr int kButtonTop = 142;
constexpr int kCaptionLimit = 256;  // a caption keeps at most 255 bytes
constexpr int kPathSize = 1024;
const char* const kLayout = "msgbox";
const char* const kTitle = "提示";

std::mutex g_scriptLock;
std::function<int(const veneer::testing::MsgBoxRequest&)> g_script;

}  // namespace

BEGIN_MESSAGE_MAP(TDlgMsgBox, veneer::TDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgMsgBox::TDlgMsgBox(const char* text, int type, CWnd* parent, const char* okCaption, const char* cancelCaption)
    : veneer::TDialog(IDD_VNR_MSGBOX, parent), m_nType(type) {
    if (okCaption) m_strOk = okCaption;
    if (cancelCaption) m_strCancel = cancelCaption;
    char theme[1024] = {};
    GetTheme(theme, sizeof(theme));
    TSet("theme", theme);
    tagTDLG_TYPE skinType;
    if (GetDlgType(kLayout, &skinType, theme)) SetType(&skinType);
    SetShadowBg("bg_shadow_frame.png");
    const std::string message = veneer::CutGbkText(text, sizeof(m_szText) - 1);
    std::memcpy(m_szText, message.c_str(), message.size() + 1);
}

void TDlgMsgBox::OnClose() {
    Default();
    OnCancel();
}

void TDlgMsgBox::OnDestroy() { veneer::TDialog::OnDestroy(); }

BOOL TDlgMsgBox::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowText("__lmr_module_dialog_windows_name__");
    // That text is how the suite finds an open box; the user sees the box's own title.
    platform::ui::SetDisplayTitle(m_hWnd, kTitle);
    // Black shows wherever the pictures are transparent.
    m_nMode = BG_PICTURE;
    m_clrBkgnd = RGB(0, 0, 0);

    char theme[1024] = {};
    TGet("theme", theme, sizeof(theme));

    m_btnClose.Create(CRect(296, 0, 340, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(m_btnClose, "window_close", theme);

    veneer::TFont titleFont;
    titleFont.size = 11;
    titleFont.color = RGB(255, 255, 255);
    std::strcpy(titleFont.face, "宋体");
    veneer::TStrFormat plain{4, 0, 0};
    m_lblTitle.Create(CRect(4, 2, 100, 30), this, veneer::TCTRL_PASSIVE);
    m_lblTitle.SetText(kTitle, &titleFont, &plain);

    CPoint iconPos;
    CSize iconSize;
    GetCtrlPos(kLayout, "lbl_icon", &iconPos, theme);
    GetCtrlSize(kLayout, "lbl_icon", &iconSize, theme);
    m_lblIcon.Create(CRect(iconPos, iconSize), this, veneer::TCTRL_PASSIVE);
    char icon[kPathSize] = {};
    if (GetCtrlNormal1(kLayout, "lbl_icon", icon, sizeof(icon), theme)) {
        // A "a.png;b.png;c.png" entry: the first picture.
        if (char* end = std::strchr(icon, ';')) *end = '\0';
        m_lblIcon.SetImage(icon, veneer::TIMG_ICON, 0);
    }

    veneer::TFont textFont;
    textFont.size = 12;
    std::strcpy(textFont.face, "宋体");
    GetCtrlFont(kLayout, "lbl_text", &textFont, 0, theme);
    CPoint textPos;
    CSize textSize;
    GetCtrlPos(kLayout, "lbl_text", &textPos, theme);
    GetCtrlSize(kLayout, "lbl_text", &textSize, theme);
    CSize layoutSize(kBoxWidth, kBoxHeight);
    if (!GetDlgSize(kLayout, &layoutSize, theme) || layoutSize.cx <= 0) layoutSize = CSize(kBoxWidth, kBoxHeight);
    // The label never reaches past the box: a wider message wraps inside the skin's text area.
    const int maxWidth = std::max(1, std::min<int>(textSize.cx > 0 ? textSize.cx : layoutSize.cx - textPos.x,
                                                   layoutSize.cx - textPos.x));
    const int wanted = static_cast<int>(std::strlen(m_szText) / 2) * (textFont.size + 4) + 12;
    const int width = std::min(wanted, maxWidth);
    const int left = std::max<int>((layoutSize.cx - width) / 2, textPos.x);
    // A message of more lines than the room above the buttons makes the box taller, as far as
    // the work area goes: cut, it lost its last lines, which are often the advice what to do.
    int grow = 0;
    int maxHeight = std::max(textFont.size, kButtonTop - 4 - (textPos.y + 2));
    if (wanted > maxWidth) {
        RECT work{};
        const bool hasWork = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && work.bottom > work.top;
        const int room = hasWork ? std::max(0, static_cast<int>(work.bottom - work.top) - kBoxHeight) : 0;
        grow = std::min(room, std::max(0, TTextLabel::WrappedHeight(m_szText, textFont, width) - maxHeight));
        maxHeight += grow;
    }
    const int height = kBoxHeight + grow;
    const int buttonTop = kButtonTop + grow;

    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        SetWindowPos(&wndTopMost, 0, 0, kBoxWidth, height, SWP_NOMOVE | SWP_SHOWWINDOW);
    CRect rc;
    GetWindowRect(&rc);
    MoveWindow(rc.left, rc.top, kBoxWidth, height, FALSE);
    // Over the window it speaks for (inside the work area), where the user looks: two
    // programs' boxes no longer open one on the other at the screen's centre. Without an owner
    // that shows, the work area's centre.
    CenterWindow();
    PaintRectangle(CRect(0, 0, kBoxWidth, height), veneer::SkinPicturePath("msgbox_bg.png", theme), 255);

    m_lblText.Create(CRect(left, textPos.y, left + width, textPos.y + textSize.cy + grow), this, veneer::TCTRL_PASSIVE);
    if (wanted <= maxWidth) {
        m_lblText.SetText(m_szText, &textFont, &plain);
    } else {
        m_lblText.SetWrappedText(m_szText, textFont, maxHeight);
    }
    m_lblText.SetTextType(0);

    const std::string okText = veneer::CutGbkText(m_strOk.IsEmpty() ? "确定" : static_cast<const char*>(m_strOk), kCaptionLimit - 1);
    const std::string cancelText =
        veneer::CutGbkText(m_strCancel.IsEmpty() ? "取消" : static_cast<const char*>(m_strCancel), kCaptionLimit - 1);
    const CString normal = veneer::SkinPicturePath("msg_but_normal.png", theme);
    const CString hover = veneer::SkinPicturePath("msg_but_hover.png", theme);
    const CString clicked = veneer::SkinPicturePath("msg_but_clicked.png", theme);
    veneer::TStrFormat centred{4100, 1, 3};
    auto makeButton = [&](veneer::TCtrl& button, CRect rect, const char* skinName, const std::string& caption) {
        veneer::TFont font;
        font.size = 12;
        std::strcpy(font.face, "宋体");
        GetCtrlFont(kLayout, skinName, &font, 0, theme);
        button.Create(rect, this, veneer::TCTRL_PUSH);
        button.SetImage(normal, veneer::TIMG_NORMAL, 0);
        button.SetImage(hover, veneer::TIMG_HOVER, 0);
        button.SetImage(clicked, veneer::TIMG_CLICKED, 0);
        button.SetText(caption.c_str(), &font, &centred);
    };
    if (m_nType == 1 || m_nType == VNR_MSGBOX_OKCANCEL_KEEP) {
        makeButton(m_btnOk, CRect(70, buttonTop, 155, buttonTop + 21), "btn_ok", okText);
        makeButton(m_btnCancel, CRect(195, buttonTop, 280, buttonTop + 21), "btn_cancel", cancelText);
    } else {
        makeButton(m_btnOk, CRect(138, buttonTop, 223, buttonTop + 21), "btn_ok", okText);
    }
    // The keyboard comes to a button, marked, as the box opens: what Enter does shows. A question
    // whose OK gives something up opens on Cancel, the safe answer: with no button marked, the
    // first Tab marked OK, and Tab + Enter meant for Cancel lost the mail.
    SetDefaultCtrl(m_nType == VNR_MSGBOX_OKCANCEL_KEEP ? &m_btnCancel : &m_btnOk);

    Invalidate(TRUE);
    return TRUE;
}

int TDlgMsgBox::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    (void)wParam;
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &m_btnOk) {
        m_nPressed = VNR_MSGBOX_OK;
        OnOK();
    } else if (ctrl == &m_btnCancel) {
        m_nPressed = VNR_MSGBOX_CANCEL;
        OnCancel();
    } else if (ctrl == &m_btnClose) {
        m_nPressed = VNR_MSGBOX_CLOSE;
        OnOK();
    }
    return 1;
}

namespace {

constexpr veneer::TStrFormat kWrapped{0x2000, 0, 3};

// The size of `text` wrapped at `areaWidth` in `font`, at most `maxHeight` high (0: no limit).
CSize MeasureWrapped(const char* text, const veneer::TFontValue& font, int areaWidth, int maxHeight) {
    CDC ref;
    ref.CreateCompatibleDC(nullptr);
    if (!ref.m_hDC) return CSize(areaWidth, 0);
    Gdiplus::Graphics graphics(ref.m_hDC);
    const std::u16string face = platform::Cp936ToUtf16(font.face.c_str());
    const std::u16string wide = platform::Cp936ToUtf16(text ? text : "");
    Gdiplus::FontFamily family(face.c_str());
    Gdiplus::Font gfont(&family, static_cast<Gdiplus::REAL>(font.size), veneer::FontStyleOf(veneer::TFont(font)), Gdiplus::UnitPoint);
    Gdiplus::StringFormat format(kWrapped.nFlags);
    format.SetTrimming(static_cast<Gdiplus::StringTrimming>(kWrapped.nTrimming));
    Gdiplus::RectF box;
    graphics.MeasureString(wide.c_str(), -1, &gfont,
                           Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(areaWidth), static_cast<Gdiplus::REAL>(maxHeight)),
                           &format, &box);
    return CSize(static_cast<int>(box.Width), std::max(static_cast<int>(box.Height), 0));
}

}  // namespace

int TDlgMsgBox::TTextLabel::WrappedHeight(const char* text, const veneer::TFont& font, int labelWidth) {
    return MeasureWrapped(text, font, std::max(0, labelWidth - 8), 0).cy;
}

int TDlgMsgBox::TTextLabel::SetWrappedText(const char* text, const veneer::TFont& font, int maxHeight) {
    // Wrapping at the area's width, whole lines only, an ellipsis where the text is cut.
    m_font = font;
    m_sf = kWrapped;
    TSetTextAlignVertical(veneer::AlignVertical::Top);
    const CSize size = MeasureWrapped(text, m_font, std::max(0, m_rcCtrl.Width() - 8), maxHeight);
    m_szText = CSize(size.cx, std::min(size.cy, maxHeight));
    return SetText(text, nullptr, nullptr);
}

int VnrMessageBox(const char* text, int type, CWnd* parent, const char* okCaption, const char* cancelCaption,
                  int* pressed) {
    std::function<int(const veneer::testing::MsgBoxRequest&)> script;
    {
        std::lock_guard<std::mutex> g(g_scriptLock);
        script = g_script;
    }
    if (script) {
        const int ended = script({parent ? parent->GetSafeHwnd() : nullptr, text ? text : "", type});
        if (pressed) *pressed = ended;
        return ended == VNR_MSGBOX_CANCEL ? IDCANCEL : IDOK;
    }
    // The box's template is the library's own.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(veneer::LibraryInstance());
    CWnd* owner = parent ? CWnd::FromHandle(parent->GetSafeHwnd()) : nullptr;
    TDlgMsgBox box(text, type, owner, okCaption, cancelCaption);
    const INT_PTR result = box.DoModal();
    AfxSetResourceHandle(previous);
    if (pressed) *pressed = box.m_nPressed;
    return static_cast<int>(result);
}

namespace veneer::testing {

void ScriptVnrMessageBox(std::function<int(const MsgBoxRequest&)> script) {
    std::lock_guard<std::mutex> g(g_scriptLock);
    g_script = std::move(script);
}

}  // namespace veneer::testing
