/*
 * Runs an upgrade from a hidden dialog whose window procedure is the hub: downloads, the worker
 * thread and the visible dialogs post messages to it, and the handlers start the next step. Modes
 * 0 and 1 ask the service for entries, fetch their packages, unpack them and replace the installed
 * files; mode 2 fetches and starts a full installer. Progress is stored through SetUpzipPrg, so a
 * later run can tell how far an earlier one came. One worker thread at a time unpacks or replaces,
 * sharing members with the window, so it must be joined before they change. End closes a run once.
 */
#include "programs/freshen/upgrade_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "corekit/markup.h"
#include "corekit/md5.h"
#include "platform/afx/msgbox.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/trace.h"
#include "platform/controls/progress.h"
#include "platform/ui/linux_extensions.h"
#include "programs/freshen/client_processes.h"
#include "programs/freshen/replace_files.h"

namespace upgrade {

namespace {

// Passed to each HttpFetch and handed back as lParam, because the four kinds of download report to
// one window with the same messages.
constexpr LPARAM kTagInfo = 1, kTagPackage = 2, kTagInstaller = 3, kTagInstallerMd5 = 4;
constexpr int kRetries = 5;
constexpr char kServerBusy[] = "服务器忙，请稍后再试。";
constexpr char kUpToDate[] = "版本已保持最新，无需升级。";

// "a/b.zip" gives "b.zip"; a url that ends in a slash or has none gives an empty string, which the
// download and install steps treat as no usable name.
std::string AfterLastSlash(const std::string& url) {
    const size_t cut = url.rfind('/');
    return cut == std::string::npos ? std::string() : url.substr(cut + 1);
}

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns an empty string when the file cannot be hashed. The buffer holds 32 hex digits and the
// closing null.
std::string FileMd5(const std::string& nativePath) {
    char digest[33] = {};
    if (corekit::CMd5Gen::GenMd5FromFile(platform::FromNativePath(nativePath).c_str(), digest) != 0) return {};
    return digest;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

platform::SpawnOptions NativeSpawn() {
    platform::SpawnOptions options;
    options.nativeText = true;
    return options;
}

// The engine keeps paths in native form. Calls in the Windows style get them through
// FromNativePath, while chmod, access and SpawnDetached take them as they are.
bool Exists(const std::string& nativePath) { return PathFileExistsA(platform::FromNativePath(nativePath).c_str()); }

// The windows each of the installation's running clients shows, each client's largest first:
// its main window, then the buddy list and the rest. Found through the display, which knows
// each window's process: the client is another program. Kept apart by client: several clients'
// main windows are alike, and a client's largest window is its own main window only.
ClientWindows ShownClientWindows(const std::string& programFolder) {
    ClientWindows clients;
    // Widened before multiplying: 50000 by 50000 is 2.5 billion, more than an int holds.
    auto area = [](const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); };
    for (int pid : ClientProcesses("LMR.exe", programFolder)) {
        std::vector<RECT> shown = platform::ui::ShownWindowsOfProcess(pid);
        // A client without a shown window adds no list, so the first element of every list
        // returned exists and is that client's largest window.
        if (shown.empty()) continue;
        std::stable_sort(shown.begin(), shown.end(), [&](const RECT& a, const RECT& b) { return area(a) > area(b); });
        clients.push_back(std::move(shown));
    }
    return clients;
}

}  // namespace

// The prompt and the progress dialog get a callback, not a list, so the clients' windows are
// looked up when a dialog is made and not when the run starts. The templates are registered here,
// ahead of Start, which creates the window from one of them.
CDlgMain::CDlgMain(int mode, UpgradePaths paths, EngineHooks hooks)
    : CDialog(IDD_UPG_MAIN, nullptr), mode_(mode), paths_(std::move(paths)), hooks_(std::move(hooks)) {
    RegisterUpgradeTemplates();
    prompt_.clientWindows = progress_.clientWindows = [this] { return ShownClientWindows(paths_.program); };
    baseline_ = LoadSysCfg(paths_);
    addresses_ = ReadUpgradeAddresses(paths_);
}

// The worker uses this object's members, and destroying a joinable std::thread terminates the
// program, so the thread is told to stop and joined before anything else goes.
CDlgMain::~CDlgMain() {
    cancel_ = true;
    JoinWorker();
    if (::IsWindow(m_hWnd)) DestroyWindow();
}

// Modeless: creating the window runs OnInitDialog, so the query or the installer download has been
// started when this returns. The rest of the run needs the caller's message loop.
BOOL CDlgMain::Start() { return Create(IDD_UPG_MAIN, nullptr); }

BOOL CDlgMain::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText("Lumora升级");
    // The window stays hidden; it serves as the target of the posted messages and the parent of
    // the dialogs.
    ShowWindow(SW_HIDE);
    MakeUpgradeFolders(paths_, true);
    if (mode_ == 0 || mode_ == 1) QueryUpgradeInfo();
    else if (mode_ == 2) DownloadInstaller();
    // Any other mode starts nothing and stays until ended from outside.
    return FALSE;
}

