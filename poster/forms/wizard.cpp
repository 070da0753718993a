/*
 * Walks the user from a user lookup through the choice of documents and a site pack to a posting
 * run and its report, in one window whose controls are shown and hidden by page. GoTo sets page_,
 * and PageChanged applies that page's row, shows its controls and does its work, such as loading a
 * list or starting the pool. The pool exists only after a successful lookup, so users of pool_
 * test it first. Its progress comes back through Invoke, which moves calls to the window's thread,
 * and through the row and status methods, until Finished opens the report or closes the window.
 */
#include "poster/forms/wizard.h"

#include <climits>
#include <cstdlib>
#include <map>

#include "platform/afx/msgbox.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/listview.h"
#include "platform/controls/progress.h"
#include "platform/ui/pump.h"
#include "platform/ui/shellapi.h"
#include "poster/forms/list_rows.h"
#include "poster/forms/site_forms.h"
#include "poster/poster_xml.h"

namespace poster::forms {
namespace {

// PageChanged copies one row into the window at each page change. The three flags enable Back,
// Next and Close, but a failed user lookup overrides them afterwards.
struct PageRow {
    const char* title;
    const char* memo;
    bool priv, next, close;
    const char* closeCaption;
    bool nextDefault;  // else Close, or unchanged on Init
};

// Rows are found by page number, so they must stand in the order of the page constants. The
// posting row turns Back and Next off and leaves Close on for a cancel; in expert mode Finished
// turns Next on again.
const PageRow kPages[kPageCount] = {
    {"初始化", "正在初始化，这个过程只需要几秒钟，请稍候……", false, false, false, "取消", false},
    {"欢迎", "欢迎您使用Lumora", false, true, true, "取消", true},
    {"内容", "请选择需要发布的内容", true, true, true, "取消", true},
    {"目标", "请选择需要发布的目标站点", true, true, true, "取消", true},
    {"正在进行……", "正在进行操作，这可能需要一些时间……", false, false, true, "取消", true},
    {"完成", "恭喜您，所有工作已经完成。", false, false, true, "关闭", false},
};

constexpr char kWelcome[] =
    "欢迎您使用Lumora！\r\n\r\nLumora是一个面向中小企业的网络营销工具。\r\n\r\n"
    "它让中小企业无需建立专门团队、无需购买昂贵的设备、无需进行复杂的培训、无需进行长期的开发，就可以立即触网、立即收益！\r\n\r\n"
    "Lumora面向企业，面向有消费能力的高端人群。只需要注册一个帐号，简单进行发布操作，企业的营销信息就可以立即占领互联网的营销制高点，展现在亿万用户面前。\r\n\r\n"
    "Lumora解决了企业网络营销“入门难、建设难、维护难、收效难、持续难”五大难题！\r\n\r\n"
    "立即动手，无需付费！马上见效，坐等客户！";

constexpr UINT kStartUp = WM_APP + 2;

// Which controls each page shows.
const std::map<int, std::vector<int>> kPageControls = {
    {kPageInit, {kWizInitText}},
    {kPageWelcome, {kWizWelcomeText}},
    {kPageDocument, {kWizDocuments, kWizDocuments + 100, kWizDocuments + 200}},
    {kPageTarget, {kWizPacks, kWizPacks + 100, kWizPackDetails}},
    {kPageIng, {kWizStatus, kWizProgress, kWizWorkerCount, kWizWorkers, kWizWorkers + 100}},
    {kPageReport, {kWizResults, kWizResults + 100, kWizHelpLink}},
};

// The worker rows' state pictures: a worker at a site, a worker without one.
constexpr int kRowImageBusy = 0, kRowImageIdle = 1;
// The pool's image numbers, as the worker rows know them.
constexpr int kPoolImageBusy = 5, kPoolImageIdle = 17;

// Draws a filled circle on a 16 by 16 ground of magenta, the colour that ImageList_AddMasked later
// turns transparent. The caller owns the returned bitmap and must delete it.
HBITMAP StatePicture(COLORREF fill) {
    constexpr COLORREF kClear = RGB(255, 0, 255);
    HDC screen = GetDC(nullptr);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and a picture
    // compatible with it would have no colours.
    HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);
    HBRUSH clear = CreateSolidBrush(kClear);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, clear);
    DeleteObject(clear);
    HBRUSH brush = CreateSolidBrush(fill);
    // Halving each channel gives a darker rim: a fill of RGB(40, 170, 60) gets a pen of RGB(20,
    // 85, 30).
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(GetRValue(fill) / 2, GetGValue(fill) / 2, GetBValue(fill) / 2));
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Ellipse(dc, 3, 3, 13, 13);
    // The old objects go back first: a brush or pen must not be deleted while selected, and the
    // picture must leave this DC before an image list can read it.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    SelectObject(dc, old);
    DeleteDC(dc);
    return picture;
}

