// The posting wizard: sign-in by session id, documents, site pack, posting, report. It is the
// posting threads' UI (TPosterUi); their hand-overs run on its thread through TUiThread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/imagelist.h"
#include "poster/forms/form.h"
#include "poster/forms/prompt_forms.h"
#include "poster/forms/ui_thread.h"
#include "poster/post_pool.h"
#include "poster/poster_accounts.h"
#include "poster/poster_service_client.h"
#include "poster/poster_ui.h"

namespace poster::forms {

enum TWizardPage { kPageInit, kPageWelcome, kPageDocument, kPageTarget, kPageIng, kPageReport, kPageCount };

// Control ids of the wizard, for tests that drive it.
enum TWizardIds {
    kWizTitle = 201,
    kWizMemo,
    kWizStep,
    kWizExpert,
    kWizPriv,
    kWizNext,
    kWizClose,
    kWizUserLine,
    kWizDocuments,
    kWizPacks,
    kWizStatus,
    kWizProgress,
    kWizWorkerCount,
    kWizWorkers,
    kWizResults,
    kWizInitText,
    kWizWelcomeText,
    kWizPackDetails,
    kWizPackCount,
    kWizHelpLink,
    kWizHeader,
};

// The page behind the report page's link: why a chosen site reported no address.
inline constexpr char kNoAddressHelp[] = "https://www.lumora.cn/help/poster-no-address.html";

struct TWizardSettings {
    std::string serviceBase;  // with a final '/'
    std::string baseFolder;   // program folder, native, ending in '/'
    std::string keyFile;      // where the password key lives
    TFetch fetch = DefaultFetch();
    TPoolSettings pool;
};

class TFormMain : public TForm, public TPosterUi {
public:
    TFormMain(const std::string& session, TWizardSettings settings);
    ~TFormMain() override;

    int Page() const { return page_; }
    bool Expert() const { return expert_; }
    int UserId() const { return userId_; }
    // Runs the wizard modally; returns when it closed.
    void Run();
    void GoTo(int page);

    // TPosterUi
    void Invoke(const std::function<void()>& call) override;
    void WorkerRow(int row, const std::string& site, const std::string& status, int image) override;
    void LogLine(const std::string& text) override;
    void WorkerCount(const std::string& text) override;
    void Status(const std::string& text) override;
    void Progress(int position, int maximum) override;
    void ResultRow(const std::string& site, const std::string& address) override;
    void Finished(bool expert) override;
    std::string Fetch(const std::string& address, const std::string& caption, int* status) override;
    std::string LoadPictureFromStream(const std::string& picture, const std::string& title) override;
    std::string ShowInput(const std::string& prompt, const std::string& title, const std::string& def) override;
    std::string ShowSelect(const std::vector<std::string>& items, const std::string& prompt,
                           const std::string& title) override;

private:
    void Build();
    void PageChanged();
    // The report page's description: the design's words of success only when every site was done.
    std::string ReportMemo() const;
    void LoadUserInfo();
    void LoadDocuments();
    void LoadSitePacks();
    void StartPosting();
    bool CloseQuery();
    void Clicked(int id);
    LRESULT Notified(int id, NMHDR* header);
    void ShowPageControls();
    int CountChecked() const;
    void ToggleExpert();
    void ShowPackDetails();
    // The settings of one site of a pack: its script's details and its accounts; saved when
    // confirmed.
    void IConfigSite(const TSiteEntry& site);

    TUiThread uiThread_;
    TWizardSettings settings_;
    TPosterService service_;
    TPosterAccounts accounts_;
    std::unique_ptr<TPostPool> pool_;
    TUserInfo user_;
    std::vector<TPosterDocument> documents_;
    std::vector<TSitePack> packs_;
    int page_ = -1;
    int userId_ = -1;
    bool initialised_ = false;
    bool confirmOnClose_ = true;
    bool postingStarted_ = false;
    HIMAGELIST rowImages_ = nullptr;  // the worker rows' state pictures, owned
    bool closeWhenDone_ = false;  // a close asked for while workers still ran
    bool expert_ = false;
};

}  // namespace poster::forms
