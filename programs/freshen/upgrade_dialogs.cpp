#include "programs/freshen/upgrade_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "platform/controls/button.h"
#include "platform/controls/progress.h"
#include "platform/controls/static.h"
#include "platform/controls/richedit/richedit.h"
#include "platform/ui/dialog_templates.h"

namespace upgrade {

namespace {

using platform::ui::DialogItem;
using platform::ui::DialogTemplate;

constexpr char kCaption[] = "Lumora升级";
// The height of the progress dialog's tallest states (SetState's table).
constexpr int kTallestState = 180;

DialogTemplate Popup(short cx, short cy, const char* caption) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = cx;
    t.cy = cy;
    t.caption = caption;
    return t;
}

DialogItem Item(WORD id, const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy) {
    DialogItem i;
    i.id = id;
    i.className = cls;
    i.text = text;
    i.style = style | WS_VISIBLE;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    return i;
}

void Show(CWnd* dialog, UINT id, bool shown, const char* text = nullptr) {
    CWnd* item = dialog->GetDlgItem(static_cast<int>(id));
    if (!item) return;
    if (text) item->SetWindowText(text);
    item->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

}  // namespace

void RegisterUpgradeTemplates() {
    static const bool done = [] {
        platform::ui::RegisterDialogTemplate(IDD_UPG_MAIN, Popup(161, 63, kCaption));

        DialogTemplate check = Popup(220, 82, "Lumora在线升级");
        check.items.push_back(Item(0xFFFF, "STATIC", "正在检查更新，请稍候...", SS_LEFT, 20, 20, 180, 12));
        check.items.push_back(Item(IDC_CHECK_CANCEL, WC_BUTTONA, "取消升级", BS_PUSHBUTTON | WS_TABSTOP, 80, 52, 60, 16));
        platform::ui::RegisterDialogTemplate(IDD_UPG_CHECK, check);

        DialogTemplate prompt = Popup(273, 189, kCaption);
        prompt.items.push_back(Item(0xFFFF, "STATIC", "Lumora有新升级，升级说明：", SS_LEFT, 10, 8, 250, 12));
        prompt.items.push_back(Item(IDC_UPG_DESC, RICHEDIT_CLASSA, "",
                                    ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 10, 22, 253, 120));
        prompt.items.push_back(Item(0xFFFF, "STATIC",
                                    "您确定现在要升级吗？点击“确定”立即升级，“取消”稍后升级。", SS_LEFT, 10,
                                    148, 253, 12));
        prompt.items.push_back(Item(IDOK, WC_BUTTONA, "确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 150, 166, 50, 16));
        prompt.items.push_back(Item(IDCANCEL, WC_BUTTONA, "取消", BS_PUSHBUTTON | WS_TABSTOP, 210, 166, 50, 16));
        platform::ui::RegisterDialogTemplate(IDD_UPG_PROMPT, prompt);

        DialogTemplate progress = Popup(296, 90, kCaption);
        progress.items.push_back(Item(IDC_UPG_CAPTION, "STATIC", "静态", SS_LEFT, 12, 8, 272, 10));
        progress.items.push_back(Item(IDC_UPG_HINT1, "STATIC", "静态", SS_LEFT, 12, 20, 272, 10));
        progress.items.push_back(Item(IDC_UPG_HINT2, "STATIC", "静态", SS_LEFT, 12, 32, 272, 10));
        progress.items.push_back(Item(IDC_UPG_BAR, PROGRESS_CLASSA, "", WS_BORDER, 12, 44, 272, 10));
        progress.items.push_back(Item(IDC_UPG_SPEED, "STATIC", "0 KB/S", SS_LEFT, 12, 56, 100, 10));
        progress.items.back().style &= ~WS_VISIBLE;
        progress.items.push_back(Item(IDC_UPG_PERCENT, "STATIC", "0 %", SS_RIGHT, 184, 56, 100, 10));
        progress.items.push_back(Item(IDOK, WC_BUTTONA, "立即更新", BS_DEFPUSHBUTTON | WS_TABSTOP, 150, 70, 64, 16));
        progress.items.push_back(Item(IDCANCEL, WC_BUTTONA, "取消更新", BS_PUSHBUTTON | WS_TABSTOP, 220, 70, 64, 16));
        platform::ui::RegisterDialogTemplate(IDD_UPG_PROGRESS, progress);
        return true;
    }();
    (void)done;
}

std::string SpeedText(int value) {
    char text[32] = {};
    if (value < 1024) std::snprintf(text, sizeof(text), "%d B/S", value);
    else if (value < 1048576) std::snprintf(text, sizeof(text), "%d KB/S", value / 1024);
    else if (value < 1073741824) std::snprintf(text, sizeof(text), "%d MB/S", value / 1048576);
    return text;
}

// ---- CDlgMovable ------------------------------------------------------------------------------

namespace {
constexpr int kMoveBandHeight = 24;  // the band above the first line of text
}  // namespace

BEGIN_MESSAGE_MAP(CDlgMovable, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

namespace {

// The places of a window of `size` beside `other`, touching it, that the work area has room
// for, in the order tried: to its right, to its left, below, above. Each is centred along the
// side it shares and kept on the work area.
std::vector<POINT> PlacesBeside(SIZE size, const RECT& other, const RECT& work) {
    std::vector<POINT> places;
    if (size.cx > work.right - work.left || size.cy > work.bottom - work.top) return places;
    const LONG alongX = std::clamp((other.left + other.right - size.cx) / 2, work.left, work.right - size.cx);
    const LONG alongY = std::clamp((other.top + other.bottom - size.cy) / 2, work.top, work.bottom - size.cy);
    if (other.right >= work.left && other.right + size.cx <= work.right) places.push_back(POINT{other.right, alongY});
    if (other.left <= work.right && other.left - size.cx >= work.left)
        places.push_back(POINT{other.left - size.cx, alongY});
    if (other.bottom >= work.top && other.bottom + size.cy <= work.bottom) places.push_back(POINT{alongX, other.bottom});
    if (other.top <= work.bottom && other.top - size.cy >= work.top) places.push_back(POINT{alongX, other.top - size.cy});
    return places;
}

}  // namespace

BOOL CDlgMovable::OnInitDialog() {
    CDialog::OnInitDialog();
    const ClientWindows clients = clientWindows ? clientWindows() : ClientWindows{};
    std::vector<RECT> all, mains;
    for (const std::vector<RECT>& shown : clients) {
        if (shown.empty()) continue;
        mains.push_back(shown.front());
        all.insert(all.end(), shown.begin(), shown.end());
    }
    if (mains.empty()) return TRUE;
    CRect window;
    GetWindowRect(&window);
    const SIZE size{window.Width(), std::max(window.Height(), tallest_)};
    auto coversNone = [&](const std::vector<RECT>& windows) {
        return [&windows, size](POINT at) {
            const RECT r{at.x, at.y, at.x + size.cx, at.y + size.cy};
            RECT overlap{};
            return std::none_of(windows.begin(), windows.end(),
                                [&](const RECT& c) { return IntersectRect(&overlap, &r, &c); });
        };
    };
    if (coversNone(all)(window.TopLeft())) return TRUE;
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Every client of the folder is ended by the upgrade and one is started again, so no main
    // window is the one to stand beside; several clients' main windows are alike (a second
    // client's open over the first's), and beside one the window may lie over another.
    std::vector<POINT> places;
    for (const RECT& main : mains) {
        const std::vector<POINT> beside = PlacesBeside(size, main, work);
        places.insert(places.end(), beside.begin(), beside.end());
    }
    if (places.empty()) return TRUE;
    auto at = std::find_if(places.begin(), places.end(), coversNone(all));
    if (at == places.end()) at = std::find_if(places.begin(), places.end(), coversNone(mains));
    const POINT place = at != places.end() ? *at : places.front();
    SetWindowPos(nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

bool CDlgMovable::Usable(UINT id) {
    const HWND button = ::GetDlgItem(m_hWnd, static_cast<int>(id));
    return button && ::IsWindowVisible(button) && ::IsWindowEnabled(button);
}

void CDlgMovable::FocusDefaultButton() {
    const DWORD def = GetDefID();
    const UINT id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    if (Usable(id)) ::SetFocus(::GetDlgItem(m_hWnd, static_cast<int>(id)));
}

void CDlgMovable::OnSetFocus(CWnd* oldWnd) {
    CDialog::OnSetFocus(oldWnd);
    FocusDefaultButton();
}

void CDlgMovable::OnLButtonDown(UINT flags, CPoint point) {
    if (point.y >= 0 && point.y < kMoveBandHeight) {
        SendMessage(WM_SYSCOMMAND, SC_MOVE + 2, 0);
        return;
    }
    CDialog::OnLButtonDown(flags, point);
}

// ---- CDlgCheck --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgCheck, CDlgMovable)
ON_BN_CLICKED(IDC_CHECK_CANCEL, OnCancelUpgrade)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDlgCheck::CDlgCheck(CWnd* parent) : CDlgMovable(IDD_UPG_CHECK, parent) { RegisterUpgradeTemplates(); }

void CDlgCheck::OnCancelUpgrade() {
    if (observer) observer(TMSG_CHECK_CANCEL);
}

void CDlgCheck::OnCancel() { OnCancelUpgrade(); }

void CDlgCheck::OnClose() {
    if (observer) observer(TMSG_CHECK_CANCEL);
    Default();
}

// ---- TDlgIsUpgrade ----------------------------------------------------------------------------

TDlgIsUpgrade::TDlgIsUpgrade(CWnd* parent) : CDlgMovable(IDD_UPG_PROMPT, parent) { RegisterUpgradeTemplates(); }

BOOL TDlgIsUpgrade::OnInitDialog() {
    CDlgMovable::OnInitDialog();
    SetWindowText(kCaption);
    if (CWnd* edit = GetDlgItem(IDC_UPG_DESC)) {
        edit->SetWindowText(text_);
        edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    return TRUE;
}

// ---- CDlgUpgrade ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgUpgrade, CDlgMovable)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDlgUpgrade::CDlgUpgrade(CWnd* parent) : CDlgMovable(IDD_UPG_PROGRESS, parent) {
    RegisterUpgradeTemplates();
    tallest_ = kTallestState;
}

BOOL CDlgUpgrade::OnInitDialog() {
    CDlgMovable::OnInitDialog();
    SetWindowText(kCaption);
    if (CWnd* bar = GetDlgItem(IDC_UPG_BAR)) {
        bar->SendMessage(PBM_SETRANGE32, 0, 100);
        bar->SendMessage(PBM_SETSTEP, 1, 0);
        bar->SendMessage(PBM_SETPOS, 0, 0);
    }
    return TRUE;
}

void CDlgUpgrade::OnOK() {
    // Enter reaches here through the dialog keys in every state: only a shown first button
    // is pressed by it.
    if (observer && Usable(IDOK)) observer(TMSG_UPG_BUTTON1);
}

void CDlgUpgrade::OnCancel() {
    if (observer) observer(TMSG_UPG_BUTTON2);
}

void CDlgUpgrade::OnClose() { OnCancel(); }

void CDlgUpgrade::SetState(State state) {
    struct Row {
        const char* caption;
        const char* hint1;  // null: hidden
        const char* hint2;
        bool bar, speed, percent;
        const char* first;  // null: hidden
        const char* second;
        int height;
    };
    static const Row rows[] = {
        {"正在下载", nullptr, nullptr, true, true, true, nullptr, "取消下载", 180},
        {"下载完成", "点击“立即更新”退出客户端并立即更新", "点击“取消更新”稍后更新", false, false, false,
         "立即更新", "取消更新", 180},
        {"网络繁忙，下载失败", "点击“重新下载”重新下载更新", "点击“取消更新”稍后更新", true, false, true,
         "重新下载", "取消更新", 180},
        {"正在更新", nullptr, nullptr, true, false, true, nullptr, "取消更新", 140},
        // Its "100 %" keeps the full bar it reads: a percent alone looked like a lost bar.
        {"更新完成", "点击“立即重启”立即重启客户端", "点击“稍后重启”稍后重启客户端", true, false, true,
         "立即重启", "稍后重启", 180},
        {"更新失败", "点击“重试更新”重新尝试更新", "点击“稍后更新”稍后更新", true, false, true, "重试更新",
         "稍后更新", 180},
        {"你有新的更新可升级", "点击“立即更新”退出客户端并立即更新", "点击“取消更新”稍后更新", false, false,
         false, "立即更新", "取消更新", 160},
        {"下载完成", "点击“安装更新”退出客户端并立即安装更新", "点击“取消安装”稍后安装更新", true, false, true,
         "安装更新", "取消安装", 180},
        {"网络繁忙，下载失败", "点击“重新下载”重新下载最新版本", "点击“取消更新”稍后更新", true, false, true,
         "重新下载", "取消更新", 180},
        {"无法校验安装程序", "服务器未提供安装程序的校验值，为安全起见未下载安装", "点击“取消更新”稍后更新", false,
         false, false, "重新下载", "取消更新", 180},
    };
    state_ = state;
    const Row& r = rows[state];
    Show(this, IDC_UPG_CAPTION, true, r.caption);
    Show(this, IDC_UPG_HINT1, r.hint1 != nullptr, r.hint1);
    Show(this, IDC_UPG_HINT2, r.hint2 != nullptr, r.hint2);
    Show(this, IDC_UPG_BAR, r.bar);
    Show(this, IDC_UPG_SPEED, r.speed);
    Show(this, IDC_UPG_PERCENT, r.percent);
    Show(this, IDOK, r.first != nullptr, r.first);
    Show(this, IDCANCEL, true, r.second);

    // Visible lines stacked from the top: caption, hints, bar, then speed and percent on one line.
    constexpr int kLeft = 18, kWidth = 408, kLine = 22;
    int y = 12;
    auto place = [&](UINT id, int x, int width, int height) {
        if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->MoveWindow(x, y, width, height, FALSE);
    };
    place(IDC_UPG_CAPTION, kLeft, kWidth, 18);
    y += kLine;
    if (r.hint1) {
        place(IDC_UPG_HINT1, kLeft, kWidth, 18);
        y += kLine;
        place(IDC_UPG_HINT2, kLeft, kWidth, 18);
        y += kLine;
    }
    int barBottom = y;
    if (r.bar) {
        place(IDC_UPG_BAR, kLeft, kWidth, 16);
        barBottom = y + 16;
        y += kLine;
    }
    if (r.speed || r.percent) {
        // Under a bar in a two-button state the line ends above the buttons' template places,
        // or it covers the second button's top edge.
        RECT buttons = {150, 70, 284, 86};
        MapDialogRect(&buttons);
        const int height = r.first ? std::clamp(static_cast<int>(buttons.top) - y - 1, 0, 18) : 18;
        place(IDC_UPG_SPEED, kLeft, 150, height);
        place(IDC_UPG_PERCENT, kLeft + kWidth - 150, 150, height);
        y += kLine;
    }
    if (!r.first) {
        // The one button sits 20 pixels under the bar, centred clear of the percent text.
        y = barBottom + 20;
        place(IDCANCEL, kLeft + (kWidth - 96) / 2, 96, 24);
    } else {
        // The two buttons keep their template places.
        RECT first = {150, 70, 214, 86}, second = {220, 70, 284, 86};
        MapDialogRect(&first);
        MapDialogRect(&second);
        if (CWnd* b = GetDlgItem(IDOK)) b->MoveWindow(first.left, first.top, first.right - first.left, first.bottom - first.top, FALSE);
        if (CWnd* b = GetDlgItem(IDCANCEL)) b->MoveWindow(second.left, second.top, second.right - second.left, second.bottom - second.top, FALSE);
    }
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, window.Width(), r.height, TRUE);
    // The controls moved without drawing; a window of unchanged size is not repainted by the
    // move, and would keep the old picture of a button where it no longer is.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // The keyboard goes with the state: a button it was on may have gone, and the new first
    // button ("立即更新", "立即重启") is what Enter answers. A window without the keyboard gets
    // it so when it is activated (OnSetFocus).
    const HWND focus = ::GetFocus();
    if (::GetActiveWindow() == m_hWnd && (!focus || focus == m_hWnd || ::IsChild(m_hWnd, focus))) {
        if (Usable(IDOK))
            FocusDefaultButton();
        else if (focus && focus != m_hWnd && !::IsWindowVisible(focus))
            ::SetFocus(m_hWnd);
    }
}

void CDlgUpgrade::SetProgress(int value) {
    value = std::clamp(value, 0, 100);
    if (CWnd* bar = GetDlgItem(IDC_UPG_BAR)) bar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(value), 0);
    char text[16];
    std::snprintf(text, sizeof(text), "%d %%", value);
    SetDlgItemText(IDC_UPG_PERCENT, text);
}

void CDlgUpgrade::SetSpeed(int bytesPerSecond) { SetDlgItemText(IDC_UPG_SPEED, SpeedText(bytesPerSecond).c_str()); }

}  // namespace upgrade
