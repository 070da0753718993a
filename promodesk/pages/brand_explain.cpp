/*
 * Builds the two introduction pages from the active skin: headings, text boxes, tile grids and a
 * release button, laid out in each page's OnInitDialog. The base constructor fetches the module
 * folder and theme first, because skin paths are put together from them. A tile click arrives in
 * OnMessage, is turned into an address through its grid's map and ends in OpenAddress. The
 * micro-blog page passes a release click straight to its observers; the news page first asks the
 * engine for posting rights, and the answer travels from the static callback through a posted
 * WM_MKT_EVENT to OnRightsAnswer.
 */
#include "promodesk/pages/brand_explain.h"

#include <cstdio>
#include <cstring>

#include "corekit/text_helpers.h"
#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/pages/web_check.h"
#include "promodesk/workspace/skin_text_box.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// Both sizes count the terminating zero, so the longest text that fits is 1023 bytes for an effect
// and 259 for a logo or address.
constexpr int kEffectBytes = 1024;
constexpr int kTileTextBytes = 260;

}  // namespace

TTileList ReadTileList(const std::string& path) {
    TTileList list;
    corekit::CMarkup doc;
    if (!doc.Load(path.c_str()) || !doc.FindElem()) return list;
    // Set as soon as a root element is found, so a list without items counts as loaded but empty,
    // unlike a missing or unparsable file.
    list.loaded = true;
    while (doc.FindChildElem("item")) {
        TTileList::Tile tile;
        MkGetInt(&doc, "id", &tile.id);
        char text[kTileTextBytes] = {};
        if (MkGet(&doc, "logo", text, sizeof text)) tile.logo = text;
        // The buffer still holds the logo here; clearing it keeps that text from being taken for
        // the address.
        text[0] = '\0';
        if (MkGet(&doc, "url", text, sizeof text)) tile.url = text;
        // Must come before the move below, which leaves tile.url unspecified. Two items with id 7
        // give two tiles but one entry, so both open the later address.
        list.addresses[tile.id] = tile.url;
        list.tiles.push_back(std::move(tile));
    }
    return list;
}

std::string ReadEffectText(const std::string& path) {
    corekit::CMarkup doc;
    if (!doc.Load(path.c_str())) return {};
    doc.ResetPos();
    char text[kEffectBytes] = {};
    return MkGet(&doc, "effect", text, sizeof text) ? std::string(text) : std::string();
}

// ---- shared -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TIntroPage, veneer::TDialog)
    ON_WM_SETCURSOR()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TIntroPage::TIntroPage(CWnd* parent) : veneer::TDialog(IDD_BRAND_PNL, parent) {
    // SkinFile and MakeTextBox read these two buffers, so they are filled before any control is
    // made.
    GetCurModulePath(folder_, sizeof folder_);
    GetTheme(theme_, sizeof theme_);
    headingFont_ = veneer::SongFont(10, 0x11BF87, true);
}

TIntroPage::~TIntroPage() {
    if (m_hWnd) DestroyWindow();
}

// With folder "C:/app" and theme "blue", "gb_sub.png" becomes "C:/app/skins/blue/gb_sub.png".
std::string TIntroPage::SkinFile(const char* file) const {
    return std::string(folder_) + "/skins/" + theme_ + "/" + file;
}

void TIntroPage::MakeHeading(veneer::TCtrl& heading, CRect rect, const char* text) {
    heading.Create(rect, this, veneer::TCTRL_PASSIVE);
    heading.SetText(text, &headingFont_, nullptr);
}

// `which` picks both the box and its font, so it must be 0 or 1. The text is read and set only
// once the box has been made; an unreadable file leaves the box blank.
void TIntroPage::MakeTextBox(int which, CRect rect, const char* file) {
    veneer::VeneerEdit& box = boxes_[which];
    if (MakeSkinTextBox(box, boxFonts_[which], this, rect, static_cast<UINT>(GenTCtrlId()),
                        std::string(folder_) + "/skins/" + theme_))
        box.SetWindowText(ReadEffectText(SkinFile(file)).c_str());
}