LRESULT CDlgMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_UPG_DL_DONE:
            // A completion still in the queue after its fetch was reset finds a null pointer here
            // and is dropped, so a finished step is not run twice or after End.
            if (lParam == kTagInfo && infoFetch_) OnUpgradeInfo(wParam == 1);
            else if (lParam == kTagPackage && packageFetch_) OnPackageDownloaded(wParam == 1);
            else if ((lParam == kTagInstaller && installerFetch_) || (lParam == kTagInstallerMd5 && installerMd5Fetch_))
                OnInstallerDownloaded(wParam == 1);
            return 0;
        case WM_UPG_DL_PROGRESS:
            if ((lParam == kTagPackage || lParam == kTagInstaller) && ::IsWindow(progress_.m_hWnd))
                progress_.SetProgress(static_cast<int>(wParam) / 10);
            return 0;
        case WM_UPG_DL_SPEED:
            if ((lParam == kTagPackage || lParam == kTagInstaller) && ::IsWindow(progress_.m_hWnd))
                progress_.SetSpeed(static_cast<int>(wParam));
            return 0;
        case WM_UPG_CHECK_CANCEL: End(); return 0;
        case WM_UPG_BUTTON1: RunUpgradeStep(); return 0;
        case WM_UPG_BUTTON2:
            // Hidden at once, since End may have to wait in JoinWorker until the worker notices
            // cancel_.
            if (::IsWindow(progress_.m_hWnd)) progress_.ShowWindow(SW_HIDE);
            End();
            return 0;
        case WM_UPG_UNZIP_DONE: OnUnpackDone(wParam == 1); return 0;
        case WM_UPG_UNZIP_PROGRESS:
            // Unpacking fills the first nine tenths of the bar and replacement the rest: 50 shows
            // as 45 and 100 as 90, where WM_UPG_REPLACE_PROGRESS carries on from 90.
            if (::IsWindow(progress_.m_hWnd)) progress_.SetProgress(static_cast<int>(wParam) * 9 / 10);
            return 0;
        case WM_UPG_DONE: OnUpgradeComplete(); return 0;
        case WM_UPG_COPY_FAILED:
            // Without the join worker_ stays joinable, and RunUpgradeStep would ignore the retry
            // button.
            JoinWorker();
            if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::UpdateFailed);
            SetUpzipPrg(paths_, kPrgDownloaded);  // the retry unpacks again
            return 0;
        case WM_UPG_REPLACE_PROGRESS: {
            // The last tenth of the bar: 0 gives 90, 50 gives 95 and 100 gives 100.
            const int position = static_cast<int>(wParam) / 10 + 90;
            PLATFORM_TRACE(diag, "npos:%d", position);
            if (::IsWindow(progress_.m_hWnd)) progress_.SetProgress(position);
            return 0;
        }
        default: return CDialog::WindowProc(message, wParam, lParam);
    }
}

// ---- the information request ------------------------------------------------------------------

void CDlgMain::ShowCheckDialog() {
    CloseCheckDialog();
    check_ = std::make_unique<CDlgCheck>(this);
    // Posted rather than called: End destroys this dialog, which must not happen inside its own
    // button handler.
    check_->observer = [this](UINT) { PostMessage(WM_UPG_CHECK_CANCEL, 0, 0); };
    check_->clientWindows = prompt_.clientWindows;
    if (check_->Create(IDD_UPG_CHECK, this)) check_->ShowWindow(SW_SHOW);
}

void CDlgMain::CloseCheckDialog() {
    if (!check_) return;
    // Cleared before the window goes, so that nothing the destruction sets off can report a
    // cancel.
    check_->observer = nullptr;
    check_->DestroyWindow();
    check_.reset();
}

