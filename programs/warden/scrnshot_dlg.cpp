/*
 * Runs a full-screen screenshot tool that is opened and closed by text commands on a loopback UDP
 * port. Accepted datagrams are queued and a window message is posted for them, so commands run
 * from the message loop: `ctrl_shift_a` freezes the screen into a picture shown in a topmost
 * window, `esc` hides it. Mouse messages then draw, adjust or drop the selection held in
 * `tracker_`, and a double-click or the context menu crops it out of the frozen picture for the
 * clipboard or a file. Hiding resets the selection but keeps the window, the socket and the
 * pictures.
 */
#include "programs/warden/scrnshot_dlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/msgbox.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/thread.h"
#include "platform/base/trace.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "platform/net/socket.h"
#include "platform/net/udp_sender.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"
#include "veneer/pictures.h"

namespace warden {
namespace {

constexpr const char* kSaveFilter =
    "JPEG (*.jpg)|*.jpg;*.jpeg|BMP (*.bmp)|*.bmp;*.BMP|GIF (*.gif)|*.gif|PNG (*.png)|*.png;*.PNG||";

// A 32-bit top-down picture of `width` x `height` holding that part of `source` at (x, y).
HBITMAP CopyPicture(HDC source, int x, int y, int width, int height) {
    // An area without width or height gives null, which callers take as nothing to copy. Otherwise
    // the caller owns the returned bitmap.
    if (!source || width <= 0 || height <= 0) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!picture) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        DeleteObject(picture);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, picture);
    BitBlt(dc, 0, 0, width, height, source, x, y, SRCCOPY);
    // The bitmap has to leave the DC before it is handed out, because GDI lets a bitmap be
    // selected into only one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return picture;
}

}  // namespace

// The extension is whatever follows the last dot, compared in lower case: `shot.PNG` keeps its
// path and becomes image/png. An unknown or absent extension gets `.jpg` appended rather than
// replaced, so `shot.tiff` is saved as `shot.tiff.jpg`. The returned path can therefore differ
// from the one passed in.
ShotFormat ShotFormatFor(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpg" || ext == "jpeg") return {path, u"image/jpeg"};
    if (ext == "bmp") return {path, u"image/bmp"};
    if (ext == "png") return {path, u"image/png"};
    if (ext == "gif") return {path, u"image/gif"};
    return {path + ".jpg", u"image/jpeg"};
}

// Redraws `picture` into a 32-bit bitmap and saves that in the format its path selects. The bitmap
// stays the caller's. False covers an empty picture, an absent encoder and a failed write alike.
bool EncodeShot(HBITMAP picture, const std::string& path) {
    BITMAP info{};
    if (!picture || !GetObjectA(picture, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
    const ShotFormat format = ShotFormatFor(path);
    Gdiplus::Bitmap argb(info.bmWidth, info.bmHeight, PixelFormat32bppARGB);
    {
        // The scope ends the drawing objects before `argb` is saved.
        Gdiplus::Graphics graphics(&argb);
        Gdiplus::Bitmap source(picture, nullptr);
        graphics.DrawImage(&source, 0, 0);
    }
    CLSID encoder{};
    if (GetEncoderClsid(format.mime.c_str(), &encoder) < 0) return false;
    // `Value` below holds only a pointer to this variable, so it must stay alive until `Save`
    // returns, and its LONG type must match the declared parameter type.
    LONG quality = 100;
    Gdiplus::EncoderParameters params{};
    params.Count = 1;
    params.Parameter[0].Guid = Gdiplus::EncoderQuality;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].Value = &quality;
    // Paths are code page 936 bytes here, while GDI+ takes UTF-16.
    const std::u16string wide = platform::Cp936ToUtf16(format.path);
    return argb.Save(wide.c_str(), &encoder, &params) == Gdiplus::Ok;
}

TScrnShotSocket::TScrnShotSocket(TDlgScrnShot* owner) : owner_(owner) {}

TScrnShotSocket::~TScrnShotSocket() {
    TNWAsyncRelease();
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

// The members are set only after every step has succeeded, so after a failure `socket_` is still
// invalid and `OnSocket` has nothing to match.
bool TScrnShotSocket::Open(int port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return false;
    // Loopback only: nobody elsewhere may pop a topmost full-screen window up here.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(local);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        std::fprintf(stderr, "LMRMgr: UDP 127.0.0.1:%d is taken (another user's watchdog?); the screenshot tool is not offered\n",
                     port);
        closesocket(s);
        return false;
    }
    // Reads the bound address back into `local`: with port 0 the system picks the port, and both
    // `port_` and the sender check need the real one.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !TNWAsyncSelect(static_cast<UINT>(s), FD_READ)) {
        closesocket(s);
        return false;
    }
    socket_ = s;
    port_ = ntohs(local.sin_port);
    senders_ = std::make_unique<platform::net::UdpSenders>(local);
    return true;
}

