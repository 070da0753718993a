/*
 * Runs a contact form from input to the engine's answer. ShowPopup creates the window once and
 * shows it again on later calls; OnInitDialog builds the controls and OnSize places them. Submit
 * checks the fields, posts the message and locks the input. The answer comes back through the
 * static OnEngineEvent, which posts it to the window, where OnMktEvent passes it to OnPostResult
 * to unlock the form and, on success, empty and hide it. The engine callback is registered from
 * OnInitDialog until OnDestroy.
 */
#include "promodesk/workspace/pop_contact.h"

#include <memory>

#include "platform/afx/cedit.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/workspace/contact.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// Edit boxes in row order, with their text limits; a limit of 0 means that no limit is set. The
// order must match kCaptions, because OnSize pairs the two by index.
constexpr struct {
    int id;
    int limit;
} kBoxes[] = {{IDC_POP_CONTACT_NAME, 63}, {IDC_POP_CONTACT_TEL, 23}, {IDC_POP_CONTACT_QQ, 23}, {IDC_POP_CONTACT_TEXT, 0}};
constexpr const char* kCaptions[] = {"姓名：", "电话：", "QQ：", "内容："};

struct PopContactTemplate {
    PopContactTemplate() {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
        t.cx = 300;
        t.cy = 200;
        for (const auto& box : kBoxes) {
            // The item gets a size but no position: OnSize places the box and keeps the width and
            // height it was created with.
            platform::ui::DialogItem e;
            e.id = static_cast<WORD>(box.id);
            e.className = "EDIT";
            e.style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
            e.cx = 150;
            e.cy = 12;
            t.items.push_back(e);
        }
        platform::ui::RegisterDialogTemplate(IDD_POP_CONTACT, t);
    }
} g_popContactTemplate;

}  // namespace

BEGIN_MESSAGE_MAP(TDlgPopContact, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MKT_EVENT, OnMktEvent)
END_MESSAGE_MAP()

TDlgPopContact::TDlgPopContact(CWnd* parent) : veneer::TDialog(IDD_POP_CONTACT, parent) {}

TDlgPopContact::~TDlgPopContact() {
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgPopContact::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    MKT_SetEventCallback(&TDlgPopContact::OnEngineEvent, reinterpret_cast<LONG_PTR>(this));
    SetWindowText(caption_.c_str());
    // The stripes first, so everything else draws over them.
    const struct {
        CRect rect;
        const char* picture;
    } stripes[3] = {{CRect(0, 0, 1600, 36), "top_mask.png"},
                    {CRect(0, 36, 1200, 602), "mid_mask.png"},
                    {CRect(0, 567, 1600, 602), "bottom_mask.png"}};
    // The rectangles given to Create matter mainly for their size, since OnSize reads each
    // button's and caption's width and height back when it places them.
    for (int i = 0; i < 3; ++i) {
        stripes_[i].Create(stripes[i].rect, this, 0);
        stripes_[i].SetImage(veneer::SkinPicturePath(stripes[i].picture), veneer::TIMG_ICON, 0);
    }
    veneer::TFont white = veneer::SongFont(11, RGB(0xFF, 0xFF, 0xFF));
    veneer::TStrFormat format{4100, 0, 3};
    title_.Create(CRect(0, 0, 300, 32), this, 0);
    title_.SetText(caption_.c_str(), &white, &format);
    close_.Create(CRect(0, 0, 43, 21), this, 3);
    veneer::SetButtonImages(close_, "window_close");
    maximize_.Create(CRect(0, 0, 43, 21), this, 3);
    // All three states share one picture, so the disabled button never changes its look.
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        maximize_.SetImage(veneer::SkinPicturePath("window_maxmize_normal.png"), state, 0);
    maximize_.Enable(0);
    minimize_.Create(CRect(0, 0, 43, 21), this, 3);
    veneer::SetButtonImages(minimize_, "window_minimize");
    for (int i = 0; i < 4; ++i) {
        // Wide enough for "内容：" in 宋体 9 without its ellipsis.
        captions_[i].Create(CRect(0, 0, 50, 16), this, 0);
        SetCaptionText(i);
    }
    submit_.Create(CRect(0, 0, 78, 26), this, 3);
    veneer::SetButtonImages(submit_, "market/t4_btn_submit");
    cancel_.Create(CRect(0, 0, 78, 26), this, 3);
    veneer::SetButtonImages(cancel_, "market/t4_bt_cancel");
    for (const auto& box : kBoxes)
        if (box.limit)
            if (CWnd* edit = GetDlgItem(box.id)) edit->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(box.limit), 0);
    CRect rc;
    GetClientRect(&rc);
    // Sizes that arrived before the controls existed were skipped, so the first layout is done
    // here by hand.
    OnSize(0, rc.Width(), rc.Height());
    return TRUE;
}

