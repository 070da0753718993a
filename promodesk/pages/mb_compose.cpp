/*
 * Runs a dialog page with two post sections, UPPER and LOWER, each with a text box and a picture
 * slot that uploads a chosen file. Clicks enter at OnTLButtonClick; a submission moves its
 * section's wait_ from IDLE through RIGHTS and SAVE (upper) or through an optional CHECK and POST
 * (lower), and an answer counts only in the matching state. Both sections fill the one record_, so
 * a submission starts only while neither waits. A lower post without an answer is remembered in
 * unanswered_, and the same text is looked up in the post list before it is sent again.
 */
#include "promodesk/pages/mb_compose.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>

#include "corekit/text_helpers.h"
#include "corekit/config_store.h"
#include "interfaces/wirelink/im.h"
#include "platform/afx/afxdlgs.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/brand_panels.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "veneer/veneer_app.h"

namespace promodesk {
namespace {

// The dialog template is built in code and registered by a static object, so it is there before a
// page is constructed with IDD_MB_COMPOSE. The sizes here are only a start: OnInitDialog moves
// both text boxes to their places.
struct MbComposeTemplateAtLoad {
    MbComposeTemplateAtLoad() {
        platform::ui::DialogTemplate t;
        t.style = WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT;
        t.cx = 453;
        t.cy = 325;
        auto edit = [](WORD id) {
            platform::ui::DialogItem e;
            e.id = id;
            e.className = "EDIT";
            e.style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
            e.cx = 253;
            e.cy = 109;
            return e;
        };
        t.items = std::vector<platform::ui::DialogItem>{edit(IDC_MB_UPPER_TEXT), edit(IDC_MB_LOWER_TEXT)};
        platform::ui::RegisterDialogTemplate(IDD_MB_COMPOSE, t);
    }
} g_mbComposeTemplateAtLoad;

constexpr const char* kPictureFilter = "图像文件(*.png;*.bmp;*.jpg;*.jpeg;*.gif)|*.png;*.bmp;*.jpg;*.jpeg;*.gif||";
// A COLORREF keeps red in its lowest byte, so 0x154C1B is red 0x1B, green 0x4C and blue 0x15, a
// dark green.
constexpr COLORREF kCaptionColor = 0x154C1B;
// The post got no answer: the services may have published it when they went on.
constexpr const char* kUnknownText =
    "服务器没有及时答复：微博可能已经发布\r\n请稍后在社交营销处理结果中查看\r\n再点立即发布会先查询，已发布的不会重复发布";
constexpr const char* kStillUnknownText =
    "服务器没有及时答复：仍无法确认上次的微博\r\n是否已经发布，请稍后再点立即发布，\r\n或在社交营销处理结果中查看";

// The section's text box.
int EditOf(int section) { return section == TDlgMb::LOWER ? IDC_MB_LOWER_TEXT : IDC_MB_UPPER_TEXT; }

}  // namespace

BEGIN_MESSAGE_MAP(TDlgMb, veneer::TDialog)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_MESSAGE(WM_MKT_EVENT, OnMarketingEvent)
    ON_MESSAGE(WM_MKT_LISTASKED, OnListAsked)
END_MESSAGE_MAP()

TDlgMb::TDlgMb(CWnd* parent) : veneer::TDialog(IDD_MB_COMPOSE, parent), record_(std::make_unique<tagMB_INFO>()) {
    GetCurModulePath(folder_, sizeof folder_);
    GetTheme(theme_, sizeof theme_);
    // The upload server is read once here; ChoosePicture uses these values for each upload as long
    // as the page lives.
    GetCfg("upload_srv_ip", uploadServer_, sizeof uploadServer_);
    GetCfgInt("upload_srv_port", &uploadPort_);
}

TDlgMb::~TDlgMb() {
    // Uploads are released while the page can still be unadvised from them. The window is
    // destroyed here too, not left to the base class, so that OnDestroy runs while this class's
    // members still exist.
    for (Slot& slot : slots_) ReleaseUpload(slot);
    if (m_hWnd) DestroyWindow();
}

// Builds a path under the theme's folder: "a.png" becomes <folder>/skins/<theme>/market/a.png with
// market set and <folder>/skins/<theme>/a.png without it.
std::string TDlgMb::SkinFile(const char* file, bool market) const {
    return std::string(folder_) + "/skins/" + theme_ + (market ? "/market/" : "/") + file;
}

void TDlgMb::MakeImageCtrl(veneer::TCtrl& ctrl, CRect rect, const char* stem, int type, bool iconCentred) {
    ctrl.Create(rect, this, type);
    if (iconCentred) ctrl.SetIconType(2);
    if (stem) veneer::SetButtonImages(ctrl, (std::string("market/") + stem).c_str(), theme_);
}

void TDlgMb::MakeCaption(veneer::TCtrl& ctrl, CRect rect, const char* text, int align) {
    veneer::TFont font = veneer::SongFont(9, kCaptionColor);
    veneer::TStrFormat format{4100, align, 3};
    ctrl.Create(rect, this, veneer::TCTRL_PASSIVE);
    ctrl.SetText(text, &font, &format);
}

void TDlgMb::SetSlotImages(int section, const char* stem) {
    Slot& slot = slots_[section];
    const std::string base = std::string("market/") + stem;
    veneer::SetButtonImages(slot.ctrl, base.c_str(), theme_);
    slot.ctrl.OnBkgndChange();
}

// Builds one section's slot: the picture button, its delete sub-control and the progress bar. The
// last two start hidden and appear once ChoosePicture has a file.
void TDlgMb::MakeSlot(int section, CRect rect, CRect bar) {
    Slot& slot = slots_[section];
    slot.ctrl.Create(rect, this, veneer::TCTRL_PUSH);
    SetSlotImages(section, "t3_btn_add");
    slot.ctrl.SetTips("上传图片");
    // Measured from the right edge, so it follows the slot's width: the upper slot is 486 - 394 =
    // 92 wide, which gives 72.
    slot.ctrl.SetTipCtrlPos(rect.Width() - 20, 5, 15, 16);
    slot.ctrl.SetTipImage(SkinFile("T3_add_image_normal.png", true).c_str(), SkinFile("T3_add_image_hover.png", true).c_str(),
                          SkinFile("T3_add_image_clicked.png", true).c_str());
    slot.ctrl.SetSubTips("删除");
    slot.ctrl.SubCtrlVisible(0);
    slot.ctrl.Advise(this);
    slot.progress.Create(bar, this, veneer::TCTRL_PASSIVE);
    const auto band = [&](const char* file) { return SkinFile((std::string("progress/") + file).c_str(), false); };
    slot.progress.SetBgs(band("pro_bg_left.png").c_str(), band("pro_bg_mid.png").c_str(), band("pro_bg_right.png").c_str(),
                         band("pro_thm_left.png").c_str(), band("pro_thm_mid.png").c_str(), band("pro_thm_right.png").c_str());
    slot.progress.SetPos(0);
    slot.progress.Visible(0);
}

BOOL TDlgMb::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    if (!tips_) {
        tips_ = std::make_unique<TDlgTips>(nullptr);
        tips_->CreateThemed(theme_, nullptr);
        tips_->Advise(this);
    }
    // The pointer is cast to CWnd* before it becomes a number because MbPageEventCallback turns it
    // back into a CWnd*; a TDlgMb* could be a different address. OnDestroy passes the same value
    // when it takes the callback away.
    registered_ = MKT_SetEventCallback(&MbPageEventCallback, reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(this))) == 0;
    SetBkgnd(SkinFile("gb_sub.png", false).c_str(), 255, 0, 0);
    MB_SyncSiteIcons();

    const auto band = [&](veneer::TCtrl& ctrl, CRect rect, const char* file) {
        ctrl.Create(rect, this, veneer::TCTRL_PASSIVE);
        ctrl.SetImage(SkinFile(file, true).c_str(), veneer::TIMG_NORMAL, 0);
    };
    band(topBand_, CRect(2, 0, 679, 39), "t3_bk_long_mask.png");
    band(upperBand_, CRect(2, 39, 679, 77), "t3_bk_long_second_long_mask.png");
    MakeCaption(upperCaption_, CRect(12, 44, 102, 72), "会员专属发布");
    // One border encloses the text box and the picture area together: the box spans 10 to 390
    // across and the picture frame 390 to 488, inside 10 to 490. The lower section repeats the
    // layout.
    DrawRectangle(CRect(10, 83, 490, 247), RGB(255, 255, 255), 1, 0xB0B0B1);
    if (CWnd* upper = GetDlgItem(IDC_MB_UPPER_TEXT)) upper->MoveWindow(10, 83, 380, 164, TRUE);
    // Prepares a section's waiting animation and leaves it stopped; the submission starts it, and
    // each way out of a wait has to stop it again.
    const auto waiting = [&](int section, CRect rect, const char* text) {
        veneer::TWaiting& w = waiting_[section];
        w.Create(rect, this, veneer::TCTRL_PASSIVE);
        w.SetAnm(SkinFile("anm_waiting_16_16", false).c_str(), 12);
        veneer::TStrFormat format{4100, 0, 3};
        w.SelectStrFormat(&format);
        w.SetAnmText(text);
        w.Stop();
    };
    waiting(UPPER, CRect(112, 44, 312, 60), "正在发布会员专属微博");
    band(upperFrame_, CRect(390, 84, 488, 246), "t3_bk_add_image.png");
    MakeSlot(UPPER, CRect(394, 116, 486, 214), CRect(395, 224, 483, 240));
    MakeImageCtrl(release_, CRect(533, 144, 632, 170), "t3_bt_release_Mb", veneer::TCTRL_PUSH, true);

    band(lowerBand_, CRect(2, 262, 679, 301), "t3_bk_long_second_long_mask.png");
    MakeCaption(lowerCaption_, CRect(12, 267, 102, 296), "免费发布微博");
    DrawRectangle(CRect(10, 307, 490, 471), RGB(255, 255, 255), 1, 0xB0B0B1);
    if (CWnd* lower = GetDlgItem(IDC_MB_LOWER_TEXT)) lower->MoveWindow(10, 307, 380, 164, TRUE);
    waiting(LOWER, CRect(112, 267, 312, 283), "正在发布微博");
    band(lowerFrame_, CRect(390, 308, 488, 470), "t3_bk_add_image.png");
    MakeCaption(bindCaption_, CRect(508, 308, 708, 323), "绑定您需要同步的微博账号");
    MakeSlot(LOWER, CRect(393, 340, 486, 438), CRect(395, 448, 483, 464));
    MakeImageCtrl(tencent_, CRect(533, 338, 632, 364), "btn_tencent", veneer::TCTRL_PUSH, false);
    MakeImageCtrl(sina_, CRect(533, 369, 632, 395), "btn_sina", veneer::TCTRL_PUSH, true);

    publish_.Create(CRect(533, 444, 632, 470), this, veneer::TCTRL_PUSH);
    // All three states get the same picture, so the button looks alike at rest, under the mouse
    // and pressed.
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        publish_.SetImage(SkinFile("msg_but_normal.png", false).c_str(), state, 0);
    veneer::TFont caption = veneer::SongFont(9, kCaptionColor);
    veneer::TStrFormat centred{4100, 1, 3};
    publish_.SetText("立即发布", &caption, &centred);
    // Lies on the same rectangle as publish_, so just one of the two may be visible:
    // StartCountdown swaps them one way, OnTimer the other.
    countdown_.Create(CRect(533, 444, 632, 470), this, veneer::TCTRL_PASSIVE);
    countdown_.SetImage(SkinFile("msg_but_normal.png", false).c_str(), veneer::TIMG_ICON, 0);
    veneer::TFont big = veneer::SongFont(12, RGB(0, 0, 0), true);
    countdown_.SetText("10", &big, &centred);
    countdown_.Visible(0);

    line_.Create(CRect(678, 0, 680, 488), this, veneer::TCTRL_PASSIVE);
    line_.SetImage(SkinFile("vert_line.png", false).c_str(), veneer::TIMG_NORMAL, 0);
    back_.Create(CRect(645, 5, 670, 31), this, veneer::TCTRL_PUSH);
    back_.SetIconType(2);
    back_.SetImage(SkinFile("main_icon_normal_bg.png", true).c_str(), veneer::TIMG_ICON, 0);
    back_.SetImage(SkinFile("main_icon_hover_bg.png", true).c_str(), veneer::TIMG_HOVER, 0);
    back_.SetImage(SkinFile("main_icon_clicked_bg.png", true).c_str(), veneer::TIMG_CLICKED, 0);
    back_.SetTips("返回");
    home_.Create(CRect(615, 5, 640, 31), this, veneer::TCTRL_PUSH);
    home_.SetIconType(2);
    home_.SetImage(SkinFile("icon_home.png", true).c_str(), veneer::TIMG_ICON, 0);
    home_.SetTips("首页");

    // EM_LIMITTEXT bounds what the user types or pastes, not text set by the program. Only the
    // upper box gets a limit here; FillRecord cuts either text to the record's field.
    if (CWnd* upper = GetDlgItem(IDC_MB_UPPER_TEXT)) upper->SendMessage(EM_LIMITTEXT, kMbUpperLimit, 0);
    return TRUE;
}

