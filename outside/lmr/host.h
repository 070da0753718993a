// The main program: configuration, sign-in through wirelink, the main window, the plug-ins it
// hosts through keelson, the watchdog's heartbeats and the unattended run. Everything runs on
// the UI thread but the sign-in call, which runs on a worker and reports back by a message.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "outside/lmr/options.h"
#include "platform/afx/afxwin.h"
#include "platform/base/cstring.h"

namespace lmr {

class TDlgLogin;
class TDlgMain;
class ShotInput;
class WardenLink;

// Notifications of the marketing plug-in to the host (keelson.h has the host's own).
constexpr UINT TMSG_MKT_RELOGIN = 9265;       // sign in again after the offline notice
constexpr UINT TMSG_MKT_UNREAD = 9271;        // wParam the unread marketing messages
// Notifications of the buddy list (and of the marketing plug-in's host plug-in applications,
// passed on) about chats that wait for the user.
constexpr UINT TMSG_PENDING_ADDED = 394242;   // wParam the friend whose message waits
constexpr UINT TMSG_PENDING_CLEARED = 394243; // the pending-messages notifier became empty
constexpr UINT TMSG_CHAT_SHOWN = 590854;      // wParam the friend whose chat was opened
// The host's codes to the buddy list's pending-messages notifier (through "promsgapmcall"):
// the pointer is over the host's indicator, and it has left it.
constexpr int kPendingPointerIn = 328721;
constexpr int kPendingPointerOut = 328722;

// Window messages of the host's windows.
constexpr UINT WM_LMR_SIGNIN_DONE = WM_APP + 1;  // wParam the TNW_LOGIN_* result
constexpr UINT WM_LMR_NETWORK = WM_APP + 2;      // wParam the wirelink event
constexpr UINT WM_LMR_RELOGIN = WM_APP + 3;
constexpr UINT WM_LMR_AUDIT = WM_APP + 4;        // wParam the product id, lParam 1 passed, 0 rejected
constexpr UINT WM_LMR_DISPLAY_LOST = WM_APP + 5;  // to the sign-in window: the display went away
constexpr UINT WM_LMR_TERMINATE = WM_APP + 6;     // to the sign-in window: asked to end (SIGTERM)
// The window timer after which the unattended run takes its screenshot and ends.
constexpr UINT_PTR kCaptureTimer = 0x4C4D;
// Then the one after which it captures the posting wizard, opened as its button does.
constexpr UINT_PTR kPosterCaptureTimer = 0x4C4E;

enum class HostState { kIdle, kSignIn, kSigningIn, kSignedIn, kClosed };

// What opening one of the host's own tabs shows.
enum class TabView {
    kNone,         // nothing: the plug-in is the bars themselves
    kInArea,       // the plug-in's window, on top of the plug-in area
    kOwnWindow,    // the plug-in's own top-level window, through "showplugin"
    kBuiltinPage,  // a page of the marketing window, through the plug-in's built-in call
};

// The host's own tabs, as a type-1 row of the tab list names them by its row id and the
// marketing panel names tab 4 (its icon 4 and built-in call 30004): 1 the bars, 2 the
// marketing panel, 3 the buddy list, 4 the business applications, 5 the mail manager.
struct HostTab {
    int tab;
    const char* module;
    TabView view;
    int builtinCall;  // kBuiltinPage: the code sent as "biultincall_startup"
};
constexpr HostTab kHostTabs[] = {{1, "dockyard", TabView::kNone, 0},
                                 {2, "promodesk", TabView::kInArea, 0},
                                 {3, "palbook", TabView::kOwnWindow, 0},
                                 {4, "promodesk", TabView::kBuiltinPage, 30003},
                                 {5, "letterbox", TabView::kOwnWindow, 0}};

// The plug-ins the host creates itself, in creation order; the plgid it gives each is its
// place in this list, from 1.
struct HostedPlugin {
    const char* module;
    const char* instance;
    _HPLUGIN* handle = nullptr;
};

class Host {
public:
    explicit Host(Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // InitCfg and the sign-in window (signing in at once when the options carry an account and
    // a password). False when the window cannot be made.
    bool Start();
    // The UI loop until the program ends; the exit code.
    int Run();
    // proexit, plug-ins released, heartbeats and session ended, windows gone, UnInitCfg.
    // Safe to call twice.
    void Shutdown();

    HostState State() const { return state_; }
    bool QuitRequested() const { return quit_; }
    int ExitCode() const { return exitCode_; }
    TDlgLogin* SignInWindow() const { return login_.get(); }
    TDlgMain* MainWindow() const { return main_.get(); }
    // The handle of a hosted plug-in, null when it does not exist.
    _HPLUGIN* Plugin(const char* module) const;
    const std::vector<std::string>& MissingModules() const { return missing_; }
    // The plug-in area inside the main window's client area.
    static CRect ViewArea();

    // ---- from the windows ----
    // Starts signing in on a worker; the sign-in window shows the outcome.
    void SignIn(const CString& account, const CString& password);
    void OnSignInDone(int result);
    // The wirelink event (on the UI thread); `reason` the TNW_LOGOUT_* of a session's end.
    void OnNetworkEvent(int type, int reason = 0);
    // The user closes the main window (its close button, or WM_CLOSE from the window manager):
    // the program is to end.
    void OnMainWindowClose();
    // WM_ENDSESSION to the main window: a window that kept the end of the session back for its
    // work (a composer storing its draft) lets it go on (`goesOn`) or gives it up.
    void OnEndSessionAnswer(bool goesOn);
    // The display is gone: the session ends as a quit does, without asking anyone.
    void OnDisplayLost();
    // Asked to end from outside (SIGTERM): the same end without a question.
    void OnTerminateRequest();
    void OnSignInWindowClose();
    // The main window's background changed: every plug-in gets it.
    void OnBackgroundChanged();
    void Relogin();
    void OpenPoster();
    // "showplugin" to a hosted plug-in.
    void ShowPlugin(const char* module);
    // The pointer entered (or left) the status area's indicator of waiting messages, at the
    // screen point `at`: the notifier of the buddy list shows (or may hide).
    void OnPendingPointer(bool inside, POINT at);
    // The status area's review count was clicked: the main marketing window opens.
    void ShowMarket();
    // The service reviewed a published product (from wirelink, on the UI thread).
    void OnAudit(int productId, bool passed);
    // The unattended run's screenshots, then the end.
    void CaptureAndFinish();
    bool PressStartPageButton(HWND marketing, POINT centre);
    // A press and release at `client` of `top`, in the deepest visible child window there.
    static bool PressIn(HWND top, POINT client);
    // One step of the micro-blog and news pages' screenshots; false once they are all taken.
    bool BrandStep(_HPLUGIN* marketing, HWND shown);
    // One step of the website diagnosis (page 6) run to its grade; false once it is taken.
    bool DiagnosisStep(_HPLUGIN* marketing, HWND shown);
    // One step of the chat's pasted screenshot and its open dialog; false once they are taken.
    bool ChatInputStep();
    void SaveShot(HWND window, const char* file);
    // The unattended run's buddy list typed into and pressed as a user does: the quick search's
    // drop-down with its shadow, then find contacts from its button; false once they are taken.
    bool BuddySearchStep();
    // The contact pop-up reached as a user reaches it: the micro-blog page's members-only release
    // button, then the used-up answer's "联系我们"; false once it is taken.
    bool ContactPopupStep(_HPLUGIN* marketing, HWND shown);
    // A window with the shadow it casts: the screen around it.
    void SaveShadowedShot(HWND window, const char* file);
    void TakePageWindow(const char* title, const char* file, const char* missing);
    void CapturePoster();

    // A notification a hosted plug-in handed up.
    int OnPluginNotify(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* from);

private:
    enum class SessionEnd { kNone, kQuit, kRelogin };
    bool ShowSignIn();
    // A key message offered to the plug-ins that take keys before the windows; true when one
    // took it (and emptied the record).
    bool OfferKeyToPlugins(MSG& msg);
    void OpenMainWindow();
    void CreatePlugins();
    void SetUpPlugin(HostedPlugin& plugin, int slot);
    void ReleasePlugins();
    // A host-wide command to every live plug-in, the hosted ones and those they created.
    void Broadcast(const char* cmd, const char* arg);
    // The hosted plug-in whose tab number is `tab`; null when there is none.
    // The tab's entry when its plug-in was created, else null.
    const HostTab* FindHostTab(LPARAM tab) const;
    // TMSG_HOST_REQUEST (0, tab) and (2, tab).
    void OpenHostTab(LPARAM tab);
    void LeaveHostTab(LPARAM tab);
    // The window of `h` in the plug-in area, shown on top or hidden.
    static void ShowInArea(_HPLUGIN* h, bool show);
    // The marketing panel, the host view of the quick-start's built-in calls.
    void ShowHostView(bool show);
    void SignInFailed(const char* message);
    // The session was taken away: the way back in (sign in again) is offered once, unless the
    // main marketing window offers it with its own prompt.
    void OfferRelogin(bool signedInElsewhere);
    // proexit, plug-ins released, heartbeats stopped, signed out, main window gone.
    void EndSession();
    // Every end of a signed-in session asks here first (quit, sign in again after the offline
    // notice or the marketing plug-in's request): the program's other windows (a composer with an
    // unsaved mail asks its user and may keep the session), then the chat history's texts kept
    // while its store refused them, written now or the user told they are not stored. True when
    // the session may end now.
    bool MayEndSession(bool relogin);
    // Quit or sign in again, once MayEndSession lets the session end.
    void AskToEnd(SessionEnd end);
    // The chat texts still kept only in memory after one more try to store them, said on
    // standard error: the program ends and nobody could be asked.
    static void ReportUnstoredTexts();
    void ReleaseAddressBook();
    // The status area's indicator of the friends whose messages wait.
    void ShowPending();
    // The end of the program nobody is asked about: the quit, then every other window told
    // (ENDSESSION_CRITICAL) to keep its work without a question.
    void EndWithoutAsking(int code, const char* why);
    // Ends the run with `code`; `why` is the end line main leaves (the first quit's).
    void Quit(int code, const char* why);
    void JoinSignIn();
    // The unattended run's input program, started at its first use; null without one.
    ShotInput* Input();
    // A click in the micro-blog compose page's box (0) or its contact form's name (1); false
    // when not there. Then, once the click has given `box` the focus, `text` typed into it.
    bool ClickComposeBox(HWND marketing, size_t which);
    void TypeInFocus(HWND box, const char* text);
    // The module file is in the program folder (LoadLibraryA would look further afield).
    bool ModuleExists(const char* module) const;

    Options options_;
    HostState state_ = HostState::kIdle;
    bool quit_ = false;
    bool askingToClose_ = false;  // the other windows are being asked (a box may be open)
    // The end of the session a window keeps back for its work until it answers WM_ENDSESSION;
    // none once the end happened or was refused.
    SessionEnd heldEnd_ = SessionEnd::kNone;
    bool displayLost_ = false;
    // Started to sign in and end on its own: a failed sign-in then ends the program.
    bool unattended_ = false;
    int exitCode_ = 0;
    bool configStarted_ = false;
    bool networkAdvised_ = false;
    bool reloginOffered_ = false;  // this session's way back in has been offered
    bool buddyListTaken_ = false;  // the unattended run's screenshot of palbook's window
    int chatFriend_ = 0;           // the unattended run opened a chat with this friend
    bool chatTaken_ = false;       // and took its screenshot
    int buddySearchStep_ = 0;      // then its quick search and find contacts
    bool historyShown_ = false;    // then palbook's chat history viewer, opened as its button does
    bool historyTaken_ = false;
    bool mailShown_ = false;       // the unattended run opened letterbox's mail manager
    bool mailTaken_ = false;       // and took its screenshot
    bool marketingShown_ = false;  // the unattended run opened promodesk's main marketing window
    bool marketingAppsShown_ = false;  // then showed its business-applications page
    bool marketingCheckShown_ = false;  // then its marketing-index check page (page 5)
    bool checkRunShown_ = false;  // then a check run from that page's check button
    bool marketingTaken_ = false;  // and took its screenshots
    HWND marketingWnd_ = nullptr;  // kept shown while its start page's effect button is pressed
    bool websTaken_ = false;       // the published-sites window that button opened was taken
    bool resultsTaken_ = false;    // then the result list its results button opened
    bool searchComposeTaken_ = false;  // then the search compose page its left button opened
    bool tradeTaken_ = false;      // then the trade page (page 1) was taken
    bool composeTaken_ = false;    // then the trade compose page its left button opened
    bool tradeResultsTaken_ = false;  // then the trade result list its middle button opened
    int diagnosisStep_ = 0;        // then the website diagnosis (page 6; 0 not begun, -1 taken)
    int brandStep_ = 0;            // then the micro-blog and news pages (0 not begun)
    bool platformsTaken_ = false;  // then the platform management window its right button opened
    bool composeTyped_ = false;    // the micro-blog compose page was typed into
    int contactPopupStep_ = 0;     // after the news pages: the contact pop-up from that page
    HWND mbUpperBox_ = nullptr;    // its members-only box
    std::vector<HWND> composeBoxes_;  // its box and its contact form's name
    int chatInputStep_ = 0;        // then a chat's pasted screenshot and its open dialog
    int screenshotWaits_ = 0;      // steps waited for the screenshot tool's picture
    HWND chatWindow_ = nullptr;    // that chat, closed once they are taken
    HWND chatInput_ = nullptr;     // its input
    std::unique_ptr<ShotInput> input_;
    bool addrBookTaken_ = false;   // the unattended run's screenshot of rolodex's address book
    _HPLUGIN* addrBook_ = nullptr; // the address book opened for it, released once taken
    std::unique_ptr<TDlgLogin> login_;
    std::unique_ptr<TDlgMain> main_;
    std::unique_ptr<TDlgMain> retiredMain_;  // destroyed, deleted once outside its handlers
    std::unique_ptr<WardenLink> warden_;
    std::thread signInWorker_;
    std::vector<HostedPlugin> plugins_;
    std::vector<std::string> missing_;
    HMODULE poster_ = nullptr;
    std::string sessionId_;
    int userId_ = 0;
    // The friends whose messages wait, as the buddy list announced them.
    std::set<int> pendingFriends_;
};

}  // namespace lmr
