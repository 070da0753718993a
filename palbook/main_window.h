// The main IM window: the own user's header, the search edit, the friends panel's area and the
// buttons; a top-level skinned dialog under the desktop. It is the hub of the buddy list: it
// makes the child plug-ins presence and palaver, listens to wirelink, runs the worker thread,
// owns the secondary windows and turns every notification into a window message of its own.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corekit/http_download.h"
#include "corekit/worker_loop.h"
#include "interfaces/keelson/keelson.h"
#include "interfaces/wirelink/im.h"
#include "palbook/list/friend_search.h"
#include "palbook/login_database.h"
#include "palbook/mask_status.h"
#include "palbook/parts.h"
#include "veneer/tcmdedit.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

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
constexpr UINT WM_ZOVA_CHAT_TEXT = 1129;        // one queued chat text
constexpr UINT WM_ZOVA_CLASS_PAGE = 1130;       // wParam class id
constexpr UINT WM_ZOVA_FRIEND_REQUEST = 1132;   // one queued friend-request record
constexpr UINT WM_ZOVA_DISJOIN_RESULT = 1133;   // wParam result, lParam user id
constexpr UINT WM_ZOVA_SIGNED = 1134;           // wParam 1 signed in, 0 signed out
constexpr UINT WM_ZOVA_QUERY_REPLY = 1135;      // one queued find reply
constexpr UINT WM_ZOVA_REQUEST_PACKET = 1136;   // one queued friend-request packet
constexpr UINT WM_ZOVA_SEARCH_DONE = 1137;      // one queued quick-search result
constexpr UINT WM_ZOVA_USER_CHANGED = 4025;     // wParam user id
constexpr UINT WM_ZOVA_INDUSTRY_CHANGED = 4027;
constexpr UINT WM_ZOVA_FRIENDS_CHANGED = 4028;
constexpr UINT WM_ZOVA_USER_INFO = 4029;        // wParam user id
constexpr UINT WM_ZOVA_RENAMED = 4031;          // one queued rename result
constexpr UINT WM_ZOVA_FRIEND_REMOVED = 4032;   // wParam the friend who ended the friendship
constexpr UINT WM_ZOVA_ADD_FRIEND = 9101;       // wParam user id

// Window messages of the observer table and the children.
constexpr UINT WM_ZOVA_DLG_CLOSE = 2024;
constexpr UINT WM_ZOVA_POPUP_ENTER = 2028;
constexpr UINT WM_ZOVA_POPUP_LEAVE = 2029;
constexpr UINT WM_ZOVA_PENDING_OPEN = 2030;
constexpr UINT WM_ZOVA_PENDING_IGNORED = 2033;
constexpr UINT WM_ZOVA_SEARCH_COMMAND = 2034;
constexpr UINT WM_ZOVA_SEARCH_TEXT = 2035;
constexpr UINT WM_ZOVA_MENU_CHOSEN = 2036;
constexpr UINT WM_ZOVA_SEARCH_CHOSEN = 2037;
constexpr UINT WM_ZOVA_SEARCH_LEAVE = 2038;
constexpr UINT WM_ZOVA_SEARCH_MORE = 2039;
constexpr UINT WM_ZOVA_SHOW_USERINFO = 2040;
constexpr UINT WM_ZOVA_CHILD_CLOSE = 2041;
constexpr UINT WM_ZOVA_HTTP_COMPLETE = 2042;
constexpr UINT WM_FRDREQUEST_DONE = 2047;      // wParam the request dialog, lParam 1 accepted
// WM_FRDREQUEST_DONE's lParam for an acceptance that could not be sent (no session).
constexpr LPARAM kAcceptNotSent = 2;
constexpr UINT WM_ZOVA_SHOW_MENU = 3026;
constexpr UINT WM_ZOVA_OPEN_CHAT = 3029;        // wParam flag, lParam friend id
constexpr UINT WM_ZOVA_LIST_LOADED = 3032;
constexpr UINT WM_ZOVA_PROFILE = 3036;
constexpr UINT WM_ZOVA_STATUS_CHOSEN = 3037;    // one queued status text of presence
constexpr UINT WM_ZOVA_MASK_STATUS = 3038;      // wParam status, lParam friend id
constexpr UINT WM_ZOVA_SCREENSHOT = 3046;
constexpr UINT WM_ZOVA_SCREENSHOT_END = 3047;
constexpr UINT WM_ZOVA_SHOW_HISTORY = 3055;
constexpr UINT WM_ZOVA_CHAT_COMPLETED = 3056;   // wParam friend id
constexpr UINT WM_ZOVA_RCLICK = 3058;           // wParam friend id, lParam group id
constexpr UINT WM_ZOVA_LIST_STATUS = 3059;      // wParam friend id, lParam status
constexpr UINT WM_ZOVA_FLASH = 3063;            // wParam friend id

// Messages of the worker thread.
constexpr UINT WK_QUICK_SEARCH = 1131;
constexpr UINT WK_QUERY_FACES = 3031;
constexpr UINT WK_ASK_STATUSES = 3039;
constexpr UINT WK_TELL_STATUS = 3062;

// Observer messages the window hears or tells.
constexpr UINT TMSG_DLG_CLOSE = 328707;
constexpr UINT TMSG_POPUP_ENTER = 328708;
constexpr UINT TMSG_POPUP_LEAVE = 328709;
constexpr UINT TMSG_SEARCH_CHOSEN = 332800;
constexpr UINT TMSG_SEARCH_MORE = 332806;
constexpr UINT TMSG_SHOW_USERINFO = 332807;
constexpr UINT TMSG_CHILD_CLOSE = 332808;
constexpr UINT TMSG_MENU_CHOSEN = 332809;
// A hover card's face was clicked: wParam the user id.
constexpr UINT TMSG_FRIEND_PROFILE = 336901;
constexpr UINT TMSG_PENDING_IGNORED = 394244;
constexpr UINT TMSG_PENDING_OPEN = 525314;

// Notifications of the child plug-ins.
constexpr UINT TMSG_STATUS_CHOSEN_CHILD = 332800;
constexpr UINT TMSG_CHAT_SHOWHISTORY_CHILD = 590852;
constexpr UINT TMSG_CHAT_MSGARRIVED_CHILD = 590853;
constexpr UINT TMSG_CHAT_SCREENSHOT_CHILD = 611329;
constexpr UINT TMSG_CHAT_SCREENSHOT_END_CHILD = 611330;

// The body of a pending entry that stands for a message palaver completed on its own.
inline constexpr const char* kChatCompleteMarker = "msg_complete_recved";
// The hide timer of the notifier.
constexpr UINT kNotifierHideMs = 500;

// A control of the window that the layout moves.
class TPlacedCtrl : public veneer::TCtrl {
public:
    void Place(const CRect& rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TDlgZOVA : public veneer::TDialog, public corekit::TWorkerOwner {
public:
    TDlgZOVA();
    ~TDlgZOVA() override;

    // Registers template 9003 as a resource of `module` (null: shared by every module).
    static void RegisterTemplate(HINSTANCE module);
    // What the window makes and calls; before the window is created. Null keeps the default.
    void SetParts(std::unique_ptr<TPalbookParts> parts);
    TPalbookParts& Parts() { return *parts_; }

    BOOL OnInitDialog() override;
    // The search edit's window losing the keyboard focus closes the quick-search drop-down.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnBkgndChange() override;

    // Takes the panel and observes it; null drops it.
    void SetPanel(TFriendPanel* panel);
    TFriendPanel* Panel() const { return panel_; }

    // The header's texts, as shown; OwnStatus is the sign-in state, StatusName the status
    // label (the status chosen in presence).
    const std::string& OwnName() const { return ownName_; }
    const std::string& OwnStatus() const { return ownStatus_; }
    const std::string& StatusName() const { return statusName_; }
    const std::string& TitleText() const { return titleText_; }
    const std::string& IndustryText() const { return industryText_; }
    // The own mask status: the stored one until the status picker reports another; -1 none.
    int OwnMaskStatus() const { return ownMaskStatus_; }
    _HPLUGIN* Presence() const { return presence_; }
    _HPLUGIN* Palaver() const { return palaver_; }
    veneer::TCmdEdit& SearchEdit() { return search_; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MinimizeButton() { return minimize_; }
    veneer::TCtrl& FaceButton() { return face_; }
    veneer::TCtrl& HistoryButton() { return history_; }
    veneer::TCtrl& FindButton() { return find_; }
    veneer::TCtrl& TopMask() { return maskTop_; }
    veneer::TCtrl& BottomMask() { return maskBottom_; }
    veneer::TCtrl& MiddleMask() { return maskMid_; }

    // The own mask status as a type-16 query or type-17 answer to a friend; unless `force`,
    // only to a friend wirelink reports online. -1 when skipped, else 0.
    int SendMaskQuery(int friendId, bool force);
    int SendMaskStatus(int friendId, bool force);
    // Queues an info request (0 show details, 2 add as a friend) and asks for the details.
    void RequestUserInfo(int userId, int mode);

    // Pending chats: how many entries are held (markers included), and of one friend.
    size_t PendingCount() const { return pending_.size(); }
    size_t PendingOf(int friendId) const;
    // The notifier beside the taskbar, when it holds a friend and has a window.
    void PlaceNotifier();
    bool HideTimerRunning() const { return hideTimer_ != 0; }

    // The menus made so far, by name.
    const std::map<std::string, std::unique_ptr<TDlgMenu>>& Menus() const { return menus_; }
    TDlgMenu* EnsureMenu(const std::string& name);
    void OnMenuCommand(int item, int friendId);
    void ShowDropDown(int flag, int count);
    void ShowHistory(int friendId);
    void ShowFindDialog(int number);
    void ShowUserDetails(int userId);
    void ConfirmDeleteFriend(int friendId);
    void EditRemarkName(int friendId);
    // A change of the friends sent to the services and not yet answered: the list shows it only
    // once answered, and past the services' bound the user is told that it may not be saved.
    struct PendingChange {
        enum class What { kRemark, kDelete, kAccept };
        What what = What::kRemark;
        int friendId = 0;
        std::string name;  // the remark name sent
        UINT timer = 0;    // the bound's
    };
    // The changes sent and not yet answered, oldest first.
    const std::vector<PendingChange>& PendingChanges() const { return pendingChanges_; }
    TDlgFindFrd* FindDialog() const { return findDialog_.get(); }
    TDlgHistory* HistoryDialog() const { return history_dlg_.get(); }
    TDlgUserInfo* UserDetails(int userId) const {
        auto it = userInfos_.find(userId);
        return it == userInfos_.end() ? nullptr : it->second.get();
    }
    TDlgNtf* Notifier() const { return notifier_.get(); }
    const std::vector<std::unique_ptr<TDlgFrdRequest>>& RequestDialogs() const { return requestDialogs_; }

    // Faces: asks the service for a user's face (not while one query for the user runs); the
    // own face's update; the face-change command to online friends. Off without the service's
    // addresses.
    void QueryFace(int userId);
    void UpdateSelfImg(int faceNumber, const char* url, const char* localFile);
    void BroadcastFaceChange();
    // The offline messages, asked at start (and page after page while the service says more wait).
    void RequestOfflineMessages();
    // Face requests and offline downloads under way.
    size_t FaceRequests();
    size_t OfflineDownloads() const { return offline_.size(); }

    // The worker thread's id; 0 before it runs and after the teardown.
    DWORD WorkerThreadId() const { return workerId_; }

    // wirelink's callback, on wirelink's thread: it copies what it needs and posts to the
    // window, and posts nothing once the window's teardown has begun.
    static int __stdcall NetEventProc(int type, void* data, void* user);
    // keelson's callback for both child plug-ins, on the UI thread.
    static int __stdcall ChildNotifyProc(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user);

    // corekit::TWorkerOwner, on the worker thread.
    void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) override;
    void StartQuickSearch(list::LatestSearch::Ticket ticket);

protected:
    afx_msg LRESULT OnApmCall(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNetMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRenamed(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChatText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSigned(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnQueryReply(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRequestPacket(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFriendRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRequestAnswered(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUserInfo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAddFriend(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowUserInfoRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStatusChosen(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMaskStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFlash(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOpenChat(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChatCompleted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPopup(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPendingOpen(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPendingIgnored(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRightClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    // Opens the menu of `friendId`'s row in `groupId` with its top left corner at `at` (screen).
    void RequestMenu(int friendId, int groupId, POINT at);
    afx_msg LRESULT OnShowMenu(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChosen(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchLeave(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchMore(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSearchDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDlgClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChildClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProfile(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowHistoryMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScreenshotCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT ProcMsgHttpDownloadComplete(WPARAM wParam, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    struct FriendRequest {
        int userId = 0;
        std::string command;
        int commandType = 0;
        int requestNumber = 0;
        int result = 0;
    };
    struct InfoRequest {
        int userId = 0;
        int mode = 0;
        std::unique_ptr<FriendRequest> request;
    };
    struct ChatText {
        int sender = 0;
        int time = 0;
        std::string body;
    };
    // The server's answer about a remark name: to an edit of ours or to the list's query.
    struct RemarkAnswer {
        int friendId = 0;
        int result = 0;
        std::string name;
    };
    struct MenuRequest {
        int friendId = 0;
        std::string name;
        int show = 0;
        int x = 0;
        int y = 0;
    };

    void CreateMasks();
    void CreateControls();
    void CreateChildren();
    void LayoutControls(const CRect& client);
    void FitSearchEdit(int cx, int cy);
    void LoadOwnUser();
    void ShowIndustry();
    void StartWorker();
    void StopWorker();
    bool ToWorker(UINT message, WPARAM wParam, LPARAM lParam);
    void NetEvent(int type, void* data);
    bool PostFromNetwork(UINT message, WPARAM wParam, LPARAM lParam);
    void ToList(UINT message, WPARAM wParam, LPARAM lParam);
    void StopNetwork();
    int ToPresence(const char* cmd, const char* arg);
    int ToPalaver(const char* cmd, const char* arg);
    void QueuePendingChat(int sender, int time, const std::string& body);
    void OpenChat(int flag, int friendId);
    void StartHideTimer();
    void KillHideTimer();
    // A change sent: awaited within the services' bound.
    void AwaitChange(PendingChange::What what, int friendId, const std::string& name = std::string());
    // The friend's oldest awaited change of that kind, answered: its bound ends; false when none
    // was awaited (given up already, or not ours).
    bool TakeChange(PendingChange::What what, int friendId);
    // The bound `timerId` of an awaited change passed: the user is told; false when it is no such bound.
    bool ChangeBoundPassed(UINT timerId);
    // The awaited acceptances whose requester the roster now holds: answered, shown in the list.
    void TakeAcceptedFriends();
    // The words for a change that could not be sent: the session's end ("已离线：…") or a busy
    // network ("网络繁忙：…", then `busyEnd`).
    static std::string NotSentWords(const std::string& what, const std::string& busyEnd);
    void Tell(const char* text);
    std::vector<int> DefaultGroupFriends() const;
    // A face request: 1 the own face's update, 2 a face query, 3 a face picture.
    struct FaceRequest {
        int kind = 0;
        int userId = -1;
        std::string lastChange;
        std::string savePath;
        std::string md5;
        std::unique_ptr<corekit::THttpDownload> download;
    };
    struct OfflineRecord {
        int from = 0;
        int to = 0;
        std::string date;
        std::string url;
        std::string localPath;
        std::string md5;
        std::unique_ptr<corekit::THttpDownload> download;
        bool ended = false;    // its download has ended
        bool fetched = false;  // and brought the text
    };
    void OnFaceComplete(std::unique_ptr<FaceRequest> request, bool ok);
    void OnCompleteQueryImg(int userId, bool ok, const std::string& body);
    void OnCompleteQueryUpdateImg(int userId, int faceNumber);
    void DownloadFace(int userId, const std::string& url, const std::string& lastChange, const std::string& md5);
    void OnCompleteDownloadImg(FaceRequest& request, bool ok);
    void ApplyFace(int userId, const std::string& path);
    void OnOfflineList(const std::string& body);
    void OnOfflinePicture(const OfflineRecord& record);
    void StopDownloads();

    std::unique_ptr<TPalbookParts> parts_;

    // Face requests: started on the UI thread and the worker, ended on the UI thread.
    std::mutex faceLock_;
    std::vector<std::unique_ptr<FaceRequest>> faces_;
    std::unique_ptr<corekit::THttpDownload> offlineList_;
    // In the service's order (oldest first); a message is handed on only after every one before
    // it has ended, so they reach the chat in the order they were left, whichever download ends
    // first.
    std::vector<std::unique_ptr<OfflineRecord>> offline_;
    // The service lists a page of offline messages at a time and says when more wait; the next
    // page is asked for once this one's downloads have ended, if any of them arrived.
    bool offlineMore_ = false;
    int offlineFetched_ = 0;

    // What the network thread may reach: the window to post to (null once the teardown began)
    // and the copies waiting for the UI thread.
    std::mutex netLock_;
    HWND netTarget_ = nullptr;
    bool netAdvised_ = false;
    std::deque<RemarkAnswer> renames_;
    std::deque<ChatText> chats_;
    std::deque<std::string> queryReplies_;
    std::deque<FriendRequest> requestPackets_;

    // The worker thread and what it hands back; the worker only posts.
    HANDLE worker_ = nullptr;
    DWORD workerId_ = 0;
    std::mutex workerLock_;
    struct SearchResult {
        uint64_t generation;
        std::vector<list::SearchHit> hits;
    };
    std::deque<SearchResult> searchResults_;
    list::LatestSearch quickSearch_;  // one search at a time; the newest text runs next

    // UI thread only.
    TMaskStatusTimes maskTimes_;
    std::deque<std::unique_ptr<FriendRequest>> friendRequests_;
    std::vector<InfoRequest> infoRequests_;
    std::deque<std::string> statusTexts_;
    std::deque<MenuRequest> menuRequests_;
    std::deque<std::string> editTexts_;  // the search edit's texts, one per 2034 or 2035
    std::multimap<DWORD, std::unique_ptr<CHAT_MSG>> pending_;
    int hostFlag_ = 0;
    int notifierHover_ = 0;
    UINT hideTimer_ = 0;
    int hideCounter_ = 0;
    bool searchSized_ = false;
    int searchCx_ = 0;
    int searchCy_ = 0;

    TFriendPanel* panel_ = nullptr;
    TLoginDatabase loginDb_;
    int ownMaskStatus_ = -1;
    // The session ended: the own status shows offline (kOfflineMaskStatus) until the next sign-in,
    // while the chosen one stays stored and is the one told to friends.
    bool signedOut_ = false;
    std::string ownName_;
    std::string ownIndustry_;
    std::string ownStatus_;
    std::string statusName_;
    std::string titleText_;
    std::string industryText_;
    char folder_[260] = {};
    char theme_[260] = {};

    _HPLUGIN* presence_ = nullptr;
    _HPLUGIN* palaver_ = nullptr;

    std::unique_ptr<TDlgNtf> notifier_;
    std::unique_ptr<TDlgFindFrd> findDialog_;
    std::unique_ptr<TDlgHistory> history_dlg_;
    std::unique_ptr<TDlgFrdPnl> dropDown_;
    std::unique_ptr<TDlgEditName> editName_;
    std::vector<std::unique_ptr<TDlgFrdRequest>> requestDialogs_;
    // Users whose request was just refused: the server's answer to that refusal is no failed deletion.
    std::set<int> refusedUsers_;
    std::vector<PendingChange> pendingChanges_;
    std::map<int, std::unique_ptr<TDlgUserInfo>> userInfos_;
    std::map<std::string, std::unique_ptr<TDlgMenu>> menus_;

    TPlacedCtrl maskTop_;
    TPlacedCtrl maskMid_;
    TPlacedCtrl maskBottom_;
    TPlacedCtrl title_;
    TPlacedCtrl close_;
    TPlacedCtrl minimize_;
    TPlacedCtrl face_;
    TPlacedCtrl userInfo_;
    TPlacedCtrl industry_;
    TPlacedCtrl statusCaption_;
    TPlacedCtrl status_;
    veneer::TCmdEdit search_;
    TPlacedCtrl history_;
    TPlacedCtrl find_;
};

}  // namespace palbook