// Filters the engine's events and posts the rest to the page, so they are handled later from its
// message queue and not inside the engine's call. With a valid session just the rights and list
// events pass. A refused session passes for rights, saved and post-done events, but not for a
// list, so a CHECK wait is then left to the timer in OnTTimer.
void CALLBACK TDlgMb::MbPageEventCallback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    // A refused session still ends a wait (silently): the panel never passes -1 on, and the page
    // must not stay disabled.
    const bool waitEnding = event == MKT_EV_POSTRIGHTS || event == MKT_EV_SAVED || event == MKT_EV_POSTDONE;
    if (module != MKT_MODULE_WEIBO || (value == MKT_EV_SESSIONINVALID && !waitEnding)) return;
    // The panel brings the rest; a list comes here too, for the lower section's check.
    if (value != MKT_EV_SESSIONINVALID && event != MKT_EV_POSTRIGHTS && event != MKT_EV_LIST) return;
    auto* wnd = reinterpret_cast<CWnd*>(user);
    HWND target = wnd ? wnd->GetSafeHwnd() : nullptr;
    if (target) ::PostMessage(target, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

void TDlgMb::Say(const char* text) { VnrMessageBox(text, 0, this, nullptr, nullptr, nullptr); }

// Compares with the control's own address and with that of its TObject base, since a void pointer
// may carry either and the two can differ. Gives -1 when neither slot matches, which callers must
// test before indexing slots_.
int TDlgMb::SectionOfSlotCtrl(const void* ctrl) const {
    for (int s : {UPPER, LOWER})
        if (ctrl == &slots_[s].ctrl || ctrl == static_cast<const corekit::TObject*>(&slots_[s].ctrl)) return s;
    return -1;
}

// A slot without an upload is skipped, so a message from an upload already released finds no
// section and is ignored.
int TDlgMb::SectionOfUpload(const void* upload) const {
    for (int s : {UPPER, LOWER}) {
        const corekit::TTcpUpload* u = slots_[s].upload.get();
        if (u && (upload == u || upload == static_cast<const corekit::TObject*>(u))) return s;
    }
    return -1;
}

int TDlgMb::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &tencent_ || ctrl == &sina_) {
        char address[260] = {};
        GetCfg(ctrl == &tencent_ ? "microblog_qq_bind" : "microblog_sina_bind", address, sizeof address);
        if (address[0]) platform::afx::OpenWebAddressForUser(m_hWnd, address);
    } else if (ctrl == &release_) {
        SubmitUpper();
    } else if (ctrl == &publish_) {
        SubmitLower();
    } else if (ctrl == &slots_[UPPER].ctrl || ctrl == &slots_[LOWER].ctrl) {
        const int section = ctrl == &slots_[UPPER].ctrl ? UPPER : LOWER;
        // While an upload runs the click does nothing; the user must delete the picture or wait
        // for the upload before choosing another.
        if (!slots_[section].uploading) ChoosePicture(section);
    } else if (ctrl == &home_) {
        PostMsg(PGM_GOHOME, 0, reinterpret_cast<LPARAM>(this));
    } else if (ctrl == &back_) {
        PostMsg(PGM_GOBACK, 0, reinterpret_cast<LPARAM>(this));
    }
    return 1;
}