// The panel is created even when the list cannot be read; the result only tells whether the list
// loaded, and the caller decides what that means.
bool TIntroPage::MakeGrid(Grid& grid, CRect rect, int space, int cellX, int cellY, const char* list,
                          const char* iconFolder) {
    const TTileList tiles = ReadTileList(SkinFile(list));
    grid.panel.Advise(this);
    // Set together with Advise, so that StopObservingGrids later undoes exactly the registrations
    // that were made.
    grid.made = true;
    grid.panel.Create(rect, this, veneer::TPANEL_VERTICAL);
    grid.panel.SetSpace(space, space);
    veneer::tagTCtrl_Attr attr;
    attr.cx = cellX;
    attr.cy = cellY;
    attr.type = veneer::TCTRL_PUSH;
    attr.iconAlign = 0;
    grid.panel.SetTCtrlAttr(&attr);
    grid.panel.SetScrButtonVisible(0);
    // The page keeps its own copy, since clicks and cursor moves look tiles up by id long after
    // `tiles` is gone.
    grid.addresses = tiles.addresses;
    int order = 0;
    for (const TTileList::Tile& tile : tiles.tiles) {
        auto wrap = std::make_unique<veneer::TCtrl_Wrap>();
        wrap->id = tile.id;
        wrap->order = order++;
        if (!tile.logo.empty())
            std::snprintf(wrap->icon, sizeof wrap->icon, "%s/%s", SkinFile(iconFolder).c_str(), tile.logo.c_str());
        // The loop keeps ownership: the wrap is freed when this pass ends, so the pointer is good
        // only for the duration of the call.
        grid.panel.AddTCtrl(wrap.get());
    }
    return tiles.loaded;
}

void TIntroPage::MakeReleaseButton(const char* stem) {
    release_.Create(CRect(230, 401, 415, 464), this, veneer::TCTRL_PUSH);
    release_.SetIconType(2);
    veneer::SetButtonImages(release_, stem, theme_);
}

// Skips grids that were never made, such as the news page's second one when its media list did not
// load.
void TIntroPage::StopObservingGrids() {
    for (Grid& grid : grids_)
        if (grid.made) grid.panel.Unadvise(this);
}

// "/case/5" is appended to the configured origin, while "//host/x" also starts with a slash but
// names a host, so it goes to the last call unchanged. Without a usable origin a path opens
// nothing.
void TIntroPage::OpenAddress(const std::string& address) {
    if (address.empty()) return;
    // A path names a page of the service, whose port the static skin cannot know: it opens on
    // the service's web host, as the other service pages do.
    if (address[0] == '/' && address.compare(0, 2, "//") != 0) {
        char website[1024] = {};
        GetCfg("url_lumora_website", website, sizeof website);
        const std::string origin = WebAddressOrigin(website);
        if (!origin.empty()) platform::afx::OpenWebAddressForUser(m_hWnd, (origin + address).c_str());
        return;
    }
    // An address from the skin, opened only as a web address.
    platform::afx::OpenWebAddressForUser(m_hWnd, address.c_str());
}

// For a tile click wParam is the tile id and lParam the panel's address. The panel is compared
// first because both grids may use the same ids. A click from a known grid is consumed even when
// its id has no address; everything else goes to the base, and the result is 1 either way.
int TIntroPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == TMSG_CTRL_CLICK) {
        for (Grid& grid : grids_) {
            if (!grid.made || lParam != reinterpret_cast<LPARAM>(&grid.panel)) continue;
            auto found = grid.addresses.find(static_cast<int>(static_cast<INT_PTR>(wParam)));
            if (found != grid.addresses.end()) OpenAddress(found->second);
            return 1;
        }
    }
    veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    return 1;
}

bool TIntroPage::OverTile(CPoint point) const {
    for (const Grid& grid : grids_) {
        if (!grid.made) continue;
        // The map has a key for every tile read, with or without an address, so it doubles as the
        // list of ids to test.
        for (const auto& [id, address] : grid.addresses) {
            const veneer::TCtrl* tile = grid.panel.GetTCtrl(id);
            if (tile && tile->IsVisible() && tile->GetRect().PtInRect(point)) return true;
        }
    }
    return false;
}

BOOL TIntroPage::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    CPoint point;
    ::GetCursorPos(&point);
    // GetCursorPos reports screen coordinates, but OverTile expects the page's client coordinates.
    ScreenToClient(&point);
    if (OverTile(point)) {
        ::SetCursor(LoadCursorA(nullptr, IDC_HAND));
        // TRUE ends the WM_SETCURSOR handling; passing it on would let the default cursor replace
        // the hand.
        return TRUE;
    }
    return veneer::TDialog::OnSetCursor(wnd, hitTest, message);
}