int TScrnShotSocket::OnSocket(UINT socket, LONG event, ULONG) {
    if (socket != static_cast<UINT>(socket_) || event != FD_READ) return 0;
    // What waits is read now (a bounded batch), as the heartbeat server does: a flood must not
    // fill the queue while the loop goes round.
    for (int i = 0; i < 256; ++i) {
        // Each datagram is its own copy, bounded by the buffer whether or not it holds a NUL.
        char buffer[kScrnCommandBytes] = {};
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const int got = recvfrom(socket_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Winsock reports a datagram larger than the buffer as WSAEMSGSIZE. That one is skipped by
        // the `got < 1` test below and reading goes on, while another error, such as an empty
        // queue, ends the batch.
        if (got == SOCKET_ERROR && WSAGetLastError() != WSAEMSGSIZE) break;
        // Another user's client could otherwise cover this user's screen with the tool.
        if (got < 1 || (ntohl(from.sin_addr.s_addr) >> 24) != 127 || !senders_->IsThisUser(from)) continue;
        // The text ends at the first NUL or at the received length: both the 4 bytes `esc\0` and
        // the 3 bytes `esc` give `esc`.
        owner_->QueueCommand(std::string(buffer, strnlen(buffer, static_cast<size_t>(got))));
    }
    return 0;
}

TDlgScrnShot::TDlgScrnShot(CWnd* parent, int commandPort, std::string cursorFile)
    : CDialog(IDD_SCRNSHOT, parent), socket_(this), commandPort_(commandPort), cursorFile_(std::move(cursorFile)) {}

TDlgScrnShot::~TDlgScrnShot() {
    // The window goes first, while this class's message handling and the pictures it paints from
    // still exist.
    if (m_hWnd) DestroyWindow();
    FreePictures();
    if (customCursor_) DestroyCursor(customCursor_);
}

// GDI cannot delete a bitmap that is still selected into a DC, so the old one is selected back
// first. The handles end up null, which makes repeated calls harmless and tells `Paint` and
// `OnLButtonDown` that there is no picture.
void TDlgScrnShot::FreePictures() {
    if (screenDc_) {
        SelectObject(screenDc_, screenOld_);
        DeleteDC(screenDc_);
        screenDc_ = nullptr;
    }
    if (screen_) DeleteObject(screen_);
    screen_ = nullptr;
    if (selection_) DeleteObject(selection_);
    selection_ = nullptr;
}

BOOL TDlgScrnShot::OnInitDialog() {
    CDialog::OnInitDialog();
    // Without the socket the tool simply never hears a command.
    socket_.Open(commandPort_);
    // The system cursor stays when the skin has no cursor of its own.
    if (!cursorFile_.empty()) customCursor_ = LoadCursorFromFileA(cursorFile_.c_str());
    return TRUE;
}

// CDialog's own handlers would end the dialog. Hiding keeps the window, and with it the command
// queue, ready for the next command.
void TDlgScrnShot::OnOK() { HideTool(); }
void TDlgScrnShot::OnCancel() { HideTool(); }

void TDlgScrnShot::QueueCommand(std::string text) {
    if (!m_hWnd) return;
    // One message is posted for each queued text and `RunCommands` takes one text per message, so
    // commands run in order of arrival and outside the socket callback.
    commands_.push_back(std::move(text));
    ::PostMessageA(m_hWnd, WM_SCRN_COMMAND, 0, 0);
}

void TDlgScrnShot::RunCommands() {
    if (commands_.empty()) return;
    const std::string command = std::move(commands_.front());
    commands_.pop_front();
    // Counts unknown commands too, since the text is compared only afterwards.
    ++commandsRun_;
    if (command == "ctrl_shift_a") {
        // A repeated command leaves a visible tool alone, so a selection in progress is not lost
        // to a new capture.
        if (!IsWindowVisible()) CaptureAndShow();
    } else if (command == "esc") {
        HideTool();
    }
}

SIZE TDlgScrnShot::ScreenSize() const { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void TDlgScrnShot::CaptureAndShow() {
    if (IsWindowVisible()) {
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    const SIZE screen = ScreenSize();
    std::vector<uint32_t> argb;
    // The picture must be taken before the window is shown, or the tool would photograph itself.
    if (!platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, argb)) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = screen.cx;
    // The negative height makes the rows run top-down, as the single copy below expects. Rows of
    // 32-bit pixels need no padding: at 1920 x 1080 each is 7680 bytes, exactly 1920 array
    // elements.
    info.bmiHeader.biHeight = -screen.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!picture || !bits) {
        if (picture) DeleteObject(picture);
        return;
    }
    std::memcpy(bits, argb.data(), argb.size() * sizeof(uint32_t));
    GdiFlush();
    // The previous pictures are freed only now, so a failed capture leaves them usable. This drops
    // the last cropped selection as well.
    FreePictures();
    screen_ = picture;
    screenDc_ = CreateCompatibleDC(nullptr);
    screenOld_ = SelectObject(screenDc_, screen_);
    ++captures_;

    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, screen.cx, screen.cy, SWP_SHOWWINDOW);
    ::SetForegroundWindow(m_hWnd);
    // Every 200 ms the timer puts the window back on top, until `HideTool` stops it or a tick
    // finds the window hidden.
    SetTimer(kScrnTopTimer, 200, nullptr);
    if (customCursor_) ::SetCursor(customCursor_);
    Invalidate(FALSE);
    PLATFORM_TRACE(diag, "ProcSS thread id:%d", static_cast<int>(GetCurrentThreadId()));
}