// Gives true with the typed text in `text`, or tells the user about the first check that fails and
// gives false. A running upload is refused first, because the record would otherwise go out
// without the picture's address.
bool TDlgMb::CheckText(int section, std::string& text) {
    if (slots_[section].uploading) {
        Say("图片上传中，请稍后再发布。");
        return false;
    }
    CString typed;
    GetDlgItemText(EditOf(section), typed);
    text = typed.GetString();
    if (text.empty()) {
        Say("微博内容不能为空!");
        return false;
    }
    char word[256] = {};
    if (MKT_FindSensitiveWord(text.c_str(), word, sizeof word)) {
        char message[1024];
        std::snprintf(message, sizeof message, "微博内容含有敏感词语\"%s\"，\n\r请修改后再发布", word);
        Say(message);
        return false;
    }
    return true;
}

// Fills the shared record from a text and the section's uploaded picture. Callers must do this
// before they clear the slot's remote address, or the post loses its picture. The record is zeroed
// first so nothing of the other section's last post remains, and snprintf cuts content and address
// to their fields.
void TDlgMb::FillRecord(int section, const std::string& text) {
    std::memset(record_.get(), 0, sizeof(tagMB_INFO));
    std::snprintf(record_->content, sizeof record_->content, "%s", text.c_str());
    record_->mbid = 0;
    int first = 0, second = 0;
    DM_GetGroupId(&first, &second, DM_GetSelfID());
    record_->clsid = DM_GetClassId(second);
    record_->sina = 1;
    record_->qq = 1;
    record_->mbtype = section == UPPER ? 2 : 1;
    std::snprintf(record_->pic, sizeof record_->pic, "%s", slots_[section].remote.c_str());
}

