/*
 * Takes one trade text from the form to publication as a chain of asynchronous steps held in
 * step_. Publish checks the fields and asks for the posting rights; the answers come back as
 * window messages or through the id request's callback, and are acted on only in the step that
 * asked for them, so a late one changes nothing. The answer handlers fill record_, have it saved
 * and then hand the same record to the publication, whose progress dialog reports back to this
 * page. Fail is the common way back to IDLE with the typed data kept, and bound_ ends a wait that
 * lasts too long. The free functions ahead of the class hold the rules for validating and for
 * shaping the record's text.
 */
#include "promodesk/pages/trade_rel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "platform/controls/button.h"
#include "platform/html/document/dom.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/product.h"
#include "veneer/ctl_color.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "platform/base/path_open.h"

namespace promodesk {
namespace {

// These ids tie the template's items to the members subclassed in OnInitDialog, and the
// first-class one to the message map as well.
constexpr int kTitleId = 4001;
constexpr int kKeywordsId = 4013;
constexpr int kFirstClassId = 4040;
constexpr int kSecondClassId = 4039;
// The inputs' column: right of the widest caption with its "*" ("主    题：*", 20 + 78 pixels), so
// that no input covers a caption's end. The template's dialog units (67) put its inputs here too.
constexpr int kInputLeft = 100;

// The constructor of the one global object registers the template under IDD_BSM_REL while the
// module's statics are initialised, so it is known before CreateCompose asks for it.
struct TradeRelTemplateAtLoad {
    TradeRelTemplateAtLoad() {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
        t.cx = 362;
        t.cy = 318;
        t.caption = "商贸营销 信息发布";
        auto add = [&](int id, const char* cls, DWORD style, short x, short y, short cx, short cy) {
            t.items.push_back({static_cast<WORD>(id), cls, "", static_cast<DWORD>(style | WS_VISIBLE), 0, x, y, cx, cy});
        };
        // The edits draw their frame: on the page's light ground nothing else shows where they are.
        add(kTitleId, "Edit", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 67, 28, 211, 13);
        // WS_GROUP on the first button alone makes the three one group: checking one clears the
        // other two. Their texts are empty because the words beside them are separate windowless
        // captions.
        add(4042, "Button", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 66, 48, 8, 8);
        add(4043, "Button", BS_AUTORADIOBUTTON, 111, 48, 8, 8);
        add(4024, "Button", BS_AUTORADIOBUTTON, 153, 48, 8, 8);
        // For a combo box the 150 units include the dropped-down list, not just the closed box.
        add(kFirstClassId, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 67, 62, 80, 150);
        add(kSecondClassId, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 154, 62, 80, 150);
        add(kKeywordsId, "Edit", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 67, 82, 211, 13);
        platform::ui::RegisterDialogTemplate(IDD_BSM_REL, t);
    }
} g_tradeRelTemplateAtLoad;

// Cuts at size - 1 bytes and always terminates. The cut knows nothing of character boundaries, so
// text that must end on a whole character is shortened beforehand, as RecordTradeKeywords does.
void Copy(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// Each source byte is handled once, so the ampersand of an entity just written is not escaped
// again. Going by bytes is sound for code page 936: second bytes there start at 0x40, above all
// four escaped characters. The text must not be null.
std::string EscapeAttribute(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += *p; break;
        }
    }
    return out;
}

}  // namespace

// Names and ids are appended together, so position i means the same class in both. `selected` is
// such a position, not an id: with groups 12, 15 and 20, where 15 has no name, a wanted 20 gives
// selected 1.
TradeClassEntries ReadTradeClasses(int parent, int wanted, bool firstWhenAbsent) {
    TradeClassEntries entries;
    std::set<int> ids;  // ascending, as the list shows them
    DM_GetFriendsInGroup(ids, parent);
    char name[1024];
    for (int id : ids) {
        // Emptied for each id, so that a lookup that writes nothing skips the entry instead of
        // repeating the previous name.
        name[0] = '\0';
        DM_GetGroupName(name, sizeof(name), id);
        if (!name[0]) continue;
        if (char* mark = std::strchr(name, '#')) *mark = '\0';
        // The size before the push is the position this entry is about to take. A wanted id of 0
        // means no class and selects nothing.
        if (id == wanted && wanted != 0) entries.selected = static_cast<int>(entries.ids.size());
        entries.names.emplace_back(name);
        entries.ids.push_back(id);
    }
    if (entries.selected < 0 && firstWhenAbsent && !entries.ids.empty()) entries.selected = 0;
    return entries;
}

