// The search start page: page 0 of the main marketing window. Three picture buttons (publish,
// results, effect) over the module's figures: items published, sites reached and pages indexed
// by five search engines.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/release_webs.h"
#include "promodesk/pages/result.h"
#include "promodesk/pages/wait_bound.h"
#include "promodesk/workspace/multi_text_label.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"

namespace promodesk {

class T1_sem_DlgStartup : public veneer::TDialog {
public:
    // Display rows of the inclusion labels.
    enum { INC_BAIDU = 0, INC_GOOGLE, INC_SOGOU, INC_SOSO, INC_360, INC_COUNT };

    T1_sem_DlgStartup();
    ~T1_sem_DlgStartup() override;

    // The number part of a count label ("-" until the figures arrive).
    const std::string& PublishedFigure() const { return figures_[0]; }
    const std::string& SuccessFigure() const { return figures_[1]; }
    const std::string& SitesFigure() const { return figures_[2]; }
    const std::string& InclusionFigure(int row) const { return figures_[3 + (row >= 0 && row < INC_COUNT ? row : 0)]; }
    bool Waiting() const { return waiting_; }

    veneer::TCtrl& PublishButton() { return publish_; }
    veneer::TCtrl& ResultsButton() { return results_; }
    veneer::TCtrl& EffectButton() { return effect_; }

    // The publish button: restores the compose page when it exists (its typed data stay), else
    // makes it as a top-level window with the desktop as parent.
    void OpenCompose();
    TDlgProduct& Compose() { return product_; }

    // The results button: shows the result list (made once, 902 x 512, centred) on its first page.
    void OpenResults();
    TDlgResult& Results() { return result_; }

    // The effect button: asks the newest product and waits for its list with the wait cursor.
    void ShowEffect();
    // The mid whose published sites the effect button opened last (0 while none).
    int EffectProduct() const { return effectMid_; }
    // Opens the published-sites window for `mid`: made on first use (top-level, owned by the
    // page), loaded and shown.
    void OpenReleaseWebs(int mid);
    // The published-sites window while it exists, else null.
    TDlgReleaseWebs* ReleaseWebs() { return webs_ && webs_->m_hWnd ? webs_.get() : nullptr; }

    // The inclusion record's engine order (Baidu, Google, Soso, Sogou, 360) in display order,
    // each as "%d" or "-" for 0.
    static std::array<std::string, INC_COUNT> InclusionTexts(const tagMKT_INCLUSION& counts);

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnShowResults(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnReleaseWebsClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAuditNotice(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void RequestFigures();
    void ShowSummary();
    void ShowInclusion();
    void OnNewestProduct(MKT_EVENT_VALUE value);
    void EndWait();
    void CloseReleaseWebs();

    TPageEngineLink link_;
    TDlgProduct product_;
    TDlgResult result_;
    veneer::TButton publish_;
    veneer::TButton results_;
    veneer::TButton effect_;
    TMultiTextLabel published_;
    TMultiTextLabel cheer_;
    TMultiTextLabel success_;
    TMultiTextLabel sites_;
    std::array<TMultiTextLabel, INC_COUNT> inclusion_;
    bool waiting_ = false;
    HCURSOR savedCursor_ = nullptr;
    corekit::TWaitBound bound_{*this};  // the effect button's wait
    int effectMid_ = 0;
    std::array<std::string, 3 + INC_COUNT> figures_;
    std::string theme_;
    std::unique_ptr<TDlgReleaseWebs> webs_;
};

}  // namespace promodesk
