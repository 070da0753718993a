// The screenshot tool: a topmost full-screen dialog that shows a frozen picture of the screen,
// lets the user draw and adjust a selection and copies it to the clipboard or saves it. It is
// commanded by UDP datagrams to 127.0.0.1:37736 ("ctrl_shift_a" shows it, "esc" hides it).
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "corekit/tnw_async.h"
#include "corekit/tobject.h"
#include "platform/afx/cdialog.h"
#include "platform/net/winsock.h"
#include "programs/warden/selection_tracker.h"

namespace platform::net {
class UdpSenders;
}

namespace warden {

constexpr UINT IDD_SCRNSHOT = 131;
constexpr UINT WM_SCRN_COMMAND = 2027;
constexpr UINT kScrnTopTimer = 2001;
constexpr UINT ID_SCRN_COPY = 1001;
constexpr UINT ID_SCRN_SAVE = 1002;
constexpr int kScrnCommandPort = 37736;
constexpr int kScrnCommandBytes = 128;

// The format a picture is saved in, by the path's extension (compared in lower case): jpg and
// jpeg, bmp, png and gif; any other extension, or none, gets ".jpg" appended and is JPEG.
struct ShotFormat {
    std::string path;  // code page 936, as given or with ".jpg" appended
    std::u16string mime;
};
ShotFormat ShotFormatFor(const std::string& path);
// Saves the picture in the format its path chooses (JPEG quality 100); false when it could not
// be written.
bool EncodeShot(HBITMAP picture, const std::string& path);

class TDlgScrnShot;

// The command socket; every datagram's text (up to its NUL, at most 128 bytes) is copied and
// handed to the dialog.
class TScrnShotSocket : public corekit::TNWAsync {
public:
    explicit TScrnShotSocket(TDlgScrnShot* owner);
    ~TScrnShotSocket() override;
    // Binds 127.0.0.1:`port` (0: a free port); false when the socket cannot be opened.
    bool Open(int port);
    int Port() const { return port_; }
    int OnSocket(UINT socket, LONG event, ULONG error) override;

private:
    TDlgScrnShot* owner_;
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::unique_ptr<platform::net::UdpSenders> senders_;
};

class TDlgScrnShot : public CDialog, public virtual corekit::TObject {
public:
    // `commandPort` 0: a free port (tests); `cursorFile` the tool's own cursor (code page 936).
    TDlgScrnShot(CWnd* parent, int commandPort, std::string cursorFile);
    ~TDlgScrnShot() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // A command text as the socket received it.
    void QueueCommand(std::string text);
    int CommandPort() const { return socket_.Port(); }

    // Capture and show (only while hidden; a visible tool is just brought to the top).
    void CaptureAndShow();
    void HideTool();
    // The selection into the selection picture; false when it is empty or cannot be made.
    bool CopySelection();
    // Copy to the clipboard (1001, the double click) and save (1002).
    void CopyToClipboard();
    void SaveSelection();

    const TSelectionTracker& Tracker() const { return tracker_; }
    TSelectionTracker& Tracker() { return tracker_; }
    int Captures() const { return captures_; }
    int CommandsRun() const { return commandsRun_; }
    HBITMAP SelectionPicture() const { return selection_; }
    HCURSOR CustomCursor() const { return customCursor_; }
    bool MenuOpen() const { return menuFlag_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RunCommands();
    void Paint(HDC dc);
    void ShowRememberedCursor();
    void ContextMenu();
    void OnLButtonDown(POINT p);
    void OnMouseMove(POINT p, WPARAM keys);
    void OnLButtonUp(POINT p);
    void OnRButtonDown(POINT p);
    SIZE ScreenSize() const;
    void FreePictures();

    TScrnShotSocket socket_;
    int commandPort_;
    std::string cursorFile_;
    HCURSOR customCursor_ = nullptr;
    TSelectionTracker tracker_;
    HBITMAP screen_ = nullptr;
    HDC screenDc_ = nullptr;
    HGDIOBJ screenOld_ = nullptr;
    HBITMAP selection_ = nullptr;
    bool menuFlag_ = false;
    int captures_ = 0;
    int commandsRun_ = 0;
    std::deque<std::string> commands_;
};

}  // namespace warden