// Borrows the product page's rules by filling a ProductFields: the single keywords text goes into
// the first keyword slot, and the other fields keep their defaults.
std::string ValidateTrade(const TradeFields& f, const std::string& clearText, const SensitiveFinder& find) {
    ProductFields p;
    p.title = f.title;
    p.description = kDescriptionHint;  // the trade page has none: the rule for it stays out
    p.keywords[0] = f.keywords;
    p.bodyHtml = f.bodyHtml;
    const std::string clear = TrimBlanks(clearText);
    // Both sides are trimmed, so a clear text "abc " and a body " abc" count as equal and the body
    // is passed on as empty. With an empty clear text the comparison is left out and the body is
    // judged as it stands.
    p.bodyText = !clear.empty() && TrimBlanks(f.bodyText) == clear ? std::string() : f.bodyText;
    // The search page's content hint is no rule here: a trade text may quote it.
    return ValidateProduct(p, find);
}

// The cut comes after the replacement, so the limit holds for the text that is really stored,
// whatever the replacement does to its length.
std::string RecordTradeKeywords(const std::string& typed) { return CutAtCharBoundary(ReplaceDash(typed), 1023); }

// The elements follow one another without separator or enclosing element; no pictures give an
// empty string.
std::string RecordPictures(const std::vector<tagMKT_PIC>& pics) {
    std::string out;
    for (const tagMKT_PIC& pic : pics)
        out += "<pic url=\"" + EscapeAttribute(pic.url) + "\" desc=\"" + EscapeAttribute(pic.desc) + "\"/>";
    return out;
}

// Each failure, be it a missing file, a failed parse or a document without body, gives "", which
// makes ValidateTrade skip its comparison.
std::string ClearPageText() {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof folder);
    std::ifstream in(platform::FsPath(std::string(folder) + "/clear.html"), std::ios::binary);
    if (!in) return std::string();
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto document = platform::html::Document::ParseBytes(bytes);
    if (!document || !document->Body()) return std::string();
    CString text;
    TUtf82Str(text, platform::html::InnerText(*document->Body()).c_str());
    return static_cast<const char*>(text);
}

BEGIN_MESSAGE_MAP(T2_bsm_DlgRel, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_PROGRESS_NOTIFY, OnProgressNotify)
    ON_CBN_SELCHANGE(kFirstClassId, OnFirstClassChange)
    ON_WM_DESTROY()
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

const int T2_bsm_DlgRel::kKindIds[3] = {4042, 4043, 4024};
// Paired by index with kKindIds, and with the caption texts in Relayout; a change of order has to
// be made in all three.
const int T2_bsm_DlgRel::kKindTypes[3] = {1, 0, 2};

// The record exists from the start, so Record() and the progress notifications can use it before
// anything was published. The callback given to bound_ holds `this`, so the page must not be moved
// or copied.
T2_bsm_DlgRel::T2_bsm_DlgRel()
    : veneer::TDialog(IDD_BSM_REL, nullptr),
      link_(MKT_MODULE_TRADE, WM_MKT_EVENT),
      idRequest_(2),
      editor_(nullptr),
      record_(std::make_unique<tagPRD_INFO>()),
      bound_([this] { OnBoundPassed(); }) {}

// The window has to go while the members still exist: DestroyWindow runs OnDestroy, which uses the
// link, the editor and the progress dialog. The id request is stopped first because its callback
// holds `this`.
T2_bsm_DlgRel::~T2_bsm_DlgRel() {
    idRequest_.Stop();
    CloseProgress();
    if (m_hWnd) DestroyWindow();
}

// The template's size is in dialog units, so the pixel size is set after creation, and before the
// centring, which needs the final size.
bool T2_bsm_DlgRel::CreateCompose() {
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    if (!Create(IDD_BSM_REL, nullptr) || !m_hWnd) return false;
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    return true;
}

