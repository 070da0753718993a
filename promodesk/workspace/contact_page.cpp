/*
 * Builds the contact side page and carries a message from its edits to the marketing engine and
 * the answer back to the user. Submit validates the texts, posts the record and locks the form by
 * setting pending_. The engine answers through the static OnEngineEvent, which posts WM_MKT_EVENT
 * to the window; OnMktEvent then calls OnPostResult, which unlocks the form and shows the outcome.
 * The callback is registered in OnInitDialog and withdrawn in OnDestroy, so it spans the life of
 * the window.
 */
#include "promodesk/workspace/contact_page.h"

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/workspace/contact.h"
#include "promodesk/workspace/skin_text_box.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// Edits in dialog units; OnInitDialog puts them at their pixel places. The fields of the
// record (64, 24, 24 bytes) bound the edits, so nothing is cut later.
struct ContactTemplate {
    // Runs as the static below is initialised, so the template is registered under IDD_CONTACT
    // before a page is created from that id.
    ContactTemplate() {
        platform::ui::DialogTemplate t;
        t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
        t.cx = 148;
        t.cy = 500;
        auto edit = [](WORD id, DWORD style) {
            platform::ui::DialogItem e;
            e.id = id;
            e.className = "EDIT";
            e.style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | style;
            e.cx = 64;
            e.cy = 12;
            return e;
        };
        t.items = std::vector<platform::ui::DialogItem>{edit(IDC_CONTACT_NAME, ES_AUTOHSCROLL), edit(IDC_CONTACT_TEL, ES_AUTOHSCROLL),
                   edit(IDC_CONTACT_QQ, ES_AUTOHSCROLL | ES_NUMBER),
                   edit(IDC_CONTACT_TEXT, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL)};
        platform::ui::RegisterDialogTemplate(IDD_CONTACT, t);
    }
} g_contactTemplate;

// One table drives the placing, clearing and enabling of the edits, so an edit added to the
// template needs a row here too. The first three limits are one below their field sizes, such as
// 63 for 64 bytes, which leaves room for the terminator.
constexpr struct {
    int id;
    CRect rect;
    int limit;
} kBoxes[] = {{IDC_CONTACT_NAME, CRect(78, 250, 174, 270), 63},
              {IDC_CONTACT_TEL, CRect(78, 280, 174, 300), 23},
              {IDC_CONTACT_QQ, CRect(78, 310, 174, 330), 23},
              {IDC_CONTACT_TEXT, CRect(78, 340, 174, 400), 256}};

}  // namespace

BEGIN_MESSAGE_MAP(TDlgContact, veneer::TDialog)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MKT_EVENT, OnMktEvent)
END_MESSAGE_MAP()

TDlgContact::TDlgContact(CWnd* parent) : veneer::TDialog(IDD_CONTACT, parent) {
    // The skin path is worked out once here, because OnInitDialog takes its images and brand.xml
    // from it.
    char folder[260] = {}, theme[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    GetTheme(theme, sizeof(theme));
    skin_ = std::string(folder) + "/skins/" + theme;
}

TDlgContact::~TDlgContact() {
    // The window is destroyed while the object is still a TDlgContact, so WM_DESTROY reaches
    // OnDestroy and the engine callback is withdrawn. In the base destructor this class's message
    // map would no longer apply.
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgContact::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd((skin_ + "/gb_sub.png").c_str(), 255, 0, 0);
    // The side page stands beside the news pages: their site lists come with it.
    MKT_SyncSiteList(MKT_MODULE_NEWS);
    // The engine hands this pointer back as the user value, and OnEngineEvent casts it to the form
    // again.
    MKT_SetEventCallback(&TDlgContact::OnEngineEvent, reinterpret_cast<LONG_PTR>(this));

    const COLORREF brownColour = RGB(0x3D, 0x71, 0xB8), greyColour = RGB(0x61, 0x60, 0x60);
    veneer::TFont brown = veneer::SongFont(9, brownColour);
    veneer::TFont grey = veneer::SongFont(9, greyColour);
    veneer::TStrFormat near{4100, 0, 3};
    title_.Create(CRect(0, 5, 220, 28), this, 0);
    title_.SetText("我们的联系方式", &brown, &near);
    const CRect separators[2] = {CRect(8, 33, 207, 35), CRect(8, 230, 207, 232)};
    for (int i = 0; i < 2; ++i) {
        separators_[i].Create(separators[i], this, 0);
        separators_[i].SetImage((skin_ + "/sep_h.png").c_str(), veneer::TIMG_ICON, 0);
    }

    // The contact text from brand.xml; empty when the file does not load.
    std::string contact;
    corekit::CMarkup doc;
    if (doc.Load((skin_ + "/market/xml/brand.xml").c_str()) && doc.FindElem() && doc.FindChildElem("contact"))
        contact = doc.GetChildData().GetString();
    if (contact.size() > 1023) contact.resize(1023);
    if (MakeSkinTextBox(contact_, contactFont_, this, CRect(28, 40, 204, 150), 4100, skin_))
        contact_.SetWindowText(contact.c_str());

    char site[1024] = {};
    GetCfg("url_lumora_website", site, sizeof(site));
    std::string host = site;
    if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    if (const size_t slash = host.find('/'); slash != std::string::npos) host.resize(slash);
    veneer::TFont link = veneer::SongFont(10, brownColour);
    link.underline = 1;
    link_.Create(CRect(80, 147, 200, 163), this, 3);
    link_.SetText(host.c_str(), &link);

    const struct {
        CRect rect;
        int type;
        const char* text;
        veneer::TFont* font;
    } captions[kCaptions] = {{CRect(22, 150, 100, 165), 3, "网    址：", &grey},
                             {CRect(0, 204, 204, 226), 0, "我要留言", &brown},
                             {CRect(28, 250, 78, 270), 0, "姓名：", &grey},
                             {CRect(28, 280, 78, 300), 0, "电话：", &grey},
                             {CRect(28, 310, 78, 330), 0, "Q Q ：", &grey},
                             {CRect(28, 340, 78, 360), 0, "内容：", &grey}};
    for (int i = 0; i < kCaptions; ++i) {
        captions_[i].Create(captions[i].rect, this, captions[i].type);
        captions_[i].SetText(captions[i].text, captions[i].font, &near);
    }

    rewrite_.Create(CRect(30, 416, 108, 442), this, 3);
    veneer::SetButtonImages(rewrite_, "market/t4_btn_rewrite");
    submit_.Create(CRect(115, 416, 193, 442), this, 3);
    veneer::SetButtonImages(submit_, "market/t4_btn_submit");

    for (const auto& box : kBoxes) {
        if (CWnd* edit = GetDlgItem(box.id)) {
            edit->MoveWindow(box.rect);
            edit->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(box.limit), 0);
        }
    }
    return TRUE;
}

void TDlgContact::SetPrompt(const char* text) {
    // The title has an empty rectangle until OnInitDialog creates it; a prompt set before that is
    // dropped, not kept for later.
    if (title_.GetRect().IsRectEmpty()) return;
    title_.SetText(text ? text : "");
}

// A missing edit reads as empty text, which CheckContact treats as a field left blank.
std::string TDlgContact::Text(int id) {
    CString text;
    if (CWnd* edit = GetDlgItem(id)) edit->GetWindowText(text);
    return text.GetString();
}

void TDlgContact::Submit() {
    const std::string name = Text(IDC_CONTACT_NAME), tel = Text(IDC_CONTACT_TEL), qq = Text(IDC_CONTACT_QQ),
                      content = Text(IDC_CONTACT_TEXT);
    if (const char* problem = CheckContact(name.c_str(), tel.c_str(), qq.c_str(), content.c_str(), true)) {
        VnrMessageBox(problem, 0, this, nullptr, nullptr, nullptr);
        return;
    }
    // The record belongs to this function and is freed on return; the engine is only lent the
    // pointer.
    auto record = std::make_unique<tagMKT_CONTACT>();
    FillContact(*record, srvType_, name.c_str(), tel.c_str(), qq.c_str(), content.c_str());
    MKT_PostContactMessage(callerId_, record.get());
    // The controls must be disabled before pending_ is set, because EnableInput returns at once
    // while a message is pending. In the other order the buttons would stay live and the form
    // could be sent twice.
    EnableInput(FALSE);
    pending_ = 1;
}

void TDlgContact::Rewrite() {
    for (const auto& box : kBoxes)
        if (CWnd* edit = GetDlgItem(box.id)) edit->SetWindowText("");
}

void TDlgContact::EnableInput(BOOL enable) {
    // While an answer is awaited, outside calls cannot unlock the form; OnPostResult is what ends
    // the wait.
    if (pending_) return;
    submit_.Enable(enable ? 1 : 0);
    rewrite_.Enable(enable ? 1 : 0);
    for (const auto& box : kBoxes)
        if (CWnd* edit = GetDlgItem(box.id)) edit->EnableWindow(enable);
    if (m_hWnd) Invalidate(FALSE);
}

void TDlgContact::OnPostResult(int answer) {
    // Cleared first, or the EnableInput call below would do nothing and the form would stay
    // locked. The texts are left in the edits after success and failure alike.
    pending_ = 0;
    EnableInput(TRUE);
    VnrMessageBox(ContactResultText(answer), 0, this, nullptr, nullptr, nullptr);
}

int TDlgContact::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // lParam carries the address of the clicked control, which is compared with the members to
    // find the action.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &submit_) {
        Submit();
    } else if (ctrl == &rewrite_) {
        Rewrite();
    } else if (ctrl == &link_) {
        // The link shows the bare host made in OnInitDialog, so a scheme is put in front before
        // opening it.
        CString host;
        link_.GetText(host);
        if (!host.IsEmpty())
            platform::afx::ShellOpenForUser(m_hWnd, (std::string("http://") + host.GetString()).c_str());
    }
    veneer::TDialog::OnTLButtonClick(wParam, lParam);
    return 1;
}

void CALLBACK TDlgContact::OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TDlgContact*>(user);
    if (!self || !IsContactEventFor(self->callerId_, module, static_cast<int>(value))) return;
    // Posting lets the engine's call return at once; the handler, which opens a message box, runs
    // later from the window's own message loop.
    if (self->m_hWnd) ::PostMessage(self->m_hWnd, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

LRESULT TDlgContact::OnMktEvent(WPARAM wParam, LPARAM lParam) {
    // Other engine events are ignored. Only the low 16 bits are the answer, so a value of 0x20001
    // counts as 1, which is success.
    if (static_cast<int>(wParam) == MKT_EV_CONTACTSENT) OnPostResult(static_cast<int>(lParam & 0xFFFF));
    return 0;
}

void TDlgContact::OnDestroy() {
    // Withdrawn with the same user value it was registered with, before the window is gone.
    MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk
