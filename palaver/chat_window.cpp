#include "palaver/chat_window.h"
#include "palaver/wire_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "palaver/palaver_service.h"
#include "platform/afx/afxdlgs.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"
#include "platform/gfx/pictures/icon_files.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/menu.h"
#include "platform/ui/shellapi.h"
#include "veneer/fixed_text.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/tips.h"
#include "veneer/veneer_app.h"

namespace palaver {

namespace {

constexpr const char* kLayout = "mbchat";
constexpr int kFaceIconSize = 260;
constexpr COLORREF kStandardInk = 0x606061;
constexpr const char* kEnterTips = "按Enter键发送消息，Ctrl+Enter键换行";
constexpr const char* kCtrlEnterTips = "按Ctrl+Enter键发送消息，Enter键换行";

// One value for the whole module, as every chat window shares the send keys. It is the choice
// of the user it was read for: another account signed in to the same process starts from the
// default, not from what the one before chose.
int g_sendKeyType = 0;
int g_sendKeyUser = 0;

veneer::TFont StandardFont() { return veneer::SongFont(9, kStandardInk); }
veneer::TStrFormat SingleLine(int align) { return veneer::TStrFormat{0x1004, align, 3}; }

// http and https addresses with a host are opened; anything else (file:, bare hosts, other
// schemes) is not, whatever the friend wrote into the profile.
bool IsWebAddress(const char* text) {
    if (!text) return false;
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (strncasecmp(text, scheme, n) != 0) continue;
        const char* host = text + n;
        if (!*host || *host == '/' || *host == ':') return false;
        for (const char* p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) <= ' ') return false;
        return true;
    }
    return false;
}

std::string FileNameOf(const char* path) {
    char name[260] = {};
    if (path) ::GetNameFromPath(path, name, sizeof name);
    // Callers hand over a bare name too (a cancelled transfer's); it is its own name.
    if (!name[0] && path && !std::strpbrk(path, "\\/")) return veneer::CutGbkText(path, sizeof name - 1);
    return name;
}

}  // namespace

BEGIN_MESSAGE_MAP(TDlgMbChat, veneer::TDialog)
    ON_WM_DESTROY()
    ON_WM_SHOWWINDOW()
    ON_WM_WINDOWPOSCHANGED()
    ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_COMMAND(PMC_SEND_KEY_ENTER, OnSendKeyEnter)
    ON_COMMAND(PMC_SEND_KEY_CTRL_ENTER, OnSendKeyCtrlEnter)
    ON_MESSAGE(WM_OLE_LBUTTONDOWN, OnOleObjLBtnDown)
    ON_MESSAGE(WM_OLE_LBUTTONDBCLICK, OnOleObjIgnored)
    ON_MESSAGE(WM_OLE_RBUTTONDOWN, OnOleObjIgnored)
    ON_MESSAGE(WM_OLE_SETFOCUS, OnEditSetFocus)
    ON_MESSAGE(PMC_INSERT_EMOTICON, OnInsertEmoticon)
    ON_MESSAGE(PMC_TSF_FILENAME, OnTsfFileName)
    ON_MESSAGE(PMC_TSF_REMOVE, OnTsfRemove)
    ON_MESSAGE(PMC_TSF_ACCEPT, OnTsfAccept)
    ON_MESSAGE(PMC_TSF_FAILED, OnTsfFailed)
    ON_MESSAGE(PMC_SCROLL_END, ProcScrollToBottom)
    ON_MESSAGE(PMC_NOTICE_LINE, OnSysLineText)
    ON_MESSAGE(WM_QUERYENDSESSION, OnQueryEndSession)
END_MESSAGE_MAP()

TDlgMbChat::TDlgMbChat(CWnd* parent) : veneer::TDialog(kTemplateId, parent), m_pnlView(nullptr), m_pnlInput(nullptr) {
    RegisterTemplate();
    for (int c = 0; c < kCtrlCount; ++c) {
        if (c >= kValCompany) {
            const bool link = c != kValPhone;
            m_ctrls[c] = std::make_unique<veneer::TLabel>(link ? 1 : 0);
        } else {
            m_ctrls[c] = std::make_unique<veneer::TCtrl>();
        }
    }
    LoadSendKeyType();
}

TDlgMbChat::~TDlgMbChat() {
    if (GetSafeHwnd()) DestroyWindow();
    ReleaseChildren();
}

void TDlgMbChat::RegisterTemplate() {
    static const bool registered = [] {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | DS_SETFONT;
        t.cx = 186;
        t.cy = 90;
        platform::ui::RegisterDialogTemplate(kTemplateId, t, AfxGetInstanceHandle());
        return true;
    }();
    (void)registered;
    TDlgOleRichEditPnl::RegisterTemplate();
}

int TDlgMbChat::SendKeyType() { return g_sendKeyType; }

void TDlgMbChat::LoadSendKeyType() {
    const int self = DM_GetSelfID();
    if (self != g_sendKeyUser) {
        g_sendKeyType = 0;
        g_sendKeyUser = self;
    }
    int stored = g_sendKeyType;
    if (GetShortCutKeyType(&stored, self)) g_sendKeyType = stored;
}

CString TDlgMbChat::SkinFile(const char* relative) const { return veneer::SkinPicturePath(relative, m_strTheme); }

CString TDlgMbChat::TipsOf(Ctrl c) const { return m_ctrls[c]->Tips(); }

COleRichEditCtrl* TDlgMbChat::ViewEdit() {
    return m_pnlView.GetRichEdit().GetSafeHwnd() ? &m_pnlView.GetRichEdit() : nullptr;
}
COleRichEditCtrl* TDlgMbChat::InputEdit() {
    return m_pnlInput.GetRichEdit().GetSafeHwnd() ? &m_pnlInput.GetRichEdit() : nullptr;
}

BOOL TDlgMbChat::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    char theme[260] = {};
    if (!TGet("theme", theme, sizeof theme) || !theme[0]) GetTheme(theme, sizeof theme);
    m_strTheme = theme;
    CRect rc;
    GetWindowRect(&rc);
    CreatePanels();
    InitCtrls(rc.TopLeft());
    TInvalidateRect(CRect(0, 0, 0, 0));
    CreateTipsWnd();

    CHARFORMAT2A base{};
    base.cbSize = sizeof base;
    if (COleRichEditCtrl* view = ViewEdit()) view->SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&base));
    auto header = [&base](COLORREF colour) {
        CHARFORMAT2A f = base;
        f.cbSize = sizeof f;
        f.dwMask = (f.dwMask | CFM_SIZE | CFM_COLOR) & ~CFM_BOLD;
        f.dwEffects &= ~CFE_AUTOCOLOR;
        f.crTextColor = colour;
        f.yHeight += 10;
        return f;
    };
    m_cfOwnHeader = header(kOwnHeaderColour);
    m_cfFriendHeader = header(kFriendHeaderColour);
    m_cfNotice = header(0x787878);

    // Without the picture service the window still works; it only cannot show pictures.
    IAnimator* animator = nullptr;
    if (CreateAnimator(&animator) == S_OK && animator) {
        m_pIAnimator = platform::com::ComPtr<IAnimator>::Adopt(animator);
        for (COleRichEditCtrl* edit : {InputEdit(), ViewEdit()})
            if (edit && FAILED(m_pIAnimator->Attach(edit->m_hWnd)))
                std::fprintf(stderr, "palaver: the picture service could not attach to a chat edit\n");
    } else {
        std::fprintf(stderr, "palaver: no picture service for the chat window\n");
    }
    CreateTransferList();
    ReLayout();
    LoadWindowIcon();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;
}

void TDlgMbChat::CreatePanels() {
    if (m_pnlView.GetSafeHwnd()) return;
    tagTDLG_TYPE type;
    type.frame = 1;
    type.child = 1;
    for (TDlgOleRichEditPnl* panel : {&m_pnlView, &m_pnlInput}) {
        panel->SetType(&type);
        panel->SetFrmColor(0xB4B4B4);
    }
    m_pnlInput.SetCursorId(IDC_IBEAM);
    m_pnlView.Create(TDlgOleRichEditPnl::kTemplateId, this);
    m_pnlInput.Create(TDlgOleRichEditPnl::kTemplateId, this);
    if (COleRichEditCtrl* view = ViewEdit()) view->SendMessage(EM_SETREADONLY, 1, 0);
    // A long paste stays whole, for 发送 to refuse in words: the box's own limit (32,767
    // characters) cut it without one. The bound stays far above what one message may carry.
    if (COleRichEditCtrl* input = InputEdit()) input->SendMessage(EM_EXLIMITTEXT, 0, kMaxInputText);
    int status = 0;
    TGetInt("frdstatus", &status);
    m_pnlView.SetStatus(status);
    m_pnlView.ShowWindow(SW_SHOW);
    m_pnlInput.ShowWindow(SW_SHOW);
}