// Makes a single-selection report list without WS_VISIBLE, so it stays hidden until
// ShowPageControls reaches its page. A list that no page names in kPageControls would never
// appear.
HWND MakeList(TForm& form, int id, int x, int y, int w, int h, DWORD exStyle) {
    HWND list = form.Add(WC_LISTVIEWA, "", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER |
                                               LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                         x, y, w, h, id);
    // A mask of 0 applies the whole style value, so exStyle needs to hold only what a list wants
    // beyond full-row selection.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | exStyle);
    return list;
}

}  // namespace

// Members are initialised in the order of their declaration, so settings_ must be declared before
// service_ and accounts_, which read the moved-in value.
TFormMain::TFormMain(const std::string& session, TWizardSettings settings)
    : TForm(nullptr, "Lumora", 600, 390, TBorder::Dialog, TPosition::ScreenCenter),
      settings_(std::move(settings)),
      service_(settings_.serviceBase, session),
      accounts_(settings_.keyFile) {
    SetFormFont("宋体", 9, GB2312_CHARSET);
    Build();
    // Posted rather than called, so that OnShow returns at once and the lookup starts from the
    // message loop instead of inside the showing of the window.
    OnShow = [this] { PostMessageA(Handle(), kStartUp, 0, 0); };
    OnMessage = [this](UINT msg, WPARAM, LPARAM) {
        if (msg != kStartUp) return false;
        // The first page loads the user within this call, so the second GoTo already knows the
        // result and either opens the welcome page normally or leaves only Close enabled.
        GoTo(kPageInit);
        GoTo(kPageWelcome);
        return true;
    };
    OnCloseQuery = [this] { return CloseQuery(); };
    OnClick = [this](int id) { Clicked(id); };
    OnNotify = [this](int id, NMHDR* header) { return Notified(id, header); };
    OnCommand = [this](int id, int code) {
        if (id == kWizTitle && code == STN_DBLCLK) ToggleExpert();
    };
}

