/*
 * Collects a request for the SEO service in a small form and hands it to the engine. The dialog
 * template is registered once and then reworked in pixels by OnInitDialog, which also fills in
 * what is known of the user. Submit reads the five edits, refuses the form if one is empty, packs
 * the texts into a fixed-size record with MakeSeoServiceRecord and sends it. Every way out of the
 * form hides the window and does not destroy it, so what the edits hold survives until the next
 * showing.
 */
#include "promodesk/pages/seo_guide.h"

#include <cstring>
#include <mutex>

#include "interfaces/wirelink/im.h"
#include "platform/controls/edit.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/page_keys.h"
#include "promodesk/pages/product_rules.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// Adds the styles shared by all edits; callers pass only what differs. Coordinates are dialog
// units.
platform::ui::DialogItem Edit(WORD id, DWORD style, short x, short y, short cx, short cy) {
    platform::ui::DialogItem item;
    item.id = id;
    item.className = "EDIT";
    item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

// Registers the template during static initialisation. The dialog's constructor registers it too,
// which covers a dialog built before this object; the once flag makes the second call do nothing.
struct SeoGuideTemplateAtLoad {
    SeoGuideTemplateAtLoad() { RegisterSeoGuideTemplate(); }
} g_seoGuideTemplateAtLoad;

// Copies at most bytes bytes and always leaves room for the terminator. For a 24-byte field a
// limit of 23 is used as given, while a limit of 24 or more falls back to 23. size must be at
// least 1. The cut goes through CutAtCharBoundary because the text may hold multi-byte characters.
void CopyField(char* field, size_t size, const std::string& text, size_t bytes) {
    const std::string cut = CutAtCharBoundary(text, bytes < size ? bytes : size - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

}  // namespace

void RegisterSeoGuideTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto t = veneer::SongDialogTemplate(WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN | DS_SETFONT, 275,
                                            239);
        t.caption = "SEO优化服务";
        const DWORD line = WS_BORDER | ES_AUTOHSCROLL;
        t.items.push_back(Edit(IDC_SEO_CONTACTS, line, 58, 78, 177, 17));
        t.items.push_back(Edit(IDC_SEO_TEL, line, 58, 103, 177, 17));
        // ES_NUMBER lets only digits be typed here; the telephone edit is left free for other
        // characters.
        t.items.push_back(Edit(IDC_SEO_QQ, line | ES_NUMBER, 58, 128, 177, 17));
        t.items.push_back(Edit(IDC_SEO_SITE, line, 58, 153, 177, 17));
        t.items.push_back(Edit(IDC_SEO_CONTENT, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                               58, 178, 188, 64));
        platform::ui::RegisterDialogTemplate(IDD_SEO_GUIDE, t);
    });
}

tagCHK_SEOSERVICE MakeSeoServiceRecord(const std::string& contacts, const std::string& tel, const std::string& qq,
                                       const std::string& site, const std::string& content) {
    tagCHK_SEOSERVICE record;
    // Zeroed as a whole, so the bytes behind each terminator hold no leftover stack contents when
    // the record is handed on. The limits that follow are in bytes, not characters.
    std::memset(&record, 0, sizeof(record));
    CopyField(record.contacts, sizeof(record.contacts), contacts, 255);
    CopyField(record.tel, sizeof(record.tel), tel, 23);
    CopyField(record.qq, sizeof(record.qq), qq, 31);
    CopyField(record.site, sizeof(record.site), site, 255);
    CopyField(record.context, sizeof(record.context), content, TDlgSeoGuide::kContentBytes);
    return record;
}

TDlgSeoGuide::TDlgSeoGuide(CWnd* parent) : veneer::TDialog(IDD_SEO_GUIDE, parent) { RegisterSeoGuideTemplate(); }

// Destroyed here while the edit and button members still exist.
TDlgSeoGuide::~TDlgSeoGuide() {
    if (m_hWnd) DestroyWindow();
}

// Runs within the base OnInitDialog, so the edits can be used only after that call.
void TDlgSeoGuide::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEO_CONTACTS, contacts_);
    DDX_Control(dx, IDC_SEO_TEL, tel_);
    DDX_Control(dx, IDC_SEO_QQ, qq_);
    DDX_Control(dx, IDC_SEO_SITE, site_);
    DDX_Control(dx, IDC_SEO_CONTENT, content_);
}