// `selection_` is deliberately left alone: `SaveSelection` hides the tool first and encodes that
// bitmap afterwards.
void TDlgScrnShot::HideTool() {
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        KillTimer(kScrnTopTimer);
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    tracker_.state = TSelectionTracker::kNone;
    tracker_.grabbed = TrackerPart::None;
    menuFlag_ = false;
}

void TDlgScrnShot::Paint(HDC dc) {
    if (!screenDc_) return;
    const SIZE screen = ScreenSize();
    // The whole screenshot is drawn first, which also wipes the frame and grips of the previous
    // selection.
    BitBlt(dc, 0, 0, screen.cx, screen.cy, screenDc_, 0, 0, SRCCOPY);
    if (tracker_.state == TSelectionTracker::kNone) return;
    // A COLORREF is 0x00BBGGRR, so this is pure blue. The null brush chosen below keeps
    // `Rectangle` from filling over the selected part.
    HPEN pen = CreatePen(PS_SOLID, 1, 0xFF0000);
    HBRUSH brush = CreateSolidBrush(0xFF0000);
    for (const RECT& grip : tracker_.grips) FillRect(dc, &grip, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const RECT& r = tracker_.rect;
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(brush);
}

void TDlgScrnShot::ShowRememberedCursor() {
    if (tracker_.cursorId == kCustomCursorId || tracker_.cursorId == 0) {
        if (customCursor_) ::SetCursor(customCursor_);
        return;
    }
    ::SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(tracker_.cursorId)));
}