void CDlgMain::QueryUpgradeInfo() {
    // Mode 1 asks the same question without showing a checking window.
    if (mode_ == 0) ShowCheckDialog();
    if (check_ && hooks_.checking) hooks_.checking(*check_);
    infoFetch_.reset();
    if (addresses_.infoUrl.empty()) {
        // No upgrade service is configured: nothing can be asked.
        PostMessage(WM_UPG_DL_DONE, 0, kTagInfo);
        // The message posted above is handled only after this method has returned, and the handler
        // ignores it unless infoFetch_ is set. This fetch is never started; it only lets the
        // failure through to OnUpgradeInfo.
        infoFetch_ = std::make_unique<HttpFetch>(m_hWnd, 0, 0, 0, kTagInfo);
        return;
    }
    infoFetch_ = std::make_unique<HttpFetch>(m_hWnd, WM_UPG_DL_DONE, 0, 0, kTagInfo);
    infoFetch_->SetMaxBody(kMaxUpgradeInfoBytes);
    // The local baseline goes into the query, so a baseline_ of 12 adds "?baseline=12". The empty
    // path means the reply is read from Body and not from a file.
    infoFetch_->Start(addresses_.infoUrl + "?baseline=" + std::to_string(baseline_), {}, kRetries, addresses_.caFile);
}

// Returns false only when a local debug flag is set (not negative) and differs from the one in the
// reply, which ends the run silently. A body that is no document or has no info element passes, so
// that ParseUpgradeInfo can judge it; "-1" takes that way.
bool CDlgMain::CheckDebugGate(const std::string& body) {
    corekit::CMarkup doc;
    if (!doc.SetDoc(body.c_str()) || !doc.FindElem() || !doc.FindChildElem("info")) return true;
    const int offered = std::atoi(doc.GetChildAttrib("debug").GetString());
    const int local = LocalDebugFlag(paths_);
    return local < 0 || local == offered;
}

void CDlgMain::OnUpgradeInfo(bool ok) {
    CloseCheckDialog();
    // The body is copied out before the fetch that owns it is reset.
    const std::string body = ok && infoFetch_ ? Trimmed(infoFetch_->Body()) : std::string();
    infoFetch_.reset();
    if (!ok) return ShowOutcome(kServerBusy);
    if (!CheckDebugGate(body)) return End();
    // A reply that is neither "-1" nor a document with entries (or one over the bounds of a
    // reply) ends the run with a message.
    const UpgradeInfo info = ParseUpgradeInfo(body, pending_);
    if (info == UpgradeInfo::UpToDate) return ShowOutcome(kUpToDate);
    if (info != UpgradeInfo::Entries) return ShowOutcome(kServerBusy);
    // DecidePendingEntries and OnUpgradeComplete rely on rising subver: the first cuts off a
    // leading run of entries, the second records the last one as installed.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const UpgradeEntry& a, const UpgradeEntry& b) { return a.subver < b.subver; });

    if (DecidePendingEntries(paths_, pending_)) {
        CString text;
        for (const UpgradeEntry& e : pending_) {
            text += e.udesc.c_str();
            text += "\r\n";
        }
        // Anything but IDOK ends the run.
        INT_PTR answer = IDCANCEL;
        if (hooks_.prompt) {
            answer = hooks_.prompt(text);
        } else {
            prompt_.SetText(text);
            prompt_.m_pParentWnd = this;
            answer = prompt_.DoModal();
        }
        if (answer != IDOK) return End();
        ShowUpgradeDialog();
        StartNextDownload();
        return;
    }
    // Nothing newer is offered, but the stored progress may show an earlier upgrade that did not
    // finish. The dialog then offers it, and its first button enters RunUpgradeStep, which goes on
    // from that progress.
    if (GetUpzipPrg(paths_) == kPrgDone) return ShowOutcome(kUpToDate);
    ShowUpgradeDialog();
    progress_.SetState(CDlgUpgrade::NewUpdate);
    progress_.SetProgress(0);
}