void TDlgMbChat::InitCtrls(CPoint at) {
    TGetInt("friendid", &m_nFriendId);
    int status = 0;
    TGetInt("frdstatus", &status);
    const char* theme = m_strTheme;
    auto& c = m_ctrls;
    auto skinRect = [&](const char* name, CRect fallback) {
        CPoint pos;
        CSize size;
        if (!GetCtrlPos(kLayout, name, &pos, theme) || !GetCtrlSize(kLayout, name, &size, theme)) return fallback;
        return CRect(pos, size);
    };
    auto skinPictures = [&](veneer::TCtrl& ctrl, const char* name, bool asIcon) {
        char normal[1024] = {}, hover[1024] = {}, clicked[1024] = {};
        GetCtrlNormal1(kLayout, name, normal, sizeof normal, theme);
        GetCtrlHover1(kLayout, name, hover, sizeof hover, theme);
        GetCtrlClicked1(kLayout, name, clicked, sizeof clicked, theme);
        // The skin lookups answer full paths of the theme's folder.
        if (normal[0]) ctrl.SetImage(normal, asIcon ? veneer::TIMG_ICON : veneer::TIMG_NORMAL, 0);
        if (hover[0]) ctrl.SetImage(hover, veneer::TIMG_HOVER, 0);
        if (clicked[0]) ctrl.SetImage(clicked, veneer::TIMG_CLICKED, 0);
    };
    auto threePictures = [&](veneer::TCtrl& ctrl, const char* stem) {
        ctrl.SetImage(SkinFile((std::string(stem) + "_normal.png").c_str()), veneer::TIMG_NORMAL, 0);
        ctrl.SetImage(SkinFile((std::string(stem) + "_hover.png").c_str()), veneer::TIMG_HOVER, 0);
        ctrl.SetImage(SkinFile((std::string(stem) + "_clicked.png").c_str()), veneer::TIMG_CLICKED, 0);
    };

    c[kCompanyCard]->Create(CRect(), this, veneer::TCTRL_PUSH);
    c[kCompanyCard]->SetImage(SkinFile("chat_company_show.png"), veneer::TIMG_ICON, 0);
    c[kHeaderBg]->Create(CRect(), this, veneer::TCTRL_PUSH);
    c[kHeaderBg]->SetImage(SkinFile("market/v6_bk_chat_top.png"), veneer::TIMG_ICON, 0);
    c[kToolbarStrip]->Create(CRect(), this, veneer::TCTRL_PUSH);
    c[kToolbarStrip]->SetImage(SkinFile("market/v6_bk_chat_botton.png"), veneer::TIMG_ICON, 0);
    c[kBottomStrip]->Create(CRect(), this, veneer::TCTRL_PUSH);
    c[kBottomStrip]->SetImage(SkinFile("market/v6_bk_chat_botton.png"), veneer::TIMG_ICON, 0);

    c[kFace]->Create(CRect(2, 4, 46, 48), this, veneer::TCTRL_PUSH);
    for (int i : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        c[kFace]->SetImage(SkinFile("bg_userface_normal.png"), i, 0);
    ReloadFriendLogo(m_nFriendId);
    SetFaceStatus(status);

    char name[1024] = {};
    DM_GetFriendRealname(name, sizeof name, m_nFriendId);
    char title[1200] = {};
    std::snprintf(title, sizeof title, "与 %s(%d) 聊天中", name, m_nFriendId);
    c[kTitle]->Create(skinRect("lbl_title", CRect(50, 4, 350, 22)), this, veneer::TCTRL_PASSIVE);
    veneer::TFont titleFont = veneer::SongFont(10, 0xF0F0F0);
    c[kTitle]->SetText(title, &titleFont);

    char company[1024] = {};
    DM_GetFriendCompanyname(company, sizeof company, m_nFriendId);
    veneer::TFont companyFont = StandardFont();
    GetCtrlFont(kLayout, "lbl_title", &companyFont, 0, theme);
    veneer::TStrFormat near = SingleLine(0);
    c[kCompanyLine]->Create(CRect(42, 24, 330, 48), this, veneer::TCTRL_PASSIVE);
    c[kCompanyLine]->SetText(company, &companyFont, &near);

    struct Skinned { Ctrl ctrl; const char* name; };
    for (const Skinned& s : {Skinned{kBtnClose, "btn_close"}, Skinned{kBtnMax, "btn_max"}, Skinned{kBtnMinimize, "btn_minimize"}}) {
        c[s.ctrl]->Create(skinRect(s.name, CRect(0, 0, 43, 21)), this, veneer::TCTRL_PUSH);
        skinPictures(*c[s.ctrl], s.name, false);
    }
    veneer::TStrFormat centred = SingleLine(1);
    for (const Skinned& s : {Skinned{kBtnExpression, "btn_expression"}, Skinned{kBtnPicture, "btn_picture"},
                             Skinned{kBtnFile, "btn_file"}, Skinned{kBtnShotscreen, "btn_shotscreen"},
                             Skinned{kBtnRecord, "btn_record"}}) {
        c[s.ctrl]->Create(skinRect(s.name, CRect(0, 0, 56, 24)), this, veneer::TCTRL_PUSH);
        skinPictures(*c[s.ctrl], s.name, true);
        char text[256] = {};
        GetCtrlText(kLayout, s.name, text, sizeof text, theme);
        veneer::TFont font = StandardFont();
        GetCtrlFont(kLayout, s.name, &font, 0, theme);
        c[s.ctrl]->SetText(text, &font, &centred);
        c[s.ctrl]->SetIconType(1);
        c[s.ctrl]->SetTextType(1);
    }
    c[kBtnShotscreen]->SetTips("Ctrl+Shift+A截屏");
    c[kBtnBoxClose]->Create(skinRect("btn_box_close", CRect(0, 0, 69, 24)), this, veneer::TCTRL_PUSH);
    threePictures(*c[kBtnBoxClose], "market/v6_close_chat");
    c[kBtnSend]->Create(skinRect("btn_send", CRect(0, 0, 69, 24)), this, veneer::TCTRL_PUSH);
    threePictures(*c[kBtnSend], "market/v6_sent_chat");
    SetSendTips();
    c[kBtnKeyChange]->Create(skinRect("btn_shotcut_key_change", CRect(0, 0, 18, 24)), this, veneer::TCTRL_PUSH);
    threePictures(*c[kBtnKeyChange], "market/v6_keychange");
    // Unseen, as it has neither picture nor caption; shown all the same, since a hidden control
    // hears no press.
    c[kDragBar]->Create(CRect(178, 0, 179, 4), this, veneer::TCTRL_PUSH);
    c[kInfoCard]->Create(CRect(), this, veneer::TCTRL_PUSH);
    c[kInfoCard]->SetImage(SkinFile("market/v6_bk_info.png"), veneer::TIMG_ICON, 0);

    veneer::TFont bold = veneer::SongFont(10, 0, true);
    bold.shadow = 1;
    veneer::TFont black = veneer::SongFont(9, 0);
    black.shadow = 1;
    c[kInfoTitle]->Create(CRect(), this, veneer::TCTRL_PASSIVE);
    c[kInfoTitle]->SetText("企业信息 :", &bold, &near);
    const char* captions[] = {"企业 :", "地址 :", "邮箱 :", "电话 :", "网址 :"};
    for (int i = 0; i < 5; ++i) {
        c[kCapCompany + i]->Create(CRect(), this, veneer::TCTRL_PASSIVE);
        c[kCapCompany + i]->SetText(captions[i], &black, &near);
    }
    wirelink::userinfo info{};
    DM_GetFriendInfo(&info, sizeof info, m_nFriendId);
    veneer::TFont link = veneer::SongFont(9, 0xFF0000);
    link.shadow = 1;
    const char* values[] = {company, info.address, info.email, info.telephone, info.homepage};
    for (int i = 0; i < 5; ++i) {
        veneer::TCtrl& v = *c[kValCompany + i];
        v.Create(CRect(), this, veneer::TCTRL_PUSH);
        const bool plain = kValCompany + i == kValPhone;
        v.SetText(values[i], plain ? &black : &link, &near);
        if (!plain) v.SetTips(values[i]);
    }
    if (!info.homepage[0]) c[kValHomepage]->Enable(0);

    CSize size(kMinWidth, kMinHeight);
    if (!GetDlgSize(kLayout, &size, theme) || size.cx <= 0 || size.cy <= 0) size = CSize(620, 540);
    MoveWindow(at.x, at.y, size.cx, size.cy, FALSE);
    m_nMode = BG_PICTURE;
    if (COleRichEditCtrl* input = InputEdit()) {
        CHARFORMAT2A f{};
        f.cbSize = sizeof f;
        f.dwMask = CFM_FACE | CFM_SIZE;
        f.yHeight = 12 * 15;
        std::strcpy(f.szFaceName, "宋体");
        input->SendMessage(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&f));
        input->SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE);
        input->SendMessage(EM_SETTARGETDEVICE, 0, 0);
    }
    SetWindowText(name);
}

void TDlgMbChat::CreateTipsWnd() {
    if (m_pTips) return;
    m_pTips = new TDlgTips(nullptr);
    m_pTips->Advise(this);
    m_pTips->CreateThemed(m_strTheme, this);
}

void TDlgMbChat::CreateTransferList() {
    m_hTsfList = FrmCreatePlugin("ferryboard", "TTsfList", nullptr, GetSafeHwnd());
    if (!m_hTsfList) return;
    FrmAdviseCallback(m_hTsfList, &ChildPluginCallback, this);
    FrmCallPlugin(m_hTsfList, "onposition", "10;58");
    // The list is not handed the wallpaper (`parentbg`, `transparent`): where it lies this window
    // draws its company card, never the wallpaper, so the list's room below and beside its rows
    // showed a column of saturated wallpaper blue. It keeps its own light ground.
}