TFormMain::~TFormMain() {
    // The pool joins its workers, whose hand-overs need this thread's loop: wait for them here.
    if (pool_) {
        pool_->Cancel();
        platform::ui::PumpUntil([this] { return pool_->Running() == 0; }, 600000);
    }
    pool_.reset();
    // The list was made without LVS_SHAREIMAGELISTS and would destroy its image list along with
    // itself. Detaching it first leaves a single owner, and the pictures are destroyed once.
    if (HWND workers = Item(kWizWorkers)) SendMessageA(workers, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    if (rowImages_) ImageList_Destroy(rowImages_);
}

// Creates the controls of all the pages at once, many at overlapping positions. Those with
// WS_VISIBLE belong to the frame and stay on each page; the others wait for ShowPageControls. A
// new page control therefore needs both a line here without WS_VISIBLE and an entry in
// kPageControls.
void TFormMain::Build() {
    // SS_NOTIFY is what makes a static control report STN_DBLCLK; without it the double click that
    // leads to ToggleExpert would not arrive.
    Add("STATIC", "", WS_VISIBLE | SS_LEFT | SS_NOTIFY, 16, 10, 560, 18, kWizTitle);
    SetLabelStyle(kWizTitle, RGB(0, 0, 0), true);
    Add("STATIC", "", WS_VISIBLE | SS_LEFT, 32, 32, 540, 18, kWizMemo);
    // The white header under the title and the description, with a line below it.
    for (int id : {kWizTitle, kWizMemo}) SetLabelBackground(id, RGB(255, 255, 255));
    Add("STATIC", "", WS_VISIBLE | SS_WHITERECT, 0, 0, 600, 60, kWizHeader);
    Add("STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, 0, 60, 600, 2, kWizHeader + 100);
    Add("STATIC", "", WS_VISIBLE | SS_ETCHEDHORZ, 0, 343, 600, 2, kWizHeader + 101);
    Add("STATIC", "", WS_VISIBLE | SS_LEFT, 12, 358, 60, 18, kWizStep);
    Add("STATIC", "专业模式", SS_LEFT, 80, 358, 80, 18, kWizExpert);
    Add(WC_BUTTONA, "< 上一步(&P)", WS_VISIBLE | WS_TABSTOP, 300, 352, 90, 26, kWizPriv);
    Add(WC_BUTTONA, "下一步(&N) >", WS_VISIBLE | WS_TABSTOP, 394, 352, 90, 26, kWizNext);
    Add(WC_BUTTONA, "取消", WS_VISIBLE | WS_TABSTOP, 496, 352, 90, 26, kWizClose);
    SetCancelButton(kWizClose);
    SetDefaultButton(kWizNext);

    Add("STATIC", "正在执行初始化操作，请稍候……", SS_CENTER, 20, 160, 560, 20, kWizInitText);
    Add("STATIC", kWelcome, SS_LEFT, 20, 72, 560, 240, kWizWelcomeText);
    Add("STATIC", "", SS_LEFT, 20, 320, 560, 18, kWizUserLine);
    SetLabelStyle(kWizUserLine, RGB(128, 128, 128), false);

    Add("STATIC", "请选择需要发布的文章(&D)：", SS_LEFT, 20, 72, 400, 18, kWizDocuments + 100);
    // Hot rows are links: a hand and an underline, as a click opens a document's page.
    HWND docs = MakeList(*this, kWizDocuments, 20, 94, 560, 220,
                         LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT);
    AddColumn(docs, 536);
    Add("STATIC", "* 只能选择发布审核通过的文章。", SS_LEFT, 20, 320, 400, 18, kWizDocuments + 200);

    Add("STATIC", "请选择需要发送的站点(&S):", SS_LEFT, 20, 72, 400, 18, kWizPacks + 100);
    AddColumn(MakeList(*this, kWizPacks, 20, 94, 560, 220, 0), 457);
    Add(WC_BUTTONA, "详细信息(&S)", WS_TABSTOP, 20, 320, 100, 24, kWizPackDetails);
    Add("STATIC", "", SS_LEFT, 130, 324, 300, 18, kWizPackCount);

    Add("STATIC", "准备……", SS_LEFT, 20, 72, 560, 18, kWizStatus);
    Add(PROGRESS_CLASSA, "", 0, 20, 94, 560, 18, kWizProgress);
    Add("STATIC", "详细信息:", SS_LEFT, 20, 120, 100, 18, kWizWorkers + 100);
    Add("STATIC", "(线程 0/0)", SS_LEFT, 120, 120, 200, 18, kWizWorkerCount);
    HWND workers = MakeList(*this, kWizWorkers, 20, 142, 560, 196, 0);
    rowImages_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    // The order of the colours sets the image indexes: green becomes 0 and grey 1, and WorkerRow
    // relies on that.
    for (COLORREF fill : {RGB(40, 170, 60), RGB(170, 170, 170)}) {  // kRowImageBusy, kRowImageIdle
        HBITMAP picture = StatePicture(fill);
        ImageList_AddMasked(rowImages_, picture, RGB(255, 0, 255));
        // The image list keeps its own copy of the pixels, so the bitmap can go right away.
        DeleteObject(picture);
    }
    SendMessageA(workers, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rowImages_));
    AddColumn(workers, 60);
    AddColumn(workers, 150);
    AddColumn(workers, 339);

    Add("STATIC", "发布报告:", SS_LEFT, 20, 72, 400, 18, kWizResults + 100);
    HWND results = MakeList(*this, kWizResults, 20, 94, 560, 220, LVS_EX_TRACKSELECT);
    AddColumn(results, 109);
    AddColumn(results, 430);
    Add("STATIC", "为什么我选择了某个站点却没有报告网址？", SS_LEFT | SS_NOTIFY, 20, 322, 400, 18, kWizHelpLink);
    SetLink(kWizHelpLink, RGB(0, 0, 255), RGB(255, 0, 0));
}

void TFormMain::Run() { ShowModal(); }

// Picks the report's sentence by priority: failed sites first, then a cancelled run, then unknown
// results, and the page's standard text last. With 10 sites, 2 failed and 1 unknown, it says that
// of 10 sites 2 were not published and 1 is unknown. After a cancel with no failure, the cancel
// text wins even if a result is unknown.
std::string TFormMain::ReportMemo() const {
    // Success is claimed only when every site of the pack was done; the rows below the addresses
    // name the sites that were not, each with its reason.
    const int failed = pool_ ? pool_->FailedSites() : 0;
    // A post whose answer never came is neither done nor failed: the user looks at its site.
    const int unknown = pool_ ? pool_->UnknownSites() : 0;
    const std::string of = pool_ ? std::to_string(pool_->SiteCount()) + " 个站点中有 " : std::string();
    if (failed > 0 && unknown == 0) return of + std::to_string(failed) + " 个未能发布，原因见下表。";
    if (failed > 0)
        return of + std::to_string(failed) + " 个未能发布，" + std::to_string(unknown) + " 个结果未知，见下表。";
    if (pool_ && pool_->Cancelled()) return "发布已取消，下表只列出取消前发布的地址。";
    if (unknown > 0) return of + std::to_string(unknown) + " 个结果未知，见下表。";
    return kPages[kPageReport].memo;
}

// A page number out of range is ignored and the current page stays. PageChanged may call back into
// this method when a page's precondition fails, so page_ can differ from the requested page on
// return.
void TFormMain::GoTo(int page) {
    if (page < 0 || page >= kPageCount) return;
    page_ = page;
    PageChanged();
}

// Goes through the whole table and hides what belongs to other pages. The three controls below it
// depend on expert mode or on the user lookup as well, so they are kept out of the table.
void TFormMain::ShowPageControls() {
    for (const auto& [page, ids] : kPageControls)
        for (int id : ids) Show(id, page == page_);
    // Before the lookup the line has no text to show. Afterwards it appears on the welcome page
    // for experts, or for anyone when the lookup failed, as it then holds the error.
    Show(kWizUserLine, page_ == kPageWelcome && (expert_ || userId_ < 0) && initialised_);
    Show(kWizPackCount, page_ == kPageTarget && expert_);
    Show(kWizExpert, expert_);
}

// Applies the row first, then the restrictions of a failed lookup, then visibility, and only then
// the page's own work. That work may fetch data or show a message, so the page is already set up
// when it begins.
void TFormMain::PageChanged() {
    SetText(kWizStep, std::to_string(page_ + 1) + "/" + std::to_string(kPageCount));
    const PageRow& row = kPages[page_];
    SetText(kWizTitle, row.title);
    SetText(kWizMemo, page_ == kPageReport ? ReportMemo() : std::string(row.memo));
    Enable(kWizPriv, row.priv);
    Enable(kWizNext, row.next);
    Enable(kWizClose, row.close);
    SetText(kWizClose, row.closeCaption);
    if (page_ != kPageInit) SetDefaultButton(row.nextDefault ? kWizNext : kWizClose);
    // Must follow the row's settings, as it takes back what they enabled. initialised_ keeps this
    // from firing on the first page, where the lookup has not yet run.
    if (userId_ < 0 && initialised_) {
        Enable(kWizPriv, false);
        Enable(kWizNext, false);
        SetText(kWizClose, "关闭");
        SetDefaultButton(kWizClose);
        if (IsWindowEnabled(Item(kWizClose))) SetFocus(Item(kWizClose));
        confirmOnClose_ = false;
    }
    ShowPageControls();
    switch (page_) {
        case kPageInit: LoadUserInfo(); break;
        case kPageDocument:
            // Rows already loaded are kept, so going back to this page preserves the marks. An
            // empty list, also one left by a failed fetch, is asked for again at each entry.
            if (SendMessageA(Item(kWizDocuments), LVM_GETITEMCOUNT, 0, 0) == 0) LoadDocuments();
            SetFocus(Item(kWizDocuments));
            break;
        case kPageTarget:
            // Checked on entry to the target page, so no route reaches the packs without a marked
            // document.
            if (CountChecked() == 0) {
                MessageBoxA(Handle(), "必须选择至少一篇文档。", "Lumora", MB_OK | MB_ICONERROR);
                GoTo(kPageDocument);
                // The nested GoTo has already set up the other page; going on here would load the
                // packs and move the focus to a hidden list.
                return;
            }
            if (SendMessageA(Item(kWizPacks), LVM_GETITEMCOUNT, 0, 0) == 0) LoadSitePacks();
            SetText(kWizPackCount, std::to_string(packs_.size()));
            SetFocus(Item(kWizPacks));
            break;
        case kPageIng:
            // StartPosting uses the selected row as an index without a check of its own, so this
            // test has to come first.
            if (SelectedRow(Item(kWizPacks)) < 0) {
                MessageBoxA(Handle(), "必须选择一个要发布的站点包。", "Lumora", MB_OK | MB_ICONERROR);
                GoTo(kPageTarget);
                return;
            }
            StartPosting();
            break;
        default: break;
    }
}

// Runs once, guarded by initialised_. userId_ is set to -1 before the fetch, and a value still
// negative after parsing means failure: no accounts are loaded, no pool is made, and closing asks
// no question.
void TFormMain::LoadUserInfo() {
    if (initialised_) return;
    initialised_ = true;
    userId_ = -1;
    int status = 0;
    const std::string reply = Fetch(service_.UserInfoUrl(), "正在获取用户信息……", &status);
    // A reply that is no XML ends as a rejected session does: the failure shows and the user
    // can close.
    TPosterService::ParseUserInfo(reply, &userId_, &user_);
    SetText(kWizUserLine, "User:" + user_.name + "(" + std::to_string(userId_) + ") Company:" + user_.company +
                              " UserMail:" + user_.usermail + " Phone:" + user_.phone);
    if (userId_ < 0) {
        Enable(kWizNext, false);
        confirmOnClose_ = false;
        SetText(kWizUserLine, "获取用户信息失败！");
        SetLabelStyle(kWizUserLine, RGB(255, 0, 0), true);
        return;
    }
    // The accounts file depends on the user's id, so it can be located only after the lookup, and
    // it is loaded before the pool receives accounts_.
    accounts_.Load(TPosterAccounts::FilePath(settings_.baseFolder, userId_));
    TPoolSettings pool = settings_.pool;
    pool.logFolder = settings_.baseFolder;
    pool_ = std::make_unique<TPostPool>(*this, service_, accounts_, user_, pool);
    pool_->InitThreadPool();
}

// Empties rows and documents_ together and refills them in the same order, so row i shows
// documents_[i]. StartPosting and Notified index by row and depend on this, so the list must not
// be sorted on its own.
void TFormMain::LoadDocuments() {
    HWND list = Item(kWizDocuments);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    documents_.clear();
    int status = 0;
    const std::string reply = Fetch(service_.DocumentUrl(1), "正在获取已经发布的文档……", &status);
    if (reply.empty() || !TPosterService::ParseDocuments(reply, &documents_)) documents_.clear();
    for (size_t i = 0; i < documents_.size(); ++i) AddRow(list, documents_[i].title, static_cast<LPARAM>(i));
}

void TFormMain::LoadSitePacks() {
    HWND list = Item(kWizPacks);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    packs_.clear();
    int status = 0;
    const std::string reply = Fetch(service_.SitePackUrl(), "正在获取站点包列表……", &status);
    // Whatever a failed parse may have left is dropped, so rows and packs_ stay equal in number
    // and the next entry to the page tries again.
    if (!TPosterService::ParseSitePacks(reply, &packs_)) packs_.clear();
    for (size_t i = 0; i < packs_.size(); ++i) AddRow(list, packs_[i].name, static_cast<LPARAM>(i));
}

// A list view keeps its check box as a state image, index 1 for empty and 2 for marked. The
// comparison yields 0 or 1, so marks on rows 0 and 3 add up to 2.
int TFormMain::CountChecked() const {
    HWND list = Item(kWizDocuments);
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    int checked = 0;
    for (int i = 0; i < count; ++i)
        checked += SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    return checked;
}

// Collects the marked documents in list order and starts the pool with the sites of the selected
// pack. postingStarted_ is never cleared here, so a second entry to the posting page does not post
// again.
void TFormMain::StartPosting() {
    if (postingStarted_ || !pool_) return;
    postingStarted_ = true;
    TPosterDocuments chosen;
    HWND list = Item(kWizDocuments);
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count && i < static_cast<int>(documents_.size()); ++i)
        if (SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2))
            chosen.AddDocument(documents_[static_cast<size_t>(i)]);
    const int pack = SelectedRow(Item(kWizPacks));
    pool_->SetExpert(expert_);
    pool_->StartPosting(chosen, packs_[static_cast<size_t>(pack)].sites);
}

