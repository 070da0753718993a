/*
 * Shows a popup picker of emoticons and reports the chosen one to the plug-in's creator. The grid
 * draws the pictures once into a single surface, and turns mouse positions into cells and cells
 * into emoticon ids. It posts hovers and choices to the picker, which updates its preview and name
 * on a hover, and on a choice passes the id on and hides. The plug-in relays what the picker
 * posts. While the picker is visible, a timer keeps the grid's hover frame up to date and captures
 * the mouse outside the window. The dialog templates must be registered before either window is
 * created.
 */
#include "accessories/smileys/smileys_plugin.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"
#include "platform/base/paths.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/ui/dialog_templates.h"
#include "veneer/skin.h"
#include "veneer/skin_misses.h"
#include "veneer/types.h"

namespace {

constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT kHoverTimerMs = 100;
// The extra pixel holds the closing grid line: 12 cells of 24 make 288, and the line at x = 288
// needs column 289. The height is 8 x 24 + 1 = 193 for the same reason.
constexpr int kGridWidth = kExpCell * kExpColumns + 1;
constexpr int kGridHeight = kExpCell * kExpRows + 1;

std::string ProgramFolder() {
    char program[1024] = {};
    GetCurModulePath(program, sizeof(program));
    return program;
}

std::string Theme() {
    // The preset name stands if GetTheme leaves the buffer untouched.
    char theme[260] = "blue";
    GetTheme(theme, sizeof(theme));
    return theme;
}

// Grid and preview both build their paths here, so an id leads to the same file in both; id 5
// gives skins/expression/5.gif. The theme plays no part in it.
std::string EmoticonPath(const std::string& folder, int id) {
    return folder + "/skins/expression/" + std::to_string(id) + ".gif";
}

void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The templates live with smileys' module: other plug-ins use the same numbers.
void RegisterTemplates() {
    platform::ui::DialogTemplate picker;
    // Without WS_VISIBLE the picker stays hidden until ShowWindow, so it can be filled first.
    // WS_CLIPCHILDREN keeps its own painting off the grid and the preview.
    picker.style = WS_POPUP | WS_CLIPCHILDREN;
    platform::ui::RegisterDialogTemplate(kExpressTemplate, picker, AfxGetInstanceHandle());
    platform::ui::DialogTemplate grid;
    grid.style = WS_CHILD | WS_VISIBLE;
    platform::ui::RegisterDialogTemplate(kExpPnlTemplate, grid, AfxGetInstanceHandle());
}

}  // namespace

// ---- the grid ----

BEGIN_MESSAGE_MAP(TExpPnl, veneer::TDialog)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TExpPnl::TExpPnl(CWnd* parent) : veneer::TDialog(kExpPnlTemplate, parent) {}

TExpPnl::~TExpPnl() {
    // The window has to go while this is still a TExpPnl; in the base destructor the message map
    // above would no longer apply and OnDestroy would not run.
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TExpPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    LoadGrid();
    Invalidate(FALSE);
    return TRUE;
}