void TIntroPage::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    // The message can arrive before the upper box exists, hence the handle check. An empty
    // selection at 0 moves the caret to the start, and the second message scrolls it into view.
    if (show && boxes_[0].m_hWnd) {
        boxes_[0].SendMessage(EM_SETSEL, 0, 0);
        boxes_[0].SendMessage(EM_SCROLLCARET, 0, 0);
    }
}

// ---- micro-blog ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgMBExplain, TIntroPage)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgMBExplain::TDlgMBExplain(CWnd* parent) : TIntroPage(parent) {}
// The window is destroyed here rather than left to the base destructor, because by then the object
// is no longer a TDlgMBExplain and this class's OnDestroy would not run.
TDlgMBExplain::~TDlgMBExplain() {
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgMBExplain::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, 680, 488), SkinFile("gb_sub.png").c_str(), 255);
    MakeHeading(headings_[0], CRect(12, 16, 163, 30), "社交营销介绍");
    MakeHeading(headings_[1], CRect(12, 115, 163, 130), "社交营销使用权限");
    LoadIntroText();
    LoadRightsText();
    MakeHeading(headings_[2], CRect(12, 225, 142, 240), "部分案例展示");
    MakeReleaseButton("market/btn_brand_do_release_icon");
    // The area is 693 by 157, room for exactly three 231 by 157 cells side by side without gaps.
    MakeGrid(grids_[0], CRect(0, 257, 693, 414), 0, 231, 157, "market/MBExplain/case.xml", "market/MBExplain/icons");
    return TRUE;
}

void TDlgMBExplain::LoadIntroText() { MakeTextBox(0, CRect(17, 35, 600, 100), "market/xml/microblog.xml"); }
void TDlgMBExplain::LoadRightsText() { MakeTextBox(1, CRect(17, 140, 600, 220), "market/xml/bloglimitpower.xml"); }

// lParam is the clicked control. The page only announces the wish to publish; the observing panel
// switches to the compose page.
int TDlgMBExplain::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &release_) PostMsg(PGM_STARTRELEASE, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

void TDlgMBExplain::OnDestroy() {
    veneer::TDialog::OnDestroy();
    StopObservingGrids();
}

// ---- news ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgBrandExplain, TIntroPage)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MKT_EVENT, OnMarketingEvent)
END_MESSAGE_MAP()

TDlgBrandExplain::TDlgBrandExplain(CWnd* parent) : TIntroPage(parent) {}
TDlgBrandExplain::~TDlgBrandExplain() {
    if (m_hWnd) DestroyWindow();
}

// Posts instead of calling the page, so the answer is handled on the window's own thread whichever
// thread the engine calls from. A page without a window gets nothing.
void CALLBACK TDlgBrandExplain::NewsPageEventCallback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    // A refused session still ends the rights wait (silently): the button must come back.
    if (module != MKT_MODULE_NEWS || (value == MKT_EV_SESSIONINVALID && event != MKT_EV_POSTRIGHTS)) return;
    auto* wnd = reinterpret_cast<CWnd*>(user);
    HWND target = wnd ? wnd->GetSafeHwnd() : nullptr;
    if (target) ::PostMessage(target, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

BOOL TDlgBrandExplain::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // The cast to CWnd* comes first because the callback turns the number back into a CWnd*; the
    // address of the derived object need not be the same.
    MKT_SetEventCallback(&NewsPageEventCallback, reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(this)));
    PaintRectangle(CRect(0, 0, 680, 488), SkinFile("gb_sub.png").c_str(), 255);
    CreateControls();
    return TRUE;
}