void TDlgMbChat::ReLayout() {
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    auto& c = m_ctrls;
    auto place = [&](Ctrl ctrl, CRect r) {
        c[ctrl]->Clip(r);
        c[ctrl]->ResetRect();
    };
    place(kCompanyCard, CRect(W - 142, 10, W, H - 100));
    place(kHeaderBg, CRect(0, 0, 1600, 92));
    place(kBottomStrip, CRect(0, H - 30, 1600, H));
    place(kToolbarStrip, CRect(0, H - 203, 1600, H - 173));
    if (m_hTsfList) {
        // keelson keeps one registration per callback, so the list still notifies once.
        FrmAdviseCallback(m_hTsfList, &ChildPluginCallback, this);
        const std::string at = std::to_string(W - 142) + ";92";
        FrmCallPlugin(m_hTsfList, "onposition", at.c_str());
    }
    c[kBtnClose]->Clip(CRect(W - 43, 0, W, 21));
    c[kBtnMax]->Clip(CRect(W - 86, 0, W - 43, 21));
    c[kBtnMinimize]->Clip(CRect(W - 129, 0, W - 86, 21));
    if (m_nInputHeight < m_nMinInputHeight) m_nInputHeight = m_nMinInputHeight;
    if (m_nInputHeight > H - m_nReservedViewHeight) m_nInputHeight = H - m_nReservedViewHeight;
    CRect drag = c[kDragBar]->GetRect();
    drag.top = H - m_nInputHeight;
    drag.bottom = drag.top + 4;
    drag.right = W - 12;
    c[kDragBar]->Clip(drag);
    if (m_pnlView.GetRichEdit().GetSafeHwnd()) m_pnlView.MoveWindow(1, 92, W - 142, (H - 203) - 92);
    if (m_pnlInput.GetRichEdit().GetSafeHwnd()) m_pnlInput.MoveWindow(1, H - 173, W - 142, 143);
    CRect V(1, 92, 1 + W - 142, H - 203), I(1, H - 173, 1 + W - 142, H - 30);
    if (m_pnlView.GetSafeHwnd()) {
        m_pnlView.GetWindowRect(&V);
        ScreenToClient(&V);
    }
    if (m_pnlInput.GetSafeHwnd()) {
        m_pnlInput.GetWindowRect(&I);
        ScreenToClient(&I);
    }
    const CRect expression = c[kBtnExpression]->GetRect();
    const int top = V.bottom + (I.top - V.bottom - expression.Height()) / 2;
    int left = I.left;
    for (Ctrl t : {kBtnExpression, kBtnPicture, kBtnFile, kBtnShotscreen, kBtnRecord}) {
        const int w = c[t]->GetRect().Width();
        place(t, CRect(left, top, left + w, top + expression.Height()));
        left += w + 4;
    }
    const CRect boxClose = c[kBtnBoxClose]->GetRect();
    const int bw = boxClose.Width(), bh = boxClose.Height();
    const int bl = I.left + (I.right - I.left - (2 * bw + 20)) / 2;
    const int bt = I.bottom + 2;
    place(kBtnBoxClose, CRect(bl, bt, bl + bw, bt + bh));
    const int sendW = c[kBtnSend]->GetRect().Width();
    place(kBtnSend, CRect(bl + bw + 20, bt, bl + bw + 20 + sendW, bt + bh));
    const int keyW = c[kBtnKeyChange]->GetRect().Width();
    place(kBtnKeyChange, CRect(bl + bw + 20 + sendW, bt, bl + bw + 20 + sendW + keyW, bt + bh));
    place(kInfoCard, CRect(W - 152, H - 173, W, H - 30));
    place(kInfoTitle, CRect(W - 140, H - 170, W - 10, H - 155));
    int capTop = H - 150;
    for (int i = 0; i < 5; ++i) {
        place(static_cast<Ctrl>(kCapCompany + i), CRect(W - 140, capTop, W - 90, capTop + 15));
        // Ending at the window's edge, as the card does: 10 pixels past it, the window cut a
        // long value where its "…" was drawn.
        place(static_cast<Ctrl>(kValCompany + i), CRect(W - 100, capTop, W, capTop + 15));
        capTop += 15 + 5;
    }
    for (Ctrl t : {kBtnClose, kBtnMax, kBtnMinimize}) c[t]->ResetRect();
    RefreshCtrlTexts();
    InvalidateRect(nullptr, FALSE);
}

void TDlgMbChat::RefreshCtrlTexts() {
    veneer::TFont font = StandardFont();
    for (int t : {kBtnExpression, kBtnPicture, kBtnFile, kBtnShotscreen, kBtnRecord, kBtnBoxClose, kBtnSend, kInfoTitle,
                  kCapCompany, kCapAddress, kCapEmail, kCapPhone, kCapHomepage, kValCompany, kValAddress, kValEmail,
                  kValPhone, kValHomepage}) {
        CString text;
        m_ctrls[t]->GetText(text);
        m_ctrls[t]->SetText(text, &font);
        m_ctrls[t]->ResetRect();
    }
    m_ctrls[kBtnKeyChange]->ResetRect();
}

void TDlgMbChat::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (type == SIZE_MINIMIZED || !ViewEdit() || !InputEdit()) return;
    ReLayout();
    for (COleRichEditCtrl* e : {ViewEdit(), InputEdit()}) e->SendMessage(WM_SETREDRAW, 1, 0);
}

void TDlgMbChat::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kMinWidth;
    info->ptMinTrackSize.y = kMinHeight;
    info->ptMaxSize.y = ::GetSystemMetrics(SM_CYFULLSCREEN) + ::GetSystemMetrics(SM_CYDLGFRAME) +
                        ::GetSystemMetrics(SM_CYCAPTION);
    Default();
}

int TDlgMbChat::OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == m_ctrls[kDragBar].get()) {
        m_bDragging = true;
        SetCapture();
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZENS));
        SetTimer(kDragTimer, kDragTimerMs, nullptr);
    }
    return veneer::TDialog::OnTLButtonDown(wParam, lParam);
}

void TDlgMbChat::OnMouseMove(UINT flags, CPoint point) {
    if (m_ctrls[kDragBar]->GetRect().PtInRect(point)) ::SetCursor(::LoadCursorA(nullptr, IDC_SIZENS));
    if (m_bDragging && flags == MK_LBUTTON && ::GetCapture() == m_hWnd) {
        CRect client;
        GetClientRect(&client);
        m_nInputHeight = client.Height() - point.y;
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZENS));
    }
    veneer::TDialog::OnMouseMove(flags, point);
}

void TDlgMbChat::OnTimer(UINT_PTR id) {
    if (id != kDragTimer || ::GetCapture() != m_hWnd) return;
    ReLayout();
    for (COleRichEditCtrl* e : {ViewEdit(), InputEdit()})
        if (e) e->SendMessage(WM_SETREDRAW, 1, 0);
}

void TDlgMbChat::OnLButtonUp(UINT flags, CPoint point) {
    m_bDragging = false;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    KillTimer(kDragTimer);
    veneer::TDialog::OnLButtonUp(flags, point);
}

int TDlgMbChat::SetMaxBtnImages(int look) {
    const char* stem = look == 1 ? "window_maxmize" : look == 0 ? "window_restore" : nullptr;
    for (int i : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED}) {
        static const char* const kStates[] = {"_normal.png", "_hover.png", "_clicked.png"};
        m_ctrls[kBtnMax]->SetImage(stem ? static_cast<const char*>(SkinFile((std::string(stem) + kStates[i]).c_str())) : "", i, 0);
    }
    return 1;
}

void TDlgMbChat::ApplyFriendStatus(int status) {
    TSetInt("frdstatus", status);
    SetFaceStatus(status);
    TInvalidateRect(m_ctrls[kFace]->GetRect());
    m_pnlView.SetStatus(status);
}

void TDlgMbChat::SetFaceStatus(int status) {
    veneer::TCtrl& face = *m_ctrls[kFace];
    // The badge follows every status, as in the buddy list: a friend gone invisible or offline
    // must not keep the online mark of earlier. A status the skin has no badge for shows none.
    char icon[1024] = {};
    if (status >= 0 && GetMaskStatusIcon(status, icon, sizeof icon, m_strTheme) && icon[0]) {
        const std::string badge = "userstatus/" + std::string(icon);
        face.SetImage(SkinFile(badge.c_str()), veneer::TIMG_STATUS, 0);
    } else {
        face.SetImage(static_cast<CDC*>(nullptr), CSize(), veneer::TIMG_STATUS);
    }
    // The badge's picture sizes the icon: the avatar, loaded again, sizes it back.
    ReloadFriendLogo(m_nFriendId);
    face.TransIcon(status >= 0 && status <= 2 ? 255 : 60);
}

void TDlgMbChat::ReloadFriendLogo(int userId) {
    char logo[kFaceIconSize] = {};
    GetFriendLogo(DM_GetSelfID(), userId, logo, sizeof logo);
    veneer::TCtrl& face = *m_ctrls[kFace];
    if (logo[0]) face.SetImage(logo, veneer::TIMG_ICON, 0);
    face.ResetRect();
    if (GetSafeHwnd()) TInvalidateRect(face.GetRect());
}

int TDlgMbChat::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    if (!m_pTips || !m_pTips->GetSafeHwnd()) return 1;
    if (show == 5 && ctrl) {
        auto* control = reinterpret_cast<veneer::TCtrl*>(ctrl);
        CString tips;
        for (int c = 0; c < kCtrlCount; ++c)
            if (m_ctrls[c].get() == control) tips = TipsOf(static_cast<Ctrl>(c));
        if (tips.IsEmpty()) return 1;
        m_pTips->SetTips(tips);
        CRect r = control->GetRect();
        CPoint at(r.left, r.bottom + 8);
        ClientToScreen(&at);
        CRect own;
        m_pTips->GetWindowRect(&own);
        m_pTips->SetWindowPos(nullptr, at.x, at.y, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        m_pTips->ShowWindow(SW_SHOWNOACTIVATE);
    } else if (show == 0) {
        m_pTips->ShowWindow(SW_HIDE);
    }
    return 1;
}

void TDlgMbChat::OnBkgndChange() {
    // The transfer list keeps its own ground whatever the wallpaper is (CreateTransferList).
    for (Ctrl t : {kBtnExpression, kBtnPicture, kBtnFile, kBtnShotscreen, kBtnRecord}) m_ctrls[t]->OnBkgndChange();
}

void TDlgMbChat::ReleaseChildren() {
    if (m_pTips) {
        m_pTips->Unadvise(this);
        if (m_pTips->GetSafeHwnd()) m_pTips->DestroyWindow();
        delete m_pTips;
        m_pTips = nullptr;
    }
    m_pIAnimator = platform::com::ComPtr<IAnimator>();
    for (_HPLUGIN** h : {&m_hTsfList, &m_hSmileys}) {
        if (!*h) continue;
        FrmUnadviseCallback(*h, &ChildPluginCallback);
        FrmReleasePlugin(*h);
        *h = nullptr;
    }
}

void TDlgMbChat::OnShowWindow(BOOL show, UINT status) {
    Invalidate(TRUE);
    {
        std::lock_guard<std::recursive_mutex> g(m_viewLock);
        if (COleRichEditCtrl* view = ViewEdit()) view->UpdateWindow();
    }
    veneer::TDialog::OnShowWindow(show, status);
}

void TDlgMbChat::OnWindowPosChanged(WINDOWPOS* pos) {
    {
        std::lock_guard<std::recursive_mutex> g(m_viewLock);
        if (COleRichEditCtrl* view = ViewEdit()) view->UpdateWindow();
    }
    veneer::TDialog::OnWindowPosChanged(pos);
}

// The platform has no icon resources: there is no window icon to drag or to paint minimised.
void TDlgMbChat::LoadWindowIcon() {
    // The numbered icon is the theme's picture, and the theme is known only here; registering
    // again at every window follows a changed program folder or theme.
    const CString path = veneer::SkinPicturePath("window_icon.png", m_strTheme);
    platform::gfx::RegisterIconResource(kIconId, path.GetString(), AfxGetInstanceHandle());
    m_hIcon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(kIconId));
    if (!m_hIcon) std::fprintf(stderr, "palaver: no chat window icon at %s\n", path.GetString());
}

LRESULT TDlgMbChat::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

void TDlgMbChat::OnPaint() {
    if (IsIconic() && m_hIcon) {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        const int x = (rc.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (rc.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    }
    veneer::TDialog::OnPaint();
}

void TDlgMbChat::OnDestroy() {
    KillTimer(kDragTimer);
    ReleaseChildren();
    veneer::TDialog::OnDestroy();
}

int TDlgMbChat::OnMessage(UINT, WPARAM, LPARAM, void*) { return 1; }

void TDlgMbChat::PostRequest(UINT message, WPARAM wParam, LPARAM lParam) { PostMsg(message, wParam, lParam); }

// ---- keys and clicks ----

BOOL TDlgMbChat::PreTranslateMessage(MSG* msg) {
    // Tab walks the window's controls (the input box, its buttons) as every skinned window's.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_TAB)
        return veneer::TDialog::PreTranslateMessage(msg);
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    const bool alt = ::GetKeyState(VK_MENU) < 0;
    // Enter and Space on a button the keyboard reached (the tool bar's, 发送 and its options)
    // press it as a click does, before Enter can send: the window's dialog keys do that.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE) && !control && !alt) {
        auto* holder = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(msg->hwnd));
        if (holder && (holder == this || ::IsChild(m_hWnd, holder->m_hWnd)) && holder->KeyFocusButton())
            return holder->veneer::TDialog::PreTranslateMessage(msg);
    }
    const bool sendKeys = (g_sendKeyType == 1 && !control) || (g_sendKeyType != 1 && control);
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_ESCAPE) return TRUE;
        // The 截屏 button's key, wherever the keyboard is in the window.
        if (msg->wParam == 'A' && control && !alt && ::GetKeyState(VK_SHIFT) < 0) {
            PostRequest(TMSG_CHAT_SCREENSHOT, 0, reinterpret_cast<LPARAM>(this));
            return TRUE;
        }
        if (msg->wParam == VK_RETURN && sendKeys) {
            PostSendRequest();
            return TRUE;
        }
        return FALSE;
    }
    // The platform's keys bring their characters as text of their own (as the X input method
    // does): the line break of an Enter that sent goes too, or it would stand in the input box
    // after every send, and after the text a failed send keeps.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == '\n')) return sendKeys ? TRUE : FALSE;
    if (msg->message == WM_SYSKEYDOWN) {
        if (msg->wParam == 'S') {
            PostSendRequest();
            return TRUE;
        }
        if (msg->wParam == 'C') {
            PostCloseRequest();
            return TRUE;
        }
    }
    return FALSE;
}