BOOL TDlgSeoGuide::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowText("SEO优化服务");
    SetBkgnd(veneer::SkinPicturePath("bg_seo_srv.png"), 255, 0, 0);

    veneer::TFont white = veneer::SongFont(11, RGB(255, 255, 255));
    veneer::TStrFormat left{4100, 0, 3};
    title_.Create(CRect(0, 0, kWidth, 32), this, veneer::TCTRL_PASSIVE);
    title_.SetImage(veneer::SkinPicturePath("btn_marketing_title_icon.png"), veneer::TIMG_ICON, 0);
    title_.SetIconType(1);
    title_.SetTextType(1);
    title_.SetText("SEO优化服务", &white, &left);

    close_.Create(CRect(356, 0, 400, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close");
    minimize_.Create(CRect(311, 0, 355, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(minimize_, "window_minimize");

    veneer::TFont grey = veneer::SongFont(9, RGB(97, 96, 96));
    heading_.Create(CRect(120, 65, 287, 80), this, veneer::TCTRL_PUSH);
    heading_.SetText("提交以下资料让我们来优化!", &grey, &left);

    const char* captions[5] = {"联系人：", "电话：", "QQ：", "网站：", "内容："};
    CEdit* edits[5] = {&contacts_, &tel_, &qq_, &site_, &content_};
    for (int i = 0; i < 5; ++i) {
        // Rows are 40 pixels apart: the first caption is at 117 and the fifth at 277, each edit 2
        // pixels lower.
        const int top = 117 + 40 * i;
        captions_[i].Create(CRect(30, top, 100, top + 30), this, veneer::TCTRL_PASSIVE);
        captions_[i].SetText(captions[i], &grey, &left);
        if (!edits[i]->m_hWnd) continue;
        CRect now;
        // These are screen coordinates, but only the width and height are used, so the template's
        // size is kept and no conversion is needed.
        edits[i]->GetWindowRect(&now);
        edits[i]->MoveWindow(85, top + 2, now.Width(), now.Height(), TRUE);
    }

    submit_.Create(CRect(146, 395, 231, 416), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(submit_, "btn_submit_data");
    cancel_.Create(CRect(261, 395, 346, 416), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(cancel_, "btn_second_cancel");

    wirelink::userinfo self;
    // On failure the edits simply stay empty. The QQ number and the content are left for the user
    // to type.
    if (DM_GetSelfInfo(&self, wirelink::kUserInfoSize) >= 0) {
        contacts_.SetWindowText(self.name);
        tel_.SetWindowText(self.telephone);
        site_.SetWindowText(self.homepage);
    }
    return TRUE;
}

// Returns 1 for the buttons dealt with here; other controls go to the base class. Close and cancel
// do the same thing.
int TDlgSeoGuide::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &submit_) {
        Submit();
        return 1;
    }
    if (ctrl == &close_ || ctrl == &cancel_) {
        ClearAndHide();
        return 1;
    }
    if (ctrl == &minimize_) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TDlgSeoGuide::Submit() {
    // All texts are read into strings first, since the content edit is emptied before the record
    // is built.
    const std::string contacts = WindowText(contacts_), tel = WindowText(tel_), qq = WindowText(qq_), site = WindowText(site_),
                      content = WindowText(content_);
    // One empty field is enough to stop. The window stays open with everything typed still in
    // place.
    if (site.empty() || content.empty() || contacts.empty() || tel.empty() || qq.empty()) {
        VnrMessageBox("信息项不能为空，请完善请求信息", 1, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // Only the content goes; the contact details remain for another request.
    content_.SetWindowText("");
    HideWnd();
    const tagCHK_SEOSERVICE record = MakeSeoServiceRecord(contacts, tel, qq, site, content);
    CHK_RequestSeoService(&record);
}

// The user's details are filled in only by OnInitDialog, so after this the name, telephone and
// site stay blank when the same window is shown again.
void TDlgSeoGuide::ClearAndHide() {
    for (CEdit* edit : {&site_, &content_, &contacts_, &tel_})
        if (edit->m_hWnd) edit->SetWindowText("");
    HideWnd();
}

}  // namespace promodesk