// Runs inside Create. The inputs are subclassed before the closing Relayout, which reads the first
// list's place; that call is needed because OnSize ignores sizes that come before keywords_ has
// its window.
BOOL T2_bsm_DlgRel::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(RGB(0xF4, 0xF8, 0xFD));
    title_.SubclassDlgItem(kTitleId, this);
    keywords_.SubclassDlgItem(kKeywordsId, this);
    first_.SubclassDlgItem(kFirstClassId, this);
    second_.SubclassDlgItem(kSecondClassId, this);
    title_.SetLimitText(255);
    keywords_.SetLimitText(1023);

    const char* bands[3] = {"top_mask.png", "mid_mask.png", "bottom_mask.png"};
    for (int i = 0; i < 3; ++i) {
        bands_[i].Create(CRect(0, 0, 1, 1), this, veneer::TCTRL_PASSIVE);
        bands_[i].SetImage(veneer::SkinPicturePath(bands[i]), veneer::TIMG_NORMAL, 0);
    }
    titleBar_.Create(this, "商贸营销 信息发布", CRect(5, 0, 400, 30));
    // Texts are laid out where they are placed: each relayout writes them anew.
    for (auto& label : labels_) label.Create(CRect(0, 0, 67, 17), this, veneer::TCTRL_PASSIVE);
    for (auto& caption : kindCaptions_) caption.Create(CRect(0, 0, 25, 20), this, veneer::TCTRL_PASSIVE);
    ::CheckDlgButton(m_hWnd, kKindIds[0], BST_CHECKED);
    note_.Create(CRect(0, 0, 150, 10), this, veneer::TCTRL_PASSIVE);
    publish_.Create(CRect(0, 0, 85, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(publish_, "onekey_release");
    spinner_.Create(CRect(0, 0, 200, 16), this, 0);
    spinner_.SetAnm((ThemeFolder() + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    spinner_.SetAnmText("正在准备发布");
    // Idle until EnableInputs(false) starts it.
    spinner_.Stop();
    const char* tips[3] = {"如何编写标题", "如何编写关键词", "如何编写内容"};
    const char* pictures[3] = {"market/1.png", "market/2.png", "market/3.png"};
    for (int i = 0; i < 3; ++i) {
        helps_[i].Create(CRect(0, 0, 19, 19), this, 0);
        for (int slot : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
            helps_[i].SetImage(veneer::SkinPicturePath(pictures[i]), slot, 0);
        helps_[i].SetTips(tips[i]);
        helps_[i].Visible(0);  // this page never shows them
    }

    if (editor_.Create(IDD_HTML_EDIT, this)) {
        editor_.ShowWindow(SW_SHOW);
        // The slot holds the address of a member of this page, so OnDestroy has to clear it again.
        TDlgProduct::ToEditorSlot(3, &editor_.editor);
        editor_.NavigateClear();
    }
    clearText_ = ClearPageText();

    // Registered ahead of the engine call below, so that an event it raises can already reach this
    // window.
    link_.Register(m_hWnd);
    FillClasses();
    MKT_SyncSiteList(MKT_MODULE_TRADE);

    CRect client;
    GetClientRect(&client);
    Relayout(client.Width(), client.Height());
    title_.SetFocus();
    return FALSE;  // the focus is set
}

// Preselects the user's own classes as the IM network reports them. Neither list falls back to its
// first entry here, so a user without a known class starts with nothing chosen and ChosenClassId
// gives 0.
void T2_bsm_DlgRel::FillClasses() {
    int first = 0, second = 0;
    DM_GetGroupId(&first, &second, DM_GetSelfID());
    const TradeClassEntries top = ReadTradeClasses(0, first, false);
    first_.ResetContent();
    firstIds_ = top.ids;
    // The template has no CBS_SORT, so AddString appends and row i stands for firstIds_[i]. A
    // sorted list would break that link, and likewise the one between the second list and
    // secondIds_.
    for (const std::string& name : top.names) first_.AddString(name.c_str());
    first_.SetCurSel(top.selected);
    second_.ResetContent();
    secondIds_.clear();
    if (top.selected >= 0) FillSecond(ReadTradeClasses(top.ids[top.selected], second, false));
}

// Rows and ids are replaced together. A `selected` of -1 leaves the list without a choice.
void T2_bsm_DlgRel::FillSecond(const TradeClassEntries& entries) {
    second_.ResetContent();
    secondIds_ = entries.ids;
    for (const std::string& name : entries.names) second_.AddString(name.c_str());
    second_.SetCurSel(entries.selected);
}

// Sent for the user's choice only, as SetCurSel raises no CBN_SELCHANGE; that is why FillClasses
// fills the second list itself. The old second-level entries go first, so none can stay chosen
// under another first class.
void T2_bsm_DlgRel::OnFirstClassChange() {
    second_.ResetContent();
    secondIds_.clear();
    Invalidate(FALSE);
    const int chosen = first_.GetCurSel();
    if (chosen < 0 || chosen >= static_cast<int>(firstIds_.size())) return;
    int first = 0, second = 0;
    DM_GetGroupId(&first, &second, DM_GetSelfID());
    // With own classes 5 and 51, choosing 7 with children 71 and 72 selects 71, since 51 is absent
    // there; going back to 5 selects 51 again.
    FillSecond(ReadTradeClasses(firstIds_[chosen], second, true));
}

// Without a window or a checked button the first kind's type, 1, is the answer.
int T2_bsm_DlgRel::Kind() const {
    for (int i = 0; i < 3; ++i)
        if (m_hWnd && ::IsDlgButtonChecked(m_hWnd, kKindIds[i]) == BST_CHECKED) return kKindTypes[i];
    return kKindTypes[0];
}

// The list holds ids of the class tree's groups, while the record needs the class id, so the
// chosen one is translated here. GetCurSel's -1 for no choice falls under the range check.
int T2_bsm_DlgRel::ChosenClassId() const {
    if (!second_.m_hWnd) return 0;
    const int chosen = second_.GetCurSel();
    if (chosen < 0 || chosen >= static_cast<int>(secondIds_.size())) return 0;
    return DM_GetClassId(secondIds_[chosen]);
}

// Everything is derived from the client size. At 543 x 489 the title runs from x 100 to 430, left
// of its help icon's place at 435, and the editor is 423 x 269, ending at y 431 above the note at
// 441.
void T2_bsm_DlgRel::Relayout(int cx, int cy) {
    const int W = cx, H = cy;
    bands_[0].Place(CRect(0, 0, 1600, 36));
    bands_[1].Place(CRect(0, 36, W, H - 35));
    bands_[2].Place(CRect(0, H - 35, 1600, H));
    titleBar_.Layout(W);
    // Skips windows not created, such as an editor that failed to open, and keeps sizes from going
    // negative: a client height under 220 would do that to the editor.
    const auto move = [](CWnd& wnd, int x, int y, int w, int h) {
        if (wnd.m_hWnd) wnd.MoveWindow(x, y, std::max(0, w), std::max(0, h), TRUE);
    };
    move(title_, kInputLeft, 45, W - 113 - kInputLeft, 20);
    move(keywords_, kInputLeft, 133, W - 113 - kInputLeft, 20);
    // As wide as before the column moved: the tools end at 417 pixels in the editor.
    move(editor_, kInputLeft, 162, W - 20 - kInputLeft, H - 220);
    // The radio buttons and the lists stay where the template put them.
    CRect list;
    // The class caption follows the list's real place, which depends on the dialog font: a list
    // whose top is at 100 gets a caption from 102 to 119.
    if (first_.m_hWnd) {
        first_.GetWindowRect(&list);
        ScreenToClient(&list);
    }
    const CRect labels[4] = {CRect(20, 47, kInputLeft, 64), CRect(20, list.top + 2, kInputLeft, list.top + 19),
                             CRect(20, 135, kInputLeft, 152), CRect(20, 164, kInputLeft, 181)};
    const char* parts[4][2] = {{"主    题：", "*"}, {"行业分类：", ""}, {"关键字 ：", ""}, {"内    容：", "*"}};
    for (int i = 0; i < 4; ++i) {
        labels_[i].Place(labels[i]);
        labels_[i].SetTexts(parts[i][0], parts[i][1], "", FALSE);
    }
    veneer::TFont song = veneer::SongFont(9, RGB(0, 0, 0));
    veneer::TStrFormat near{4100, 0, 3};
    // Each caption right of its radio button, as wide as its text: the template's dialog units
    // put the buttons where fixed caption places would cover or cut them.
    const char* kindTexts[3] = {"供应", "求购", "招商合作"};
    for (int i = 0; i < 3; ++i) {
        // Only a fallback for a missing button; otherwise the button's real rectangle replaces it.
        CRect radio(105 + 55 * i, 80, 130 + 55 * i, 100);
        if (CWnd* button = GetDlgItem(kKindIds[i])) {
            button->GetWindowRect(&radio);
            ScreenToClient(&radio);
        }
        // The caption is 20 pixels high around the button's middle: a button from 78 to 92 has its
        // middle at 85 and its caption from 75 to 95.
        const int middle = (radio.top + radio.bottom) / 2;
        const CSize size = TMultiTextLabel::Measure(kindTexts[i]);
        kindCaptions_[i].Place(CRect(radio.right + 2, middle - 10, radio.right + 2 + size.cx, middle + 10));
        kindCaptions_[i].SetText(kindTexts[i], &song, &near);
    }
    veneer::TFont grey = veneer::SongFont(9, RGB(97, 96, 96));
    note_.Place(CRect(kInputLeft, H - 48, kInputLeft + 150, H - 38));
    note_.SetText("其中带“*”为必填项！", &grey, &near);
    helps_[0].Place(CRect(W - 108, 45, W - 89, 64));
    helps_[1].Place(CRect(W - 108, 133, W - 89, 152));
    helps_[2].Place(CRect(kInputLeft + 155, H - 52, kInputLeft + 174, H - 33));
    // At 543 x 489 this is x 428 to 513 and y 461 to 482; the spinner takes the 200 pixels to its
    // left, from 228.
    const CRect button(W - 115, H - 28, W - 30, H - 7);
    publish_.Place(button);
    spinner_.Place(CRect(button.left - 200, button.top, button.left, button.top + 16));
    spinner_.RePos();
    Invalidate(FALSE);
}

// Sizes also arrive while the window is being created, before there are controls to move; the
// check of keywords_ keeps those out. A minimised window's size would collapse the layout.
void T2_bsm_DlgRel::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED && keywords_.m_hWnd) Relayout(cx, cy);
}

HBRUSH T2_bsm_DlgRel::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    HBRUSH brush = veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kStatics);
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    if (kind == CTLCOLOR_EDIT) dc->SetTextColor(RGB(0, 0, 0));
    // Radio buttons may ask for their colours as statics, so they are told apart by id; other
    // statics keep the brush chosen above.
    if (kind == CTLCOLOR_BTN || (kind == CTLCOLOR_STATIC && (id == 4042 || id == 4043 || id == 4024))) {
        // "Transparent": the page's own composed ground where the button stands.
        dc->SetBkMode(TRANSPARENT);
        COLORREF ground = RGB(0xF7, 0xFA, 0xFE);  // mid_mask.png, until the page is composed
        if (wnd && m_dcMem.GetSafeHdc()) {
            CRect placed;
            wnd->GetWindowRect(&placed);
            ScreenToClient(&placed);
            const COLORREF composed = m_dcMem.GetPixel(placed.left, placed.top);
            if (composed != CLR_INVALID) ground = composed;
        }
        // The brush is a member because Windows paints with it after this returns. It is made anew
        // only when the sampled colour changes.
        if (ground != kindGroundColour_ || !kindGround_.GetSafeHandle()) {
            kindGround_.DeleteObject();
            kindGround_.CreateSolidBrush(ground);
            kindGroundColour_ = ground;
        }
        return static_cast<HBRUSH>(kindGround_.GetSafeHandle());
    }
    return brush;
}