// Switches the submit buttons, slots and text boxes together for a wait. The back, home and
// account buttons are left alone, so the user can still leave the page while an answer is due.
void TDlgMb::EnableInputs(BOOL enable) {
    release_.Enable(enable);
    publish_.Enable(enable);
    for (Slot& slot : slots_) slot.ctrl.Enable(enable);
    for (int id : {IDC_MB_UPPER_TEXT, IDC_MB_LOWER_TEXT})
        if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(enable);
    Invalidate(FALSE);
}

void TDlgMb::HideSlotControls(int section) {
    slots_[section].ctrl.SubCtrlVisible(0);
    slots_[section].progress.Visible(0);
}

void TDlgMb::SubmitUpper() {
    if (wait_[UPPER] != IDLE || wait_[LOWER] != IDLE) return;
    std::string text;
    // A refused check keeps the picture removable: the slot's controls stay until a submission starts.
    if (!CheckText(UPPER, text)) return;
    // The box is locked from here on, because OnRightsAnswer reads the text a second time when it
    // fills the record; an edit in between would get past CheckText.
    EnableInputs(FALSE);
    waiting_[UPPER].Start(5);
    // Set before the request, since OnRightsAnswer drops what arrives in another state, including
    // the failure reported directly below.
    wait_[UPPER] = RIGHTS;
    HideSlotControls(UPPER);
    // No engine: nothing would answer, so the wait ends at once as a failed request.
    if (MKT_RequestPostRights(MKT_MODULE_WEIBO) < 0) OnRightsAnswer(static_cast<int>(MKT_EV_DOWNLOADFAILED));
}

