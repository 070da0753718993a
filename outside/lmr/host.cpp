#include "outside/lmr/host.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "corekit/config_store.h"
#include "interfaces/wirelink/im.h"
#include "interfaces/wirelink/wirelink.h"
#include "outside/lmr/end_notes.h"
#include "outside/lmr/host_config.h"
#include "outside/lmr/login_dialog.h"
#include "outside/lmr/login_records.h"
#include "outside/lmr/main_window.h"
#include "outside/lmr/probe.h"
#include "outside/lmr/screenshot.h"
#include "outside/lmr/shot_input.h"
#include "outside/lmr/warden_link.h"
#include "platform/afx/winapp.h"
#include "platform/base/modules.h"
#include "platform/base/report.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"

namespace lmr {
namespace {

// What the host acts on: the loss of the connection, a change of the user's industry groups and
// the service's review of a published product. The events arrive on wirelink's thread.
int __stdcall NetworkCallback(int type, void* data, void* user) {
    TDlgMain* main = static_cast<Host*>(user)->MainWindow();
    const HWND window = main ? main->GetSafeHwnd() : nullptr;
    if (!window) return 0;
    if (type == TNW_EVENT_LOGOUT && data && TNW_ConnectionTaken(*static_cast<const int*>(data))) {
        ::PostMessageA(window, WM_LMR_NETWORK, type, *static_cast<const int*>(data));
    } else if (type == TNW_EVENT_INDUSTRY_CHANGED) {
        ::PostMessageA(window, WM_LMR_NETWORK, type, 0);
    } else if (type == TNW_EVENT_AUDIT && data) {
        const int* verdict = static_cast<const int*>(data);
        ::PostMessageA(window, WM_LMR_AUDIT, static_cast<WPARAM>(verdict[0]), verdict[1] ? 1 : 0);
    }
    return 0;
}

// The window that hears of a lost display: the sign-in window, which lives as long as the host
// runs. Read on the display's thread.
std::atomic<HWND> g_displayLostTarget{nullptr};

void PostDisplayLost(void*) {
    if (const HWND target = g_displayLostTarget.load()) ::PostMessageA(target, WM_LMR_DISPLAY_LOST, 0, 0);
}

// A SIGTERM (freshen ending the clients before it replaces their files, the session's end): to the
// same window, from end_notes' thread.
bool PostTerminateRequest() {
    const HWND target = g_displayLostTarget.load();
    return target && ::PostMessageA(target, WM_LMR_TERMINATE, 0, 0);
}

// The thread's visible top-level windows.
std::vector<HWND> ShownWindows() {
    std::vector<HWND> shown;
    auto collect = [](HWND hwnd, LPARAM into) -> BOOL {
        if (::IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
        return TRUE;
    };
    ::EnumThreadWindows(::GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

int __stdcall PluginCallback(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user) {
    static_cast<Host*>(user)->OnPluginNotify(msg, wParam, lParam, h);
    return 0;
}

const char* SignInError(int result) {
    switch (result) {
        case TNW_LOGIN_BAD_PASSWORD: return "账号或密码错误，请重新输入";
        case TNW_LOGIN_NO_SERVER: return "无法连接服务器，请检查网络设置";
        case TNW_LOGIN_BAD_ARGUMENT: return "账号或密码格式不正确";
        default: return "网络繁忙，请稍后再试";
    }
}

std::string JoinNames(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : separator) + name;
    return out;
}

// How long a sign-in waits for the configuration's refresh, and how often it looks.
constexpr int kConfigWaitMs = 10000;
constexpr int kConfigPollMs = 20;
// Built-in call codes of the marketing plug-in that a quick-start item may carry.
constexpr int kFirstBuiltinCall = 30000;
constexpr int kLastBuiltinCall = 30011;
// WM_KEYDOWN (0x100) to WM_UNICHAR (0x109): the messages of the keyboard.
constexpr UINT kFirstKeyMessage = 0x0100;
constexpr UINT kLastKeyMessage = 0x0109;
// Long enough for a real X server to show what the window presented.
constexpr UINT kCaptureDelayMs = 800;
// The caption of promodesk's main marketing window, by which the unattended run finds it.
constexpr const char* kMarketingTitle = "LumoraV6全网营销系统";
// The search start page (the main marketing window's largest child) opens the published-sites
// window of the newest item from its effect button, centred at this client point.
constexpr POINT kEffectButtonCentre = {689, 142};
constexpr const char* kReleaseWebsTitle = "搜索营销 效果展示";
// Its results button, left of the effect button, opens the result list.
constexpr POINT kResultsButtonCentre = {451, 142};
constexpr const char* kResultListTitle = "搜索营销 信息查看";
// The start pages' left button opens their compose page: the search page's, then the trade
// page's (page 1).
constexpr POINT kComposeButtonCentre = {213, 142};
constexpr const char* kSearchComposeTitle = "搜索营销 信息发布";
// The marketing-index check page's check button, in the main window's client area (the page at
// 114, its summary at 2, the button's centre at 291, 230 in the summary).
constexpr POINT kCheckButtonInWindow = {293, 344};
constexpr const char* kTradeComposeTitle = "商贸营销 信息发布";
// Its middle button (where the search page's results button is) opens the trade result list.
constexpr const char* kTradeResultsTitle = "商贸营销 效果展示";
// The trade start page's platform button, (580, 60)-(798, 225) of the page, and the window it opens.
constexpr POINT kPlatformButtonCentre = {689, 142};
constexpr const char* kPlatformManagerTitle = "商贸营销 平台管理";
// The buddy list's message that opens its chat history viewer (wParam the friend, 0 for none),
// and the viewer's caption for no friend.
constexpr UINT kShowHistoryMessage = 3055;
constexpr const char* kHistoryTitle = "聊天记录";
// The mail manager asks for its first page and each row's status before it is taken.
constexpr UINT kMailCaptureDelayMs = 3000;

}  // namespace

Host::Host(Options options) : options_(std::move(options)), unattended_(options_.AutoSignIn()) {
    plugins_ = {{"dockyard", "TDockyardPlugin"},
                {"promodesk", "TPromodeskPlugin"},
                {"palbook", "TPalbookPlugin"},
                {"letterbox", "TLetterboxPlugin"}};
}

Host::~Host() { Shutdown(); }

CRect Host::ViewArea() { return MainLayout::View(); }

_HPLUGIN* Host::Plugin(const char* module) const {
    for (const HostedPlugin& p : plugins_)
        if (std::strcmp(p.module, module) == 0) return p.handle;
    return nullptr;
}

bool Host::Start() {
    TDlgLogin::RegisterTemplate();
    TDlgMain::RegisterTemplate();
    platform::ui::SetDisplayLostHandler(&PostDisplayLost, nullptr);
    SetTerminateRequest(&PostTerminateRequest);
    InitCfg();
    configStarted_ = true;
    return ShowSignIn();
}

bool Host::ShowSignIn() {
    if (!login_) {
        login_ = std::make_unique<TDlgLogin>(this);
        AfxSetResourceHandle(AfxGetInstanceHandle());
        if (!login_->Create(IDD_LMR_LOGIN, nullptr)) {
            platform::Report(platform::ReportLevel::Error, "the sign-in window could not be made");
            login_.reset();
            return false;
        }
        g_displayLostTarget = login_->GetSafeHwnd();
    }
    login_->SetBusy(false);
    login_->SetPassword("");
    const std::string account = options_.account.empty() ? LastSignedInAccount() : options_.account;
    login_->SetAccount(account.c_str());
    login_->ShowWindow(SW_SHOW);
    state_ = HostState::kSignIn;
    if (options_.AutoSignIn()) {
        login_->SetPassword(options_.password.c_str());
        // Once is enough: a second sign-in (after an offline notice) is the user's.
        std::fill(options_.password.begin(), options_.password.end(), '\0');
        options_.password.clear();
        login_->Submit();
    }
    return true;
}

void Host::SignIn(const CString& account, const CString& password) {
    if (state_ != HostState::kSignIn || !login_) return;
    ImServer server;
    if (!ReadImServer(&server)) {
        platform::Report(platform::ReportLevel::Error, "syscfg.xml names no IM server (<imsrv><host>host:port</host></imsrv>)");
        // The line under the boxes holds one line of text: the file is named for the user, the
        // element it lacks goes to standard error above.
        SignInFailed("没有配置即时通讯服务器（syscfg.xml）");
        return;
    }
    state_ = HostState::kSigningIn;
    login_->SetBusy(true);
    login_->ShowMessage("正在登录……", false);
    JoinSignIn();
    const HWND target = login_->GetSafeHwnd();
    std::string name(static_cast<const char*>(account));
    std::string secret(static_cast<const char*>(password));
    // The sign-in waits for the server (up to 20 s): never on the UI thread.
    signInWorker_ = std::thread([target, server, name = std::move(name), secret = std::move(secret)]() mutable {
        const int result = TNW_Login(server.host.c_str(), server.port, name.c_str(), secret.c_str());
        std::fill(secret.begin(), secret.end(), '\0');
        // The plug-ins read the service's addresses once, as they are made (the marketing
        // plug-in asks its permissions at once and never again): on a first run nothing is
        // cached, so the session opens once the refresh has answered, or has given up.
        if (result == TNW_LOGIN_OK)
            for (int waited = 0; waited < kConfigWaitMs && corekit::CfgRefreshState() == corekit::CfgRefresh::kRunning;
                 waited += kConfigPollMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(kConfigPollMs));
        ::PostMessageA(target, WM_LMR_SIGNIN_DONE, static_cast<WPARAM>(result), 0);
    });
}

void Host::JoinSignIn() {
    if (signInWorker_.joinable()) signInWorker_.join();
}

void Host::OnSignInDone(int result) {
    JoinSignIn();
    if (state_ == HostState::kClosed || !login_) return;
    if (result == TNW_LOGIN_OK) {
        unattended_ = false;
        state_ = HostState::kSignedIn;
        login_->ShowMessage("", false);
        OpenMainWindow();
        return;
    }
    platform::Report(platform::ReportLevel::Error, "sign-in failed (%d)", result);
    SignInFailed(SignInError(result));
}

void Host::SignInFailed(const char* message) {
    state_ = HostState::kSignIn;
    // Emptied first: the boxes coming back on pass the focus to the first empty one.
    login_->SetPassword("");
    login_->SetBusy(false);
    login_->ShowMessage(message, true);
    if (unattended_) {
        unattended_ = false;
        exitCode_ = 1;
        if (options_.screenshotDir.empty()) Quit(1, "the unattended sign-in failed");
        else login_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
    }
}

void Host::OpenMainWindow() {
    char session[1024] = {};
    SS_GetSessionId(session, sizeof(session));
    sessionId_ = session;
    userId_ = DM_GetSelfID();
    wirelink::userinfo self;
    DM_GetSelfInfo(&self, wirelink::kUserInfoSize);
    RecordSignIn(userId_);

    retiredMain_.reset();
    main_ = std::make_unique<TDlgMain>(this, self.name);
    AfxSetResourceHandle(AfxGetInstanceHandle());
    if (!main_->Create(IDD_LMR_MAIN, nullptr)) {
        platform::Report(platform::ReportLevel::Error, "the main window could not be made");
        main_.reset();
        TNW_Logout();
        Quit(1, "the main window could not be made");
        return;
    }
    TNW_SetCallback(&NetworkCallback, this);
    networkAdvised_ = true;
    reloginOffered_ = false;
    warden_ = std::make_unique<WardenLink>(options_.wardenPort);
    warden_->Start(userId_);

    login_->ShowWindow(SW_HIDE);
    main_->ShowWindow(SW_SHOW);
    CreatePlugins();
    Broadcast("logincomplete", "");
    // A new session: the marketing engine works under its id (and asks for its permissions
    // again when it has none yet).
    if (_HPLUGIN* promodesk = Plugin("promodesk")) FrmCallPlugin(promodesk, "onsessionid", sessionId_.c_str());
    if (!missing_.empty()) {
        const std::string text = "未找到模块：" + JoinNames(missing_, "、");
        main_->SetStatus(text.c_str());
        platform::Report(platform::ReportLevel::Warning, "modules not found: %s", JoinNames(missing_, ", ").c_str());
    }
    if (!options_.screenshotDir.empty()) main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
}

bool Host::ModuleExists(const char* module) const {
    std::error_code ignored;
    return std::filesystem::is_regular_file(platform::ModuleFilePath(module), ignored);
}

void Host::CreatePlugins() {
    missing_.clear();
    const HWND parent = main_->GetSafeHwnd();
    for (size_t i = 0; i < plugins_.size(); ++i) {
        HostedPlugin& plugin = plugins_[i];
        // keelson loads only from the program folder: a module that is not there fails here.
        plugin.handle = FrmCreatePlugin(plugin.module, plugin.instance, nullptr, parent);
        if (!plugin.handle) {
            missing_.push_back(plugin.module);
            continue;
        }
        SetUpPlugin(plugin, static_cast<int>(i));
    }
}

void Host::SetUpPlugin(HostedPlugin& plugin, int slot) {
    _HPLUGIN* h = plugin.handle;
    FrmAdviseCallback(h, &PluginCallback, this);
    char theme[260] = "blue";
    GetTheme(theme, sizeof(theme));
    char lang[260] = "chs";
    GetLang(lang, sizeof(lang));
    char background[260] = {};
    main_->GetCurrentBg(background, sizeof(background));
    FrmSet(h, "sessionid", sessionId_.c_str());
    FrmSetInt(h, "userid", userId_);
    FrmSet(h, "theme", theme);
    FrmSet(h, "lang", lang);
    FrmSet(h, "parentbg", background);
    FrmSetInt(h, "plgcls", 0);
    FrmSetInt(h, "plgid", slot + 1);

    const CRect view = ViewArea();
    char position[64];
    std::snprintf(position, sizeof(position), "%d;%d", static_cast<int>(view.left), static_cast<int>(view.top));
    char size[64];
    std::snprintf(size, sizeof(size), "%d;%d", view.Width(), view.Height());
    if (std::strcmp(plugin.module, "dockyard") == 0) {
        const struct {
            const char* prefix;
            CRect rect;
        } bars[] = {{"tabbar_rect_", MainLayout::TabBar()},
                    {"toolbar_rect_", MainLayout::ToolBar()},
                    {"quickstartup_rect_", MainLayout::QuickStart()}};
        for (const auto& bar : bars) {
            const std::string prefix = bar.prefix;
            FrmSetInt(h, (prefix + "left").c_str(), bar.rect.left);
            FrmSetInt(h, (prefix + "top").c_str(), bar.rect.top);
            FrmSetInt(h, (prefix + "right").c_str(), bar.rect.right);
            FrmSetInt(h, (prefix + "bottom").c_str(), bar.rect.bottom);
        }
        FrmSetInt(h, "quickstartup_icon_wid", MainLayout::kQuickStartIconWidth);
        for (const char* cmd : {"CreateTabBar", "CreateToolBar", "CreateQuickStartupBar", "InitTabBar", "InitToolBar",
                                "InitQuickStartupBar"})
            FrmCallPlugin(h, cmd, "");
        FrmCallPlugin(h, "settabpos", position);
        FrmCallPlugin(h, "onsize", size);
        FrmCallPlugin(h, "transparent", "");
        // The window opens with its first tab open, as the user would find it.
        FrmCallPlugin(h, "run_tab_first", "");
    } else if (std::strcmp(plugin.module, "promodesk") == 0) {
        FrmCallPlugin(h, "onposition", position);
        FrmCallPlugin(h, "onsize", size);
        FrmCallPlugin(h, "transparent", "");
    }
}

void Host::Broadcast(const char* cmd, const char* arg) {
    // Not only the hosted plug-ins: the chat plug-in, which the buddy list creates, needs them too.
    FrmBroadcast(cmd, arg);
}

void Host::ReleasePlugins() {
    // The reverse of creation: dockyard, which holds children of its own, goes last.
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) {
        if (!it->handle) continue;
        FrmUnadviseCallback(it->handle, &PluginCallback);
        FrmReleasePlugin(it->handle);
        it->handle = nullptr;
    }
}

void Host::ShowInArea(_HPLUGIN* h, bool show) {
    if (!h || !h->hWnd || !::IsWindow(h->hWnd)) return;
    ::ShowWindow(h->hWnd, show ? SW_SHOW : SW_HIDE);
    if (show) ::SetWindowPos(h->hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void Host::ShowHostView(bool show) { ShowInArea(Plugin("promodesk"), show); }

const HostTab* Host::FindHostTab(LPARAM tab) const {
    for (const HostTab& t : kHostTabs)
        if (t.tab == tab) return Plugin(t.module) ? &t : nullptr;
    return nullptr;
}

void Host::OpenHostTab(LPARAM tab) {
    const HostTab* t = FindHostTab(tab);
    if (!t) return;
    _HPLUGIN* plugin = Plugin(t->module);
    switch (t->view) {
        case TabView::kInArea: ShowInArea(plugin, true); break;
        case TabView::kOwnWindow: FrmCallPlugin(plugin, "showplugin", ""); break;
        case TabView::kBuiltinPage: {
            // The page shows in the marketing window, a top-level window of its own.
            const std::string code = std::to_string(t->builtinCall);
            FrmCallPlugin(plugin, "biultincall_startup", code.c_str());
            break;
        }
        case TabView::kNone: break;
    }
}

void Host::LeaveHostTab(LPARAM tab) {
    // A top-level window of its own stays until its user closes it: the mail manager's, the
    // buddy list's and the marketing window that shows the business applications.
    const HostTab* t = FindHostTab(tab);
    if (t && t->view == TabView::kInArea) ShowInArea(Plugin(t->module), false);
}

int Host::OnPluginNotify(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*) {
    switch (msg) {
        case TMSG_HOST_QUERY: {
            const char* what = reinterpret_cast<const char*>(wParam);
            int* out = reinterpret_cast<int*>(lParam);
            if (!what || !out) break;
            if (std::strcmp(what, "get_plg_wid") == 0) *out = ViewArea().Width();
            else if (std::strcmp(what, "get_plg_hei") == 0) *out = ViewArea().Height();
            break;
        }
        case TMSG_HOST_REQUEST:
            if (wParam == 0) OpenHostTab(lParam);
            else if (wParam == 2) LeaveHostTab(lParam);
            break;
        case TMSG_HOST_QUICKSTART: {
            _HPLUGIN* promodesk = Plugin("promodesk");
            if (promodesk && lParam >= kFirstBuiltinCall && lParam <= kLastBuiltinCall) {
                ShowHostView(true);
                const std::string code = std::to_string(lParam);
                FrmCallPlugin(promodesk, "biultincall_startup", code.c_str());
            }
            break;
        }
        case TMSG_MKT_UNREAD:
            if (_HPLUGIN* dockyard = Plugin("dockyard")) {
                const std::string count = std::to_string(static_cast<int>(wParam));
                FrmCallPlugin(dockyard, "mktprdpendcountchange", count.c_str());
            }
            if (main_) main_->SetUnreadReviews(static_cast<int>(wParam));
            break;
        case TMSG_PENDING_ADDED:
            pendingFriends_.insert(static_cast<int>(wParam));
            ShowPending();
            break;
        case TMSG_CHAT_SHOWN:
            pendingFriends_.erase(static_cast<int>(wParam));
            ShowPending();
            break;
        case TMSG_PENDING_CLEARED:
            // The notifier lists nobody now: there is nothing left for the indicator to show.
            pendingFriends_.clear();
            ShowPending();
            break;
        case TMSG_MKT_RELOGIN:
            // Not inside the plug-in's call: the session and its plug-ins end first.
            if (main_) ::PostMessageA(main_->GetSafeHwnd(), WM_LMR_RELOGIN, 0, 0);
            break;
        default:
            break;
    }
    return 0;
}

void Host::OnNetworkEvent(int type, int reason) {
    if (state_ != HostState::kSignedIn) return;
    if (type == TNW_EVENT_INDUSTRY_CHANGED) {
        // The user's industry groups changed: the plug-ins that list groups read them again.
        for (const char* module : {"promodesk", "palbook"})
            if (_HPLUGIN* h = Plugin(module)) FrmCallPlugin(h, "updategroup", "");
        return;
    }
    if (type != TNW_EVENT_LOGOUT) return;
    const bool elsewhere = reason == TNW_LOGOUT_SIGNED_IN_ELSEWHERE;
    Broadcast("offline", "");
    if (main_) main_->SetStatus(elsewhere ? "已离线：您的账号已在别处登录" : "已离线：与服务器的连接已断开");
    OfferRelogin(elsewhere);
}

void Host::OfferRelogin(bool signedInElsewhere) {
    if (reloginOffered_ || !main_ || !main_->GetSafeHwnd()) return;
    reloginOffered_ = true;
    // The main marketing window, once opened, asks itself when the marketing engine reports the
    // loss; a second box for the same loss would only ask twice.
    if (::FindWindowA(nullptr, kMarketingTitle)) return;
    // The box's end activates its owner, the main window, over whatever the user was in (a chat):
    // declined, the user goes on there.
    const HWND before = ::GetForegroundWindow();
    int pressed = VNR_MSGBOX_CANCEL;
    VnrMessageBox(signedInElsewhere ? "您的账号已在别处登录\r\n是否立即退出重新登录"
                                    : "您已掉线，需重新登录\r\n是否立即退出重新登录",
                  1, main_.get(), nullptr, nullptr, &pressed);
    // Posted, as the marketing window's answer is: the session ends outside this handler.
    if (pressed == VNR_MSGBOX_OK && main_ && main_->GetSafeHwnd() && state_ == HostState::kSignedIn)
        ::PostMessageA(main_->GetSafeHwnd(), WM_LMR_RELOGIN, 0, 0);
    else if (before && ::IsWindow(before) && ::IsWindowVisible(before) && (!main_ || before != main_->GetSafeHwnd()))
        ::SetForegroundWindow(before);
}

void Host::OnAudit(int productId, bool passed) {
    // The product id rides in the argument itself, not as text.
    if (_HPLUGIN* promodesk = state_ == HostState::kSignedIn ? Plugin("promodesk") : nullptr)
        FrmCallPlugin(promodesk, passed ? "auditpass" : "auditreject",
                      reinterpret_cast<const char*>(static_cast<intptr_t>(productId)));
}

void Host::ShowMarket() {
    _HPLUGIN* promodesk = Plugin("promodesk");
    if (!promodesk) return;
    // "showmarket" brings back the marketing window the user opened before; before there is one,
    // the search page, whose products the reviews are about, opens it.
    FrmCallPlugin(promodesk, "showmarket", "");
    const HWND shown = ::FindWindowA(nullptr, kMarketingTitle);
    if (!shown || !::IsWindowVisible(shown)) {
        ShowHostView(true);
        FrmCallPlugin(promodesk, "biultincall_startup", "30000");
    }
}

void Host::OnPendingPointer(bool inside, POINT at) {
    const std::string text = std::to_string(inside ? kPendingPointerIn : kPendingPointerOut) + ";" +
                             std::to_string(at.x) + ";" + std::to_string(at.y);
    // The application manager passes it to the host plug-in applications it opened; the buddy
    // list this host made itself hears it directly.
    if (_HPLUGIN* promodesk = Plugin("promodesk")) FrmCallPlugin(promodesk, "apmcallapp", text.c_str());
    if (_HPLUGIN* palbook = Plugin("palbook")) FrmCallPlugin(palbook, "promsgapmcall", text.c_str());
}

void Host::ShowPending() {
    if (main_) main_->SetPendingCount(static_cast<int>(pendingFriends_.size()));
}

void Host::OnBackgroundChanged() {
    if (!main_ || !main_->GetSafeHwnd()) return;
    char background[260] = {};
    main_->GetCurrentBg(background, sizeof(background));
    for (HostedPlugin& plugin : plugins_) {
        if (!plugin.handle) continue;
        FrmSet(plugin.handle, "parentbg", background);
        FrmCallPlugin(plugin.handle, "transparent", "");
    }
    Broadcast("promsgbkgndchange", "");
}

void Host::EndSession() {
    if (state_ != HostState::kSignedIn && !main_) return;
    ReleaseAddressBook();
    Broadcast("proexit", "");
    ReleasePlugins();
    // The last rows the chats wrote (held texts of a stopped chat) while the user's folder is known.
    WriteKeptHistoryRows();
    if (warden_) warden_->Stop();
    warden_.reset();
    if (networkAdvised_) TNW_SetCallback(nullptr, this);
    networkAdvised_ = false;
    TNW_Logout();
    if (main_) {
        if (main_->GetSafeHwnd()) main_->DestroyWindow();
        // The window may be inside one of its own handlers: the object goes later.
        retiredMain_ = std::move(main_);
    }
    sessionId_.clear();
    userId_ = 0;
    pendingFriends_.clear();
}

void Host::ReleaseAddressBook() {
    addrBookTaken_ = true;
    if (!addrBook_) return;
    if (addrBook_->hWnd) ::ShowWindow(addrBook_->hWnd, SW_HIDE);
    FrmReleasePlugin(addrBook_);
    addrBook_ = nullptr;
}

void Host::Relogin() {
    if (state_ != HostState::kSignedIn) return;
    AskToEnd(SessionEnd::kRelogin);
}

void Host::AskToEnd(SessionEnd end) {
    // A second end while a window's question is open waits for that answer.
    if (askingToClose_) return;
    // An end a window kept back before is over: the windows are asked again, for this one.
    heldEnd_ = SessionEnd::kNone;
    if (!MayEndSession(end == SessionEnd::kRelogin)) return;
    if (end == SessionEnd::kQuit) return Quit(0, "its user quit");
    EndSession();
    ShowSignIn();
    if (login_) login_->ShowMessage("请重新登录", false);
}

void Host::ShowPlugin(const char* module) {
    if (_HPLUGIN* h = Plugin(module)) {
        FrmCallPlugin(h, "showplugin", "");
    } else if (main_) {
        const std::string text = std::string("未找到模块：") + module;
        main_->SetStatus(text.c_str());
    }
}

void Host::OpenPoster() {
    using PosterFn = int(__stdcall*)(const char*);
    if (!poster_ && ModuleExists("Poster")) poster_ = LoadLibraryA("Poster");
    FARPROC fn = poster_ ? GetProcAddress(poster_, "Poster") : nullptr;
    if (!fn) {
        VnrMessageBox("没有找到群发帖子模块（Poster）", 0, main_.get(), nullptr, nullptr, nullptr);
        return;
    }
    reinterpret_cast<PosterFn>(fn)(sessionId_.c_str());
}

namespace {
struct LargestChild {
    HWND parent;
    HWND found;
    long area;
};
BOOL CALLBACK NoteLargestChild(HWND child, LPARAM data) {
    auto* note = reinterpret_cast<LargestChild*>(data);
    if (::GetParent(child) != note->parent || !::IsWindowVisible(child)) return TRUE;
    RECT r{};
    ::GetClientRect(child, &r);
    const long area = static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    if (area > note->area) *note = {note->parent, child, area};
    return TRUE;
}
}  // namespace

// A press and release of a start page button at `centre`, as a person's click; false when the
// marketing window shows no page.
bool Host::PressStartPageButton(HWND marketing, POINT centre) {
    LargestChild note{marketing, nullptr, 0};
    ::EnumChildWindows(marketing, NoteLargestChild, reinterpret_cast<LPARAM>(&note));
    if (!note.found) return false;
    const LPARAM at = MAKELPARAM(centre.x, centre.y);
    ::SendMessageA(note.found, WM_MOUSEMOVE, 0, at);
    ::SendMessageA(note.found, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(note.found, WM_LBUTTONUP, 0, at);
    return true;
}

bool Host::PressIn(HWND top, POINT client) {
    HWND target = top;
    POINT at = client;
    for (;;) {
        HWND child = ::ChildWindowFromPointEx(target, at, CWP_SKIPINVISIBLE);
        if (!child || child == target) break;
        ::ClientToScreen(target, &at);
        ::ScreenToClient(child, &at);
        target = child;
    }
    if (target == top && !::IsWindowVisible(top)) return false;
    const LPARAM where = MAKELPARAM(at.x, at.y);
    ::SendMessageA(target, WM_MOUSEMOVE, 0, where);
    ::SendMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::SendMessageA(target, WM_LBUTTONUP, 0, where);
    return true;
}

void Host::SaveShot(HWND window, const char* file) {
    const std::string path = options_.screenshotDir + "/" + file;
    if (window && SaveWindowPng(window, path)) {
        std::printf("LMR: screenshot %s\n", path.c_str());
    } else {
        platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", path.c_str());
        exitCode_ = 1;
    }
}

namespace {

// The news release window: a visible top-level window of its size (768 x 518).
BOOL CALLBACK NoteReleaseWindow(HWND window, LPARAM data) {
    RECT r{};
    if (::IsWindowVisible(window) && ::GetWindowRect(window, &r) && r.right - r.left == 768 && r.bottom - r.top == 518) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

// The centre of icon `index` of the marketing panel's icon grid (cells of 82 with spacing 30 by
// 45 from (16, 38), as many columns as its width takes), in the panel's client coordinates.
POINT PanelIconCentre(HWND panel, int index) {
    RECT client{};
    ::GetClientRect(panel, &client);
    const int width = std::max(82, static_cast<int>(client.right) - 12 - 16);
    const int columns = std::max(1, (width + 30) / (82 + 30));
    return POINT{16 + (index % columns) * 112 + 41, 38 + (index / columns) * 127 + 41};
}

// The introduction pages' release button, in the main window's client coordinates: the page
// fills the panel at the top of the page area (114).
constexpr POINT kIntroReleaseButton = {322, 114 + 432};
// The news panel's information-check button, (37, 415)-(176, 464) of its service pane at 679 of
// the panel; it opens the news result list.
constexpr POINT kNewsCheckButton = {679 + 106, 114 + 439};
constexpr const char* kNewsResultsTitle = "新闻营销处理结果";

}  // namespace

bool Host::BrandStep(_HPLUGIN* marketing, HWND shown) {
    switch (brandStep_++) {
        case 0:  // page 2, as the quick start's micro-blog item opens it
            FrmCallPlugin(marketing, "biultincall_startup", "30002");
            return true;
        case 1:  // its introduction page; the release button opens the compose page
            SaveShot(shown, "marketing_microblog.png");
            PressIn(shown, kIntroReleaseButton);
            return true;
        case 2:  // with an input program, its boxes are typed into as a user types
            SaveShot(shown, "mb_compose.png");
            composeTyped_ = ClickComposeBox(shown, 0);
            if (composeTyped_) return true;
            brandStep_ = 5;
            [[fallthrough]];
        case 5:  // page 3 through the marketing panel's news icon
            if (composeTyped_) SaveShot(shown, "typed_texts.png");
            if (!marketing->hWnd || !PressIn(marketing->hWnd, PanelIconCentre(marketing->hWnd, 3)))
                platform::Report(platform::ReportLevel::Warning, "the marketing panel's news icon could not be pressed");
            brandStep_ = 6;
            return true;
        case 3:  // typed once the click has given the compose box the focus, as a user waits for it
            TypeInFocus(composeBoxes_.front(), "Lumora V6 微博营销：新品上市 ABC-123！");
            if (composeBoxes_.size() < 2 || !ClickComposeBox(shown, 1)) brandStep_ = 5;
            return true;
        case 4:  // the contact form's name beside it
            TypeInFocus(composeBoxes_.back(), "张伟 Zhang Wei");
            return true;
        case 6:  // its introduction page; the release button asks the rights and opens the release window
            SaveShot(shown, "marketing_news.png");
            PressIn(shown, kIntroReleaseButton);
            return true;
        case 7: {
            HWND release = nullptr;
            ::EnumWindows(NoteReleaseWindow, reinterpret_cast<LPARAM>(&release));
            if (release) {
                SaveShot(release, "news_release.png");
                ::ShowWindow(release, SW_HIDE);
            } else {
                platform::Report(platform::ReportLevel::Warning, "the news release window did not open");
            }
            // The service pane's check button beside the news page opens its result list.
            return PressIn(shown, kNewsCheckButton);
        }
        case 8:
            TakePageWindow(kNewsResultsTitle, "news_results.png", "the news result list did not open");
            return false;
        default:
            return false;
    }
}

ShotInput* Host::Input() {
    if (options_.shotInput.empty()) return nullptr;
    if (!input_) input_ = std::make_unique<ShotInput>(options_.shotInput);
    return input_->Running() ? input_.get() : nullptr;
}

namespace {

// The visible windows of a class under `parent`, top to bottom, then left to right.
struct WindowsOfClass {
    const char* cls;
    std::vector<HWND> found;
};
BOOL CALLBACK NoteWindowOfClass(HWND child, LPARAM data) {
    auto* note = reinterpret_cast<WindowsOfClass*>(data);
    char cls[64] = {};
    ::GetClassNameA(child, cls, sizeof cls);
    if (strcasecmp(cls, note->cls) == 0 && ::IsWindowVisible(child)) note->found.push_back(child);
    return TRUE;
}
std::vector<HWND> VisibleOfClass(HWND parent, const char* cls) {
    WindowsOfClass note{cls, {}};
    ::EnumChildWindows(parent, NoteWindowOfClass, reinterpret_cast<LPARAM>(&note));
    auto place = [](HWND h) {
        RECT r{};
        ::GetWindowRect(h, &r);
        return std::pair<long, long>(r.top, r.left);
    };
    std::stable_sort(note.found.begin(), note.found.end(), [&](HWND a, HWND b) { return place(a) < place(b); });
    return note.found;
}

POINT ScreenCentre(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The micro-blog compose page's box and the contact form's name beside it share this id.
constexpr int kComposeBox = 4001;
// A chat's toolbar button that opens the picture dialog, by its caption.
constexpr const char* kChatPictureButton = "图片";
// And the one that opens the screenshot tool; the tool's picture is waited for this many steps.
constexpr const char* kChatScreenshotButton = "截屏";
constexpr int kScreenshotWaits = 20;
constexpr const char* kOpenDialogTitle = "打开";

}  // namespace

bool Host::ClickComposeBox(HWND marketing, size_t which) {
    ShotInput* input = Input();
    if (!input) return false;
    if (which == 0) {
        composeBoxes_.clear();
        for (HWND edit : VisibleOfClass(marketing, "Edit"))
            if (::GetDlgCtrlID(edit) == kComposeBox) composeBoxes_.push_back(edit);
        // Leftmost the compose box, rightmost the contact form's name.
        auto left = [](HWND h) {
            RECT r{};
            ::GetWindowRect(h, &r);
            return r.left;
        };
        std::stable_sort(composeBoxes_.begin(), composeBoxes_.end(), [&](HWND a, HWND b) { return left(a) < left(b); });
        if (composeBoxes_.size() > 2) composeBoxes_.erase(composeBoxes_.begin() + 1, composeBoxes_.end() - 1);
    }
    if (which >= composeBoxes_.size()) {
        platform::Report(platform::ReportLevel::Warning, "the micro-blog compose box is not shown");
        return false;
    }
    return input->Click(ScreenCentre(composeBoxes_[which]));
}

void Host::TypeInFocus(HWND box, const char* text) {
    ShotInput* input = Input();
    if (!input || ::GetFocus() != box || !input->Type(text))
        platform::Report(platform::ReportLevel::Warning, "the click did not give the box the focus: nothing typed");
}

bool Host::ChatInputStep() {
    ShotInput* input = Input();
    _HPLUGIN* list = Plugin("palbook");
    if (!input || !chatFriend_ || !list || !list->hWnd) return false;
    switch (chatInputStep_++) {
        case 0: {  // the chat opened again, as a double click in the buddy list opens it
            constexpr UINT kBuddyListOpenChat = 3029;
            ::PostMessageA(list->hWnd, kBuddyListOpenChat, 0, chatFriend_);
            return true;
        }
        case 1: {  // its screenshot button, as a user takes a picture to paste
            char name[1024] = {};
            DM_GetFriendRealname(name, sizeof name, chatFriend_);
            chatWindow_ = ::FindWindowA(nullptr, name);
            const std::vector<HWND> edits =
                chatWindow_ && ::IsWindowVisible(chatWindow_) ? VisibleOfClass(chatWindow_, "RichEdit20A") : std::vector<HWND>{};
            if (edits.empty()) {
                platform::Report(platform::ReportLevel::Warning, "the chat did not open again");
                return false;
            }
            // The input is the lowest of its two rich edits.
            chatInput_ = edits.back();
            // The watchdog's screenshot tool opens over the screen; the watchdog draws the
            // selection and copies it (warden's unattended run).
            const RECT button = ShownControlRect(chatWindow_, kChatScreenshotButton);
            if (button.right <= button.left ||
                !input->Click(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2}))
                platform::Report(platform::ReportLevel::Warning, "the chat's screenshot button is not shown");
            return true;
        }
        case 2:  // once the tool has put its picture on the clipboard, a click in the input
            if (!::IsClipboardFormatAvailable(CF_BITMAP) && ++screenshotWaits_ < kScreenshotWaits) {
                --chatInputStep_;
                return true;
            }
            if (!::IsClipboardFormatAvailable(CF_BITMAP))
                platform::Report(platform::ReportLevel::Warning, "the screenshot tool put no picture on the clipboard");
            if (!input->Click(ScreenCentre(chatInput_)))
                platform::Report(platform::ReportLevel::Warning, "the chat's input could not be clicked");
            return true;
        case 3:  // Ctrl+V once the click has given the input the focus
            if (::GetFocus() != chatInput_ || !input->Press("ctrl+v"))
                platform::Report(platform::ReportLevel::Warning, "the picture could not be pasted into the chat");
            return true;
        case 4: {  // taken; then its picture button, which opens the open dialog
            SaveShot(chatWindow_, "chat_pasted_screenshot.png");
            const RECT button = ShownControlRect(chatWindow_, kChatPictureButton);
            if (button.right <= button.left ||
                !input->Click(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2})) {
                platform::Report(platform::ReportLevel::Warning, "the chat's picture button is not shown");
                chatInputStep_ = 7;
            }
            return true;
        }
        case 5: {  // the dialog is modal: this runs from its loop; a name typed into its name field
            const HWND dialog = ::FindWindowA(nullptr, kOpenDialogTitle);
            const std::vector<HWND> edits =
                dialog && ::IsWindowVisible(dialog) ? VisibleOfClass(dialog, "Edit") : std::vector<HWND>{};
            if (edits.empty() || !input->Click(ScreenCentre(edits.front())) || !input->Type("新品海报 2.png")) {
                platform::Report(platform::ReportLevel::Warning, "the open dialog did not open");
                chatInputStep_ = 7;
            }
            return true;
        }
        case 6: {  // taken, and left as a user leaves it
            SaveShot(::FindWindowA(nullptr, kOpenDialogTitle), "file_dialog.png");
            input->Press("Escape");
            return true;
        }
        case 7:
            if (chatWindow_ && ::IsWindow(chatWindow_)) ::PostMessageA(chatWindow_, WM_CLOSE, 0, 0);
            return true;
        default:
            return false;
    }
}

namespace {

struct ChildById {
    int id;
    HWND found;
};
BOOL CALLBACK NoteChildById(HWND child, LPARAM data) {
    auto* note = reinterpret_cast<ChildById*>(data);
    if (::GetDlgCtrlID(child) != note->id || !::IsWindowVisible(child)) return TRUE;
    note->found = child;
    return FALSE;
}

// Page 6's address edit and start button (in the page's client coordinates).
constexpr int kDiagnosisAddressEdit = 4065;
constexpr POINT kDiagnosisStartButton = {674, 128};

}  // namespace

bool Host::DiagnosisStep(_HPLUGIN* marketing, HWND shown) {
    switch (diagnosisStep_++) {
        case 0:  // page 6, as the quick start's website diagnosis item opens it
            FrmCallPlugin(marketing, "biultincall_startup", "30011");
            return true;
        case 1: {
            // The services' own host, with an ending the page accepts in its query: the domain
            // endpoint answers the host, which the diagnosis then runs for.
            char website[1024] = {};
            GetCfg("url_lumora_website", website, sizeof website);
            std::string address = website;
            if (address.rfind("http://", 0) == 0) address.erase(0, 7);
            address = address.substr(0, address.find('/')) + "/home/4?demo.cn";
            ChildById edit{kDiagnosisAddressEdit, nullptr};
            ::EnumChildWindows(shown, NoteChildById, reinterpret_cast<LPARAM>(&edit));
            if (edit.found) ::SetWindowTextA(edit.found, address.c_str());
            if (!edit.found || !PressStartPageButton(shown, kDiagnosisStartButton)) {
                platform::Report(platform::ReportLevel::Warning, "the website diagnosis could not be started");
                return false;
            }
            return true;
        }
        case 2:  // the diagnosis runs item by item
            return true;
        case 3:
            SaveShot(shown, "marketing_webcheck.png");
            return false;
        default:
            return false;
    }
}

// Saves and hides a top-level window of the marketing pages found by its caption; a warning
// when it did not open.
void Host::TakePageWindow(const char* title, const char* file, const char* missing) {
    const HWND window = ::FindWindowA(nullptr, title);
    if (!window || !::IsWindowVisible(window)) {
        platform::Report(platform::ReportLevel::Warning, "%s", missing);
        return;
    }
    const std::string path = options_.screenshotDir + "/" + file;
    if (SaveWindowPng(window, path)) {
        std::printf("LMR: screenshot %s\n", path.c_str());
    } else {
        platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", path.c_str());
        exitCode_ = 1;
    }
    ::ShowWindow(window, SW_HIDE);
}

namespace {

// Skinned windows cast their shadow this far around them (veneer's shadow window).
constexpr int kShadowMargin = 16;

// A control's rectangle in the buddy list window's skin layout ("client").
CRect BuddyListSkinRect(const char* control) {
    char theme[260] = "blue";
    GetTheme(theme, sizeof theme);
    POINT at{0, 0};
    SIZE size{0, 0};
    GetCtrlPos("client", control, &at, theme);
    GetCtrlSize("client", control, &size, theme);
    return CRect(at.x, at.y, at.x + size.cx, at.y + size.cy);
}

POINT ClientToScreenPoint(HWND window, POINT at) {
    ::ClientToScreen(window, &at);
    return at;
}

// The shown popup the buddy list window owns that is no layered shadow: the quick search's
// drop-down.
struct OwnedPopup {
    HWND owner;
    HWND found;
};
BOOL CALLBACK NoteOwnedPopup(HWND window, LPARAM data) {
    auto* note = reinterpret_cast<OwnedPopup*>(data);
    if (::GetWindow(window, GW_OWNER) != note->owner || !::IsWindowVisible(window) ||
        (::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED))
        return TRUE;
    note->found = window;
    return FALSE;
}

constexpr const char* kFindContactsTitle = "查找联系人";
// What the search edit is given, a character at a time: the edit leaves its first settle
// unanswered, the second finds the friends of Shenzhen companies.
constexpr const char* kSearchTyped[] = {"深", "圳"};
// The drop-down's first row, in its client coordinates (rows of 32 from 36).
constexpr POINT kDropDownFirstRow = {98, 52};
// The micro-blog compose page's members-only release button, from the page's upper box (the box
// at (10, 83) of the page, the button's centre at (582, 157)).
constexpr POINT kMbReleaseFromUpperBox = {572, 74};
// The message box VnrMessageBox shows (its window text) and the contact pop-up the micro-blog
// page opens from its used-up answer.
constexpr const char* kMessageBoxName = "__lmr_module_dialog_windows_name__";
constexpr const char* kMbContactTitle = "社交营销 微博发布 联系我们";

}  // namespace

void Host::SaveShadowedShot(HWND window, const char* file) {
    RECT area{};
    const std::string path = options_.screenshotDir + "/" + file;
    if (window && ::IsWindowVisible(window) && ::GetWindowRect(window, &area)) {
        ::InflateRect(&area, kShadowMargin, kShadowMargin);
        if (SaveScreenAreaPng(area, path)) {
            std::printf("LMR: screenshot %s\n", path.c_str());
            return;
        }
    }
    platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", path.c_str());
    exitCode_ = 1;
}

bool Host::BuddySearchStep() {
    ShotInput* input = Input();
    _HPLUGIN* palbook = Plugin("palbook");
    const HWND list = palbook ? palbook->hWnd : nullptr;
    if (!input || !list || !::IsWindow(list)) return false;
    switch (buddySearchStep_++) {
        case 0:  // the buddy list again, as the friends tab shows it
            FrmCallPlugin(palbook, "showplugin", "");
            return true;
        case 1: {  // a click into its search edit
            const CRect edit = BuddyListSkinRect("ed_search");
            if (!::IsWindowVisible(list) || edit.IsRectEmpty() ||
                !input->Click(ClientToScreenPoint(list, POINT{edit.left + 10, edit.CenterPoint().y}))) {
                platform::Report(platform::ReportLevel::Warning, "the buddy list's search edit could not be clicked");
                buddySearchStep_ = 5;
            }
            return true;
        }
        case 2:
        case 3:  // typed as a user types, a character at a time
            if (!input->Type(kSearchTyped[buddySearchStep_ - 3]))
                platform::Report(platform::ReportLevel::Warning, "nothing could be typed into the search edit");
            return true;
        case 4: {  // the drop-down with its shadow over the edit, then its first row chosen
            OwnedPopup note{list, nullptr};
            ::EnumWindows(NoteOwnedPopup, reinterpret_cast<LPARAM>(&note));
            if (!note.found) {
                platform::Report(platform::ReportLevel::Warning, "the quick search's drop-down did not open");
                return true;
            }
            RECT area{}, dropDown{};
            ::GetWindowRect(list, &area);
            ::GetWindowRect(note.found, &dropDown);
            ::InflateRect(&dropDown, kShadowMargin, kShadowMargin);
            ::UnionRect(&area, &area, &dropDown);
            const std::string path = options_.screenshotDir + "/search_dropdown.png";
            if (SaveScreenAreaPng(area, path)) {
                std::printf("LMR: screenshot %s\n", path.c_str());
            } else {
                platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", path.c_str());
                exitCode_ = 1;
            }
            input->Click(ClientToScreenPoint(note.found, kDropDownFirstRow));
            return true;
        }
        case 5: {  // its find button, laid out 5 pixels above the window's bottom
            CRect find = BuddyListSkinRect("btn_frd_add");
            RECT client{};
            ::GetClientRect(list, &client);
            find.MoveToY(client.bottom - 5 - find.Height());
            if (find.IsRectEmpty() || !input->Click(ClientToScreenPoint(list, find.CenterPoint())))
                platform::Report(platform::ReportLevel::Warning, "the buddy list's find button could not be clicked");
            return true;
        }
        case 6: {  // find contacts with its shadow; hidden again with the buddy list
            const HWND find = ::FindWindowA(nullptr, kFindContactsTitle);
            if (find && ::IsWindowVisible(find)) {
                SaveShadowedShot(find, "find_contacts.png");
                ::ShowWindow(find, SW_HIDE);
            } else {
                platform::Report(platform::ReportLevel::Warning, "find contacts did not open from its button");
            }
            ::ShowWindow(list, SW_HIDE);
            return true;
        }
        default:
            return false;
    }
}

bool Host::ContactPopupStep(_HPLUGIN* marketing, HWND shown) {
    ShotInput* input = Input();
    if (!input) return false;
    switch (contactPopupStep_++) {
        case 0:  // the micro-blog page again (page 2), as the quick start's item opens it
            FrmCallPlugin(marketing, "biultincall_startup", "30002");
            return true;
        case 1:
        case 2: {  // its compose page (from the introduction's release button when that shows)
            const std::vector<HWND> boxes = VisibleOfClass(shown, "Edit");
            const auto upper = std::find_if(boxes.begin(), boxes.end(), [](HWND h) { return ::GetDlgCtrlID(h) == kComposeBox; });
            if (upper == boxes.end()) {
                if (contactPopupStep_ == 2 && PressIn(shown, kIntroReleaseButton)) return true;
                platform::Report(platform::ReportLevel::Warning, "the micro-blog compose page did not open");
                return false;
            }
            mbUpperBox_ = *upper;
            contactPopupStep_ = 3;
            // Its members-only box needs a text to send: typed where it has none.
            if (::GetWindowTextLengthA(mbUpperBox_) > 0) {
                contactPopupStep_ = 5;
                return ContactPopupStep(marketing, shown);
            }
            input->Click(ScreenCentre(mbUpperBox_));
            return true;
        }
        case 3:
            TypeInFocus(mbUpperBox_, "新品上市，欢迎来电咨询");
            contactPopupStep_ = 5;
            return true;
        case 5: {  // its release button: the allowance is used up, and the box offers "联系我们"
            RECT box{};
            ::GetWindowRect(mbUpperBox_, &box);
            if (!input->Click(POINT{box.left + kMbReleaseFromUpperBox.x, box.top + kMbReleaseFromUpperBox.y}))
                platform::Report(platform::ReportLevel::Warning, "the micro-blog release button could not be clicked");
            return true;
        }
        case 6: {  // from the box's modal loop: its "联系我们" button
            const HWND hwnd = ::FindWindowA(nullptr, kMessageBoxName);
            auto* box = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(hwnd));
            if (!box || !::IsWindowVisible(hwnd)) {
                platform::Report(platform::ReportLevel::Warning, "the micro-blog release answered without the used-up box");
                return false;
            }
            SaveShot(hwnd, "contact_offer.png");
            input->Click(ClientToScreenPoint(hwnd, box->m_btnOk.GetRect().CenterPoint()));
            return true;
        }
        case 7: {
            const HWND popup = ::FindWindowA(nullptr, kMbContactTitle);
            if (popup && ::IsWindowVisible(popup)) {
                SaveShot(popup, "pop_contact.png");
                ::ShowWindow(popup, SW_HIDE);
            } else {
                platform::Report(platform::ReportLevel::Warning, "the contact pop-up did not open from the box's button");
            }
            return false;
        }
        default:
            return false;
    }
}

void Host::CaptureAndFinish() {
    if (options_.screenshotDir.empty()) return;
    const bool signedIn = main_ && main_->GetSafeHwnd();
    HWND window = signedIn ? main_->GetSafeHwnd() : (login_ ? login_->GetSafeHwnd() : nullptr);
    if (window) ::KillTimer(window, kCaptureTimer);
    // The buddy list's own window stands over the main window: it is taken first, then hidden,
    // and the main window is taken once it has been drawn again.
    _HPLUGIN* buddies = signedIn && !buddyListTaken_ ? Plugin("palbook") : nullptr;
    if (buddies && buddies->hWnd && ::IsWindowVisible(buddies->hWnd)) {
        buddyListTaken_ = true;
        const std::string buddyPath = options_.screenshotDir + "/buddy_list.png";
        if (SaveWindowPng(buddies->hWnd, buddyPath)) {
            std::printf("LMR: screenshot %s\n", buddyPath.c_str());
        } else {
            platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", buddyPath.c_str());
            exitCode_ = 1;
        }
        ::ShowWindow(buddies->hWnd, SW_HIDE);
        main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
        return;
    }
    if (signedIn && buddyListTaken_ && BuddySearchStep()) {
        main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
        return;
    }
    // A chat with the first friend of the default group is opened as a double click in the
    // buddy list opens it (the list's open-chat message), taken, and closed again.
    _HPLUGIN* list = signedIn && !chatTaken_ ? Plugin("palbook") : nullptr;
    if (list && list->hWnd && !chatFriend_) {
        std::set<int> friends;
        DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
        if (!friends.empty()) {
            chatFriend_ = *friends.begin();
            constexpr UINT kBuddyListOpenChat = 3029;  // wParam 0, lParam the friend id
            ::PostMessageA(list->hWnd, kBuddyListOpenChat, 0, chatFriend_);
            main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
            return;
        }
        chatTaken_ = true;  // no friend to chat with
    }
    if (list && chatFriend_) {
        chatTaken_ = true;
        char name[1024] = {};
        DM_GetFriendRealname(name, sizeof name, chatFriend_);
        const HWND chat = ::FindWindowA(nullptr, name);
        const std::string chatPath = options_.screenshotDir + "/chat_window.png";
        if (chat && ::IsWindowVisible(chat) && SaveWindowPng(chat, chatPath)) {
            std::printf("LMR: screenshot %s\n", chatPath.c_str());
            ::PostMessageA(chat, WM_CLOSE, 0, 0);
        } else {
            platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", chatPath.c_str());
            exitCode_ = 1;
        }
        main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
        return;
    }
    // The chat history viewer, opened as the buddy list's history button opens it (the
    // conversation with nobody: the contact pane with the default section), taken and hidden.
    _HPLUGIN* palbook = signedIn && buddyListTaken_ && !historyTaken_ ? Plugin("palbook") : nullptr;
    if (palbook && palbook->hWnd && !historyShown_) {
        historyShown_ = true;
        ::SendMessageA(palbook->hWnd, kShowHistoryMessage, 0, 0);
        main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
        return;
    }
    if (palbook) {
        historyTaken_ = true;
        const HWND viewer = ::FindWindowA(nullptr, kHistoryTitle);
        if (viewer && ::IsWindowVisible(viewer)) {
            SaveShadowedShot(viewer, "history.png");
            ::ShowWindow(viewer, SW_HIDE);
            main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
            return;
        }
    }
    // The mail manager is opened as its button does, taken once it has shown its first page,
    // and hidden again.
    _HPLUGIN* mail = signedIn && !mailTaken_ ? Plugin("letterbox") : nullptr;
    if (mail && !mailShown_) {
        mailShown_ = true;
        FrmCallPlugin(mail, "showplugin", "");
        if (mail->hWnd) {
            main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
            return;
        }
    }
    if (mail && mail->hWnd && ::IsWindowVisible(mail->hWnd)) {
        mailTaken_ = true;
        const std::string mailPath = options_.screenshotDir + "/mail_manager.png";
        if (SaveWindowPng(mail->hWnd, mailPath)) {
            std::printf("LMR: screenshot %s\n", mailPath.c_str());
        } else {
            platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", mailPath.c_str());
            exitCode_ = 1;
        }
        ::ShowWindow(mail->hWnd, SW_HIDE);
        main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
        return;
    }
    // The address book is opened as the composer's recipient picker opens it, taken once its
    // groups have come, then released.
    if (signedIn && !addrBookTaken_ && !addrBook_) {
        addrBook_ = ModuleExists("rolodex") ? FrmCreatePlugin("rolodex", "TPlgUserMgr", nullptr, main_->GetSafeHwnd())
                                            : nullptr;
        if (addrBook_) FrmCallPlugin(addrBook_, "showplugin", "1");
        if (addrBook_ && addrBook_->hWnd) {
            main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
            return;
        }
        ReleaseAddressBook();  // no module or no window: nothing to take
    }
    if (addrBook_) {
        if (::IsWindowVisible(addrBook_->hWnd)) {
            const std::string bookPath = options_.screenshotDir + "/address_book.png";
            if (SaveWindowPng(addrBook_->hWnd, bookPath)) {
                std::printf("LMR: screenshot %s\n", bookPath.c_str());
            } else {
                platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", bookPath.c_str());
                exitCode_ = 1;
            }
        }
        ReleaseAddressBook();
        main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
        return;
    }
    // The marketing panel is shown in the plug-in area and its main window opened as the quick
    // start's search item does; the main window is taken and hidden, and the host window (with
    // the panel) is taken next.
    _HPLUGIN* marketing = signedIn && !marketingTaken_ ? Plugin("promodesk") : nullptr;
    if (marketing && !marketingShown_) {
        marketingShown_ = true;
        ShowHostView(true);
        FrmCallPlugin(marketing, "biultincall_startup", "30000");
        const HWND opened = ::FindWindowA(nullptr, kMarketingTitle);
        if (opened && ::IsWindowVisible(opened)) {
            main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
            return;
        }
        marketing = nullptr;  // a module without the window: nothing to take
    }
    if (marketing) {
        const HWND shown = ::FindWindowA(nullptr, kMarketingTitle);
        if (shown && ::IsWindowVisible(shown)) {
            // The start page first; its effect button's published-sites window, then its results
            // button's result list; the trade page (page 1), its compose page, result list and
            // platform management window; then the business-applications page (page 4) as the
            // quick start's item opens it, the marketing-index check (page 5) and the micro-blog
            // and news pages. The window is hidden after the last.
            if (marketingWnd_ && !websTaken_) {
                websTaken_ = true;
                TakePageWindow(kReleaseWebsTitle, "release_webs.png", "the published-sites window did not open (no search item?)");
                if (PressStartPageButton(shown, kResultsButtonCentre)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
            }
            if (marketingWnd_ && !resultsTaken_) {
                resultsTaken_ = true;
                TakePageWindow(kResultListTitle, "search_results.png", "the result list did not open");
                if (PressStartPageButton(shown, kComposeButtonCentre)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
            }
            if (marketingWnd_ && !searchComposeTaken_) {
                searchComposeTaken_ = true;
                TakePageWindow(kSearchComposeTitle, "search_compose.png", "the search compose page did not open");
                // The trade page (page 1) next, as the quick start's trade item opens it.
                FrmCallPlugin(marketing, "biultincall_startup", "30001");
                main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
                return;
            }
            if (marketingWnd_ && !tradeTaken_) {
                tradeTaken_ = true;
                const std::string tradePath = options_.screenshotDir + "/marketing_trade.png";
                if (SaveWindowPng(shown, tradePath)) {
                    std::printf("LMR: screenshot %s\n", tradePath.c_str());
                } else {
                    platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written",
                                     tradePath.c_str());
                    exitCode_ = 1;
                }
                if (PressStartPageButton(shown, kComposeButtonCentre)) {
                    main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
                    return;
                }
            }
            if (marketingWnd_ && !composeTaken_) {
                composeTaken_ = true;
                TakePageWindow(kTradeComposeTitle, "trade_compose.png", "the trade compose page did not open");
                if (PressStartPageButton(shown, kResultsButtonCentre)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
            }
            if (marketingWnd_ && !tradeResultsTaken_) {
                tradeResultsTaken_ = true;
                TakePageWindow(kTradeResultsTitle, "trade_results.png", "the trade result list did not open");
                if (PressStartPageButton(shown, kPlatformButtonCentre)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
            }
            if (marketingWnd_ && !platformsTaken_) {
                platformsTaken_ = true;
                TakePageWindow(kPlatformManagerTitle, "platform_manager.png",
                               "the platform management window did not open");
                marketingAppsShown_ = true;
                FrmCallPlugin(marketing, "biultincall_startup", "30003");
                main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
                return;
            }
            // After the marketing-index check: the website diagnosis run to its grade, then the
            // micro-blog and news pages.
            if (diagnosisStep_ > 0) {
                if (DiagnosisStep(marketing, shown)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
                diagnosisStep_ = -1;
                if (BrandStep(marketing, shown)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
            }
            // After the business-applications page: the micro-blog and news pages, step by step.
            if (brandStep_ > 0) {
                if (BrandStep(marketing, shown) || ContactPopupStep(marketing, shown)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
                marketingTaken_ = true;
                ::ShowWindow(shown, SW_HIDE);
                main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
                return;
            }
            const std::string marketingPath =
                options_.screenshotDir + (checkRunShown_        ? "/marketing_check_result.png"
                                          : marketingCheckShown_ ? "/marketing_check.png"
                                          : marketingAppsShown_ ? "/marketing_apps.png"
                                                                : "/marketing.png");
            if (SaveWindowPng(shown, marketingPath)) {
                std::printf("LMR: screenshot %s\n", marketingPath.c_str());
            } else {
                platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written",
                                 marketingPath.c_str());
                exitCode_ = 1;
            }
            if (!marketingAppsShown_) {
                if (PressStartPageButton(shown, kEffectButtonCentre)) {
                    marketingWnd_ = shown;
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
                marketingAppsShown_ = true;
                FrmCallPlugin(marketing, "biultincall_startup", "30003");
            } else if (!marketingCheckShown_) {
                marketingCheckShown_ = true;
                FrmCallPlugin(marketing, "biultincall_startup", "30010");
            } else if (!checkRunShown_) {
                // The summary's check button: the check runs against the services.
                checkRunShown_ = true;
                if (PressIn(shown, kCheckButtonInWindow)) {
                    main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                    return;
                }
            } else if (diagnosisStep_ == 0 && DiagnosisStep(marketing, shown)) {
                main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
                return;
            } else if (BrandStep(marketing, shown)) {
                main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
                return;
            } else {
                marketingTaken_ = true;
                ::ShowWindow(shown, SW_HIDE);
            }
            main_->SetTimer(kCaptureTimer, kCaptureDelayMs, nullptr);
            return;
        }
        marketingTaken_ = true;
    }
    // With an input program: a chat with the screenshot tool's picture pasted into its input,
    // and the open dialog its picture button opens.
    if (signedIn && ChatInputStep()) {
        main_->SetTimer(kCaptureTimer, kMailCaptureDelayMs, nullptr);
        return;
    }
    const std::string path = options_.screenshotDir + (signedIn ? "/main_window.png" : "/signin.png");
    if (window && SaveWindowPng(window, path)) {
        std::printf("LMR: screenshot %s\n", path.c_str());
        if (signedIn && ModuleExists("Poster")) {
            // The posting wizard is modal: its capture runs from its loop and ends the run.
            std::fflush(stdout);
            main_->SetTimer(kPosterCaptureTimer, kCaptureDelayMs, nullptr);
            OpenPoster();
            // A module that shows no wizard (a stand-in) leaves the run to end here.
            if (!quit_) platform::Report(platform::ReportLevel::Warning, "the posting wizard ended before its screenshot");
        }
    } else {
        platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", path.c_str());
        exitCode_ = 1;
    }
    std::fflush(stdout);
    Quit(exitCode_, "the unattended run took its screenshots");
}

void Host::CapturePoster() {
    if (main_) ::KillTimer(main_->GetSafeHwnd(), kPosterCaptureTimer);
    const std::string path = options_.screenshotDir + "/poster_wizard.png";
    HWND wizard = ::FindWindowA("PosterForm", "Lumora");
    if (wizard && SaveWindowPng(wizard, path)) {
        std::printf("LMR: screenshot %s\n", path.c_str());
    } else {
        platform::Report(platform::ReportLevel::Error, "the screenshot %s could not be written", path.c_str());
        exitCode_ = 1;
    }
    std::fflush(stdout);
    // The quit ends the wizard's loop first, then the host's.
    Quit(exitCode_, "the unattended run took its screenshots");
}

// A close is a quit, whatever end was asked for before and kept back or refused.
void Host::OnMainWindowClose() { AskToEnd(SessionEnd::kQuit); }

void Host::OnEndSessionAnswer(bool goesOn) {
    const SessionEnd held = std::exchange(heldEnd_, SessionEnd::kNone);
    if (!goesOn || held == SessionEnd::kNone) return;
    if (held == SessionEnd::kRelogin) Relogin();
    else OnMainWindowClose();
}

// The program's other windows are asked first, as a desktop asks them before the session ends:
// one holding unsaved work (the mail composer) may ask its user and keep the session. Such a
// window is told the main window (wParam), to which it answers WM_ENDSESSION once its work is
// saved (the end goes on) or the end is refused.
bool Host::MayEndSession(bool relogin) {
    // A second end while a window's question is open waits for that answer.
    if (askingToClose_) return false;
    askingToClose_ = true;
    struct Asked {
        bool& flag;
        ~Asked() { flag = false; }
    } asked{askingToClose_};
    const HWND self = main_ ? main_->GetSafeHwnd() : nullptr;
    for (HWND hwnd : ShownWindows())
        if (hwnd != self && ::IsWindow(hwnd) &&
            !::SendMessageA(hwnd, WM_QUERYENDSESSION, reinterpret_cast<WPARAM>(self),
                            ENDSESSION_CLOSEAPP | (relogin ? ENDSESSION_LOGOFF : 0))) {
            heldEnd_ = relogin ? SessionEnd::kRelogin : SessionEnd::kQuit;
            return false;
        }
    // Texts the chats have shown but the history could not store (a full disk): one more try, and
    // the user decides when they are still only in memory, which the program's end loses.
    const int unstored = WriteKeptHistoryRows();
    if (unstored <= 0) return true;
    char text[512];
    std::snprintf(text, sizeof text,
                  relogin ? "还有%d条聊天记录未能保存到本机，程序退出后将丢失。\r\n是否仍要重新登录?"
                          : "还有%d条聊天记录未能保存到本机，退出后将丢失。\r\n是否仍要退出?",
                  unstored);
    int pressed = VNR_MSGBOX_CANCEL;
    VnrMessageBox(text, 1, main_.get(), nullptr, nullptr, &pressed);
    return pressed == VNR_MSGBOX_OK;
}

// Nobody sees the windows or can answer them: the session ends as a quit does, each window keeping
// its work without a question, and the program ends. The display is not touched again (every
// display call is a no-op now).
void Host::OnDisplayLost() {
    if (displayLost_) return;
    displayLost_ = true;
    std::fputs("LMR: the display is gone: the session ends without asking\n", stderr);
    std::fflush(stderr);
    EndWithoutAsking(1, "the display is gone");
}

// Asked to end (SIGTERM: freshen's 立即更新 before it replaces the program's files, the desktop
// session's end): the end nobody is asked about, as when the display went, so typed mail is kept
// on disk and sent as a draft, and the program ends at once rather than waiting for answers the
// one asking does not wait for. Killed instead, the client lost what its windows held typed.
void Host::OnTerminateRequest() {
    if (quit_) return;
    std::fputs("LMR: asked to end (SIGTERM): the session ends as a quit does, without asking\n", stderr);
    std::fflush(stderr);
    EndWithoutAsking(0, "asked to end by SIGTERM (an upgrade, the session or another program)");
}

void Host::EndWithoutAsking(int code, const char* why) {
    // First: it ends every modal loop at once (each posts it on to the one outside it), so that no
    // box can wait for an answer that will not come. The session ends in Shutdown.
    Quit(code, why);
    const HWND self = main_ ? main_->GetSafeHwnd() : nullptr;
    for (HWND hwnd : ShownWindows())
        if (hwnd != self && ::IsWindow(hwnd))
            ::SendMessageA(hwnd, WM_QUERYENDSESSION, reinterpret_cast<WPARAM>(self),
                           ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL);
}

void Host::ReportUnstoredTexts() {
    const int unstored = WriteKeptHistoryRows();
    if (unstored > 0)
        std::fprintf(stderr, "LMR: %d chat text(s) could not be stored in the history and are lost as the program ends\n",
                     unstored);
}

void Host::OnSignInWindowClose() { Quit(exitCode_, "the sign-in window was closed"); }

void Host::Quit(int code, const char* why) {
    exitCode_ = code;
    if (quit_) return;
    quit_ = true;
    SetEndReason(why);
    ::PostQuitMessage(code);
}

bool Host::OfferKeyToPlugins(MSG& msg) {
    // The plug-ins see keys first, as their editors need Enter, Esc and Ctrl chords. A plug-in
    // gets the loop's own record and empties it when it took the key, which it has then
    // dispatched: the key is handled once, by the first that takes it.
    if (msg.message < kFirstKeyMessage || msg.message > kLastKeyMessage) return false;
    const char* arg = reinterpret_cast<const char*>(&msg);
    const std::pair<const char*, const char*> offers[] = {{"dockyard", "onpretranslatemessage"},
                                                          {"promodesk", "pretranslatemessage"}};
    for (const auto& [module, command] : offers) {
        if (_HPLUGIN* plugin = Plugin(module)) FrmCallPlugin(plugin, command, arg);
        if (msg.message == WM_NULL) return true;
    }
    return false;
}

int Host::Run() {
    MSG msg;
    int got = 1;
    while (!quit_ && (got = ::GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        if (state_ == HostState::kSignedIn && OfferKeyToPlugins(msg)) continue;
        if (AfxPreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // A quit posted past Quit (a plug-in's, a library's) ends the run all the same: said too.
    if (!quit_) {
        quit_ = true;
        SetEndReason(got < 0 ? "its message loop failed" : "a quit posted past the host ended its message loop");
    }
    return exitCode_;
}

void Host::Shutdown() {
    if (state_ == HostState::kClosed && !configStarted_) return;
    platform::ui::SetDisplayLostHandler(nullptr, nullptr);
    SetTerminateRequest(nullptr);
    g_displayLostTarget = nullptr;
    const bool signedIn = state_ == HostState::kSignedIn || main_;
    EndSession();
    // The user was asked before the end; nobody was when the display went.
    if (signedIn) ReportUnstoredTexts();
    JoinSignIn();
    // An unanswered sign-in may have completed after the window went.
    if (TNW_IsLoggedIn()) TNW_Logout();
    if (login_ && login_->GetSafeHwnd()) login_->DestroyWindow();
    login_.reset();
    retiredMain_.reset();
    if (poster_) FreeLibrary(poster_);
    poster_ = nullptr;
    if (configStarted_) UnInitCfg();
    configStarted_ = false;
    state_ = HostState::kClosed;
}

}  // namespace lmr