std::string T2_bsm_DlgRel::Text(CEdit& edit) {
    CString text;
    if (edit.m_hWnd) edit.GetWindowText(text);
    return static_cast<const char*>(text);
}

// Both editor calls return 0 on success; after a failure the field stays empty and is validated as
// such.
TradeFields T2_bsm_DlgRel::ReadFields() {
    TradeFields f;
    f.title = Text(title_);
    f.keywords = Text(keywords_);
    CString html, text;
    if (editor_.m_hWnd && editor_.GetBodyHtml(html) == 0) f.bodyHtml = static_cast<const char*>(html);
    if (editor_.m_hWnd && editor_.GetBodyText(text) == 0) f.bodyText = static_cast<const char*>(text);
    return f;
}

// Disabled inputs and a running spinner go together: both mean that a step is waiting.
void T2_bsm_DlgRel::EnableInputs(bool enable) {
    inputsEnabled_ = enable;
    publish_.Enable(enable ? 1 : 0);
    for (CWnd* wnd : {static_cast<CWnd*>(&title_), static_cast<CWnd*>(&keywords_), static_cast<CWnd*>(&first_),
                      static_cast<CWnd*>(&second_), static_cast<CWnd*>(&editor_)})
        if (wnd->m_hWnd) wnd->EnableWindow(enable);
    for (int id : kKindIds)
        if (CWnd* radio = GetDlgItem(id)) radio->EnableWindow(enable);
    if (enable)
        spinner_.Stop();
    else
        spinner_.Start(5);
}