LRESULT TDlgMb::OnMarketingEvent(WPARAM wParam, LPARAM lParam) {
    const int event = static_cast<int>(wParam);
    if (event == MKT_EV_POSTRIGHTS) {
        OnRightsAnswer(static_cast<int>(lParam));
    } else if (event == MKT_EV_LIST) {
        // The list event may belong to someone else's request, so it reaches unanswered_ only
        // while the lower section is checking.
        if (wait_[LOWER] == CHECK) OnCheck(unanswered_.OnList(static_cast<MKT_EVENT_VALUE>(lParam)));
    } else if (lParam == MKT_EV_SESSIONINVALID && event == MKT_EV_SAVED && wait_[UPPER] == SAVE) {
        EndUpperWait();
    } else if (lParam == MKT_EV_SESSIONINVALID && event == MKT_EV_POSTDONE && wait_[LOWER] == POST) {
        // A refused session ends the post quietly: no message, no countdown, and nothing is
        // remembered as unanswered.
        wait_[LOWER] = IDLE;
        waiting_[LOWER].Stop();
        EnableInputs(TRUE);
    }
    return 0;
}

// Takes the number of posts still allowed, or an error value. A positive number leads to a
// question, and only a confirmed one goes on to SAVE and returns early; all other outcomes fall
// through to the end, where the wait is closed and the picture becomes removable again.
void TDlgMb::OnRightsAnswer(int value) {
    if (wait_[UPPER] != RIGHTS) return;  // only the answer to the release click's own request
    if (value == MKT_EV_SESSIONINVALID) {
        // Nothing shown: the session's end is told elsewhere.
    } else if (value == MKT_EV_DOWNLOADFAILED) {
        Say("网络繁忙，请稍后再试");
    } else if (value == -3 || value == 0) {
        int pressed = VNR_MSGBOX_CLOSE;
        // Broken between words: the box wraps a line too wide for it at any character, and this
        // one broke as "…已经" / "用完".
        VnrMessageBox("您的账户可用社交营销词数\r\n已经用完\r\n请点击“联系我们”获取定制服务", 0, this, "联系我们", nullptr,
                      &pressed);
        if (pressed == VNR_MSGBOX_OK) ShowContactPopup();
    } else if (value > 0) {
        char question[256];
        // The number shown counts this post as already spent: with 3 left the question says 2.
        std::snprintf(question, sizeof question, "你确定要发布吗？发完这条信息\r\n今天还可以发布%d条", value - 1);
        int pressed = VNR_MSGBOX_CLOSE;
        VnrMessageBox(question, 1, this, nullptr, nullptr, &pressed);
        if (pressed == VNR_MSGBOX_OK) {
            CString typed;
            GetDlgItemText(IDC_MB_UPPER_TEXT, typed);
            FillRecord(UPPER, typed.GetString());
            // The state changes before the save request, so that OnSaved accepts its answer. The
            // slot's address is cleared only afterwards, when the record already holds a copy.
            wait_[UPPER] = SAVE;
            MB_SaveWeibo(record_.get(), nullptr);
            slots_[UPPER].uploading = false;
            slots_[UPPER].remote.clear();
            return;
        }
    }
    EndUpperWait();
    // The post did not go: its picture stays in the slot and can still be removed.
    if (!slots_[UPPER].remote.empty()) slots_[UPPER].ctrl.SubCtrlVisible(1);
}

