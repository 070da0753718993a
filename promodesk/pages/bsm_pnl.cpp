/*
 * Builds a trade posting form and the panel class that holds it as a member. A file-scope object
 * registers the form's template during static initialisation, so the template is in place before a
 * form asks for it by id. DoDataExchange ties the template's controls to the members, and
 * OnInitDialog then loads a blank page into the editor and places the toolbar and upload list
 * around it. Toolbar notices come back through OnMessage, where four of them are counted and
 * dropped.
 */
#include "promodesk/pages/bsm_pnl.h"

#include "platform/controls/button.h"
#include "platform/html/browser/browser.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/html_edit.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/ctl_color.h"
#include "veneer/dialog_template.h"

namespace promodesk {
namespace {

constexpr int IDC_BSM_TITLE = 4001;
constexpr int IDC_BSM_KEYWORDS = 4002;
// The ids do not run in sequence, so code has to go through this array and not add an index to the
// first id. Its order gives the order of kinds_: supply, wanted, cooperation.
constexpr int kKindIds[3] = {4042, 4043, 4024};
constexpr int kClassIds[2] = {4040, 4041};
constexpr int IDC_BSM_EDITOR = 4044;

platform::ui::DialogItem Item(int id, const char* className, DWORD style, short x, short y, short cx, short cy,
                              const char* text = "") {
    platform::ui::DialogItem item;
    item.id = id;
    item.className = className;
    item.style = WS_VISIBLE | style;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    item.text = text;
    return item;
}

struct BsmPnlTemplateAtLoad {
    BsmPnlTemplateAtLoad() {
        auto t = veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 410, 307);
        // WS_GROUP stands on the first radio button only, which puts the three in one group where
        // choosing one clears the others. The 100 given as height of the combo boxes includes
        // their dropped list. The editor ends at 100 + 150 = 250 of 307, which leaves room below
        // it for the upload list.
        t.items = {
            Item(-1, "Static", 0, 10, 10, 40, 10, "商贸标题"),
            Item(IDC_BSM_TITLE, "Edit", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 57, 8, 330, 12),
            Item(-1, "Static", 0, 10, 28, 40, 10, "关键字"),
            Item(IDC_BSM_KEYWORDS, "Edit", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 57, 26, 330, 12),
            Item(-1, "Static", 0, 10, 48, 40, 10, "商贸类型"),
            Item(kKindIds[0], "Button", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 57, 48, 40, 10, "供应"),
            Item(kKindIds[1], "Button", BS_AUTORADIOBUTTON, 102, 48, 40, 10, "求购"),
            Item(kKindIds[2], "Button", BS_AUTORADIOBUTTON, 144, 48, 40, 10, "合作"),
            Item(-1, "Static", 0, 10, 64, 40, 10, "行业分类"),
            Item(kClassIds[0], "COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 58, 62, 80, 100),
            Item(kClassIds[1], "COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 145, 62, 80, 100),
            Item(-1, "Static", 0, 10, 100, 40, 10, "商贸内容"),
            Item(IDC_BSM_EDITOR, platform::html::kBrowserClassId, WS_TABSTOP, 57, 100, 330, 150),
        };
        platform::ui::RegisterDialogTemplate(IDD_BSM_POST, t);
    }
} g_bsmPnlTemplateAtLoad;

}  // namespace

// ---- TDlgBsmPost --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgBsmPost, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TDlgBsmPost::TDlgBsmPost() : veneer::TDialog(IDD_BSM_POST, nullptr) {}

// The toolbar lets go of the form before anything is torn down. The window has to go in this body,
// while the members still exist and messages still reach this class's handlers.
TDlgBsmPost::~TDlgBsmPost() {
    toolbar_.Unadvise(this);
    if (m_hWnd) DestroyWindow();
}

void TDlgBsmPost::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BSM_TITLE, title_);
    DDX_Control(dx, IDC_BSM_KEYWORDS, keywords_);
    for (int i = 0; i < 3; ++i) DDX_Control(dx, kKindIds[i], kinds_[i]);
    for (int i = 0; i < 2; ++i) DDX_Control(dx, kClassIds[i], classes_[i]);
    DDX_Control(dx, IDC_BSM_EDITOR, editor_);
}

BOOL TDlgBsmPost::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(RGB(255, 255, 255));
    // Relies on the editor being attached once the base call has returned; without its window
    // there is nothing to place the toolbar and upload list against.
    if (editor_.m_hWnd) {
        editor_.Navigate(ProgramFileUrl("emptymd.html").c_str());
        editor_.SetDesignMode(1);
        CRect rect;
        editor_.GetWindowRect(&rect);
        // Both neighbours are placed in the form's client coordinates, so the screen rectangle is
        // converted first. With an editor from 160 to 400, the toolbar starts at 130 and the
        // upload list at 405.
        ScreenToClient(&rect);
        toolbar_.Create(rect.left, rect.top - 30, this);
        toolbar_.Advise(this);
        upfiles_.Create(rect.left, rect.bottom + 5, this);
    }
    return TRUE;
}

// Bold, italic, underline and font reach the form and are not acted on.
int TDlgBsmPost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == FTB_BOLD || message == FTB_ITALIC || message == FTB_UNDERLINE || message == FTB_FONT) {
        ++notices_;
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

void TDlgBsmPost::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // A size message can arrive during creation, before the editor is attached.
    if (type == SIZE_MINIMIZED || !editor_.m_hWnd) return;
    CRect rect;
    editor_.GetWindowRect(&rect);
    ScreenToClient(&rect);
    rect.InflateRect(1, 1);
    // The old frame goes first, or a further outline would be added at each resize. The rectangle
    // was widened by one pixel on each side, so the line runs just outside the editor.
    if (frame_) RemoveDrawRectangle(frame_);
    frame_ = DrawRoundRectangle(rect, RGB(255, 255, 255), 1, RGB(0x78, 0x78, 0x78), 4);
}

HBRUSH TDlgBsmPost::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    return veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kStatics);
}

// ---- TDlgBsm ------------------------------------------------------------------------------------

TDlgBsm::TDlgBsm() : veneer::TDialog(IDD_USUAL_ABOUT, nullptr) {}

TDlgBsm::~TDlgBsm() {
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgBsm::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string theme = ThemeFolder();
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    PaintRectangle(CRect(0, 0, 800, 467), (theme + "/market/cont_bg_2.png").c_str(), 255);
    PaintRectangle(CRect(0, 0, 615, 462), (theme + "/market/cont_bg_write.png").c_str(), 255);
    separator_.Create(CRect(583, 0, 585, 460), this, veneer::TCTRL_PASSIVE);
    separator_.SetImage((theme + "/sep_v.png").c_str(), veneer::TIMG_NORMAL, 0);
    return TRUE;
}

}  // namespace promodesk
