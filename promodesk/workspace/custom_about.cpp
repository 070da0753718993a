/*
 * Shows an about page whose text comes from the skin's customsrv.xml, with a button that opens the
 * configured website. The constructor fixes the skin folder, OnInitDialog builds the controls from
 * it and fills the text box through AboutText, and OnShowWindow returns the text to its top each
 * time the page appears.
 */
#include "promodesk/workspace/custom_about.h"

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"
#include "promodesk/workspace/skin_text_box.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {

BEGIN_MESSAGE_MAP(TDlgCustomAbout, veneer::TDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TDlgCustomAbout::TDlgCustomAbout(CWnd* parent) : veneer::TDialog(IDD_USUAL_ABOUT, parent) {
    char folder[260] = {}, theme[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    GetTheme(theme, sizeof(theme));
    skin_ = std::string(folder) + "/skins/" + theme;
}

TDlgCustomAbout::~TDlgCustomAbout() {
    // Done here rather than left to the base destructor, so that this class's message handlers
    // still apply while the window closes.
    if (m_hWnd) DestroyWindow();
}

std::string TDlgCustomAbout::AboutText(const std::string& skinFolder) {
    corekit::CMarkup doc;
    if (!doc.Load((skinFolder + "/market/xml/customsrv.xml").c_str()) || !doc.FindElem()) return {};
    // FindElem searches the current level, so the position must move inside the root before
    // "about" can be found among its children. A missing file or element gives an empty text.
    doc.IntoElem();
    if (!doc.FindElem("about") || !doc.FindChildElem("text")) return {};
    std::string text = doc.GetChildData().GetString();
    // Longer text is dropped whole, not cut: 1023 bytes are shown, 1024 give an empty box.
    return text.size() > 1023 ? std::string() : text;  // used only when it fits its buffer
}

BOOL TDlgCustomAbout::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd((skin_ + "/gb_sub.png").c_str(), 255, 0, 0);
    line_.Create(CRect(221, 0, 223, 488), this, 3);
    line_.SetImage((skin_ + "/vert_line.png").c_str(), veneer::TIMG_NORMAL, 0);
    title_.Create(CRect(0, 0, 1680, 28), this, 0);
    veneer::TFont grey = veneer::SongFont(9, RGB(97, 96, 96));
    veneer::TStrFormat format{4100, 0, 3};
    title_.SetText("关于 商务应用", &grey, &format);
    // The text is set only if the box was made, and a failure leaves the rest of the page working.
    if (MakeSkinTextBox(text_, textFont_, this, CRect(14, 40, 210, 307), static_cast<UINT>(GenTCtrlId()), skin_))
        text_.SetWindowText(AboutText(skin_).c_str());
    web_.Create(CRect(30, 400, 169, 449), this, 3);
    veneer::SetButtonImages(web_, "btn_access_net");
    return TRUE;
}

int TDlgCustomAbout::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &web_) {
        char url[256] = {};
        GetCfg("url_lumora_website", url, sizeof(url));
        // A configured address, opened only as a web address.
        platform::afx::OpenWebAddressForUser(m_hWnd, url);
    }
    veneer::TDialog::OnTLButtonClick(wParam, lParam);
    return 1;
}

void TDlgCustomAbout::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    // The box may not exist, either because the page is shown before OnInitDialog has made it or
    // because making it failed. Selecting (0, 0) puts the caret at the start without highlighting
    // anything, and EM_SCROLLCARET then scrolls there.
    if (show && text_.GetSafeHwnd()) {
        text_.SetSel(0, 0);
        text_.SendMessage(EM_SCROLLCARET, 0, 0);
    }
}

}  // namespace promodesk