// The wait is stopped and the step reset before the box opens, because its message loop still
// delivers answers, which then find the page idle. The inputs come back only after it closes. An
// empty message ends the attempt silently, as when the user declines the confirmation.
void T2_bsm_DlgRel::Fail(const std::string& message) {
    bound_.Stop();
    step_ = IDLE;
    if (!message.empty()) VnrMessageBox(message.c_str(), 0, this, nullptr, nullptr, nullptr);
    EnableInputs(true);
}

void T2_bsm_DlgRel::Publish() {
    if (step_ != IDLE) return;
    const TradeFields f = ReadFields();
    // The clear page's text is no content only while it still shows untouched: the user's own
    // words equal to it are content.
    const std::string failed =
        ValidateTrade(f, editor_.m_hWnd && editor_.ShowsHint() ? clearText_ : std::string(), EngineSensitiveFinder());
    if (!failed.empty()) {
        VnrMessageBox(failed.c_str(), 0, this, nullptr, nullptr, nullptr);
        return;
    }
    const bool goOn = GoOnWithPendingUploads(upfiles_.GetPendingCount(), [this](const char* question) {
        int pressed = VNR_MSGBOX_CANCEL;
        VnrMessageBox(question, 1, this, nullptr, nullptr, &pressed);
        return pressed;
    });
    if (!goOn) return;
    // OnInfoId stores this validated body. It reads the title and keywords again, which gives the
    // same text because the inputs are disabled from the next line on.
    bodyHtml_ = f.bodyHtml;
    EnableInputs(false);
    // Step and bound are set before the request goes out, so that an answer could not arrive too
    // early to be accepted. A nonzero return means the request was not taken, and the attempt ends
    // at once.
    step_ = RIGHTS;
    bound_.Start();
    if (MKT_RequestPostRights(MKT_MODULE_TRADE) != 0) Fail(kBusyText);
}