void TExpPnl::LoadGrid() {
    const std::string folder = ProgramFolder();
    corekit::CMarkup doc;
    // Without a readable list m_grid stays null and there are no cells: OnPaint then leaves the
    // panel white, and the mouse reports nothing.
    if (!doc.Load((folder + "/skins/expression/expression.xml").c_str()) || !doc.FindElem()) return;
    m_grid = platform::gfx::NewImageSurface(kGridWidth, kGridHeight);
    if (!m_grid) return;
    cairo_t* cr = cairo_create(m_grid.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Every row takes the next cell, so a row's cell is its place in the list (for the shipped
    // list, ids 0, 1, 2, ... in order, the cell index is the id); a row whose picture is missing
    // or unreadable leaves its cell empty.
    while (static_cast<int>(m_cells.size()) < kExpCells && doc.FindChildElem("expression")) {
        auto item = std::make_unique<tagEXP_ITEM>();
        char text[1024] = {};
        // A missing or empty id becomes -1, which no picture file is looked up for; the row still
        // uses up its cell.
        item->id = MkGet(&doc, "id", text, sizeof(text)) && *text ? std::atoi(text) : -1;
        char name[256] = {};
        if (MkGet(&doc, "name", name, sizeof(name))) item->name = name;
        const int cell = static_cast<int>(m_cells.size());
        platform::gfx::Picture picture;
        if (item->id >= 0) {
            const std::string path = EmoticonPath(folder, item->id);
            // A load counts as successful only if it also yields a surface, the same condition
            // that decides below whether the cell is filled.
            veneer::NoteSkinPictureLoad(path.c_str(),
                                        platform::gfx::LoadPictureFile(path.c_str(), picture) && picture.Surface());
        }
        if (item->id < 0 || !picture.Surface()) {
            // The null entry keeps later rows in place: if the second of three pictures fails, the
            // third is still cell 2. The item itself is freed at the end of this pass.
            m_cells.push_back(nullptr);
            continue;
        }
        // Cell 13, for example, is column 1 of row 1, so its picture starts at 24, 24.
        const int x = (cell % kExpColumns) * kExpCell, y = (cell / kExpColumns) * kExpCell;
        // The clip keeps a picture larger than 24 x 24 out of the neighbouring cells. Cairo can
        // only narrow a clip, so save and restore are needed to lift it for the next cell.
        cairo_save(cr);
        cairo_rectangle(cr, x, y, kExpCell, kExpCell);
        cairo_clip(cr);
        cairo_set_source_surface(cr, picture.Surface(), x, y);
        cairo_paint(cr);
        cairo_restore(cr);
        // The plain pointer must be taken before the move empties item. It stays valid as m_items
        // grows, because the vector moves the owning pointers and not the items.
        m_cells.push_back(item.get());
        m_items.push_back(std::move(item));
    }
    // The lines come after the pictures so that they lie on top. Cairo centres a stroke on its
    // path, so the offset of 0.5 makes a line of width 1 fill exactly one pixel column or row.
    if (!m_cells.empty()) {
        SetSource(cr, RGB(200, 200, 200));
        cairo_set_line_width(cr, 1);
        for (int x = 0; x <= kExpCell * kExpColumns; x += kExpCell) {
            cairo_move_to(cr, x + 0.5, 0);
            cairo_line_to(cr, x + 0.5, kExpCell * kExpRows + 1);
        }
        for (int y = 0; y <= kExpCell * kExpRows; y += kExpCell) {
            cairo_move_to(cr, 0, y + 0.5);
            cairo_line_to(cr, kExpCell * kExpColumns + 1, y + 0.5);
        }
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(m_grid.get());
}

// The point must already be inside m_rcGrid: x = 288 would count as column 12, which is the first
// cell of the next row. Within the grid, (50, 30) gives 2 + 1 x 12 = 14.
int TExpPnl::CellOf(CPoint point) { return point.x / kExpCell + (point.y / kExpCell) * kExpColumns; }

void TExpPnl::OnPaint() {
    CPaintDC dc(this);
    cairo_t* cr = platform::gfx::DCContext(dc.GetSafeHdc());
    if (!cr) return;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (m_grid) {
        cairo_set_source_surface(cr, m_grid.get(), 0, 0);
        cairo_paint(cr);
    }
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    // The cursor is asked for afresh because m_rcHover keeps the last cell after the mouse has
    // left. The frame therefore vanishes with the next repaint, which the picker's timer requests.
    if (m_grid && m_rcGrid.PtInRect(cursor) && !m_rcHover.IsRectEmpty()) {
        SetSource(cr, 0xFF0000);  // a COLORREF: blue
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, m_rcHover.left + 0.5, m_rcHover.top + 0.5, m_rcHover.Width(), m_rcHover.Height());
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void TExpPnl::OnMouseMove(UINT flags, CPoint point) {
    if (m_rcGrid.PtInRect(point)) {
        const int cell = CellOf(point);
        // Integer division rounds down to the cell's corner: x = 50 gives 48, so the frame spans
        // 48 to 72.
        m_rcHover = CRect(point.x / kExpCell * kExpCell, point.y / kExpCell * kExpCell, 0, 0);
        m_rcHover.right = m_rcHover.left + kExpCell;
        m_rcHover.bottom = m_rcHover.top + kExpCell;
        m_nHoverIndex = cell;
        // The name is sent as a pointer into m_items, which is not changed between loading and
        // OnDestroy. Each move within a cell posts again, and the picker drops the repeats. An
        // empty cell posts nothing, so the preview keeps the last emoticon.
        if (const tagEXP_ITEM* item = ItemAt(cell))
            PostMsg(TMSG_EXP_HOVER, static_cast<WPARAM>(item->id), reinterpret_cast<LPARAM>(item->name.c_str()));
    } else {
        m_nHoverIndex = 0;
    }
    veneer::TDialog::OnMouseMove(flags, point);
}

void TExpPnl::OnLButtonDown(UINT flags, CPoint point) {
    // The emoticon drawn in the cell, by its id: the number the chat window inserts as its
    // picture and sends. An empty cell has no picture to insert and reports nothing.
    if (m_rcGrid.PtInRect(point)) {
        if (const tagEXP_ITEM* item = ItemAt(CellOf(point)))
            PostMsg(TMSG_EXP_CHOSEN, static_cast<WPARAM>(item->id), reinterpret_cast<LPARAM>(this));
    }
    veneer::TDialog::OnLButtonDown(flags, point);
}

void TExpPnl::OnDestroy() {
    // m_cells points into m_items, so it is emptied first.
    m_cells.clear();
    m_items.clear();
    veneer::TDialog::OnDestroy();
}

// ---- the picker ----

BEGIN_MESSAGE_MAP(TDlgExpress, veneer::TDialog)
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgExpress::TDlgExpress(CWnd* owner) : veneer::TDialog(kExpressTemplate, owner), m_strFolder(ProgramFolder()) {}

TDlgExpress::~TDlgExpress() {
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL TDlgExpress::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, kExpressWidth, kExpressHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetBkgnd(RGB(255, 255, 255));
    const std::string skin = m_strFolder + "/skins/" + Theme() + "/";
    veneer::TFont font = veneer::SongFont(9);
    veneer::TStrFormat centred{4100, 1, 3};
    veneer::TStrFormat left{4100, 0, 3};

    m_sepV.Create(CRect(79, 31, 80, 256), this, veneer::TCTRL_PASSIVE);
    m_sepV.SetImage((skin + "sep_v.png").c_str(), veneer::TIMG_ICON, 0);
    m_sepH.Create(CRect(4, 26, 376, 27), this, veneer::TCTRL_PASSIVE);
    m_sepH.SetImage((skin + "sep_h.png").c_str(), veneer::TIMG_ICON, 0);
    m_preview.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_OWNERDRAW, CRect(28, 42, 52, 66), this,
                     static_cast<UINT>(GenTCtrlId()));
    m_name.Create(CRect(2, 68, 78, 92), this, veneer::TCTRL_PASSIVE);
    // This fixed text goes with picture 0, loaded below, and with the initial m_nShownId of 0. A
    // first hover over emoticon 0 counts as a repeat and leaves it standing.
    m_name.SetText("微笑", &font, &centred);
    m_custom.Create(CRect(2, 92, 78, 116), this, veneer::TCTRL_PUSH);
    m_custom.SetImage((skin + "btn_login_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    m_custom.SetImage((skin + "btn_login_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    m_custom.SetImage((skin + "btn_login_clicked.png").c_str(), veneer::TIMG_CLICKED, 0);
    m_custom.SetText("自定义", &font, &centred);
    m_custom.Visible(0);
    m_close.Create(CRect(350, 0, 374, 24), this, veneer::TCTRL_PUSH);
    m_close.SetImage((skin + "window_white_close_normal.png").c_str(), veneer::TIMG_NORMAL, 0);
    m_close.SetImage((skin + "window_close_hover.png").c_str(), veneer::TIMG_HOVER, 0);
    m_close.SetImage((skin + "window_white_close_normal.png").c_str(), veneer::TIMG_CLICKED, 0);
    m_title.Create(CRect(2, 0, 140, 22), this, veneer::TCTRL_PASSIVE);
    m_title.SetText("插入表情", &font, &left);

    if (m_preview.Load(EmoticonPath(m_strFolder, 0).c_str())) m_preview.Draw();

    m_pGrid = std::make_unique<TExpPnl>(this);
    m_pGrid->Advise(this);
    tagTDLG_TYPE type;
    type.child = 1;
    m_pGrid->SetType(&type);
    if (m_pGrid->Create(kExpPnlTemplate, this)) {
        // The grid starts just right of the vertical line at 79 and below the horizontal one at
        // 26. It ends at 370 and 223, inside the picker's 380 x 256.
        m_pGrid->SetWindowPos(nullptr, 81, 30, kGridWidth, kGridHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        m_pGrid->ShowWindow(SW_SHOW);
    }
    Invalidate(TRUE);
    return TRUE;
}

int TDlgExpress::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // Only a choice from the picker's own grid is accepted. It is posted on with the picker in
    // place of the grid, as the creator knows nothing of the grid.
    if (message == TMSG_EXP_CHOSEN && m_pGrid && lParam == reinterpret_cast<LPARAM>(m_pGrid.get())) {
        PostMsg(TMSG_EXP_CHOSEN, wParam, reinterpret_cast<LPARAM>(this));
        Hide();
        return 0;
    }
    if (message == TMSG_EXP_HOVER) {
        // OnTimer takes the same lock around its work on the hover state.
        CSingleLock lock(&m_csPreview, TRUE);
        const int id = static_cast<int>(wParam);
        // Dropping repeats keeps the animation from being loaded anew with each mouse move inside
        // a cell. The id is stored before the load, so an unreadable picture is not tried again
        // while the mouse stays on it.
        if (id == m_nShownId) return 0;
        m_nShownId = id;
        if (IsWindowVisible() && m_preview.Load(EmoticonPath(m_strFolder, id).c_str())) {
            m_preview.Draw();
            m_name.SetText(reinterpret_cast<const char*>(lParam));
            InvalidateRect(m_name.GetRect(), FALSE);
        }
        if (m_preview.GetSafeHwnd()) m_preview.Invalidate(FALSE);
        m_bHovered = true;
        return 0;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

int TDlgExpress::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    // The sender is recognised by its control's address; a click on another control has no effect
    // here.
    if (lParam == reinterpret_cast<LONG_PTR>(&m_close)) Hide();
    return 1;
}

// The window and its loaded grid are kept for the next showing. OnShowWindow then stops the timer
// and gives back the mouse.
void TDlgExpress::Hide() { ShowWindow(SW_HIDE); }

void TDlgExpress::Position(int x, int y) {
    CRect window;
    GetWindowRect(&window);
    const int w = window.Width(), h = window.Height();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1920 wide, x = 1800 is beyond 1920 - 380 = 1540, so the left edge becomes 1539.
    const int left = x <= sw - w ? x : sw - w - 1;
    int top = y - h - 30;
    if (top > sh - h) top = sh - h;
    // This limit comes last so that the top edge wins: y = 100 gives 100 - 256 - 30 = -186 and
    // therefore 0.
    if (top < 0) top = 0;
    SetWindowPos(&CWnd::wndTop, left, top, w, h, 0);
}

void TDlgExpress::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    // The old timer is stopped on showing as well as on hiding, so two never run at once.
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    if (show) {
        m_nTimer = SetTimer(kHoverTimer, kHoverTimerMs, nullptr);
    } else if (::GetCapture() == GetSafeHwnd()) {
        // A hidden picker must not hold on to the mouse, or other windows would get no clicks.
        ReleaseCapture();
    }
}

void TDlgExpress::OnTimer(UINT_PTR id) {
    if (id != kHoverTimer) {
        veneer::TDialog::OnTimer(id);
        return;
    }
    // Until a first hover has been accepted the timer does nothing, so a picker that opens away
    // from the mouse does not capture it. The flag stays set when the picker is hidden.
    if (!m_bHovered || !m_pGrid || !m_pGrid->GetSafeHwnd()) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    CRect grid;
    m_pGrid->GetWindowRect(&grid);
    {
        CSingleLock lock(&m_csPreview, TRUE);
        // Over the grid every tick repaints. After the mouse leaves, the other branch repaints
        // once more to remove the frame, and the state then stops further repaints.
        if (grid.PtInRect(cursor)) {
            m_pGrid->Invalidate(FALSE);
            m_pGrid->SetHoverState(kExpHoverOver);
        } else if (m_pGrid->HoverState() == kExpHoverOver) {
            m_pGrid->Invalidate(FALSE);
            m_pGrid->SetHoverState(kExpHoverNormal);
        }
    }
    CRect window;
    GetWindowRect(&window);
    // Outside the picker the mouse is captured, so that a click anywhere else closes it.
    if (!window.PtInRect(cursor) && ::GetCapture() != GetSafeHwnd()) SetCapture();
}

void TDlgExpress::OnMouseMove(UINT flags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    // Back inside, the capture has to end, or the grid and the controls would not get their own
    // mouse messages. The timer takes it again once the mouse leaves.
    if (::GetCapture() == GetSafeHwnd() && client.PtInRect(point)) ReleaseCapture();
    veneer::TDialog::OnMouseMove(flags, point);
}

void TDlgExpress::OnLButtonDown(UINT flags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    // Such a point can arrive only under capture; it is still in client coordinates, so it may be
    // negative.
    if (!client.PtInRect(point)) {
        Hide();
        return;
    }
    veneer::TDialog::OnLButtonDown(flags, point);
}

void TDlgExpress::OnDestroy() {
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    veneer::TDialog::OnDestroy();
    // The grid object lives on until the picker object goes, so it is told here to stop reporting
    // to a picker without a window.
    if (m_pGrid) m_pGrid->Unadvise(this);
    if (m_preview.GetSafeHwnd()) m_preview.DestroyWindow();
}

// ---- the plug-in ----

TSmileysPlugin::TSmileysPlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
    // A constructor cannot return a failure: m_pPicker stays null, and PluginOnCallPlugin then
    // ignores its commands.
    if (!parent || !parent->GetSafeHwnd()) return;
    RegisterTemplates();
    m_pPicker = std::make_unique<TDlgExpress>(parent);
    m_pPicker->Advise(this);
    tagTDLG_TYPE type;
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    m_pPicker->SetType(&type);
    m_pPicker->SetSizeBand(2, 2, 2, 2);
    if (!m_pPicker->Create(kExpressTemplate, parent)) {
        m_pPicker->Unadvise(this);
        m_pPicker.reset();
        return;
    }
    if (h) h->hWnd = m_pPicker->GetSafeHwnd();
    // Showing the window also starts the hover timer, through OnShowWindow.
    m_pPicker->ShowWindow(SW_SHOW);
}

TSmileysPlugin::~TSmileysPlugin() {
    // Deleting the picker destroys its window, so the plug-in stops listening first and gets no
    // message in the middle of its own destruction.
    if (m_pPicker) m_pPicker->Unadvise(this);
    m_pPicker.reset();
}

int TSmileysPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    TPostMessage(message, wParam, lParam);
    return 0;
}

int TSmileysPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd || !m_pPicker || !m_pPicker->GetSafeHwnd()) return 1;
    if (std::strcmp(cmd, "onposition") == 0) {
        int x = 0, y = 0;
        // Values that cannot be read stay 0: "100" alone gives x = 100, y = 0. A null arg gives 0,
        // 0, which Position turns into the top left corner of the screen.
        if (arg) std::sscanf(arg, "%d;%d", &x, &y);
        m_pPicker->Position(x, y);
    }
    return 1;
}
