// The upgrader's windows: the checking window, the new-version prompt and the progress dialog.
// Plain framework dialogs from the program's templates (no skin). The checking window and the
// progress dialog report their buttons to one observer with the numbers 9217, 13313 and 13314;
// the engine turns them into its own window messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/cdialog.h"
#include "platform/base/cstring.h"

namespace upgrade {

constexpr UINT IDD_UPG_MAIN = 131;
constexpr UINT IDD_UPG_CHECK = 132;
constexpr UINT IDD_UPG_PROMPT = 135;
constexpr UINT IDD_UPG_PROGRESS = 136;
constexpr UINT IDC_CHECK_CANCEL = 1007;
constexpr UINT IDC_UPG_BAR = 1012;
constexpr UINT IDC_UPG_CAPTION = 1013;
constexpr UINT IDC_UPG_HINT1 = 1014;
constexpr UINT IDC_UPG_HINT2 = 1015;
constexpr UINT IDC_UPG_SPEED = 1016;
constexpr UINT IDC_UPG_DESC = 1017;
constexpr UINT IDC_UPG_PERCENT = 1018;

constexpr UINT TMSG_CHECK_CANCEL = 9217;
constexpr UINT TMSG_UPG_BUTTON1 = 13313;
constexpr UINT TMSG_UPG_BUTTON2 = 13314;

using DialogObserver = std::function<void(UINT message)>;

// Registers the four templates of the program (once).
void RegisterUpgradeTemplates();

// "%d B/S", "%d KB/S", "%d MB/S" by the size of the value; empty from 1 GiB per second on.
std::string SpeedText(int bytesPerSecond);

// Where each running client's windows show on the screen, one list a client, its main window
// first (none: no client shows).
using ClientWindows = std::vector<std::vector<RECT>>;

// A window of freshen's: dragged by its top band, as the suite's skinned windows are, since no
// caption is drawn for it; made beside a client's main window rather than over one.
class CDlgMovable : public CDialog {
public:
    using CDialog::CDialog;

    // Asked as the window is made: a window that would cover a client's window goes beside a
    // client's main window (each client's in turn; right, left, below, above) where the work
    // area has room: first a place that covers no client's window, else one that covers no
    // client's main window. Where no side has room it stays centred.
    std::function<ClientWindows()> clientWindows;

    BOOL OnInitDialog() override;

protected:
    // The height the window may take later in its life (the progress dialog's states), which
    // its place must have room for.
    int tallest_ = 0;

    // The keyboard on the window's default button where it shows, as the desktop's dialogs pass
    // it on when they get it; left on the window where it does not (no other button is pressed
    // by an Enter meant for the default).
    void FocusDefaultButton();
    // A button the window shows and lets be pressed.
    bool Usable(UINT id);

    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    DECLARE_MESSAGE_MAP()
};

class CDlgCheck : public CDlgMovable {
public:
    explicit CDlgCheck(CWnd* parent = nullptr);
    DialogObserver observer;

protected:
    void OnCancel() override;
    afx_msg void OnCancelUpgrade();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()
};

class TDlgIsUpgrade : public CDlgMovable {
public:
    explicit TDlgIsUpgrade(CWnd* parent = nullptr);
    void SetText(const CString& descriptions) { text_ = descriptions; }
    BOOL OnInitDialog() override;

private:
    CString text_;
};

class CDlgUpgrade : public CDlgMovable {
public:
    enum State {
        Downloading,
        Downloaded,
        DownloadFailed,
        Updating,
        UpdateComplete,
        UpdateFailed,
        NewUpdate,
        InstallerDownloaded,
        InstallerDownloadFailed,
        // The server publishes no MD5 beside the installer: it cannot be checked, so it is
        // neither downloaded nor run.
        InstallerUnverified,
    };
    explicit CDlgUpgrade(CWnd* parent = nullptr);
    DialogObserver observer;

    BOOL OnInitDialog() override;
    void SetState(State state);
    State CurrentState() const { return state_; }
    void SetProgress(int value);
    void SetSpeed(int bytesPerSecond);

protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    State state_ = NewUpdate;
};

}  // namespace upgrade