void TDlgPopContact::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // An empty rectangle means OnInitDialog has not yet created the controls.
    if (close_.GetRect().IsRectEmpty()) return;
    CRect rc;
    GetClientRect(&rc);
    int right = rc.right;
    // Lays the buttons from the right edge inwards with a one-pixel gap. With a client width of
    // 450 and buttons 43 wide, close spans 407 to 450, maximise 363 to 406 and minimise 319 to
    // 362.
    for (TPlacedCtrl* button : {&close_, &maximize_, &minimize_}) {
        const CRect own = button->GetRect();
        button->Place(CRect(right - own.Width(), rc.top, right, rc.top + own.Height()));
        right -= own.Width() + 1;
    }
    stripes_[0].Place(CRect(0, 0, 1600, 36));
    // The middle stripe stretches with the window and the bottom one starts where it ends: at a
    // client height of 300 they cover 36 to 265 and 265 to 300.
    stripes_[1].Place(CRect(rc.left, rc.top + 36, rc.right, rc.bottom - 35));
    stripes_[2].Place(CRect(rc.left, stripes_[1].GetRect().bottom, 1600, rc.bottom));
    int top = rc.top + 50;
    // Each row is a caption with its box 15 pixels to the right. With captions of 50 x 16 the
    // boxes start at x = 80 and the rows at y = 50, 86, 122 and 158.
    for (int i = 0; i < 4; ++i) {
        const CRect own = captions_[i].GetRect();
        captions_[i].Place(CRect(rc.left + 15, top, rc.left + 15 + own.Width(), top + own.Height()));
        SetCaptionText(i);  // a caption goes where its control is only when it is set again
        if (CWnd* edit = GetDlgItem(kBoxes[i].id)) {
            CRect box;
            // These are screen coordinates, so only the width and height are used.
            edit->GetWindowRect(&box);
            edit->MoveWindow(CRect(rc.left + 15 + own.Width() + 15, top, rc.left + 30 + own.Width() + box.Width(),
                                   top + box.Height()));
        }
        top += own.Height() + 20;
    }
    const int centre = (rc.left + rc.right) / 2;
    const CRect s = submit_.GetRect(), c = cancel_.GetRect();
    // The two buttons are centred 50 pixels left and right of the middle. Subtracting the halved
    // width from the full one keeps odd widths whole: 79 is split into 39 and 40.
    submit_.Place(CRect(centre - 50 - s.Width() / 2, rc.bottom - 5 - s.Height(), centre - 50 + s.Width() - s.Width() / 2,
                        rc.bottom - 5));
    cancel_.Place(CRect(centre + 50 - c.Width() / 2, rc.bottom - 5 - c.Height(), centre + 50 + c.Width() - c.Width() / 2,
                        rc.bottom - 5));
    Invalidate(FALSE);
}

void TDlgPopContact::SetCaptionText(int i) {
    veneer::TFont song = veneer::SongFont(9, RGB(0x60, 0x60, 0x61));
    captions_[i].SetText(kCaptions[i], &song);
}

std::string TDlgPopContact::Text(int id) {
    CString text;
    if (CWnd* edit = GetDlgItem(id)) edit->GetWindowText(text);
    return text.GetString();
}

