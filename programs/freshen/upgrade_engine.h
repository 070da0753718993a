// The upgrader's engine (CDlgMain): asks the upgrade service, decides what is new, shows the
// prompt, downloads and checks the packages, ends the client, unpacks, replaces the files with
// a move log, records the new state and restarts the client; or downloads, checks and runs the
// full installer. An invisible framework dialog; everything runs on its thread through window
// messages, the unpack and the replacement on worker threads.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/cdialog.h"
#include "programs/freshen/file_lists.h"
#include "programs/freshen/http_fetch.h"
#include "programs/freshen/unpack.h"
#include "programs/freshen/upgrade_dialogs.h"
#include "programs/freshen/upgrade_info.h"
#include "programs/freshen/upgrade_paths.h"
#include "programs/freshen/upgrade_state.h"

namespace upgrade {

constexpr UINT WM_UPG_DL_DONE = 11025;
constexpr UINT WM_UPG_DL_PROGRESS = 11026;
constexpr UINT WM_UPG_DL_SPEED = 11027;
constexpr UINT WM_UPG_CHECK_CANCEL = 11028;
constexpr UINT WM_UPG_BUTTON1 = 11029;
constexpr UINT WM_UPG_BUTTON2 = 11030;
constexpr UINT WM_UPG_UNZIP_DONE = 11031;
constexpr UINT WM_UPG_UNZIP_PROGRESS = 11032;
constexpr UINT WM_UPG_DONE = 11033;
constexpr UINT WM_UPG_COPY_FAILED = 11034;
constexpr UINT WM_UPG_REPLACE_NEEDED = 11035;
constexpr UINT WM_UPG_REPLACE_PROGRESS = 11037;

// What the tests put in place of a person and of the program's own ending.
struct EngineHooks {
    std::function<INT_PTR(const CString& descriptions)> prompt;  // IDOK or IDCANCEL; null: modal prompt
    std::function<void(const char* text)> outcome;              // null: a message box in mode 0
    std::function<void()> ended;                                 // the run ended (the dialog is destroyed)
    // The checking window is shown; the request goes out when this returns.
    std::function<void(CWnd& window)> checking;
};

class CDlgMain : public CDialog {
public:
    CDlgMain(int mode, UpgradePaths paths, EngineHooks hooks = {});
    ~CDlgMain() override;

    BOOL OnInitDialog() override;
    // Creates the (invisible) window; the work starts in OnInitDialog.
    BOOL Start();
    bool Ended() const { return ended_; }
    CDlgUpgrade& ProgressDialog() { return progress_; }
    bool ProgressShown() const { return ::IsWindow(progress_.m_hWnd) && progress_.IsWindowVisible(); }
    const std::vector<UpgradeEntry>& Pending() const { return pending_; }
    // The last outcome text (empty when none).
    const std::string& Outcome() const { return outcome_; }

    // Decides which offered entries are new against upzipinfo.xml (entries sorted by subver).
    // Versions compare as numbers part by part.
    static bool DecidePendingEntries(const UpgradePaths& paths, std::vector<UpgradeEntry>& entries);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void QueryUpgradeInfo();
    void OnUpgradeInfo(bool ok);
    bool CheckDebugGate(const std::string& body);
    void StartNextDownload();
    void OnPackageDownloaded(bool ok);
    void RunUpgradeStep();
    void StartUnpack();
    void OnUnpackDone(bool ok);
    void StartReplace();
    void OnUpgradeComplete();
    void DownloadInstaller();
    void OnInstallerDownloaded(bool ok);
    void KillClientProcesses();
    void RestartClient();
    void ShowCheckDialog();
    void CloseCheckDialog();
    void ShowUpgradeDialog();
    void ShowOutcome(const char* text);
    void End();
    void JoinWorker();

    int mode_;
    UpgradePaths paths_;
    EngineHooks hooks_;
    UpgradeAddresses addresses_;
    int baseline_ = 1;
    bool ended_ = false;
    std::string outcome_;

    std::unique_ptr<CDlgCheck> check_;
    std::unique_ptr<HttpFetch> infoFetch_, packageFetch_, installerFetch_, installerMd5Fetch_;
    std::vector<UpgradeEntry> pending_;
    std::deque<size_t> downloadQueue_, installQueue_;
    std::string packagePath_;
    size_t currentEntry_ = 0;
    std::string installerPath_;
    bool installerReady_ = false;

    TDlgIsUpgrade prompt_;
    CDlgUpgrade progress_;
    UnpackedFiles unpacked_;
    FileList difference_;
    std::atomic<bool> cancel_ {false};
    std::thread worker_;  // one unpack or one replacement at a time
};

}  // namespace upgrade