void TDlgBrandExplain::CreateControls() {
    MakeHeading(headings_[0], CRect(17, 15, 163, 30), "新闻营销介绍");
    MakeHeading(headings_[1], CRect(17, 100, 163, 115), "新闻营销使用权限");
    LoadIntroText();
    LoadRightsText();
    MakeHeading(headings_[2], CRect(17, 200, 144, 215), "部分合作媒体");
    picture_.Create(CRect(17, 224, 144, 342), this, veneer::TCTRL_PASSIVE);
    picture_.SetIconType(2);
    picture_.SetImage(SkinFile("market/btn_brand_case_icon.png").c_str(), veneer::TIMG_ICON, 0);
    MakeReleaseButton("market/btn_myrelease");

    // The more link is placed relative to the release button, so the button must exist by now.
    // From (230,401)-(415,464) the link gets (420,321)-(520,384).
    const CRect button = release_.GetRect();
    waiting_.Create(CRect(415, 421, 615, 437), this, veneer::TCTRL_PASSIVE);
    waiting_.SetAnm(SkinFile("anm_waiting_16_16").c_str(), 12);
    waiting_.SelectFont(&headingFont_);
    veneer::TStrFormat format{4100, 0, 3};
    waiting_.SelectStrFormat(&format);
    waiting_.SetAnmText("正在准备发布");
    // The animation stays idle until a release click starts it.
    waiting_.Stop();

    more_.Create(CRect(button.right + 5, button.top - 80, button.right + 105, button.bottom - 80), this,
                 veneer::TCTRL_PUSH);
    more_.SetText("点击更多...", &headingFont_, nullptr);

    const bool media = MakeGrid(grids_[0], CRect(17, 222, 566, 307), 10, 92, 32, "market/BrandExplain/media.xml",
                                "market/BrandExplain/media_icons");
    // When the media list fails to load, the case grid is skipped and its `made` stays false,
    // which the click, hover and cleanup loops rely on.
    if (media)
        MakeGrid(grids_[1], CRect(17, 336, 566, 420), 10, 92, 32, "market/BrandExplain/case.xml",
                 "market/BrandExplain/case_icons");
}

void TDlgBrandExplain::LoadIntroText() { MakeTextBox(0, CRect(17, 35, 600, 90), "market/xml/brand.xml"); }
void TDlgBrandExplain::LoadRightsText() { MakeTextBox(1, CRect(17, 120, 600, 200), "market/xml/limitpower.xml"); }

int TDlgBrandExplain::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &release_) {
        // One request at a time: further clicks are swallowed until OnRightsAnswer clears the
        // flag. Flag, animation and button are all set before the request, because a refused
        // request calls OnRightsAnswer at once and that call undoes all three.
        if (asking_) return 1;
        asking_ = true;
        waiting_.Start(5);
        release_.Enable(0);
        // No engine: nothing would answer, so the wait ends at once as a failed request.
        if (MKT_RequestPostRights(MKT_MODULE_NEWS) < 0) OnRightsAnswer(static_cast<int>(MKT_EV_DOWNLOADFAILED));
    } else if (ctrl == &more_) {
        char address[1024] = {};
        if (GetCfg(kNewsMoreLinkKey, address, sizeof address)) OpenAddress(address);
    }
    return 1;
}

LRESULT TDlgBrandExplain::OnMarketingEvent(WPARAM wParam, LPARAM lParam) {
    if (static_cast<int>(wParam) == MKT_EV_POSTRIGHTS) OnRightsAnswer(static_cast<int>(lParam));
    return 0;
}

// Ends the wait for every answer before looking at the value. The failure code is tested first so
// it cannot be read as a right to post; then 0 and -3 mean the allowance is used up, and a
// positive value opens the release window. Other negative values just bring the button back.
void TDlgBrandExplain::OnRightsAnswer(int value) {
    asking_ = false;
    waiting_.Stop();
    release_.Enable(1);
    CRect client;
    GetClientRect(&client);
    TInvalidateRect(client);
    if (value == MKT_EV_DOWNLOADFAILED) {
        VnrMessageBox("网络繁忙，请稍后再试", 0, this, nullptr, nullptr, nullptr);
    } else if (value == 0 || value == -3) {
        // Starts as "closed", so dismissing the box without a choice leads nowhere. OK stands for
        // the first custom label (contact), CANCEL for the second (points).
        int pressed = VNR_MSGBOX_CLOSE;
        VnrMessageBox("您的账户可用新闻营销次数已经使用完\r\n点击\"联系我们\"获取定制服务\r\n或\"获取积分\"获取更多发布权限", 1, this,
                      "联系我们", "获取积分", &pressed);
        if (pressed == VNR_MSGBOX_OK) ShowContactPopup();
        else if (pressed == VNR_MSGBOX_CANCEL) MKT_OpenScorePage();
    } else if (value > 0) {
        PostMsg(PGM_OPENNEWSRELEASE, 0, reinterpret_cast<LPARAM>(this));
    }
}

void TDlgBrandExplain::ShowContactPopup() { popup_.ShowPopup(this, 5, 3, "新闻营销  联系我们"); }

void TDlgBrandExplain::OnDestroy() {
    veneer::TDialog::OnDestroy();
    // Withdraws the callback with the same user value it was registered with, so engine events
    // stop being directed at this page.
    MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(this)));
    StopObservingGrids();
    popup_.Unadvise(this);
}

}  // namespace promodesk