// Returns true when entries are to be downloaded, after removing those already installed; entries
// must be sorted by subver. Without a readable record all of them are wanted. Otherwise the first
// entry's version is compared with the recorded one: newer keeps everything, older wants nothing,
// and equal leaves the choice to subver.
bool CDlgMain::DecidePendingEntries(const UpgradePaths& paths, std::vector<UpgradeEntry>& entries) {
    if (!UpzipInfoLoads(paths)) {
        GetUpzipPrg(paths);  // creates it
        return true;
    }
    // Must come before the search: with no entries, k and size - 1 would both be -1 and the
    // upgrade would be marked done.
    if (entries.empty()) return false;
    const std::string ver = GetUpzipField(paths, "ver").substr(0, 255);
    int subver = std::atoi(GetUpzipField(paths, "subver").c_str());
    // A missing or unreadable subver counts as 1.
    if (subver == 0) subver = 1;
    const int order = CompareVersions(entries.front().ver, ver);
    if (order > 0) return true;
    if (order < 0) return false;
    // k becomes the last entry at or below the installed subver. With 1, 2, 3 offered and 2
    // installed, k is 1 and only 3 remains; with 3 installed, k is 2, the last index, and the
    // upgrade is done. If all are newer, k stays -1 and nothing is erased.
    int k = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].subver <= subver) k = static_cast<int>(i);
    if (k == static_cast<int>(entries.size()) - 1) {
        SetUpzipPrg(paths, kPrgDone);
        return false;
    }
    entries.erase(entries.begin(), entries.begin() + (k + 1));
    return true;
}

// ---- downloads --------------------------------------------------------------------------------

void CDlgMain::StartNextDownload() {
    // An empty queue means a new round, so every pending entry is queued. A retry after the last
    // package failed therefore fetches the whole set again.
    if (downloadQueue_.empty())
        for (size_t i = 0; i < pending_.size(); ++i) downloadQueue_.push_back(i);
    packageFetch_.reset();
    if (::IsWindow(progress_.m_hWnd)) {
        progress_.SetState(CDlgUpgrade::Downloading);
        progress_.SetProgress(0);
        progress_.SetSpeed(0);
    }
    if (downloadQueue_.empty()) return;
    currentEntry_ = downloadQueue_.front();
    downloadQueue_.pop_front();
    UpgradeEntry& e = pending_[currentEntry_];
    e.filename = AfterLastSlash(e.url);
    // A url without a file name, or one that would name something outside the download folder,
    // cannot be fetched: the dialog says so instead of waiting for ever.
    if (e.filename.empty() || !SafeRelative(e.filename) || e.filename.find('/') != std::string::npos) {
        if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::DownloadFailed);
        return;
    }
    packagePath_ = paths_.download + e.filename;
    // Stored before the transfer starts, so that a run cut short here leaves a mark that makes
    // RunUpgradeStep download again instead of installing a partial file.
    SetUpzipPrg(paths_, kPrgDownloading);
    packageFetch_ = std::make_unique<HttpFetch>(m_hWnd, WM_UPG_DL_DONE, WM_UPG_DL_PROGRESS, WM_UPG_DL_SPEED, kTagPackage);
    packageFetch_->Start(e.url, packagePath_, kRetries, addresses_.caFile);
}

void CDlgMain::OnPackageDownloaded(bool ok) {
    bool good = ok && Exists(packagePath_);
    if (good && FileMd5(packagePath_) != pending_[currentEntry_].md5) {
        // The service's MD5 is compared before anything of the package is used.
        std::printf("package %s: md5 mismatch, refused\n", pending_[currentEntry_].filename.c_str());
        DeleteFileA(platform::FromNativePath(packagePath_).c_str());
        good = false;
    }
    if (!good) {
        if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::DownloadFailed);
        return;
    }
    // The Downloaded mark and state wait for the last package; with two pending, the first success
    // only starts the second download.
    if (!downloadQueue_.empty()) return StartNextDownload();
    if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::Downloaded);
    SetUpzipPrg(paths_, kPrgDownloaded);
    packageFetch_.reset();
}

// ---- install ----------------------------------------------------------------------------------

void CDlgMain::RunUpgradeStep() {
    // The progress dialog's first button leads here whatever its state, so the action is chosen
    // from the mode and the stored progress. In mode 2 it either starts the checked installer or,
    // after a failure, tries the download again.
    if (mode_ == 2) {
        if (!installerReady_) return DownloadInstaller();
        KillClientProcesses();
        SetFileAttributesA(platform::FromNativePath(installerPath_).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::chmod(installerPath_.c_str(), 0700);
        platform::SpawnDetached(installerPath_, {}, NativeSpawn());
        return End();
    }
    if (worker_.joinable()) return;  // an unpack or a replacement runs
    // Filled on the first press. OnUnpackDone calls this method again while entries are left, so
    // each pass takes one package.
    if (installQueue_.empty())
        for (size_t i = 0; i < pending_.size(); ++i) installQueue_.push_back(i);
    const int prg = GetUpzipPrg(paths_);
    // After a completed upgrade the same button restarts the client.
    if (prg == kPrgDone) return RestartClient();
    if (installQueue_.empty()) return StartNextDownload();
    currentEntry_ = installQueue_.front();
    installQueue_.pop_front();
    UpgradeEntry& e = pending_[currentEntry_];
    // The name is set by StartNextDownload, so it is missing when the package was downloaded by an
    // earlier run.
    if (e.filename.empty()) e.filename = AfterLastSlash(e.url);
    packagePath_ = paths_.download + e.filename;
    // With an empty name packagePath_ is just the download folder, hence the test of the name
    // itself.
    if (!Exists(packagePath_) || e.filename.empty()) return StartNextDownload();
    if (prg == kPrgDownloading) return StartNextDownload();
    // Progress from kPrgDownloaded to kPrgReplacing means that the package had arrived, so it is
    // unpacked from the start. With any other value the file is dropped and fetched again.
    if (prg < kPrgDownloaded || prg > kPrgReplacing) {
        DeleteFileA(platform::FromNativePath(packagePath_).c_str());
        return StartNextDownload();
    }
    // Checked again: the package lay on disk since it was downloaded.
    if (FileMd5(packagePath_) != e.md5) {
        DeleteFileA(platform::FromNativePath(packagePath_).c_str());
        return StartNextDownload();
    }
    // The clients are ended before the move log is replayed or any file replaced, as both work on
    // the installation they run from.
    KillClientProcesses();
    // A replacement that an earlier run left half done is put back first; this run then unpacks
    // and replaces everything again rather than reporting the old one complete.
    if (Exists(paths_.logmoveex)) ReplayMoveLog(paths_);
    StartUnpack();
}

void CDlgMain::StartUnpack() {
    SetUpzipPrg(paths_, kPrgUnpacking);
    if (::IsWindow(progress_.m_hWnd)) {
        progress_.SetState(CDlgUpgrade::Updating);
        progress_.SetProgress(0);
    }
    JoinWorker();
    // The worker gets copies of the window handle and the paths and reports by posted messages;
    // the dialogs are touched on the window's thread alone. unpacked_ and cancel_ are reached
    // through this, so the object must outlive the thread, which JoinWorker ensures.
    const HWND self = m_hWnd;
    worker_ = std::thread([this, self, zip = packagePath_, folder = paths_.download] {
        const UnpackResult r = UnpackPackage(zip, folder, unpacked_, &cancel_,
                                             [self](int p) { ::PostMessageA(self, WM_UPG_UNZIP_PROGRESS, p, 0); });
        if (r == UnpackResult::Refused) std::printf("package %s: an entry leaves the folder, refused\n", zip.c_str());
        ::PostMessageA(self, WM_UPG_UNZIP_DONE, r == UnpackResult::Complete ? 1 : 0, 0);
    });
}

// Arrives as the worker's last act, so the join is short. It also frees worker_ for the next
// package or the replacement.
void CDlgMain::OnUnpackDone(bool ok) {
    JoinWorker();
    if (!ok) {
        if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::UpdateFailed);
        return;
    }
    if (!installQueue_.empty()) return RunUpgradeStep();
    SetUpzipPrg(paths_, kPrgUnpacked);
    StartReplace();
}

