// What the main IM window reaches beyond itself: the child plug-ins through keelson, and the
// secondary windows that come with the friends panel, the notifier and the dialogs. Each window
// here is the interface the main window drives; until the real one is built, its inert
// placeholder shows nothing and answers as a window that does not exist. Tests put recording
// parts in their place.
#pragma once

#include <memory>
#include <string>

#include "interfaces/keelson/keelson.h"
#include "platform/base/geometry.h"
#include "platform/base/wintypes.h"

class CWnd;
namespace corekit {
class TObject;
}

namespace palbook {

// The pending-messages notifier.
class TDlgNtf {
public:
    virtual ~TDlgNtf() = default;
    // Made hidden, heard by `observer` (the main window).
    virtual void Create(corekit::TObject*) {}
    virtual bool HasWindow() const { return false; }
    virtual void AddPending(int) {}
    virtual void RemovePending(int) {}
    virtual int GetPendingCount() const { return 0; }
    virtual int GetListHeight() const { return 0; }
    // Moved, made topmost and shown.
    virtual void ShowAt(const RECT&) {}
    virtual void HideWnd() {}
    // The notifier's own identity as the sender of popup messages.
    virtual const void* Sender() const { return this; }
};

// The find-contacts dialog.
class TDlgFindFrd {
public:
    virtual ~TDlgFindFrd() = default;
    virtual bool HasWindow() const { return false; }
    virtual CWnd* Window() { return nullptr; }
    // The window that hears its requests (details, adding, closing); made with it.
    virtual void SetParent(CWnd*) {}
    virtual void PrefillNumber(int) {}
    virtual void ShowAt(int, int, int, int) {}
    // The query reply's document, parsed on the UI thread.
    virtual void OnQueryReply(const std::string&) {}
};

// The chat-history viewer.
class TDlgHistory {
public:
    virtual ~TDlgHistory() = default;
    virtual bool HasWindow() const { return false; }
    virtual void Open(const std::string&) {}  // made with this title
    virtual void ShowConversation(int) {}
    // Shown with this ShowWindow command and brought to the front.
    virtual void Show(int) {}
    // The IM server's class page arrived (class id): the contact pane's section may wait for it.
    virtual void OnClassPage(int) {}
};

// One user's details window.
class TDlgUserInfo {
public:
    virtual ~TDlgUserInfo() = default;
    virtual bool HasWindow() const { return false; }
    // The main window that made it: it observes the window and takes the avatar's updates.
    virtual void SetOwner(CWnd*) {}
    virtual void Open(int, const std::string&) {}  // user id, title
    // Shown with this ShowWindow command and brought to the front.
    virtual void Show(int) {}
    virtual void SetFace(const char*) {}
    // The own face's update ended.
    virtual void OnFaceUpdated(bool) {}
    // Updating the own face failed.
    virtual void OnFaceUpdateFailed() {}
    virtual void Shutdown() {}
};

// A popup menu of the skin's menu files.
class TDlgMenu {
public:
    virtual ~TDlgMenu() = default;
    // Made (hidden) as a popup of `owner`, which hears its notifications.
    virtual void Open(CWnd*) {}
    virtual bool HasWindow() const { return false; }
    virtual int GetItemCount() const { return 0; }
    virtual void SortItems() {}
    virtual void ShowAt(const RECT&) {}
    virtual void HideWnd() {}
    virtual int Width() const { return 0; }
    virtual const void* Sender() const { return this; }
    int friendId = 0;  // the menu's `friendid`
};

// The remark-name editor: modal; true with a name for OK.
class TDlgEditName {
public:
    virtual ~TDlgEditName() = default;
    virtual bool RunModal(int, std::string*) { return false; }
};

// The dialog of a user who asks to become a friend; it answers with 2047 (itself, 1 accepted).
class TDlgFrdRequest {
public:
    virtual ~TDlgFrdRequest() = default;
    virtual void Open(int userId, const std::string&, int) { requester = userId; }
    // The window its answer goes to; set before Open.
    virtual void SetParent(CWnd*) {}
    // A user's details arrived (event 11).
    virtual void OnDetails(int) {}
    virtual const void* Sender() const { return this; }
    int requester = 0;
};

// The quick-search drop-down.
class TDlgFrdPnl {
public:
    virtual ~TDlgFrdPnl() = default;
    // Made (hidden) as a popup of `owner`, which hears its notifications.
    virtual void Open(CWnd*) {}
    virtual bool HasWindow() const { return false; }
    virtual void ShowResults(const RECT&, int) {}
    virtual void Clear() {}
    // One hit: the friend and the quoted field that held the key (empty for id and name).
    virtual void AddRow(int, const std::string&) {}
    virtual const void* Sender() const { return this; }
};

// What the main window makes and calls; the default is keelson and the placeholders.
class TPalbookParts {
public:
    virtual ~TPalbookParts() = default;

    // keelson, for the child plug-ins presence and palaver.
    virtual _HPLUGIN* CreateChild(const char* module, const char* instance, const char* param, HWND parent) {
        return FrmCreatePlugin(module, instance, param, parent);
    }
    virtual int CallChild(_HPLUGIN* h, const char* cmd, const char* arg) { return FrmCallPlugin(h, cmd, arg); }
    virtual int SetChild(_HPLUGIN* h, const char* name, const char* value) { return FrmSet(h, name, value); }
    virtual int AdviseChild(_HPLUGIN* h, PLUGINCALLBACK cb, void* user) { return FrmAdviseCallback(h, cb, user); }
    virtual int UnadviseChild(_HPLUGIN* h, PLUGINCALLBACK cb) { return FrmUnadviseCallback(h, cb); }
    virtual int ReleaseChild(_HPLUGIN* h) { return FrmReleasePlugin(h); }

    virtual std::unique_ptr<TDlgNtf> MakeNotifier();
    virtual std::unique_ptr<TDlgFindFrd> MakeFindDialog();
    virtual std::unique_ptr<TDlgHistory> MakeHistory();
    virtual std::unique_ptr<TDlgUserInfo> MakeUserInfo();
    virtual std::unique_ptr<TDlgMenu> MakeMenu(const std::string&) { return std::make_unique<TDlgMenu>(); }
    virtual std::unique_ptr<TDlgEditName> MakeEditName();
    virtual std::unique_ptr<TDlgFrdPnl> MakeDropDown() { return std::make_unique<TDlgFrdPnl>(); }

    virtual std::unique_ptr<TDlgFrdRequest> MakeFriendRequest();
    // The add-friend sequence: the checks, then the request dialog; `owner` (null allowed) owns
    // its message boxes.
    virtual void RequestAddFriend(int userId, CWnd* owner);
    // The modal request dialog for a user who passed the checks.
    virtual void RunAddFriendDialog(int userId);
    // The skinned message box; 1 with *pressed 0 when confirmed.
    virtual int ShowMessageBox(const char* text, int type, CWnd* parent, int* pressed);
    // Opens a web address in the browser.
    virtual void OpenAddress(const std::string& address);
};

}  // namespace palbook