// The step the services left unanswered ends the attempt with what is known: nothing is
// published; a save sent may or may not have landed. Its answer, when it comes, finds the page
// idle and is dropped; the next attempt saves under the same id, so the row stays one.
void T2_bsm_DlgRel::OnBoundPassed() {
    switch (step_) {
        case RIGHTS:
            break;
        case INFOID:
            idRequest_.Stop();
            break;
        case SAVE:
            // Keeps the id and time for OnRights, which then takes them instead of requesting new
            // ones.
            bound_.SaveUnanswered(record_->mid, record_->time);
            break;
        default:
            return;
    }
    // The argument is evaluated before Fail resets step_, so the words can still tell an
    // unanswered save from the other steps.
    Fail(TComposeBound::Words(step_ == SAVE));
}

// The meaning of the value depends on the event: the rights answer, the save's result, a
// percentage from 0 to 100 or the publication's end.
LRESULT T2_bsm_DlgRel::OnEngineEvent(WPARAM event, LPARAM lValue) {
    const auto value = static_cast<MKT_EVENT_VALUE>(lValue);
    switch (static_cast<int>(event)) {
        case MKT_EV_POSTRIGHTS:
            if (step_ == RIGHTS) OnRights(value);
            break;
        case MKT_EV_SAVED:
            if (step_ == SAVE) OnSaved(value);
            break;
        case MKT_EV_POSTPROGRESS:
            if (step_ == PUBLISHING && progress_ && progress_->m_hWnd && value >= 0 && value <= 100)
                progress_->SetPercent(static_cast<int>(value));
            break;
        case MKT_EV_POSTDONE:
            if (step_ == PUBLISHING) {
                const PublishOutcome outcome = ReadPublishOutcome(record_->mid);
                // Held, the record stays for 重试 until the dialog is closed.
                if (ShowPublishEnd(progress_.get(), value, outcome) == PublishEnd::Held) break;
                // Nothing was published: the information stays in the form for another attempt.
                if (outcome.AllFailed()) {
                    step_ = IDLE;
                    EnableInputs(true);
                } else {
                    ResetForm();
                }
            }
            break;
        default:
            break;
    }
    return 0;
}