void TDlgMb::EndUpperWait() {
    wait_[UPPER] = IDLE;
    waiting_[UPPER].Stop();
    EnableInputs(TRUE);
}

void TDlgMb::OnSaved(MKT_EVENT_VALUE value) {
    if (wait_[UPPER] != SAVE) return;
    // The service's number is read whole: any positive number is a saved post.
    if (value > 0 && MKT_EvLow(value) > 0) {
        if (CWnd* edit = GetDlgItem(IDC_MB_UPPER_TEXT)) edit->SetWindowText("");
        SetSlotImages(UPPER, "add_img");
        Say("您的微博营销已经成功提交");
    } else {
        Say("网络繁忙，请稍后再提交微博内容");
    }
    // The wait ends only after the message box is closed, so no section can submit while it is up.
    EndUpperWait();
}

void TDlgMb::SubmitLower() {
    if (wait_[UPPER] != IDLE || wait_[LOWER] != IDLE) return;
    std::memset(record_.get(), 0, sizeof(tagMB_INFO));
    std::string text;
    if (!CheckText(LOWER, text)) return;
    EnableInputs(FALSE);
    // Filled before the slot's address is cleared below. From here until the wait ends the record
    // must stay untouched, because PostLower may send it only after the list check.
    FillRecord(LOWER, text);
    waiting_[LOWER].Start(5);
    HideSlotControls(LOWER);
    slots_[LOWER].uploading = false;
    slots_[LOWER].remote.clear();
    // The record's content is compared, not the typed text, because Remember in EndLowerPost was
    // given that same form, cut to the field.
    if (!unanswered_.Holds(record_->content)) {
        PostLower();
        return;
    }
    // The same text again after a post that got no answer: the services may have published it.
    wait_[LOWER] = CHECK;
    // The first verdict may come at once and goes straight to OnCheck. WAITING leaves the section
    // in CHECK until a list event or the timer brings another one; the second argument turns the
    // fetched list into items to compare.
    OnCheck(unanswered_.Check(MB_RequestWeiboList, [] {
        std::list<tagMB_INFO> listed;
        MB_GetWeiboList(&listed);
        std::vector<TUnansweredPost::Item> items;
        // Published (2), not merely saved for review.
        for (const tagMB_INFO& post : listed) items.push_back({post.content, post.time, post.status == 2});
        return items;
    }));
}

void TDlgMb::PostLower() {
    wait_[LOWER] = POST;
    // Taken before the request goes out; if no answer comes, this time is remembered together with
    // the content.
    postedAt_ = static_cast<int32_t>(std::time(nullptr));
    if (MB_PublishWeibo(record_.get()) < 0) {
        // No engine: nothing went, so the wait ends now as a failed post.
        EndLowerPost(0);
    }
}

LRESULT TDlgMb::OnListAsked(WPARAM which, LPARAM) {
    unanswered_.OnAsked(which);
    return 0;
}

// Acts on a verdict only while the section is in CHECK, so a timer that fires after the list has
// settled the matter changes nothing. LISTED ends as a successful post without sending again,
// NOT_LISTED sends the record that SubmitLower prepared.
void TDlgMb::OnCheck(TUnansweredPost::Verdict verdict) {
    if (wait_[LOWER] != CHECK) return;
    switch (verdict) {
        case TUnansweredPost::WAITING: return;
        case TUnansweredPost::LISTED: EndLowerPost(1); return;
        case TUnansweredPost::NOT_LISTED: PostLower(); return;
        case TUnansweredPost::UNKNOWN: break;
    }
    // The list did not come: whether the post went is still unknown, and it is not posted.
    wait_[LOWER] = IDLE;
    // Ends the wait without a countdown and without calling Forget, so the remembered post is not
    // dropped here.
    waiting_[LOWER].Stop();
    EnableInputs(TRUE);
    Say(kStillUnknownText);
}

// Timers that unanswered_ does not claim go to the base class. A claimed one means the list took
// too long, and the check ends as unknown.
int TDlgMb::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (!unanswered_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    OnCheck(TUnansweredPost::UNKNOWN);
    return 1;
}

void TDlgMb::OnPublished(MKT_EVENT_VALUE value) {
    if (wait_[LOWER] != POST) return;
    EndLowerPost(value);
}