void TDlgScrnShot::OnLButtonDown(POINT p) {
    menuFlag_ = false;
    if (!screen_) return;
    ::SetCapture(m_hWnd);
    // A press with no selection starts one of zero size at `p`. On a finished selection it records
    // which part was grabbed and where, for the moves that follow. Mouse capture keeps those moves
    // and the release coming here.
    if (tracker_.state == TSelectionTracker::kNone) {
        tracker_.rect.left = tracker_.rect.right = p.x;
        tracker_.rect.top = tracker_.rect.bottom = p.y;
        tracker_.state = TSelectionTracker::kDrawing;
    } else if (tracker_.state == TSelectionTracker::kSelected) {
        tracker_.grabbed = tracker_.HitTest(p);
        tracker_.last = p;
    }
}

void TDlgScrnShot::OnMouseMove(POINT p, WPARAM keys) {
    if (tracker_.state == TSelectionTracker::kDrawing) {
        // The corner may pass the starting point: a press at (300, 200) moved to (100, 50) leaves
        // `left` at 300 and `right` at 100 until the release calls `Normalise`.
        tracker_.rect.right = p.x;
        tracker_.rect.bottom = p.y;
        tracker_.RecomputeGrips();
        Invalidate(FALSE);
    } else if (tracker_.state == TSelectionTracker::kSelected && tracker_.grabbed != TrackerPart::None) {
        tracker_.Drag(p, ScreenSize());
        ShowRememberedCursor();
        Invalidate(FALSE);
    } else if (tracker_.state == TSelectionTracker::kSelected && !(keys & MK_LBUTTON)) {
        // The result is not needed while hovering; the call is for the cursor that is shown next.
        tracker_.HitTest(p);
        ShowRememberedCursor();
    }
}

void TDlgScrnShot::OnLButtonUp(POINT p) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (tracker_.state == TSelectionTracker::kSelected) {
        tracker_.Drag(p, ScreenSize());
        tracker_.Normalise(p);
    } else if (tracker_.state == TSelectionTracker::kDrawing) {
        tracker_.rect.right = p.x;
        tracker_.rect.bottom = p.y;
        tracker_.state = TSelectionTracker::kSelected;
        tracker_.Normalise(p);
    } else {
        return;
    }
    ShowRememberedCursor();
    Invalidate(FALSE);
}

void TDlgScrnShot::OnRButtonDown(POINT p) {
    const RECT& r = tracker_.rect;
    const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    // The state is tested as well because `tracker_.rect` keeps its old values after the selection
    // is dropped. The right and bottom edges are outside: with `left` 100 and `right` 300, x = 299
    // opens the menu and x = 300 does not.
    if (inside && tracker_.state != TSelectionTracker::kNone) {
        ContextMenu();
        return;
    }
    menuFlag_ = false;
    // Outside the selection, the first right click drops it and a second one hides the tool.
    if (tracker_.state == TSelectionTracker::kSelected) {
        tracker_.state = TSelectionTracker::kNone;
        Invalidate(FALSE);
    } else {
        HideTool();
    }
}

void TDlgScrnShot::ContextMenu() {
    // Stops the topmost timer from raising the window over the menu. The flag outlasts the menu,
    // so the file dialog opened from it is left alone too.
    menuFlag_ = true;
    SetFocus();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, ID_SCRN_COPY, "复制");
    AppendMenuA(menu, MF_STRING, ID_SCRN_SAVE, "保存");
    POINT at{};
    GetCursorPos(&at);
    // The choice comes back as WM_COMMAND, which `WindowProc` handles.
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