void CDlgMain::StartReplace() {
    // Runs once all packages are unpacked. The installed list and the package's list are compared
    // into difference_, which the worker reads together with unpacked_; neither may change until
    // it is joined. Assigning worker_ below needs the join OnUnpackDone has made, since assigning
    // to a running std::thread terminates the program.
    FileList local, package;
    difference_.clear();
    ReadFileList(paths_.listlocal, local);
    const std::string packageList = paths_.download + "upgrade/listlocal.xml";
    if (!ReadFileList(packageList, package) && Exists(packageList)) {
        // The package's list would become the installed list: one that cannot be read (too
        // large, too many files, damaged) stops the update before any file is touched.
        std::printf("package %s: its file list is refused\n", packagePath_.c_str());
        if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::UpdateFailed);
        return;
    }
    DiffFileLists(local, package, difference_);
    SetUpzipPrg(paths_, kPrgReplacing);
    if (::IsWindow(progress_.m_hWnd)) progress_.SetProgress(90);
    const HWND self = m_hWnd;
    worker_ = std::thread([this, self] {
        ReplaceHooks hooks;
        // Lets End and the destructor stop the replacement through cancel_.
        hooks.cancel = &cancel_;
        hooks.progress = [self](int p) { ::PostMessageA(self, WM_UPG_REPLACE_PROGRESS, p, 0); };
        const ReplaceOutcome r = ReplaceFiles(paths_, unpacked_, difference_, hooks);
        // Other outcomes post nothing, so the dialog keeps its state and the thread waits to be
        // joined.
        if (r == ReplaceOutcome::Done) ::PostMessageA(self, WM_UPG_DONE, 0, 0);
        else if (r == ReplaceOutcome::CopyFailed) ::PostMessageA(self, WM_UPG_COPY_FAILED, 0, 0);
    });
}

void CDlgMain::OnUpgradeComplete() {
    JoinWorker();
    if (::IsWindow(progress_.m_hWnd)) {
        progress_.SetState(CDlgUpgrade::UpdateComplete);
        progress_.SetProgress(100);
    }
    if (!pending_.empty()) {
        // The highest subver of the set, which the next run's DecidePendingEntries compares with
        // the entries it is offered.
        const UpgradeEntry& last = pending_.back();
        SetUpzipField(paths_, "addtime", std::to_string(last.addtime));
        SetUpzipField(paths_, "md5", last.md5);
        SetUpzipField(paths_, "ver", last.ver);
        SetUpzipField(paths_, "udesc", last.udesc);
        const std::string name = AfterLastSlash(last.url);
        // A name of 260 bytes or more is recorded as empty.
        SetUpzipField(paths_, "filename", name.size() < 260 ? name : std::string());
        SetUpzipField(paths_, "subver", std::to_string(last.subver));
        // Written after the other fields, so that a run cut short among them does not leave an
        // upgrade marked done with the old version beside it.
        SetUpzipPrg(paths_, kPrgDone);
    }
    // As long as this log exists, RunUpgradeStep replays it before unpacking, so a finished
    // replacement must not leave it behind.
    DeleteFileA(platform::FromNativePath(paths_.logmoveex).c_str());
    DeleteFileA(platform::FromNativePath(packagePath_).c_str());
    unpacked_.clear();
}

// ---- the full installer -----------------------------------------------------------------------

void CDlgMain::DownloadInstaller() {
    // Cleared first, so that the button cannot start a file left from an earlier attempt while
    // this one runs.
    installerReady_ = false;
    ShowUpgradeDialog();
    progress_.SetState(CDlgUpgrade::Downloading);
    progress_.SetProgress(0);
    installerFetch_.reset();
    installerMd5Fetch_.reset();
    installerPath_ = paths_.download + "LMRSetup.exe";
    if (addresses_.installerUrl.empty()) {
        progress_.SetState(CDlgUpgrade::InstallerDownloadFailed);
        return;
    }
    // The installer's MD5 is published beside it; it is fetched first.
    installerMd5Fetch_ = std::make_unique<HttpFetch>(m_hWnd, WM_UPG_DL_DONE, 0, 0, kTagInstallerMd5);
    installerMd5Fetch_->SetMaxBody(4096);  // a digest and perhaps the file's name
    installerMd5Fetch_->Start(addresses_.installerUrl + ".md5", {}, kRetries, addresses_.caFile);
}

// Handles both completions. While installerFetch_ is null the digest has just arrived, and success
// starts the installer's own download. The second call checks the file, so installerMd5Fetch_ has
// to live until then: its body holds the expected digest.
void CDlgMain::OnInstallerDownloaded(bool ok) {
    if (installerMd5Fetch_ && !installerFetch_ && ok) {
        installerFetch_ =
            std::make_unique<HttpFetch>(m_hWnd, WM_UPG_DL_DONE, WM_UPG_DL_PROGRESS, WM_UPG_DL_SPEED, kTagInstaller);
        installerFetch_->Start(addresses_.installerUrl, installerPath_, kRetries, addresses_.caFile);
        return;
    }
    // No MD5 published beside the installer: nothing could check what would be run, so the
    // installer is not even downloaded, and the user is told why.
    if (installerMd5Fetch_ && !installerFetch_ && installerMd5Fetch_->LastStatus() == 404) {
        std::printf("installer: %s.md5 is not on the server; the installer cannot be checked and is not installed\n",
                    addresses_.installerUrl.c_str());
        installerReady_ = false;
        if (::IsWindow(progress_.m_hWnd)) progress_.SetState(CDlgUpgrade::InstallerUnverified);
        installerMd5Fetch_.reset();
        return;
    }
    const std::string expected = installerMd5Fetch_ ? Lower(Trimmed(installerMd5Fetch_->Body())) : std::string();
    // The test for an empty digest is needed because FileMd5 returns an empty string for a file it
    // cannot read, and two empty strings would match.
    bool good = ok && installerFetch_ && Exists(installerPath_) && !expected.empty() &&
                FileMd5(installerPath_) == expected;
    // Only a transfer that completed and then failed the check is deleted here; a failed transfer
    // goes straight to the failure state.
    if (ok && installerFetch_ && !good) {
        std::printf("installer: md5 mismatch, refused\n");
        DeleteFileA(platform::FromNativePath(installerPath_).c_str());
    }
    installerReady_ = good;
    if (::IsWindow(progress_.m_hWnd))
        progress_.SetState(good ? CDlgUpgrade::InstallerDownloaded : CDlgUpgrade::InstallerDownloadFailed);
    installerFetch_.reset();
    installerMd5Fetch_.reset();
}

// ---- processes and the end ----------------------------------------------------------------------

void CDlgMain::KillClientProcesses() {
    // Asked together and waited for together: one bound for the clients and their watchdog.
    EndClientProcesses({"LMR.exe", "LMRMgr.exe"}, paths_.program);
}

void CDlgMain::RestartClient() {
    EndClientProcesses("LMR.exe", paths_.program);
    // The client starts again as an installation starts it, through kickoff (which replays an
    // upgrade cut short and then starts LMR): what starts the client and keeps its watchdog and
    // session beside it follows a client that kickoff started. An installation without kickoff
    // gets LMR itself, as before.
    const std::string kickoff = paths_.program + "kickoff";
    // Tests that kickoff may be executed, not merely that it exists; otherwise LMR is started
    // directly.
    const bool viaKickoff = ::access(kickoff.c_str(), X_OK) == 0;
    platform::SpawnDetached(viaKickoff ? kickoff : paths_.program + "LMR", {}, NativeSpawn());
    End();
}

void CDlgMain::ShowUpgradeDialog() {
    // A dialog already on screen is kept, so a retry reuses it.
    if (::IsWindow(progress_.m_hWnd)) return;
    progress_.observer = [this](UINT m) {
        // Posted so that the dialog's button handler has returned before End can destroy the
        // dialog.
        PostMessage(m == TMSG_UPG_BUTTON1 ? WM_UPG_BUTTON1 : WM_UPG_BUTTON2, 0, 0);
    };
    if (progress_.Create(IDD_UPG_PROGRESS, this)) progress_.ShowWindow(SW_SHOW);
}

void CDlgMain::ShowOutcome(const char* text) {
    outcome_ = text;
    // A hook takes the place of the message box. Without one only mode 0 shows the text, and the
    // run ends once the box is closed.
    if (hooks_.outcome) hooks_.outcome(text);
    else if (mode_ == 0) ::MessageBoxA(m_hWnd, text, "Lumora升级", MB_OK);
    End();
}

void CDlgMain::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

// Several paths can lead here, so the flag lets only the first through. cancel_ is set before the
// join, which would otherwise wait for the worker to finish its whole job. The ended hook comes
// last, when the thread, the fetches and the dialogs are gone; the hidden window itself stays
// until the destructor.
void CDlgMain::End() {
    if (ended_) return;
    ended_ = true;
    cancel_ = true;
    JoinWorker();
    infoFetch_.reset();
    packageFetch_.reset();
    installerFetch_.reset();
    installerMd5Fetch_.reset();
    CloseCheckDialog();
    if (::IsWindow(progress_.m_hWnd)) progress_.DestroyWindow();
    if (hooks_.ended) hooks_.ended();
}

}  // namespace upgrade