// Closes a lower post: 1 is published, 2 asks for a first login, MKT_EV_DOWNLOADFAILED means no
// answer, and other values are a failure. Only 1 empties the text box; otherwise the text stays
// for another try. Each result ends in the countdown, which starts once the message box is closed.
void TDlgMb::EndLowerPost(MKT_EVENT_VALUE value) {
    wait_[LOWER] = IDLE;
    EnableInputs(TRUE);
    waiting_[LOWER].Stop();
    Invalidate(FALSE);
    if (value == 1) {
        // The outcome is known now, so the same text may be posted again later without a list
        // check.
        unanswered_.Forget();
        if (CWnd* edit = GetDlgItem(IDC_MB_LOWER_TEXT)) edit->SetWindowText("");
        SetSlotImages(LOWER, "t3_btn_add");
        Say("您的微博已经发布成功");
        char check[260] = {};
        char session[128] = {};
        GetCfg("url_web_lumora_weibo_check", check, sizeof check);
        SS_GetSessionId(session, sizeof session);
        char address[1024];
        std::snprintf(address, sizeof address, "%s/uid=%d&sssid=%s", check, DM_GetSelfID(), session);
        // The session id goes only to the service's own configured page.
        if (check[0]) platform::afx::OpenWebAddressForUser(m_hWnd, address);
    } else if (value == 2) {
        char login[260] = {};
        GetCfg("url_web_lumora_weibo_login", login, sizeof login);
        int pressed = VNR_MSGBOX_CLOSE;
        VnrMessageBox("您第一次使用Lumora微博\r\n，请点\"登录\"前往Lumoraweb版微博登录", 1, this, "登录", "取消", &pressed);
        if (pressed == VNR_MSGBOX_OK && login[0]) platform::afx::OpenWebAddressForUser(m_hWnd, login);
    } else if (value == MKT_EV_DOWNLOADFAILED) {
        // No answer within the post's bound is not a refusal: the services may have published it.
        unanswered_.Remember(record_->content, postedAt_);
        Say(kUnknownText);
    } else {
        Say("微博发布失败");
    }
    StartCountdown();
}

// Replaces the publish button with a countdown that holds back the next lower post. A timer still
// running is killed first, so the new count starts with a full second.
void TDlgMb::StartCountdown() {
    publish_.Visible(0);
    countdown_.SetText("10", nullptr, nullptr);
    countdown_.Visible(1);
    counter_ = 10;
    if (timer_) KillTimer(kMbCountdownTimer);
    SetTimer(kMbCountdownTimer, 1000, nullptr);
    timer_ = true;
    Invalidate(FALSE);
}

void TDlgMb::OnTimer(UINT_PTR id) {
    if (id != kMbCountdownTimer) {
        veneer::TDialog::OnTimer(id);
        return;
    }
    // The first tick shows 10 again and the tenth shows 1, leaving counter_ at 0; the eleventh
    // brings the button back. If a section waits then, the timer keeps running and each later tick
    // tries again.
    if (counter_ <= 0) {
        // The two sections share one record: the button stays away while either waits.
        if (wait_[UPPER] != IDLE || wait_[LOWER] != IDLE) return;
        KillTimer(kMbCountdownTimer);
        timer_ = false;
        publish_.Visible(1);
        publish_.Enable(1);
        countdown_.Visible(0);
    } else {
        countdown_.SetText(std::to_string(counter_).c_str(), nullptr, nullptr);
    }
    Invalidate(FALSE);
    if (counter_ > 0) --counter_;
}

// Does nothing for an empty slot, so it can be called repeatedly. The page is unadvised before the
// stop, so a message sent while stopping no longer reaches it.
void TDlgMb::ReleaseUpload(Slot& slot) {
    if (!slot.upload) return;
    slot.upload->Unadvise(this);
    slot.upload->stop();
    slot.upload.reset();
}

void TDlgMb::ChoosePicture(int section) {
    Slot& slot = slots_[section];
    // The file dialog may change the process's current folder, so it is noted here and restored
    // whether or not a file was picked.
    char cwd[4096] = {};
    const bool saved = ::getcwd(cwd, sizeof cwd) != nullptr;
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPictureFilter, this);
    const INT_PTR answer = dialog.DoModal();
    if (saved && ::chdir(cwd) != 0) {
        // The folder went away meanwhile; nothing reads the current folder afterwards.
    }
    if (answer != IDOK) return;
    const CString path = dialog.GetPathName();
    // The chosen local file serves as the preview in all three states, before the upload has
    // finished.
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        slot.ctrl.SetImage(path.GetString(), state, 0);
    // The former address goes before the new upload starts; otherwise a post could carry the old
    // picture under the new preview.
    slot.remote.clear();
    ReleaseUpload(slot);
    slot.upload = std::make_unique<corekit::TTcpUpload>();
    // Advised before the upload begins, so that an early progress or completion message is not
    // missed.
    slot.upload->Advise(this);
    {
        // Stored under the signed-in user, so no stranger's upload can take its room.
        char session[256] = {};
        SS_GetSessionId(session, sizeof session);
        slot.upload->SetSession(session);
    }
    slot.upload->upload(uploadServer_, uploadPort_, path.GetString());
    slot.progress.SetPos(0);
    slot.progress.Visible(1);
    slot.uploading = true;
    slot.ctrl.SubCtrlVisible(1);
    Invalidate(FALSE);
}