int TDlgMbChat::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    auto is = [&](Ctrl c) { return ctrl == m_ctrls[c].get(); };
    if (is(kBtnClose) || is(kBtnBoxClose)) {
        PostCloseRequest();
    } else if (is(kBtnMax)) {
        if (!IsZoomed()) {
            PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            SetMaxBtnImages(0);
        } else {
            PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            SetMaxBtnImages(1);
        }
    } else if (is(kBtnMinimize)) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (is(kFace)) {
        PostRequest(TMSG_FRIEND_PROFILE, m_nFriendId, 0);
    } else if (is(kBtnSend)) {
        PostSendRequest();
    } else if (is(kBtnKeyChange)) {
        ShowSendKeyMenu();
    } else if (is(kBtnPicture)) {
        OnInsertPicture();
    } else if (is(kBtnFile)) {
        OnSendFile();
    } else if (is(kBtnShotscreen)) {
        PostRequest(TMSG_CHAT_SCREENSHOT, 0, reinterpret_cast<LPARAM>(this));
    } else if (is(kBtnRecord)) {
        PostRequest(TMSG_CHAT_SHOWHISTORY, m_nFriendId, reinterpret_cast<LPARAM>(this));
    } else if (is(kBtnExpression)) {
        ShowEmoticonPicker();
    } else if (is(kValCompany) || is(kValHomepage)) {
        OpenFriendHomepage();
    }
    return 1;
}

int TDlgMbChat::OnTDlgLButtonDown(UINT flags, CPoint point) {
    if (m_hSmileys && m_hSmileys->hWnd) ::ShowWindow(m_hSmileys->hWnd, SW_HIDE);
    return veneer::TDialog::OnTDlgLButtonDown(flags, point);
}

void TDlgMbChat::OnClose() {
    if (PostCloseRequest()) Default();
}

// The program is to end while a file from the friend is still on its way: the user decides, as
// for other work in progress, and a confirmed end stops the receive and removes what it wrote so
// far (it was kept until the next start). Nobody can answer once the display is gone.
LRESULT TDlgMbChat::OnQueryEndSession(WPARAM, LPARAM lParam) {
    if (!m_pService || !m_pService->ReceivesFileFrom(m_nFriendId)) return TRUE;
    if (!(lParam & ENDSESSION_CRITICAL)) {
        int pressed = VNR_MSGBOX_CANCEL;
        VnrMessageBox(lParam & ENDSESSION_LOGOFF ? "还有文件正在接收，重新登录后接收将中断。\r\n是否仍要重新登录?"
                                                 : "还有文件正在接收，退出后接收将中断。\r\n是否仍要退出?",
                      1, this, nullptr, nullptr, &pressed);
        if (pressed != VNR_MSGBOX_OK) return FALSE;
    }
    m_pService->EndFileTransfersWith(m_nFriendId);
    return TRUE;
}

void TDlgMbChat::SetSendTips() { m_ctrls[kBtnSend]->SetTips(g_sendKeyType == 1 ? kEnterTips : kCtrlEnterTips); }

void TDlgMbChat::ShowSendKeyMenu() {
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    menu.AppendMenu(MF_STRING | (g_sendKeyType == 1 ? MF_CHECKED : MF_UNCHECKED), PMC_SEND_KEY_ENTER, "按Enter键发送消息");
    menu.AppendMenu(MF_STRING | (g_sendKeyType != 1 ? MF_CHECKED : MF_UNCHECKED), PMC_SEND_KEY_CTRL_ENTER,
                    "按Ctrl+Enter键发送消息");
    const CRect r = m_ctrls[kBtnKeyChange]->GetRect();
    CPoint at(r.left, r.bottom);
    ClientToScreen(&at);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void TDlgMbChat::OnSendKeyEnter() {
    if (g_sendKeyType == 1) return;
    g_sendKeyType = 1;
    SetSendTips();
    SetShortCutKeyType(1, DM_GetSelfID());
}

void TDlgMbChat::OnSendKeyCtrlEnter() {
    if (g_sendKeyType == 0) return;
    g_sendKeyType = 0;
    SetSendTips();
    SetShortCutKeyType(0, DM_GetSelfID());
}

void TDlgMbChat::ShowMessageBox(const char* text) {
    const HWND self = m_hWnd;
    VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr);
    if (::IsWindow(self)) FocusInput();
}

// After a box the keyboard is back in the input box, where the user goes on; it used to land on
// the button that had it last.
void TDlgMbChat::FocusInput() {
    COleRichEditCtrl* input = InputEdit();
    if (!input || !::IsWindowVisible(m_hWnd) || !::IsWindowEnabled(m_hWnd)) return;
    if (::GetActiveWindow() != m_hWnd) ::SetActiveWindow(m_hWnd);
    input->SetFocus();
}

void TDlgMbChat::OnSendFile() {
    int status = 0;
    TGetInt("frdstatus", &status);
    if (status >= 3) {
        ShowMessageBox("对方不在线，不能发送文件。");
        return;
    }
    char folder[260] = {};
    ::GetCurrentDirectoryA(sizeof folder, folder);
    // Only an existing file can be offered: the dialog says so itself and stays open.
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST,
                       "所有文件(*.*)|*.*||");
    if (dialog.DoModal() != IDOK) return;
    ::SetCurrentDirectoryA(folder);
    if (m_pService) m_pService->RequestSendFile(m_nFriendId, dialog.GetPathName());
}