// An empty message from RightsMessage means that posting is allowed, and `left` then holds the
// number shown in the confirmation.
void T2_bsm_DlgRel::OnRights(MKT_EVENT_VALUE value) {
    tagMKT_RIGHTS rights{};
    MKT_GetPostRights(&rights);
    int left = 0;
    const std::string message = RightsMessage(value, rights.maxinday, &left);
    if (!message.empty()) return Fail(message);
    char confirm[256];
    std::snprintf(confirm, sizeof(confirm), "你确定要发布吗？发完这条信息\r\n今天还可以发布%d条", left);
    // Stopped while the box is open, since the user may take any time to answer.
    bound_.Stop();
    int pressed = VNR_MSGBOX_CANCEL;
    VnrMessageBox(confirm, 1, this, nullptr, nullptr, &pressed);
    if (pressed != VNR_MSGBOX_OK) return Fail(std::string());
    // Set before either branch, because OnInfoId returns at once in any other step, also when it
    // is called directly with the kept id.
    step_ = INFOID;
    if (bound_.UnansweredId() > 0) return OnInfoId(bound_.UnansweredId(), bound_.UnansweredTime());
    bound_.Start();
    idRequest_.Start([this](int id, int64_t time) { OnInfoId(id, time); });
}

// Reached from the id request or straight from OnRights. An id below 1 is a failed request.
void T2_bsm_DlgRel::OnInfoId(int id, int64_t time) {
    if (step_ != INFOID) return;
    if (id < 1) return Fail(kBusyText);
    // Wipes what an earlier attempt left, so a field not written below, such as a picture list
    // that is too long, is empty rather than stale.
    std::memset(record_.get(), 0, sizeof(tagPRD_INFO));
    record_->mid = id;
    // The publication date the service gave with the id is what the sites get as bdate; the
    // record's add time carries it too, so the stored record has a date before the list comes.
    record_->limit_ = static_cast<int32_t>(time);
    record_->time = static_cast<int32_t>(time);
    record_->type = Kind();
    record_->clsid = ChosenClassId();
    Copy(record_->title, sizeof(record_->title), RecordTitle(Text(title_)));
    Copy(record_->keywords, sizeof(record_->keywords), RecordTradeKeywords(Text(keywords_)));
    Copy(record_->content, sizeof(record_->content), bodyHtml_);
    std::vector<tagMKT_PIC> pics;
    upfiles_.GetUploadedPics(pics);
    // The size test below is strict to leave room for the terminator: a field of 1,000 bytes would
    // take at most 999.
    const std::string pictures = RecordPictures(pics);
    // A list that does not fit is left out whole: a cut element would spoil the rest.
    if (pictures.size() < sizeof(record_->pic)) Copy(record_->pic, sizeof(record_->pic), pictures);
    step_ = SAVE;
    bound_.Start();
    // Zero only means that the save was accepted; its result comes later as MKT_EV_SAVED.
    if (PRD_SaveProduct(record_.get(), MKT_MODULE_TRADE) != 0) Fail(kBusyText);
}

void T2_bsm_DlgRel::OnSaved(MKT_EVENT_VALUE value) {
    bound_.Stop();
    // Leaves before SaveAnswered, so only a save that succeeded is reported to bound_ as answered.
    if (value <= 0) return Fail(kBusyText);
    bound_.SaveAnswered();
    // The inputs can be enabled this early because the page is hidden next and PUBLISHING keeps
    // Publish from starting a second attempt.
    EnableInputs(true);
    step_ = PUBLISHING;
    ShowWindow(SW_HIDE);
    // The old dialog is detached and the new one is in place before the publication starts, so
    // that its first progress events have somewhere to go.
    CloseProgress();
    progress_ = std::make_unique<TDlgProgress>(nullptr, m_hWnd);
    progress_->Advise(this);
    if (progress_->CreateProgress()) progress_->ShowWindow(SW_SHOW);
    PRD_PublishProduct(record_.get(), MKT_MODULE_TRADE);
    PostMsg(TMSG_PRD_PUBLISHED, static_cast<WPARAM>(record_->mid), reinterpret_cast<LPARAM>(this));
}

