/*
 * Lays out the popup's captions, link and notice box, then turns a press into a hidden window and
 * one message to the observer. The notice text may arrive before or after the window exists: it is
 * stored either way, and the box takes it when created or at once. The close button and the cancel
 * command share one path, and the link has its own. Both paths leave the object alive, and the
 * timer and control id it still holds are given back on destruction.
 */
#include "promodesk/plugin/popup.h"

#include <cstdio>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/text_cut.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {

BEGIN_MESSAGE_MAP(TDlgMktMsg, veneer::TDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

TDlgMktMsg::TDlgMktMsg() : veneer::TDialog(IDD_MKT_MSG, nullptr) {}

TDlgMktMsg::~TDlgMktMsg() {
    if (textBox_.m_hWnd) textBox_.DestroyWindow();
    // The id is still 0 when OnInitDialog did not run, so there is nothing to give back.
    if (textId_ > 0) veneer::ReleaseTCtrlId(textId_);
    if (timer_) KillTTimer(timer_);
    if (m_hWnd) DestroyWindow();
}

void TDlgMktMsg::RestartTimer() {
    // The old timer goes first, because overwriting its id would leave it running with nothing
    // able to stop it.
    if (timer_) KillTTimer(timer_);
    timer_ = SetTTimer(kTimerMs, 0, 0);
}

void TDlgMktMsg::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    if (show) RestartTimer();
}

void TDlgMktMsg::OnMouseMove(UINT flags, CPoint point) {
    veneer::TDialog::OnMouseMove(flags, point);
    if (IsWindowVisible()) RestartTimer();
}

int TDlgMktMsg::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    // The zero test keeps an id of 0 from matching while no timer is set.
    if (!timer_ || timerId != timer_) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    // Killing and clearing makes each run one-shot, so the popup counts as stopped unless the
    // pointer test below starts it again.
    KillTTimer(timer_);
    timer_ = 0;
    POINT cursor{};
    CRect rect;
    GetWindowRect(&rect);
    if (::GetCursorPos(&cursor) && rect.PtInRect(CPoint(cursor.x, cursor.y))) timer_ = SetTTimer(kTimerMs, 0, 0);
    return 1;
}

std::string TDlgMktMsg::GreetingFor(const char* name) {
    // Cutting after joining means an overlong name loses the closing colon too; a null name gives
    // just the salutation and colon.
    return CutAtCharacter("尊敬的" + std::string(name ? name : "") + "：", 259);
}

BOOL TDlgMktMsg::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // Swapping these styles keeps the popup off the taskbar.
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    const std::string skin = SkinFolder();
    SetBkgnd((skin + "/bg_seo_req.png").c_str(), 255, 0, 0);

    // Both answer a press: a passive control never hears one.
    close_.Create(CRect(206, 0, 250, 21), this, veneer::TCTRL_PUSH);
    close_.SetImage((skin + "/window_close_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    close_.SetImage((skin + "/window_close_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    close_.SetImage((skin + "/window_close_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);

    wirelink::userinfo self;
    const bool known = DM_GetSelfInfo(&self, wirelink::kUserInfoSize) > 0;
    greeting_ = GreetingFor(known ? self.name : "");
    veneer::TFont grey = veneer::SongFont(9, RGB(97, 96, 96));
    veneer::TStrFormat near{4100, 0, 3};
    greetingCtrl_.Create(CRect(5, 35, 250, 55), this, 0);
    greetingCtrl_.SetText(greeting_.c_str(), &grey, &near);

    veneer::TFont blue = veneer::SongFont(9, RGB(0, 0, 100));
    veneer::TStrFormat far{4100, 2, 3};
    link_.Create(CRect(5, 123, 245, 145), this, veneer::TCTRL_PUSH);
    link_.SetText("详情 >>", &blue, &far);
    link_.SetType(1);
    // Reached from the keyboard as a click reaches it: the caption shows no hover picture.
    AddLinkCtrl(&link_);

    textId_ = GenTCtrlId();
    // If creation fails the dialog still opens, and SetNotice then only stores its text.
    if (textBox_.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_WANTRETURN, CRect(5, 55, 245, 120),
                        this, static_cast<UINT>(textId_))) {
        textBox_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        PARAFORMAT2 para{};
        para.cbSize = sizeof(para);
        para.dwMask = PFM_LINESPACING;
        para.bLineSpacingRule = 1;  // one and a half lines
        textBox_.SetParaFormat(para);
        textBox_.SetBackgroundColor(FALSE, RGB(247, 247, 247));
        textBox_.SetWindowText(notice_.c_str());
        textBox_.ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void TDlgMktMsg::SetNotice(const char* text) {
    notice_ = text ? text : "";
    if (textBox_.m_hWnd) textBox_.SetWindowText(notice_.c_str());
}

int TDlgMktMsg::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // The message carries the pressed control's address, so comparing it with the members tells
    // which one it was.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_)
        ClickClose();
    else if (ctrl == &link_)
        ClickDetail();
    // The base runs after the click handlers too, so the popup must outlive them.
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TDlgMktMsg::ClickClose() {
    HideWnd();
    PostMsg(TMSG_MKT_POPUP_CLOSE, static_cast<WPARAM>(productId_), reinterpret_cast<LPARAM>(this));
}

void TDlgMktMsg::ClickDetail() {
    HideWnd();
    PostMsg(TMSG_MKT_POPUP_DETAIL, static_cast<WPARAM>(productId_), reinterpret_cast<LPARAM>(this));
}

// Does not call the base, which would end the dialog; Escape therefore acts like the close button.
void TDlgMktMsg::OnCancel() { ClickClose(); }

}  // namespace promodesk