// Empties the slot, for the user's delete click and for a failed upload alike. A running upload is
// cancelled, and clearing `uploading` lets CheckText accept a post again.
void TDlgMb::DeletePicture(int section) {
    Slot& slot = slots_[section];
    SetSlotImages(section, "t3_btn_add");
    ReleaseUpload(slot);
    slot.progress.Visible(0);
    slot.ctrl.SubCtrlVisible(0);
    Invalidate(FALSE);
    slot.remote.clear();
    slot.uploading = false;
}

int TDlgMb::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
        case TMSG_CMBCFRL_TIP_UP: {
            const int section = SectionOfSlotCtrl(reinterpret_cast<void*>(lParam));
            if (section >= 0) DeletePicture(section);
            return 1;
        }
        case TMSG_UPLOAD_PROGRESS: {
            const int section = SectionOfUpload(reinterpret_cast<void*>(lParam));
            if (section >= 0) slots_[section].progress.SetPos(static_cast<int>(wParam));
            return 1;
        }
        case TMSG_UPLOAD_COMPLETE: {
            const int section = SectionOfUpload(reinterpret_cast<void*>(lParam));
            if (section < 0) return 1;
            Slot& slot = slots_[section];
            if (wParam == 1) {
                // The address has to be copied out before ReleaseUpload, which deletes the upload
                // object that supplies it.
                slot.remote = slot.upload->GetRemoteUrl().GetString();
                ReleaseUpload(slot);
                slot.progress.SetPos(100);  // the last block may go without a progress report
                slot.progress.Visible(1);
                slot.uploading = false;
                Invalidate(FALSE);
            } else {
                // A post must not go out silently without its picture: the slot says so and empties.
                DeletePicture(section);
                Say("图片上传失败，请重新选择图片");
            }
            return 1;
        }
        default: break;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

// Shows the tip for kind 5 and hides it for kind 0; other kinds change nothing. The control is
// recognised by its address, and one that is not listed leaves the popup as it is.
int TDlgMb::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    if (!tips_ || !tips_->GetSafeHwnd()) return 1;
    if (show == 5 && ctrl) {
        auto* control = reinterpret_cast<veneer::TCtrl*>(ctrl);
        const char* text = nullptr;
        if (control == &back_) text = "返回";
        else if (control == &home_) text = "首页";
        for (Slot& slot : slots_) {
            if (control == &slot.ctrl) text = "上传图片";
            else if (control == slot.ctrl.GetTip()) text = "删除";
        }
        if (!text) return 1;
        tips_->SetTips(text);
        const CRect r = control->GetRect();
        // Placed 8 pixels below the control's left corner: the back button, 645 to 670 across and
        // 5 to 31 down, gives (645, 39), which is then converted to screen co-ordinates.
        CPoint at(r.left, r.bottom + 8);
        ClientToScreen(&at);
        CRect own;
        tips_->GetWindowRect(&own);
        // The popup's own size is passed back so that only its position changes; SWP_NOACTIVATE
        // keeps this move from activating the popup.
        tips_->SetWindowPos(nullptr, at.x, at.y, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        tips_->ShowWindow(SW_SHOW);
    } else if (show == 0) {
        tips_->ShowWindow(SW_HIDE);
    }
    return 1;
}

void TDlgMb::ShowContactPopup() { popup_.ShowPopup(this, 4, 2, "社交营销 微博发布 联系我们"); }

void TDlgMb::OnDestroy() {
    veneer::TDialog::OnDestroy();
    if (timer_) KillTimer(kMbCountdownTimer);
    timer_ = false;
    // Taken away here so that the engine no longer calls back with a pointer to this page, which
    // may be deleted next.
    MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(this)));
    if (tips_) {
        // Unadvised before the popup is destroyed, so its closing sends nothing to a page being
        // torn down. With tips_ empty, a late OnTTips returns at its first test.
        tips_->Unadvise(this);
        if (tips_->GetSafeHwnd()) tips_->DestroyWindow();
        tips_.reset();
    }
    for (Slot& slot : slots_) {
        slot.ctrl.Unadvise(this);
        ReleaseUpload(slot);
    }
    popup_.Unadvise(this);
    if (popup_.m_hWnd) popup_.DestroyWindow();
}

}  // namespace promodesk