bool TDlgMbChat::InsertIntoInput(const CString& path, int sysflag, int sysid) {
    COleRichEditCtrl* input = InputEdit();
    if (!m_pIAnimator || !input) {
        std::fprintf(stderr, "palaver: no picture service, the picture is not inserted\n");
        return false;
    }
    if (FAILED(m_pIAnimator->InsertPicture(input->m_hWnd, path, -1, sysflag, sysid))) {
        std::fprintf(stderr, "palaver: the picture could not be inserted\n");
        return false;
    }
    return true;
}

void TDlgMbChat::OnInsertPicture() {
    char folder[260] = {};
    ::GetCurrentDirectoryA(sizeof folder, folder);
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif||");
    if (dialog.DoModal() != IDOK) return;
    ::SetCurrentDirectoryA(folder);
    const CString path = dialog.GetPathName();
    char failed[260] = {};
    std::snprintf(failed, sizeof failed, "加载图片：\n\r\"%s\"失败", FileNameOf(path).c_str());
    // Regular files only, opened without waiting: a FIFO chosen here would hold every window.
    FILE* file = platform::OpenFile(path.GetString(), "rb");
    if (!file) {
        ShowMessageBox(failed);
        return;
    }
    std::fseek(file, 0, SEEK_END);
    const long long length = ftello(file);
    std::fclose(file);
    if (length < 0 || length > kMaxPicture) {
        ShowMessageBox("不能发送大于1M的图片！");
        return;
    }
    // A file that is no picture the service can show is refused in the same words as one
    // that does not open, rather than leaving the input as it was without a word.
    if (!InsertIntoInput(path, 0, 0)) ShowMessageBox(failed);
}

void TDlgMbChat::ShowEmoticonPicker() {
    if (!m_hSmileys) {
        m_hSmileys = FrmCreatePlugin("smileys", "TExpress", nullptr, GetSafeHwnd());
        if (m_hSmileys) FrmAdviseCallback(m_hSmileys, &ChildPluginCallback, this);
    } else if (m_hSmileys->hWnd) {
        ::ShowWindow(m_hSmileys->hWnd, SW_SHOW);
    }
    if (!m_hSmileys) return;
    const CRect r = m_ctrls[kBtnExpression]->GetRect();
    CPoint at(r.left, r.top);
    ClientToScreen(&at);
    const std::string where = std::to_string(at.x) + ";" + std::to_string(at.y + 20);
    FrmCallPlugin(m_hSmileys, "onposition", where.c_str());
}

LRESULT TDlgMbChat::OnInsertEmoticon(WPARAM wParam, LPARAM) {
    const int n = static_cast<int>(wParam);
    const std::string path = platform::ProgramFolder() + "/skins/expression/" + std::to_string(n) + ".gif";
    // A number without its picture would leave a broken object in the input box.
    if (n < 0 || platform::FileSize(path.c_str()) <= 0) return 0;
    InsertIntoInput(path.c_str(), 1, n);
    return 0;
}

