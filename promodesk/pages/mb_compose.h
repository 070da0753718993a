// The micro-blog compose page: the upper section submits a post to the service after the
// posting-rights check and a confirmation; the lower one publishes at once to the bound
// micro-blog accounts, then rests ten seconds. Each section has its text, one picture slot
// uploaded to the upload server, a progress bar and a waiting animation.
#pragma once

#include <memory>
#include <string>

#include "corekit/tcp_upload.h"
#include "promodesk/pages/page_ids.h"  // before the workspace headers, which define WM_MKT_EVENT too
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/pages/wait_bound.h"
#include "promodesk/workspace/pop_contact.h"
#include "veneer/tcmbcfrl.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tips.h"
#include "veneer/tprogress.h"
#include "veneer/twaiting.h"

namespace promodesk {

constexpr UINT IDD_MB_COMPOSE = 4003;
constexpr int IDC_MB_UPPER_TEXT = 4001;
constexpr int IDC_MB_LOWER_TEXT = 4002;
constexpr int kMbUpperLimit = 1024;
constexpr UINT kMbCountdownTimer = 1;

class TDlgMb : public veneer::TDialog {
public:
    enum Section { UPPER = 0, LOWER = 1 };
    // What a section waits for. CHECK: the services' newest posts, asked before a post that got
    // no answer goes again.
    enum Wait { IDLE = 0, RIGHTS, SAVE, POST, CHECK };

    // One picture slot: the slot control with its delete badge, its progress bar, the running
    // upload and the address the upload server gave.
    struct Slot {
        veneer::TCmbCfrl ctrl;
        veneer::TProgress progress;
        std::unique_ptr<corekit::TTcpUpload> upload;
        bool uploading = false;
        std::string remote;
    };

    explicit TDlgMb(CWnd* parent = nullptr);
    ~TDlgMb() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnOK() override {}
    void OnCancel() override {}

    // Engine event 7 (save answered) and event 3 (post finished), from the panel.
    void OnSaved(MKT_EVENT_VALUE value);
    void OnPublished(MKT_EVENT_VALUE value);
    void OnRightsAnswer(int value);

    // The two submits and a slot's picture choice, as the buttons run them.
    void SubmitUpper();
    void SubmitLower();
    void ChoosePicture(int section);
    void DeletePicture(int section);

    static void CALLBACK MbPageEventCallback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

    Slot& PictureSlot(int section) { return slots_[section == LOWER ? LOWER : UPPER]; }
    veneer::TWaiting& Waiting(int section) { return waiting_[section == LOWER ? LOWER : UPPER]; }
    Wait WaitOf(int section) const { return wait_[section == LOWER ? LOWER : UPPER]; }
    veneer::TCtrl& ReleaseButton() { return release_; }
    veneer::TCtrl& PublishButton() { return publish_; }
    veneer::TCtrl& CountdownLabel() { return countdown_; }
    veneer::TCtrl& TencentButton() { return tencent_; }
    veneer::TCtrl& SinaButton() { return sina_; }
    veneer::TCtrl& HomeButton() { return home_; }
    veneer::TCtrl& BackButton() { return back_; }
    TDlgPopContact& ContactPopup() { return popup_; }
    TDlgTips* TipsWindow() { return tips_.get(); }
    const tagMB_INFO& Record() const { return *record_; }
    int Counter() const { return counter_; }
    bool CountingDown() const { return timer_; }

protected:
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnMarketingEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListAsked(WPARAM which, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    std::string SkinFile(const char* file, bool market) const;
    void MakeImageCtrl(veneer::TCtrl& ctrl, CRect rect, const char* stem, int type, bool iconCentred);
    void MakeCaption(veneer::TCtrl& ctrl, CRect rect, const char* text, int align = 0);
    void MakeSlot(int section, CRect rect, CRect progress);
    void SetSlotImages(int section, const char* stem);
    // The checks of a section's text; false when one refused it (its message shown).
    bool CheckText(int section, std::string& text);
    void FillRecord(int section, const std::string& text);
    void EnableInputs(BOOL enable);
    // The slot's delete badge and bar hidden once its picture went with a submission.
    void HideSlotControls(int section);
    void ReleaseUpload(Slot& slot);
    void EndUpperWait();
    void PostLower();
    void EndLowerPost(MKT_EVENT_VALUE value);
    void OnCheck(TUnansweredPost::Verdict verdict);
    void StartCountdown();
    void ShowContactPopup();
    void Say(const char* text);
    int SectionOfSlotCtrl(const void* ctrl) const;
    int SectionOfUpload(const void* upload) const;

    char folder_[260] = {};
    char theme_[260] = {};
    char uploadServer_[256] = {};
    int uploadPort_ = 0;
    std::unique_ptr<tagMB_INFO> record_;
    Slot slots_[2];
    veneer::TWaiting waiting_[2];
    Wait wait_[2] = {IDLE, IDLE};
    veneer::TCtrl topBand_, upperBand_, upperCaption_, upperFrame_, release_;
    veneer::TCtrl lowerBand_, lowerCaption_, lowerFrame_, bindCaption_;
    veneer::TCtrl tencent_, sina_, publish_, countdown_, line_, back_, home_;
    std::unique_ptr<TDlgTips> tips_;
    TDlgPopContact popup_;
    int counter_ = 10;
    bool timer_ = false;
    bool registered_ = false;
    // The lower section's post that got no answer.
    TUnansweredPost unanswered_{*this};
    int32_t postedAt_ = 0;
};

}  // namespace promodesk