// Decides in three stages: a running posting can only be cancelled, live workers postpone the
// close, and otherwise the user is asked unless confirmOnClose_ is off. False keeps the window
// open.
bool TFormMain::CloseQuery() {
    if (pool_ && pool_->Posting()) {
        if (MessageBoxA(Handle(), "发布正在进行，取消将忽略后续的站点。是否取消？", "Lumora", MB_YESNO | MB_ICONWARNING) ==
            IDYES) {
            // The running sites stop within a second; the report of what they published before
            // the cancel follows, and the wizard stays open on it.
            Enable(kWizClose, false);
            Status("正在取消……");
            pool_->Cancel();
        }
        return false;
    }
    // Not before the workers ended (their hand-overs need this window): the end closes it, and a
    // cancelled posting ends within a second.
    if (pool_ && pool_->Running() > 0) {
        // Finished sees this flag and closes the window instead of showing the report.
        closeWhenDone_ = true;
        return false;
    }
    if (!confirmOnClose_) return true;
    return MessageBoxA(Handle(), "您是否要中断操作？", "Lumora", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TFormMain::Clicked(int id) {
    switch (id) {
        case kWizNext:
            if (page_ == kPageIng) GoTo(kPageReport);
            else GoTo(page_ + 1);
            break;
        case kWizPriv: GoTo(page_ - 1); break;
        case kWizClose: Close(IDCANCEL); break;
        case kWizPackDetails: ShowPackDetails(); break;
        case kWizHelpLink: OpenWebAddress(Handle(), kNoAddressHelp); break;
        default: break;
    }
}

// The mode can change only on the welcome page. Turning it on needs a confirmation, turning it off
// does not.
void TFormMain::ToggleExpert() {
    if (page_ != kPageWelcome) return;
    if (!expert_ &&
        MessageBoxA(Handle(), "即将打开调试模式，该模式仅供专业人士使用，是否继续？", "Lumora",
                    MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    expert_ = !expert_;
    ShowPageControls();
}

void TFormMain::ShowPackDetails() {
    const int row = SelectedRow(Item(kWizPacks));
    if (row < 0 || row >= static_cast<int>(packs_.size())) return;
    // The callback lets the details window open the settings of a site while this form keeps the
    // accounts and the download.
    ShowSitePack(Handle(), packs_[static_cast<size_t>(row)], [this](const TSiteEntry& site) { IConfigSite(site); });
}

// Fetches the site's script, shows its settings and saves the accounts only when the user
// confirms. A bad id, an empty reply, invalid XML and a missing root all end in the same message,
// since each leaves root empty.
void TFormMain::IConfigSite(const TSiteEntry& site) {
    // The same reading of the id as the workers': a positive integer, else no script is asked.
    char* end = nullptr;
    const long id = std::strtol(site.id.c_str(), &end, 10);
    std::string reply;
    // The end pointer must reach the terminator, so "12" passes while "12x" does not; an empty id
    // and "0" are refused too.
    if (!site.id.empty() && end && *end == '\0' && id > 0 && id <= INT32_MAX) {
        int status = 0;
        reply = Fetch(service_.ScriptUrl(static_cast<int>(id)), "正在获取站点信息……", &status);
    }
    pugi::xml_document doc;
    pugi::xml_node root;
    if (!reply.empty() && ParseGbkXml(reply, doc)) root = ScriptRoot(doc);
    if (!root) {
        MessageBoxA(Handle(), "获取站点信息失败，请稍候重试。", "Lumora", MB_OK | MB_ICONERROR);
        return;
    }
    // The site is known by its pack entry's name, as the workers know it: the accounts a
    // script naming itself after another site would reach are that other site's.
    if (ShowSiteConfig(Handle(), SiteInfoOf(root, site.name), accounts_, site.name)) accounts_.Save();
}

// Handles list clicks: a double click on a worker opens its site and status as text, a click on a
// document opens its page or toggles its mark, and a click on a result opens its address. iItem is
// -1 when the click hit no row, hence the tests before each use.
LRESULT TFormMain::Notified(int id, NMHDR* header) {
    auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
    // The code and id are tested before iItem is read, because the header is a full NMITEMACTIVATE
    // only for some notifications.
    if (header->code == NM_DBLCLK && id == kWizWorkers && click->iItem >= 0) {
        HWND list = Item(kWizWorkers);
        ShowLog(Handle(), CellText(list, click->iItem, 1) + "\r\n" + CellText(list, click->iItem, 2));
        return 0;
    }
    if (header->code != NM_CLICK) return 0;
    if (id == kWizDocuments && click->iItem >= 0 && click->iItem < static_cast<int>(documents_.size())) {
        const std::string& url = documents_[static_cast<size_t>(click->iItem)].url;
        // An address of blanks or tabs alone counts as no page.
        if (url.find_first_not_of(" \t") != std::string::npos) {
            OpenWebAddress(Handle(), url);
            return 0;
        }
        // A row without a page toggles its mark; a click on the box itself already did.
        LVHITTESTINFO hit{};
        hit.pt = click->ptAction;
        SendMessageA(header->hwndFrom, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.flags & LVHT_ONITEMSTATEICON) return 0;
        const bool checked =
            SendMessageA(header->hwndFrom, LVM_GETITEMSTATE, click->iItem, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        LVITEMA mark{};
        // Writes the opposite index: 2 becomes 1 and 1 becomes 2. The mask limits the change to
        // the check box, so the selection is untouched.
        mark.state = INDEXTOSTATEIMAGEMASK(checked ? 1 : 2);
        mark.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(header->hwndFrom, LVM_SETITEMSTATE, click->iItem, reinterpret_cast<LPARAM>(&mark));
    } else if (id == kWizResults && click->iItem >= 0) {
        OpenWebAddress(Handle(), CellText(Item(kWizResults), click->iItem, 1));
    }
    return 0;
}

void TFormMain::Invoke(const std::function<void()>& call) { uiThread_.Invoke(call); }

// Updates one worker's line and does not switch threads itself, so the caller must already be on
// the window's thread.
void TFormMain::WorkerRow(int row, const std::string& site, const std::string& status, int image) {
    HWND list = Item(kWizWorkers);
    // Adds rows until the index exists, labelled from 1: row 2 in an empty list creates "1", "2"
    // and "3".
    while (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) <= row)
        AddRow(list, std::to_string(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) + 1), 0);
    // An empty site keeps the name already shown, so a status can change alone.
    if (!site.empty()) SetCell(list, row, 1, site);
    SetCell(list, row, 2, status);
    // Any other image number leaves the row's picture as it was.
    if (image == kPoolImageBusy || image == kPoolImageIdle) {
        LVITEMA item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = image == kPoolImageBusy ? kRowImageBusy : kRowImageIdle;
        SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void TFormMain::LogLine(const std::string&) {
    // The line just went into a worker row or the status: the window shows it now, while the
    // workers keep the UI thread busy with their hand-overs. Only painting runs here, no other
    // message, so no event of the window can run inside a worker's hand-over.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}
void TFormMain::WorkerCount(const std::string& text) { SetText(kWizWorkerCount, text); }
void TFormMain::Status(const std::string& text) { SetText(kWizStatus, text); }

void TFormMain::Progress(int position, int maximum) {
    // The range goes first because the bar clips a position to its current range: with an old
    // maximum of 10, position 15 of 20 would be cut to 10.
    SendMessageA(Item(kWizProgress), PBM_SETRANGE32, 0, maximum);
    SendMessageA(Item(kWizProgress), PBM_SETPOS, position, 0);
}

void TFormMain::ResultRow(const std::string& site, const std::string& address) {
    HWND list = Item(kWizResults);
    // AddRow's result is the new row's index, which places the address beside its site.
    SetCell(list, AddRow(list, site, 0), 1, address);
}

// Ends a run. The question on closing is switched off first, so the delayed close below does not
// prompt. An expert stays on the worker list and gets Next; others go straight to the report.
void TFormMain::Finished(bool expert) {
    confirmOnClose_ = false;
    if (closeWhenDone_) {
        Close(IDCANCEL);
        return;
    }
    if (expert) Enable(kWizNext, true);
    else GoTo(kPageReport);
}

std::string TFormMain::Fetch(const std::string& address, const std::string& caption, int* status) {
    return HttpGetWithProgress(Handle(), address, caption, status, settings_.fetch);
}

std::string TFormMain::LoadPictureFromStream(const std::string& picture, const std::string& title) {
    // The qualifier is needed here and in the two methods below, as the member's name hides the
    // free function of the same name.
    return forms::LoadPictureFromStream(Handle(), picture, title);
}

std::string TFormMain::ShowInput(const std::string& prompt, const std::string& title, const std::string& def) {
    return forms::ShowInput(Handle(), prompt, title, def);
}

std::string TFormMain::ShowSelect(const std::vector<std::string>& items, const std::string& prompt,
                                  const std::string& title) {
    return forms::ShowSelect(Handle(), items, prompt, title);
}

}  // namespace poster::forms
