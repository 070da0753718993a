// The main IM window: the own user's header, the search edit, the friends panel's area and the
// buttons; a top-level skinned dialog under the desktop.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "palbook/login_database.h"
#include "palbook/mask_status.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tinputbox.h"

namespace palbook {

class TFriendPanel;

constexpr UINT IDD_DLG_ZOVA = 9003;
constexpr int kZovaWidth = 300;
constexpr int kZovaHeight = 530;
constexpr int kZovaMinWidth = 230;
constexpr int kZovaMinHeight = 530;

// Window messages of the host's apmcall codes 328721 and 328722.
constexpr UINT WM_ZOVA_APMCALL_SHOW = 2026;
constexpr UINT WM_ZOVA_APMCALL_HIDE = 2027;

// Window messages the network events become (posted by NetEventProc, handled on the UI thread).
constexpr UINT WM_ZOVA_FRIEND_COME = 1127;      // lParam friend id
constexpr UINT WM_ZOVA_FRIEND_GO = 1128;        // lParam friend id
constexpr UINT WM_ZOVA_CLASS_PAGE = 1130;       // wParam class id
constexpr UINT WM_ZOVA_DISJOIN_RESULT = 1133;   // wParam result, lParam user id
constexpr UINT WM_ZOVA_USER_CHANGED = 4025;     // wParam user id
constexpr UINT WM_ZOVA_INDUSTRY_CHANGED = 4027;
constexpr UINT WM_ZOVA_FRIENDS_CHANGED = 4028;
constexpr UINT WM_ZOVA_USER_INFO = 4029;        // wParam user id
constexpr UINT WM_ZOVA_RENAMED = 4031;          // one queued rename result
constexpr UINT WM_ZOVA_CHAT_TEXT = 1129;        // one queued chat text
// The chat window's capture button and the capture tool's end.
constexpr UINT WM_ZOVA_SCREENSHOT = 3046;
constexpr UINT WM_ZOVA_SCREENSHOT_END = 3047;

class TDlgZOVA : public veneer::TDialog {
public:
    TDlgZOVA();
    ~TDlgZOVA() override;

    // Registers template 9003 as a resource of `module` (null: shared by every module).
    static void RegisterTemplate(HINSTANCE module);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Takes the panel and observes it; null drops it.
    void SetPanel(TFriendPanel* panel);
    TFriendPanel* Panel() const { return panel_; }

    // The header's texts, as shown.
    const std::string& OwnName() const { return ownName_; }
    const std::string& OwnStatus() const { return ownStatus_; }
    // The own mask status: the stored one until the status picker reports another; -1 none.
    int OwnMaskStatus() const { return ownMaskStatus_; }

    // The own mask status as a type-16 query or type-17 answer to a friend; unless `force`,
    // only to a friend wirelink reports online. -1 when skipped, else 0.
    int SendMaskQuery(int friendId, bool force);
    int SendMaskStatus(int friendId, bool force);

    // wirelink's callback, on wirelink's thread: it copies what it needs and posts to the
    // window, and posts nothing once the window's teardown has begun.
    static int __stdcall NetEventProc(int type, void* data, void* user);

protected:
    afx_msg LRESULT OnApmCall(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNetMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRenamed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChatText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScreenshotCommand(WPARAM wParam, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadOwnUser();
    void NetEvent(int type, void* data);
    bool PostFromNetwork(UINT message, WPARAM wParam, LPARAM lParam);
    void ToList(UINT message, WPARAM wParam, LPARAM lParam);
    void StopNetwork();

    // What the network thread may reach: the window to post to (null once the teardown began)
    // and the rename results, copied, waiting for the UI thread.
    std::mutex netLock_;
    HWND netTarget_ = nullptr;
    bool netAdvised_ = false;
    std::deque<std::pair<int, std::string>> renames_;
    struct ChatText {
        int sender = 0;
        int time = 0;
        std::string body;
    };
    std::deque<ChatText> chats_;
    TMaskStatusTimes maskTimes_;  // UI thread only

    TFriendPanel* panel_ = nullptr;
    TLoginDatabase loginDb_;
    int ownMaskStatus_ = -1;
    std::string ownName_;
    std::string ownIndustry_;
    std::string ownStatus_;
    veneer::TCtrl face_;
    veneer::TCtrl name_;
    veneer::TCtrl industry_;
    veneer::TCtrl status_;
    veneer::TInputBox search_;
    veneer::TCtrl findButton_;
    veneer::TCtrl historyButton_;
};

}  // namespace palbook