// The record is left alone and keeps describing the last publication. Enabling the inputs stops
// the spinner too.
void T2_bsm_DlgRel::ResetForm() {
    step_ = IDLE;
    title_.SetWindowText("");
    keywords_.SetWindowText("");
    upfiles_.Clear();
    if (editor_.m_hWnd) editor_.NavigateClear();
    bodyHtml_.clear();
    EnableInputs(true);
}

// Code 0 asks the engine to stop and leaves dialog and step as they are; 3 repeats the
// publication. Any other code closes the dialog, and 1 also asks notify_ to show the results.
LRESULT T2_bsm_DlgRel::OnProgressNotify(WPARAM which, LPARAM) {
    if (which == 0) {
        // The publication's own id: a stop of id 0 would match no publication.
        PRD_StopPublish(record_->mid);
        return 0;
    }
    if (which == 3) {
        // 重试 of a held publication: the same record again; the engine posts only to the sites
        // that never had it, and sends the report again.
        if (step_ == PUBLISHING && progress_ && progress_->m_hWnd) {
            progress_->SetState(TDlgProgress::STATE_PUBLISHING);
            PRD_PublishProduct(record_.get(), MKT_MODULE_TRADE);
        }
        return 0;
    }
    CloseProgress();
    ShowWindow(SW_HIDE);
    // When every site failed, OnEngineEvent has already set IDLE, so the typed text survives the
    // closing; a publication still running or held is given up here and the form cleared.
    if (step_ == PUBLISHING) ResetForm();
    if (which == 1 && notify_) ::PostMessage(notify_, WM_MKT_SHOWRESULTS, 0, 0);
    return 0;
}

// Acts only when the helper says that the dialog should close; a publication still in its step
// then ends with a cleared form.
void T2_bsm_DlgRel::FollowMarketingWindow(bool shown) {
    if (!ProgressFollowsWindow(progress_.get(), progressHidden_, shown)) return;
    CloseProgress();
    if (step_ == PUBLISHING) ResetForm();
}

// May be called at any time, also without a dialog. Unadvise comes before the window is destroyed,
// so that its end is not reported back to this page.
void T2_bsm_DlgRel::CloseProgress() {
    progressHidden_ = false;
    if (!progress_) return;
    progress_->Unadvise(this);
    if (progress_->m_hWnd) progress_->DestroyWindow();
    progress_.reset();
}

int T2_bsm_DlgRel::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // The message carries the control's address; both sides are compared as TCtrl pointers so that
    // they refer to the same base.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == static_cast<veneer::TCtrl*>(&publish_)) Publish();
    switch (titleBar_.Which(lParam)) {
        case TTitleBar::CLOSE:
            if (titleBar_.MaximisedImages()) titleBar_.ShowMaximised(false);
            HideWnd();
            break;
        case TTitleBar::MAXIMISE: titleBar_.ToggleMaximise(this); break;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); break;
        default: break;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void T2_bsm_DlgRel::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kWidth;
    info->ptMinTrackSize.y = kHeight;
    // SM_CYFULLSCREEN is the client height of a full-screen window, without caption and frame;
    // adding these gives about the height of the work area, so the maximised page leaves the
    // taskbar visible.
    info->ptMaxSize.y =
        GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    veneer::TDialog::OnGetMinMaxInfo(info);
}

// Stops whatever could still call into the page, then clears the editor slot before the editor's
// window goes, so the slot never points to a destroyed editor. The destructor repeats some of
// these calls for a page whose window was never created.
void T2_bsm_DlgRel::OnDestroy() {
    bound_.Stop();
    veneer::TDialog::OnDestroy();
    link_.Remove();
    idRequest_.Stop();
    CloseProgress();
    TDlgProduct::ToEditorSlot(3, nullptr);
    if (editor_.m_hWnd) editor_.DestroyWindow();
}

}  // namespace promodesk