// A failed check shows its text and leaves the input as it was. After posting, the input stays
// locked until OnPostResult unlocks it, which prevents a second submit while an answer is due. The
// record is owned here and freed on return.
void TDlgPopContact::Submit() {
    const std::string name = Text(IDC_POP_CONTACT_NAME), tel = Text(IDC_POP_CONTACT_TEL),
                      qq = Text(IDC_POP_CONTACT_QQ), content = Text(IDC_POP_CONTACT_TEXT);
    if (const char* problem = CheckContact(name.c_str(), tel.c_str(), qq.c_str(), content.c_str(), false)) {
        VnrMessageBox(problem, 0, this, nullptr, nullptr, nullptr);
        return;
    }
    auto record = std::make_unique<tagMKT_CONTACT>();
    FillContact(*record, srvType_, name.c_str(), tel.c_str(), qq.c_str(), content.c_str());
    MKT_PostContactMessage(callerId_, record.get());
    EnableInput(FALSE);
}

void TDlgPopContact::Clear() {
    for (const auto& box : kBoxes)
        if (CWnd* edit = GetDlgItem(box.id)) edit->SetWindowText("");
}

// The observer, service type, caller and caption are taken only when the window is created; while
// it exists, later calls ignore them. The caption must be set before Create, because OnInitDialog
// reads it. Each call sets the size back to 450 x 300.
void TDlgPopContact::ShowPopup(corekit::TObject* observer, int srvType, int callerId, const char* caption) {
    if (!m_hWnd) {
        tagTDLG_TYPE type{};
        type.resize = 1;
        type.round = 1;
        type.move = 1;
        type.frame = 1;
        SetType(&type);
        if (observer) Advise(observer);
        SetSrvType(srvType);
        SetCallerId(callerId);
        SetCaption(caption);
        Create(IDD_POP_CONTACT, CWnd::GetDesktopWindow());
    }
    if (!m_hWnd) return;
    SetWindowPos(nullptr, 0, 0, 450, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    ShowWindow(SW_SHOW);
}

// Close and cancel are left out, so the user can still leave while an answer is awaited.
void TDlgPopContact::EnableInput(BOOL enable) {
    submit_.Enable(enable ? 1 : 0);
    for (const auto& box : kBoxes)
        if (CWnd* edit = GetDlgItem(box.id)) edit->EnableWindow(enable);
}

void TDlgPopContact::OnPostResult(int answer) {
    EnableInput(TRUE);
    VnrMessageBox(ContactResultText(answer), 0, this, nullptr, nullptr, nullptr);
    // Only a low word of 1 counts as sent; after other answers the typed text stays for another
    // try.
    if ((answer & 0xFFFF) == 1) {
        Clear();
        HideWnd();
    }
}

int TDlgPopContact::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &submit_) {
        Submit();
    } else if (ctrl == &close_ || ctrl == &cancel_) {
        Clear();
        HideWnd();
    } else if (ctrl == &minimize_) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    veneer::TDialog::OnTLButtonClick(wParam, lParam);
    return 1;
}

// Events that do not concern this caller are dropped. The rest are posted rather than handled
// here, so the form's controls are touched on the window's own thread, whichever thread the engine
// calls from.
void CALLBACK TDlgPopContact::OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TDlgPopContact*>(user);
    if (!self || !IsContactEventFor(self->callerId_, module, static_cast<int>(value))) return;
    if (self->m_hWnd) ::PostMessage(self->m_hWnd, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

LRESULT TDlgPopContact::OnMktEvent(WPARAM wParam, LPARAM lParam) {
    // Only the low 16 bits carry the answer: an lParam of 0x00050001 gives 1.
    if (static_cast<int>(wParam) == MKT_EV_CONTACTSENT) OnPostResult(static_cast<int>(lParam & 0xFFFF));
    return 0;
}

void TDlgPopContact::OnDestroy() {
    // Uses the same user pointer as the registration in OnInitDialog.
    MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk
