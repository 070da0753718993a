/*
 * Builds the about page on an empty 162 by 462 child template that is registered during static
 * initialisation. The constructor reads the module folder and the theme, from which Skin joins the
 * picture paths that OnInitDialog loads into the controls it creates. The setters then fill those
 * controls, so they belong after the window's creation; an introduction set earlier is dropped. A
 * click on the button leaves the page as TMSG_MKT_DETAIL.
 */
#include "promodesk/workspace/usual_about.h"

#include <cstdio>

#include "corekit/text_helpers.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// A process-wide empty child dialog; a module that registers its own 4009 keeps it.
struct AboutTemplate {
    AboutTemplate() {
        platform::ui::DialogTemplate t;
        t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
        t.cx = 162;
        t.cy = 462;
        platform::ui::RegisterDialogTemplate(IDD_USUAL_ABOUT, t);
    }
} g_aboutTemplate;

}  // namespace

BEGIN_MESSAGE_MAP(TDlgUsualAbout, veneer::TDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TDlgUsualAbout::TDlgUsualAbout(CWnd* parent) : veneer::TDialog(IDD_USUAL_ABOUT, parent) {
    GetCurModulePath(folder_, sizeof(folder_));
    GetTheme(theme_, sizeof(theme_));
}

TDlgUsualAbout::~TDlgUsualAbout() {
    // The window goes while the control members still exist; they are destructed right after this
    // body, before the base class.
    if (m_hWnd) DestroyWindow();
}

std::string TDlgUsualAbout::Skin(const char* name) const {
    return std::string(folder_) + "/skins/" + theme_ + "/" + name;
}

BOOL TDlgUsualAbout::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string bg = Skin("market/gb_sub.png");
    SetBkgnd(bg.c_str(), 255, 0, 0);
    background_.Create(CRect(0, 0, 162, 462), this, 0);
    background_.SetImage(bg.c_str(), veneer::TIMG_ICON, 0);

    title_.Create(CRect(0, 0, 162, 28), this, 0);
    veneer::TFont white = veneer::SongFont(9, RGB(0xFF, 0xFF, 0xFF));
    veneer::TStrFormat centred{4100, 0, 3};
    title_.SetText("", &white, &centred);

    separator_.Create(CRect(20, 379, 182, 381), this, 0);
    separator_.SetImage(Skin("sep_h.png").c_str(), veneer::TIMG_ICON, 0);

    button_.Create(CRect(37, 415, 176, 464), this, 3);
    button_.SetImage(Skin("market/btn_infor_check_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    button_.SetImage(Skin("market/btn_infor_check_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    button_.SetImage(Skin("market/btn_infor_check_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
    const std::string badge = Skin("market/icon_msg.png");
    button_.SetTipImage(badge.c_str(), badge.c_str(), badge.c_str());
    button_.SetTipCtrlPos(0, 0, 20, 20);
    veneer::TFont grey = veneer::SongFont(9, RGB(0x60, 0x60, 0x61));
    veneer::TStrFormat badgeFormat{4100, 1, 0};
    button_.SetTipText("0", &grey, &badgeFormat);
    // The badge starts hidden with "0" in it; SetMsgCount shows it once there is a positive
    // number.
    button_.VisibleTip(0);
    button_.EnableTip(0);
    button_.ResetRect();

    const UINT id = static_cast<UINT>(GenTCtrlId());
    // When the rich edit cannot be made, the page still opens without it; SetIntroText and
    // OnShowWindow test its handle for that case.
    if (intro_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_VSCROLL |
                          ES_AUTOVSCROLL,
                      CRect(8, 40, 205, 368), this, id)) {
        intro_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        PARAFORMAT2 para{};
        para.cbSize = sizeof(para);
        // The mask names the one field to apply, so the zeroed rest of the structure does not
        // reset other paragraph settings; the character format below works the same way.
        para.dwMask = PFM_LINESPACING;
        para.bLineSpacingRule = 1;  // one and a half lines
        intro_.SetParaFormat(para);
        intro_.SetBackgroundColor(FALSE, RGB(247, 246, 247));
        CHARFORMAT2 cf{};
        cf.cbSize = sizeof(cf);
        cf.dwMask = CFM_COLOR;
        cf.crTextColor = RGB(0x60, 0x60, 0x61);
        intro_.SetDefaultCharFormat(cf);
        intro_.ShowWindow(SW_SHOW);
    }
    return TRUE;
}

int TDlgUsualAbout::SetTitle(const char* text) {
    veneer::TFont font = veneer::SongFont(10, RGB(0x60, 0x60, 0x61));
    return title_.SetText(text ? text : "", &font);
}

int TDlgUsualAbout::SetIntroText(const char* text) {
    if (intro_.GetSafeHwnd()) intro_.SetWindowText(text ? text : "");
    return 1;
}

// The text is written for any count, but the badge shows only above zero: 5 shows "5", while 0
// writes "0" and hides it. Only the button's rectangle is repainted, and only when the window
// exists.
int TDlgUsualAbout::SetMsgCount(int count) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", count);
    button_.SetTipText(text, nullptr, nullptr);
    button_.VisibleTip(count > 0 ? 1 : 0);
    button_.EnableTip(count > 0 ? 1 : 0);
    if (m_hWnd) InvalidateRect(button_.GetRect(), FALSE);
    return count;
}

int TDlgUsualAbout::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // Clicks on other controls post nothing; every click still goes on to the base class.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &button_) PostMsg(TMSG_MKT_DETAIL, 0, 0);
    veneer::TDialog::OnTLButtonClick(wParam, lParam);
    return 1;
}

void TDlgUsualAbout::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    // Shows the introduction from its top each time the page appears.
    if (show && intro_.GetSafeHwnd()) intro_.SetSel(0, 0);
}

}  // namespace promodesk