bool TDlgScrnShot::CopySelection() {
    const RECT& r = tracker_.rect;
    // The window lies at (0, 0) with the size of the screen, so mouse positions are also positions
    // in the picture. The previous `selection_` is replaced only once the new copy exists.
    HBITMAP picture = CopyPicture(screenDc_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (!picture) return false;
    if (selection_) DeleteObject(selection_);
    selection_ = picture;
    return true;
}

void TDlgScrnShot::CopyToClipboard() {
    if (!CopySelection()) return;
    // The clipboard owns what it is given: it gets a copy, the tool keeps its selection.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, selection_);
    const RECT& r = tracker_.rect;
    // `selection_` is already cropped, so the copy starts at (0, 0) and `r` only supplies the
    // size.
    HBITMAP copy = CopyPicture(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (copy && ::OpenClipboard(m_hWnd)) {
        EmptyClipboard();
        // Ownership passes only when the call succeeds; otherwise the copy is still ours to
        // delete.
        if (!SetClipboardData(CF_BITMAP, copy)) DeleteObject(copy);
        CloseClipboard();
    } else if (copy) {
        DeleteObject(copy);
    }
    HideTool();
}

void TDlgScrnShot::SaveSelection() {
    PLATFORM_TRACE(diag, "OnSaveShotBitmap thread id:%d", static_cast<int>(GetCurrentThreadId()));
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(folder), folder);
    CFileDialog dialog(FALSE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveFilter, this);
    dialog.m_ofn.lpstrInitialDir = folder;
    // Cancelling leaves the tool open with its selection.
    if (dialog.DoModal() != IDOK || !CopySelection()) return;
    // The file dialog can change the process's current directory, so the earlier one is put back.
    SetCurrentDirectoryA(folder);
    HideTool();
    const CString path = dialog.GetPathName();
    if (!EncodeShot(selection_, static_cast<const char*>(path))) {
        // The user chose where the picture goes: a picture that did not get there is said so.
        CString text;
        // Names the file actually attempted: for a chosen `shot` that is `shot.jpg`.
        text.Format("截图未能保存到 %s", static_cast<const char*>(ShotFormatFor(static_cast<const char*>(path)).path.c_str()));
        ::MessageBoxA(GetParent() ? GetParent()->GetSafeHwnd() : nullptr, text, "Lumora", MB_OK | MB_ICONSTOP);
    }
}

LRESULT TDlgScrnShot::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts through short keep the sign, since captured mouse positions can be negative:
    // 0xFFFB must read as -5, not 65531.
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
        case WM_SCRN_COMMAND: RunCommands(); return 0;
        case WM_TIMER:
            if (wParam != kScrnTopTimer) break;
            if (!IsWindowVisible()) {
                KillTimer(kScrnTopTimer);
            } else if (!menuFlag_) {
                ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            return 0;
        // Painting the picture here and returning 1 keeps the default background from flashing up
        // before WM_PAINT.
        case WM_ERASEBKGND: Paint(reinterpret_cast<HDC>(wParam)); return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(m_hWnd, &ps);
            Paint(dc);
            ::EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: OnLButtonDown(p); return 0;
        case WM_MOUSEMOVE: OnMouseMove(p, wParam); return 0;
        case WM_LBUTTONUP: OnLButtonUp(p); return 0;
        case WM_LBUTTONDBLCLK:
            if (tracker_.state == TSelectionTracker::kSelected) CopyToClipboard();
            return 0;
        case WM_RBUTTONDOWN: OnRButtonDown(p); return 0;
        case WM_SETCURSOR:
            if (!customCursor_) break;
            ShowRememberedCursor();
            // TRUE ends the cursor handling; the default would put the window's own cursor back.
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == ID_SCRN_COPY) {
                CopyToClipboard();
                return 0;
            }
            if (LOWORD(wParam) == ID_SCRN_SAVE) {
                SaveSelection();
                return 0;
            }
            break;
        default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace warden