void TDlgMbChat::OpenFriendHomepage() {
    wirelink::userinfo info{};
    DM_GetFriendInfo(&info, sizeof info, m_nFriendId);
    info.homepage[sizeof info.homepage - 1] = '\0';
    if (!IsWebAddress(info.homepage) ||
        reinterpret_cast<INT_PTR>(::ShellExecuteA(m_hWnd, "open", info.homepage, nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
        m_ctrls[kValHomepage]->SetTips("链接不正确！");
}

LRESULT TDlgMbChat::OnOleObjLBtnDown(WPARAM, LPARAM lParam) {
    // lParam names the pressed object's placeholder.
    if (m_pService && lParam) m_pService->DownloadLinkedObject(m_nFriendId, reinterpret_cast<const char*>(lParam));
    return 0;
}

LRESULT TDlgMbChat::OnOleObjIgnored(WPARAM, LPARAM) { return 0; }

LRESULT TDlgMbChat::OnEditSetFocus(WPARAM, LPARAM lParam) {
    COleRichEditCtrl* input = InputEdit();
    if (input && reinterpret_cast<HWND>(lParam) == input->m_hWnd && m_pIAnimator &&
        FAILED(m_pIAnimator->Attach(input->m_hWnd)))
        std::fprintf(stderr, "palaver: the picture service could not attach to the input box\n");
    return 0;
}

// ---- transfer list and notices ----

int __stdcall TDlgMbChat::ChildPluginCallback(UINT message, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
    auto* self = static_cast<TDlgMbChat*>(user);
    UINT mapped = 0;
    switch (message) {
        case 329216: mapped = PMC_TSF_FILENAME; break;
        case 329217: mapped = PMC_TSF_REMOVE; break;
        case 329218: mapped = PMC_TSF_ACCEPT; break;
        case 329219: mapped = PMC_TSF_FAILED; break;
        case 459777: mapped = PMC_INSERT_EMOTICON; break;
        default: return 0;
    }
    if (!self || !self->GetSafeHwnd() || !self->PostMessage(mapped, wParam, lParam)) {
        // Nobody will free the chosen path of 329216 and 329218 otherwise.
        if (mapped == PMC_TSF_FILENAME || mapped == PMC_TSF_ACCEPT) std::free(reinterpret_cast<void*>(wParam));
    }
    return 0;
}

LRESULT TDlgMbChat::OnTsfFileName(WPARAM wParam, LPARAM lParam) {
    char* path = reinterpret_cast<char*>(wParam);
    if (m_pService && path) m_pService->SetReceiveFileName(m_nFriendId, reinterpret_cast<const char*>(lParam), path);
    std::free(path);
    return 0;
}

LRESULT TDlgMbChat::OnTsfAccept(WPARAM wParam, LPARAM lParam) {
    char* path = reinterpret_cast<char*>(wParam);
    if (m_pService && path) m_pService->AcceptRelayedFile(reinterpret_cast<const char*>(lParam), path);
    std::free(path);
    return 0;
}

LRESULT TDlgMbChat::OnTsfRemove(WPARAM, LPARAM lParam) {
    const char* id = reinterpret_cast<const char*>(lParam);
    std::string cancelled;  // the user's own offer, which the friend is told of; the user too
    if (m_pService && id) {
        cancelled = m_pService->SentFileName(id);
        m_pService->CancelFileTransfer(m_nFriendId, id);
        m_pService->RemoveRelayedFile(id);
    }
    if (m_hTsfList && id) FrmCallPlugin(m_hTsfList, "onremove", id);
    if (!cancelled.empty()) {
        char text[1024] = {};
        std::snprintf(text, sizeof text, "您取消了发送文件(%s)", cancelled.c_str());
        AppendSysLine(text);
    }
    return 0;
}

LRESULT TDlgMbChat::OnTsfFailed(WPARAM, LPARAM) {
    if (m_pService && !m_pService->Online()) {
        AppendSysLine("您已掉线，发送（接收）文件失败");
        return 1;
    }
    int status = 0;
    TGetInt("frdstatus", &status);
    if (status > 3) {
        AppendSysLine("你的好友已下线，发送（接收）文件失败");
        return 1;
    }
    return 0;
}

void TDlgMbChat::TsfAdd(const char* path, int receiving, const char* transferId) {
    if (!m_hTsfList || !path || !transferId) return;
    FrmCallPlugin(m_hTsfList, "onadd", TsfAddText(path, receiving, transferId).c_str());
}

void TDlgMbChat::TsfSetSpeed(const char* transferId, int speed) {
    if (!m_hTsfList || !transferId) return;
    char text[1024] = {};
    std::snprintf(text, sizeof text, "%s;%d", transferId, speed);
    FrmCallPlugin(m_hTsfList, "onspeed", text);
}

void TDlgMbChat::TsfSetPercent(const char* transferId, int percent) {
    if (!m_hTsfList || !transferId) return;
    char text[1024] = {};
    std::snprintf(text, sizeof text, "%s;%d", transferId, percent);
    FrmCallPlugin(m_hTsfList, "onpercent", text);
}

void TDlgMbChat::SendFileResultTail(const char* transferId, int kind) {
    if (!m_hTsfList) return;
    if (kind == 3 || kind == 4) {
        // The list's clear removes one row; a sign-out or a friend going offline ends every
        // transfer of the window, so every row goes.
        int rows = 0;
        FrmCallPlugin(m_hTsfList, "count", "");
        FrmGetInt(m_hTsfList, "rows", &rows);
        for (int i = 0; i < rows; ++i) FrmCallPlugin(m_hTsfList, "clear", nullptr);
    } else {
        FrmCallPlugin(m_hTsfList, "onremove", transferId ? transferId : "");
    }
}

void TDlgMbChat::ShowSendFileResult(const char* path, const char* transferId, int kind) {
    const std::string name = FileNameOf(path);
    char text[1024] = {};
    switch (kind) {
        case 0: std::snprintf(text, sizeof text, "发送文件（%s）成功", name.c_str()); break;
        case 1: std::snprintf(text, sizeof text, "发送文件（%s）失败", name.c_str()); break;
        case 2: std::snprintf(text, sizeof text, "好友停止接收文件(%s)", name.c_str()); break;
        default: break;
    }
    if (kind != 3 && kind != 4) AppendSysLine(text);
    SendFileResultTail(transferId, kind);
    {
        std::lock_guard<std::recursive_mutex> g(m_viewLock);
        if (COleRichEditCtrl* view = ViewEdit()) {
            view->SetSel(-1, -1);
            view->ReplaceSel("\r\n", FALSE);
        }
    }
    ProcScrollToBottom();
}

void TDlgMbChat::ShowRecvFileResult(const char* path, const char* transferId, int kind) {
    const std::string name = FileNameOf(path);
    char text[1024] = {};
    switch (kind) {
        case 0: std::snprintf(text, sizeof text, "接收文件(%s)成功", name.c_str()); break;
        case 1: std::snprintf(text, sizeof text, "接收文件(%s)失败", name.c_str()); break;
        case kRecvDiskFull: std::snprintf(text, sizeof text, "接收文件(%s)失败：磁盘已满", name.c_str()); break;
        case 2: std::snprintf(text, sizeof text, "好友取消发送文件(%s)", name.c_str()); break;
        case 3: std::snprintf(text, sizeof text, "您已掉线，发送（接收）文件失败"); break;
        case 4: std::snprintf(text, sizeof text, "您的好友已下线，发送（接收）文件失败"); break;
        default: break;
    }
    AppendSysLine(text);
    SendFileResultTail(transferId, kind);
    if (kind == 0 && path) AppendFolderLink(path);
    {
        std::lock_guard<std::recursive_mutex> g(m_viewLock);
        if (COleRichEditCtrl* view = ViewEdit()) {
            view->SetSel(-1, -1);
            view->ReplaceSel("\r\n", FALSE);
        }
    }
    ProcScrollToBottom();
}

void TDlgMbChat::AppendFolderLink(const char* path) {
    COleRichEditCtrl* view = ViewEdit();
    if (!view) return;
    static const char kOpenFolder[] = "打开文件夹";
    long p = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_viewLock);
        view->SetSel(-1, -1);
        long end = 0;
        view->GetSel(p, end);
    }
    AppendSysLine(kOpenFolder);
    std::lock_guard<std::recursive_mutex> g(m_viewLock);
    const long length = static_cast<long>(std::strlen(kOpenFolder));
    view->SetSel(p + 1, p + 1 + length);
    CHARFORMAT2A link{};
    link.cbSize = sizeof link;
    link.dwMask = CFM_LINK;
    link.dwEffects = CFE_LINK;
    view->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&link));
    view->SendMessage(EM_SETEVENTMASK, 0, view->SendMessage(EM_GETEVENTMASK, 0, 0) | ENM_LINK);
    view->SendMessage(EM_HIDESELECTION, 1, 0);
    // The rich edit opens its links through the platform's file-manager call with an argument
    // vector; no command line is built from the path.
    view->InsertLink(static_cast<int>(p + 1), path);
}

void TDlgMbChat::AppendSysLine(const char* text) {
    COleRichEditCtrl* view = ViewEdit();
    if (!view || !text) return;
    std::lock_guard<std::recursive_mutex> g(m_viewLock);
    const long length = view->GetTextLength();
    view->SetSel(length, length);
    view->ReplaceSel("\r\n", FALSE);
    view->SetSel(-1, -1);
    long start = 0, end = 0;
    view->GetSel(start, end);
    const long lineStart = view->LineIndex(-1);
    view->ReplaceSel(text, FALSE);
    view->SetSel(lineStart, lineStart + static_cast<long>(std::strlen(text)));
    CHARFORMAT2A f = m_cfNotice;
    view->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&f));
    (void)start;
    (void)end;
}

LRESULT TDlgMbChat::OnSysLineText(WPARAM wParam, LPARAM) {
    std::unique_ptr<char[]> text(reinterpret_cast<char*>(wParam));
    if (text) AppendSysLine(std::string(text.get()).c_str());
    return 1;
}

LRESULT TDlgMbChat::ProcScrollToBottom(WPARAM, LPARAM) {
    std::lock_guard<std::recursive_mutex> g(m_viewLock);
    if (COleRichEditCtrl* view = ViewEdit()) view->PostMessage(WM_VSCROLL, SB_BOTTOM, 0);
    return 1;
}

}  // namespace palaver
